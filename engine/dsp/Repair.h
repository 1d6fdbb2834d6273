#pragma once
// Dynamic resonance cutter: six bands, each listening through a narrow
// band-pass and cutting the same frequency with a bell whose depth follows
// the level (2:1 above a 4 dB soft knee) down to the band's largest cut.

#include "engine/dsp/Filters.h"
#include "engine/dsp/Module.h"
#include "params/Params.h"

#include <atomic>
#include <cstdint>

namespace lt::dsp
{

class Repair : public Module
{
public:
    struct BandState
    {
        BQ detector;           // matched band-pass the level is measured through
        BellTable cuts;        // the matched bells that cut, by depth
        BQState detState[2];   // channel 0 (or the single channel the band listens to), channel 1
        BQState cutState[2];
        double env = 0.0;    // linear level envelope
        double gainDb = 0.0; // current cut gain, 0 or negative
        double detF = -1.0, detQ = -1.0;
        bool active = false;
    };

    static constexpr int kBands = 6;
    // The deepest cut the bells reach, dB (the depth parameter stops at 9).
    static constexpr int kDeepestCut = 36;

    void prepare(double sampleRate, int maxBlock) override;
    void reset() override;
    void process(float* left, float* right, int n) override;

    // Published every 30 ms of processed audio (only while a band is active).
    std::atomic<float> cutNow[kBands] {};  // cut in dB (positive) at the last publish
    std::atomic<float> cutAvg[kBands] {};  // cut averaged 1 % per publish
    std::atomic<float> cutPeak[kBands] {}; // peak-held cut falling 0.15 dB per publish
    // Statistics since construction (reset leaves them alone).
    double cutSum[kBands] {}; // cut in dB times samples
    double cutMax[kBands] {};
    std::int64_t samples = 0;

    BandState state[kBands];
    RpBand bands[kBands] = { rpDefault(0), rpDefault(1), rpDefault(2), rpDefault(3), rpDefault(4), rpDefault(5) };
    double rate = 48000.0;
    double attack = 0.0;
    double release = 0.0;
    double gainCoef = 0.0; // 2 ms, per sample
    double pubSum[kBands] {};
    float pubMax[kBands] {};
    int pubCount = 0;
    bool midSide = false; // the last call worked in mid/side

private:
    void publish() noexcept;
};

} // namespace lt::dsp
