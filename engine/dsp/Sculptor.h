#pragma once
// The Sculptor: a dynamic spectral shaper in mid/side on the third-octave
// bands. Every 64 samples it measures each band of the mid and the side,
// decides a gain per band (toward a target shape, or against bands that stick
// out, optionally following one musical element) and applies those gains with
// one fixed-frequency bell per band and channel, fitted so that the cascade
// reproduces the wanted per-band gains.

#include "params/Bands.h"
#include "engine/dsp/Filters.h"
#include "engine/dsp/Module.h"
#include "params/Params.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace lt
{

// A musical element the Sculptor can follow: how it is detected and which
// frequency ranges move while it plays.
struct Element
{
    struct Move
    {
        float loHz = 0.0f;
        float hiHz = 0.0f;
        int channel = 0; // 0 mid and side, 1 mid, 2 side
        float weight = 0.0f; // +1 lifts by the full enhance amount, negative values dip
    };

    const char* name;
    const char* code;
    int detect; // 1 on hits, 2 while playing
    float seconds; // how long the element stays active after its detector drops
    int moveCount;
    int detectCount; // how many of the first ranges are also detection ranges
    Move moves[3];
    const char* description;
};

inline constexpr int kNumElements = 7;

// The Sculptor's focus values 1..7 select rows 0..6.
inline constexpr Element kElements[kNumElements] = {
    { "Kick", "KICK", 1, 0.12f, 3, 1,
      { { 40, 100, 1, 1.0f }, { 150, 350, 0, -0.6f }, { 2000, 4500, 1, 0.35f } },
      "Lifts the kick's fundamental on each hit and dips the 150-350 Hz build-up right after it, with a touch of "
      "click." },
    { "Bass", "BASS", 2, 0.15f, 2, 1,
      { { 40, 180, 1, 1.0f }, { 250, 500, 0, -0.4f }, {} },
      "Lifts the bass notes while they play and clears the low mids that blur their harmonics." },
    { "Lead & vocal", "LEAD", 2, 0.15f, 3, 1,
      { { 900, 4000, 1, 1.0f }, { 900, 4000, 2, -0.7f }, { 250, 500, 0, -0.3f } },
      "Lifts the centre of the mix in the lead's band while it plays and dips the side there (pads, reverbs) and the "
      "low mids." },
    { "Chords & pads", "PADS", 2, 0.2f, 2, 1,
      { { 250, 4000, 2, 1.0f }, { 150, 300, 1, -0.3f }, {} },
      "Lifts the side of the mix where chords and pads live while they sound, and eases the bass harmonics under "
      "them." },
    { "Snare & clap", "SNARE", 1, 0.08f, 3, 2,
      { { 1500, 5000, 1, 1.0f }, { 160, 280, 1, 0.6f }, { 1500, 5000, 2, -0.5f } },
      "Lifts the crack and the body of the snare or clap on its hits and dips the side (reverb, pads) under them." },
    { "Hats & percussion", "HATS", 1, 0.05f, 1, 1,
      { { 6000, 14000, 0, 1.0f }, {}, {} },
      "Lifts the hats and shakers on their hits only, so the top gets crisper without getting brighter in between." },
    { "Air & space", "AIR", 2, 0.3f, 2, 1,
      { { 9000, 16000, 2, 1.0f }, { 10000, 16000, 1, 0.4f }, {} },
      "Lifts the very top of the side (reverb tails, room, shimmer) and a little of the centre: more space and air." },
};

} // namespace lt

namespace lt::dsp
{

class Sculptor : public Module
{
public:
    static constexpr int kMaxBands = kNumBands;
    static constexpr int kLanes = 32; // analysis arrays, padded for vector loops
    static constexpr int kCtlBlock = 64;

    Sculptor();
    ~Sculptor() override;

    void prepare(double sampleRate, int maxBlock) override;
    void reset() override;
    void process(float* left, float* right, int n) override;

    // Fits the bells of one channel (0 mid, 1 side) to bandCount gains in dB.
    void solveBells(int channel, const float* gains) noexcept;

    // Target hand-over, writer side (any thread): a complete block goes into
    // `pending` under the spin lock and the version counter moves on. The
    // audio thread takes it at the start of its next call if the lock is free.
    void setCurve(const ScCurve& block) noexcept;

    // Level in dB of band b from a mean square e (calibrated).
    float bandLevel(int b, double e) const noexcept;

    //==========================================================================
    // Published values (written by the processing thread).
    std::atomic<float> gainMid[kMaxBands];
    std::atomic<float> gainSide[kMaxBands];
    std::atomic<float> relOut[kMaxBands];
    std::atomic<float> targetOut[kMaxBands];
    std::atomic<float> tolOut[kMaxBands];
    std::atomic<float> shapeOut[kMaxBands];
    std::atomic<float> activity { 0.0f };
    std::atomic<bool> learning { true };
    std::atomic<bool> targetMissing { false };
    std::atomic<double> statAbs { 0.0 };
    std::atomic<double> statCut { 0.0 };
    std::atomic<std::int64_t> statBlocks { 0 };
    std::atomic<float> gainMin { 0.0f };
    std::atomic<float> gainMax { 0.0f };

    // Parameters and sizes.
    ScP params;
    double sampleRate = 48000.0;
    double ctlPeriod = 64.0 / 48000.0;
    std::atomic<int> bandCount { 0 }; // written by prepare, read by the audio thread and the screen (atomic)
    int ctlCount = 0;
    int blockMax = 512;
    float bandHz[kMaxBands] = {};
    float calDb[kMaxBands] = {};

    // Band analysis: two band-pass sections per band and channel, in float.
    alignas(32) float anB0[kLanes] = {}, anB1[kLanes] = {}, anB2[kLanes] = {}, anA1[kLanes] = {}, anA2[kLanes] = {};
    alignas(32) float midS1a[kLanes] = {}, midS2a[kLanes] = {}, midS1b[kLanes] = {}, midS2b[kLanes] = {};
    alignas(32) float sideS1a[kLanes] = {}, sideS2a[kLanes] = {}, sideS1b[kLanes] = {}, sideS2b[kLanes] = {};
    alignas(32) float accMid[kLanes] = {}, accSide[kLanes] = {};

    // Control state.
    float lastGains[2][kMaxBands] = {};
    float fastLevel[kMaxBands] = {}, slowLevel[kMaxBands] = {}, ctlLevel[kMaxBands] = {};
    float trackShape[kMaxBands] = {}, prevGain[kMaxBands] = {}, preEq[kMaxBands] = {};
    double activeTime = 0.0;
    double peakHold = -200.0;
    bool primed = false;
    float elemFast[3] = {}, elemSlow[3] = {}, elemLong[3] = {};
    float heldActivity = 0.0f;
    double elemTime = 0.0;
    bool elemPrimed = false;
    int focusInUse = -1;

    // Bells.
    std::vector<double> bellMatrix; // bandCount rows of 2 x bandCount - 1
    BQ bells[2][kMaxBands];
    BQState bellState[2][kMaxBands];
    float bellGain[2][kMaxBands] = {};
    int activeBells[2][kMaxBands] = {};
    int activeCount[2] = { 0, 0 };
    float gainNow[2][kMaxBands] = {};

    // Target block and listening.
    ScCurve curve;
    ScCurve pending;
    std::atomic<int> pendingVersion { 0 };
    int curveVersion = 0;
    juce::SpinLock curveLock;
    int listenMode = 0; // 0 off, 1 delta, 2 action region
    std::vector<float> listenL, listenR;
    SvfCoef listenCoef[2]; // high-pass at the low edge, low-pass at the high edge
    SvfState listenState[2][2][2]; // [edge][channel][stage]
    float listenLo = -1.0f, listenHi = -1.0f;

private:
    void controlStep() noexcept;
    void elementFocus(const float* eM, const float* eS, bool active, float meanSlow, float* em, float* es) noexcept;
    void runBells(int from, int to) noexcept;
    void runListenRegion(int n) noexcept;

    std::vector<double> midBuf, sideBuf; // the call's mid and side, blockMax each
    double fastUp = 0.0, fastDown = 0.0, slowUp = 0.0, slowDown = 0.0, glide = 0.0;
};

} // namespace lt::dsp
