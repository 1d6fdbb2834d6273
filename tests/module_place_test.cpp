// Every module the solve set earns its place on the figures a line can quote:
// on a synthetic kick over a held bass, a Clipper the solve drove into the
// kick's hits pushes the kick under its range and is taken out, with its
// figures in the words; the same Clipper set by hand, the Limiter's GAIN (the
// price of the target) and a kick left inside its range keep the chain as it
// is, and nothing is measured again.

#include "solver/Render.h"
#include "solver/SolveStages.h"
#include "support/Signals.h"
#include "support/SolveRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lt
{
namespace
{

// Fourteen seconds of a 120 BPM kick at 50 Hz over a bass note held at 45 Hz,
// and a little noise above so every band has something in it.
Capture kickOverBass()
{
    Capture c = test::silence(48000.0, 14.0);
    test::addKicks(c, 120.0, 50.0, 0.5);
    test::addSine(c, 45.0, 0.12);
    test::addNoise(c, 0.01, 7u, true);
    return c;
}

struct Case
{
    const char* name;
    float clipDrive;   // dB into the Clipper; 0 leaves it off
    bool clipByHand;   // the Clipper's values are the user's
    float limGain;     // the Limiter's GAIN
    float mixOverP10;  // the whole mix's kick figure over the genre's P10
    bool turned;       // the Clipper is taken out
};

TEST(ModulePlace, AModuleThatPushesTheKickUnderItsRangeIsTakenOut)
{
    const Case cases[] = {
        // The mix's kick just inside its range: the Clipper pushes it under.
        { "clipper set by the solve", 12.0f, false, -6.0f, 0.2f, true },
        { "clipper set by hand", 12.0f, true, -6.0f, 0.2f, false },
        // The Limiter holding the hits down is what the target costs: the
        // guide names that trade, the plan keeps it.
        { "limiter's gain", 0.0f, false, 12.0f, 0.2f, false },
        // A Clipper touching only the tips of the hits: the kick stays inside
        // its range, and nothing else moves by a step.
        { "clipper on the tips", 1.0f, false, -6.0f, 12.0f, false },
    };
    const Capture audio = kickOverBass();
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        test::SolveRig r;
        r.full.sampleRate = audio.sampleRate;
        r.full.kickValid = true;
        r.full.kickHz = 50.0f;
        AllP& p = r.plan.params;
        for (int m = 0; m < kNumModules; ++m)
            p.on[m] = false;
        p.on[7] = true;
        p.li.gain = k.limGain;
        if (k.clipDrive > 0.0f)
        {
            p.on[6] = true;
            p.cl.drive = k.clipDrive;
            Finding f;
            f.kind = Kind::peaks;
            f.mod = 6;
            f.amount = 1.0f;
            f.applied = k.clipDrive;
            f.handSet = k.clipByHand;
            f.did = "Drive " + juce::String(k.clipDrive, 1) + " dB";
            r.plan.findings.push_back(f);
        }
        const float p10 = kInsightStd[clampGenre(r.s.genre)][InsightMetric::kickOverBass].p10;
        r.s.mixFigures.known[InsightMetric::kickOverBass] = true;
        r.s.mixFigures.value[InsightMetric::kickOverBass] = p10 + k.mixOverP10;

        Ctx& ctx = r.c();
        ctx.excerpt = &audio;
        ctx.threads = 2;
        SolveLocals locals;
        measureCredit(ctx, locals);
        measureFigureCredit(ctx, locals);
        ASSERT_TRUE(r.plan.credit.figuresKnown);
        int remeasured = 0;
        const bool acted = modulesEarnTheirPlace(ctx, locals, [&] { ++remeasured; });

        EXPECT_EQ(acted, k.turned);
        EXPECT_EQ(remeasured, k.turned ? 1 : 0);
        EXPECT_EQ(p.on[6], k.clipDrive > 0.0f && !k.turned);
        EXPECT_TRUE(p.on[7]);
        EXPECT_FLOAT_EQ(p.li.gain, k.limGain);
        if (const Finding* f = r.find(Kind::peaks))
        {
            EXPECT_EQ(f->dropped, k.turned);
            if (k.turned)
            {
                // Its words name the figure and the two renders it was judged on.
                EXPECT_TRUE(f->did.startsWith("Taken out: it would push the kick's hits against the held bass "))
                    << f->did;
                EXPECT_TRUE(f->did.contains("(on the loudest part: ") && f->did.contains(" with it, ")
                            && f->did.contains(" without it)"))
                    << f->did;
            }
            else
                EXPECT_TRUE(f->did.startsWith("Drive ")) << f->did;
        }
    }
}

} // namespace
} // namespace lt
