// The stereo problems over time: a region that cancels in mono (how long
// and how much it cancels over the loud parts, not its correlation alone),
// and held parts that live in the side. Reads the insight's seconds and the
// analysis's regions, as the other kinds do.

#include "analysis/Insight.h"
#include "analysis/LowEnd.h"
#include "analysis/Verdicts.h"
#include "explain/ProblemKindText.h"
#include "explain/ProblemParts.h"
#include "explain/Words.h"
#include "solver/Plan.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lt::finder
{
using namespace kinds;

namespace
{
// One region's cancelling in mono over the track: its stretches of seconds
// that cancel, how much of the loud parts they hold and the region's
// correlation over them.
struct Cancelling
{
    int region = -1;
    Runs runs;
    float share = 0.0f;       // of the loud parts (of the heard seconds where the track has few loud ones)
    float seconds = 0.0f;     // loud seconds inside the stretches (heard seconds: see share)
    float correlation = 1.0f; // the region's, over the stretches (regionCorrelationOver)
};

Cancelling cancellingOf(const Finder& f, int region)
{
    const Insight& in = f.insight;
    Cancelling c;
    c.region = region;
    std::vector<float> series(in.seconds.size(), 0.0f);
    for (size_t t = 0; t < in.seconds.size(); ++t)
        series[t] = cancelGrade(in.seconds[t], region);
    c.runs = runsOf(series, in, 3, 2, 0.5f);
    if (c.runs.spans.empty())
        return c;

    // Judged on the loud parts; a track with hardly any (a quiet piece, a
    // short capture of its intro) on every second heard.
    const auto loud = static_cast<std::uint8_t>(CellClass::loud);
    int loudSeconds = 0, loudInside = 0, heardInside = 0;
    for (size_t t = 0; t < in.seconds.size(); ++t)
    {
        const InsightSecond& s = in.seconds[t];
        if (!isHeard(s))
            continue;
        const auto time = static_cast<float>(t);
        const bool inside = std::any_of(c.runs.spans.begin(), c.runs.spans.end(),
                                        [time](const Span& sp) { return sp.start <= time && time < sp.end; });
        const bool isLoud = s.cellClass == loud;
        loudSeconds += isLoud ? 1 : 0;
        loudInside += inside && isLoud ? 1 : 0;
        heardInside += inside ? 1 : 0;
    }
    const bool byLoud = loudSeconds >= 10;
    c.seconds = static_cast<float>(byLoud ? loudInside : heardInside);
    c.share = c.seconds / (byLoud ? static_cast<float>(loudSeconds) : f.H);
    c.correlation = regionCorrelationOver(in, region, c.runs.spans);
    return c;
}

// Cancels enough to name: over a quarter of the loud parts, and as a whole
// past the edge in those stretches.
bool named(const Cancelling& c)
{
    return c.share >= kOutOfPhaseShare && std::isfinite(c.correlation) && c.correlation < kAntiPhase;
}
} // namespace

void findPhase(Finder& f)
{
    const Insight& in = f.insight;
    const Edge& e = f.phaseEdge;

    // The region that cancels over the most of the loud parts.
    Cancelling worst;
    for (int r = kFirstPhaseRegion; r <= kLastPhaseRegion; ++r)
    {
        const Cancelling c = cancellingOf(f, r);
        if (named(c) && (!named(worst) || c.share > worst.share + 1e-6f
                         || (std::abs(c.share - worst.share) <= 1e-6f && c.correlation < worst.correlation)))
            worst = c;
    }
    const bool outOfPhase = named(worst);
    const float value = in.metric[InsightMetric::correlationLow];
    if (!outOfPhase && !beyond(value, e.watch, e.high))
        return;
    const Runs runs = outOfPhase ? worst.runs : runsOf(f.phaseSeries, in, 4, 3, 0.5f);

    Problem p = fresh(ProblemKind::phase, MapRow::stereo);
    p.where = whereOf(f, runs);
    if (outOfPhase)
    {
        const int region = worst.region;
        const float loss = monoLossDb(worst.correlation);
        p.severity = worst.share >= 0.5f || loss >= 6.0f ? 2 : 1;
        p.loHz = kRegionEdges[region][0];
        p.hiHz = kRegionEdges[region][1];
        p.title = "Out of phase (" + hzRangeText(p.loHz, p.hiHz) + ")";
        // Found and checked on the region's own figure over the stretches
        // where it cancels, the one its line quotes for the mix and the master.
        p.spans = runs.spans;
        p.measured = worst.correlation;
        p.edge = kAntiPhase;
        p.high = false;
        p.typicalLo = kAntiPhase;
        p.typicalHi = 1.0f;
        const juce::String part = f.insight.seconds.empty() || worst.seconds < 1.0f
                                      ? juce::String()
                                      : " (" + juce::String(juce::roundToInt(worst.seconds)) + " s)";
        p.evidence = "Left and right work against each other in " + regionWords(region) + ", for "
                   + percentText(worst.share) + " of the loud parts" + part + ": there it loses "
                   + one(loss) + " dB in mono (correlation " + two(worst.correlation)
                   + "), where a wide part that does not cancel loses 3.0 dB at most.";
    }
    else
    {
        // The region whose centre/side balance drops lowest inside the runs.
        float lowest = 1.0f;
        int region = 3;
        for (const Span& sp : runs.spans)
        {
            const auto from = static_cast<long long>(sp.start);
            const auto to = std::min(static_cast<long long>(sp.end), static_cast<long long>(in.seconds.size()));
            for (long long t = std::max(from, 0LL); t < to; ++t)
                for (int r = kFirstPhaseRegion; r <= kLastPhaseRegion; ++r)
                {
                    const float c = in.seconds[static_cast<size_t>(t)].centreShare[r];
                    if (c < lowest)
                    {
                        lowest = c;
                        region = r;
                    }
                }
        }
        p.loHz = kRegionEdges[region][0];
        p.hiHz = kRegionEdges[region][1];
        p.severity = beyond(value, e.fix, e.high) ? 2 : 1;
        p.title = "Wide, weak centre";
        // The track's figure is the 5th percentile of its loud seconds'
        // correlations.
        p.evidence = "In 5 % of the loud seconds the correlation falls to " + two(value) + " or lower " + against(e)
                   + ".";
    }
    p.why = f.options.context == 2
              ? "On headphones it sounds wide and vague; on a phone speaker or in mono that part thins out or "
                "disappears."
              : "Club systems and phones are often mono: what is out of phase cancels and disappears there.";
    p.fix = "Find the widener, chorus, Haas delay or stereo reverb active in those moments and narrow it or flip one "
            "side's phase; check with MONO.";
    p.moduleLine = "STEREO can narrow that region, but it narrows everything in it; the mix is the place for this.";
    p.score = (f.options.context == 2 ? 0.9f : 1.2f) * (p.severity + runWeight(f, runs));
    p.sure = f.confidence * 0.8f;
    f.report.problems.push_back(std::move(p));
}

void findSideHeld(Finder& f)
{
    const Insight& in = f.insight;
    const Edge& e = f.sideEdge;
    if (!in.measured[InsightMetric::sideOverCentre])
        return;
    const float value = in.metric[InsightMetric::sideOverCentre];
    if (!beyond(value, e.watch, e.high))
        return;

    Problem p = fresh(ProblemKind::sideHeld, MapRow::stereo);
    p.source = 3;
    p.loHz = 300.0f;
    p.hiHz = 3000.0f;
    p.severity = beyond(value, e.fix, e.high) ? 2 : 1;
    p.title = "Held parts live in the side";
    p.evidence = "Between 300 Hz and 3 kHz the held side sits " + db1(value) + " against the held centre "
               + against(e) + ".";
    p.why = "In mono (club PAs, phones, many speakers) the side vanishes: the pads and chords drop away and the mix "
            "sounds empty.";
    p.fix = "Put some of the pads and chords back in the centre (less widening, a mono layer underneath), and keep "
            "reverbs a little narrower.";
    p.moduleLine = "SCULPTOR's PADS focus is the opposite move; STEREO's MID WIDTH under 100 % brings the side down "
                   "evenly.";
    p.score = (f.options.context == 1 ? 1.2f : 0.9f) * p.severity;
    p.sure = f.confidence * e.trust;
    f.report.problems.push_back(std::move(p));
}

} // namespace lt::finder
