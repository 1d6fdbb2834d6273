// The LOUDNESS and TONE windows' choices and the chain rows' mouse: what each
// writes to the processor, as a host and the worker would see it.

#include "assistant/Targets.h"
#include "support/ParamSpy.h"
#include "support/ProcessorHarness.h"
#include "support/Screens.h"
#include "support/WorkerWait.h"
#include "ui/Panel.h"

#include <gtest/gtest.h>

using lt::test::ParamSpy;
using lt::ui::Panel;

namespace
{
// A processor and its panel with nothing running behind them: the worker is stopped and so is the
// panel's timer, so a test sees just the effects of the calls it makes itself. Each test builds
// its own rig, and no parameter or request carries over from another.
struct ChoiceRig
{
    std::unique_ptr<LumentraceProcessor> proc = lt::test::makeProcessor();
    std::unique_ptr<Panel> panel;

    ChoiceRig()
    {
        proc->prepareToPlay(48000.0, 512);
        // Stopped before the panel exists, so a request the panel raises stays in reqSolve until
        // solveAsked() takes it.
        lt::test::stopWorker(*proc);
        proc->assistant.analysisValid.store(true);
        panel = std::make_unique<Panel>(*proc);
        // From here the rows refresh when a test calls timerCallback() by hand, not at some moment
        // in the middle of its checks.
        panel->stopTimer();
        // Drops any request raised while setting up, so the first solveAsked() answers for the
        // test's own action.
        proc->assistant.reqSolve.store(false);
    }
    ~ChoiceRig()
    {
        // The panel was built on a reference to the processor, so it goes first, before the
        // processor releases its resources.
        panel.reset();
        proc->releaseResources();
    }
    // Writes a parameter in its own units. The host call takes 0 to 1, hence the conversion; the
    // id must name an existing parameter, as the pointer is used directly.
    void setPlain(const char* id, float plain)
    {
        auto* p = proc->apvts.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    }
    float plain(const char* id) const { return proc->apvts.getRawParameterValue(id)->load(); }
    // Sets the reference's presence and level together under the results lock. The two are
    // separate on purpose: a test can have a reference whose level is unusable.
    void reference(bool has, float lufs)
    {
        const lt::ResultsLock::ScopedLockType lock(proc->assistant.resultsLock);
        proc->assistant.settings.hasRef = has;
        proc->assistant.settings.refLufs = lufs;
    }
    // Whether a solve was asked for since the last call.
    bool solveAsked() { return proc->assistant.reqSolve.exchange(false); }
};

// Packs a chain order into one word, four bits a position, position 0 lowest. The constant holds
// positions 7 and 8 at modules 7 and 8 and sets the top bit, so { 0, 1, 2, 3, 4, 5, 6 } gives
// 0x8000000876543210. It needs exactly seven entries: an eighth would be OR-ed into position 7.
juce::uint64 word(std::initializer_list<int> firstSeven)
{
    juce::uint64 w = 0;
    int k = 0;
    for (int m : firstSeven)
        w |= static_cast<juce::uint64>(m) << (4 * k++);
    return w | 0x8000000870000000ull;
}
} // namespace

TEST(LoudnessChoice, FixedRowsWriteTargetAndCeilingAndSolve)
{
    ChoiceRig rig;
    rig.setPlain("tgt_lufs", -14.0f);
    rig.setPlain("li_ceil", -0.3f);
    // Created after the two starting values are written, so the spy counts the choice's own writes
    // alone.
    ParamSpy spy(*rig.proc);
    rig.panel->loudWindow.setChoice(3); // Club
    EXPECT_FLOAT_EQ(rig.plain("tgt_lufs"), -9.0f);
    EXPECT_FLOAT_EQ(rig.plain("li_ceil"), -1.0f);
    EXPECT_EQ(rig.proc->assistant.target, 3);
    EXPECT_FLOAT_EQ(rig.proc->assistant.tgtLufsSeen, -9.0f);
    EXPECT_TRUE(rig.solveAsked());
    // One gesture for the target and one for the ceiling.
    EXPECT_EQ(spy.gestures(), 2);
    EXPECT_TRUE(spy.wellFormed());
    EXPECT_EQ(spy.heldLock.load(), 0);
    EXPECT_EQ(rig.proc->assistant.targetIndex(), 3);

    spy.clear();
    rig.panel->chooseLoudness(3);
    EXPECT_EQ(spy.events.size(), 0u) << "nothing to write the second time";
    EXPECT_TRUE(rig.solveAsked()) << "but it still re-solves";
}

TEST(LoudnessChoice, ReferencesLevelHeldToTheTargetRange)
{
    struct Case
    {
        float refLufs, written;
    };
    // The first case shows rounding to one decimal, -8.26 to -8.3. The other two lie outside the
    // range and are held to its ends: -3 comes down to -5 and -30 comes up to -24.
    const Case cases[] = { { -8.26f, -8.3f }, { -3.0f, -5.0f }, { -30.0f, -24.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.refLufs);
        ChoiceRig rig;
        rig.setPlain("tgt_lufs", -14.0f);
        rig.setPlain("li_ceil", -0.3f);
        rig.reference(true, c.refLufs);
        ParamSpy spy(*rig.proc);
        rig.panel->chooseLoudness(lt::kTargetReferences);
        EXPECT_NEAR(rig.plain("tgt_lufs"), c.written, 1e-4f);
        EXPECT_NEAR(rig.plain("li_ceil"), -0.3f, 1e-4f) << "the ceiling stays";
        EXPECT_EQ(rig.proc->assistant.target, lt::kTargetReferences);
        EXPECT_EQ(rig.proc->assistant.targetIndex(), lt::kTargetReferences) << "the window shows References, not Custom";
        EXPECT_TRUE(rig.solveAsked());
        EXPECT_EQ(spy.heldLock.load(), 0);
    }
}

TEST(LoudnessChoice, RefusedCustomAndGenre)
{
    ChoiceRig rig;
    rig.setPlain("tgt_lufs", -14.0f);
    // A known starting choice, so that the refusal below can be seen to leave it alone.
    rig.proc->assistant.target = 0;

    // No trusted reference level: nothing changes.
    rig.reference(true, -100.0f);
    ParamSpy spy(*rig.proc);
    // The reference is marked present here, so it is the level of -100 that gets the choice
    // refused. A level of -30 is merely low, and is held to -24 instead.
    rig.panel->loudWindow.setChoice(lt::kTargetReferences);
    EXPECT_EQ(rig.panel->help.value, "no reference level") << "the window's own help does not cover it";
    EXPECT_EQ(rig.proc->assistant.target, 0);
    EXPECT_FALSE(rig.solveAsked());
    EXPECT_TRUE(spy.events.empty());

    // Custom: the Limiter page and choice 7, the knob untouched.
    rig.panel->loudWindow.setChoice(lt::kTargetCustom);
    EXPECT_EQ(rig.panel->page, 7);
    EXPECT_EQ(rig.proc->assistant.target, lt::kTargetCustom);
    EXPECT_EQ(rig.panel->help.value, "custom");
    EXPECT_TRUE(spy.events.empty());
    EXPECT_FALSE(rig.solveAsked());

    // The genre standard with a stored genre out of range reads the last row.
    {
        // The inner block ends the lock before chooseLoudness() runs, so the panel is not called
        // with the test holding it.
        const lt::ResultsLock::ScopedLockType lock(rig.proc->assistant.resultsLock);
        rig.proc->assistant.settings.genre = 42;
    }
    rig.panel->chooseLoudness(lt::kTargetGenre);
    EXPECT_FLOAT_EQ(rig.plain("tgt_lufs"), lt::kStandards[8].targetLufs);
    EXPECT_EQ(rig.proc->assistant.target, lt::kTargetGenre);
    EXPECT_TRUE(rig.solveAsked());
    EXPECT_EQ(spy.heldLock.load(), 0);
}

TEST(ToneChoice, ReferencesNeedOneAndGenreAlwaysSolves)
{
    ChoiceRig rig;
    rig.reference(false, -100.0f);
    rig.panel->toneWindow.setChoice(1);
    EXPECT_EQ(rig.panel->help.value, "no reference yet");
    EXPECT_EQ(rig.panel->toneIndex(), 0);
    EXPECT_FALSE(rig.solveAsked());

    {
        const lt::ResultsLock::ScopedLockType lock(rig.proc->assistant.resultsLock);
        // Armed by hand first; otherwise the check that choosing the genre tone disarms it would
        // pass without proving anything.
        rig.proc->assistant.fitArmed = true;
    }
    rig.panel->chooseTone(0);
    EXPECT_TRUE(rig.solveAsked()) << "the genre tone always re-solves";
    EXPECT_FALSE(rig.proc->assistant.fitArmed);

    rig.reference(true, -9.0f);
    rig.panel->chooseTone(1);
    EXPECT_EQ(rig.panel->toneIndex(), 1);
    EXPECT_TRUE(rig.solveAsked());
}

TEST(ChainStrip, DragLawPublishesTheOrder)
{
    // A row pressed at a position, dragged by dy pixels and released. Zero can stand for
    // "unchanged" because word() always sets the top bit, so no real order equals it.
    struct Case
    {
        int position;
        float dy;
        juce::uint64 expected; // 0: unchanged
    };
    // 39 px carries row 2 down two places and 38 px just one, which pins the point where the
    // landing row changes; -12 px is too short to leave its place. Long drags stop at position 6,
    // as 900 px from row 5 shows, so the last two rows are never displaced.
    const Case cases[] = {
        { 2, 39.0f, word({ 0, 1, 3, 4, 2, 5, 6 }) },
        { 2, 38.0f, word({ 0, 1, 3, 2, 4, 5, 6 }) },
        { 2, -12.0f, 0 },
        { 0, 400.0f, word({ 1, 2, 3, 4, 5, 6, 0 }) },
        { 5, 900.0f, word({ 0, 1, 2, 3, 4, 6, 5 }) },
        { 4, -52.0f, word({ 0, 1, 4, 2, 3, 5, 6 }) },
        { 7, 200.0f, 0 },
        { 8, -200.0f, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << c.position << " dy " << c.dy);
        ChoiceRig rig;
        const auto before = rig.proc->engine.pendingOrder.load();
        auto& row = rig.panel->chainStrips[c.position];
        const juce::Point<float> press(40.0f, 12.0f);
        row.mouseDown(lt::test::mouseEvent(row, press, press));
        // Eight equal steps, as a real drag arrives in pieces. The last one lands exactly on dy,
        // where the button is then released.
        for (int i = 1; i <= 8; ++i)
            row.mouseDrag(lt::test::mouseEvent(row, press.translated(0.0f, c.dy * static_cast<float>(i) / 8.0f), press));
        row.mouseUp(lt::test::mouseEvent(row, press.translated(0.0f, c.dy), press));
        EXPECT_EQ(rig.proc->engine.pendingOrder.load(), c.expected != 0 ? c.expected : before);
        for (const auto& r : rig.panel->chainStrips)
            EXPECT_FALSE(r.markAbove || r.markBelow);
        // Rows 7 and 8 never drag: the release is a click on their module.
        EXPECT_EQ(rig.panel->page, c.position >= 7 ? c.position : -1);
    }
}

TEST(ChainStrip, ClicksMarksMenuAndKeys)
{
    ChoiceRig rig;
    auto& f = *rig.panel;
    auto& row = f.chainStrips[2];
    const juce::Point<float> press(40.0f, 12.0f);

    // 4 px is a click: the module's page, and a second click returns to the guide.
    row.mouseDown(lt::test::mouseEvent(row, press, press));
    row.mouseDrag(lt::test::mouseEvent(row, press.translated(0.0f, 4.0f), press));
    row.mouseUp(lt::test::mouseEvent(row, press.translated(0.0f, 4.0f), press));
    EXPECT_EQ(f.page, 2);
    row.mouseDown(lt::test::mouseEvent(row, press, press));
    row.mouseUp(lt::test::mouseEvent(row, press, press));
    EXPECT_EQ(f.page, -1);

    // While dragging, the landing row carries the mark.
    row.mouseDown(lt::test::mouseEvent(row, press, press));
    row.mouseDrag(lt::test::mouseEvent(row, press.translated(0.0f, 30.0f), press));
    // The mark sits on the side where the dragged row will land: below the landing row on the way
    // down, above it on the way up. Each move must also clear the mark left by the previous one.
    EXPECT_TRUE(f.chainStrips[3].markBelow);
    row.mouseDrag(lt::test::mouseEvent(row, press.translated(0.0f, -30.0f), press));
    EXPECT_FALSE(f.chainStrips[3].markBelow);
    EXPECT_TRUE(f.chainStrips[1].markAbove);
    row.mouseDrag(lt::test::mouseEvent(row, press.translated(0.0f, 6.0f), press));
    EXPECT_FALSE(f.chainStrips[1].markAbove);
    // The release is only 6 px from the press and back on the row's own place, but the press has
    // already become a drag, so no page opens.
    row.mouseUp(lt::test::mouseEvent(row, press.translated(0.0f, 6.0f), press));
    EXPECT_EQ(f.page, -1);

    // A menu click ignores its drag and release.
    const auto before = rig.proc->engine.pendingOrder.load();
    int menus = 0;
    // A counter in place of the menu callback shows that the menu is asked for on the press,
    // before any drag or release.
    row.onMenu = [&menus](int) { ++menus; };
    const auto right = juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier);
    row.mouseDown(lt::test::mouseEvent(row, press, press, right));
    EXPECT_EQ(menus, 1);
    row.mouseDrag(lt::test::mouseEvent(row, press.translated(0.0f, 60.0f), press, right));
    row.mouseUp(lt::test::mouseEvent(row, press.translated(0.0f, 60.0f), press, right));
    EXPECT_EQ(rig.proc->engine.pendingOrder.load(), before);
    EXPECT_EQ(f.page, -1);

    // Rows 7 and 8 take clicks.
    auto& last = f.chainStrips[8];
    last.mouseDown(lt::test::mouseEvent(last, press, press));
    last.mouseUp(lt::test::mouseEvent(last, press, press));
    EXPECT_EQ(f.page, 8);

    // The key at position 0 switches the module the order puts there.
    rig.proc->engine.pendingOrder.store(word({ 3, 0, 1, 2, 4, 5, 6 }));
    rig.setPlain("mb_on", 0.0f);
    rig.setPlain("rp_on", 0.0f);
    ParamSpy spy(*rig.proc);
    // The order's lowest four bits hold 3, so the key at position 0 must switch mb_on. That rp_on
    // stays off shows the position is not taken for the module's number.
    f.moduleKeys[0]->mouseDown(lt::test::mouseEvent(*f.moduleKeys[0], { 5.0f, 5.0f }, { 5.0f, 5.0f }));
    EXPECT_GT(rig.plain("mb_on"), 0.5f);
    EXPECT_LT(rig.plain("rp_on"), 0.5f);
    EXPECT_EQ(spy.gestures(), 1);
    f.pressModuleKey(0);
    EXPECT_LT(rig.plain("mb_on"), 0.5f);
}

// With the transport stopped the rows read no meters: each says what its
// module is set to (five EQ moves are never "flat", a stopped Limiter never
// "-0.0 dB"); once audio flows they read the modules' meters again.
TEST(ChainStrip, ShowsTheSettingsWhileNoAudioFlows)
{
    ChoiceRig rig;
    // The first entry spells out std::pair because the element type is deduced from it; the bare
    // braces after it could not supply one. Five EQ entries besides eq_on itself are set, which
    // gives the "5 moves" expected below.
    for (auto [id, v] : { std::pair { "eq_on", 1.0f }, { "eq_hp_on", 1.0f }, { "eq_ls_g", 2.0f }, { "eq_b1_g", -1.5f },
                          { "eq_b3_g", 1.0f }, { "eq_hs_g", -0.5f }, { "sc_on", 1.0f }, { "sc_mode", 1.0f },
                          { "sc_amount", 40.0f }, { "li_gain", 6.4f } })
        rig.setPlain(id, v);
    // Looks a row up by the module it shows, not by its index, since the order decides which row
    // that is. A module without a row gives an empty text, which fails the comparisons below.
    auto detailOf = [&rig](int module) {
        for (const auto& row : rig.panel->chainStrips)
            if (row.module == module)
                return row.detail;
        return juce::String();
    };
    rig.panel->timerCallback();
    EXPECT_EQ(detailOf(1), "5 moves");
    EXPECT_EQ(detailOf(2), "cut  40 %");
    EXPECT_EQ(detailOf(7), "gain +6.4 dB");
    const juce::Rectangle<int> chain(1000, 330, 270, 250);
    lt::test::saveScreen(lt::test::paintToImage(*rig.panel).getClippedImage(chain), "chain-strip/stopped");

    // A second of programme through the chain: the meters speak.
    lt::test::runBlocks(*rig.proc, lt::test::noise(48000, 0.3f), 512);
    rig.panel->timerCallback();
    // The largest by size: eq_ls_g at 2.0 outweighs eq_b1_g at -1.5.
    EXPECT_EQ(detailOf(1), "2.0 dB"); // the EQ's largest move, from its meter
    // These two readings depend on the noise and the processing, so only their form is checked,
    // not a figure.
    EXPECT_TRUE(detailOf(2).startsWith("cut  ")) << detailOf(2);
    EXPECT_TRUE(detailOf(7).endsWith(" dB") && !detailOf(7).startsWith("gain")) << detailOf(7);
    for (const auto& row : rig.panel->chainStrips)
        EXPECT_FALSE(row.detail.contains("-0.0")) << row.detail;
    lt::test::saveScreen(lt::test::paintToImage(*rig.panel).getClippedImage(chain), "chain-strip/playing");
}
