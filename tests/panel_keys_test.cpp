// The panel's keys and the screen's callbacks: A/B and its blind-test menu,
// snapshots and their menu, TO TARGET and the meter reset, the monitoring
// and page keys, a problem's fix and a guide item.

#include "support/ParamSpy.h"
#include "support/ProcessorHarness.h"
#include "support/Screens.h"
#include "support/WorkerWait.h"
#include "ui/Panel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using lt::test::ParamSpy;
using lt::ui::Panel;

namespace
{
struct KeyRig
{
    std::unique_ptr<LumentraceProcessor> proc = lt::test::makeProcessor();
    std::unique_ptr<Panel> panel;

    KeyRig()
    {
        proc->prepareToPlay(48000.0, 512);
        lt::test::stopWorker(*proc);
        panel = std::make_unique<Panel>(*proc);
        panel->stopTimer();
    }
    ~KeyRig()
    {
        panel.reset();
        proc->releaseResources();
    }
    float plain(const char* id) const { return proc->apvts.getRawParameterValue(id)->load(); }
};

const lt::ui::MenuEntry* entry(const std::vector<lt::ui::MenuEntry>& menu, int id)
{
    for (const auto& e : menu)
        if (!e.header && e.id == id)
            return &e;
    return nullptr;
}

lt::test::Stereo tone(int samples, float amp)
{
    lt::test::Stereo s;
    s.l.resize(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
        s.l[static_cast<size_t>(i)] = amp * std::sin(2.0f * juce::MathConstants<float>::pi * 1000.0f * static_cast<float>(i) / 48000.0f);
    s.r = s.l;
    return s;
}
} // namespace

TEST(PanelKeys, AbCompareAndBlindTest)
{
    KeyRig rig;
    auto& p = *rig.proc;
    auto& f = *rig.panel;

    // COMPARE from off: A/B on, on the flipped side.
    f.pressCompare();
    EXPECT_TRUE(p.engine.abActive.load());
    EXPECT_TRUE(p.engine.abFlip.load());
    f.pressCompare();
    EXPECT_TRUE(p.engine.abActive.load());
    EXPECT_FALSE(p.engine.abFlip.load());

    // Reveal is greyed out without a blind test.
    auto menu = f.abMenu();
    ASSERT_NE(entry(menu, 1), nullptr);
    ASSERT_NE(entry(menu, 2), nullptr);
    EXPECT_EQ(entry(menu, 2)->text, "Reveal");
    EXPECT_FALSE(entry(menu, 2)->enabled);
    EXPECT_FALSE(entry(menu, 1)->ticked);

    // Starting a test from A/B off switches A/B on and hides the sides.
    p.engine.abActive.store(false);
    f.abMenuResult(1);
    EXPECT_TRUE(p.engine.blindTest.load());
    EXPECT_TRUE(p.engine.abActive.load());
    menu = f.abMenu();
    EXPECT_TRUE(entry(menu, 1)->ticked);
    EXPECT_TRUE(entry(menu, 2)->enabled);
    f.timerCallback();
    lt::test::paintScreen(f, "keys/blind-test");
    f.abMenuResult(2);
    EXPECT_FALSE(entry(f.abMenu(), 2)->enabled) << "after the reveal";

    // Every new test draws its hidden side afresh; both sides turn up.
    bool seen[2] = { false, false };
    for (int i = 0; i < 64; ++i)
    {
        f.abMenuResult(1); // off
        f.abMenuResult(1); // on again
        seen[p.engine.blindSwap.load() ? 1 : 0] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]);

    // A plain A/B press during a test ends everything.
    p.engine.abFlip.store(true);
    f.pressAb(false);
    EXPECT_FALSE(p.engine.abActive.load());
    EXPECT_FALSE(p.engine.abFlip.load());
    EXPECT_FALSE(p.engine.blindTest.load());
    f.pressAb(false);
    EXPECT_TRUE(p.engine.abActive.load());
}

TEST(PanelKeys, SnapshotsStoreRecallAndMenu)
{
    KeyRig rig;
    auto& p = *rig.proc;
    auto& f = *rig.panel;

    // An empty slot stores.
    ASSERT_FALSE(p.engine.snaps[0].stored.load());
    auto menu = f.snapMenu(0);
    EXPECT_FALSE(entry(menu, 2)->enabled) << "Clear on an empty slot";
    EXPECT_TRUE(entry(menu, 1)->enabled);
    f.pressSnap(0, false, false);
    EXPECT_TRUE(p.engine.snaps[0].stored.load());
    EXPECT_EQ(f.help.title, "SNAPSHOT A");
    EXPECT_EQ(f.help.value, "stored");
    EXPECT_TRUE(entry(f.snapMenu(0), 2)->enabled);

    // A stored slot recalls; Shift stores over it.
    lt::test::setParam(p, "li_gain", 4.0f);
    f.pressSnap(0, false, false);
    EXPECT_NEAR(rig.plain("li_gain"), 0.0f, 1e-4f) << "recalled";
    lt::test::setParam(p, "li_gain", 4.0f);
    f.help.title = {};
    f.pressSnap(0, true, false);
    EXPECT_EQ(f.help.title, "SNAPSHOT A");
    lt::test::setParam(p, "li_gain", 1.0f);
    f.pressSnap(0, false, false);
    EXPECT_NEAR(rig.plain("li_gain"), 4.0f, 1e-4f);

    // STORE armed: stores once and disarms.
    f.pressStore();
    ASSERT_TRUE(f.storeArmed);
    lt::test::setParam(p, "li_gain", 2.0f);
    f.pressSnap(0, false, false);
    EXPECT_FALSE(f.storeArmed);
    lt::test::setParam(p, "li_gain", 5.0f);
    f.pressSnap(0, false, false);
    EXPECT_NEAR(rig.plain("li_gain"), 2.0f, 1e-4f);

    // The menu never touches STORE; its results store and clear.
    f.pressStore();
    f.snapMenu(1);
    f.snapMenuResult(1, 1);
    EXPECT_TRUE(f.storeArmed);
    EXPECT_TRUE(p.engine.snaps[1].stored.load());
    f.snapMenuResult(1, 2);
    EXPECT_FALSE(p.engine.snaps[1].stored.load());
    f.snapMenuResult(1, 0);
    EXPECT_FALSE(p.engine.snaps[1].stored.load());
    EXPECT_TRUE(f.storeArmed);
    f.pressStore();
    EXPECT_FALSE(f.storeArmed);
}

TEST(PanelKeys, ToTargetArithmetic)
{
    struct Case
    {
        float x, gain;
    };
    const Case cases[] = { { 3.0f + -9.0f - -14.0f, 8.0f }, { 30.0f, 24.0f }, { -15.0f, -12.0f },
                           { 3.25f, 3.3f },                 { -11.96f, -12.0f }, { -12.0f, -12.0f },
                           { -3.26f, -3.3f },               { 24.04f, 24.0f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(lt::ui::toTargetGain(c.x), c.gain) << c.x;
}

TEST(PanelKeys, ToTargetCorrectsTheGainAndResetsTheMeters)
{
    KeyRig rig;
    auto& p = *rig.proc;
    auto& f = *rig.panel;

    // Nothing measured: only a message.
    {
        ParamSpy spy(p);
        f.pressToTarget(false);
        EXPECT_EQ(f.help.value, "nothing measured");
        EXPECT_TRUE(spy.events.empty());
    }

    lt::test::runBlocks(p, tone(48000 * 4, 0.3f), 512);
    const float integrated = p.engine.outLoudness.integrated();
    ASSERT_GT(integrated, -70.0f);
    lt::test::setParam(p, "tgt_lufs", -9.0f);
    const float before = rig.plain("li_gain");

    // Shift: the meters only.
    {
        ParamSpy spy(p);
        f.pressToTarget(true);
        EXPECT_EQ(f.help.title, "METERS");
        EXPECT_EQ(f.help.value, "reset");
        EXPECT_TRUE(spy.events.empty()) << "Shift-TO TARGET never changes the gain";
        EXPECT_FLOAT_EQ(rig.plain("li_gain"), before);
    }

    // After the press the histograms start again: a quieter tone played
    // afterwards is no longer gated against the loud one before it.
    const auto quiet = tone(48000 * 4, 0.05f);
    lt::test::runBlocks(p, quiet, 512);
    EXPECT_LT(p.engine.outLoudness.integrated(), integrated - 8.0f);

    // The correction, as one gesture; the same press again changes nothing but still resets.
    lt::test::setParam(p, "li_gain", 0.0f);
    const float i2 = p.engine.outLoudness.integrated();
    ParamSpy spy(p);
    f.pressToTarget(false);
    const float x = 0.0f + -9.0f - i2;
    EXPECT_NEAR(rig.plain("li_gain"), std::round(std::clamp(x, -12.0f, 24.0f) * 10.0f) / 10.0f, 1e-3f);
    EXPECT_EQ(spy.gestures(), 1);
    EXPECT_TRUE(spy.wellFormed());
    EXPECT_TRUE(p.engine.resetMeters.load()) << "the audio thread restarts its sums";
    EXPECT_LT(p.engine.outLoudness.integrated(), -70.0f);
}

TEST(PanelKeys, MonitoringAndPageKeys)
{
    KeyRig rig;
    auto& p = *rig.proc;
    auto& f = *rig.panel;
    f.pressMonitor(f.monoKey);
    f.pressMonitor(f.sideKey);
    EXPECT_TRUE(p.engine.monitorSide.load());
    EXPECT_FALSE(p.engine.monitorMono.load());
    f.pressMonitor(f.monoKey);
    EXPECT_TRUE(p.engine.monitorMono.load());
    EXPECT_FALSE(p.engine.monitorSide.load());
    f.pressMonitor(f.smallKey);
    f.pressMonitor(f.deltaKey);
    EXPECT_TRUE(p.engine.monitorSmall.load() && p.engine.monitorDelta.load() && p.engine.monitorMono.load());
    f.pressMonitor(f.smallKey);
    EXPECT_FALSE(p.engine.monitorSmall.load());
    EXPECT_TRUE(p.engine.monitorDelta.load());

    f.pressPageKey(97);
    EXPECT_EQ(f.page, 97);
    f.pressPageKey(99);
    EXPECT_EQ(f.page, 99);
    f.pressPageKey(99);
    EXPECT_EQ(f.page, -1);
    f.pressPageKey(97);
    f.pressPageKey(-1);
    EXPECT_EQ(f.page, -1);

    // HOLD flips the setting and asks for a solve.
    p.assistant.analysisValid.store(true);
    p.assistant.reqSolve.store(false);
    bool hold = p.assistant.currentSettings().holdQuality;
    f.pressHold();
    EXPECT_NE(p.assistant.currentSettings().holdQuality, hold);
    EXPECT_TRUE(p.assistant.reqSolve.load());

    // Keys answer the press itself, through the mouse.
    auto& key = *f.snapKeys[2];
    key.mouseDown(lt::test::mouseEvent(key, { 4.0f, 4.0f }, { 4.0f, 4.0f }));
    EXPECT_TRUE(p.engine.snaps[2].stored.load());
    const bool storeBefore = f.storeArmed;
    key.mouseUp(lt::test::mouseEvent(key, { 4.0f, 4.0f }, { 4.0f, 4.0f }));
    EXPECT_EQ(f.storeArmed, storeBefore);
}

TEST(ScreenCallbacks, GuideItemAndMeterHover)
{
    KeyRig rig;
    auto& f = *rig.panel;
    lt::Finding fd;
    fd.kind = lt::Kind::mid;
    fd.params.add("eq_b2_g");
    {
        const lt::ResultsLock::ScopedLockType lock(rig.proc->assistant.resultsLock);
        rig.proc->assistant.findings = { fd };
    }
    f.guideModule = 3;
    f.screen.onSelectGuideItem(0, 3);
    EXPECT_EQ(f.guideModule, -1);
    EXPECT_EQ(f.knobs[0]->id, "amount");
    f.screen.onSelectGuideItem(-1, 5);
    EXPECT_EQ(f.guideModule, 5);
    EXPECT_EQ(f.knobs[0]->id, "st_mono");

    rig.proc->engine.outLoudness.momentary.store(-10.0f);
    lt::test::setParam(*rig.proc, "tgt_lufs", -9.0f);
    f.luMeter.onEnter();
    EXPECT_EQ(f.help.value, "-1.0 LU");
    for (auto* k : { &f.abKey, &f.holdKey, &f.toTargetKey, &f.storeKey, &f.monoKey })
    {
        f.help.value = "x";
        k->onEnter();
        EXPECT_TRUE(f.help.value.isEmpty());
    }
}

TEST(ScreenCallbacks, FixingProblems)
{
    KeyRig rig;
    auto& p = *rig.proc;
    auto& f = *rig.panel;
    lt::Problem genreLine;
    genreLine.kind = lt::ProblemKind::genre;
    genreLine.genre = 2;
    genreLine.canFix = true;
    lt::Problem mud;
    mud.kind = lt::ProblemKind::mud;
    mud.canFix = true;
    mud.action = "Clear the mud";
    mud.moduleLine = "SCULPTOR dips the low mids.";
    lt::Problem unfixable;
    unfixable.kind = lt::ProblemKind::mud;
    unfixable.action = "Look at it";
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        p.assistant.problems.problems = { genreLine, mud, unfixable };
    }

    f.fixProblem(0);
    EXPECT_EQ(f.help.title, "GENRE");
    EXPECT_EQ(f.help.value, lt::kGenreNames[2]);
    EXPECT_EQ(f.pinnedNote, -1);
    EXPECT_EQ(p.assistant.currentSettings().genre, 2);

    f.fixProblem(2);
    EXPECT_EQ(f.help.title, "Look at it");
    EXPECT_EQ(f.help.value, "not set");
    EXPECT_EQ(f.pinnedNote, -1);

    p.assistant.presetFitting.store(true);
    f.fixProblem(1);
    EXPECT_EQ(f.help.value, "not set");
    EXPECT_EQ(f.pinnedNote, -1);
    p.assistant.presetFitting.store(false);

    f.fixProblem(1);
    EXPECT_EQ(f.help.title, "Clear the mud");
    EXPECT_EQ(f.help.value, "SCULPTOR set");
    EXPECT_EQ(f.pinnedNote, 2);

    const auto before = f.help.title;
    f.fixProblem(7);
    f.fixProblem(-1);
    EXPECT_EQ(f.help.title, before);
}

// The 400 ms blocks that straddle the press carry audio from before it; once
// the audio thread has taken the reset they are gone, so a quiet tone after a
// loud one reads as on a processor that only ever heard the quiet tone. The
// presses come while the audio thread plays (built with
// -DLT_SANITIZE=thread, ThreadSanitizer reports any field the two share
// without a hand-over).
TEST(PanelKeys, MeterResetHoldsOnlyWhatPlayedAfterIt)
{
    KeyRig rig;
    auto& p = *rig.proc;
    const auto loud = tone(48000 * 4, 0.3f);
    std::atomic<bool> done { false };
    std::thread audio([&] {
        for (int pass = 0; pass < 3; ++pass)
            lt::test::runBlocks(p, loud, 512);
        done = true;
    });
    int presses = 0;
    while (!done.load())
    {
        rig.panel->pressToTarget(presses % 2 == 0);
        ++presses;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    audio.join();
    EXPECT_GT(presses, 1);
    lt::test::runBlocks(p, loud, 512);
    ASSERT_GT(p.engine.outLoudness.integrated(), -20.0f);
    ASSERT_GT(p.engine.maxMomentary.load(), -20.0f);

    rig.panel->pressToTarget(true);
    const auto quiet = tone(48000 * 4, 0.05f);
    lt::test::runBlocks(p, quiet, 512);
    // The plain presses above aim the GAIN at whatever the meters read then, so the fresh chain plays at the
    // GAIN they left.
    auto fresh = lt::test::makeProcessor();
    lt::test::setParam(*fresh, "li_gain", rig.plain("li_gain"));
    fresh->prepareToPlay(48000.0, 512);
    lt::test::stopWorker(*fresh);
    lt::test::runBlocks(*fresh, quiet, 512);
    const auto& a = p.engine;
    const auto& b = fresh->engine;
    EXPECT_NEAR(a.outLoudness.integrated(), b.outLoudness.integrated(), 0.05f);
    EXPECT_NEAR(a.inLoudness.integrated(), b.inLoudness.integrated(), 0.05f);
    EXPECT_NEAR(a.outLoudness.shortTerm.load(), b.outLoudness.shortTerm.load(), 0.05f);
    EXPECT_NEAR(a.outLoudness.momentary.load(), b.outLoudness.momentary.load(), 0.05f);
    EXPECT_NEAR(a.maxMomentary.load(), b.maxMomentary.load(), 0.05f);
    EXPECT_NEAR(a.maxShortTerm.load(), b.maxShortTerm.load(), 0.05f);
    EXPECT_NEAR(a.outTruePeak.peak.load(), b.outTruePeak.peak.load(), 1e-3f);
    fresh->releaseResources();
}
