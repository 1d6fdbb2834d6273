#pragma once
// Mid/side stereo shaper: removes the side below a mono frequency, scales the
// side in three bands split by fourth-order Linkwitz-Riley filters (the mid
// runs through the matching all-passes) and balances left against right.

#include "engine/dsp/Filters.h"
#include "engine/dsp/Module.h"
#include "params/Params.h"

namespace lt::dsp
{

class Stereo : public Module
{
public:
    static constexpr int kBlock = 32;

    void prepare(double sampleRate, int maxBlock) override;
    void reset() override;
    void process(float* left, float* right, int n) override;

    StP params;
    SvfCoef xMono, xLow, xHigh;

    // Side: high-pass at the mono frequency, LR4 low and high at the low
    // crossover, LR4 low and high at the high crossover on the upper part, the
    // all-pass at the high crossover on the low band. Mid: all-passes at the
    // mono frequency and both crossovers.
    SvfState sideMono[2], sideLowLo[2], sideLowHi[2], sideHighLo[2], sideHighHi[2], sideLowAp;
    SvfState midMonoAp, midLowAp, midHighAp;

    Smoothed logMono, logLow, logHigh;
    Smoothed wLow, wMid, wHigh, balance;
    double rate = 48000.0;
};

} // namespace lt::dsp
