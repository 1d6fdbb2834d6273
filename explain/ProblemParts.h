#pragma once
// Inside the problem finder: the judgement edges, the runs of seconds, the
// culprit, the spike of a second, and the state one call of findProblems
// shares with its problem kinds. Only the finder's sources and its tests
// include this header.

#include "analysis/Genres.h"
#include "analysis/Insight.h"
#include "explain/Problems.h"
#include "solver/Plan.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace lt::finder
{

// How the listening context moves the edges of a metric.
enum class Ctx : int
{
    clubCritical = 0,   // narrower for club playback, wider for headphones
    phonesCritical = 1, // narrower for headphones, wider for club playback
    neutral = 2
};

// The factor a listening context (0 both, 1 club, 2 headphones) gives a class.
float contextFactor(Ctx cls, int context);

// The judgement edges of one metric.
struct Edge
{
    float watch = 0.0f; // beyond it the problem exists
    float fix = 0.0f;   // further out: beyond it the mix must change
    bool high = true;   // the problem side is above the edges
    float trust = 0.5f; // how far the statistics behind it can be trusted
    juce::String basis;   // what the statistics are
    juce::String typical; // the typical range of the genre's figures
};

// The edges from one statistics row (P10..P90, track count, source).
// The basis text names the figures by their source (lt::insightSource of
// the genre); the typical range is written in the metric's unit
// (lt::insightUnit).
Edge edgeOf(const InsightStd& stats, int genre, bool high, int sensitivity, int context, float offset, Ctx cls,
            float minWidth, const juce::String& unit);

// The edges of a metric for the settings' genre (clamped to 0..8).
Edge edgeFor(int metric, bool high, const SolveSettings& settings, const InsightOptions& options, float offset,
             Ctx cls, float minWidth);

// True when v lies beyond the edge value e on the problem side (equal is not).
inline bool beyond(float v, float e, bool high)
{
    return high ? v > e : v < e;
}

// 0.5 at the watch edge, 1 at the fix edge and beyond, 0 at the mirrored
// distance inside; always defined, also when the two edges coincide.
float grade(float x, const Edge& edge);

// Runs of seconds where a series reaches a threshold.
struct Runs
{
    std::vector<Span> spans; // kept runs in time order, whole seconds, end exclusive
    float seconds = 0.0f;    // total length of the kept runs
    float mean = 0.0f;       // mean value over every second of the kept runs, gaps included
    float peak = 0.0f;       // largest value in the kept runs
};

// Runs of at least `minSeconds` seconds at or above `threshold`, bridging gaps
// of up to `maxGap` seconds; quiet seconds neither start nor extend a run.
Runs runsOf(const std::vector<float>& series, const Insight& insight, float minSeconds, float maxGap,
            float threshold);

// Which part of the sound (0 held centre, 1 hit centre, 2 held side, 3 hit
// side) grows inside the spans in bands loBand..hiBand; -1 when none clearly does.
int culprit(const Insight& insight, const std::vector<Span>& spans, int loBand, int hiBand);

// A second in a quiet section, and a second that is heard (not quiet, and
// not silent).
bool isQuiet(const InsightSecond& second);
bool isHeard(const InsightSecond& second);

// The tonal regions whose stereo the out-of-phase judgement watches: the low
// mids to the air (the bass's is the stereo bass check's).
inline constexpr int kFirstPhaseRegion = 2, kLastPhaseRegion = 5;

// The power of a tonal region in one second, its four parts summed.
double regionPower(const InsightSecond& second, int region);

// Whether a region carries enough of the second's sound for its loss in mono
// to be heard (kAudibleRegionDb).
bool regionAudible(const InsightSecond& second, int region);

// How far one heard second of a region cancels in mono: 0 while its
// correlation stays at or over kAntiPhase or the region is too quiet to
// count, else 0.5 at the edge growing to 1 at 0.25 under it.
float cancelGrade(const InsightSecond& second, int region);

// How far the loudest frames of bands loBand..hiBand stand out of the second's
// 100 Hz - 6.3 kHz median, dB.
float secSpike(const InsightSecond& second, int loBand, int hiBand);

// The names of up to three spans, then "and N more" (song time: see spanName).
juce::String spansText(const Analysis& analysis, const std::vector<Span>& spans, float songStart = 0.0f);

// Clamps every certainty to 0.05..0.99, weights the scores by it and sorts
// the problems by score, highest first, keeping the order of equal scores.
void rankProblems(std::vector<Problem>& problems);

// The one-line summary of a report whose problems and closest genre are set.
juce::String summaryText(const ProblemReport& report, int genre);

// Everything one call of the finder shares with its problem kinds.
struct Finder
{
    Finder(const Insight& in, const Analysis& an, const SolveSettings& st, const InsightOptions& op, const Plan* pl,
           ProblemReport& rep)
        : insight(in), analysis(an), settings(st), options(op), plan(pl), report(rep)
    {
    }

    const Insight& insight;
    const Analysis& analysis;
    const SolveSettings& settings;
    const InsightOptions& options;
    const Plan* plan;
    ProblemReport& report;

    int genre = 0; // clamped to 0..8
    juce::String genreName;
    float confidence = 1.0f;
    int heardSeconds = 0;
    float H = 1.0f; // heardSeconds, at least 1
    juce::String contextWord;

    Edge mudEdge, boomEdge, kickEdge, leadEdge, presenceEdge, spikeMidEdge, spikeHighEdge, squashEdge, spreadEdge,
        sideEdge, phaseEdge;

    std::vector<float> boomSeries, kickSeries, mudSeries, leadSeries, presenceSeries, spikeMidSeries,
        spikeHighSeries, squashSeries, correlationSeries, phaseSeries, antiPhaseSeries;
    // Mud and presence graded on edges without the style's shift: where the
    // mix is worst and what plays there describe the mix, so they read the
    // same whatever style or target the master is solved for.
    std::vector<float> mudMixSeries, presenceMixSeries;
};

// The problem kinds, each appending at most one problem, in evaluation order.
void findMud(Finder& f);
void findBassBoom(Finder& f);
void findKickBuried(Finder& f);
void findLeadMasked(Finder& f);
void findHarsh(Finder& f);
void findSharpHits(Finder& f);
void findSquashed(Finder& f);
void findLoudPartsDiffer(Finder& f);
void findTargetOutOfReach(Finder& f);
void findPhase(Finder& f);
void findSideHeld(Finder& f);
void findGenre(Finder& f);

// The genre problem from a report whose closest-genre block is set, judged
// for the chosen genre; appended when the mix clearly measures closer to
// another genre.
void addGenreProblem(ProblemReport& report, int chosen);

} // namespace lt::finder
