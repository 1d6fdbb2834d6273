#pragma once
// The Limiter: applies the loudness gain, then holds the signal under a ceiling
// in dBTP with a two-stage look-ahead gain computer fed by inter-sample peak
// detectors, and a final clip at the ceiling.

#include "engine/dsp/Filters.h"
#include "engine/dsp/Meters.h"
#include "engine/dsp/Module.h"
#include "params/Params.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace lt::dsp
{

//==============================================================================
// Estimates, per incoming sample, the largest magnitude of the band-limited
// signal between two samples (8x polyphase interpolation refined by a
// parabola), and hands the signal on delayed by N/2 samples so the estimate
// and its sample leave together. N is 16 or 48.
template <int N>
class IspDetectorT
{
public:
    static_assert(N == 16 || N == 48, "the detector comes in 16 and 48 taps");
    static constexpr int kTaps = N;
    static constexpr int kDelay = N / 2;

    IspDetectorT() noexcept;

    // Enters x; returns the peak estimate for the interval that starts at the
    // released sample, and writes into released the input sample N/2 calls old.
    float push(float x, float& released) noexcept;
    // The same for n samples at once: estimates[i] and released[i] are what
    // push(x[i], ...) would give, bit for bit; several samples are summed side
    // by side. The arrays must not overlap.
    void pushBlock(const float* x, int n, float* estimates, float* released) noexcept;
    // Zeroes the history, the previous point and the position.
    void clear() noexcept;

    float history[2 * N] {}; // each sample at pos and pos + N
    float prev = 0.0f;       // magnitude of the previous call's last point
    int pos = 0;

private:
    const float* taps; // the shared coefficients, 8 phases per tap, oldest tap first
};

extern template class IspDetectorT<16>;
extern template class IspDetectorT<48>;

// The detectors' shared coefficient tables, built when the library loads (never
// on first use): 8 phases x N taps, each phase stored from the oldest input
// sample (N - 1 calls old) to the newest. Null for any other tap count.
const float* ispCoefficients(int taps) noexcept;

//==============================================================================
// out[i] = static_cast<float>(std::exp(x[i])) for i < n, the same floats, four
// at a time where the processor can. A float keeps far fewer digits than
// std::exp gives: a series close enough to exp rounds to the same float,
// unless the value lies within a few units in the last place of a point
// halfway between two floats, and there std::exp itself is asked.
void floatExps(const double* x, float* out, int n) noexcept;

//==============================================================================
// One gain computer: release envelope with an adaptive floor, a sliding
// minimum over the hold window and two boxcar averages (a triangle of length
// 2n - 1), so the smoothed gain reaches each held minimum by the time its
// sample leaves a signal delay of 2n - 2.
struct GainPath
{
    // Sizes the rings for windows up to maxWindow and a total delay, zeroes
    // env and slow, and sets a provisional window filled with gain 1.
    void prepare(int maxWindow, int totalDelay);
    // Sets window n (clamped to 1..maximum) with every stage filled with gain u.
    void setWindow(int n, float u) noexcept;
    // One sample: x is the required reduction in dB (0 when none); returns the
    // linear gain, at most 1.
    float run(double x) noexcept;
    // n samples: out[i] is what run(x[i]) returns, in turn, bit for bit (the
    // state kept in locals for the block).
    void runBlock(const double* x, float* out, int n) noexcept;
    // The smallest gain held anywhere in the path (queue, boxcars, gain delay).
    float smallestGain() const noexcept;

    double env = 0.0;
    double slow = 0.0;
    double relCoef = 0.0;
    double slowAttack = 1.0, slowRelease = 1.0;
    double adapt = 0.0;
    int window = 1, smoothDelay = 0, holdLen = 1;
    std::vector<float> minVals;
    std::vector<std::int64_t> minTimes;
    int capacity = 0;
    int maxWindow = 1;
    std::vector<float> box1, box2;
    DelayLine gainDelay; // lines the gain up with a signal delay fixed at preparation
    int totalDelay = 0;
    std::int64_t clock = 0, head = 0, tail = 0;
    int headSlot = 0, tailSlot = 0; // head and tail modulo capacity
    double sum1 = 0.0, sum2 = 0.0;
    int pos1 = 0, pos2 = 0;
    int recount = 0;
};

//==============================================================================
// The output trim as a gain: 0 dB or less, anything else counting as 0 dB.
inline double trimGain(float db) noexcept
{
    return db < 0.0f ? dbToGain(db) : 1.0;
}

class Limiter : public Module
{
public:
    static constexpr int kHistBins = 600;

    Limiter();
    ~Limiter() override = default;

    void prepare(double sampleRate, int maxBlock) override;
    void reset() override;
    int latency() const override;
    int fixedLatency() const override;
    // The latency of a limiter prepared at the rate (with its second stage).
    static int latencyAt(double sampleRate) noexcept;
    void process(float* left, float* right, int n) override;
    // Brings the first-stage window and the release coefficients in line with params.
    void configure() noexcept;

    // meter (inherited): minus grNow after every process call.
    std::vector<float>* traceOut = nullptr; // when set, each 10 ms tick appends its largest reduction
    MeterRing grRing, inRing, outRing;      // per tick: reduction dB, input and output peak dBFS
    std::atomic<float> grNow { 0.0f };      // largest gain reduction of the last tick, dB
    std::atomic<float> releaseNow { 0.0f }; // adaptive release floor at the last tick, dB
    double grSum = 0.0;
    double grMax = 0.0;
    std::int64_t grSamples = 0;
    std::uint32_t grHist[kHistBins] {}; // per-tick largest reductions in 0.05 dB bins
    std::int64_t grHistCount = 0;
    std::int64_t samplePos = 0;
    std::int64_t grMaxPos = 0;
    double grMaxGain = 1.0, grMaxSeen = 0.0; // grMax as the gain, and the grMax it was taken from
    std::int64_t clipCount = 0;
    LiP params;
    IspDetectorT<16> detIn[2];
    IspDetectorT<48> detOut[2];
    GainPath pathL, pathR, pathIsp;
    DelayLine stage1L, stage1R, stage2L, stage2R, dryL, dryR;
    double gainNow = 1.0, gainTarget = 1.0, gainCoef = 0.0;
    double ceilNow = 1.0, ceilTarget = 1.0, ceilCoef = 0.0;
    double trimNow = 1.0, trimTarget = 1.0;
    double sampleRate = 48000.0;
    // Written by prepare, read by the audio thread and by the screen (atomic).
    std::atomic<int> lookSamples { 0 };
    std::atomic<int> ispDelay { 0 };
    int stage1Delay = 0;
    int window = -1;
    int ispWindow = 3;
    int tickCount = 0;
    float lastRel = -1.0f, lastAdapt = -1.0f;
    float tickGr = 0.0f, tickIn = 0.0f, tickOut = 0.0f;
    double tickGain = 1.0; // smallest gain of the tick so far
    double prevInL = 0.0, prevInR = 0.0, prevOutL = 0.0, prevOutR = 0.0;
    bool delta = false; // play what the limiter removes
    // A gain in dB (0 or less) on everything the limiter puts out, set between
    // calls by whoever drives it: a finished master whose true peak still
    // grazes the ceiling on a stricter meter is turned down by the excess.
    // Changes glide over 20 ms; the limiting itself never sees it.
    float trim = 0.0f;
    std::atomic<bool> fast { false }; // no second stage (offline gain search); set before processing

private:
    int maxWindow = 1;
};

} // namespace lt::dsp
