// A loud style's clipper on a mix the master turns down. Where the limiter
// alone would still idle, the clipper stays out and its line says why; where
// the mix's hits would still reach the limiter hard, the clipper stays in and
// its line gives what it spares the limiter, in the plan's own figures, not
// "a loud target" alone.

#include "analysis/Analyse.h"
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

TEST(TurnedDownClipper, StaysOutWhereTheLimiterIdlesAndSaysWhatItSparesWhereNot)
{
    struct Case
    {
        const char* name;
        float lufs;
        bool dense;
        bool clipped; // the clipper plays in the plan
    };
    const Case cases[] = {
        // Limited hard already: turned down 3 LU, its peaks sit under the ceiling.
        { "dense, turned down", -6.0f, true, false },
        // Its kicks stand far over its loudness: turned down, they still reach
        // the limiter hard without the clipper.
        { "open hits, turned down", -7.5f, false, true },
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
        EXPECT_EQ(plan.params.on[6], c.clipped);
        EXPECT_FALSE(peaks->why.startsWith("A loud target")) << peaks->why;
        if (c.clipped)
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
