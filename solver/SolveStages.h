#pragma once
// Inside the solver: the context every stage works on and the stage
// functions, declared here so the stages can be exercised one by one.

#include "analysis/Analysis.h"
#include "analysis/Capture.h"
#include "analysis/Parallel.h"
#include "analysis/Standards.h"
#include "solver/Plan.h"
#include "solver/Render.h"
#include "solver/TonePicture.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace lt
{

//------------------------------------------------------------------------------
// Renders of the excerpt kept during a solve.

// The excerpt after modules [0, to) of the chain, with the settings those
// modules ran with (the other modules of params are not read).
struct ChainAudio
{
    int to = 0;
    AllP params;
    double sampleRate = 0.0;
    std::vector<float> left, right;
    float truePeak = std::numeric_limits<float>::quiet_NaN(); // dBTP; NaN when not measured
};

// The true peak of the audio (dBTP), measured now when it was not before.
float truePeakOf(const ChainAudio& audio);
// True when modules [from, to) of a and b treat audio alike: the same
// switches, and the same settings where a module is on.
bool sameModules(const AllP& a, const AllP& b, int from, int to);
// Copies the switches and settings of modules [from, to) from src to dst.
void copyModules(AllP& dst, const AllP& src, int from, int to);

// The last render of the excerpt ending at each point of the chain. A step
// that needs audio already rendered (the same input through modules with the
// same settings) takes it from here instead of rendering it again; a render
// is replaced only by the next one ending at the same point.
class ChainRenders
{
public:
    // from carried on through modules [from.to, to) with the settings of p
    // (kept).
    const ChainAudio& carry(const ChainAudio& from, const AllP& p, int to);
    // The excerpt through modules [0, to) with the settings of p at
    // sampleRate, carried on from the longest kept render that matches (kept).
    const ChainAudio& through(const Capture& excerpt, const AllP& p, int to, double sampleRate);
    // Keeps a render made elsewhere in place of the one ending at its point.
    void keep(ChainAudio audio);
    // Hands over the render ending at `to` (empty when there is none) and
    // keeps nothing there.
    ChainAudio take(int to);

    // Stops the renders made here when raised (may be null).
    const std::atomic<bool>* cancel = nullptr;
    // Threads each render may use (RenderStats::threads).
    int threads = 1;

private:
    const ChainAudio* find(const AllP& p, int to, double sampleRate) const;

    std::array<ChainAudio, kNumModules + 1> kept;
};

// The solve context: what the stages read, and the plan they write.
struct Ctx
{
    const Analysis* full = nullptr;       // the analysis of the whole mix: every decision comes from here
    Analysis* work = nullptr;             // the loud excerpt's analysis (or a copy of full): the "before"
    const Capture* excerpt = nullptr;     // the loud excerpt; null without audio
    bool excerptIsPart = false;           // the excerpt is a part of the track, not the whole of it
    const SolveSettings* settings = nullptr;
    const Profile* profile = nullptr;     // the genre's row of kProfiles
    Plan* plan = nullptr;
    juce::String toneRef;                 // how the tone target is named in texts
    float repairDelta[kNumBands] = {};    // level change of each band caused by the Repair cuts, dB (<= 0)
    ChainRenders renders;                 // renders of the excerpt made so far
    const std::atomic<bool>* cancel = nullptr; // raised: the solve stops and gives no plan
    int threads = 1;                      // threads the renders and probes may use at once

    // True once the solve has been asked to stop.
    bool stopped() const noexcept { return cancel != nullptr && cancel->load(std::memory_order_acquire); }

    // A finding of this kind with its AMOUNT and parameter ids filled in.
    Finding make(Kind kind, int mod, const juce::String& title, int slot) const;
    // "Style: Punchy; recipes: more punch." and the like.
    juce::String styleWhy() const;

    bool fitted() const noexcept { return settings->fitted; }
    bool recipe(unsigned mask) const noexcept { return (settings->recipes & mask) != 0; }
    const AllP& basis() const noexcept { return settings->params; }
    AllP& params() const noexcept { return plan->params; }
};

// What the late stages of a solve share besides the context.
struct SolveLocals
{
    const ChainAudio* pre = nullptr; // the excerpt through Repair, Eq and Sculptor (kept in Ctx::renders)
    GainResult gain;
    float clipBase = 0.0f;         // clipper amount before AMOUNT
    float clipAmount = 0.0f;       // the amount handed to the clipper solver
    float hint = 0.0f;             // gain found by the previous loudness stage
    bool hintKnown = false;
    float hintPre = std::numeric_limits<float>::quiet_NaN(); // loudness before the Limiter it was found for, LUFS
    Capture out;                   // the excerpt through the finished plan
    Analysis after;                // its analysis
    // The last tonal credit measured: the chain it was measured for, and the
    // band levels that chain put out on the stretch measured.
    bool creditLevelsKnown = false;
    AllP creditParams;
    float creditLevels[kNumBands] = {};
    // That render's output of each module that played (creditTaps[m], left
    // and right), kept for the kick's figure with one module off.
    std::vector<float> creditTaps[kNumModules][2];
    // The stretch through the plan without the EQ's tonal moves and low-pass,
    // rendered for the chain in bareParams (renderWithout).
    bool bareKnown = false;
    AllP bareParams;
    Capture bare;
};

//------------------------------------------------------------------------------
// Shared measures.

// How texts name the tone target: "the reference", "the Techno median" (from
// more than 24 released tracks) or "the House estimate".
juce::String toneRefOf(const SolveSettings& settings);

// The tone the EQ aims at, per band: the reference curve, or the genre's
// median with the style and Warmth tilts.
void toneTarget(const SolveSettings& settings, float out[kNumBands]);
// How far the top (6.3 to 12.5 kHz) spikes above the other bands, dB.
float spikeExcess(const Analysis& analysis);
// How far the 16 kHz band sits above the tone target once both are levelled, dB.
float topDev(const Analysis& analysis, const SolveSettings& settings);
// How far the energy under 30 Hz (the 20 and 25 Hz bands) stands under the
// 50-63 Hz bands, dB (negative: under them).
float lowRise(const Analysis& analysis);
// Mean left/right correlation of the bands fromBand to toBand.
float meanCorrelation(const Analysis& analysis, int fromBand, int toBand);
// Largest side-over-mid level of the bands 31.5 to 125 Hz, not below -60 dB.
float bassSide(const Analysis& analysis);
// Where the solve judges the bass to move between the speakers for its
// settings' genre (bassSideEdge of the genre's statistics).
float bassSideEdgeFor(const SolveSettings& settings);
// Whether the mix's bass moves between the speakers at a band (31.5 to 250 Hz):
// its side stands over edgeDb against the mid (bassSideEdgeFor), on a band
// within 6 dB of 1 kHz.
bool bassMovesAt(const Analysis& mix, int band, float edgeDb);
// The bands where the side is the mix's bass: of the fundamentals' bands
// (31.5 to 125 Hz), those carrying the low end's energy (within 6 dB of its
// loudest) where the bass moves, from the lowest to the highest of them.
// False where there is none; from and to are then 31.5 and 125 Hz.
bool movingBassBands(const Analysis& mix, float edgeDb, int& from, int& to);
// The side-over-mid level of an analysis over the bands where the mix's bass
// moves (movingBassBands), the most of them, not below -60 dB. The stereo
// bass reason quotes it of the mix, and the master is measured at the same
// bands.
float movingBassSide(const Analysis& analysis, const Analysis& mix, float edgeDb);
// A finding's figure on one analysis (an excerpt or the whole track, of the
// mix or of a master), for the kinds measured alike on either: energy under
// 30 Hz (of the peak level, or against 50-63 Hz, as its reason measures it;
// a DC offset's level for a high-pass there only for it), air, spikes
// of the top, the moving bass's side (at the bands where the mix's bass
// moves), mean correlation, low-band crest, loudness. False for the tonal
// rows and rings, which are measured at a place chosen on the mix, and for
// the kinds no analysis carries.
bool plainFigure(const Finding& f, const Analysis& analysis, const Analysis& mix, const SolveSettings& settings,
                 float& out);
// Crest factor of two channels, dB (0 when empty or silent).
float crestOf(const std::vector<float>& left, const std::vector<float>& right);

//------------------------------------------------------------------------------
// The stages, in the order a solve runs them.

void repairStage(Ctx& ctx);
// The level change each band suffers from the solved Repair bands (repairDelta).
void measureRepairDelta(Ctx& ctx);

// The EQ's five tonal rows, with the span of bands each is judged over. No
// band belongs to two rows: one figure is never quoted under two titles.
struct ToneRow
{
    Kind kind;
    const char* name;
    float lowHz, highHz;
};
inline constexpr ToneRow kTone[5] = {
    { Kind::low, "Low end", 35.0f, 125.0f },
    { Kind::lowmid, "Low mids", 160.0f, 630.0f },
    { Kind::mid, "Mids", 700.0f, 2500.0f },
    { Kind::presence, "Presence", 2800.0f, 7000.0f },
    { Kind::top, "Top end", 7000.0f, 16000.0f },
};
// The tonal row of a kind; null for the other kinds.
inline const ToneRow* toneRowOf(Kind k)
{
    for (const auto& row : kTone)
        if (row.kind == k)
            return &row;
    return nullptr;
}

// The gain of a tonal row's band in an EQ record (the low shelf, a bell or
// the high shelf).
inline float& rowGainOf(EqP& eq, Kind k)
{
    switch (k)
    {
        case Kind::low: return eq.ls_g;
        case Kind::lowmid: return eq.bg[0];
        case Kind::mid: return eq.bg[1];
        case Kind::presence: return eq.bg[2];
        default: return eq.hs_g;
    }
}

// Regularised least squares over bands 2..29: the five gains whose EQ
// response best cancels target; fixed bands keep fixedValue.
void lsFit(const double basis[5][kNumBands], const float target[kNumBands], const bool fixed[5],
           const float fixedValue[5], double out[5]);
// Sets to 0 each free row of a fit (gains in dB) that goes against its
// direction (dir +1: the region stands above its typical range, so cuts only;
// -1: below it, so boosts only; 0: inside it, so no move at all). The other
// rows keep their values.
void holdToDirections(double x[5], const int dir[5], const bool fixed[5]);
// The EQ solver's view of the track, per band: the tone target, the
// tolerance (tightened by recipes), the levelled deviation, its smoothed form
// and the excess beyond the tolerance that the fit removes.
struct EqShape
{
    float target[kNumBands] = {};
    float tol[kNumBands] = {};
    float d[kNumBands] = {};
    float s[kNumBands] = {};
    float e[kNumBands] = {};
    bool tighter[5] = {}; // a recipe holds the tonal row tighter
};
EqShape eqShape(const SolveSettings& settings, const Analysis& analysis, const float repairDelta[kNumBands]);
// The band a tonal row's finding is about: within the row's edges, the one
// whose smoothed deviation s is largest in size (the first on ties); -1 when
// every one is 0. Its reason names it and its measurement is taken there.
int worstToneBand(const float s[kNumBands], const ToneRow& row);
// Where a tonal row's finding is about and what it reads on an analysis of
// the mix: the worst band of the row as the fit sees it (the Repair cuts
// counted; the lowest band of the row when every one is on target), the
// mix's own smoothed deviation there (without them, as the unprocessed mix is
// measured) and its tolerance. The reason quotes that figure, the move goes
// its way, and the before and after values are measured at that band.
struct ToneSpot
{
    int band = 0;
    float s = 0.0f;
    float tol = 2.0f;
};
ToneSpot toneSpot(const ToneRow& row, const SolveSettings& settings, const Analysis& mix,
                  const float repairDelta[kNumBands]);
// The fit basis: row k is the EQ's response (dB at every band centre) with
// only tonal band k at +1 dB, at the bell and shelf frequencies of eq.
void eqBasis(const EqP& eq, double basis[5][kNumBands]);
void solveEq(Ctx& ctx);
// Holds the EQ's tonal rows in force again against the mix's tonal picture,
// once moves were taken out or halved: a row whose push on another figure was
// made up for by that figure's own move, now gone, is taken down as far as
// the picture asks (its finding then says what held it; one taken to 0 is
// taken out). Returns the findings of the rows held lower and still in force.
std::vector<size_t> holdEqRowsAgain(Ctx& ctx);

void stereoStage(Ctx& ctx);

// Up to steps halvings of the bracket [lo, hi], each while it is wider than
// minWidth: a middle whose test holds becomes the bracket's low end, any
// other its high end. levels above 1 test that many halvings a round, side
// by side: every middle the round could reach, then the one path the
// halvings take, so the bracket left is the one levels 1 leaves.
// test(middle, slot) runs on the round's threads, slot numbering the middles
// a round tests from 0; taken (may be empty) is told of each middle on the
// path, in order, by its slot and its test. stopped (may be empty) is asked
// before each round but the first; false when it stopped the halvings.
bool halveBracket(float& lo, float& hi, int steps, float minWidth, int levels,
                  const std::function<bool(float, int)>& test, const std::function<bool()>& stopped,
                  const std::function<void(int, bool)>& taken = {});
// Halvings of [lo, hi]: each measures the middle and keeps the upper half
// when the measure is above goal, the lower one otherwise; returns the middle
// of what steps halvings leave. stopped is asked before each halving but the
// first. levels above 1 measure that many halvings a round, side by side, and
// give the answer levels 1 gives.
float halvings(float lo, float hi, int steps, int levels, float goal, const std::function<float(float)>& measure,
               const std::function<bool()>& stopped);
// Halvings per round for searches running side by side on threads: up to 3,
// while every middle of every search has a thread.
int halvingLevels(int threads, int searches) noexcept;

// Multiband glue and harsh top; thresholds searched on the pre-dynamics render.
void solveMultiband(Ctx& ctx, const std::vector<float>& preL, const std::vector<float>& preR);
// Judges the style's low-end glue by what the plan's credit measured it doing
// to the tonal picture: where it pushes a figure the low band reaches 0.5 dB
// or more further from its range (a thin low end it takes level off), the low
// band gets the make-up gain that gives that level back, or, where the make-up
// would push another figure out itself, the glue is left out; its text says
// which and why. True when the plan changed (it is to be measured again).
bool glueAgainstTheTone(Ctx& ctx);
// The style's colour, judged by what the credit measured it doing to the tone:
// left out where it pushes a figure of the tonal picture out by the step.
bool colourAgainstTheTone(Ctx& ctx);
// The threshold of one Multiband band that gives the target reduction (dB),
// written into the plan in 0.5 dB steps.
void thresholdSearch(Ctx& ctx, const std::vector<float>& preL, const std::vector<float>& preR, int band,
                     float target);
void colourStage(Ctx& ctx);
// The clipper amount before AMOUNT for the plan's mode, genre, style and recipes.
float clipperBase(const Ctx& ctx);
// in is the excerpt through Repair, Eq and Sculptor (empty without audio).
void solveClipper(Ctx& ctx, const ChainAudio& in, float depth, const juce::String& extraWhy);

// The limiter GAIN for the plan as it stands. again: the plan changed a
// little since the last run (a move taken out), whose gain is tried first.
void loudnessStage(Ctx& ctx, SolveLocals& locals, bool again = false);
void measureOutput(Ctx& ctx, SolveLocals& locals);
// How much nearer its range a move has to bring its own figure to earn its
// place: the smallest level step a listener hears.
inline constexpr float kEarnStepDb = 0.5f;
// A move earns its place when its figure with it lies at least kEarnStepDb
// nearer the finding's range than without it (or inside the range, when
// without it the figure was less than that outside). A figure already inside
// without the move leaves the move nothing to earn.
bool earnsItsPlace(const Finding& finding, float with, float without);
// Each move's figure on the excerpt without it, the rest of the chain as
// solved at the same GAIN (without[i] for findings[i]; left NaN where the
// excerpt's own figure stands for it): the figure with it, changed by what
// taking the EQ's tonal rows and low-pass out together changes on the middle
// ten seconds of the loudest part (one render), given back what the other
// moves taken out with it do to it (from the EQ's response). The plan's tonal
// credit is measured on the way (measureCredit), its last render being the
// chain with every move.
void measureWithout(Ctx& ctx, SolveLocals& locals, std::vector<float>& without);
// The renders measureWithout reads, for the plan as it stands: the credit and
// the stretch without the EQ's moves (each only where not already made for
// this plan). Reads no figure of measureOutput, so the two run side by side.
void renderWithout(Ctx& ctx, SolveLocals& locals);
// What each module of the plan as it stands does to the tonal balance
// (Plan::credit): the middle ten seconds of the loudest part run through the
// chain one module at a time, the band levels measured after each.
void measureCredit(Ctx& ctx, SolveLocals& locals);
// The figures of the problems heard over time on the stretch the last credit
// was measured on (ToneCredit::figMix, figWith, and the kick's among them):
// the mix's and the chain's, from that render's output. Where the chain moves
// a figure judged on a stretch (FigureRule::judgedOnStretch: the kick's) by
// its step either way, each module that played is switched off in turn and the
// rest of the chain carried on from the output of the module before it (at
// most one render each, side by side on the solve's threads), and the
// figures measured again (figOff, kickOff). Writes into the plan's credit.
void measureFigureCredit(Ctx& ctx, SolveLocals& locals);
// Lets go of the output's audio and the credit's module outputs, which a
// change to the plan leaves stale: the renders that measure it again then
// do not hold them beside their own.
void letGoOfMeasures(SolveLocals& locals);
// The figures of the problems heard over time on a stretch of audio, every
// second a loud one, with the kick band of the mix's analysis.
FigureSet stretchFigures(const Capture& audio, const Analysis& mix);
// The kick's hits over the held bass (dB, the whole-track insight's figure)
// on a stretch of audio, with the kick band of the mix's analysis; false
// where the stretch holds too few kick hits to measure it.
bool kickFigureOf(const Capture& audio, const Analysis& mix, float& out);
// How a figure of the problems heard over time (FigureSet) is judged: the
// side of its range where it is a problem (+1 above, -1 below; 0 not judged
// on a stretch of the loudest part), that range (the genre's released tracks,
// 10th to 90th percentile), the smallest step of it a listener hears, the
// band it is heard in (0 to 0: the whole spectrum) and its name.
struct FigureRule
{
    int side = 0;
    float lo = 0.0f, hi = 0.0f;
    float step = 0.5f;
    float loHz = 0.0f, hiHz = 0.0f;
    const char* name = "";
    // Measured on a stretch of the loudest part as over the whole track (the
    // kick's hits against the held bass): the solve judges the modules on
    // it. The others are relative to the whole track's course (its typical
    // note, its typical second), which a stretch does not have.
    bool judgedOnStretch = false;

    // A value as a line prints it: to a tenth, a correlation to a hundredth.
    float shown(float x) const noexcept
    {
        const float scale = step < 0.1f ? 100.0f : 10.0f;
        return std::round(x * scale) / scale;
    }
};
FigureRule figureRule(int figure, const SolveSettings& settings);
// The mix's tonal picture as the EQ's rows see it.
std::vector<ToneFigure> tonePictureOf(const Ctx& ctx);
// Every module earns its place on every figure: each module the solve set
// (the Sculptor only where the assistant set it itself) is judged on the
// tonal picture by the tonal credit (the EQ's rows are held against it as
// they are solved) and on the figures judged on a stretch by the figure
// credit. One that pushes a figure kEarnStepDb (a correlation 0.05) or more
// further from its range, or across it, is turned down (its moves meeting
// that figure halved; the Sculptor's AMOUNT halved), or taken out where half
// of it would still push it that far (a style move, a low-pass and a
// Multiband band have no half: they are left out at once); its text says
// which figure and by how much. remeasure (the loudness stage and the
// credits) runs once when the plan changed. True when it changed.
bool modulesEarnTheirPlace(Ctx& ctx, SolveLocals& locals, const std::function<void()>& remeasure);
// Judges every move its figure asked for (the EQ's tonal rows and low-pass,
// the Repair's rings, the mono filter) by its figure with and without it
// (measureWithout gives the latter). A move that does not earn its place is
// taken out; one that pushed its figure past the range is halved first and
// taken out when half of it does not earn its place either; the plan is
// measured again through remeasure (the loudness stage and the output
// measurement) after each pass that changed it, until every move kept earns
// its place on the plan as it then plays.
void halvingCheck(Ctx& ctx, const std::function<void()>& remeasure,
                  const std::function<void(std::vector<float>&)>& measureWithout);

// Once the plan is final: each move the check kept has its figure without it
// moved as its figure with it moved since (afterJudged: the findings' after
// when the check ended), and one whose figure still ends no nearer its range
// than the mix's says what it measured without it.
void keptMovesSayWhy(Plan& plan, const std::vector<float>& afterJudged);

// A finding as one note line: title, what was done, why, and the measurement
// before and after when both are known.
juce::String findingLine(const Finding& f);

void explainModules(Ctx& ctx);

namespace detail
{
// What the solver and the verification have rendered since reset (for
// tests and benchmarks): renders made here, the renders the gain searches
// made besides their probes, and multiband simulations.
struct SolverWork
{
    std::atomic<long> renders { 0 };
    std::atomic<long> searchRenders { 0 };
    std::atomic<long> simulations { 0 };

    void reset() noexcept
    {
        renders = 0;
        searchRenders = 0;
        simulations = 0;
    }
};
SolverWork& solverWork() noexcept;
} // namespace detail

// lt::render, counted.
template <typename... Args>
void renderCounted(Args&&... args)
{
    detail::solverWork().renders.fetch_add(1, std::memory_order_relaxed);
    render(std::forward<Args>(args)...);
}

// The did text of a correction that AMOUNT shrinks to nothing.
inline constexpr const char* kLeftAlone = "Left alone: AMOUNT at 0 %";
// The clipper left out where the master turns the mix down and the limiter
// idles without it.
inline constexpr const char* kClipperIdle
    = "Left alone: the master turns this mix down and the limiter barely works, so no drum peaks need shaving";

// Rounding to a step, halves away from zero.
inline float roundTo(float value, float step) noexcept
{
    return std::round(value / step) * step + 0.0f;
}

} // namespace lt
