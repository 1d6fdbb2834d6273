// A master checked again after a module is switched off says what holds it
// now: the GAIN was set for the chain before the change and is kept, not aimed
// again; how far it lands from the target; and, where the master is no louder
// than the mix, what takes the headroom. No reason of the chain before (a
// HOLD QUALITY stop that chain met) is quoted for the chain that plays.
// Screenshots: build/screens/recheck/.

#include "analysis/Analyse.h"
#include "analysis/Insight.h"
#include "assistant/Verification.h"
#include "state/StoredLanding.h"
#include "solver/Solve.h"

#include "support/MeasuredMix.h"
#include "support/ProcessorHarness.h"
#include "support/Screens.h"
#include "support/SyntheticMix.h"
#include "support/WorkerWait.h"

#include "ui/Panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace
{
juce::uint32 gNow = 700000;

juce::uint32 testClock()
{
    return gNow;
}

void tick(LumentraceProcessor& p, int n = 1)
{
    for (int i = 0; i < n; ++i)
    {
        gNow += 70;
        p.timerCallback();
    }
}

std::string utf8(const juce::String& s)
{
    return s.toStdString();
}

juce::String loudnessDid(LumentraceProcessor& p)
{
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    for (const auto& f : p.assistant.findings)
        if (f.kind == lt::Kind::loudness)
            return f.did;
    return {};
}

// A mix measured, solved and applied as a dropped one is, its worker stopped
// so that each check is made here, as the worker makes it.
struct Rig
{
    std::unique_ptr<LumentraceProcessor> p = lt::test::makeProcessor();
    lt::Capture mix;
    lt::Analysis analysis;

    Rig(const lt::Capture& capture, int style, float target, bool hold = true, int genre = -1)
    {
        p->assistant.clockMs = &testClock;
        EXPECT_TRUE(lt::test::stopWorker(*p));
        p->setRateAndBufferSizeDetails(48000.0, 512);
        p->prepareToPlay(48000.0, 512);
        mix = capture;
        analysis = lt::analyse(mix, false);
        EXPECT_TRUE(analysis.valid);
        mix.tempo = analysis.tempo;
        if (genre >= 0)
            p->assistant.setGenreInternal(genre, true, false);
        lt::test::setParam(*p, "tgt_lufs", target);
        {
            const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
            p->assistant.settings.style = style;
            p->assistant.settings.holdQuality = hold;
        }
        p->assistant.storeMixResult(lt::Capture(mix), analysis, lt::measureInsight(mix, analysis), "mix.wav");
        tick(*p);
        answerSolve();
        check(true);
    }
    ~Rig() { p->releaseResources(); }

    void answerSolve()
    {
        ASSERT_TRUE(p->assistant.reqSolve.exchange(false));
        auto plan = lt::solve(analysis, &mix, p->assistant.currentSettings(), nullptr, 0);
        {
            const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
            p->assistant.plan = plan;
        }
        p->assistant.solveDone.store(true);
        tick(*p);
    }
    // The whole-track check of the chain playing; regain: as after a plan
    // (the GAIN aimed on the whole track), else as after a change by hand.
    lt::VerifyResult check(bool regain)
    {
        p->assistant.reqVerify.store(false);
        lt::AllP chain;
        p->readParams(chain);
        lt::VerifyResult v = lt::verifyWhole(chain, mix, analysis, p->assistant.currentSettings(), regain, nullptr,
                                             nullptr, true, lt::kDefaultOrder);
        EXPECT_TRUE(v.ok);
        {
            const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
            p->assistant.verifyResult = v;
            p->assistant.verifyRendered = chain;
            p->assistant.verifyRenderedOrder = p->engine.pendingOrder.load();
            p->assistant.verifyRenderedKnown = true;
        }
        p->assistant.verifyDone.store(true);
        tick(*p, 2);
        return v;
    }
    void setSwitch(const char* id, bool on)
    {
        lt::test::setParam(*p, id, on ? 1.0f : 0.0f);
        tick(*p, 30); // the chain stands still: its check is asked for
    }
    lt::GuideItem loudnessLine()
    {
        for (const auto& item : p->assistant.guide().items)
            if (item.title == "Loudness")
                return item;
        return {};
    }
};

// The synthetic mix with a DC offset of -10 dBFS on both channels, at -18 LUFS.
lt::Capture offsetMix()
{
    lt::test::MixOptions o;
    o.seconds = 40.0;
    o.gainDb = -7.4f;
    lt::Capture c = lt::test::syntheticMix(o);
    c.whole = true;
    const float dc = std::pow(10.0f, -10.0f / 20.0f);
    for (auto* ch : { &c.left, &c.right })
        for (float& s : *ch)
            s += dc;
    return c;
}

// The synthetic mix with sharp hits over it (a loud noise burst on every
// second beat), for a clipper to shave.
lt::Capture hitsMix()
{
    lt::test::MixOptions o;
    o.seconds = 40.0;
    o.gainDb = -9.0f;
    lt::Capture c = lt::test::syntheticMix(o);
    c.whole = true;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> uni(-1.0f, 1.0f);
    const double beat = 60.0 / o.bpm;
    for (size_t i = 0; i < c.left.size(); ++i)
    {
        const double in = std::fmod(static_cast<double>(i) / c.sampleRate + beat, 2.0 * beat);
        if (in < 0.04)
        {
            const float n = uni(rng) * 1.5f * static_cast<float>(std::exp(-in * 120.0));
            c.left[i] += n;
            c.right[i] += n;
        }
    }
    return c;
}

juce::String one(float x)
{
    return juce::String(std::round(static_cast<double>(x) * 10.0) / 10.0, 1);
}
} // namespace

//==============================================================================
// A mix with a DC offset of -10 dBFS, mastered Clean with HOLD QUALITY on: the
// EQ's high-pass takes the offset out and the master is held where the loud
// parts take 2.0 dB of average limiting. With the EQ switched off and the
// master checked again at the same GAIN, the offset goes through: the loud
// parts take several dB of average limiting, and the sentence says so, with
// whose GAIN it is and what holds the master down, not the hold of the chain
// before. With the EQ back on, that chain's hold is its reason again.
TEST(RecheckWords, AnEqSwitchedOffNamesTheOffsetNotTheHoldOfTheChainBefore)
{
    Rig r(offsetMix(), 0, -9.0f);
    ASSERT_NEAR(r.analysis.integrated, -18.0f, 0.5f);
    ASSERT_NEAR(std::max(r.analysis.dcLeft, r.analysis.dcRight), -10.0f, 0.1f);
    const juce::String held = loudnessDid(*r.p);
    ASSERT_TRUE(held.contains("held so the loud parts take at most 2.0 dB of average limiting")) << utf8(held);

    r.setSwitch("eq_on", false);
    ASSERT_TRUE(r.p->assistant.reqVerify.load()) << "the changed chain is checked again";
    const lt::VerifyResult v = r.check(false);
    ASSERT_FALSE(v.corrected);
    ASSERT_GT(v.limitAvg, 2.05f) << "the offset reaches the limiter";
    const juce::String did = loudnessDid(*r.p);
    EXPECT_FALSE(did.contains("held so")) << utf8(did);
    EXPECT_TRUE(did.contains(one(v.limitAvg) + " dB average limiting on the loud parts")) << utf8(did);
    EXPECT_TRUE(did.contains("over the 2.0 dB the style allows")) << utf8(did);
    EXPECT_TRUE(did.contains(one(-9.0f - v.analysis.integrated) + " LU under the target")) << utf8(did);
    EXPECT_TRUE(did.contains("still the one set for the chain you changed")) << utf8(did);
    EXPECT_TRUE(did.contains("What holds it down: the mix's DC offset (-10.0 dBFS), which nothing in the chain takes "
                             "out"))
        << utf8(did);
    // The guide's loudness line says the same, and is short of its target.
    const lt::GuideItem line = r.loudnessLine();
    EXPECT_TRUE(line.did.endsWith(did)) << utf8(line.did);
    EXPECT_EQ(line.state, lt::GuideState::partly);

    // The face after the check: the guide page with the readout under it.
    {
        lt::ui::Panel panel(*r.p);
        panel.showPage(-1);
        for (int i = 0; i < 3; ++i)
            panel.timerCallback();
        // The loudness line opened, as a click opens it.
        const auto& items = panel.screen.guide.items;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].title == "Loudness")
                panel.screen.selectGuideItem(static_cast<int>(i));
        lt::test::paintScreen(panel, "recheck/eq-off-dc-offset");
    }

    // Back to the chain the GAIN was aimed for: its own reason again.
    r.setSwitch("eq_on", true);
    r.check(false);
    const juce::String back = loudnessDid(*r.p);
    EXPECT_TRUE(back.contains("held so the loud parts take at most 2.0 dB of average limiting")) << utf8(back);
    EXPECT_FALSE(back.contains("kept from")) << utf8(back);
}

// A master verified on its -9 LUFS target with the clipper shaving the hits:
// the clipper switched off and the master checked again at the same GAIN, it
// lands under the target, and the sentence says by how much and whose GAIN it
// plays at.
TEST(RecheckWords, AClipperSwitchedOffSaysHowFarUnderTheTarget)
{
    Rig r(hitsMix(), 2, -9.0f, false, 2);
    lt::AllP cur;
    r.p->readParams(cur);
    ASSERT_TRUE(cur.on[6]) << "the clipper shaves the hits";
    r.setSwitch("cl_on", false);
    const lt::VerifyResult v = r.check(false);
    ASSERT_GE(-9.0f - v.analysis.integrated, 0.15f) << "the limiter takes what the clipper took";
    const juce::String did = loudnessDid(*r.p);
    EXPECT_TRUE(did.startsWith("Verified on the whole track: " + one(v.analysis.integrated) + " LUFS, "
                               + one(-9.0f - v.analysis.integrated) + " LU under the target, true peak"))
        << utf8(did);
    EXPECT_TRUE(did.contains("still the one set for the chain you changed")) << utf8(did);
}

//==============================================================================
// The sentence of a check that did not aim the GAIN says whose GAIN plays and
// how far from the target it lands; past what the style allows, by how much;
// and a DC offset that fills the headroom is named as what holds it down.
TEST(RecheckWords, TheSentenceSaysWhoseGainAndHowFarFromTheTarget)
{
    lt::VerifyResult v;
    v.ok = true;
    v.analysis.valid = true;
    v.analysis.integrated = -9.64f;
    v.analysis.truePeak = -1.02f;
    v.limitAvg = 1.84f;
    v.limitMax = 4.46f;
    v.limitMaxAt = 125.0f;
    v.gain = 6.3f;
    lt::SolveSettings s;
    s.targetLufs = -9.0f;
    s.ceiling = -1.0f;
    s.style = 1; // Warm: 2.5 dB of average limiting allowed
    const juce::String figures = "true peak -1.0 dBTP, 1.8 dB average limiting on the loud parts (4.5 dB at most, at "
                                 "2:05). GAIN +6.3 dB";
    const juce::String kept = ", still the one set for the chain you changed (a change is checked at the GAIN in "
                              "force, not aimed again)";
    struct Case
    {
        const char* what;
        lt::GainOrigin origin;
        float landed, average;
        juce::String sentence;
    };
    const Case cases[] = {
        { "kept, under the target", lt::GainOrigin::kept, -9.64f, 1.84f,
          "Verified on the whole track: -9.6 LUFS, 0.6 LU under the target, " + figures + kept },
        { "kept, over the target", lt::GainOrigin::kept, -8.33f, 1.84f,
          "Verified on the whole track: -8.3 LUFS, 0.7 LU over the target, " + figures + kept },
        { "kept, on the target as printed", lt::GainOrigin::kept, -9.04f, 1.84f,
          "Verified on the whole track: -9.0 LUFS, " + figures + kept },
        { "kept, past the style's limiting", lt::GainOrigin::kept, -10.64f, 3.14f,
          "Verified on the whole track: -10.6 LUFS, 1.6 LU under the target, true peak -1.0 dBTP, 3.1 dB average "
          "limiting on the loud parts (4.5 dB at most, at 2:05), over the 2.5 dB the style allows. GAIN +6.3 dB"
              + kept },
        { "moved by hand", lt::GainOrigin::hand, -11.02f, 1.84f,
          "Verified on the whole track: -11.0 LUFS, 2.0 LU under the target, " + figures + ", as you set it" },
        { "aimed, as before", lt::GainOrigin::aimed, -9.04f, 1.84f,
          "Verified on the whole track: -9.0 LUFS, " + figures },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        lt::VerifyResult e = v;
        e.analysis.integrated = c.landed;
        e.limitAvg = c.average;
        EXPECT_EQ(lt::verifiedSentence(e, s, true, c.origin), c.sentence);
    }

    // A DC offset on the master: named with the mix's, what it takes of the
    // headroom under the ceiling, and what is left of the GAIN.
    lt::Analysis mix;
    mix.valid = true;
    mix.integrated = -18.0f;
    mix.dcLeft = -10.0f;
    mix.dcRight = -10.04f;
    lt::VerifyResult dc = v;
    dc.gain = 7.5f;
    dc.analysis.integrated = -18.04f;
    dc.analysis.dcLeft = -5.4f;
    dc.analysis.dcRight = -5.5f;
    dc.limitAvg = 7.44f;
    s.style = 0; // Clean: 2.0 dB
    EXPECT_EQ(lt::verifiedSentence(dc, s, true, lt::GainOrigin::kept, &mix),
              "Verified on the whole track: -18.0 LUFS, 9.0 LU under the target, true peak -1.0 dBTP, 7.4 dB average "
              "limiting on the loud parts (4.5 dB at most, at 2:05), over the 2.0 dB the style allows. GAIN +7.5 dB"
                  + kept
                  + ". What holds it down: the mix's DC offset (-10.0 dBFS), which nothing in the chain takes out, "
                    "stands at -5.4 dBFS on the master and takes 8.0 dB of the headroom under the -1.0 dBTP "
                    "ceiling, so the master is no louder than the mix");
    // Somewhat louder than the mix: what is left of the GAIN.
    dc.analysis.integrated = -15.44f;
    EXPECT_TRUE(lt::verifiedSentence(dc, s, true, lt::GainOrigin::kept, &mix)
                    .endsWith(", so GAIN +7.5 dB makes the master only 2.6 LU louder than the mix"))
        << utf8(lt::verifiedSentence(dc, s, true, lt::GainOrigin::kept, &mix));
    // An offset that takes under a printed dB of headroom is not named.
    dc.analysis.dcLeft = dc.analysis.dcRight = -25.0f;
    EXPECT_FALSE(lt::verifiedSentence(dc, s, true, lt::GainOrigin::kept, &mix).contains("DC offset"));
}

// What a check of each chain keeps of the GAIN last aimed: a check of the
// chain it was aimed for keeps its reason (held while still short); one of
// another chain, or at a GAIN moved by hand, keeps none and says whose it is.
// A stored landing keeps whose GAIN it is, and one that claims a reason for a
// GAIN no check aimed is refused.
TEST(RecheckWords, ALandingKnowsWhoseGainItIs)
{
    lt::Landing held;
    held.gain = 6.9f;
    held.landedLufs = -10.4f;
    held.targetLufs = -9.0f;
    held.heldBack = true;
    held.stopBy = lt::HoldStop::average;
    held.stopValue = 2.6f;
    held.stopBound = 2.0f;
    held.verified = true;
    struct Case
    {
        const char* what;
        bool sameChain;
        float gain, landed;
        bool heldBack;
        lt::GainOrigin origin;
    };
    const Case cases[] = {
        { "the same chain again", true, 6.9f, -10.5f, true, lt::GainOrigin::aimed },
        { "another chain", false, 6.9f, -11.9f, false, lt::GainOrigin::kept },
        { "another chain, louder than the target", false, 6.9f, -8.6f, false, lt::GainOrigin::kept },
        { "the GAIN moved by hand", true, 5.0f, -12.0f, false, lt::GainOrigin::hand },
        { "another chain and the GAIN moved by hand", false, 5.0f, -12.0f, false, lt::GainOrigin::hand },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        lt::VerifyResult v;
        v.ok = true;
        v.gain = c.gain;
        v.analysis.integrated = c.landed;
        const lt::Landing l = lt::verifiedLanding(held, v, -9.0f, c.sameChain);
        EXPECT_EQ(l.heldBack, c.heldBack);
        EXPECT_EQ(l.origin, c.origin);
        EXPECT_FALSE(l.corrected);
        EXPECT_EQ(l.stopBy, c.heldBack ? lt::HoldStop::average : lt::HoldStop::none);

        // Kept with the session as it is.
        lt::Landing back;
        ASSERT_EQ(lt::readStoredLanding(lt::landingText(l), back), lt::StoredLanding::accepted)
            << utf8(lt::landingText(l));
        EXPECT_EQ(back.origin, l.origin);
        EXPECT_EQ(back.heldBack, l.heldBack);
    }
    // An aimed landing is stored as it always was: nine numbers.
    juce::StringArray pieces;
    pieces.addTokens(lt::landingText(held), ",", "");
    EXPECT_EQ(pieces.size(), lt::kLandingValues);
    // Whose GAIN, with a hold or a correction it cannot have, or no whose at all.
    lt::Landing out;
    const juce::String base = "6.900,-11.900,-9.000,0.000,0.000,0.000,0.000,0.000,1.000";
    EXPECT_EQ(lt::readStoredLanding(base + ",1.000", out), lt::StoredLanding::accepted);
    EXPECT_EQ(out.origin, lt::GainOrigin::kept);
    EXPECT_EQ(lt::readStoredLanding(base + ",3.000", out), lt::StoredLanding::refused);
    EXPECT_EQ(lt::readStoredLanding("6.900,-11.900,-9.000,0.000,0.000,0.000,0.000,1.000,1.000,1.000", out),
              lt::StoredLanding::refused)
        << "corrected, yet kept from another chain";
    EXPECT_EQ(lt::readStoredLanding("6.900,-11.900,-9.000,1.000,1.000,2.600,2.000,0.000,1.000,2.000", out),
              lt::StoredLanding::refused)
        << "held, yet moved by hand";
    EXPECT_EQ(lt::readStoredLanding("6.900,-11.900,-9.000,0.000,0.000,0.000,0.000,0.000,0.000,1.000", out),
              lt::StoredLanding::refused)
        << "kept, yet never checked";
}
