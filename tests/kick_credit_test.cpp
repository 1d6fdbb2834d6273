// The kick's hits against the held bass, measured with each module of the
// chain switched off: on a synthetic kick over a held bass, a Clipper
// clamping down on the hits is found by switching it off, the modules beside
// it that leave the hits alone are not, and a chain that does not hold the
// hits down renders nothing more.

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

struct KickRig : test::SolveRig
{
    Capture audio = kickOverBass();

    KickRig()
    {
        full.sampleRate = audio.sampleRate;
        full.kickValid = true;
        full.kickHz = 50.0f;
        plan.params.on[8] = false;
        for (int m = 0; m < 8; ++m)
            plan.params.on[m] = false;
    }

    // The credit of the plan as it stands, then the kick's figures, as the
    // solve measures them at its end.
    const ToneCredit& measure()
    {
        Ctx& ctx = c();
        ctx.excerpt = &audio;
        ctx.threads = 2;
        SolveLocals locals;
        measureCredit(ctx, locals);
        detail::solverWork().reset();
        measureFigureCredit(ctx, locals);
        renders = detail::solverWork().renders.load();
        return plan.credit;
    }

    // A gentle top shelf (nothing at 50 Hz) and the Limiter idle 6 dB under
    // the kick's peaks: neither holds the hits down.
    void gentleChain()
    {
        AllP& p = plan.params;
        p.on[1] = true;
        p.eq.hs_g = -1.0f;
        p.eq.hs_f = 10000.0f;
        p.on[7] = true;
        p.li.gain = -6.0f;
    }

    long renders = 0;
};

float shown(float x)
{
    return std::round(x * 10.0f) / 10.0f;
}

TEST(KickCredit, TheModuleThatHoldsTheHitsDownIsFoundBySwitchingItOff)
{
    KickRig r;
    r.gentleChain();
    // The Clipper driven 12 dB into the kick's peaks.
    r.plan.params.on[6] = true;
    r.plan.params.cl.drive = 12.0f;

    const ToneCredit& c = r.measure();
    ASSERT_TRUE(c.kickKnown);
    // The chain holds the hits down by more than the step...
    EXPECT_LE(shown(c.kickWith), shown(c.kickMix) - 3.0f) << c.kickMix << " -> " << c.kickWith;
    // ...and the Clipper off gives them back, the others off do not.
    ASSERT_TRUE(c.kickOffKnown[6]);
    EXPECT_GE(shown(c.kickOff[6]) - shown(c.kickWith), 3.0f) << c.kickOff[6];
    for (int m : { 1, 7 })
    {
        SCOPED_TRACE(kModName[m]);
        ASSERT_TRUE(c.kickOffKnown[m]);
        EXPECT_LT(std::abs(c.kickOff[m] - c.kickWith), 0.3f) << c.kickOff[m];
    }
    for (int m : { 0, 2, 3, 4, 5, 8 })
        EXPECT_FALSE(c.kickOffKnown[m]) << kModName[m]; // off: nothing to switch off
    // One render for each module but the last (the last off is the output
    // of the one before it).
    EXPECT_EQ(r.renders, 2);
}

TEST(KickCredit, AChainThatLeavesTheHitsAloneRendersNothingMore)
{
    KickRig r;
    r.gentleChain();

    const ToneCredit& c = r.measure();
    ASSERT_TRUE(c.kickKnown);
    EXPECT_LT(std::abs(c.kickWith - c.kickMix), 0.3f) << c.kickMix << " -> " << c.kickWith;
    for (int m = 0; m < kNumModules; ++m)
        EXPECT_FALSE(c.kickOffKnown[m]) << kModName[m];
    EXPECT_EQ(r.renders, 0);
}

} // namespace
} // namespace lt
