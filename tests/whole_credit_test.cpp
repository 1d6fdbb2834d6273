// The whole track rendered with each module of a verified chain switched off
// in turn: with the EQ off the figures are the mix's own (the Limiter, under
// its ceiling, passes it as it is), with it on the held low mids stand higher
// by about what its bell lifts there; modules off or not asked for are not
// rendered, and nothing of it replaces the master kept for export. The
// worker asks for these renders where a tonal move's band the master left
// further from its range, as the plan's moves play.

#include "analysis/Analyse.h"
#include "analysis/Insight.h"
#include "assistant/WholeTrackCredit.h"
#include "explain/Problems.h"
#include "solver/Recheck.h"
#include "solver/Solve.h"
#include "solver/SolveStages.h"
#include "solver/VerifiedMaster.h"
#include "support/HostRig.h"
#include "support/Signals.h"
#include "support/WorkerWait.h"

#include <gtest/gtest.h>

#include <cmath>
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

// An insight whose only figure is the low mids'.
Insight lowMids(float value)
{
    Insight i;
    i.valid = true;
    i.measured[InsightMetric::mud] = true;
    i.metric[InsightMetric::mud] = value;
    return i;
}

// Low mids measured at `measured`, typical from -1.5 to +1.5 dB.
Problem mudAt(float measured, int kind = ProblemKind::mud, int severity = 1)
{
    Problem p;
    p.kind = kind;
    p.severity = severity;
    p.metric = InsightMetric::mud;
    p.high = true;
    p.measured = measured;
    p.typicalLo = -1.5f;
    p.typicalHi = 1.5f;
    return p;
}

// The whole track is rendered again only where a guide line can read it: a
// figure the master made worse by the step and left outside its range.
TEST(WholeCredit, AskedOnlyWhereALineMadeWorseStandsOutsideItsRange)
{
    struct Case
    {
        const char* name;
        std::vector<Problem> onMaster; // the master's report (figures measured on the master)
        std::vector<Problem> onMix;    // the mix's report (figures measured on the mix)
        float mix, master;             // the low mids on the mix's and the master's insight
        bool asked;
    };
    const Case cases[] = {
        { "brought in by the master, outside the range", { mudAt(3.0f) }, {}, 1.0f, 3.0f, true },
        { "brought in, inside the range as printed", { mudAt(1.54f) }, {}, 0.5f, 1.54f, false },
        { "worse by less than the step", { mudAt(3.0f) }, {}, 2.6f, 3.0f, false },
        { "a note of the master's report", { mudAt(3.0f, ProblemKind::mud, 0) }, {}, 1.0f, 3.0f, false },
        { "the mix's line speaks for it and its figure moved back", { mudAt(3.0f) }, { mudAt(2.8f) }, 2.8f, 2.5f,
          false },
        { "the mix's line made worse and left outside", {}, { mudAt(2.0f) }, 2.0f, 3.0f, true },
        { "the mix's line made worse to the edge of its range", {}, { mudAt(1.0f) }, 1.0f, 1.5f, false },
        { "the mix's line moved the wrong way by less than the step", {}, { mudAt(2.0f) }, 2.0f, 2.4f, false },
        // 0.42 dB apart, printed +2.0 -> +2.5: the step the line shows.
        { "the mix's line made worse by the step as printed", {}, { mudAt(2.04f) }, 2.04f, 2.46f, true },
    };
    for (const auto& c : cases)
    {
        ProblemReport master, mix;
        master.valid = mix.valid = true;
        master.problems = c.onMaster;
        mix.problems = c.onMix;
        EXPECT_EQ(wholeCreditCanBeAsked(master, mix, lowMids(c.mix), lowMids(c.master)), c.asked) << c.name;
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

// A tonal finding's band the master pushed a step further out of its range,
// with no problem's figure asking: the worker renders the whole track with
// each module off, reading the plan's moves as they play. The low region is
// pushed 8 dB away from the typical balance by the EQ's low shelf.
TEST(WholeCredit, AToneTheMasterPushedOutIsRenderedWithEachModuleOff)
{
    auto mix = std::make_shared<Capture>(noiseAndKicks());
    const Analysis a = analyse(*mix, false);
    ASSERT_TRUE(a.valid);
    SolveSettings s;
    Finding low;
    low.kind = Kind::low;
    low.mod = 1;
    low.title = "Low end";
    static constexpr float kNoDelta[kNumBands] = {};
    const int band = toneBandOf(low, a, s);
    const float own = eqShape(s, a, kNoDelta).s[band];
    low.measured = own;
    for (const bool withTheMove : { true, false })
    {
        SCOPED_TRACE(withTheMove ? "the plan holds the low move" : "no tonal move in the plan");
        test::Rig rig(48000.0, 512);
        auto& p = *rig.proc;
        rig.set("eq_on", 1.0f);
        rig.set("eq_ls_g", own >= 0.0f ? 8.0f : -8.0f);
        {
            const ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
            p.assistant.heardCapture = mix;
            p.assistant.analysis = a;
            // The mix's problem figures unmeasured: only the tone can ask.
            p.assistant.insight = Insight {};
            p.assistant.findings.clear();
            if (withTheMove)
                p.assistant.findings.push_back(low);
        }
        p.assistant.insightValid.store(true);
        p.assistant.haveCapture.store(true);
        p.assistant.reqVerify.store(true);
        p.assistant.wakeEvent.signal();
        ASSERT_TRUE(test::waitFor([&p] { return p.assistant.verifyDone.load(); }, 120.0));
        const ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        ASSERT_TRUE(p.assistant.verifyResult.ok);
        if (withTheMove)
        {
            ASSERT_NE(p.assistant.verifyResult.wholeCredit, nullptr);
            EXPECT_TRUE(p.assistant.verifyResult.wholeCredit->known[1]) << "the EQ off";
            EXPECT_NEAR(p.assistant.verifyResult.wholeCredit->tone[1][band], own, 0.3f)
                << "with the EQ off the band is the mix's own";
        }
        else
            EXPECT_EQ(p.assistant.verifyResult.wholeCredit, nullptr);
    }
}

} // namespace
} // namespace lt
