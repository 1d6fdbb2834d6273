// The problem finder's frame: the edges each measure is judged by, the runs of
// seconds past them, the ranking, the closest genre and the summary; the
// kinds themselves are judged in ProblemKinds.cpp. Reads a track's insight
// and analysis and the genre statistics.

#include "explain/Problems.h"

#include "analysis/Genres.h"
#include "analysis/Insight.h"
#include "explain/ProblemParts.h"
#include "solver/Plan.h"
#include "text/Quantities.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lt
{
namespace finder
{

// Scales how far past the genre's spread a measure may go before it counts, for the listening
// context (1 club, 2 headphones). Below 1 is stricter: edgeOf uses it both to pull the watch edge
// in and to bring the fix edge closer to it. A club-critical measure gets 0.7 for club and 1.3 for
// headphones; any other context leaves it at 1.
float contextFactor(Ctx cls, int context)
{
    if (cls == Ctx::neutral || (context != 1 && context != 2))
        return 1.0f;
    if (cls == Ctx::clubCritical)
        return context == 1 ? 0.7f : 1.3f;
    return context == 2 ? 0.7f : 1.25f;
}

Edge edgeOf(const InsightStd& st, int genre, bool high, int sensitivity, int context, float offset, Ctx cls,
            float minWidth, const juce::String& unit)
{
    const float f = contextFactor(cls, context);
    Edge e;
    e.high = high;
    if (high)
    {
        // Sensitivity picks the percentile where watching starts. With p75 = 3 and p90 = 4, the
        // lowest setting starts at 4.5, the middle one at 4 and the highest at 3.
        const float base = sensitivity <= 0 ? st.p90 + 0.5f * (st.p90 - st.p75) : sensitivity == 1 ? st.p90 : st.p75;
        // The width comes from the genre's own spread, with minWidth as a floor, so a genre whose
        // tracks measure nearly alike does not put fix right on top of watch.
        const float w = std::max(minWidth, st.p90 - st.p50);
        e.watch = offset + base + (f - 1.0f) * w / 2.0f;
        e.fix = e.watch + f * w;
    }
    else
    {
        // Mirror image of the high side: base sits at the low percentiles and fix lies below
        // watch, so a stricter factor raises both edges instead of lowering them.
        const float base = sensitivity <= 0 ? st.p10 - 0.5f * (st.p25 - st.p10) : sensitivity == 1 ? st.p10 : st.p25;
        const float w = std::max(minWidth, st.p50 - st.p10);
        e.watch = offset + base - (f - 1.0f) * w / 2.0f;
        e.fix = e.watch - f * w;
    }
    // An estimate made for the genre's own row is weighed as the row always
    // was; the words are the source's, and claim no tracks for an estimate.
    e.basis = insightSource(genre, st).wordsWithCount();
    // Trust follows where the figures come from, and findSideHeld multiplies it into how sure the
    // problem is. Any source not named here falls to the lowest trust.
    if (st.source == kMeasured || st.source == kEstimate)
        e.trust = 0.85f;
    else if (st.source == kRoughEstimate)
    {
        e.trust = 0.65f;
        e.basis += ", pooled from the other genres";
    }
    else
    {
        e.trust = 0.45f;
        e.basis += " (rough)";
    }
    // The typical range is worded from the raw percentiles, so style offset, context and
    // sensitivity move the edges but not this text.
    e.typical = typicalRangeText(st.p10, st.p90, unit) + ", median " + valueText(st.p50, unit);
    return e;
}

// Looks up the percentile row for a genre and metric. Both indices are clamped to the table, so an
// out-of-range one is judged by the nearest row rather than refused.
Edge edgeFor(int metric, bool high, const SolveSettings& settings, const InsightOptions& options, float offset,
             Ctx cls, float minWidth)
{
    const int g = std::clamp(settings.genre, 0, kNumGenres - 1);
    const int m = std::clamp(metric, 0, kInsightStdRows - 1);
    return edgeOf(kInsightStd[g][m], g, high, options.sensitivity, options.context, offset, cls, minWidth,
                  insightUnit(m));
}

// Maps a value to 0..1 along its edge: 0.5 at watch, 1 at fix and beyond, 0 once it is a full
// width on the good side. With watch 4 and fix 6, a value of 5 grades 0.75, 3 grades 0.25 and 2
// grades 0. A threshold of 0.5 in runsOf therefore means at or past watch.
float grade(float x, const Edge& edge)
{
    const float d = edge.high ? x - edge.watch : edge.watch - x;
    // The floor on the width keeps the division defined when both edges coincide.
    const float g = 0.5f + 0.5f * d / std::max(std::abs(edge.fix - edge.watch), 0.001f);
    return g > 0.0f ? std::min(g, 1.0f) : 0.0f; // a value that is not a number grades 0
}

bool isQuiet(const InsightSecond& s)
{
    return s.cellClass == static_cast<std::uint8_t>(CellClass::quiet);
}

// Stricter than isQuiet alone: the second's level must also be above -80, and a level that is not
// a number fails the comparison and counts as unheard.
bool isHeard(const InsightSecond& s)
{
    return !isQuiet(s) && s.level > -80.0f;
}

// Groups seconds at or over the threshold into spans. maxGap is the largest step between two such
// seconds, not the number of weak ones between them: with 3, hits at seconds 0 and 3 join across
// two weak seconds, while hits at 0 and 4 stay apart. Quiet seconds never count as hits but can be
// bridged.
Runs runsOf(const std::vector<float>& series, const Insight& insight, float minSeconds, float maxGap,
            float threshold)
{
    Runs r;
    const size_t n = std::min(series.size(), insight.seconds.size());
    // An infinite or undefined gap must not reach the integer cast. It becomes 0, which makes each
    // hit a run of its own.
    const long long gap = std::isfinite(maxGap) ? static_cast<long long>(std::max(maxGap, 0.0f)) : 0;
    const auto reaches = [&](size_t j) { return series[j] >= threshold && !isQuiet(insight.seconds[j]); };
    double sum = 0.0;
    size_t count = 0;
    size_t i = 0;
    while (i < n)
    {
        if (!reaches(i))
        {
            ++i;
            continue;
        }
        size_t last = i;
        // The window is measured from the latest hit, so it moves on as hits are found; last ends
        // on a hit and trailing weak seconds are left out of the run.
        for (size_t j = i; j < n && static_cast<long long>(j - last) <= gap; ++j)
            if (reaches(j))
                last = j;
        const size_t length = last - i + 1;
        if (static_cast<float>(length) >= minSeconds)
        {
            // Spans are half open: a run over seconds 5 to 8 is stored as 5 to 9. The checks
            // elsewhere rely on this with start <= time and time < end.
            r.spans.push_back({ static_cast<float>(i), static_cast<float>(last + 1) });
            r.seconds += static_cast<float>(length);
            // Bridged weak seconds go into the mean as well, so a run with holes has a lower mean
            // than its hits alone would give.
            for (size_t k = i; k <= last; ++k)
            {
                sum += series[k];
                r.peak = std::max(r.peak, series[k]);
                ++count;
            }
        }
        i = last + 1;
    }
    r.mean = count > 0 ? static_cast<float>(sum / static_cast<double>(count)) : 0.0f;
    return r;
}

// Names which of the four parts grows most in the given bands during the spans, by comparing its
// average power per second inside them with that outside. Returns -1 when there is too little to
// compare or no part stands out.
int culprit(const Insight& insight, const std::vector<Span>& spans, int loBand, int hiBand)
{
    if (spans.empty() || insight.seconds.empty())
        return -1;
    loBand = std::clamp(loBand, 0, kNumBands - 1);
    hiBand = std::clamp(hiBand, loBand, kNumBands - 1);
    double inside[4] {}, outside[4] {};
    int inCount = 0, outCount = 0;
    for (size_t t = 0; t < insight.seconds.size(); ++t)
    {
        const InsightSecond& s = insight.seconds[t];
        if (isQuiet(s) || s.level < -80.0f)
            continue;
        const auto time = static_cast<float>(t);
        const bool in = std::any_of(spans.begin(), spans.end(),
                                    [time](const Span& sp) { return sp.start <= time && time < sp.end; });
        for (int k = 0; k < 4; ++k)
        {
            double p = 0.0;
            // Levels are in dB, so they are turned into power before being added across bands.
            for (int b = loBand; b <= hiBand; ++b)
                p += std::pow(10.0, s.bandLevels[k][b] / 10.0);
            (in ? inside : outside)[k] += p;
        }
        ++(in ? inCount : outCount);
    }
    // Averages over a handful of seconds say little, so a problem that covers almost the whole
    // track leaves too few outside seconds and gets no culprit.
    if (inCount < 2 || outCount < 8)
        return -1;
    const double total = std::max(inside[0] + inside[1] + inside[2] + inside[3], 1e-30);
    int best = -1;
    double bestGrowth = -100.0;
    for (int k = 0; k < 4; ++k)
    {
        // A part holding under 15 % of the power inside the spans is passed over, however much it
        // grew; otherwise a nearly silent part that rises a little could take the blame.
        if (inside[k] < 0.15 * total)
            continue;
        const double growth = 10.0 * std::log10((inside[k] / inCount + 1e-30) / (outside[k] / outCount + 1e-30));
        if (growth > bestGrowth)
        {
            bestGrowth = growth;
            best = k;
        }
    }
    // The winner must have grown by more than 1 dB. Doubled average power is about 3.0 dB and
    // passes; a rise from 1.0 to 1.2 is about 0.8 dB and gives -1.
    return best >= 0 && bestGrowth > 1.0 ? best : -1;
}

// Sums linear power over a region's bands, both ends included, and over all four parts.
// regionCorrelationOver uses it as the weight of a second, so an unknown region weighs nothing.
double regionPower(const InsightSecond& second, int region)
{
    if (region < 0 || region > 5)
        return 0.0;
    double p = 0.0;
    for (int b = kRegionBands[region][0]; b <= kRegionBands[region][1]; ++b)
        for (int k = 0; k < 4; ++k)
            p += std::pow(10.0, second.bandLevels[k][b] / 10.0);
    return p;
}

// Tells whether a region is strong enough in this second for its balance to matter. It averages
// the bands' dB levels, not their power, so one strong band cannot carry the region: bands at -20
// and -60 average -40 here, where averaging power would give about -23.
bool regionAudible(const InsightSecond& second, int region)
{
    if (region < 0 || region > 5)
        return false;
    double sum = 0.0;
    for (int b = kRegionBands[region][0]; b <= kRegionBands[region][1]; ++b)
    {
        double p = 0.0;
        for (int k = 0; k < 4; ++k)
            p += std::pow(10.0, second.bandLevels[k][b] / 10.0);
        sum += 10.0 * std::log10(std::max(p, 1e-30));
    }
    const double level = sum / (kRegionBands[region][1] - kRegionBands[region][0] + 1);
    return level >= static_cast<double>(second.level + kAudibleRegionDb);
}

// Grades one region's cancelling in one second. It jumps from 0 straight to at least 0.5, so a
// cancelling second reaches the 0.5 threshold cancellingOf passes to runsOf. A share 0.1 below
// kAntiPhase grades 0.7, and from 0.25 below it grades 1.
float cancelGrade(const InsightSecond& second, int region)
{
    if (region < 0 || region > 5 || !isHeard(second))
        return 0.0f;
    const float c = second.centreShare[region];
    // Written as a negated comparison so that a share that is not a number also ends here with 0.
    if (!(c < kAntiPhase) || !regionAudible(second, region))
        return 0.0f;
    return std::clamp(0.5f + 2.0f * (kAntiPhase - c), 0.5f, 1.0f);
}

// Measures how far the peaks in the given bands stand above the second's own middle, so a second
// that is loud throughout does not read as a spike.
float secSpike(const InsightSecond& second, int loBand, int hiBand)
{
    loBand = std::clamp(loBand, 0, kNumBands - 1);
    hiBand = std::clamp(hiBand, loBand, kNumBands - 1);
    float sum = 0.0f;
    for (int b = loBand; b <= hiBand; ++b)
        sum += second.bandPeak[b];
    const float mean = sum / static_cast<float>(hiBand - loBand + 1);
    float mid[19];
    // Copies the 19 bands 7 to 25; after the partial sort, index 9 holds their median. The copy
    // leaves the second's own band order untouched.
    std::copy(second.bandPeak + 7, second.bandPeak + 26, mid);
    std::nth_element(mid, mid + 9, mid + 19);
    return mean - mid[9];
}

// Names the first three spans in the order given and counts the rest: five spans give three names
// and "and 2 more".
juce::String spansText(const Analysis& analysis, const std::vector<Span>& spans, float songStart)
{
    juce::StringArray items;
    for (size_t i = 0; i < spans.size() && i < 3; ++i)
        items.add(spanName(analysis, spans[i], songStart));
    if (spans.size() > 3)
        items.add("and " + juce::String(static_cast<int>(spans.size() - 3)) + " more");
    return items.joinIntoString(", ");
}

//==============================================================================
namespace
{
// The edge of a problem's kind for the metric pass; null for kinds without one.
const Edge* metricEdge(const Finder& f, const Problem& p, int& metric)
{
    switch (p.kind)
    {
        case ProblemKind::mud: metric = InsightMetric::mud; return &f.mudEdge;
        case ProblemKind::bassBoom: metric = InsightMetric::bassBoom; return &f.boomEdge;
        case ProblemKind::kickBuried: metric = InsightMetric::kickOverBass; return &f.kickEdge;
        case ProblemKind::leadMasked: metric = InsightMetric::leadOverRest; return &f.leadEdge;
        case ProblemKind::harsh: metric = InsightMetric::presenceLoud; return &f.presenceEdge;
        // One kind covers two measures, and the problem's row is what tells them apart, so the
        // finder has to set the row before metricPass runs.
        case ProblemKind::sharpHits:
            if (p.row == MapRow::top)
            {
                metric = InsightMetric::spikeHigh;
                return &f.spikeHighEdge;
            }
            metric = InsightMetric::spikeMid;
            return &f.spikeMidEdge;
        case ProblemKind::squashed: metric = InsightMetric::peakOverLevel; return &f.squashEdge;
        case ProblemKind::loudPartsDiffer: metric = InsightMetric::loudSpread; return &f.spreadEdge;
        case ProblemKind::phase: metric = InsightMetric::correlationLow; return &f.phaseEdge;
        case ProblemKind::sideHeld: metric = InsightMetric::sideOverCentre; return &f.sideEdge;
        default: return nullptr;
    }
}

// Grades each heard second against the edges and fills the timeline rows. The edges must be set
// and the timeline already sized to the insight's seconds, since rows are written by index.
void perSecondPass(Finder& f)
{
    const Insight& in = f.insight;
    const size_t n = in.seconds.size();
    for (auto* s : { &f.boomSeries, &f.kickSeries, &f.mudSeries, &f.leadSeries, &f.presenceSeries,
                     &f.spikeMidSeries, &f.spikeHighSeries, &f.squashSeries, &f.phaseSeries, &f.antiPhaseSeries })
        s->assign(n, 0.0f);
    // Skipped seconds keep 1, fully in phase, because here a low value is the bad one; a default
    // of 0 would read as weak correlation.
    f.correlationSeries.assign(n, 1.0f);

    const bool boomMeasured = in.measured[InsightMetric::bassBoom];
    const bool kickMeasured = in.measured[InsightMetric::kickOverBass];
    const bool leadMeasured = in.measured[InsightMetric::leadOverRest];
    const auto loud = static_cast<std::uint8_t>(CellClass::loud);
    for (size_t t = 0; t < n; ++t)
    {
        const InsightSecond& s = in.seconds[t];
        if (!isHeard(s))
            continue;
        if (boomMeasured)
            f.boomSeries[t] = grade(s.bassBoom, f.boomEdge);
        // The kick is judged in loud seconds only, and a figure of exactly 0 is left out instead
        // of being graded against the edge.
        if (kickMeasured && s.kickOverBass != 0.0f && s.cellClass == loud)
            f.kickSeries[t] = grade(s.kickOverBass, f.kickEdge);
        f.mudSeries[t] = grade(s.mud, f.mudEdge);
        if (leadMeasured && s.leadOverRest != 0.0f)
            f.leadSeries[t] = grade(s.leadOverRest, f.leadEdge);
        f.presenceSeries[t] = grade(s.presence, f.presenceEdge);
        f.spikeMidSeries[t] = grade(secSpike(s, 20, 24), f.spikeMidEdge);
        f.spikeHighSeries[t] = grade(secSpike(s, 25, 28), f.spikeHighEdge);
        if (s.cellClass == loud)
            f.squashSeries[t] = grade(s.peakOverLevel, f.squashEdge);

        // Estimates the second's correlation from centre and side power over bands 9 to 26, held
        // and hit parts together. Centre 3 against side 1 gives (3 - 1) / 4 = 0.5; side alone
        // gives -1. With no power at all it stays at 1.
        double pc = 0.0, ps = 0.0;
        for (int b = 9; b <= 26; ++b)
        {
            pc += std::pow(10.0, s.bandLevels[centreHeldPart][b] / 10.0)
                + std::pow(10.0, s.bandLevels[centreHitPart][b] / 10.0);
            ps += std::pow(10.0, s.bandLevels[sideHeldPart][b] / 10.0)
                + std::pow(10.0, s.bandLevels[sideHitPart][b] / 10.0);
        }
        f.correlationSeries[t] = pc + ps > 0.0 ? static_cast<float>((pc - ps) / (pc + ps)) : 1.0f;
        f.phaseSeries[t] = grade(f.correlationSeries[t], f.phaseEdge);

        // The worst region stands for the second, so a narrow cancelling region still shows in the
        // stereo row when the broad correlation looks fine.
        float anti = 0.0f;
        for (int r = kFirstPhaseRegion; r <= kLastPhaseRegion; ++r)
            anti = std::max(anti, cancelGrade(s, r));
        f.antiPhaseSeries[t] = anti;

        auto& row = f.report.timeline[t];
        row[MapRow::kickBass] = std::max(f.boomSeries[t], f.kickSeries[t]);
        row[MapRow::lowMids] = f.mudSeries[t];
        row[MapRow::mids] = f.leadSeries[t];
        row[MapRow::presence] = std::max(f.presenceSeries[t], f.spikeMidSeries[t]);
        row[MapRow::top] = f.spikeHighSeries[t];
        row[MapRow::dynamics] = f.squashSeries[t];
        row[MapRow::stereo] = std::max(f.phaseSeries[t], f.antiPhaseSeries[t]);
    }
}

// Gives the problems the whole-track figure, edge and typical range of their metric. It walks the
// finished list, so it has to run after the finders, and it overwrites whatever measured value and
// edge they set.
void metricPass(Finder& f)
{
    for (Problem& p : f.report.problems)
    {
        // A region out of phase keeps the figure it was found on.
        if (regionOutOfPhase(p))
            continue;
        int metric = -1;
        const Edge* e = metricEdge(f, p, metric);
        if (e == nullptr || !f.insight.measured[metric])
            continue;
        const InsightStd& st = kInsightStd[f.genre][metric];
        p.metric = metric;
        p.measured = f.insight.metric[metric];
        // A problem squashed in one part takes that part's figure instead. The metric is assigned
        // first because problemFigure falls back to it, and on failure the whole-track value set
        // above stays.
        if (p.kind == ProblemKind::squashed && !p.spans.empty())
            problemFigure(p, f.insight, p.measured);
        p.edge = e->watch;
        p.high = e->high;
        p.typicalLo = st.p10;
        p.typicalHi = st.p90;
    }
}

} // namespace

// Discounts each score by how sure the finding is, then sorts from the highest down. A score of 2
// at 0.6 sure becomes 2 * 0.8 = 1.6. Scores are changed in place, so a second call would discount
// them again. Ties keep the order in which the finders added them.
void rankProblems(std::vector<Problem>& problems)
{
    for (Problem& p : problems)
    {
        p.sure = p.sure >= 0.05f ? std::min(p.sure, 0.99f) : 0.05f; // NaN counts as unsure
        p.score *= 0.5f + 0.5f * p.sure;
    }
    std::stable_sort(problems.begin(), problems.end(),
                     [](const Problem& a, const Problem& b) { return a.score > b.score; });
}


juce::String summaryText(const ProblemReport& report, int genre)
{
    int toFix = 0, toWatch = 0, module = 0;
    for (const Problem& p : report.problems)
    {
        // The genre note is no fault in the mix, and it sets canFix, so without this skip it would
        // be counted among what SCULPTOR can take on.
        if (p.kind == ProblemKind::genre)
            continue;
        if (p.severity >= 2)
            ++toFix;
        else if (p.severity == 1)
            ++toWatch;
        if (p.canFix)
            ++module;
    }
    // The report counts only the problems heard over time; the guide's to-do
    // list also holds the whole-mix checks and the master's own lines, so the
    // summary says which count it is.
    juce::String s;
    if (toFix + toWatch == 0)
        s = "Over time, nothing stands out against " + finderSource(genre).words() + " at this sensitivity.";
    else
        s = "Over time: " + juce::String(toFix) + " to fix in the mix, " + juce::String(toWatch)
          + " to watch; SCULPTOR can take on " + juce::String(module) + " of them.";
    if (report.closestGenre >= 0 && report.closestGenre < kNumGenres)
        s += " Closest genre: " + matchSource(report.closestGenre).words() + " (" + percentText(report.closestMatch)
           + ").";
    return s;
}

//==============================================================================
void findGenre(Finder& f)
{
    ProblemReport& r = f.report;
    const GenreMatch m = closestGenre(f.insight, f.analysis);
    r.closestGenre = m.closestGenre;
    r.secondGenre = m.secondGenre;
    r.closestMatch = m.closestMatch;
    r.secondMatch = m.secondMatch;
    std::copy(std::begin(m.genreMatch), std::end(m.genreMatch), std::begin(r.genreMatch));
    addGenreProblem(r, f.genre);
}

// Adds a note when the mix measures closer to another genre than the chosen one. It reads the
// matches from the report, so findGenre copies them in first.
void addGenreProblem(ProblemReport& r, int chosen)
{
    chosen = std::clamp(chosen, 0, kNumGenres - 1);
    const bool chosenMeasured = kStandards[chosen].tracks >= 25;
    // The match must reach 0.45, and the negated form also rejects one that is not a number. A
    // chosen genre with 25 tracks or more must itself match under 0.15: with the closest at 0.6, a
    // chosen match of 0.2 adds no note and 0.1 does. A genre with fewer tracks skips that test,
    // its figures being estimates.
    if (r.closestGenre < 0 || r.closestGenre >= kNumGenres || r.closestGenre == chosen || !(r.closestMatch >= 0.45f)
        || (chosenMeasured && !(r.genreMatch[chosen] < 0.15f)))
        return;

    const juce::String closest = kGenreNames[r.closestGenre];
    Problem p;
    p.kind = ProblemKind::genre;
    p.row = MapRow::none;
    p.severity = 0;
    p.title = "Measures closest to " + closest;
    p.evidence = "Against each genre's figures this mix sits closest to " + matchSource(r.closestGenre).words() + " ("
               + percentText(r.closestMatch) + ")";
    if (r.secondGenre >= 0 && r.secondGenre < kNumGenres)
        p.evidence += ", then " + juce::String(kGenreNames[r.secondGenre]) + " (" + percentText(r.secondMatch) + ")";
    p.evidence += ". It is judged as " + juce::String(kGenreNames[chosen]);
    if (chosenMeasured)
        p.evidence += " (" + percentText(r.genreMatch[chosen]) + ").";
    else
        p.evidence += ", whose figures are all estimates.";
    p.why = "The genre sets every range the master and this page judge by: the tonal balance, the loudness, how "
            "much low end is normal.";
    p.moduleLine = "If that is what the track is, switch the genre: LISTEN rebuilds the master from the same listen.";
    p.genre = r.closestGenre;
    p.canFix = true;
    p.action = "USE " + closest.toUpperCase();
    p.score = 0.5f;
    p.sure = r.closestMatch;
    r.problems.push_back(std::move(p));
}

} // namespace finder

namespace
{
// Finds the region again from the problem's frequency limits, as the problem carries no region
// index. Both limits must agree within half a hertz, otherwise the result is -1.
int regionOf(const Problem& p)
{
    for (int r = 0; r < 6; ++r)
        if (std::abs(kRegionEdges[r][0] - p.loHz) < 0.5f && std::abs(kRegionEdges[r][1] - p.hiHz) < 0.5f)
            return r;
    return -1;
}
} // namespace

// findPhase makes two sorts of phase problem, both with a region's limits, and only the title
// tells them apart. Changing the words "Out of phase" there without changing them here would make
// metricPass replace the region's figure with the whole track's.
bool regionOutOfPhase(const Problem& p)
{
    return p.kind == ProblemKind::phase && p.title.startsWith("Out of phase") && regionOf(p) >= 0;
}

// Gives the level lost when left and right are summed. Correlation 1 loses 0 dB, 0 loses 3.0 and
// -0.5 keeps a quarter of the power, so 6.0. At -1 nothing is left, and the floor on the kept
// power holds the answer at 60 instead of infinity.
float monoLossDb(float correlation)
{
    // The mono sum's power against the stereo level's is (1 + c) / 2.
    const double kept = 0.5 * (1.0 + std::clamp(static_cast<double>(correlation), -1.0, 1.0));
    return static_cast<float>(std::min(-10.0 * std::log10(std::max(kept, 1e-6)), 60.0));
}

// Averages a region's centre/side balance over the spans, weighted by its power, so strong seconds
// decide. Power 3 at -0.4 and power 1 at 0.4 give (-1.2 + 0.4) / 4 = -0.2. Not a number means an
// unknown region or no power there; callers test for it.
float regionCorrelationOver(const Insight& insight, int region, const std::vector<Span>& spans)
{
    if (region < 0 || region > 5)
        return std::numeric_limits<float>::quiet_NaN();
    // Without stretches, the whole track's.
    double weighted = 0.0, power = 0.0;
    const auto& sec = insight.seconds;
    for (size_t t = 0; t < sec.size(); ++t)
    {
        const auto time = static_cast<float>(t);
        if (finder::isQuiet(sec[t])
            || (!spans.empty()
                && std::none_of(spans.begin(), spans.end(),
                                [time](const Span& sp) { return sp.start <= time && time < sp.end; })))
            continue;
        const double p = finder::regionPower(sec[t], region);
        weighted += p * static_cast<double>(std::clamp(sec[t].centreShare[region], -1.0f, 1.0f));
        power += p;
    }
    return power > 0.0 ? static_cast<float>(weighted / power) : std::numeric_limits<float>::quiet_NaN();
}

// Takes the median of peak over level across the spans' seconds that are not quiet, so one odd
// second hardly moves it. For 6, 7, 9 and 12 it is 8. Without usable seconds the result is not a
// number, and problemFigure then turns to the whole track's figure.
float squashedPartFigure(const Insight& insight, const std::vector<Span>& spans)
{
    std::vector<float> v;
    const auto& sec = insight.seconds;
    for (const Span& sp : spans)
        for (auto t = static_cast<size_t>(std::max(sp.start, 0.0f));
             t < static_cast<size_t>(std::max(sp.end, 0.0f)) && t < sec.size(); ++t)
            if (sec[t].cellClass != static_cast<std::uint8_t>(CellClass::quiet))
                v.push_back(sec[t].peakOverLevel);
    if (v.empty())
        return std::numeric_limits<float>::quiet_NaN();
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5f * (v[n / 2 - 1] + v[n / 2]);
}

// Reads a problem's figure from the given insight: the region's correlation, the squashed part's
// median or the whole-track metric, in that order. On false, out is left untouched. A region out
// of phase does not fall back to the whole-track metric, which would measure something else.
bool problemFigure(const Problem& p, const Insight& insight, float& out)
{
    if (!insight.valid)
        return false;
    if (regionOutOfPhase(p))
    {
        const float c = regionCorrelationOver(insight, regionOf(p), p.spans);
        if (!std::isfinite(c))
            return false;
        out = c;
        return true;
    }
    // Squashed in one part: that part's figure, where the measurement has
    // its seconds.
    if (p.kind == ProblemKind::squashed && !p.spans.empty())
    {
        const float x = squashedPartFigure(insight, p.spans);
        if (std::isfinite(x))
        {
            out = x;
            return true;
        }
    }
    if (p.metric < 0 || p.metric > InsightMetric::lowHitOverHeld || !insight.measured[p.metric])
        return false;
    out = insight.metric[p.metric];
    return true;
}

//==============================================================================
juce::String insightUnit(int metric)
{
    if (metric == InsightMetric::correlationLow)
        return {};
    if (metric == InsightMetric::loudSpread || metric == InsightMetric::loudOverMiddle)
        return "LU";
    return "dB";
}

// Names a span by the loudness class most of its seconds fall in. songStart shifts only the
// printed times; the cells are looked up with the unshifted ones. Without usable cells only the
// time range is returned.
juce::String spanName(const Analysis& analysis, const Span& span, float songStart)
{
    const juce::String range = timeText(span.start + songStart) + "-" + timeText(span.end + songStart);
    const int cells = std::min(static_cast<int>(analysis.cellCount), Analysis::kMaxCells);
    const float cellSeconds = analysis.cellSeconds;
    if (cells < 1 || !(cellSeconds > 0.0f) || !std::isfinite(cellSeconds))
        return range;

    int count[3] {};
    // Whole steps from the start; a bounded count keeps absurd spans finite.
    constexpr long long kMaxSteps = 1LL << 22;
    const double start = span.start, end = span.end;
    for (long long k = 0; k < kMaxSteps && start + static_cast<double>(k) < end; ++k)
    {
        // With 4-second cells, a span from 10 to 14 counts seconds 10 and 11 in cell 2 and 12 and
        // 13 in cell 3. Times past the last cell use the last one.
        const double cell = std::floor((start + static_cast<double>(k)) / cellSeconds);
        const int c = static_cast<int>(std::clamp(cell, 0.0, static_cast<double>(cells - 1)));
        const int cls = analysis.cellClass[c];
        if (cls >= 0 && cls <= 2)
            ++count[cls];
    }
    const int quiet = count[0], middle = count[1], loud = count[2];
    juce::String name;
    // Ties go to loud: two loud and two middle seconds still make it the drop.
    if (loud >= middle && loud >= quiet)
        name = "the drop";
    else
    {
        // A span that is not loud is placed by the loud cells around it: none before is the intro,
        // some on both sides the breakdown, only before the outro. The 2-second margin ignores
        // loud cells starting right at the span's borders. In a track without loud cells, such a
        // span is called the intro.
        bool before = false, after = false;
        for (int i = 0; i < cells; ++i)
        {
            if (analysis.cellClass[i] != static_cast<std::uint8_t>(CellClass::loud))
                continue;
            const float at = static_cast<float>(i) * cellSeconds;
            before = before || at < span.start - 2.0f;
            after = after || at > span.end + 2.0f;
        }
        name = !before ? "the intro" : after ? "the breakdown" : "the outro";
    }
    return name + " (" + range + ")";
}

// Runs the whole search in a fixed order: edges, per-second grades, the finders, the metric
// figures, ranking, summary. Later steps read what earlier ones left in the Finder and the report.
// If either measurement is invalid, the report goes back unfilled.
ProblemReport findProblems(const Insight& insight, const Analysis& analysis, const SolveSettings& settings,
                           const InsightOptions& options, const Plan* plan)
{
    using namespace finder;
    ProblemReport report;
    if (!insight.valid || !analysis.valid)
        return report;
    report.valid = true;
    report.leadBand[0] = insight.leadBand[0];
    report.leadBand[1] = insight.leadBand[1];

    Finder f { insight, analysis, settings, options, plan, report };
    f.genre = std::clamp(settings.genre, 0, kNumGenres - 1);
    f.genreName = kGenreNames[f.genre];
    // Judged on the whole track (a file read to its end, however short) or on a part of it.
    f.confidence = analysis.whole ? 1.0f : 0.75f;
    report.timeline.assign(insight.seconds.size(), {});
    for (const InsightSecond& s : insight.seconds)
        if (isHeard(s))
            ++f.heardSeconds;
    // At least 1, because cancellingOf divides by it when the track has few loud seconds.
    f.H = static_cast<float>(std::max(f.heardSeconds, 1));
    f.contextWord = options.context == 1 ? "club" : options.context == 2 ? "headphones" : "both";

    const int style = settings.style;
    // The style moves where an edge starts. On a high edge a positive offset allows more, on a low
    // edge it demands more: 1.0 for style 1 tolerates 1 dB more mud, while 1.0 for style 2 asks 1
    // dB more kick over bass. A style outside 0 to 3 moves nothing.
    const auto byStyle = [style](float clean, float warm, float punchy, float dense) {
        return style == 0 ? clean : style == 1 ? warm : style == 2 ? punchy : style == 3 ? dense : 0.0f;
    };
    f.mudEdge = edgeFor(InsightMetric::mud, true, settings, options, byStyle(-0.5f, 1.0f, 0, 0), Ctx::neutral, 1.5f);
    f.boomEdge = edgeFor(InsightMetric::bassBoom, true, settings, options, 0, Ctx::clubCritical, 1.5f);
    f.kickEdge = edgeFor(InsightMetric::kickOverBass, false, settings, options, byStyle(0, 0, 1.0f, -0.5f),
                         Ctx::clubCritical, 2.0f);
    f.leadEdge = edgeFor(InsightMetric::leadOverRest, false, settings, options, 0, Ctx::neutral, 1.5f);
    f.presenceEdge = edgeFor(InsightMetric::presenceLoud, true, settings, options, byStyle(0, -0.5f, 0.5f, 0),
                             Ctx::phonesCritical, 1.5f);
    f.spikeMidEdge = edgeFor(InsightMetric::spikeMid, true, settings, options, 0, Ctx::phonesCritical, 1.0f);
    f.spikeHighEdge = edgeFor(InsightMetric::spikeHigh, true, settings, options, 0, Ctx::phonesCritical, 1.0f);
    f.squashEdge = edgeFor(InsightMetric::peakOverLevel, false, settings, options, byStyle(0.5f, 0, 0, -1.0f),
                           Ctx::neutral, 1.0f);
    f.spreadEdge = edgeFor(InsightMetric::loudSpread, true, settings, options, 0, Ctx::neutral, 0.75f);
    f.sideEdge = edgeFor(InsightMetric::sideOverCentre, true, settings, options, 0, Ctx::clubCritical, 2.0f);
    f.phaseEdge = edgeFor(InsightMetric::correlationLow, false, settings, options, 0, Ctx::clubCritical, 0.15f);

    perSecondPass(f);
    {
        // The same two edges without the style offset, so these series judge the mix against the
        // genre alone, whatever style is set.
        const Edge mud = edgeFor(InsightMetric::mud, true, settings, options, 0, Ctx::neutral, 1.5f);
        const Edge presence
            = edgeFor(InsightMetric::presenceLoud, true, settings, options, 0, Ctx::phonesCritical, 1.5f);
        f.mudMixSeries.assign(insight.seconds.size(), 0.0f);
        f.presenceMixSeries.assign(insight.seconds.size(), 0.0f);
        for (size_t t = 0; t < insight.seconds.size(); ++t)
            if (isHeard(insight.seconds[t]))
            {
                f.mudMixSeries[t] = grade(insight.seconds[t].mud, mud);
                f.presenceMixSeries[t] = grade(insight.seconds[t].presence, presence);
            }
    }

    findMud(f);
    findBassBoom(f);
    findKickBuried(f);
    findLeadMasked(f);
    findHarsh(f);
    findSharpHits(f);
    findSquashed(f);
    findLoudPartsDiffer(f);
    findTargetOutOfReach(f);
    findPhase(f);
    findSideHeld(f);
    findGenre(f);

    metricPass(f);

    // Confidence is below 1 only when part of the track was heard. The duration is tested first
    // because rounding an infinite or undefined one to an integer has no defined result.
    if (f.confidence < 1.0f)
        report.notes.add("Only " + juce::String(std::isfinite(analysis.duration) ? std::llround(analysis.duration) : 0LL)
                         + " s heard: what happens later in the track is not judged.");
    if (analysis.lossy)
        report.notes.add("A lossy file: the top end (above 12.5 kHz) is not judged.");

    rankProblems(report.problems);
    report.summary = summaryText(report, f.genre);
    return report;
}

} // namespace lt
