#pragma once
// Small measurement records for the problem finder's tests: every value
// starts at the genre's released-track median, so nothing is a problem until
// a test moves one measure out.

#include "analysis/Analysis.h"
#include "analysis/Genres.h"
#include "analysis/Insight.h"
#include "explain/Problems.h"
#include "solver/Plan.h"

#include <algorithm>

namespace lt::test
{

// The released-track statistics of one genre and metric.
inline const InsightStd& statsOf(int genre, int metric)
{
    return kInsightStd[genre][metric];
}

// An insight of `seconds` heard loud seconds at the genre's medians.
inline Insight plainInsight(int seconds, int genre)
{
    Insight in;
    in.valid = true;
    in.duration = static_cast<float>(seconds);
    for (int k = 0; k < kInsightStdRows; ++k)
    {
        in.metric[k] = statsOf(genre, k).p50;
        in.measured[k] = true;
    }
    in.boomHz = 63.0f;
    in.kickBandHz = 50.0f;
    in.leadBand[0] = 891.0f;
    in.leadBand[1] = 1122.0f;
    for (auto& row : in.regionShare)
    {
        row[centreHeldPart] = 0.6f;
        row[centreHitPart] = 0.2f;
        row[sideHeldPart] = 0.15f;
        row[sideHitPart] = 0.05f;
    }
    InsightSecond s;
    s.cellClass = static_cast<std::uint8_t>(CellClass::loud);
    s.cellLoudness = -10.0f;
    s.level = -20.0f;
    const float partLevel[4] = { -30.0f, -40.0f, -50.0f, -60.0f };
    for (int k = 0; k < 4; ++k)
        std::fill(std::begin(s.bandLevels[k]), std::end(s.bandLevels[k]), partLevel[k]);
    // Spikes at the medians: the other bands of the 100 Hz - 6.3 kHz median sit at 0.
    std::fill(std::begin(s.bandPeak), std::end(s.bandPeak), 0.0f);
    for (int b = 20; b <= 24; ++b)
        s.bandPeak[b] = statsOf(genre, InsightMetric::spikeMid).p50;
    for (int b = 25; b <= 28; ++b)
        s.bandPeak[b] = statsOf(genre, InsightMetric::spikeHigh).p50;
    s.peakOverLevel = statsOf(genre, InsightMetric::peakOverLevel).p50;
    s.mud = statsOf(genre, InsightMetric::mud).p50;
    s.presence = statsOf(genre, InsightMetric::presenceLoud).p50;
    std::fill(std::begin(s.centreShare), std::end(s.centreShare), 0.9f);
    s.kickOverBass = statsOf(genre, InsightMetric::kickOverBass).p50;
    s.bassBoom = statsOf(genre, InsightMetric::bassBoom).p50;
    s.leadOverRest = statsOf(genre, InsightMetric::leadOverRest).p50;
    for (int t = 0; t < seconds; ++t)
    {
        s.time = static_cast<float>(t);
        in.seconds.push_back(s);
    }
    return in;
}

// A valid analysis of a whole track with one loud section cell per second.
inline Analysis plainAnalysis(float duration, bool whole = true)
{
    Analysis a;
    a.valid = true;
    a.whole = whole;
    a.duration = duration;
    a.cellSeconds = 1.0f;
    a.cellCount = std::clamp(static_cast<int>(duration), 0, Analysis::kMaxCells);
    for (int i = 0; i < a.cellCount; ++i)
        a.cellClass[i] = static_cast<std::uint8_t>(CellClass::loud);
    return a;
}

inline SolveSettings settingsFor(int genre, int style = 0)
{
    SolveSettings s;
    s.genre = genre;
    s.style = style;
    return s;
}

// The problems of one kind in a report.
inline int countKind(const ProblemReport& r, int kind)
{
    return static_cast<int>(std::count_if(r.problems.begin(), r.problems.end(),
                                          [kind](const Problem& p) { return p.kind == kind; }));
}

inline const Problem* findKind(const ProblemReport& r, int kind)
{
    for (const Problem& p : r.problems)
        if (p.kind == kind)
            return &p;
    return nullptr;
}

} // namespace lt::test
