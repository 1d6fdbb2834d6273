// The problem finder's frame: judgement edges and grades, runs of seconds,
// the culprit, span names, and the report around the problems (validity,
// confidence notes, ranking, summary, metric fields).

#include "explain/ProblemParts.h"
#include "explain/Problems.h"
#include "support/ProblemFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lt;
using lt::finder::Ctx;
using lt::finder::Edge;

namespace
{
constexpr int kDeepHouse = 1;

InsightStd row(float p10, float p25, float p50, float p75, float p90, int tracks = 59, int source = 0)
{
    return { p10, p25, p50, p75, p90, tracks, source };
}

Insight secondsOf(int n)
{
    Insight in;
    in.valid = true;
    in.seconds.resize(static_cast<size_t>(n));
    for (auto& s : in.seconds)
    {
        s.cellClass = static_cast<std::uint8_t>(CellClass::loud);
        s.level = -20.0f;
    }
    return in;
}
} // namespace

//==============================================================================
TEST(ProblemEdges, WatchAndFixBySensitivityContextAndSide)
{
    struct Case
    {
        InsightStd stats;
        bool high;
        int sensitivity, context;
        Ctx cls;
        float minWidth, offset;
        float watch, fix;
    };
    const InsightStd highRow = row(-1.0f, -0.5f, 0.0f, 2.0f, 3.0f);
    const InsightStd lowRow = row(0.2f, 0.4f, 0.5f, 0.8f, 0.9f);
    const Case cases[] = {
        { highRow, true, 1, 0, Ctx::neutral, 1.5f, 0.0f, 3.0f, 6.0f },
        { highRow, true, 0, 0, Ctx::neutral, 1.5f, 0.0f, 3.5f, 6.5f },
        { highRow, true, 2, 0, Ctx::neutral, 1.5f, 0.0f, 2.0f, 5.0f },
        { highRow, true, 1, 1, Ctx::clubCritical, 1.5f, 0.0f, 2.55f, 4.65f },
        { highRow, true, 1, 2, Ctx::clubCritical, 1.5f, 0.0f, 3.45f, 7.35f },
        { highRow, true, 1, 1, Ctx::phonesCritical, 1.5f, 0.0f, 3.375f, 7.125f },
        { highRow, true, 1, 1, Ctx::neutral, 1.5f, 0.0f, 3.0f, 6.0f },
        { highRow, true, 1, 0, Ctx::clubCritical, 1.5f, 0.0f, 3.0f, 6.0f },  // both: no factor
        { highRow, true, 1, 0, Ctx::neutral, 5.0f, 1.0f, 4.0f, 9.0f },       // minWidth and offset
        { lowRow, false, 1, 0, Ctx::neutral, 0.15f, 0.0f, 0.2f, -0.1f },
        { lowRow, false, 0, 0, Ctx::neutral, 0.15f, 0.0f, 0.1f, -0.2f },
        { lowRow, false, 2, 0, Ctx::neutral, 0.15f, 0.0f, 0.4f, 0.1f },
        { lowRow, false, 1, 0, Ctx::neutral, 0.5f, -0.5f, -0.3f, -0.8f },
        { lowRow, false, 1, 1, Ctx::clubCritical, 0.15f, 0.0f, 0.245f, 0.035f },
    };
    for (const auto& c : cases)
    {
        const Edge e = finder::edgeOf(c.stats, 2, c.high, c.sensitivity, c.context, c.offset, c.cls, c.minWidth,
                                      "dB");
        EXPECT_NEAR(e.watch, c.watch, 1e-5f) << c.sensitivity << " " << c.context;
        EXPECT_NEAR(e.fix, c.fix, 1e-5f) << c.sensitivity << " " << c.context;
        EXPECT_EQ(e.high, c.high);
    }
}

TEST(ProblemEdges, TrustBasisAndTypicalBySource)
{
    struct Case
    {
        int source;
        float trust;
        const char* basis;
    };
    const Case cases[] = {
        { 0, 0.85f, "released Techno (59 tracks)" },
        // An estimate made for the genre's own row: weighed as the row always
        // was, named an estimate, no track count.
        { 1, 0.85f, "the Techno estimate" },
        { 2, 0.65f, "the Techno estimate, pooled from the other genres" },
        { 3, 0.45f, "the Techno estimate (rough)" },
        { 7, 0.45f, "the Techno estimate (rough)" },
    };
    for (const auto& c : cases)
    {
        const Edge e = finder::edgeOf(row(-1.25f, 0, 0.5f, 1, 3.04f, 59, c.source), 2, true, 1, 0, 0, Ctx::neutral, 1,
                                      "dB");
        EXPECT_FLOAT_EQ(e.trust, c.trust) << c.source;
        EXPECT_EQ(e.basis, juce::String(c.basis));
        EXPECT_EQ(e.typical, juce::String("typical -1.2 to +3.0 dB, median +0.5 dB"));
    }
    // A measured source behind fewer than 25 tracks is an estimate all the same.
    EXPECT_EQ(finder::edgeOf(row(-1.25f, 0, 0.5f, 1, 3.04f, 24, 0), 2, true, 1, 0, 0, Ctx::neutral, 1, "dB").basis,
              "the Techno estimate");
    const Edge two = finder::edgeOf(row(0.31f, 0.4f, 0.555f, 0.6f, 0.9f), 2, false, 1, 0, 0, Ctx::neutral, 0.15f, "");
    EXPECT_EQ(two.typical, juce::String("typical 0.31 to 0.90, median 0.56"));
    const Edge spread = finder::edgeOf(row(2.0f, 2.5f, 3.0f, 4.0f, 5.0f), 2, true, 1, 0, 0, Ctx::neutral, 0.75f, "LU");
    EXPECT_EQ(spread.typical, juce::String("typical 2.0 to 5.0 LU, median 3.0 LU"));
}

TEST(ProblemEdges, EdgesComeFromTheChosenGenresRow)
{
    SolveSettings s = test::settingsFor(12); // out of range: clamped to the last genre
    const Edge e = finder::edgeFor(InsightMetric::mud, true, s, InsightOptions {}, 0, Ctx::neutral, 1.5f);
    const InsightStd& st = kInsightStd[kNumGenres - 1][InsightMetric::mud];
    EXPECT_FLOAT_EQ(e.watch, st.p90);
    EXPECT_FLOAT_EQ(e.fix, st.p90 + std::max(1.5f, st.p90 - st.p50));
    EXPECT_TRUE(e.basis.contains(kGenreNames[kNumGenres - 1]));
}

TEST(ProblemEdges, GradeHalfAtWatchFullAtFixZeroMirrored)
{
    Edge high;
    high.watch = 3.0f;
    high.fix = 6.0f;
    high.high = true;
    Edge low;
    low.watch = 0.2f;
    low.fix = -0.1f;
    low.high = false;
    Edge same;
    same.watch = same.fix = 1.0f;
    struct Case
    {
        const Edge* edge;
        float x, grade;
    };
    const Case cases[] = {
        { &high, 3.0f, 0.5f }, { &high, 6.0f, 1.0f },  { &high, 60.0f, 1.0f }, { &high, 0.0f, 0.0f },
        { &high, 1.5f, 0.25f }, { &high, -9.0f, 0.0f }, { &low, 0.2f, 0.5f },   { &low, -0.1f, 1.0f },
        { &low, 0.5f, 0.0f },  { &low, 0.35f, 0.25f }, { &same, 1.0f, 0.5f },  { &same, 1.00025f, 0.625f },
        { &same, 0.99975f, 0.375f }, { &same, 1.1f, 1.0f }, { &high, std::nanf(""), 0.0f },
        { &low, std::nanf(""), 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(finder::grade(c.x, *c.edge), c.grade, 2e-3f) << c.x;
}

//==============================================================================
TEST(ProblemRuns, RunsBridgeGapsAndCountThemInTheMean)
{
    const Insight in = secondsOf(7);
    const std::vector<float> series { 0.6f, 0.6f, 0.0f, 0.0f, 0.7f, 0.7f, 0.7f };

    const finder::Runs r = finder::runsOf(series, in, 4, 3, 0.5f);
    ASSERT_EQ(r.spans.size(), 1u);
    EXPECT_EQ(r.spans[0].start, 0.0f);
    EXPECT_EQ(r.spans[0].end, 7.0f);
    EXPECT_FLOAT_EQ(r.seconds, 7.0f);
    EXPECT_NEAR(r.mean, 3.3f / 7.0f, 1e-6f);
    EXPECT_FLOAT_EQ(r.peak, 0.7f);

    const finder::Runs none = finder::runsOf(series, in, 4, 2, 0.5f);
    EXPECT_TRUE(none.spans.empty());
    EXPECT_EQ(none.seconds, 0.0f);
    EXPECT_EQ(none.mean, 0.0f);
    EXPECT_EQ(none.peak, 0.0f);

    const finder::Runs empty = finder::runsOf({}, in, 1, 3, 0.5f);
    EXPECT_TRUE(empty.spans.empty());
    EXPECT_EQ(empty.mean, 0.0f);
}

TEST(ProblemRuns, QuietSecondsNeverEndARunAndShortRunsAreSkipped)
{
    Insight in = secondsOf(12);
    in.seconds[4].cellClass = static_cast<std::uint8_t>(CellClass::quiet);
    const std::vector<float> withQuiet { 0.6f, 0.6f, 0.6f, 0.6f, 0.9f, 0, 0, 0, 0, 0, 0, 0 };
    const finder::Runs r = finder::runsOf(withQuiet, in, 4, 3, 0.5f);
    ASSERT_EQ(r.spans.size(), 1u);
    EXPECT_EQ(r.spans[0].end, 4.0f);
    EXPECT_FLOAT_EQ(r.peak, 0.6f);

    // 3 s that reach the threshold are too short for 4; the search goes on after them.
    const Insight loud = secondsOf(11);
    const std::vector<float> twoRuns { 0.6f, 0.6f, 0.6f, 0, 0, 0, 0, 0.6f, 0.6f, 0.6f, 0.6f };
    const finder::Runs second = finder::runsOf(twoRuns, loud, 4, 3, 0.5f);
    ASSERT_EQ(second.spans.size(), 1u);
    EXPECT_EQ(second.spans[0].start, 7.0f);
    EXPECT_EQ(second.spans[0].end, 11.0f);
    EXPECT_FLOAT_EQ(second.seconds, 4.0f);
}

TEST(ProblemRuns, CulpritIsThePartThatGrowsInside)
{
    // Inside the spans the held side has 4 times (6 dB) its power outside and
    // carries 0.3 of the inside power; the other parts stay as they are.
    const auto build = [](int outsideSeconds, double sideIn = 0.3, double sideOut = 0.075, double hitSideIn = 0.1) {
        Insight in = secondsOf(10 + outsideSeconds);
        for (size_t t = 0; t < in.seconds.size(); ++t)
        {
            const bool inside = t < 10;
            const double power[4] = { 0.4, 0.2, inside ? sideIn : sideOut, inside ? hitSideIn : 0.1 };
            for (int k = 0; k < 4; ++k)
                for (int b = 0; b < 31; ++b)
                    in.seconds[t].bandLevels[k][b] = static_cast<float>(10.0 * std::log10(power[k] / 4.0));
        }
        return in;
    };
    const std::vector<Span> spans { { 0.0f, 5.0f }, { 5.0f, 10.0f } };
    EXPECT_EQ(finder::culprit(build(10), spans, 11, 14), 2);
    EXPECT_EQ(finder::culprit(build(7), spans, 11, 14), -1);
    EXPECT_EQ(finder::culprit(build(10), {}, 11, 14), -1);

    // A part under 0.15 of the inside power never counts: the held side grows
    // as much as the hit side (which would make it win as the lower index)
    // but carries only 0.1 / 1.1 of the inside power.
    EXPECT_EQ(finder::culprit(build(10, 0.1, 0.025, 0.4), spans, 11, 14), 3);
    // Growth of 1 dB or less names nobody.
    EXPECT_EQ(finder::culprit(build(10, 0.3, 0.25, 0.1), spans, 11, 14), -1);
}

TEST(ProblemRuns, SpanNamesFromTheSectionCells)
{
    // 4 s cells: a middle intro (0-32 s), a loud drop (32-64 s), a quiet
    // breakdown (64-80 s), a second drop (80-112 s) and a middle outro.
    Analysis a = test::plainAnalysis(128.0f);
    a.cellSeconds = 4.0f;
    a.cellCount = 32;
    for (int i = 0; i < 32; ++i)
        a.cellClass[i] = static_cast<std::uint8_t>(i < 8 ? CellClass::middle
                                                   : i < 16 ? CellClass::loud
                                                   : i < 20 ? CellClass::quiet
                                                   : i < 28 ? CellClass::loud
                                                            : CellClass::middle);
    struct Case
    {
        Span span;
        const char* name;
    };
    const Case cases[] = {
        { { 40, 56 }, "the drop (0:40-0:56)" },     { { 0, 24 }, "the intro (0:00-0:24)" },
        { { 64, 80 }, "the breakdown (1:04-1:20)" }, { { 112, 128 }, "the outro (1:52-2:08)" },
        { { 50, 50 }, "the drop (0:50-0:50)" },      { { 80, 112 }, "the drop (1:20-1:52)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(spanName(a, c.span), juce::String(c.name));

    Analysis bare = a;
    bare.cellCount = 0;
    EXPECT_EQ(spanName(bare, { 40, 56 }), juce::String("0:40-0:56"));

    std::vector<Span> five;
    for (const auto& c : cases)
        five.push_back(c.span);
    five.resize(5);
    EXPECT_EQ(finder::spansText(a, five),
              juce::String("the drop (0:40-0:56), the intro (0:00-0:24), the breakdown (1:04-1:20), and 2 more"));
    EXPECT_EQ(finder::spansText(a, { { 40, 56 } }), juce::String("the drop (0:40-0:56)"));
    EXPECT_EQ(finder::spansText(a, {}), juce::String());
}

TEST(ProblemRuns, SpikeOfASecondOverItsMedianBand)
{
    InsightSecond s;
    for (int b = 0; b < 31; ++b)
        s.bandPeak[b] = static_cast<float>(b); // median of bands 7..25 is band 16
    EXPECT_FLOAT_EQ(finder::secSpike(s, 20, 24), 22.0f - 16.0f);
    EXPECT_FLOAT_EQ(finder::secSpike(s, 25, 28), 26.5f - 16.0f);
}

//==============================================================================
TEST(ProblemReport, InvalidInputsGiveTheDefaultReport)
{
    const Insight good = test::plainInsight(30, kDeepHouse);
    const Analysis goodA = test::plainAnalysis(30.0f);
    Insight badInsight = good;
    badInsight.valid = false;
    Analysis badAnalysis = goodA;
    badAnalysis.valid = false;
    using Inputs = std::pair<const Insight*, const Analysis*>;
    for (const auto& [in, an] : { Inputs { &badInsight, &goodA }, Inputs { &good, &badAnalysis } })
    {
        const ProblemReport r = findProblems(*in, *an, test::settingsFor(kDeepHouse), {}, nullptr);
        EXPECT_FALSE(r.valid);
        EXPECT_TRUE(r.summary.isEmpty());
        EXPECT_TRUE(r.problems.empty());
        EXPECT_TRUE(r.timeline.empty());
        EXPECT_TRUE(r.notes.isEmpty());
        EXPECT_EQ(r.closestGenre, -1);
    }
    const ProblemReport ok = findProblems(good, goodA, test::settingsFor(kDeepHouse), {}, nullptr);
    EXPECT_TRUE(ok.valid);
    EXPECT_EQ(ok.timeline.size(), 30u);
    EXPECT_FALSE(ok.summary.isEmpty());
}

TEST(ProblemReport, ShortOrPartialListensLowerTheConfidenceAndSaySo)
{
    // A held side far out of range: its certainty is the confidence times the
    // trust of measured statistics (0.85).
    Insight in = test::plainInsight(60, kDeepHouse);
    in.metric[InsightMetric::sideOverCentre] = kInsightStd[kDeepHouse][InsightMetric::sideOverCentre].p90 + 30.0f;
    const juce::String only60 = "Only 60 s heard: what happens later in the track is not judged.";
    const juce::String lossy = "A lossy file: the top end (above 12.5 kHz) is not judged.";
    struct Case
    {
        bool whole;
        float duration;
        bool lossy;
        float confidence;
        juce::StringArray notes;
    };
    const Case cases[] = {
        { true, 60.0f, false, 1.0f, {} },
        // A file read to its end is the whole track, however short.
        { true, 59.6f, false, 1.0f, {} },
        { true, 45.0f, false, 1.0f, {} },
        { false, 300.0f, false, 0.75f, { "Only 300 s heard: what happens later in the track is not judged." } },
        { false, 60.0f, false, 0.75f, { only60 } },
        { false, 59.6f, true, 0.75f, { only60, lossy } },
        { true, 59.6f, true, 1.0f, { lossy } },
        { true, 200.0f, true, 1.0f, { lossy } },
    };
    for (const auto& c : cases)
    {
        Analysis a = test::plainAnalysis(c.duration, c.whole);
        a.lossy = c.lossy;
        const ProblemReport r = findProblems(in, a, test::settingsFor(kDeepHouse), {}, nullptr);
        EXPECT_EQ(r.notes, c.notes) << c.duration;
        const Problem* side = test::findKind(r, ProblemKind::sideHeld);
        ASSERT_NE(side, nullptr);
        EXPECT_NEAR(side->sure, c.confidence * 0.85f, 1e-5f) << c.duration;
    }
}

TEST(ProblemReport, RankingClampsCertaintyAndKeepsTheOrderOfEqualScores)
{
    std::vector<Problem> ps(4);
    ps[0].kind = ProblemKind::mud;
    ps[0].score = 1.0f;
    ps[0].sure = 0.5f;
    ps[1].kind = ProblemKind::harsh;
    ps[1].score = 1.0f;
    ps[1].sure = 0.5f;
    ps[2].kind = ProblemKind::phase;
    ps[2].score = 2.0f;
    ps[2].sure = 0.0f;
    ps[3].kind = ProblemKind::sideHeld;
    ps[3].score = 2.0f;
    ps[3].sure = 1.0f;
    finder::rankProblems(ps);
    ASSERT_EQ(ps.size(), 4u);
    EXPECT_EQ(ps[0].kind, ProblemKind::sideHeld);
    EXPECT_FLOAT_EQ(ps[0].sure, 0.99f);
    EXPECT_FLOAT_EQ(ps[0].score, 2.0f * 0.995f);
    EXPECT_EQ(ps[1].kind, ProblemKind::phase);
    EXPECT_FLOAT_EQ(ps[1].sure, 0.05f);
    EXPECT_FLOAT_EQ(ps[1].score, 2.0f * 0.525f);
    EXPECT_EQ(ps[2].kind, ProblemKind::mud); // equal scores: evaluation order
    EXPECT_EQ(ps[3].kind, ProblemKind::harsh);
    EXPECT_FLOAT_EQ(ps[2].score, 0.75f);
}

TEST(ProblemReport, SummaryCountsAndClosestGenre)
{
    ProblemReport r;
    r.valid = true;
    const struct
    {
        int kind, severity;
        bool canFix;
    } problems[] = { { ProblemKind::mud, 2, true },
                     { ProblemKind::squashed, 2, false },
                     { ProblemKind::harsh, 1, true },
                     { ProblemKind::genre, 0, true } };
    for (const auto& x : problems)
    {
        Problem p;
        p.kind = x.kind;
        p.severity = x.severity;
        p.canFix = x.canFix;
        r.problems.push_back(p);
    }
    r.closestGenre = 4;
    r.closestMatch = 0.63f;
    EXPECT_EQ(finder::summaryText(r, 1),
              juce::String("Over time: 2 to fix in the mix, 1 to watch; SCULPTOR can take on 2 of them. Closest "
                           "genre: the Minimal estimate (63 %)."));

    ProblemReport onlyGenre = r;
    onlyGenre.problems.erase(onlyGenre.problems.begin(), onlyGenre.problems.begin() + 3);
    EXPECT_EQ(finder::summaryText(onlyGenre, 1),
              juce::String("Over time, nothing stands out against the Deep House estimate at this sensitivity. "
                           "Closest genre: the Minimal estimate (63 %)."));
    onlyGenre.closestGenre = -1;
    EXPECT_EQ(finder::summaryText(onlyGenre, 1),
              juce::String("Over time, nothing stands out against the Deep House estimate at this sensitivity."));
}

TEST(ProblemReport, MetricFieldsFollowTheKindAndRow)
{
    Insight in = test::plainInsight(60, kDeepHouse);
    const InsightStd& hi = kInsightStd[kDeepHouse][InsightMetric::spikeHigh];
    in.metric[InsightMetric::spikeHigh] = hi.p90 + 20.0f;
    Plan plan;
    plan.heldBack = true;
    plan.targetLufs = -8.0f;
    plan.landedLufs = -10.0f;
    const ProblemReport r = findProblems(in, test::plainAnalysis(60.0f), test::settingsFor(kDeepHouse), {}, &plan);

    const Problem* hits = test::findKind(r, ProblemKind::sharpHits);
    ASSERT_NE(hits, nullptr);
    EXPECT_EQ(hits->row, MapRow::top);
    EXPECT_EQ(hits->metric, InsightMetric::spikeHigh);
    EXPECT_FLOAT_EQ(hits->measured, hi.p90 + 20.0f);
    EXPECT_FLOAT_EQ(hits->edge, hi.p90); // sensitivity 1, both contexts: the 90th percentile
    EXPECT_FLOAT_EQ(hits->typicalLo, hi.p10);
    EXPECT_FLOAT_EQ(hits->typicalHi, hi.p90);
    EXPECT_TRUE(hits->high);

    const Problem* target = test::findKind(r, ProblemKind::targetOutOfReach);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->metric, -1);
    EXPECT_TRUE(target->high);
    EXPECT_EQ(target->edge, 0.0f);
}

// A region out of phase is judged on its own figure, the one its line quotes
// for the mix and the master: the region's correlation over the stretches
// where it cancels, not its worst second nor the track's low correlation over
// all bands. A few seconds that cancel are no problem.
TEST(ProblemReport, ARegionOutOfPhaseIsJudgedOnItsOwnFigure)
{
    Insight brief = test::plainInsight(60, kDeepHouse);
    for (int t = 20; t < 24; ++t)
        brief.seconds[static_cast<size_t>(t)].centreShare[4] = -0.4f;
    brief.seconds[40].centreShare[4] = -0.95f;
    const ProblemReport none
        = findProblems(brief, test::plainAnalysis(60.0f), test::settingsFor(kDeepHouse), {}, nullptr);
    EXPECT_EQ(test::countKind(none, ProblemKind::phase), 0);

    Insight in = test::plainInsight(60, kDeepHouse);
    for (int t = 20; t < 40; ++t)
        in.seconds[static_cast<size_t>(t)].centreShare[4] = -0.4f;
    in.seconds[31].centreShare[4] = -0.8f;
    in.seconds[50].centreShare[4] = -0.95f; // one second alone is no stretch
    const ProblemReport r = findProblems(in, test::plainAnalysis(60.0f), test::settingsFor(kDeepHouse), {}, nullptr);
    const Problem* phase = test::findKind(r, ProblemKind::phase);
    ASSERT_NE(phase, nullptr);
    EXPECT_EQ(phase->title, juce::String("Out of phase (2.00-6.00 kHz)"));
    EXPECT_TRUE(regionOutOfPhase(*phase));
    ASSERT_EQ(phase->spans.size(), 1u);
    EXPECT_FLOAT_EQ(phase->spans[0].start, 20.0f);
    EXPECT_FLOAT_EQ(phase->spans[0].end, 40.0f);
    // Every second carries the region at the same power: the stretch's
    // correlation is the mean of its seconds'.
    EXPECT_NEAR(phase->measured, (19.0f * -0.4f - 0.8f) / 20.0f, 1e-5f);
    EXPECT_TRUE(phase->evidence.contains("for 33 % of the loud parts (20 s): there it loses 5.4 dB in mono "
                                         "(correlation -0.42)"))
        << phase->evidence;
    EXPECT_FLOAT_EQ(phase->edge, kAntiPhase);
    EXPECT_FALSE(phase->high);

    // The master's figure: the same region over the same stretches, whatever
    // its track metric, its other regions or its other seconds say.
    Insight master = test::plainInsight(60, kDeepHouse);
    for (int t = 20; t < 40; ++t)
        master.seconds[static_cast<size_t>(t)].centreShare[4] = 0.1f;
    master.seconds[30].centreShare[3] = -0.7f; // another region
    master.seconds[50].centreShare[4] = -0.9f; // outside the stretches
    master.metric[InsightMetric::correlationLow] = -0.3f;
    float figure = 0.0f;
    ASSERT_TRUE(problemFigure(*phase, master, figure));
    EXPECT_NEAR(figure, 0.1f, 1e-6f);

    // A wide, weak centre stays judged on the track metric.
    Insight wide = test::plainInsight(60, kDeepHouse);
    wide.metric[InsightMetric::correlationLow] = kInsightStd[kDeepHouse][InsightMetric::correlationLow].p10 - 0.3f;
    const ProblemReport w = findProblems(wide, test::plainAnalysis(60.0f), test::settingsFor(kDeepHouse), {}, nullptr);
    const Problem* centre = test::findKind(w, ProblemKind::phase);
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->title, juce::String("Wide, weak centre"));
    EXPECT_FALSE(regionOutOfPhase(*centre));
    EXPECT_EQ(centre->metric, InsightMetric::correlationLow);
    ASSERT_TRUE(problemFigure(*centre, master, figure));
    EXPECT_FLOAT_EQ(figure, -0.3f);
}

TEST(ProblemReport, AnInsightWithoutSecondsStillJudgesTheTrackMetrics)
{
    Insight in = test::plainInsight(0, kDeepHouse);
    in.metric[InsightMetric::mud] = kInsightStd[kDeepHouse][InsightMetric::mud].p90 + 10.0f;
    const ProblemReport r = findProblems(in, test::plainAnalysis(120.0f), test::settingsFor(kDeepHouse), {}, nullptr);
    ASSERT_TRUE(r.valid);
    EXPECT_TRUE(r.timeline.empty());
    const Problem* mud = test::findKind(r, ProblemKind::mud);
    ASSERT_NE(mud, nullptr);
    EXPECT_EQ(mud->where, juce::String("most of the track"));
    EXPECT_EQ(mud->title, juce::String("Muddy low mids"));
    EXPECT_EQ(mud->moduleLine.substring(0, 32), juce::String("SCULPTOR can hold 125-500 Hz at ")); // band 11
}

TEST(ProblemReport, EqualInputsGiveEqualReports)
{
    Insight in = test::plainInsight(90, kDeepHouse);
    for (int t = 20; t < 40; ++t)
        in.seconds[static_cast<size_t>(t)].mud += 20.0f;
    in.metric[InsightMetric::spikeHigh] += 10.0f;
    const Analysis a = test::plainAnalysis(90.0f);
    const ProblemReport x = findProblems(in, a, test::settingsFor(kDeepHouse), {}, nullptr);
    const ProblemReport y = findProblems(in, a, test::settingsFor(kDeepHouse), {}, nullptr);
    ASSERT_EQ(x.problems.size(), y.problems.size());
    ASSERT_FALSE(x.problems.empty());
    for (size_t i = 0; i < x.problems.size(); ++i)
    {
        EXPECT_EQ(x.problems[i].kind, y.problems[i].kind);
        EXPECT_EQ(x.problems[i].score, y.problems[i].score);
        EXPECT_EQ(x.problems[i].evidence, y.problems[i].evidence);
        EXPECT_EQ(x.problems[i].where, y.problems[i].where);
    }
    EXPECT_EQ(x.timeline, y.timeline);
    EXPECT_EQ(x.summary, y.summary);
    // The muddy seconds show on the map's low-mid row, the others do not.
    EXPECT_EQ(x.timeline[30][MapRow::lowMids], 1.0f);
    EXPECT_LT(x.timeline[10][MapRow::lowMids], 0.5f);
}

TEST(ProblemReport, TheGenreBlockAndTheGenreProblemThroughTheFinder)
{
    // A track at Ambient's medians, judged as House (no measured tracks).
    constexpr int kAmbient = 7;
    const StandardRow& row = kStandards[kAmbient];
    Analysis a = test::plainAnalysis(120.0f);
    for (int r = 0; r < 6; ++r)
        a.regionLevel[r] = row.region[r][2];
    a.sideOverMidHigh = row.pct(StandardMetric::sideOverMidHigh)[2];
    a.loudShare = row.pct(StandardMetric::loudShare)[2];
    a.loudnessRange = row.pct(StandardMetric::loudnessRange)[2];
    const Insight in = test::plainInsight(120, kAmbient);
    const GenreMatch m = closestGenre(in, a);
    const ProblemReport r = findProblems(in, a, test::settingsFor(0), {}, nullptr);
    EXPECT_EQ(r.closestGenre, m.closestGenre);
    EXPECT_EQ(r.secondGenre, m.secondGenre);
    EXPECT_EQ(r.closestMatch, m.closestMatch);
    for (int g = 0; g < kNumGenres; ++g)
        EXPECT_EQ(r.genreMatch[g], m.genreMatch[g]);
    ASSERT_GE(m.closestGenre, 0);
    EXPECT_TRUE(r.summary.endsWith(" Closest genre: the " + juce::String(kGenreNames[m.closestGenre]) + " estimate ("
                                   + juce::String(juce::roundToInt(m.closestMatch * 100.0)) + " %)."))
        << r.summary;
    const Problem* genre = test::findKind(r, ProblemKind::genre);
    ASSERT_EQ(genre != nullptr, m.closestMatch >= 0.45f);
    ASSERT_GE(m.closestMatch, 0.45f) << "the fixture should fit one genre clearly";
    {
        EXPECT_EQ(genre->metric, -1);
        EXPECT_TRUE(genre->high);
        EXPECT_EQ(genre->genre, m.closestGenre);
        EXPECT_NEAR(genre->sure, std::clamp(m.closestMatch, 0.05f, 0.99f), 1e-6f);
        EXPECT_TRUE(genre->evidence.endsWith(", whose figures are all estimates.")) << genre->evidence;
    }
}

TEST(ProblemReport, NotesOfTheKindsComeFirstInTheirOrder)
{
    Insight in = test::plainInsight(45, kDeepHouse);
    in.measured[InsightMetric::kickOverBass] = false;
    in.measured[InsightMetric::leadOverRest] = false;
    Analysis a = test::plainAnalysis(45.0f, false); // 45 s heard of a longer track
    a.lossy = true;
    const ProblemReport r = findProblems(in, a, test::settingsFor(kDeepHouse), {}, nullptr);
    const juce::StringArray expected {
        "Kick against bass: no steady kick hits were found in the loud parts.",
        "Lead masking: no centred lead or vocal stands out from the rest, so there is nothing to judge (normal for "
        "pad-led and dub tracks).",
        "Only 45 s heard: what happens later in the track is not judged.",
        "A lossy file: the top end (above 12.5 kHz) is not judged.",
    };
    EXPECT_EQ(r.notes, expected);
}
