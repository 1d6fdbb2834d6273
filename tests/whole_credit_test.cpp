// The whole track rendered with each module of a verified chain switched off
// in turn: with the EQ off the figures are the mix's own (the Limiter, under
// its ceiling, passes it as it is), with it on the held low mids stand higher
// by about what its bell lifts there; modules off or not asked for are not
// rendered, and nothing of it replaces the master kept for export.

#include "analysis/Analyse.h"
#include "analysis/Insight.h"
#include "assistant/WholeTrackCredit.h"
#include "solver/Solve.h"
#include "solver/VerifiedMaster.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// An insight whose only figures are those given (metric, value).
Insight figures(std::initializer_list<std::pair<int, float>> values)
{
    Insight i;
    i.valid = true;
    for (const auto& [metric, value] : values)
    {
        i.measured[metric] = true;
        i.metric[metric] = value;
    }
    return i;
}

Problem problemOn(int metric, bool high, float measured)
{
    Problem p;
    p.kind = ProblemKind::mud;
    p.metric = metric;
    p.high = high;
    p.measured = measured;
    return p;
}

// The renders the credit of the figures a master made worse asks for, in
// turn, each as the modules it switches off ("7" the Limiter alone).
TEST(WholeCredit, LimiterFirstAndTheOthersOnlyWhereItDoesNotGiveEveryFigureBack)
{
    constexpr int mud = InsightMetric::mud, spread = InsightMetric::loudSpread;
    struct Case
    {
        const char* name;
        std::vector<Problem> onMaster;  // the master's report: its figure measured on the master
        std::vector<Problem> onMix;     // the mix's report: its figure measured on the mix
        Insight mix, master, limiterOff;
        bool limiterOn;
        bool limiterRendered;            // the Limiter's render comes back measured
        std::vector<std::string> renders;
    };
    const Case cases[] = {
        { "the Limiter off gives the mix's low mids back", { problemOn(mud, true, 3.5f) }, {},
          figures({ { mud, 2.0f } }), figures({ { mud, 3.5f } }), figures({ { mud, 2.2f } }), true, true, { "7" } },
        { "and past them", { problemOn(mud, true, 3.5f) }, {}, figures({ { mud, 2.0f } }),
          figures({ { mud, 3.5f } }), figures({ { mud, 0.8f } }), true, true, { "7" } },
        { "a figure low when it is the problem", { problemOn(spread, false, 2.0f) }, {}, figures({ { spread, 3.4f } }),
          figures({ { spread, 2.0f } }), figures({ { spread, 3.1f } }), true, true, { "7" } },
        { "half of it back: a step short of the mix's", { problemOn(mud, true, 3.5f) }, {},
          figures({ { mud, 2.0f } }), figures({ { mud, 3.5f } }), figures({ { mud, 3.0f } }), true, true,
          { "7", "0 1 3" } },
        { "within a step of the mix's, but back by less than the step", { problemOn(mud, true, 2.6f) }, {},
          figures({ { mud, 2.0f } }), figures({ { mud, 2.6f } }), figures({ { mud, 2.2f } }), true, true,
          { "7", "0 1 3" } },
        { "one figure back, another not", { problemOn(mud, true, 3.5f), problemOn(spread, false, 2.0f) }, {},
          figures({ { mud, 2.0f }, { spread, 3.4f } }), figures({ { mud, 3.5f }, { spread, 2.0f } }),
          figures({ { mud, 2.0f }, { spread, 2.1f } }), true, true, { "7", "0 1 3" } },
        { "a line of the mix's report the master made worse, not given back", { problemOn(mud, true, 3.5f) },
          { problemOn(spread, false, 3.4f) }, figures({ { mud, 2.0f }, { spread, 3.4f } }),
          figures({ { mud, 3.5f }, { spread, 2.0f } }), figures({ { mud, 2.0f }, { spread, 2.1f } }), true, true,
          { "7", "0 1 3" } },
        { "a figure worse by less than the step asks nothing of the Limiter",
          { problemOn(mud, true, 3.5f), problemOn(spread, false, 3.1f) }, {},
          figures({ { mud, 2.0f }, { spread, 3.4f } }), figures({ { mud, 3.5f }, { spread, 3.1f } }),
          figures({ { mud, 2.0f }, { spread, 3.1f } }), true, true, { "7" } },
        { "the Limiter's render not measured", { problemOn(mud, true, 3.5f) }, {}, figures({ { mud, 2.0f } }),
          figures({ { mud, 3.5f } }), figures({ { mud, 2.0f } }), true, false, { "7", "0 1 3" } },
        { "no Limiter playing", { problemOn(mud, true, 3.5f) }, {}, figures({ { mud, 2.0f } }),
          figures({ { mud, 3.5f } }), figures({ { mud, 2.0f } }), false, true, { "0 1 3" } },
    };
    for (const auto& c : cases)
    {
        AllP verified;
        for (auto& on : verified.on)
            on = false;
        verified.on[0] = verified.on[1] = verified.on[3] = true;
        verified.on[7] = c.limiterOn;
        verified.on[8] = true; // the Dither is never rendered
        ProblemReport master, mix;
        master.valid = mix.valid = true;
        master.problems = c.onMaster;
        mix.problems = c.onMix;

        std::vector<std::string> asked;
        const CreditRenders render = [&](const bool (&which)[kNumModules]) {
            WholeCredit w;
            std::string modules;
            for (int m = 0; m < kNumModules; ++m)
            {
                if (!which[m])
                    continue;
                if (!modules.empty())
                    modules += ' ';
                modules += std::to_string(m);
                w.known[m] = m != 7 || c.limiterRendered;
                w.without[m] = m == 7 ? c.limiterOff : c.master;
            }
            asked.push_back(modules);
            return w;
        };
        const WholeCredit credit =
            creditWhereWorse(figuresMadeWorse(master, mix, c.mix, c.master), verified, render);
        EXPECT_EQ(asked, c.renders) << c.name;
        // Whatever was rendered comes back, the Limiter's render with the others'.
        for (int m : { 0, 1, 3 })
            EXPECT_EQ(credit.known[m], c.renders.back() != "7") << c.name << " " << kModName[m];
        EXPECT_EQ(credit.known[7], c.limiterOn && c.limiterRendered) << c.name;
        EXPECT_FALSE(credit.known[8]) << c.name;
    }
}

// The master a verification keeps for export holds the track and no more:
// not the room its renders needed for their sections.
TEST(WholeCredit, KeptMasterHoldsTheTrackAlone)
{
    const Capture mix = noiseAndKicks();
    const Analysis a = analyse(mix, false);
    ASSERT_TRUE(a.valid);
    AllP p;
    for (auto& on : p.on)
        on = false;
    p.on[1] = true;
    p.eq.bg[0] = 3.0f;
    p.on[7] = true;
    SolveSettings s;
    keepVerifiedMasters(true);
    for (int threads : { 1, 4 })
    {
        const VerifyResult v = verifyWhole(p, mix, a, s, true, nullptr, nullptr, false, kDefaultOrder, threads);
        ASSERT_TRUE(v.ok);
        const VerifiedMaster kept = lastVerifiedMaster();
        ASSERT_NE(kept.audio, nullptr);
        EXPECT_EQ(kept.audio->left.size(), mix.left.size()) << threads;
        EXPECT_EQ(kept.audio->left.capacity(), kept.audio->left.size()) << threads;
        EXPECT_EQ(kept.audio->right.capacity(), kept.audio->right.size()) << threads;
    }
    keepVerifiedMasters(false);
}

} // namespace
} // namespace lt
