#pragma once
// The host parameters as the assistant and the saved state reach them: the
// plug-in shell implements this over its parameter tree. Message thread,
// except readParams (any thread).
//
// Moves set by hand are told by comparing values, not by a change notice:
// the assistant keeps the values of the plan it applied (planValues) and its
// timer compares them with readParams every 301 ms. A parameter counts as
// moved when it stands further than its tolerance from the plan, whoever
// moved it (the user, host automation). A notice would fire for the
// assistant's own writes too (plans, snapshot recall, state restore), for
// round trips through the host's normalised values and for a knob moved and
// put back, and the screen's list of hand changes needs the same comparison
// anyway. So this interface has no "changed" callback.

#include "params/Params.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>

namespace lt
{

class ParamHost
{
public:
    virtual ~ParamHost() = default;

    // Every parameter's current value and the Sculptor target block.
    virtual void readParams(lt::AllP& out) const = 0;
    // Sends every field that moved to its host parameter as change gestures.
    virtual void writeParams(const lt::AllP& p) = 0;
    // One host parameter by id (nullptr for an unknown id), to write it
    // through setParamNormalised or to convert its values.
    virtual juce::RangedAudioParameter* parameter(juce::StringRef id) const = 0;
    // One host parameter's raw value, read by any thread (nullptr for an unknown id).
    virtual std::atomic<float>* rawValue(juce::StringRef id) const = 0;
    // The latency the host was told, and telling it a new one.
    virtual int hostLatency() const = 0;
    virtual void setHostLatency(int samples) = 0;
};

// Sets a host parameter to a normalised value as one change gesture, unless
// it is already within 1e-7 of it.
inline void setParamNormalised(juce::RangedAudioParameter& p, float target)
{
    if (std::abs(p.getValue() - target) < 1e-7f)
        return;
    p.beginChangeGesture();
    p.setValueNotifyingHost(target);
    p.endChangeGesture();
}

} // namespace lt
