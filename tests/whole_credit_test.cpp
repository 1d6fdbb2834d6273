// The whole track rendered with each module of a verified chain switched off
// in turn: with the EQ off the figures are the mix's own (the Limiter, under
// its ceiling, passes it as it is), with it on the held low mids stand higher
// by about what its bell lifts there; modules off or not asked for are not
// rendered, and nothing of it replaces the master kept for export.

#include "analysis/Analyse.h"
#include "analysis/Insight.h"
#include "solver/Solve.h"
#include "solver/SolveStages.h"
#include "solver/VerifiedMaster.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lt
{
namespace
{

// Twenty seconds of noise under a 120 BPM kick, every second a loud one.
Capture noiseAndKicks()
{
    Capture c = test::silence(48000.0, 20.0);
    test::addNoise(c, 0.05, 11u, true);
    test::addKicks(c, 120.0, 55.0, 0.4);
    return c;
}

TEST(WholeCredit, EachModuleOffGivesTheFiguresWithoutIt)
{
    const Capture mix = noiseAndKicks();
    const Analysis a = analyse(mix, false);
    ASSERT_TRUE(a.valid);
    const Insight own = measureInsight(mix, a);
    ASSERT_TRUE(own.valid);
    ASSERT_TRUE(own.measured[InsightMetric::mud]);

    AllP p;
    for (auto& on : p.on)
        on = false;
    p.on[1] = true;
    p.eq.bg[0] = 6.0f;
    p.eq.bf[0] = 350.0f;
    p.eq.bq[0] = 0.7f;
    p.on[7] = true;
    p.li.gain = 0.0f;
    SolveSettings s;

    keepVerifiedMasters(true);
    const VerifyResult master = verifyWhole(p, mix, a, s, false, nullptr, nullptr, true, kDefaultOrder, 2);
    ASSERT_TRUE(master.ok);
    ASSERT_TRUE(master.insight.valid);

    bool every[kNumModules];
    std::fill(std::begin(every), std::end(every), true);
    const WholeCredit credit = creditOnWholeTrack(p, mix, a, s, every, nullptr, kDefaultOrder, 2);
    for (int m = 0; m < kNumModules; ++m)
        EXPECT_EQ(credit.known[m], m == 1 || m == 7) << kModName[m];

    // Without the EQ: the mix's own low mids, to the rounding of a figure.
    const float off = credit.without[1].metric[InsightMetric::mud];
    EXPECT_NEAR(off, own.metric[InsightMetric::mud], 0.1f);
    // With it: higher by about the bell's lift over 250-500 Hz (+4.5 to +6 dB
    // there, against a level of the whole spectrum it lifts a little too).
    const float lift = master.insight.metric[InsightMetric::mud] - off;
    EXPECT_GT(lift, 1.5f);
    EXPECT_LT(lift, 6.0f);
    // The tonal picture without the EQ: the mix's own, band by band; with it,
    // the band of the bell stands higher by much of its lift.
    static constexpr float kNoDelta[kNumBands] = {};
    const EqShape mixTone = eqShape(s, a, kNoDelta);
    const EqShape masterTone = eqShape(s, master.analysis, kNoDelta);
    int bell = 0;
    for (int k = 0; k < kNumBands; ++k)
    {
        EXPECT_NEAR(credit.tone[1][k], mixTone.s[k], 0.1f) << kBandHz[k] << " Hz";
        if (std::abs(std::log2(kBandHz[k] / 350.0f)) < std::abs(std::log2(kBandHz[bell] / 350.0f)))
            bell = k;
    }
    EXPECT_GT(masterTone.s[bell] - credit.tone[1][bell], 1.5f) << kBandHz[bell] << " Hz";
    // Without the Limiter, which held nothing here: the master's figures.
    EXPECT_NEAR(credit.without[7].metric[InsightMetric::mud], master.insight.metric[InsightMetric::mud],
                0.1f);

    // The master kept for export is still the verified chain's.
    const VerifiedMaster kept = lastVerifiedMaster();
    EXPECT_TRUE(kept.params.on[1]);
    EXPECT_TRUE(kept.params.on[7]);

    // Only the modules asked for are rendered.
    bool eqOnly[kNumModules] = {};
    eqOnly[1] = true;
    const WholeCredit one = creditOnWholeTrack(p, mix, a, s, eqOnly, nullptr, kDefaultOrder, 2);
    EXPECT_TRUE(one.known[1]);
    EXPECT_FALSE(one.known[7]);
    keepVerifiedMasters(false);
}

} // namespace
} // namespace lt
