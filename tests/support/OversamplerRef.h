#pragma once
// The bare oversampler the Saturation and the Clipper are built on (up and
// straight back down), as a reference for their neutral responses.

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace lt::test
{

struct OversamplerRef
{
    int latency = 0;
    std::vector<float> ir; // left-channel impulse response
};

inline OversamplerRef oversamplerImpulse(double rate, int size, int block = 512)
{
    const int stages = rate <= 50000.0 ? 2 : 1;
    juce::dsp::Oversampling<float> os(2, static_cast<size_t>(stages),
                                      juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    os.initProcessing(static_cast<size_t>(block));
    OversamplerRef r;
    r.latency = static_cast<int>(std::lround(os.getLatencyInSamples()));
    r.ir.assign(static_cast<size_t>(size), 0.0f);
    r.ir[0] = 1.0f;
    std::vector<float> right(static_cast<size_t>(size), 0.0f);
    for (int start = 0; start < size; start += block)
    {
        const int n = std::min(block, size - start);
        float* ch[2] = { r.ir.data() + start, right.data() + start };
        juce::dsp::AudioBlock<float> b(ch, 2, static_cast<size_t>(n));
        os.processSamplesUp(b);
        os.processSamplesDown(b);
    }
    return r;
}

} // namespace lt::test
