#pragma once
// Problems heard over time: the report that findProblems makes of one track's
// per-second insight and whole-track analysis, judged against released tracks
// of the chosen genre.

#include "analysis/Analysis.h"
#include "analysis/LowEnd.h"
#include "analysis/Standards.h"
#include "params/Params.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace lt
{

struct Insight;
struct SolveSettings;
struct Plan;

// The kinds of problem, stored in Problem::kind. The finder evaluates them in
// the order mud .. sharpHits, squashed, loudPartsDiffer, targetOutOfReach,
// phase, sideHeld, genre; that order decides ties in the ranking.
namespace ProblemKind
{
enum : int
{
    mud = 0,              // held sound in the low mids over the mix's average
    bassBoom = 1,         // one bass note booms over the others
    kickBuried = 2,       // the kick is buried under the held bass
    leadMasked = 3,       // the centred lead is masked by the rest in its band
    harsh = 4,            // 2-5 kHz too loud at the loudest moments
    sharpHits = 5,        // spiky hits at 2-5 kHz or 6-12 kHz
    squashed = 6,         // loud parts already squashed
    loudPartsDiffer = 7,  // loud parts at different loudness
    phase = 8,            // out of phase, or wide with a weak centre
    sideHeld = 9,         // held parts live in the side
    targetOutOfReach = 10,// the loudness target needs more than the mix gives
    genre = 11            // the track measures closest to another genre
};
inline constexpr int count = 12;
} // namespace ProblemKind

// The rows of the problem map (Problem::row, and the index of the seven values
// of a timeline row).
namespace MapRow
{
enum : int
{
    none = -1, // problems of kind genre
    kickBass = 0,
    lowMids = 1,
    mids = 2,
    presence = 3,
    top = 4,
    dynamics = 5,
    stereo = 6
};
inline constexpr int count = 7;
// The screen's labels of the rows, in row order.
inline constexpr const char* kLabels[count] = { "KICK + BASS", "LOW MIDS", "MIDS",  "PRESENCE",
                                                "TOP",         "DYNAMICS", "STEREO" };
} // namespace MapRow

// The unit an insight metric is written in: "LU" for the loudness spreads,
// none for the correlation, "dB" for the others.
juce::String insightUnit(int metric);

// The finder's two user options.
struct InsightOptions
{
    int sensitivity = 1; // 0 fewest problems, 1 at the outer percentile, 2 most problems
    int context = 0;     // listening context: 0 both, 1 club, 2 headphones
};

// One problem over time. The defaults are the values every kind starts from.
struct Problem
{
    int kind = ProblemKind::mud; // ProblemKind
    int row = MapRow::none;      // MapRow, -1 for none
    int severity = 1;            // 2 fix in the mix, 1 watch, 0 note (kind genre only)
    float score = 0.0f;          // ranking value, higher first
    float sure = 0.0f;           // 0.05 to 0.99 once the report is finished
    float loHz = 0.0f;           // band where the problem sits, Hz
    float hiHz = 0.0f;
    float worstHz = 0.0f;        // where in that band it is worst, Hz (0: not measured)
    std::vector<Span> spans;     // stretches of the track, s (only some kinds fill it)
    int source = -1;             // what in the arrangement carries it, -1 none named
    juce::String title;
    juce::String where;
    juce::String evidence;
    juce::String why;
    juce::String fix;
    juce::String moduleLine;
    bool canFix = false;         // a module (for kind genre: the genre switch) can act on it
    juce::String action;         // text of the fix button
    ScP sculptor;                // the Sculptor settings of the fix
    int genre = -1;              // genre the fix switches to (kind genre only)
    int metric = -1;             // InsightMetric the problem is judged on, -1 none
    float measured = 0.0f;       // the track's value of that metric (a region out of phase: its own figure)
    float edge = 0.0f;           // its watch edge
    float typicalLo = 0.0f;      // P10 of released tracks of the genre (a region out of phase: kAntiPhase)
    float typicalHi = 0.0f;      // P90 of released tracks of the genre (a region out of phase: 1)
    bool high = true;            // values above edge are the problem (false: below)
};

// A region's left/right correlation under which it cancels in mono
// (kCancelsCorrelation: its mono sum falls 4.6 dB or more under its stereo
// level). A second of a region counts as cancelling under it.
inline constexpr float kAntiPhase = kCancelsCorrelation;

// The share of the loud parts a region must cancel in, in stretches of a few
// seconds, to be named out of phase: a moment of a wide effect is no problem
// of the mix, a quarter of its loud parts is one a listener in mono hears.
inline constexpr float kOutOfPhaseShare = 0.25f;

// How far a region's level may sit under the second's level (both as the
// mean of their third-octave band levels) and still count: a region 20 dB
// under the rest loses nothing anyone hears when it cancels.
inline constexpr float kAudibleRegionDb = -20.0f;

// Level lost in mono by a part of correlation c (as (Pc - Ps) / (Pc + Ps)):
// its mono sum against its stereo level, dB (0 centred, 3.0 unrelated sides,
// growing without bound as c nears -1; held at 60 dB).
float monoLossDb(float correlation);

// Whether a problem is one region out of phase, found and checked on that
// region's correlation over the stretches where it cancels
// (regionCorrelationOver), not on a track metric like a wide, weak centre.
bool regionOutOfPhase(const Problem& p);

// The correlation of a tonal region (0 SUB to 5 AIR) over the seconds inside
// spans (all of the track's without spans) that are not quiet, weighted by the
// region's power in each ((Pc - Ps) / (Pc + Ps) of the stretch as a whole, so
// its mono loss is monoLossDb of it). NaN when no such second carries the
// region or the region is out of range.
float regionCorrelationOver(const Insight& insight, int region, const std::vector<Span>& spans);

// A problem's figure on one measurement of a track, the mix's or a master's:
// the metric it is judged on, for a region out of phase that region's
// correlation over the stretches it was found in, and for a squashed finding
// made on one part that part's figure. False when the measurement does not
// hold it.
bool problemFigure(const Problem& p, const Insight& insight, float& out);

// The median peak over level of the seconds inside spans (quiet seconds left
// out): the figure of a squashed finding made on one part of the track, on
// the mix or on the master alike. NaN when no second counts.
float squashedPartFigure(const Insight& insight, const std::vector<Span>& spans);

// The finder's result.
struct ProblemReport
{
    bool valid = false;                          // the inputs were valid and the report was built
    std::vector<Problem> problems;               // ranked by score, highest first
    std::vector<std::array<float, MapRow::count>> timeline; // one row per insight second, 0 to 1
    int closestGenre = -1;                       // genre the track measures closest to
    int secondGenre = -1;                        // runner-up
    float closestMatch = 0.0f;
    float secondMatch = 0.0f;
    float genreMatch[kNumGenres] {};             // match per genre, kGenreNames order
    juce::String summary;                        // one-line summary
    juce::StringArray notes;                     // what was not judged
    float leadBand[2] {};                        // copy of Insight::leadBand, Hz
};

// Finds the problems of one track. The plan may be absent: then the loudness
// target counts as reached. A pure function of its arguments.
ProblemReport findProblems(const Insight& insight, const Analysis& analysis, const SolveSettings& settings,
                           const InsightOptions& options, const Plan* plan);

// Names a stretch of the track by its sections: "the drop (1:04-1:36)", "the
// intro (...)", "the breakdown (...)", "the outro (...)", or the bare range
// when the analysis has no section cells. The span counts from the audio's
// start; the range names song time, songStart seconds later.
juce::String spanName(const Analysis& analysis, const Span& span, float songStart = 0.0f);

} // namespace lt
