/*
 * Keeps the plain value of number and choice parameters in atomics and screens each normalised
 * value a host writes before it gets there. A write that is not finite stores the default and
 * raises a flag beside the value. The settle calls later turn that flag into one change gesture
 * towards the host, so the writing thread never has to notify. Reads convert the stored plain
 * value back to 0 to 1, so the host sees the value after the range has snapped it.
 */
#include "params/HostParameters.h"

#include <cmath>

namespace lt
{

namespace
{
bool sendValueInForce(juce::AudioProcessorParameter& p, std::atomic<bool>& corrected)
{
    // Reads and clears the flag in one step before sending, so a correction raised during the
    // gesture stays pending for the next call.
    if (!corrected.exchange(false, std::memory_order_acq_rel))
        return false;
    p.beginChangeGesture();
    // This passes through setValue again; the value in force is finite, so it does not raise the
    // flag a second time.
    p.setValueNotifyingHost(p.getValue());
    p.endChangeGesture();
    return true;
}

// The plain value of a normalised one as the range makes it, or the default
// (and a correction to tell the host) when it is not a number.
float plainOf(const juce::RangedAudioParameter& p, float normalised, float defaultPlain, std::atomic<bool>& corrected) noexcept
{
    // A finite value outside 0 to 1 is clamped to the range's end by the framework and does not
    // count as a correction.
    if (std::isfinite(normalised))
        return p.convertFrom0to1(normalised);
    corrected.store(true, std::memory_order_release);
    return defaultPlain;
}
} // namespace

const char* unitLabel(Unit unit) noexcept
{
    switch (unit)
    {
        case Unit::db:
            return "dB";
        case Unit::hz:
        case Unit::hzOff:
            return "Hz";
        case Unit::ms:
            return "ms";
        case Unit::percent:
        case Unit::bipolar:
            return "%";
        case Unit::lufs:
            return "LUFS";
        case Unit::dbtp:
            return "dBTP";
        case Unit::ratio:
        case Unit::q:
        case Unit::choice:
        case Unit::toggle:
            break;
    }
    return "";
}

FloatParameter::FloatParameter(const juce::ParameterID& id, const juce::String& name,
                               juce::NormalisableRange<float> range, float defaultValue,
                               const juce::AudioParameterFloatAttributes& attributes)
    : juce::AudioParameterFloat(id, name, range, defaultValue, attributes),
      defaultPlain(defaultValue),
      toText(attributes.getStringFromValueFunction()),
      value(defaultValue)
{
}

float FloatParameter::getValue() const
{
    return convertTo0to1(value.load(std::memory_order_relaxed));
}

void FloatParameter::setValue(float newValue)
{
    value.store(plainOf(*this, newValue, defaultPlain, corrected), std::memory_order_relaxed);
}

juce::String FloatParameter::getText(float normalised, int maximumLength) const
{
    // Works on the value passed in, not the stored one, and leaves the flag alone: asking for a
    // text corrects nothing.
    const float plain = std::isfinite(normalised) ? convertFrom0to1(normalised) : defaultPlain;
    return toText != nullptr ? toText(plain, maximumLength) : juce::String(plain, 2);
}

bool FloatParameter::settleForHost()
{
    return sendValueInForce(*this, corrected);
}

ChoiceParameter::ChoiceParameter(const juce::ParameterID& id, const juce::String& name, const juce::StringArray& choices,
                                 int defaultChoice, const juce::AudioParameterChoiceAttributes& attributes)
    : juce::AudioParameterChoice(id, name, choices, defaultChoice, attributes),
      defaultIndex(static_cast<float>(defaultChoice)),
      toText(attributes.getStringFromValueFunction()),
      value(static_cast<float>(defaultChoice))
{
}

float ChoiceParameter::getValue() const
{
    return convertTo0to1(value.load(std::memory_order_relaxed));
}

void ChoiceParameter::setValue(float newValue)
{
    value.store(plainOf(*this, newValue, defaultIndex, corrected), std::memory_order_relaxed);
}

juce::String ChoiceParameter::getText(float normalised, int maximumLength) const
{
    // The choice range has already rounded to a whole index, so the cast drops no fraction: with
    // five choices, 0.6 gives 2.4, which snaps to 2.
    const int index = std::isfinite(normalised) ? static_cast<int>(convertFrom0to1(normalised))
                                                : static_cast<int>(defaultIndex);
    return toText != nullptr ? toText(index, maximumLength) : choices[index];
}

bool ChoiceParameter::settleForHost()
{
    return sendValueInForce(*this, corrected);
}

void settleParametersForHost(const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    // Parameters without the interface are skipped.
    for (auto* p : parameters)
        if (auto* s = dynamic_cast<SettlesForHost*>(p))
            s->settleForHost();
}

} // namespace lt
