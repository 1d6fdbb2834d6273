#include "analysis/Analysis.h"
#include "analysis/Genres.h"
#include "analysis/Insight.h"
#include "analysis/Standards.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>

using lt::kInsightStd;
using lt::kStandards;
using lt::StandardMetric;

namespace
{
constexpr int kTracks[9] = { 0, 59, 0, 59, 59, 0, 0, 30, 59 };
constexpr float kTargets[9] = { -8.5f, -13.5f, -8.0f, -13.0f, -12.5f, -10.0f, -10.5f, -13.0f, -10.0f };
constexpr bool kEstimated[9] = { true, false, true, false, false, true, true, false, false };
constexpr int kEstimatedSources[29] = { 1, 1, 2, 2, 2, 2, 1, 2, 2, 1, 2, 1, 2, 2, 1, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2 };

using Five = std::array<float, 5>;

Five row(const float* p)
{
    return { p[0], p[1], p[2], p[3], p[4] };
}
} // namespace

// Track counts, targets and sources of every genre row. The published
// figures keep the counts and sources they were published with; every figure
// worked out here is marked an estimate with no track count (a rough estimate
// of the published layout stays rough).
TEST(GenreStandards, CountsTargetsAndSources)
{
    auto published = [](int g, int m) {
        if (m == 0 || m == 1)
            return true; // integrated loudness and loudness range, every genre
        return g == 1 && (m == 4 || m == 9 || m == 20 || m == 21 || m == 28);
    };
    for (int g = 0; g < lt::kNumGenres; ++g)
    {
        const auto& r = kStandards[g];
        EXPECT_EQ(r.tracks, kTracks[g]) << g;
        EXPECT_EQ(r.tonalTracks, 0) << g; // no genre's tonal balance was measured whole
        EXPECT_EQ(r.targetLufs, kTargets[g]) << g;
        for (int m = 0; m < lt::kNumStandardMetrics; ++m)
        {
            int count = 0, source = 1;
            if (kEstimated[g])
                source = kEstimatedSources[m];
            else if (published(g, m))
            {
                count = kTracks[g];
                source = 0;
                if (g == 1 && m == 4)
                {
                    count = 0; // Deep House's true peak: published as a rough estimate
                    source = 2;
                }
            }
            else if ((g == 1 && m == 5) || (g == 7 && m >= 17 && m <= 19))
                source = 2;
            EXPECT_EQ(r.metricTracks[m], count) << g << " metric " << m;
            EXPECT_EQ(r.source[m], source) << g << " metric " << m;
        }
    }
    // Which genres have rows of their own, which metrics show as estimates,
    // and which count as the genre's own figures in the judgements.
    for (int g = 0; g < lt::kNumGenres; ++g)
    {
        EXPECT_FALSE(kStandards[g].isMeasured()) << g;
        EXPECT_EQ(kStandards[g].hasOwnRow(), !kEstimated[g]) << g;
    }
    EXPECT_TRUE(kStandards[1].isEstimate(StandardMetric::truePeak));
    EXPECT_FALSE(kStandards[1].isEstimate(StandardMetric::plr));
    EXPECT_TRUE(kStandards[1].isEstimate(StandardMetric::monoLoss));
    EXPECT_TRUE(kStandards[7].isEstimate(StandardMetric::kickDecay));
    EXPECT_TRUE(kStandards[0].isEstimate(StandardMetric::integrated));
    EXPECT_FALSE(kStandards[7].isEstimate(StandardMetric::integrated));
    EXPECT_TRUE(kStandards[1].ownFigure(StandardMetric::monoLoss));
    EXPECT_TRUE(kStandards[1].ownFigure(StandardMetric::plr));
    EXPECT_FALSE(kStandards[1].ownFigure(StandardMetric::truePeak));
    EXPECT_FALSE(kStandards[7].ownFigure(StandardMetric::kickDecay));
    EXPECT_FALSE(kStandards[0].ownFigure(StandardMetric::monoLoss));
}

// The published rows, verbatim.
TEST(GenreStandards, PublishedRows)
{
    const Five integrated[9] = {
        { -11, -9, -8, -7, -6 },
        { -14.87f, -13.67f, -12.73f, -11.43f, -10.69f },
        { -10.5f, -8.5f, -7.5f, -6.5f, -5.5f },
        { -14.56f, -13.40f, -11.79f, -10.20f, -9.19f },
        { -15.26f, -13.57f, -11.56f, -10.54f, -9.75f },
        { -14, -11.5f, -10, -8.5f, -7 },
        { -15, -12, -10.5f, -9, -7.5f },
        { -14.60f, -13.40f, -11.82f, -10.90f, -9.34f },
        { -10.96f, -10.36f, -9.16f, -8.34f, -7.66f },
    };
    const Five range[9] = {
        { 2, 3, 5, 8, 11 },
        { 1.83f, 3.26f, 4.90f, 7.73f, 9.16f },
        { 2, 3, 5, 8, 11 },
        { 1.21f, 2.43f, 4.12f, 6.61f, 9.42f },
        { 1.37f, 2.82f, 5.20f, 7.15f, 10.21f },
        { 2, 3, 5, 8, 11 },
        { 2, 3, 5, 8, 11 },
        { 4.05f, 5.79f, 8.84f, 11.02f, 13.79f },
        { 1.79f, 2.66f, 4.81f, 7.48f, 8.45f },
    };
    for (int g = 0; g < 9; ++g)
    {
        EXPECT_EQ(row(kStandards[g].pct(StandardMetric::integrated)), integrated[g]) << g;
        EXPECT_EQ(row(kStandards[g].pct(StandardMetric::loudnessRange)), range[g]) << g;
    }
    const auto& dh = kStandards[1];
    EXPECT_EQ(row(dh.pct(StandardMetric::truePeak)), (Five { -0.79f, -0.25f, 0.14f, 0.60f, 1.17f }));
    EXPECT_EQ(row(dh.pct(StandardMetric::plr)), (Five { 10.72f, 11.36f, 12.35f, 13.53f, 14.82f }));
    EXPECT_EQ(row(dh.pct(StandardMetric::ringCount)), (Five { 0, 0, 0, 1, 2 }));
    EXPECT_EQ(row(dh.pct(StandardMetric::ringExcess)), (Five { 0, 0, 0, 9.55f, 12.96f }));
    EXPECT_EQ(row(dh.pct(StandardMetric::kickValid)), (Five { 0, 1, 1, 1, 1 }));
    EXPECT_EQ(row(dh.region[0]), (Five { -10.57f, -6.40f, -2.83f, 2.09f, 6.05f }));
    EXPECT_EQ(row(dh.region[1]), (Five { 6.32f, 8.34f, 10.11f, 11.63f, 12.31f }));
    EXPECT_EQ(row(dh.band[4]), (Five { 7.38f, 10.78f, 14.42f, 16.59f, 19.11f }));
    for (int g : { 0, 2, 5, 6 })
        EXPECT_EQ(row(&kInsightStd[g][0].p10), (Five { -9.93f, -6.51f, -2.54f, 0.91f, 3.87f })) << g;
}

// Every percentile row is ordered, and the insight records carry their
// counts and sources (the four estimated genres share one set of values).
TEST(GenreStandards, PercentilesAndInsightLayout)
{
    auto ordered = [](const float* p) { return p[0] <= p[1] && p[1] <= p[2] && p[2] <= p[3] && p[3] <= p[4]; };
    for (int g = 0; g < lt::kNumGenres; ++g)
    {
        const auto& r = kStandards[g];
        for (int m = 0; m < lt::kNumStandardMetrics; ++m)
            EXPECT_TRUE(ordered(r.metric[m])) << g << " metric " << m;
        for (int k = 0; k < 6; ++k)
            EXPECT_TRUE(ordered(r.region[k])) << g << " region " << k;
        for (int j = 0; j < lt::kNumBands; ++j)
            EXPECT_TRUE(ordered(r.band[j])) << g << " band " << j;

        for (int m = 0; m < lt::kInsightStdRows; ++m)
        {
            const auto& s = kInsightStd[g][m];
            EXPECT_TRUE(ordered(&s.p10)) << g << " insight " << m;
            // No insight figure was published: each is an estimate, made for
            // the genre's own row or pooled (the four estimated genres, and
            // metric 3 where the published layout called it rough).
            const bool pooled = kEstimated[g] || (m == 3 && g != 1);
            EXPECT_EQ(s.tracks, 0) << g << " insight " << m;
            EXPECT_EQ(s.source, pooled ? 2 : 1) << g << " insight " << m;
            EXPECT_EQ(s.ownFigure(), !pooled) << g << " insight " << m;
            if (kEstimated[g] || (m == 3 && g != 1))
            {
                EXPECT_EQ(std::memcmp(&s, &kInsightStd[0][m], 5 * sizeof(float)), 0) << g << " insight " << m;
            }
        }
    }
}

TEST(Percentile, Interpolates)
{
    struct Case
    {
        std::vector<float> values;
        float p, expected;
    };
    for (const Case& k : { Case { { 3, 1, 2 }, 50, 2 }, Case { { 3, 1, 2 }, 25, 1.5f }, Case { { 3, 1, 2 }, 150, 3 },
                           Case { { 3, 1, 2 }, -5, 1 }, Case { {}, 50, -100 }, Case { { 7 }, 90, 7 },
                           Case { { 0, 10 }, 95, 9.5f } })
        EXPECT_FLOAT_EQ(lt::percentileOf(k.values, k.p), k.expected);
}

TEST(NoteName, NearestNoteWithOctave)
{
    struct Case
    {
        float hz;
        const char* name;
    };
    for (const Case& k : { Case { 440, "A4" }, Case { 55, "A1" }, Case { 20, "D#0" }, Case { 10, "D#-1" },
                           Case { 27.5f, "A0" }, Case { 261.63f, "C4" }, Case { 63, "B1" }, Case { 0, "" },
                           Case { -3, "" }, Case { 16.35f, "C0" }, Case { 8.18f, "C-1" } })
        EXPECT_EQ(lt::noteName(k.hz), juce::String(k.name)) << k.hz;
}

namespace
{
// A record holding genre g's medians for every compared measure.
lt::Analysis medianTrack(int g, bool kick)
{
    lt::Analysis a;
    a.valid = true;
    const auto& r = kStandards[g];
    for (int k = 0; k < 6; ++k)
        a.regionLevel[k] = r.region[k][2];
    a.sideOverMidHigh = r.pct(StandardMetric::sideOverMidHigh)[2];
    a.loudShare = r.pct(StandardMetric::loudShare)[2];
    a.loudnessRange = r.pct(StandardMetric::loudnessRange)[2];
    a.kickValid = kick;
    a.kickDecay = r.pct(StandardMetric::kickDecay)[2];
    a.kickProminence = r.pct(StandardMetric::kickProminence)[2];
    return a;
}

// The distance formula, written out for one genre.
double distance(const lt::Analysis& a, int g, bool insightValid, const float* metric, const bool* measured)
{
    const auto& r = kStandards[g];
    double num = 0.0, den = 0.0;
    auto add = [&](double v, const float* p, double w) {
        const double z = (v - p[2]) / std::max((p[4] - p[0]) / 2.56, 0.3);
        num += w * std::min(z * z, 9.0);
        den += w;
    };
    add(a.regionLevel[0], r.region[0], 0.6);
    for (int k = 1; k < 6; ++k)
        add(a.regionLevel[k], r.region[k], 1.0);
    add(a.sideOverMidHigh, r.pct(StandardMetric::sideOverMidHigh), 0.7);
    add(a.loudShare, r.pct(StandardMetric::loudShare), 0.4);
    add(a.loudnessRange, r.pct(StandardMetric::loudnessRange), 0.3);
    if (a.kickValid)
    {
        add(a.kickDecay, r.pct(StandardMetric::kickDecay), 0.6);
        add(a.kickProminence, r.pct(StandardMetric::kickProminence), 0.5);
    }
    add(a.kickValid ? 1.0 : 0.0, r.pct(StandardMetric::kickValid), 0.5);
    if (insightValid)
        for (auto [m, w] : { std::pair { 0, 0.8 }, { 8, 0.8 }, { 13, 0.5 }, { 12, 0.5 }, { 5, 0.5 }, { 7, 0.5 } })
            if (measured[m] && kInsightStd[g][m].source != 2) // the genre's own figures, not pooled ones
                add(metric[m], &kInsightStd[g][m].p10, w);
    return num / den;
}
} // namespace

TEST(ClosestGenre, MatchesFollowTheDistances)
{
    float metric[14] {};
    bool measured[14] {};
    for (int m : { 0, 5, 7, 8, 12, 13 })
    {
        metric[m] = kInsightStd[3][m].p50;
        measured[m] = true;
    }
    for (int g : { 1, 3, 4, 7, 8 })
    {
        for (bool insight : { false, true })
        {
            const lt::Analysis a = medianTrack(g, g != 7);
            const auto r = lt::closestGenreOf(a, insight, metric, measured);
            double scores[9] {}, total = 0.0;
            for (int k = 0; k < 9; ++k)
                if (!kEstimated[k])
                    total += scores[k] = std::exp(-1.5 * distance(a, k, insight, metric, measured));
            float sum = 0.0f;
            for (int k = 0; k < 9; ++k)
            {
                EXPECT_NEAR(r.genreMatch[k], scores[k] / total, 1e-5) << g << " vs " << k;
                sum += r.genreMatch[k];
                if (kEstimated[k])
                {
                    EXPECT_EQ(r.genreMatch[k], 0.0f);
                }
            }
            EXPECT_NEAR(sum, 1.0f, 1e-5);
            EXPECT_GE(r.closestGenre, 0);
            EXPECT_NE(r.closestGenre, r.secondGenre);
            EXPECT_GE(r.closestMatch, r.secondMatch);
            EXPECT_EQ(r.closestMatch, r.genreMatch[r.closestGenre]);
            EXPECT_EQ(r.secondMatch, r.genreMatch[r.secondGenre]);
            if (!insight)
            {
                EXPECT_EQ(r.closestGenre, g) << "a track at a genre's medians is closest to it";
            }
        }
    }
}

TEST(ClosestGenre, NoValidAnalysisNoMatch)
{
    lt::Analysis a = medianTrack(1, true);
    a.valid = false;
    const auto r = lt::closestGenreOf(a, false, nullptr, nullptr);
    EXPECT_EQ(r.closestGenre, -1);
    EXPECT_EQ(r.secondGenre, -1);
    for (float m : r.genreMatch)
        EXPECT_EQ(m, 0.0f);
}

// The insight record's own overload gives what its metrics give through the
// overload of parts.
TEST(ClosestGenre, TakesTheInsightRecord)
{
    lt::Insight insight;
    insight.valid = true;
    for (int m : { 0, 5, 7, 8, 12, 13 })
    {
        insight.metric[m] = kInsightStd[4][m].p50;
        insight.measured[m] = true;
    }
    const lt::Analysis a = medianTrack(4, true);
    const auto viaRecord = lt::closestGenre(insight, a);
    const auto viaParts = lt::closestGenreOf(a, true, insight.metric, insight.measured);
    EXPECT_EQ(viaRecord.closestGenre, viaParts.closestGenre);
    EXPECT_EQ(viaRecord.secondGenre, viaParts.secondGenre);
    for (int g = 0; g < 9; ++g)
        EXPECT_EQ(viaRecord.genreMatch[g], viaParts.genreMatch[g]);
    EXPECT_EQ(viaRecord.closestGenre, 4);
}

namespace
{
// Statistics of nine genres, all zero: a track whose every measure is 0 sits
// at each genre's medians. Genres with `tracks` of 25 or more are compared.
struct Tables
{
    lt::StandardRow standards[lt::kNumGenres] {};
    lt::InsightStd insight[lt::kNumGenres][lt::kInsightStdRows] {};

    void measure(int g, int tracks = 30)
    {
        standards[g].tracks = tracks;
        standards[g].tonalTracks = tracks;
    }
    lt::GenreMatch match(const lt::Analysis& a, bool insightValid = false, const float* metric = nullptr,
                         const bool* measured = nullptr) const
    {
        return lt::closestGenreIn(standards, insight, a, insightValid, metric, measured);
    }
};

lt::Analysis zeroTrack()
{
    lt::Analysis a;
    a.valid = true;
    a.sideOverMidHigh = 0.0f;
    a.loudnessRange = 0.0f;
    a.loudShare = 0.0f;
    return a;
}
} // namespace

TEST(ClosestGenre, OneComparedGenreMatchesFully)
{
    Tables t;
    t.measure(3);
    t.measure(5, 24);                  // too few tracks
    const auto r = t.match(zeroTrack());
    EXPECT_EQ(r.closestGenre, 3);
    EXPECT_EQ(r.secondGenre, -1);
    EXPECT_FLOAT_EQ(r.closestMatch, 1.0f);
    EXPECT_EQ(r.secondMatch, 0.0f);
    for (int g = 0; g < lt::kNumGenres; ++g)
        EXPECT_EQ(r.genreMatch[g], g == 3 ? 1.0f : 0.0f) << g;

    const auto none = Tables {}.match(zeroTrack());
    EXPECT_EQ(none.closestGenre, -1);
    EXPECT_EQ(none.secondGenre, -1);
    EXPECT_EQ(none.closestMatch, 0.0f);

    // A row of its own whose tonal balance is an estimate made for it takes
    // part all the same.
    t.standards[6].tracks = 59;
    const auto both = t.match(zeroTrack());
    EXPECT_EQ(both.closestGenre, 3);
    EXPECT_EQ(both.secondGenre, 6);
    EXPECT_FLOAT_EQ(both.closestMatch, 0.5f);
}

TEST(ClosestGenre, TiesGoToTheLowerIndex)
{
    Tables t;
    t.measure(6);
    t.measure(2);
    const auto r = t.match(zeroTrack());
    EXPECT_EQ(r.closestGenre, 2);
    EXPECT_EQ(r.secondGenre, 6);
    EXPECT_FLOAT_EQ(r.closestMatch, 0.5f);
    EXPECT_FLOAT_EQ(r.secondMatch, 0.5f);
}

// A measure far outside a genre's range adds at most 9 times its weight to
// the distance: with loudness range (weight 0.3) out of genre 1's range and
// the weights of a track without a steady kick and without an insight summing
// to 7.5, genre 1's distance is 2.7 / 7.5 = 0.36 however far out it is, so
// genre 0 matches 1 / (1 + exp(-0.54)).
TEST(ClosestGenre, AFarMeasureCountsAtMostNineTimesItsWeight)
{
    for (const float far : { 100.0f, 1e6f })
    {
        Tables t;
        t.measure(0);
        t.measure(1);
        for (float& p : t.standards[1].metric[static_cast<int>(StandardMetric::loudnessRange)])
            p = far;
        const auto r = t.match(zeroTrack());
        EXPECT_EQ(r.closestGenre, 0);
        EXPECT_EQ(r.secondGenre, 1);
        EXPECT_NEAR(r.closestMatch, 1.0 / (1.0 + std::exp(-0.54)), 1e-6) << far;
        EXPECT_NEAR(r.secondMatch, 1.0 - 1.0 / (1.0 + std::exp(-0.54)), 1e-6) << far;
    }
}

// The insight's measures count only when the track measured them and the
// genre's statistics of them are its own (measured, or estimated for it; not
// pooled); a steady kick adds its two measures.
TEST(ClosestGenre, WhichMeasuresAreCompared)
{
    float metric[lt::kInsightStdRows] {};
    bool measured[lt::kInsightStdRows] {};
    measured[lt::InsightMetric::mud] = true;
    struct Case
    {
        bool insightValid, trackMeasured;
        int source;
        bool differs;
    };
    const Case cases[] = {
        { true, true, 0, true }, { true, true, 1, true }, { true, true, 2, false }, { true, false, 0, false },
        { false, true, 0, false },
    };
    for (const auto& c : cases)
    {
        Tables t;
        t.measure(0);
        t.measure(1);
        auto& mud = t.insight[1][lt::InsightMetric::mud];
        mud = { 100, 100, 100, 100, 100, 59, c.source };
        measured[lt::InsightMetric::mud] = c.trackMeasured;
        const auto r = t.match(zeroTrack(), c.insightValid, metric, measured);
        if (c.differs)
        {
            // Genre 1's distance: 9 x 0.8 over the weights 7.5 + 0.8.
            EXPECT_NEAR(r.genreMatch[0], 1.0 / (1.0 + std::exp(-1.5 * 7.2 / 8.3)), 1e-6);
        }
        else
        {
            EXPECT_FLOAT_EQ(r.genreMatch[0], 0.5f) << c.source;
        }
    }

    // Kick decay and prominence are compared only with a steady kick; the
    // kick-found measure compares 0 without one.
    Tables k;
    k.measure(0);
    k.measure(1);
    for (float& p : k.standards[1].metric[static_cast<int>(StandardMetric::kickDecay)])
        p = 50.0f;
    lt::Analysis noKick = zeroTrack();
    EXPECT_FLOAT_EQ(k.match(noKick).genreMatch[0], 0.5f);
    lt::Analysis kick = zeroTrack();
    kick.kickValid = true;
    for (int g : { 0, 1 })
        for (float& p : k.standards[g].metric[static_cast<int>(StandardMetric::kickValid)])
            p = 1.0f;
    // Weights 7.5 + 0.6 + 0.5; genre 1's kick decay is capped at 9 x 0.6.
    EXPECT_NEAR(k.match(kick).genreMatch[0], 1.0 / (1.0 + std::exp(-1.5 * 5.4 / 8.6)), 1e-6);
}
