// End to end on a synthetic minute of electronic music (a kick, a bass line
// with a booming note, a harsh held band, a pad and some bass in the side):
// the analysis is solved into a plan, the plan's render lands on the loudness
// target under the ceiling (measured with libebur128), every module explains
// itself, and the plan is verified on the whole track.

#include "analysis/Analyse.h"
#include "solver/Excerpt.h"
#include "solver/Render.h"
#include "solver/Solve.h"
#include "solver/SolveStages.h"
#include "solver/Texts.h"
#include "support/Ebur128Oracle.h"
#include "support/SyntheticMix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lt
{
namespace
{

const Finding* findingOf(const Plan& plan, Kind k)
{
    for (const auto& f : plan.findings)
        if (f.kind == k)
            return &f;
    return nullptr;
}

// The plan lands on the target under the ceiling: its own figures, and the
// loud excerpt rendered through it and measured independently.
void landsOnTarget(const Plan& plan, const Capture& mix, const Analysis& analysis)
{
    EXPECT_EQ(plan.targetLine, "House / Punchy / -9.0 LUFS");
    EXPECT_NEAR(plan.landedLufs, -9.0f, 0.3f);
    EXPECT_LE(plan.landedTruePeak, -1.0f + 0.01f);

    const Capture excerpt = excerptOf(mix, analysis);
    AllP p = plan.params;
    p.on[8] = false;
    std::vector<float> l, r;
    RenderStats stats;
    render(p, excerpt.left.data(), excerpt.right.data(), static_cast<int>(excerpt.left.size()), excerpt.sampleRate, l,
           r, stats, 0, 8);
    const auto rate = static_cast<unsigned>(excerpt.sampleRate);
    EXPECT_NEAR(test::ebuIntegrated(l.data(), r.data(), l.size(), rate), -9.0, 0.3);
    EXPECT_LE(test::ebuTruePeakDb(l.data(), r.data(), l.size(), rate), -1.0 + 0.05);
}

// The mix's problems are found, and every module explains itself.
void findsAndExplains(const Plan& plan)
{
    // The held 3.15 kHz band is a ring, cut by Repair.
    const Finding* ring = findingOf(plan, Kind::ring);
    ASSERT_NE(ring, nullptr);
    EXPECT_NEAR(ring->hz, 3150.0f, 40.0f);
    EXPECT_TRUE(plan.params.on[0]);
    EXPECT_TRUE(ring->hasBefore && ring->hasAfter);
    EXPECT_LT(ring->after, ring->before);
    // One measurement of the ring: the band is held through the whole minute,
    // so the loudest part's figure the cut is judged by is the figure the
    // finding quotes from the whole mix, not another measure of it (a long-
    // term spectrum's peak over its neighbours read a ring found 16 dB over
    // its surroundings as 5 dB, "already inside the range").
    EXPECT_NEAR(ring->before, ring->measured, 1.5f);
    // The side bass is made mono; glue, colour and clipper come with the style.
    const Finding* side = findingOf(plan, Kind::stereobass);
    ASSERT_NE(side, nullptr);
    EXPECT_GT(plan.params.st.mono, 20.5f);
    EXPECT_LT(side->after, side->before);
    EXPECT_NE(findingOf(plan, Kind::glue), nullptr);
    EXPECT_NE(findingOf(plan, Kind::colour), nullptr);
    EXPECT_NE(findingOf(plan, Kind::peaks), nullptr);
    // Exactly one loudness finding, the last.
    int loud = 0;
    for (const auto& f : plan.findings)
        loud += f.kind == Kind::loudness ? 1 : 0;
    EXPECT_EQ(loud, 1);
    EXPECT_EQ(plan.findings.back().kind, Kind::loudness);

    for (int m : { 0, 1, 3, 4, 5, 6 })
    {
        const juce::String& line = plan.moduleWhy[static_cast<size_t>(m)];
        EXPECT_EQ(line.startsWith("On: "), plan.params.on[m]) << m << ": " << line;
        EXPECT_TRUE(line.startsWith("On: ") || line.startsWith("Off")) << line;
    }
    EXPECT_TRUE(plan.moduleWhy[0].contains("(3.1"));
    EXPECT_TRUE(plan.moduleWhy[7].startsWith("Always on: it sets the loudness. GAIN "));
    EXPECT_FALSE(plan.params.on[8]);
}

// Verification re-aims the gain on the whole track and analyses the master;
// a capture of 2.9 s is refused.
void verifiesTheWholeTrack(const Plan& plan, const Capture& mix, const Analysis& analysis, const SolveSettings& s)
{
    // At 1 dB less gain the whole track lands under the target.
    AllP p = plan.params;
    p.li.gain -= 1.0f;
    std::atomic<float> progress { 0.0f };
    const VerifyResult v = verifyWhole(p, mix, analysis, s, true, nullptr, &progress, false);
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

    Capture shortOne;
    shortOne.sampleRate = mix.sampleRate;
    const auto keep = static_cast<std::ptrdiff_t>(2.9 * mix.sampleRate);
    shortOne.left.assign(mix.left.begin(), mix.left.begin() + keep);
    shortOne.right.assign(mix.right.begin(), mix.right.begin() + keep);
    const VerifyResult refused = verifyWhole(plan.params, shortOne, analysis, s, true, nullptr, nullptr, true);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.cancelled);
    EXPECT_EQ(refused.gain, plan.params.li.gain);
}

// One test, so that the minute-long mix is solved once (CTest runs every test
// in its own process).
TEST(EndToEnd, SolveRenderExplainAndVerifyAMinuteOfMusic)
{
    test::MixOptions o;
    o.seconds = 60.0;
    const Capture mix = test::syntheticMix(o);
    const Analysis analysis = analyse(mix, false);
    ASSERT_TRUE(analysis.valid);
    SolveSettings s;
    s.genre = 0;           // House
    s.style = 2;           // Punchy
    s.targetLufs = -9.0f;
    s.holdQuality = false; // the target binds
    const Plan plan = solve(analysis, &mix, s);
    ASSERT_TRUE(plan.listened && plan.hadAudio);

    landsOnTarget(plan, mix, analysis);
    findsAndExplains(plan);
    verifiesTheWholeTrack(plan, mix, analysis, s);
}

// A loud style's clipper on a mix the master turns down. Where the limiter
// alone would still idle, the clipper stays out and its line says why; where
// the mix's hits would still reach the limiter hard, the clipper stays in and
// its line gives what it spares the limiter, in the plan's own figures, not
// "a loud target" alone.
// The synthetic mix brought to a loudness: scaled, and where dense, pressed
// by a smooth saturation so its peaks sit little over its loudness (a mix
// limited hard before it reaches the master).
Capture loudMix(float lufs, bool dense)
{
    test::MixOptions o;
    o.seconds = 24.0;
    Capture c = test::syntheticMix(o);
    if (dense)
        for (auto* ch : { &c.left, &c.right })
            for (auto& x : *ch)
                x = std::tanh(8.0f * x);
    const auto rate = static_cast<unsigned>(c.sampleRate);
    const double now = test::ebuIntegrated(c.left.data(), c.right.data(), c.left.size(), rate);
    const auto g = static_cast<float>(std::pow(10.0, (lufs - now) / 20.0));
    for (auto* ch : { &c.left, &c.right })
        for (auto& x : *ch)
            x *= g;
    return c;
}

TEST(TurnedDownClipper, ItsLineSaysWhatItSparesTheLimiterOrWhyItStaysOut)
{
    struct Case
    {
        const char* name;
        float lufs;
        bool dense;
    };
    const Case cases[] = {
        // Limited hard already, turned down 3 LU.
        { "dense, turned down", -6.0f, true },
        // Its kicks stand far over its loudness, turned down 1.5 LU.
        { "open hits, turned down", -7.5f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Capture mix = loudMix(c.lufs, c.dense);
        const Analysis analysis = analyse(mix, false);
        ASSERT_TRUE(analysis.valid);
        ASSERT_GT(analysis.integrated, -9.0f + 0.5f);
        SolveSettings s;
        s.genre = 0; // House
        s.style = 2; // Punchy
        s.targetLufs = -9.0f;
        const Plan plan = solve(analysis, &mix, s);
        ASSERT_TRUE(plan.listened);
        const Finding* peaks = findingOf(plan, Kind::peaks);
        ASSERT_NE(peaks, nullptr);
        EXPECT_FALSE(peaks->why.startsWith("A loud target")) << peaks->why;
        if (plan.params.on[6])
        {
            EXPECT_TRUE(peaks->why.startsWith("The master turns this mix down, yet its loudest hits still come in "
                                              "over the ceiling: on the loudest part the limiter alone would take up "
                                              "to "))
                << peaks->why;
            // What the limiter is left with is the plan's own deepest reduction.
            EXPECT_TRUE(peaks->why.contains("leaves it " + fmt1(plan.limitMax) + " dB at most.")) << peaks->why;
        }
        else
        {
            EXPECT_EQ(peaks->did, juce::String(kClipperIdle));
            EXPECT_TRUE(peaks->why.endsWith("so the clipper stays out.")) << peaks->why;
            EXPECT_TRUE(plan.moduleWhy[6].startsWith("Off: the master turns this mix down")) << plan.moduleWhy[6];
            // Left out, the master still lands on the target under the ceiling.
            EXPECT_NEAR(plan.landedLufs, -9.0f, 0.3f);
            EXPECT_LE(plan.landedTruePeak, -1.0f + 0.01f);
        }
    }
}

} // namespace
} // namespace lt
