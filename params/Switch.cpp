/*
 * Rounds each value a host writes to exactly 0 or 1 and raises a flag when that changed it, which
 * settleForHost() later takes in order to send the rounded value back.
 */
#include "params/Switch.h"

#include <cmath>

namespace lt
{

SwitchParameter::SwitchParameter(const juce::ParameterID& id, const juce::String& name, bool defaultOn,
                                 bool automatable)
    : juce::RangedAudioParameter(id, name, juce::AudioProcessorParameterWithIDAttributes().withAutomatable(automatable)),
      defaultValue(defaultOn ? 1.0f : 0.0f),
      value(defaultOn ? 1.0f : 0.0f)
{
    static_assert(std::atomic<float>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
}

void SwitchParameter::setValue(float newValue)
{
    const float rounded = !std::isfinite(newValue) ? defaultValue : newValue >= 0.5f ? 1.0f : 0.0f;
    value.store(rounded, std::memory_order_relaxed);
    // NaN differs from every number, so it raises the flag too. The value is stored first: whoever
    // takes the flag then reads this value or a later one.
    if (rounded != newValue)
        offGrid.store(true, std::memory_order_release);
}

juce::String SwitchParameter::getText(float v, int) const
{
    const float shown = std::isfinite(v) ? v : defaultValue; // as setValue takes it
    return shown >= 0.5f ? "On" : "Off";
}

float SwitchParameter::getValueForText(const juce::String& text) const
{
    const auto t = text.trim().toLowerCase();
    if (t == "on" || t == "yes" || t == "true")
        return 1.0f;
    if (t == "off" || t == "no" || t == "false")
        return 0.0f;
    return t.getIntValue() != 0 ? 1.0f : 0.0f;
}

bool SwitchParameter::settleForHost()
{
    if (!offGrid.exchange(false, std::memory_order_acq_rel))
        return false;
    // The flag is already down here, and sending an exact 0 or 1 passes through setValue() without
    // raising it again.
    beginChangeGesture();
    setValueNotifyingHost(getValue());
    endChangeGesture();
    return true;
}

} // namespace lt
