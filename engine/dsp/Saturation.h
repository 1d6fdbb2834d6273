#pragma once
// Oversampled saturator with three curves (Tape, Tube, Transformer). The band
// below the crossover stays clean (delayed by the oversampler's latency); the
// band above is tilted, emphasised, driven through the curve at 4x (2x above
// 50 kHz), mixed with its dry copy, de-emphasised, trimmed and added back.

#include "engine/dsp/Filters.h"
#include "engine/dsp/Module.h"
#include "engine/dsp/Oversampler.h"
#include "params/Params.h"

#include <atomic>
#include <algorithm>
#include <memory>
#include <vector>

namespace lt::dsp
{

class Saturation : public Module
{
public:
    Saturation();
    ~Saturation() override;

    void prepare(double sampleRate, int maxBlock) override;
    void reset() override;
    int latency() const override { return latencySamples; }
    int fixedLatency() const override { return std::max(latencySamples, Oversampler::largestLatency()); }
    void process(float* left, float* right, int n) override;

    // Peak level driven into the curve during the last call, dB (-100 before the first).
    std::atomic<float> outDb { -100.0f };

    SaP params;
    SaP designedFor; // type and tone the emphasis was designed from

    Oversampler oversampler;
    std::vector<float> hiBuf; // band to saturate, two channels of blockMax
    std::vector<float> loBuf; // clean band, two channels of blockMax
    std::vector<float> trimBuf;

    // Crossover: LR4 low (clean band) and LR4 high (band to saturate) per channel.
    SvfCoef xover;
    SvfState lowState[2][2], highState[2][2];

    DelayLine loDelayL, loDelayR; // the clean band, delayed by latencySamples

    // First-order sections (the head bump is second order) with per-channel state.
    enum Section
    {
        tiltEmphasis,
        typeEmphasis,
        tiltDeemphasis,
        typeDeemphasis,
        headBump,
        dcBlocker,
        kSections
    };
    BQ section[kSections];
    BQState sectionState[kSections][2];

    Smoothed drive, mix, trim, crossover;
    double sampleRate = 48000.0;
    int latencySamples = 0;
    int factor = 4;
    int blockMax = 16;
    bool designed = false;

private:
    void design() noexcept;
};

} // namespace lt::dsp
