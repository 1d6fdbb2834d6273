// End to end on a synthetic minute of electronic music (a kick, a bass line
// with a booming note, a harsh held band, a pad and some bass in the side):
// the analysis is solved into a plan, the plan's render lands on the loudness
// target under the ceiling (checked with libebur128 where available), every
// module explains itself, and the plan is verified on the whole track.

#include "analysis/Analyse.h"
#include "solver/Excerpt.h"
#include "solver/Render.h"
#include "solver/Solve.h"
#include "support/SyntheticMix.h"

#include <gtest/gtest.h>

#include <cmath>

#if defined(LT_HAVE_EBUR128)
#include <ebur128.h>
#endif

namespace lt
{
namespace
{

// Integrated loudness and true peak of a stereo render, from an independent
// implementation when one is linked, else from the renderer's own meters.
struct Measured
{
    double lufs, truePeakDb;
};

Measured measure(const std::vector<float>& l, const std::vector<float>& r, double rate, const RenderStats& own)
{
#if defined(LT_HAVE_EBUR128)
    ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    std::vector<float> frames(l.size() * 2);
    for (size_t i = 0; i < l.size(); ++i)
    {
        frames[2 * i] = l[i];
        frames[2 * i + 1] = r[i];
    }
    ebur128_add_frames_float(st, frames.data(), l.size());
    double lufs = -100.0, p0 = 0.0, p1 = 0.0;
    ebur128_loudness_global(st, &lufs);
    ebur128_true_peak(st, 0, &p0);
    ebur128_true_peak(st, 1, &p1);
    ebur128_destroy(&st);
    return { lufs, 20.0 * std::log10(std::max(std::max(p0, p1), 1e-12)) };
#else
    (void)l;
    (void)r;
    (void)rate;
    return { own.lufs, own.truePeak };
#endif
}

class EndToEnd : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        test::MixOptions o;
        o.seconds = 60.0;
        capture = new Capture(test::syntheticMix(o));
        analysis = new Analysis(analyse(*capture, false));
        settings = new SolveSettings();
        settings->genre = 0;         // House
        settings->style = 2;         // Punchy
        settings->targetLufs = -9.0f;
        settings->holdQuality = false; // the target binds
        plan = new Plan(solve(*analysis, capture, *settings));
    }
    static void TearDownTestSuite()
    {
        delete capture;
        delete analysis;
        delete settings;
        delete plan;
    }

    static Capture* capture;
    static Analysis* analysis;
    static SolveSettings* settings;
    static Plan* plan;
};
Capture* EndToEnd::capture = nullptr;
Analysis* EndToEnd::analysis = nullptr;
SolveSettings* EndToEnd::settings = nullptr;
Plan* EndToEnd::plan = nullptr;

TEST_F(EndToEnd, ThePlanLandsOnTheTargetUnderTheCeiling)
{
    ASSERT_TRUE(analysis->valid);
    ASSERT_TRUE(plan->listened && plan->hadAudio);
    EXPECT_EQ(plan->targetLine, "House / Punchy / -9.0 LUFS");
    EXPECT_NEAR(plan->landedLufs, -9.0f, 0.3f);
    EXPECT_LE(plan->landedTruePeak, -1.0f + 0.01f);

    // Render the loud excerpt through the plan and measure it independently.
    const Capture excerpt = excerptOf(*capture, *analysis);
    AllP p = plan->params;
    p.on[8] = false;
    std::vector<float> l, r;
    RenderStats stats;
    render(p, excerpt.left.data(), excerpt.right.data(), static_cast<int>(excerpt.left.size()), excerpt.sampleRate, l,
           r, stats, 0, 8);
    const Measured m = measure(l, r, excerpt.sampleRate, stats);
    EXPECT_NEAR(m.lufs, -9.0, 0.3);
    EXPECT_LE(m.truePeakDb, -1.0 + 0.05);
}

TEST_F(EndToEnd, TheMixsProblemsAreFoundAndEveryModuleExplainsItself)
{
    auto find = [&](Kind k) -> const Finding* {
        for (const auto& f : plan->findings)
            if (f.kind == k)
                return &f;
        return nullptr;
    };
    // The held 3.15 kHz band is a ring, cut by Repair.
    const Finding* ring = find(Kind::ring);
    ASSERT_NE(ring, nullptr);
    EXPECT_NEAR(ring->hz, 3150.0f, 40.0f);
    EXPECT_TRUE(plan->params.on[0]);
    EXPECT_TRUE(ring->hasBefore && ring->hasAfter);
    EXPECT_LT(ring->after, ring->before);
    // The side bass is made mono; the low end gets its glue; colour and clipper per style.
    ASSERT_NE(find(Kind::stereobass), nullptr);
    EXPECT_GT(plan->params.st.mono, 20.5f);
    EXPECT_LT(find(Kind::stereobass)->after, find(Kind::stereobass)->before);
    EXPECT_NE(find(Kind::glue), nullptr);
    EXPECT_NE(find(Kind::colour), nullptr);
    EXPECT_NE(find(Kind::peaks), nullptr);
    // Exactly one loudness finding, the last.
    int loud = 0;
    for (const auto& f : plan->findings)
        loud += f.kind == Kind::loudness ? 1 : 0;
    EXPECT_EQ(loud, 1);
    EXPECT_EQ(plan->findings.back().kind, Kind::loudness);

    for (int m : { 0, 1, 3, 4, 5, 6 })
    {
        const juce::String& line = plan->moduleWhy[static_cast<size_t>(m)];
        EXPECT_EQ(line.startsWith("On: "), plan->params.on[m]) << m << ": " << line;
        EXPECT_TRUE(line.startsWith("On: ") || line.startsWith("Off")) << line;
    }
    EXPECT_TRUE(plan->moduleWhy[7].startsWith("Always on: it sets the loudness. GAIN "));
    EXPECT_TRUE(plan->moduleWhy[0].contains("3.1"));
    EXPECT_FALSE(plan->params.on[8]);
}

TEST_F(EndToEnd, VerificationReAimsTheGainAndAnalysesTheMaster)
{
    // Verify the plan at 1 dB less gain: the whole track lands under the
    // target, and the verification brings it back.
    AllP p = plan->params;
    p.li.gain -= 1.0f;
    std::atomic<float> progress { 0.0f };
    const VerifyResult v = verifyWhole(p, *capture, *analysis, *settings, true, nullptr, &progress, false);
    ASSERT_TRUE(v.ok);
    EXPECT_TRUE(v.corrected);
    EXPECT_GT(v.gain, p.li.gain + 0.5f);
    EXPECT_TRUE(v.analysis.valid);
    EXPECT_NEAR(v.analysis.integrated, -9.0f, 0.3f);
    EXPECT_LE(v.analysis.truePeak, -1.0f + 0.05f);
    EXPECT_NEAR(v.analysis.duration, 60.0f, 0.01f);
    EXPECT_EQ(v.limitCurve.size(), 60u);
    EXPECT_GT(v.limitAvg, 0.0f);
    EXPECT_FLOAT_EQ(progress.load(), 1.0f);

    // A capture of 2.9 s is refused at once.
    Capture shortOne;
    shortOne.sampleRate = capture->sampleRate;
    shortOne.left.assign(capture->left.begin(), capture->left.begin() + static_cast<long>(2.9 * capture->sampleRate));
    shortOne.right.assign(capture->right.begin(), capture->right.begin() + static_cast<long>(2.9 * capture->sampleRate));
    const VerifyResult refused = verifyWhole(plan->params, shortOne, *analysis, *settings, true, nullptr, nullptr, true);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.cancelled);
    EXPECT_EQ(refused.gain, plan->params.li.gain);
}

} // namespace
} // namespace lt
