#pragma once
// The Sculptor: a dynamic spectral shaper in mid/side on the third-octave
// bands. Every sample it measures each band of the mid and the side (over
// the last 64 samples) and moves its level followers; every 4 samples it
// decides a gain per band (toward a target shape, or against bands that
// stick out, optionally following one musical element), and it applies those
// gains with one fixed-frequency bell per band and channel, fitted so that
// the cascade reproduces the wanted per-band gains and gliding every sample
// from one decision to the next. Its rules are continuous in the levels and
// nothing in it steps on a grid of its own: what it does to the music
// depends on the music, not on where a host's blocks or a render start.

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
    static constexpr int kCtlBlock = 64; // the span the band levels average over, samples
    // Samples between two decisions. The decisions count from the first
    // sound, so a fade that moves it by a sample moves them all; the bells'
    // glide between two decisions then lands a little differently on a hit,
    // by less the closer the decisions lie (at 8 samples up to -57 dBFS on
    // a loud master cutting on hits, at 4 under -63).
    static constexpr int kStep = 4;

    Sculptor();
    ~Sculptor() override;

    void prepare(double sampleRate, int maxBlock) override;
    void reset() override;
    void process(float* left, float* right, int n) override;

    // Fits the bells of one channel (0 mid, 1 side) to bandCount gains in dB at
    // once, with no glide (the processing glides toward each new fit).
    void solveBells(int channel, const float* gains) noexcept;

    // Offline, one Sculptor's work may be shared by two instances set up
    // alike and fed the same input side by side: one follows the levels and
    // decides (its audio passes unchanged), writing the bells' fit of each
    // decision to fitsOut; the other plays the bells from those fits, read
    // from fitsIn in the same order. Between them they put out the samples
    // one whole instance does, bit for bit. The live chain runs it whole.
    enum class Part
    {
        whole,
        decides,
        plays
    };
    struct Fit
    {
        double h[2][kMaxBands] = {};
    };
    Part part = Part::whole;
    Fit* fitsOut = nullptr; // decides: room for a fit per decision of the next call
    const Fit* fitsIn = nullptr; // plays: the fits of the next call's decisions
    int fitsUsed = 0; // fits written or read since the pointer was set

    // Target hand-over, writer side (any thread): a complete block goes into
    // `pending` under the spin lock and the version counter moves on. The
    // audio thread takes it at the start of its next call if the lock is free.
    void setCurve(const ScCurve& block) noexcept;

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
    double ctlPeriod = kStep / 48000.0; // seconds between two decisions
    std::atomic<int> bandCount { 0 }; // written by prepare, read by the audio thread and the screen (atomic)
    int stepCount = 0; // samples since the last decision
    int blockMax = 512;
    float bandHz[kMaxBands] = {};
    alignas(32) float calDb[kLanes] = {};
    float octaves[kMaxBands] = {}; // each band's centre in octaves from 1 kHz

    // Band analysis: two band-pass sections per band and channel, in double
    // (in single precision the lowest bands' rounding noise moves their levels
    // by hundredths of a dB with the last bits of the input), and each band's
    // mean square over the last kCtlBlock samples, taken every sample.
    alignas(64) double anB0[kLanes] = {}, anB1[kLanes] = {}, anB2[kLanes] = {}, anA1[kLanes] = {}, anA2[kLanes] = {};
    alignas(64) double midS1a[kLanes] = {}, midS2a[kLanes] = {}, midS1b[kLanes] = {}, midS2b[kLanes] = {};
    alignas(64) double sideS1a[kLanes] = {}, sideS2a[kLanes] = {}, sideS1b[kLanes] = {}, sideS2b[kLanes] = {};
    alignas(32) float energyMid[kLanes] = {}, energySide[kLanes] = {};
    alignas(32) float squaresMid[kCtlBlock][kLanes] = {}, squaresSide[kCtlBlock][kLanes] = {};
    alignas(32) double sumMid[kLanes] = {}, sumSide[kLanes] = {};
    int squaresAt = 0; // where the next squares go
    int squareRounds = 0;

    // Control state, followed every sample.
    alignas(32) float fastLevel[kLanes] = {}, slowLevel[kLanes] = {}, ctlLevel[kLanes] = {};
    alignas(32) float trackShape[kLanes] = {};
    alignas(32) float heldLevel[kLanes] = {}; // the slow level over the mean, held on hits (Sustain)
    float preEq[kMaxBands] = {};
    float meanCtl = -90.0f, meanFast = -90.0f, meanSlow = -90.0f;
    double activeTime = 0.0;
    double peakHold = -200.0;
    bool heard = false;  // the first sound has come: the analysis runs
    bool primed = false; // the followers follow (before, they sit on the level)
    int primeCount = 0;  // samples since the music came up to where the Sculptor acts (counted to holdFrom + holdOver)
    int settleAge = 0;   // samples the followers have followed, counted while they settle
    float settleCoef = 1.0f; // the largest follower coefficient while they settle (1 once settled)
    float elemFast[3] = {}, elemSlow[3] = {}, elemLong[3] = {};
    float heldActivity = 0.0f;
    double elemTime = 0.0;
    bool elemPrimed = false;
    int focusInUse = -1;

    // Bells: one per band and channel, its gain gliding every sample toward
    // the fit of the latest decision, its section read from the band's table
    // at each decision and moved in equal steps to the next one in between.
    std::vector<double> bellMatrix; // bandCount rows of 2 x bandCount - 1
    std::vector<float> fitMatrix;   // bandCount x bandCount, by wanted band: wanted gains to bell gains
    std::vector<BellTable> bellTables;
    BQ bells[2][kMaxBands];
    BQ bellSteps[2][kMaxBands]; // what each section moves by per sample until the next decision
    BQState bellState[2][kMaxBands];
    double bellGain[2][kMaxBands] = {}; // the gain each bell reaches by the next decision, dB
    double bellFrom[2][kMaxBands] = {}; // the fit of the decision before the latest
    double bellTo[2][kMaxBands] = {};   // the fit of the latest decision
    bool bellOn[2][kMaxBands] = {};
    int activeBells[2][kMaxBands] = {};
    int activeCount[2] = { 0, 0 };
    std::vector<Fit> blockFits; // whole: the fits of one stretch's decisions, made before its bells play
    std::vector<double> playMid, playSide; // the stretch's mid and side on their way through the bells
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
    void follow(float xm, float xs, bool hasData, int ms) noexcept;
    void followRun(const float* xm, const float* xs, int count, bool hasData, int ms) noexcept;
    void followPlain(const float* xm, const float* xs, int count, bool hasData, int ms) noexcept;
    void followWide(const float* xm, const float* xs, int count, bool hasData, int ms) noexcept;
    void playBells(float* left, float* right, int count, int steps, const Fit* fits) noexcept;
    void decide(Fit& fit) noexcept;
    void decidePlain(Fit& fit) noexcept;
    void decideWide(Fit& fit) noexcept;
    void playPlain(float* left, float* right, int count, int steps, const Fit* fits) noexcept;
    void playWide(float* left, float* right, int count, int steps, const Fit* fits) noexcept;
    float meanOver(const float* levels) const noexcept;
    void elementLevels(bool active) noexcept;
    void elementMoves(float* em, float* es) noexcept;
    void elementRanges() noexcept;
    void fitBells(const float* gains, double* into) const noexcept;
    void refreshActive(int channel) noexcept;
    void runListenRegion(int n) noexcept;

    double fastUp = 0.0, fastDown = 0.0, slowUp = 0.0, slowDown = 0.0, ctlUp = 0.0, ctlDown = 0.0, holdCoef = 0.0;
    int settleEnd = 0; // the age at which every follower runs on its own time constant
    int holdFrom = 48000, holdOver = 48000; // Sustain's hold eases in from 1 s to 2 s after the music came up
    double glideSample = 0.0, glideStep = 0.0, glideKeep = 0.0, glideFrom = 0.0, glideBy = 0.0;
    float ctlSpeed = -1.0f; // the speed ctlUp and ctlDown were made for
    float activeWeight = 0.0f; // how active the music is now, 0..1
    // Element moves and working range per band, and the smoothing weights,
    // kept for the settings they were made for.
    float moveMid[kMaxBands] = {}, moveSide[kMaxBands] = {};
    int detectFrom[3] = {}, detectTo[3] = {};
    int movesFocus = -1, movesVersion = -1;
    float rangeShare[kMaxBands] = {};
    float rangeLo = -1.0f, rangeHi = -1.0f;
    float smoothWeights[7] = {};
    float smoothFor = -1.0f;
};

} // namespace lt::dsp
