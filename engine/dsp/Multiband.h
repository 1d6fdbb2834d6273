#pragma once
// Three-band compressor: fourth-order Linkwitz-Riley split with all-pass
// compensation (the bands sum to an all-pass of the input), a stereo-linked
// mean-square detector, a 6 dB soft-knee gain computer, attack/release
// smoothing and a make-up gain per band.

#include "engine/dsp/Filters.h"
#include "engine/dsp/Module.h"
#include "params/Params.h"

#include <atomic>
#include <cstdint>

namespace lt::dsp
{

class Multiband : public Module
{
public:
    static constexpr int kBands = 3;
    static constexpr int kBlock = 32;

    void prepare(double sampleRate, int maxBlock) override;
    void reset() override;
    void process(float* left, float* right, int n) override;
    // What process() adds to grSum[band] and samples for these samples, and
    // only that: the band's filters and gain computer step as process() steps
    // them, while the audio, the other bands and the meters are left alone
    // (a module measured this way processes nothing afterwards).
    void measureBand(const float* left, const float* right, int n, int band) noexcept;

    // Published every 30 ms of processed audio; band 0 low, 1 mid, 2 high.
    std::atomic<float> gr[kBands] {};     // largest gain reduction of the period, dB
    std::atomic<float> level[kBands] {};  // largest band sample level of the period, dB
    std::atomic<float> grAvg[kBands] {};  // mean gain reduction per period, averaged 1 % per publish
    // Statistics since construction (reset leaves them alone).
    double grSum[kBands] {}; // per-sample gain reduction in dB, summed
    std::int64_t samples = 0;

    MbP params;
    SvfCoef xLow, xHigh;

    // Filter state per channel: LR4 low and high at the low crossover, the
    // all-pass at the high crossover on the low band, LR4 low and high at the
    // high crossover.
    struct ChannelState
    {
        SvfState lowLo[2], lowHi[2], lowAp, highLo[2], highHi[2];
    };
    ChannelState chan[2];

    double env[kBands] {};
    double grDb[kBands] {};
    double detCoef[kBands] {};
    double attCoef[kBands] {};
    double relCoef[kBands] {};
    double thresh[kBands] {};
    double slope[kBands] {};
    double knee[kBands] = { 6.0, 6.0, 6.0 };

    Smoothed logLow, logHigh;
    Smoothed makeup[kBands];
    double rate = 48000.0;
    double lastAtt[kBands] = { -1.0, -1.0, -1.0 };
    double lastRel[kBands] = { -1.0, -1.0, -1.0 };
    float pubMaxGr[kBands] {};
    float pubMaxSq[kBands] {};
    double pubSum[kBands] {};
    int pubCount = 0;

private:
    void publish() noexcept;
    // What each call does first: the coefficients and targets from params.
    void startCall() noexcept;
    // Once per block of kBlock: the crossovers one step toward their targets.
    void glideCrossovers() noexcept;
    // Band b's detector and gain computer on one sample's mean square e; returns grDb[b].
    double reduce(int b, double e) noexcept;
};

} // namespace lt::dsp
