#pragma once
// The solver's records: findings, notes and plans, the solve settings with the
// genre profiles, the gain-search and verification results, and reference
// tracks. Plain values, copied whole between threads.

#include "analysis/Analysis.h"
#include "analysis/Insight.h"
#include "analysis/Standards.h"
#include "params/Params.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace lt
{

//==============================================================================
// What a solver decision is about. Stored by its id (kKindIds).
enum class Kind : int
{
    subsonic = 0,
    low = 1,
    lowmid = 2,
    mid = 3,
    presence = 4,
    top = 5,
    air = 6,
    ring = 7,
    harsh = 8,
    stereobass = 9,
    width = 10,
    glue = 11,
    colour = 12,
    peaks = 13,
    loudness = 14
};

inline constexpr int kNumKinds = 15;

inline constexpr const char* kKindIds[kNumKinds] = { "subsonic", "low",  "lowmid",     "mid",   "presence",
                                                     "top",      "air",  "ring",       "harsh", "stereobass",
                                                     "width",    "glue", "colour",     "peaks", "loudness" };

// Upper limit of every AMOUNT.
inline constexpr float kAmountMax = 1.5f;

// An AMOUNT as it is used: below 0 acts as 0, above kAmountMax as kAmountMax.
constexpr float clampAmount(float a) noexcept
{
    return a < 0.0f ? 0.0f : (a > kAmountMax ? kAmountMax : a);
}

// A gain (dB) to the nearest 0.1, halves away from zero; never a negative zero.
inline float nearestTenth(float v) noexcept
{
    return std::round(v * 10.0f) / 10.0f + 0.0f;
}

// The host parameter ids a finding of this kind controls; slot picks the
// Repair band of a ring (clamped to 0..5). A kind outside the table gives none.
juce::StringArray paramsOf(Kind kind, int slot);

//==============================================================================
// One decision of the solver.
struct Finding
{
    Kind kind = Kind::loudness;
    int slot = 0;         // Repair band 0..5 of a ring; 0 otherwise
    int mod = -1;         // module index, -1 = none
    float hz = 0.0f;      // frequency (ring centre, lower band edge), 0 = none
    float hzHi = 0.0f;    // upper band edge, 0 = none
    float measured = 0.0f;
    float rangeLo = 0.0f; // typical range the measurement is compared with
    float rangeHi = 0.0f;
    float applied = 0.0f; // value set on the main parameter
    float before = 0.0f;  // measurement on the unprocessed excerpt
    float after = 0.0f;   // the same through the solved chain
    bool hasBefore = false;
    bool hasAfter = false;
    float amount = 1.0f;  // AMOUNT the decision was solved at
    bool capped = false;  // the full correction was limited
    float remaining = 0.0f;
    bool handSet = false; // the user changed one of its parameters by hand
    bool dropped = false; // taken out by the halving check
    // The figure on the span before/after are of, with the rest of the chain
    // as solved but without this move, as the check that a move earns its
    // place measured it (a kept move's proof when the whole track moved less).
    float without = 0.0f;
    bool hasWithout = false;
    // Before and after were measured on the loudest part, a part of the
    // track (not the whole of it), whatever the reason's figure reads.
    bool loudestPart = false;
    juce::String unit;
    juce::String title;
    juce::String why;
    juce::String did;
    juce::StringArray params;

    // A "FINDING" tree with its 23 properties in their stored order, two
    // more (the figure without its move) where the check measured it, and
    // one (loudestPart) where the figures are of a part of the track.
    juce::ValueTree toTree() const;
    // Reads a stored finding; missing or unreadable values keep their
    // defaults. Stored trees come from host projects and preset files, so the
    // module, the slot and the AMOUNT are held to their ranges.
    static Finding fromTree(const juce::ValueTree& tree);

    bool operator==(const Finding&) const = default;
};

// The before and after values of a finding are those of the loudest part the
// solve renders, while its measured value (the one its reason quotes) is the
// whole mix's: they differ, so a text giving both says which span each is.
// When the loudest part is the whole track, or the values were taken again on
// the whole track, they agree and nothing needs saying. A before that reads
// as the whole mix's by chance says so too: its after is still the loudest
// part's, which the whole track's after will not be.
inline bool figuresOfLoudestPart(const Finding& f)
{
    return f.hasBefore && f.kind != Kind::loudness && (f.loudestPart || std::abs(f.before - f.measured) > 0.05f);
}

// A high-pass there only for a DC offset: its finding is measured as the DC
// level (dBFS), not as energy under 30 Hz.
inline bool isDcFinding(const Finding& f)
{
    return f.kind == Kind::subsonic && f.unit == "dBFS";
}

// Energy under 30 Hz that stands close to the bass: less than 8 dB under the
// 50-63 Hz bands costs the limiter headroom.
inline constexpr float kLowRiseLimit = -8.0f;

// A high-pass there for that: its finding is measured as the distance of the
// energy under 30 Hz to 50-63 Hz (dB), judged against the limit and under.
inline bool isLowRiseFinding(const Finding& f)
{
    return f.kind == Kind::subsonic && f.unit == "dB" && f.rangeLo < f.rangeHi && f.rangeHi <= kLowRiseLimit + 1e-3f;
}

// What a finding's before and after figures measure, as a noun phrase
// ("the DC level", "the crest under 150 Hz"): every text that prints them
// names them so ("the measurement" for a kind without figures of its own).
juce::String figureName(const Finding& f);

// The same as a label leading its figures: "DC level", "Peaks over the
// average level under 150 Hz".
juce::String figureLabel(const Finding& f);

// One of a finding's figures as a text prints it, with its unit: "7.4 dB";
// a ring the detection no longer finds (measured as 0) is no height it
// measured, so it reads "no ring".
juce::String figureText(const Finding& f, float x);
// The same figure as a number alone ("-11.1", a correlation "-0.04"), for
// a text that gives the unit once after the pair.
juce::String figureNumber(const Finding& f, float x);

// One line of a plan's notes.
struct Note
{
    int mod = -1;       // module index the line belongs to; -1 = a general line
    juce::String text;
    bool loud = false;  // a loudness line (replaced as a set by loudnessNotes)

    bool operator==(const Note&) const = default;
};

// Takes the general lines (no module) reading exactly text out of notes.
void eraseGeneralNote(std::vector<Note>& notes, const juce::String& text);
// Puts next first among notes as a general line in place of posted (either
// may be empty: nothing to put, nothing to take out), and keeps it in posted.
void replaceGeneralNote(std::vector<Note>& notes, juce::String& posted, const juce::String& next);

// The figures of the problems heard over time, as the insight measures them
// on a stretch of audio: its fourteen metrics (InsightMetric order), then the
// lowest left/right correlation of each of the six tonal regions (the figure
// a region out of phase is judged by). A figure the stretch does not give
// (too few kick hits, no lead) is not known.
inline constexpr int kNumFigures = InsightMetric::lowHitOverHeld + 1 + 6;
inline constexpr int kRegionCorrelationFigure = InsightMetric::lowHitOverHeld + 1; // + region

struct FigureSet
{
    float value[kNumFigures] = {};
    bool known[kNumFigures] = {};

    bool operator==(const FigureSet&) const = default;
};

// The figures of an insight.
FigureSet figuresOf(const Insight& insight);

// What each module of a plan does to the tonal balance of the loudest part:
// per module and third-octave band, the change of level in dB that module
// makes where the chain runs it, measured on renders of the middle of the
// loudest part taken one module at a time. A module off changes nothing.
//
// The kick's hits against the held bass (dB, the figure a buried kick is
// judged by) are no band's level, so they are measured on the same stretch
// apart: the mix's and the chain's, and, where the chain holds them down by
// the smallest audible step or more, the chain's with each module that
// plays switched off (the rest as solved, at the same GAIN).
struct ToneCredit
{
    bool valid = false;
    float band[kNumModules][kNumBands] = {};
    // Per module that runs, the loudest peak over the average level of the
    // same stretch (dB) going into it and coming out of it; 0 for one off.
    float crestIn[kNumModules] = {};
    float crestOut[kNumModules] = {};
    bool kickKnown = false;     // kickMix and kickWith measured
    float kickMix = 0.0f;       // the mix on the stretch
    float kickWith = 0.0f;      // through the whole chain
    bool kickOffKnown[kNumModules] = {};
    float kickOff[kNumModules] = {}; // through the chain with module m off
    // Every figure of the problems heard over time (FigureSet) on the same
    // stretch: the mix's and the chain's, and, where the chain moves any of
    // them by the smallest audible step or more, the chain's with each module
    // that plays switched off (the rest as solved, at the same GAIN). The
    // kick's fields above are the kick's figure of these.
    bool figuresKnown = false;
    FigureSet figMix, figWith;
    bool figOffKnown[kNumModules] = {};
    FigureSet figOff[kNumModules];

    bool operator==(const ToneCredit&) const = default;
};

// The whole result of a solve.
struct Plan
{
    AllP params;
    std::vector<Finding> findings;
    std::vector<Note> notes;
    juce::String targetLine;
    float landedLufs = -100.0f;
    float landedTruePeak = -100.0f;
    float limitAvg = 0.0f;
    float limitMax = 0.0f;
    float limitP95 = 0.0f;
    float psrLow = 0.0f;
    float planInLufs = -100.0f;
    bool listened = false;
    bool hadAudio = false;
    bool fitted = false;
    bool heldBack = false;
    float targetLufs = -100.0f;
    std::array<juce::String, kNumModules> moduleWhy;
    ToneCredit credit;      // measured with audio, of the plan as solved
    // What the solve did to the Sculptor the assistant set itself
    // (SolveSettings::sculptorMine), in words after "SCULPTOR: "; empty when
    // it left it as set. params.sc and params.on[2] hold what it did.
    juce::String sculptorTurned;
    bool cancelled = false; // the solve was stopped: this is no plan
};

// Weakens (drop false: halves) or takes out (drop true) the correction of a
// finding inside the plan's parameters, and says so in its did text.
void scaleFinding(Plan& plan, Finding& finding, bool drop);

//==============================================================================
// Recipe bits of SolveSettings::recipes.
struct Recipe
{
    static constexpr unsigned cleanerLowEnd = 0x01;
    static constexpr unsigned stereoClarity = 0x02;
    static constexpr unsigned tameHarshness = 0x04;
    static constexpr unsigned morePunch = 0x08;
    static constexpr unsigned warmth = 0x10;
    static constexpr unsigned keepDynamics = 0x20;
    static constexpr unsigned loudAndDense = 0x40;
    static constexpr unsigned vinylPrep = 0x80;
};

inline constexpr int kNumRecipes = 8;
inline constexpr const char* kRecipeNames[kNumRecipes] = { "Cleaner low end", "Stereo clarity", "Tame harshness",
                                                           "More punch",      "Warmth",         "Keep dynamics",
                                                           "Loud and dense",  "Vinyl prep" };
// What each recipe does, in the words of its hover help.
inline constexpr const char* kRecipeInfo[kNumRecipes] = {
    "Mono bass, a subsonic high-pass, kick and bass held steady, saturation kept off the sub, tighter EQ below 150 Hz.",
    "Mono bass, tighter low mids, highs a touch wider where the correlation allows and narrower where it does not.",
    "Tighter EQ on loud 2.5-8 kHz, a fast high band on spiky tops, saturation tilted down, a softer clipper.",
    "Shorter look-ahead and a less adaptive limiter so transients keep their snap, more clipping on the drum peaks.",
    "Tape colour, a slightly softer top, a longer limiter release.",
    "No clipper, no multiband, a gentle slow limiter, less saturation: loudness comes from the limiter alone.",
    "More clipping before the limiter, more low-band glue, a limiter that holds: louder with less pumping.",
    "Mono bass from 150 Hz, a subsonic high-pass, no clipper, a slow limiter release."
};

// Everything a solve needs besides the measurements.
struct SolveSettings
{
    int genre = 0;              // kGenreNames order; readers clamp to 0..8
    int style = 0;              // 0 Clean, 1 Warm, 2 Punchy, 3 Dense
    float targetLufs = -9.0f;
    float ceiling = -1.0f;      // dBTP
    bool genreTarget = false;   // the target is the genre's own level
    bool vinylTarget = false;   // the target is the vinyl target
    bool useRef = false;
    float refTone[kNumBands] = {};
    bool hasRef = false;
    float refLufs = -100.0f;
    float playingLufs = -100.0f;
    float gain = 0.0f;          // current limiter GAIN
    unsigned recipes = 0;
    bool holdQuality = true;
    float amounts[kNumKinds] = { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    float ringAmounts[6] = { 1, 1, 1, 1, 1, 1 };
    bool fitted = false;
    AllP params;                // the fit basis' values (fitted mode only)
    bool amKnown = false;
    float amMb[3] = {};
    float amClip = 0.0f;
    juce::String basisName;
    bool sculptorOn = false;
    ScP sculptor;
    ScCurve sculptorTail;
    // Where the measured audio begins in the song, s: a LISTEN capture that
    // began mid-song. Texts name song times (a span, a peak, a clip); every
    // measurement still counts from the audio's own start.
    float songStart = 0.0f;
    // The bands the mix is too loud in at times, as heard over time (mud, a
    // booming note, harshness, spiky hits): the tonal moves lift none of them.
    struct LoudBand
    {
        float lo = 0.0f; // Hz
        float hi = 0.0f;
        juce::String title;
    };
    std::vector<LoudBand> loudBands;
    // The mix's figures of the problems heard over time, measured on the
    // whole track (the figures the guide's lines quote); a figure not known
    // here is judged from the loudest part's own.
    FigureSet mixFigures;
    // Who set the Sculptor: 0 the user (or it is off), and the solve leaves
    // it as it is; 1 the assistant itself (its automatic fix), so the solve
    // may turn it down where it works against a figure; 2 the assistant, and
    // a solve turned it down before, so a push now takes it out.
    int sculptorMine = 0;

    // The AMOUNT of a kind, or of a Repair band, clamped for use.
    float amountOf(Kind k) const noexcept;
    float ringAmountOf(int band) const noexcept;
};

// Per genre, the solver's starting values for what no measurement decides.
struct Profile
{
    float monoHz;     // mono-below frequency for the stereo-bass recipes, Hz
    float glueDb;     // low-band glue target, dB (0 = none from style alone)
    float clipAmount; // base clipper amount (0 = none unless fitted)
    int satType;      // 0 Tape, 1 Tube, 2 Transformer
    float satDrive;   // dB
    float satCleanHz; // Hz (20 = the whole band)
    float limRelease; // ms
    float limLook;    // ms
    float limAdapt;   // %
};

inline constexpr Profile kProfiles[kNumGenres] = {
    { 120, 0.8f, 1.5f, 0, 2.0f, 20, 100, 2.0f, 70 }, // House
    { 110, 0.6f, 1.0f, 0, 2.5f, 20, 150, 3.0f, 75 }, // Deep House
    { 150, 1.0f, 2.0f, 2, 2.0f, 90, 70, 1.5f, 65 },  // Techno
    { 110, 0.6f, 1.0f, 0, 2.5f, 20, 200, 3.0f, 80 }, // Dub Techno
    { 130, 0.6f, 1.5f, 2, 1.5f, 100, 80, 1.5f, 65 }, // Minimal
    { 100, 0.0f, 1.0f, 1, 2.0f, 20, 150, 2.5f, 75 }, // Electronica
    { 90, 0.0f, 0.5f, 1, 1.5f, 20, 120, 2.0f, 70 },  // IDM
    { 70, 0.0f, 0.0f, 0, 1.5f, 20, 300, 4.0f, 85 },  // Ambient
    { 120, 0.8f, 2.0f, 2, 2.0f, 90, 70, 1.5f, 60 },  // Breaks / Electro
};

// The genre index held to 0..8.
constexpr int clampGenre(int genre) noexcept
{
    return genre < 0 ? 0 : (genre >= kNumGenres ? kNumGenres - 1 : genre);
}

constexpr const Profile& profileOf(int genre) noexcept { return kProfiles[clampGenre(genre)]; }

//==============================================================================
// What the limiter gain search found (estimated when measured is false).
// What held the limiter GAIN under the target: the average limiting on the
// loud parts, the limiting on their loudest moments (95th percentile), or
// peaks squeezed too close to the short-term loudness.
enum class HoldStop
{
    none,
    average,
    loudest,
    peaks
};

struct GainResult
{
    float gain = 0.0f;            // limiter GAIN, a multiple of 0.1 dB in -12..24
    float landedLufs = -100.0f;
    float landedTruePeak = -100.0f;
    float limitAvg = 0.0f;
    float limitMax = 0.0f;
    float limitP95 = 0.0f;
    float psrLow = 0.0f;
    float limitMaxAt = 0.0f;
    bool measured = false;
    bool overAllowance = false;   // the target takes more limiting than the style allows
    bool heldBack = false;        // HOLD QUALITY stopped short of the target
    float targetLufs = -9.0f;
    float limitAtTarget = 0.0f;   // average limiting the target takes
    // When HOLD QUALITY held the gain back: the measure that stopped it, its
    // value at the target and the style's bound it went past.
    HoldStop stopBy = HoldStop::none;
    float stopValue = 0.0f;
    float stopBound = 0.0f;
};

// A plan checked on the whole track.
// The whole track through a verified chain with each module that played
// switched off in turn, the rest as verified: the figures of the problems
// heard over time on each (as the master's are measured). A line the master
// made worse is credited to the module whose removal moves its figure back.
struct WholeCredit
{
    bool known[kNumModules] = {};
    Insight without[kNumModules];
    // Each band's level against the typical balance, smoothed as the tonal
    // findings read it, on the render with the module off.
    float tone[kNumModules][kNumBands] = {};
};

struct VerifyResult
{
    bool ok = false;
    bool cancelled = false;
    bool heldBack = false;
    bool corrected = false;
    float gain = 0.0f;
    // When held back: what stopped the GAIN (as in GainResult).
    HoldStop stopBy = HoldStop::none;
    float stopValue = 0.0f;
    float stopBound = 0.0f;
    Analysis analysis;
    float limitAvg = 0.0f;
    float limitP95 = 0.0f;
    float limitMax = 0.0f;
    float limitMaxAt = 0.0f;
    std::vector<float> limitCurve;
    Insight insight;
    // The Limiter's output trim in dB (0 or less) that holds the master under
    // its ceiling by the strict true peak; the master, its analysis and its
    // true peak are those after the trim. The chain playing needs the same
    // trim to sound as verified.
    float trim = 0.0f;
    // Filled only where the master made a problem's figure worse (null
    // otherwise); shared, so copies of the result stay cheap.
    std::shared_ptr<const WholeCredit> wholeCredit;
};

//==============================================================================
// A learned reference track, summarised.
struct Reference
{
    static constexpr int kNumValues = 14;

    juce::String name;
    int source = 0;            // kind of source it was learned from
    bool lossy = false;        // peak metrics skip it
    bool levelTrusted = true;  // level metrics need it
    bool whole = false;
    juce::String warning;
    float seconds = 0.0f;
    // integrated, maxShortTerm, truePeak, loudRms, plr, crest, loudnessRange,
    // psrLow, monoLoss, corrMin, bass side, sideOverMidHigh, kickProminence, kickHz
    float values[kNumValues] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, -60, 0, 0, 0 };
    bool kickValid = false;
    float region[6] = {};
    float ltas[kNumBands] = {};
};

// The mean of one named metric over the references that can be trusted for
// it. False (out untouched) when none counts or the name is unknown.
bool referenceMean(const std::vector<Reference>& refs, const char* metric, float& out);

} // namespace lt
