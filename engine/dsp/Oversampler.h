#pragma once
// The stereo oversampler of the saturating modules: 4x up to 50 kHz, 2x above,
// half-band equiripple FIR stages with integer latency.

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <memory>

namespace lt::dsp
{

struct OversamplerSetup
{
    std::unique_ptr<juce::dsp::Oversampling<float>> stage;
    int factor = 4;
    int latency = 0; // samples at the base rate
};

inline OversamplerSetup makeOversampler(double sampleRate, int blockMax)
{
    OversamplerSetup o;
    o.factor = sampleRate <= 50000.0 ? 4 : 2;
    o.stage = std::make_unique<juce::dsp::Oversampling<float>>(
        2, o.factor == 4 ? 2 : 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    o.stage->initProcessing(static_cast<size_t>(blockMax));
    o.latency = static_cast<int>(std::lround(o.stage->getLatencyInSamples()));
    return o;
}

} // namespace lt::dsp
