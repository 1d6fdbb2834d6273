#pragma once
// An on/off host parameter that is always exactly 0 or 1.
//
// The framework's bool parameter keeps whatever normalised value a host
// writes (0.64, 0.12...) and only rounds it where the value is used, so a
// host reads back a number the switch does not act on and a saved state
// does not hold. This one rounds on the way in: what the host, the state and
// the audio see is the same 0 or 1 from the moment the value is set. A host
// that wrote an in-between value still shows its own number until it hears
// the rounded one back: settleForHost() tells it, from the message thread.
// A value that is not a number is the switch's default, as in a saved state.

#include "params/HostParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace lt
{

class SwitchParameter : public juce::RangedAudioParameter, public SettlesForHost
{
public:
    SwitchParameter(const juce::ParameterID& id, const juce::String& name, bool defaultOn, bool automatable);

    bool get() const noexcept { return value.load(std::memory_order_relaxed) >= 0.5f; }

    float getValue() const override { return value.load(std::memory_order_relaxed); }
    // Any thread, the audio thread included: no lock, no allocation.
    void setValue(float newValue) override;
    float getDefaultValue() const override { return defaultValue; }
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }
    juce::String getText(float v, int maximumLength) const override;
    float getValueForText(const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    // Message thread: when the last value written was between 0 and 1, sends
    // the rounded one to the host (one gesture), so the host shows what the
    // switch does. True when it sent.
    bool settleForHost() override;

private:
    const juce::NormalisableRange<float> range { 0.0f, 1.0f, 1.0f };
    const float defaultValue;
    std::atomic<float> value;
    std::atomic<bool> offGrid { false };
};

} // namespace lt
