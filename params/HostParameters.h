#pragma once
// The number and choice host parameters, with what every host parameter of
// the plug-in does with a value it cannot act on.
//
// A host (a broken automation lane, a script) may write a value that is not
// a number, or an infinite one. Kept, it would reach the chain, the texts
// ("nan dB") and the saved state, and the framework's range would take an
// infinity for the range's end ("+24.0 dB"); a saved state with such a value
// falls back to the row's default, and so does a host's: the parameter takes
// its default at once, on whatever thread the host wrote it (no lock, no
// allocation), its text is the default's, and the host hears the default
// back from the message thread (settleForHost), once.

#include "params/Params.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace lt
{

// A parameter that corrects what a host writes and tells the host once.
class SettlesForHost
{
public:
    virtual ~SettlesForHost() = default;
    // Message thread: when the last value written was corrected, sends the
    // value in force to the host (one gesture). True when it sent.
    virtual bool settleForHost() = 0;
};

// The unit a host shows beside the value of a row ("" for none).
const char* unitLabel(Unit unit) noexcept;

// The framework's number and choice parameters with the value kept here:
// what a host writes is looked at before the framework's range turns it into
// a value (a value that is not a number would become the range's end). Read
// the value through getValue(), get() or the tree's raw value; the
// framework's own get() of the base class is not kept up to date.
class FloatParameter : public juce::AudioParameterFloat, public SettlesForHost
{
public:
    FloatParameter(const juce::ParameterID& id, const juce::String& name, juce::NormalisableRange<float> range,
                   float defaultValue, const juce::AudioParameterFloatAttributes& attributes);
    float get() const noexcept { return value.load(std::memory_order_relaxed); }
    float getValue() const override;
    // Any thread, the audio thread included: no lock, no allocation.
    void setValue(float newValue) override;
    // The text of a normalised value; the default's for one that is not finite.
    juce::String getText(float normalised, int maximumLength) const override;
    bool settleForHost() override;

private:
    const float defaultPlain;
    const std::function<juce::String(float, int)> toText; // the attributes' value text
    std::atomic<float> value;
    std::atomic<bool> corrected { false };
};

class ChoiceParameter : public juce::AudioParameterChoice, public SettlesForHost
{
public:
    ChoiceParameter(const juce::ParameterID& id, const juce::String& name, const juce::StringArray& choices,
                    int defaultIndex, const juce::AudioParameterChoiceAttributes& attributes);
    int getIndex() const noexcept { return juce::roundToInt(value.load(std::memory_order_relaxed)); }
    float getValue() const override;
    // Any thread, the audio thread included: no lock, no allocation.
    void setValue(float newValue) override;
    // The text of a normalised value; the default's for one that is not finite.
    juce::String getText(float normalised, int maximumLength) const override;
    bool settleForHost() override;

private:
    const float defaultIndex;
    const std::function<juce::String(int, int)> toText; // the attributes' choice text
    std::atomic<float> value;
    std::atomic<bool> corrected { false };
};

// settleForHost() for every parameter of a processor that corrects host values.
void settleParametersForHost(const juce::Array<juce::AudioProcessorParameter*>& parameters);

} // namespace lt
