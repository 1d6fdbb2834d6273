// The face built for a real processor: construction, the 33 ms tick against
// processor states set by hand, hover help, the preset note, the print and
// closing the editor.

#include "assistant/Targets.h"
#include "support/ParamSpy.h"
#include "support/ProcessorHarness.h"
#include "support/Screens.h"
#include "ui/HelpTable.h"
#include "ui/Panel.h"
#include "ui/PluginEditor.h"

#include <gtest/gtest.h>

using lt::ui::Panel;

namespace
{
// The time in milliseconds that the assistant's clock gives in these tests. Tests move it by hand,
// so blinking and timeouts do not depend on the speed of the machine.
juce::uint32 gNow = 1000;
juce::uint32 testClock()
{
    return gNow;
}

// A processor and a panel built on it, driven without a running timer: a test stores states in the
// engine or the assistant, calls tick() and then reads the face.
struct PanelRig
{
    // Declared before the panel, which is built on it, so that it is destroyed after the panel.
    std::unique_ptr<LumentraceProcessor> proc = lt::test::makeProcessor();
    std::unique_ptr<Panel> panel;

    PanelRig()
    {
        // Set before the panel is made, so that what the panel reads from this clock is test time
        // from its first moment on.
        proc->assistant.clockMs = &testClock;
        // The clock variable is shared by all tests of this file. Without this reset, a test that
        // left it at 5200 would shift the blink phase of the next one.
        gNow = 1000;
        proc->prepareToPlay(48000.0, 512);
        panel = std::make_unique<Panel>(*proc);
    }
    ~PanelRig()
    {
        // The panel goes first, so that no part of the face still looks at the processor while it
        // releases its resources.
        panel.reset();
        proc->releaseResources();
    }
    Panel& f() { return *panel; }
    // Calls the timer callback directly. gNow stands still meanwhile, so 90 ticks move the needles
    // but let no time pass for a blink or a timeout.
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            panel->timerCallback();
    }
    // Ticks until the needles rest, so that a further tick has nothing new.
    void settle() { tick(90); }
    // For fields that are not atomic, such as the settings, the preset marks and the note texts:
    // they are written under the same lock their readers use. The lock is given back on return,
    // before the test ticks.
    template <typename Fn>
    void locked(Fn&& fn)
    {
        const lt::ResultsLock::ScopedLockType lock(proc->assistant.resultsLock);
        fn(*proc);
    }
};

// Compared word for word as the idle help of a panel without a mix, so a new wording in the panel
// has to be repeated here.
const char* kNoMixText = "Open your mix (the window under LISTEN) or drop it on the screen: Lumentrace measures it, "
                         "builds the master and checks it, and the GUIDE explains each step.";
} // namespace

//==============================================================================
TEST(PanelBuild, KnobsWindowsAndFirstState)
{
    PanelRig rig;
    auto& f = rig.f();
    // An ASSERT, because the loops below index up to 10 and would read past the end of a shorter
    // list.
    ASSERT_EQ(f.allKnobs.size(), 11u);
    // knobs[] points at the first eight entries of allKnobs, which owns them: for i = 5 both lead
    // to the same knob, titled A5 with the id a5. None of the eight has a parameter yet.
    for (int i = 0; i < 8; ++i)
    {
        ASSERT_NE(f.knobs[static_cast<size_t>(i)], nullptr);
        EXPECT_EQ(f.knobs[static_cast<size_t>(i)], f.allKnobs[static_cast<size_t>(i)].get());
        EXPECT_EQ(f.knobs[static_cast<size_t>(i)]->title, "A" + juce::String(i));
        EXPECT_EQ(f.knobs[static_cast<size_t>(i)]->id, "a" + juce::String(i));
        EXPECT_EQ(f.knobs[static_cast<size_t>(i)]->param, nullptr);
    }
    // The knobs at 8, 9 and 10 are bound from the start, and the knob's id is also the ID of its
    // parameter.
    const char* fixed[3][2] = { { "in", "INPUT" }, { "li_gain", "GAIN" }, { "li_ceil", "CEILING" } };
    for (int i = 0; i < 3; ++i)
    {
        const auto& k = *f.allKnobs[static_cast<size_t>(8 + i)];
        EXPECT_EQ(k.id, fixed[i][0]);
        EXPECT_EQ(k.title, fixed[i][1]);
        ASSERT_NE(k.param, nullptr);
        EXPECT_EQ(k.param->getParameterID(), fixed[i][0]);
    }
    // The panel and its screen each keep a page number, and the two have to agree from the start.
    EXPECT_EQ(f.page, -1);
    EXPECT_EQ(f.screen.page, -1);
    EXPECT_EQ(f.help.title, "LUMENTRACE");
    EXPECT_EQ(f.help.value, "guided mastering");
    EXPECT_EQ(f.help.text, kNoMixText);
    EXPECT_FLOAT_EQ(f.amountParam->get(), 100.0f);
    EXPECT_EQ(f.amountParam->getCurrentValueAsText(), "100 %");
    EXPECT_EQ(f.getWidth(), 1280);
    EXPECT_EQ(f.getHeight(), 920);
    // A component that is not opaque has its parent painted beneath it, so the face shows wherever
    // the screen and the readout draw nothing.
    EXPECT_FALSE(f.screen.isOpaque());
    EXPECT_FALSE(f.readout.isOpaque());
    EXPECT_EQ(f.screen.getBounds(), juce::Rectangle<int>(38, 198, 904, 476));
    EXPECT_EQ(f.readout.getBounds(), juce::Rectangle<int>(30, 79, 1220, 85));
    EXPECT_FLOAT_EQ(f.powerLamp.level, 1.0f);
}

TEST(PanelBuild, StreamingWindowShowsItsShortText)
{
    PanelRig rig;
    rig.proc->engine.streamPreview.store(1);
    rig.tick();
    // A choice has a long text in the list and a short one for the window's face. Preview 1 is
    // entry 1 of the list, and the tick carries the engine's value to the face.
    EXPECT_EQ(rig.f().streamWindow.faceText(), "Stream: -14 LUFS");
    EXPECT_EQ(rig.f().streamWindow.choices[1], "-14 LUFS: Spotify, YouTube, Tidal");
    rig.proc->engine.streamPreview.store(0);
    rig.tick();
    EXPECT_EQ(rig.f().streamWindow.faceText(), "Stream: OFF");
}

TEST(PanelBuild, EveryKeyIsHalfItsPicture)
{
    PanelRig rig;
    auto& f = rig.f();
    std::vector<lt::ui::Key*> keys { &f.listenKey, &f.referenceKey, &f.compareKey, &f.abKey,   &f.holdKey,
                                     &f.toTargetKey, &f.guideKey,   &f.analysisKey, &f.presetsKey, &f.storeKey,
                                     &f.monoKey,   &f.sideKey,      &f.smallKey,   &f.deltaKey };
    for (auto& k : f.snapKeys)
        keys.push_back(k.get());
    for (auto& k : f.bandKeys)
        keys.push_back(k.get());
    for (auto& k : f.moduleKeys)
        keys.push_back(k.get());
    // Fourteen named keys and twenty from the three arrays. A key added to the panel without being
    // added here escapes this test, unless it joins one of the arrays and changes the sum.
    EXPECT_EQ(keys.size(), 34u);
    for (auto* k : keys)
    {
        // Stops at a missing picture, whose width of 0 would say little. A key 60 wide needs a
        // picture of 120 pixels, and the same ratio holds for the height.
        ASSERT_TRUE(k->upImage.isValid()) << k->imageName;
        EXPECT_EQ(k->getWidth() * 2, k->upImage.getWidth()) << k->imageName;
        EXPECT_EQ(k->getHeight() * 2, k->upImage.getHeight()) << k->imageName;
        EXPECT_EQ(k->getParentComponent(), &f);
    }
}

TEST(PanelBuild, KeysExplainThemselves)
{
    PanelRig rig;
    auto& f = rig.f();
    // In the layout table's order.
    lt::ui::Key* keys[] = { &f.listenKey, &f.referenceKey, &f.compareKey, &f.abKey,   &f.holdKey,
                            &f.toTargetKey, &f.guideKey,  &f.analysisKey, &f.presetsKey, &f.storeKey,
                            &f.monoKey,   &f.sideKey,     &f.smallKey,   &f.deltaKey };
    // Keys and table rows are matched by index alone, so their numbers have to agree before the
    // loop reads both.
    ASSERT_EQ(std::size(keys), static_cast<size_t>(lt::layout::kKeyCount));
    for (int i = 0; i < lt::layout::kKeyCount; ++i)
    {
        const auto& row = lt::layout::kKeys[i];
        auto& k = *keys[i];
        EXPECT_EQ(k.getBounds(), juce::Rectangle<int>(row.bounds.x, row.bounds.y, row.bounds.w, row.bounds.h)) << row.member;
        EXPECT_EQ(k.label, row.label) << row.member;
        EXPECT_EQ(k.fontSize, row.fontSize) << row.member;
        // Calling the callback stands for the pointer coming over the key. The value is expected
        // empty, so nothing is left there from the control hovered before.
        k.onEnter();
        EXPECT_EQ(f.help.title, row.title) << row.member;
        EXPECT_EQ(f.help.value, "") << row.member;
        EXPECT_EQ(f.help.text, lt::ui::helpFor(row.helpId)) << row.member;
        // The line above would also pass if helpFor gave an empty text for an unknown id, since
        // both sides would then be empty. This one catches that.
        EXPECT_TRUE(f.help.text.isNotEmpty()) << row.member;
    }
    EXPECT_EQ(f.toTargetKey.labelColour, lt::ui::ink::print);
    // Keys of an array share one title, whichever of them is hovered, while the letter on the key
    // comes from its index: 2 is C.
    f.snapKeys[2]->onEnter();
    EXPECT_EQ(f.help.title, "SNAPSHOT");
    EXPECT_EQ(f.snapKeys[2]->label, "C");
    f.moduleKeys[4]->onEnter();
    EXPECT_EQ(f.help.title, "MODULE ON");
    f.chainStrips[3].onEnter();
    EXPECT_EQ(f.help.title, "CHAIN");
    f.bandKeys[0]->onEnter();
    EXPECT_EQ(f.help.title, "BAND");
    // No note is pinned and no action has left a message, so leaving a control brings back the
    // idle help.
    f.chainStrips[3].onExit();
    EXPECT_EQ(f.help.title, "LUMENTRACE");
}

TEST(PanelBuild, TwoEditorsHaveTheirOwnAmount)
{
    PanelRig rig;
    // AMOUNT belongs to the panel and not to the processor, so two panels on one processor can
    // stand at different values.
    Panel second(*rig.proc);
    // setValueNotifyingHost takes a value from 0 to 1, hence the conversion of the plain 40
    // percent.
    rig.f().amountParam->setValueNotifyingHost(rig.f().amountParam->convertTo0to1(40.0f));
    EXPECT_FLOAT_EQ(rig.f().amountParam->get(), 40.0f);
    EXPECT_FLOAT_EQ(second.amountParam->get(), 100.0f);
    EXPECT_NE(rig.f().amountParam.get(), second.amountParam.get());
}

//==============================================================================
TEST(PanelTick, ChainRowsFollowTheProcessor)
{
    PanelRig rig;
    auto& p = *rig.proc;
    for (const char* id : { "eq_on", "sc_on", "st_on", "di_on", "li_on" })
        lt::test::setParam(p, id, 1.0f);
    lt::test::setParam(p, "eq_phase", 1.0f);
    lt::test::setParam(p, "eq_hp_on", 1.0f);
    lt::test::setParam(p, "eq_hp_f", 30.0f);
    lt::test::setParam(p, "sc_focus", 1.0f);
    lt::test::setParam(p, "st_mono", 120.0f);
    lt::test::setParam(p, "di_bits", 1.0f);
    lt::test::setParam(p, "di_shape", 1.0f);
    p.engine.limiter.grNow.store(2.34f);
    // Audio flows: the host played samples and the input is not silent.
    p.engine.samplesPlayed.store(512);
    p.engine.inLoudness.momentary.store(-14.0f);
    // Chain order with the Stereo first: 5 0 1 2 3 4 6 | 7 8.
    p.engine.pendingOrder.store(0x8000000876432105ull);
    // The order word is read four bits at a time from its low end: 5, 0, 1, 2, 3, 4, 6, 7, 8.
    // Position 3 therefore holds module 2, which is why the rows below list both numbers.
    rig.tick();
    const auto& s = rig.f().chainStrips;
    struct Row
    {
        int position, module;
        bool on;
        const char* detail;
    };
    // Details of rows that are on join what is set: linear phase and the high-pass give "lin  HP
    // 30 Hz". The limiter's reduction of 2.34 is shown with a minus sign and one decimal, -2.3 dB.
    const Row rows[] = {
        { 0, 5, true, "mono < 120 Hz" }, { 1, 0, false, "0.0 dB" },       { 2, 1, true, "lin  HP 30 Hz" },
        { 3, 2, true, "kick  0.0 dB" },  { 6, 6, false, "0.0 dB" },       { 7, 7, true, "-2.3 dB" },
        { 8, 8, true, "24-bit shaped" },
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ(s[r.position].module, r.module) << r.position;
        EXPECT_EQ(s[r.position].on, r.on) << r.position;
        EXPECT_EQ(s[r.position].detail, r.detail) << r.position;
        // The ON key is looked up by position and not by module: the key at 0 shows the state of
        // module 5, which stands there now.
        EXPECT_EQ(rig.f().moduleKeys[static_cast<size_t>(r.position)]->lit, r.on) << r.position;
    }
    // The other side of each setting: 20 Hz reads "full" instead of a frequency, the dither turns
    // to 16-bit and flat, and an EQ with neither the high-pass nor linear phase is "flat".
    lt::test::setParam(p, "st_mono", 20.0f);
    lt::test::setParam(p, "di_bits", 0.0f);
    lt::test::setParam(p, "di_shape", 0.0f);
    lt::test::setParam(p, "eq_hp_on", 0.0f);
    lt::test::setParam(p, "eq_phase", 0.0f);
    // The page is a module number while rows are positions. Module 1 stands at position 2, so that
    // row is the one selected.
    rig.f().showPage(1);
    rig.tick();
    EXPECT_EQ(s[0].detail, "full");
    EXPECT_EQ(s[8].detail, "16-bit flat");
    EXPECT_EQ(s[2].detail, "flat");
    EXPECT_TRUE(s[2].selected);
    EXPECT_FALSE(s[0].selected);

    // Nothing played for more than half a second: the rows whose meters would
    // read nothing say what their modules are set to.
    gNow += 600;
    // samplesPlayed still stands at 512 after 600 ms of test time, so playback counts as stopped.
    // The stored 2.34 dB then gives way to the gain setting in row 7, while row 0, which showed a
    // setting already, keeps its text.
    rig.tick();
    EXPECT_EQ(s[1].detail, "no bands");
    EXPECT_EQ(s[3].detail, "kick  50 %");
    EXPECT_EQ(s[6].detail, "ceiling -1.0 dB");
    EXPECT_EQ(s[7].detail, "gain 0.0 dB");
    EXPECT_EQ(s[0].detail, "full");
}

TEST(PanelTick, NeedlesSettle)
{
    struct Case
    {
        const char* what;
        bool limiterOn;
        float grNow, momentary, target;
        float grAngle, luAngle;
    };
    // With the limiter off its needle rests at 42 although 12 dB is stored; 20 dB takes it to -42.
    // The other needle follows momentary minus target: 0 gives 15.598, while -91 and +9 reach the
    // ends at -45 and 45.
    const Case cases[] = {
        { "limiter off", false, 12.0f, -100.0f, -9.0f, 42.0f, -45.0f },
        { "on target, 20 dB held", true, 20.0f, -9.0f, -9.0f, -42.0f, 15.598f },
        { "far over", true, 0.0f, 0.0f, -9.0f, 42.0f, 45.0f },
    };
    for (const auto& c : cases)
    {
        // A new rig for each case, so that a needle starts from its first position and not from
        // where the last case left it.
        PanelRig rig;
        auto& p = *rig.proc;
        lt::test::setParam(p, "li_on", c.limiterOn ? 1.0f : 0.0f);
        lt::test::setParam(p, "tgt_lufs", c.target);
        p.engine.limiter.grNow.store(c.grNow);
        p.engine.outLoudness.momentary.store(c.momentary);
        // The needles travel over many ticks, so the angle is read after 60 of them and with a
        // tolerance for what is left of the way.
        rig.tick(60);
        EXPECT_NEAR(rig.f().grMeter.angle, c.grAngle, 0.05f) << c.what;
        EXPECT_NEAR(rig.f().luMeter.angle, c.luAngle, 0.05f) << c.what;
    }
}

TEST(PanelTick, ListenBlinksInStep)
{
    PanelRig rig;
    auto& p = *rig.proc;
    auto& f = rig.f();
    p.engine.jobState.store(1);
    p.engine.captureStarted.store(true);
    // Seven seconds at the rig's 48000 Hz, shown as "0:07".
    p.engine.captureCount.store(48000 * 7);
    for (juce::uint32 t : { 4000u, 4400u, 4800u, 5200u })
    {
        gNow = t;
        rig.tick();
        // The phase comes from the clock alone, in steps of 400 ms: 4000 / 400 = 10 is even and
        // lit, 4400 gives 11 and is dark. Key and lamp share it, but the lamp dims to 0.25 instead
        // of going out.
        const bool on = (t / 400u) % 2u == 0u;
        EXPECT_EQ(f.listenKey.lit, on) << t;
        EXPECT_FLOAT_EQ(f.listenLamp.level, on ? 1.0f : 0.25f) << t;
        EXPECT_FALSE(f.referenceKey.lit) << t;
        EXPECT_EQ(f.mixWindow.text, "0:07");
    }
    // The same phase passes to the REFERENCE key. LISTEN has to stay dark in both halves, or the
    // two keys would blink together.
    p.engine.listenRef.store(true);
    for (juce::uint32 t : { 4000u, 4400u })
    {
        gNow = t;
        rig.tick();
        EXPECT_FALSE(f.listenKey.lit);
        EXPECT_EQ(f.referenceKey.lit, t == 4000u);
        EXPECT_EQ(f.mixWindow.text, "0:07 ref");
    }
    p.engine.jobState.store(0);
    p.engine.listenRef.store(false);
    // With no job running the lamp is steady and tells whether there is an analysis: 0.35 with
    // one, 0 without.
    p.assistant.analysisValid.store(true);
    rig.tick();
    EXPECT_FLOAT_EQ(f.listenLamp.level, 0.35f);
    EXPECT_FALSE(f.referenceKey.lit);
    p.assistant.analysisValid.store(false);
    rig.tick();
    EXPECT_FLOAT_EQ(f.listenLamp.level, 0.0f);
}

TEST(PanelTick, YourMixLine)
{
    PanelRig rig;
    auto& p = *rig.proc;
    auto& f = rig.f();
    struct Case
    {
        const char* what;
        std::function<void(LumentraceProcessor&)> set;
        const char* text;
        juce::Colour colour;
    };
    // Stages 1 and 4 show the progress as a whole percentage, 0.42 as "42 %", while 2 and 3 name
    // the work alone. Each entry sets just what differs from the idle state that the loop
    // restores.
    const Case cases[] = {
        { "no mix", [](auto&) {}, "OPEN THE MIX", lt::ui::ink::lcd },
        { "armed", [](auto& q) { q.engine.jobState.store(1); }, "play the track", lt::ui::ink::lcdAmber },
        { "capturing while the buffers are sized",
          [](auto& q) {
              // Twelve seconds are captured while the request for the buffers is still open. The
              // line has to go on showing the time.
              q.engine.jobState.store(1);
              q.engine.captureStarted.store(true);
              q.engine.captureCount.store(48000 * 12);
              q.engine.reqListenBuffers.store(true);
          },
          "0:12", lt::ui::ink::lcdAmber },
        { "reading", [](auto& q) { q.assistant.workStage.store(1); q.assistant.progress.store(0.42f); }, "reading 42 %", lt::ui::ink::lcdAmber },
        { "measuring", [](auto& q) { q.assistant.workStage.store(2); }, "measuring", lt::ui::ink::lcdAmber },
        { "solving", [](auto& q) { q.assistant.workStage.store(3); }, "solving", lt::ui::ink::lcdAmber },
        { "checking", [](auto& q) { q.assistant.workStage.store(4); q.assistant.progress.store(0.07f); }, "checking 7 %", lt::ui::ink::lcdAmber },
        { "file, no capture",
          [](auto& q) {
              // The path is a string and not an atomic, so it is written under the lock, which
              // ends with the lambda, before the tick. Of the path just the file name is shown.
              q.assistant.analysisValid.store(true);
              const lt::ResultsLock::ScopedLockType lock(q.assistant.resultsLock);
              q.assistant.mixFile = "/music/mixes/night drive.wav";
          },
          "night drive.wav", lt::ui::ink::lcdDim },
    };
    for (const auto& c : cases)
    {
        // Undoes what earlier cases may have set. analysisValid and mixFile are not among these,
        // so the file case has to stay last or it would leak into those after it.
        p.engine.jobState.store(0);
        p.engine.captureStarted.store(false);
        p.engine.reqListenBuffers.store(false);
        p.assistant.workStage.store(0);
        c.set(p);
        rig.tick();
        EXPECT_EQ(f.mixWindow.text, c.text) << c.what;
        EXPECT_EQ(f.mixWindow.colour, c.colour) << c.what;
    }
}

TEST(PanelTick, CompareKeyLampAndLine)
{
    PanelRig rig;
    auto& p = *rig.proc;
    auto& f = rig.f();
    rig.tick();
    EXPECT_EQ(f.compareKey.label, "COMPARE");
    EXPECT_EQ(f.compareText.text, "A/B off");
    EXPECT_FALSE(f.abKey.lit);

    // The line shows the gain with its sign turned: a plan gain of -1.0 reads "MASTER +1.0 dB".
    // The flags are set without a click, so the face is shown to follow the engine.
    p.engine.abActive.store(true);
    p.engine.abPlanGainKnown.store(true);
    p.engine.abPlanGainDb.store(-1.0f);
    rig.tick();
    EXPECT_TRUE(f.abKey.lit);
    EXPECT_TRUE(f.compareKey.lit);
    EXPECT_FLOAT_EQ(f.compareLamp.level, 1.0f);
    EXPECT_EQ(f.compareKey.label, "MASTER");
    EXPECT_EQ(f.compareText.text, "MASTER +1.0 dB");

    // Without a plan gain the measured one takes its place. Its 2.0 is turned round in the same
    // way, and the ~ tells the two sources apart.
    p.engine.abPlanGainKnown.store(false);
    p.engine.abMeasuredGainDb.store(2.0f);
    rig.tick();
    EXPECT_EQ(f.compareText.text, "MASTER -2.0 dB ~");

    // During a blind test neither text may tell which side is heard, so both say X and the gain
    // goes too. With the swap set, X is the premaster here, although the same flip position read
    // MASTER before.
    p.engine.blindTest.store(true);
    p.engine.blindSwap.store(true);
    rig.tick();
    EXPECT_EQ(f.compareKey.label, "X");
    EXPECT_EQ(f.compareText.text, "X  reveal?");
    // The click sets the flag at once; the key and the line are read after the next tick, which
    // writes the names.
    f.compareText.onClick();
    EXPECT_TRUE(f.blindRevealed);
    rig.tick();
    EXPECT_EQ(f.compareKey.label, "PREMASTER");
    EXPECT_EQ(f.compareText.text, "PRE");
}

TEST(PanelTick, ClickOnTheMatchLineWithoutABlindTestChangesNothing)
{
    PanelRig rig;
    // The same click as in a blind test, but with none running: the reveal flag has to stay as it
    // is.
    rig.f().compareText.onClick();
    EXPECT_FALSE(rig.f().blindRevealed);
}

TEST(PanelTick, SnapshotStoreAndBandKeys)
{
    PanelRig rig;
    auto& p = *rig.proc;
    auto& f = rig.f();
    rig.tick();
    // Empty: the letter lighter than a stored slot's (how light: the face's contrast test).
    EXPECT_LT(f.snapKeys[1]->labelColour.getAlpha(), lt::ui::ink::dark.getAlpha());
    // With the alpha put back to full it is the same colour, so opacity alone tells an empty slot
    // from a stored one.
    EXPECT_EQ(f.snapKeys[1]->labelColour.withAlpha(1.0f), lt::ui::ink::dark);
    // Stored and active are separate states: the first darkens the letter, the second lights the
    // key.
    p.engine.snaps[1].stored.store(true);
    p.engine.activeSnap.store(1);
    rig.tick();
    EXPECT_EQ(f.snapKeys[1]->labelColour, lt::ui::ink::dark);
    EXPECT_TRUE(f.snapKeys[1]->lit);
    EXPECT_FALSE(f.snapKeys[0]->lit);

    f.storeArmed = true;
    // The armed STORE key agrees with the 400 ms steps of the LISTEN blink: 800 / 400 = 2 is lit,
    // 1200 / 400 = 3 is dark.
    gNow = 800;
    rig.tick();
    EXPECT_TRUE(f.storeKey.lit);
    gNow = 1200;
    rig.tick();
    EXPECT_FALSE(f.storeKey.lit);

    f.showPage(2);
    // The parameter counts bands from 1 and the keys count from 0, so 3 lights key 2. The value 0
    // means no band and lights none.
    lt::test::setParam(p, "sc_focus", 3.0f);
    rig.tick();
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(f.bandKeys[static_cast<size_t>(k)]->lit, k == 2) << k;
    lt::test::setParam(p, "sc_focus", 0.0f);
    rig.tick();
    for (int k = 0; k < 7; ++k)
        EXPECT_FALSE(f.bandKeys[static_cast<size_t>(k)]->lit) << k;
    EXPECT_FALSE(f.guideKey.lit);
    // Pages 97 and 99 light the ANALYSIS and PRESETS keys. The key of the page left behind has to
    // go dark in the same tick.
    f.showPage(97);
    rig.tick();
    EXPECT_TRUE(f.analysisKey.lit);
    f.showPage(99);
    rig.tick();
    EXPECT_TRUE(f.presetsKey.lit);
    EXPECT_FALSE(f.analysisKey.lit);
}

TEST(PanelTick, AmountFollowsTheFindingWithoutCallingBack)
{
    PanelRig rig;
    auto& p = *rig.proc;
    auto& f = rig.f();
    // Set by hand, as if a finding of kind 3 were selected. The knob then stands for amounts[3], a
    // factor shown in percent: 0.5 becomes 50.
    f.selectedFinding = 0;
    f.findingKind = 3;
    rig.locked([](auto& q) { q.assistant.settings.amounts[3] = 0.5f; });
    // setAmount raises this counter. If it is unchanged after the tick, writing 50 into the knob
    // did not come back through the knob's own listener as a change made by the user.
    const int gen = p.assistant.changeGen.load();
    rig.tick();
    EXPECT_NEAR(f.amountParam->get(), 50.0f, 0.01f);
    EXPECT_EQ(p.assistant.changeGen.load(), gen) << "the tick's write-back calls setAmount";

    // A turn of the knob is one setAmount per change.
    f.amountParam->setValueNotifyingHost(f.amountParam->convertTo0to1(120.0f));
    EXPECT_EQ(p.assistant.changeGen.load(), gen + 1);
    f.amountParam->setValueNotifyingHost(f.amountParam->convertTo0to1(130.0f));
    EXPECT_EQ(p.assistant.changeGen.load(), gen + 2);
    {
        // The block ends the lock before the next tick.
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        EXPECT_NEAR(p.assistant.settings.amounts[3], 1.3f, 1e-5f);
    }
    // The tick finds 1.3 in the settings and 130 on the knob, which agree, so there is no third
    // call of setAmount.
    rig.tick();
    EXPECT_EQ(p.assistant.changeGen.load(), gen + 2);
    EXPECT_NEAR(f.amountParam->get(), 130.0f, 0.01f);

    // The ring kind reads its band's AMOUNT.
    f.findingKind = 7;
    // Slot 9 reads ringAmounts[5], four below the slot number. The stored -1 is shown as 0, the
    // low end of the knob.
    f.findingSlot = 9;
    rig.locked([](auto& q) { q.assistant.settings.ringAmounts[5] = -1.0f; });
    rig.tick();
    EXPECT_NEAR(f.amountParam->get(), 0.0f, 0.01f);
}

TEST(PanelTick, WritesNoHostParameter)
{
    // The tick only reads: across ticks in every state the host hears nothing,
    // and the AMOUNT knob's own write-back reaches no host parameter.
    PanelRig rig;
    auto& p = *rig.proc;
    // Watches the processor's parameters from before the states are set, so a write by any of the
    // ticks below would be recorded.
    lt::test::ParamSpy spy(p);
    rig.f().selectedFinding = 0;
    rig.f().findingKind = 2;
    rig.locked([](auto& q) { q.assistant.settings.amounts[2] = 0.7f; q.assistant.settings.refLufs = -11.0f; });
    p.engine.abActive.store(true);
    p.engine.jobState.store(1);
    rig.tick(20);
    EXPECT_TRUE(spy.events.empty());
    EXPECT_EQ(spy.heldLock.load(), 0);
    // Shows that the ticks did move the knob, from 0.7 in the settings to 70. Without this, a tick
    // that did nothing at all would also pass the checks above.
    EXPECT_NEAR(rig.f().amountParam->get(), 70.0f, 0.01f);
}

TEST(PanelTick, NothingNewRepaintsNothing)
{
    PanelRig rig;
    // Needles that are still moving ask for repaints of their own, so the count is taken after
    // they have come to rest.
    rig.settle();
    const int before = rig.f().repaintRequests();
    rig.tick(5);
    EXPECT_EQ(rig.f().repaintRequests(), before);

    // One changed choice repaints the six named windows once.
    rig.proc->engine.soloBand.store(2);
    rig.tick();
    EXPECT_EQ(rig.f().repaintRequests(), before + 6);
    // The second tick sees the choice it already knows, so the count must stand still again.
    rig.tick();
    EXPECT_EQ(rig.f().repaintRequests(), before + 6);
}

TEST(PanelTick, ChoiceWindowsSeeEveryChange)
{
    // A band solo of 2 and the -14 LUFS preview with the reference tone once
    // summed to the same number.
    PanelRig rig;
    auto& p = *rig.proc;
    rig.settle();
    p.engine.streamPreview.store(1);
    rig.locked([](auto& q) { q.assistant.settings.useRef = true; });
    rig.tick();
    const int before = rig.f().repaintRequests();
    // All three values change between two ticks, so the panel has to compare this state directly
    // with the one before. A tick in between would split it into easier steps.
    p.engine.streamPreview.store(0);
    rig.locked([](auto& q) { q.assistant.settings.useRef = false; });
    p.engine.soloBand.store(2);
    rig.tick();
    // At least six and not exactly six, since other parts of the face may repaint for these
    // changes as well.
    EXPECT_GE(rig.f().repaintRequests(), before + 6);
    EXPECT_EQ(rig.f().soloWindow.faceText(), "Solo: LOW");
}

TEST(PanelTick, LoudnessNamesChangeOnce)
{
    PanelRig rig;
    auto& p = *rig.proc;
    auto& f = rig.f();
    rig.settle();
    EXPECT_EQ(f.loudWindow.choices[6], "Reference (add one first)");
    EXPECT_EQ(f.loudWindow.shortNames[6], "Reference");
    // Levels are rounded to one decimal, -13.47 to -13.5. The long name goes to the list and the
    // short one to the window's face, so both have to follow a change.
    rig.locked([](auto& q) { q.assistant.settings.refLufs = -13.47f; });
    lt::test::setParam(p, "tgt_lufs", -8.3f);
    rig.tick();
    EXPECT_EQ(f.loudWindow.choices[6], "Reference  -13.5 LUFS");
    EXPECT_EQ(f.loudWindow.shortNames[6], "Reference -13.5");
    EXPECT_EQ(f.loudWindow.choices[7], "Custom  -8.3 LUFS");
    EXPECT_EQ(f.loudWindow.shortNames[7], "Custom -8.3");
    EXPECT_EQ(f.loudWindow.choices[8], "House level  -8.5 LUFS");
    EXPECT_EQ(f.loudWindow.shortNames[8], "Genre level -8.5");
    // The names depend on figures that now stand still, so further ticks must not ask for a
    // repaint.
    const int after = f.repaintRequests();
    rig.tick(3);
    EXPECT_EQ(f.repaintRequests(), after);
}

//==============================================================================
TEST(PanelHelp, WritesOnlyWhatChanged)
{
    PanelRig rig;
    auto& f = rig.f();
    const int before = f.repaintRequests();
    // setHelp compares the three texts with those shown: the same three again cost nothing, and
    // one that differs costs one repaint. An empty value counts as a change and clears the "b".
    f.setHelp("A", "b", "c");
    EXPECT_EQ(f.repaintRequests(), before + 1);
    f.setHelp("A", "b", "c");
    EXPECT_EQ(f.repaintRequests(), before + 1);
    f.setHelp("A", "", "c");
    EXPECT_EQ(f.repaintRequests(), before + 2);
    EXPECT_EQ(f.help.value, "");
}

TEST(PanelHelp, HoverTexts)
{
    PanelRig rig;
    auto& f = rig.f();
    // Knob 5 has no parameter yet, so the help says so instead of looking for a name and a value.
    f.showWidgetHelp(*f.knobs[5]);
    EXPECT_EQ(f.help.title, "UNASSIGNED");
    EXPECT_EQ(f.help.value, "");
    EXPECT_EQ(f.help.text, "Not used on this page.");

    // On the AMOUNT parameter the title is built from the finding's own title in capitals, so the
    // knob says what it is the amount of.
    f.findingTitle = "Low end";
    f.knobs[0]->setParam(f.amountParam.get());
    f.showWidgetHelp(*f.knobs[0]);
    EXPECT_EQ(f.help.title, "AMOUNT  LOW END");
    EXPECT_EQ(f.help.value, "100 %");
    // Back to the unbound state the knob had at the start.
    f.knobs[0]->setParam(nullptr);

    // A bound knob shows its parameter's name and value text.
    f.showWidgetHelp(*f.allKnobs[10]);
    EXPECT_EQ(f.help.title, "LIMITER CEILING");
    // The text may hold more than the number, such as a unit, so just the number is looked for.
    EXPECT_TRUE(f.help.value.contains("-1.0")) << f.help.value;
    EXPECT_EQ(f.help.text, lt::ui::helpFor("li_ceil"));

    f.showWidgetHelp(f.genreWindow);
    EXPECT_EQ(f.help.title, "GENRE");
    EXPECT_EQ(f.help.value, "House");

    f.mixWindow.onEnter();
    EXPECT_EQ(f.help.title, "THE MIX");
    EXPECT_EQ(f.help.value, "");
    EXPECT_EQ(f.help.text, lt::ui::helpFor("heard"));

    f.listenKey.onEnter();
    EXPECT_EQ(f.help.title, "LISTEN");
    EXPECT_EQ(f.help.value, "");
    f.listenKey.onExit();
    EXPECT_EQ(f.help.text, kNoMixText);
}

// A message left by an action stays while the pointer is on the control that
// left it (its own hovers, as when the pointer comes back from the closed
// menu, leave it in place) and on the bare panel around it, until the pointer
// reaches another control, which then shows its own help, whichever control
// comes next.
TEST(PanelHelp, AMessageLastsUntilThePointerMovesOn)
{
    PanelRig rig;
    auto& f = rig.f();
    // The event goes straight to the component, with no window or real pointer needed. The point
    // lies inside on entering and outside on leaving.
    auto enter = [](juce::Component& c) {
        const juce::Point<float> centre(c.getWidth() / 2.0f, c.getHeight() / 2.0f);
        c.mouseEnter(lt::test::mouseEvent(c, centre, centre));
    };
    auto leave = [](juce::Component& c) {
        const juce::Point<float> out(-5.0f, -5.0f);
        c.mouseExit(lt::test::mouseEvent(c, out, out));
    };
    // In allKnobs the fixed knobs follow the eight assignable ones, so 8 is INPUT and 10 is the
    // limiter's CEILING.
    auto& inputKnob = *f.allKnobs[8];
    auto& ceilingKnob = *f.allKnobs[10];
    struct Case
    {
        const char* what;
        std::function<void()> act;   // the action that leaves the message
        juce::Component* from;       // the control it came from
        const char* title;           // the message's title
        juce::Component* between;    // another control on the way, or none
        juce::Component* next;       // the control the pointer reaches
        const char* nextTitle;
    };
    // The menu results are passed in directly, so no menu has to open. With no reference loaded,
    // the LOUDNESS and TONE choices are refused, and the refusal is the message under test.
    const Case cases[] = {
        { "REFERENCE, then a knob", [&] { f.referenceMenuResult(11); }, &f.referenceKey, "REFERENCE", nullptr, &inputKnob,
          "INPUT" },
        { "REFERENCE, the YOUR MIX line, then a knob", [&] { f.referenceMenuResult(10); }, &f.referenceKey, "REFERENCE",
          &f.mixWindow, &ceilingKnob, "LIMITER CEILING" },
        { "REFERENCE, then a choice window", [&] { f.referenceMenuResult(12); }, &f.referenceKey, "REFERENCE", nullptr,
          &f.styleWindow, "STYLE" },
        { "LOUDNESS refused, then a knob", [&] { f.loudWindow.setChoice(lt::kTargetReferences); }, &f.loudWindow,
          "LOUDNESS", nullptr, &inputKnob, "INPUT" },
        { "TONE refused, a key, then a choice window", [&] { f.toneWindow.setChoice(1); }, &f.toneWindow, "TONE",
          &f.listenKey, &f.genreWindow, "GENRE" },
    };
    for (const Case& c : cases)
    {
        // An action may have started a job or changed the settings, so each case begins with no
        // job and no reference, and with the idle help in the window.
        rig.proc->engine.jobState.store(0);
        rig.locked([](auto& q) {
            q.assistant.settings.hasRef = false;
            q.assistant.settings.refLufs = -100.0f;
        });
        f.idleHelp();
        c.act();
        // Without a message the rest of the case would mean nothing, so it stops here.
        ASSERT_EQ(f.help.title, c.title) << c.what;
        const auto message = f.help.text;
        // The pointer comes back over the control that left it: the message stays.
        enter(*c.from);
        EXPECT_EQ(f.help.title, c.title) << c.what;
        EXPECT_EQ(f.help.text, message) << c.what;
        leave(*c.from);
        // Off it, onto the bare panel: the message still stays.
        EXPECT_EQ(f.help.title, c.title) << c.what;
        EXPECT_EQ(f.help.text, message) << c.what;
        // A control on the way takes the window over. The next one must still explain itself,
        // although the message is already gone by then.
        if (c.between != nullptr)
        {
            enter(*c.between);
            EXPECT_NE(f.help.title, c.title) << c.what;
            leave(*c.between);
        }
        // The next control explains itself.
        enter(*c.next);
        EXPECT_EQ(f.help.title, c.nextTitle) << c.what;
        // The title alone would not show that the old text has left the window.
        EXPECT_NE(f.help.text, message) << c.what;
        leave(*c.next);
    }

    // A refusal is not left over by a later choice in the same window: the
    // window's help follows the new choice.
    f.toneWindow.setChoice(1);
    // The loop left no reference behind, so TONE refuses again. The refusal and the window's
    // ordinary help share the title TONE, so the value is what tells them apart.
    ASSERT_EQ(f.help.value, "no reference yet");
    f.toneWindow.setChoice(0);
    EXPECT_EQ(f.help.title, "TONE");
    EXPECT_NE(f.help.value, "no reference yet");
}

TEST(PanelHelp, PresetNote)
{
    PanelRig rig;
    auto& p = *rig.proc;
    auto& f = rig.f();
    const auto& catalogue = lt::modulePresets(1);
    ASSERT_FALSE(catalogue.empty());
    // The two note fields change places on the way: the note's title becomes the help text and its
    // text the help value. The window's title comes from the catalogue entry the mark points at.
    rig.locked([](auto& q) {
        q.assistant.presetMarks[1].index = 0;
        q.assistant.presetNoteTitle = "Shelves set for the genre.";
        q.assistant.presetNoteText = "applied";
    });
    f.pinnedNote = 1;
    // Leaving a control shows the pinned note.
    f.listenKey.onEnter();
    f.listenKey.onExit();
    EXPECT_EQ(f.help.title, juce::String(catalogue[0].name).toUpperCase());
    EXPECT_EQ(f.help.value, "applied");
    EXPECT_EQ(f.help.text, "Shelves set for the genre.");

    // The same note is already shown, so showing it again must not repaint.
    const int before = f.repaintRequests();
    f.showPresetNote();
    EXPECT_EQ(f.repaintRequests(), before);

    // A user preset is shown by its label, its edited mark included.
    rig.locked([](auto& q) {
        // With this index the name comes from the mark itself. "after" holds the values the preset
        // left behind, and a parameter that differs from them adds the edited mark: the low shelf
        // is at 0, the preset says 2.
        q.assistant.presetMarks[1].index = lt::kUserPresetIndex;
        q.assistant.presetMarks[1].name = "Night bus";
        q.assistant.presetMarks[1].after["eq_ls_g"] = 2.0f;
    });
    f.showPresetNote();
    EXPECT_EQ(f.help.title, "NIGHT BUS (EDITED)") << "the low shelf stands at 0 dB, not the preset's 2 dB";
    // Turning the shelf to the preset's value by hand is enough to remove the mark: values are
    // compared, and it does not matter who set them.
    lt::test::setParam(p, "eq_ls_g", 2.0f);
    f.showPresetNote();
    EXPECT_EQ(f.help.title, "NIGHT BUS");

    // A new note reaches the window on the next tick, unless a fit is still running.
    rig.locked([](auto& q) { q.assistant.presetNoteTitle = "Fitted to the track."; });
    // The new note is announced while a fit is running. The first tick has to hold it back without
    // forgetting it, because the second tick gets no further step of presetGen and still has to
    // show it.
    p.assistant.presetFitting.store(true);
    p.assistant.presetGen.fetch_add(1);
    rig.tick();
    EXPECT_NE(f.help.text, "Fitted to the track.");
    p.assistant.presetFitting.store(false);
    rig.tick();
    EXPECT_EQ(f.help.text, "Fitted to the track.");

    // An empty note title means that there is no note: the pin is taken off and the idle help
    // returns.
    rig.locked([](auto& q) { q.assistant.presetNoteTitle = ""; });
    f.showPresetNote();
    EXPECT_EQ(f.pinnedNote, -1);
    EXPECT_EQ(f.help.title, "LUMENTRACE");
}

//==============================================================================
TEST(PanelClose, MonitoringAidsGoOff)
{
    auto proc = lt::test::makeProcessor();
    proc->prepareToPlay(48000.0, 512);
    {
        // The block ends the panel's life while the processor lives on, as when a host closes the
        // editor window.
        Panel panel(*proc);
        proc->engine.abActive.store(true);
        proc->engine.abFlip.store(true);
        proc->engine.blindTest.store(true);
        proc->engine.blindSwap.store(true);
        proc->engine.monitorMono.store(true);
        proc->engine.monitorSide.store(true);
        proc->engine.monitorSmall.store(true);
        proc->engine.monitorDelta.store(true);
        proc->engine.soloBand.store(3);
        proc->engine.streamPreview.store(2);
        proc->engine.auditionHz.store(800.0f);
        proc->engine.auditionQ.store(6.0f);
        proc->engine.sculptorListen.store(1);
        // The lit key shows that the aids were on and seen by the panel before it closed.
        panel.timerCallback();
        EXPECT_TRUE(panel.monoKey.lit);
    }
    EXPECT_FALSE(proc->engine.abActive.load());
    EXPECT_FALSE(proc->engine.abFlip.load());
    EXPECT_FALSE(proc->engine.blindTest.load());
    EXPECT_FALSE(proc->engine.monitorMono.load());
    EXPECT_FALSE(proc->engine.monitorSide.load());
    EXPECT_FALSE(proc->engine.monitorSmall.load());
    EXPECT_FALSE(proc->engine.monitorDelta.load());
    EXPECT_EQ(proc->engine.soloBand.load(), 0);
    EXPECT_EQ(proc->engine.streamPreview.load(), 0);
    EXPECT_EQ(proc->engine.auditionHz.load(), 0.0f);
    // Not everything goes back: blindSwap, auditionQ and sculptorListen keep the values set above,
    // although blindTest is off and auditionHz is 0.
    EXPECT_TRUE(proc->engine.blindSwap.load());
    EXPECT_EQ(proc->engine.auditionQ.load(), 6.0f);
    EXPECT_EQ(proc->engine.sculptorListen.load(), 1);

    // A second panel on the same processor is read before any tick, so the keys have to be dark
    // from construction on.
    Panel again(*proc);
    for (auto* k : { &again.monoKey, &again.sideKey, &again.smallKey, &again.deltaKey, &again.abKey, &again.compareKey })
        EXPECT_FALSE(k->lit);
    proc->releaseResources();
}

TEST(PanelClose, EditorOwnsOnePanelAndClosesIt)
{
    auto proc = lt::test::makeProcessor();
    // The caller owns what createEditor returns, hence the unique_ptr. It is also what lets the
    // test choose the moment of closing.
    std::unique_ptr<juce::AudioProcessorEditor> editor(proc->createEditor());
    auto* ed = dynamic_cast<LumentraceEditor*>(editor.get());
    ASSERT_NE(ed, nullptr);
    ASSERT_NE(ed->panel, nullptr);
    EXPECT_TRUE(ed->isOpaque());
    EXPECT_EQ(ed->panel->getParentComponent(), ed);
    EXPECT_EQ(ed->panel->getBounds(), juce::Rectangle<int>(0, 0, 1280, 920));
    // The panel keeps its full 1280 by 920 and is scaled by its transform alone. The window takes
    // the scaled size, rounded to whole pixels.
    const float s = ed->panel->getTransform().mat00;
    EXPECT_EQ(ed->getWidth(), juce::roundToInt(1280 * s));
    EXPECT_EQ(ed->getHeight(), juce::roundToInt(920 * s));
    proc->engine.monitorMono.store(true);
    // Destroying the editor destroys its panel, and closing the panel is what switches the
    // monitoring aid off.
    editor.reset();
    EXPECT_FALSE(proc->engine.monitorMono.load());
}

namespace
{
// The panel's AMOUNT parameter with a witness of its last moment.
struct WatchedAmount : juce::AudioParameterFloat
{
    WatchedAmount()
        : juce::AudioParameterFloat(juce::ParameterID { "amount", 1 }, "Amount",
                                    juce::NormalisableRange<float>(0.0f, 150.0f), 100.0f)
    {
    }
    // The body of this destructor runs before the base class is destroyed, so the callback still
    // finds a whole parameter and can look at who is attached to it.
    ~WatchedAmount() override
    {
        if (onGone)
            onGone();
    }
    std::function<void()> onGone;
};
} // namespace

// Closing the editor while a guide finding is selected: knob a0 is attached to
// the panel's own AMOUNT parameter, and it must let go of it before the
// parameter is destroyed (otherwise its attachment unregisters itself from
// freed memory, which the address-sanitizer build reports as a
// heap-use-after-free and a release build may survive or not).
TEST(PanelClose, TheAmountKnobLetsGoBeforeTheAmountGoes)
{
    auto proc = lt::test::makeProcessor();
    proc->prepareToPlay(48000.0, 512);
    {
        // A finding with an amount of 0.7 and two parameters, put in place before the editor is
        // made so that there is something to select.
        lt::Finding f;
        f.kind = static_cast<lt::Kind>(3);
        f.amount = 0.7f;
        f.title = "Low end";
        f.params.add("eq_ls_g");
        f.params.add("eq_ls_f");
        // Held until the end of the block, so the lock is free again when the editor is created.
        const lt::ResultsLock::ScopedLockType lock(proc->assistant.resultsLock);
        proc->assistant.findings = { f };
    }
    std::unique_ptr<juce::AudioProcessorEditor> editor(proc->createEditor());
    auto* ed = dynamic_cast<LumentraceEditor*>(editor.get());
    ASSERT_NE(ed, nullptr);
    Panel& panel = *ed->panel;
    // The panel is taken off the old parameter before that one is destroyed, and put on the new
    // one below. This has to happen before the finding is selected, while no knob is attached to
    // AMOUNT.
    panel.amountParam->removeListener(&panel);
    panel.amountParam = std::make_unique<WatchedAmount>();
    auto* watched = static_cast<WatchedAmount*>(panel.amountParam.get());
    watched->addListener(&panel);

    // The user clicks the finding on the screen: its AMOUNT goes on a0.
    ASSERT_TRUE(panel.screen.onSelectFinding);
    // Runs the screen's own callback, so the knob is bound along the same path as by a click. The
    // finding's 0.7 appears as 70 on the watched parameter.
    panel.screen.onSelectFinding(0);
    ASSERT_EQ(panel.knobs[0]->param, watched);
    EXPECT_NEAR(watched->get(), 70.0f, 0.01f);

    // A SafePointer becomes null when its component is destroyed, so the callback can ask about
    // the knob whether it goes before or after the parameter.
    juce::Component::SafePointer<lt::ui::FilmKnob> a0(panel.knobs[0]);
    bool gone = false, stillAttached = false;
    // Called from inside editor.reset(). A knob that is gone, bound to something else or without
    // an attachment has let go; the flag is set when none of these holds.
    watched->onGone = [&] {
        gone = true;
        stillAttached = a0 != nullptr && a0->param == watched && a0->attachment != nullptr;
    };
    editor.reset();
    // Without this, a parameter that was not destroyed at all would leave stillAttached false and
    // pass for the wrong reason.
    EXPECT_TRUE(gone);
    EXPECT_FALSE(stillAttached) << "knob a0 was still attached when the AMOUNT parameter was destroyed";
    proc->releaseResources();
}

//==============================================================================
TEST(PanelPrint, DrawnOnceWithGapsAtCaptionsAndTape)
{
    PanelRig rig;
    auto& f = rig.f();
    juce::Image img(juce::Image::ARGB, 1280, 920, true);
    {
        // Each paint has a Graphics of its own that ends with the block, so drawing into the image
        // is finished before anything reads it.
        juce::Graphics g(img);
        f.paintEntireComponent(g, false);
    }
    EXPECT_EQ(f.printDraws(), 1);
    {
        juce::Graphics g(img);
        f.paintEntireComponent(g, false);
    }
    // The first paint makes the print and the second reuses it, so the count stays at one.
    EXPECT_EQ(f.printDraws(), 1);
    // Shown at another scale, the face is put together again from the same print.
    EXPECT_EQ(f.backdrop.getWidth(), 1280);
    const auto smaller = lt::test::paintToImage(f, 0.8804f);
    // 1280 * 0.8804 = 1126.9 and 920 * 0.8804 = 809.97, rounded to 1127 and 810. The backdrop
    // follows the scale while the print is kept.
    EXPECT_EQ(f.backdrop.getWidth(), 1127);
    EXPECT_EQ(f.backdrop.getHeight(), 810);
    EXPECT_EQ(f.printDraws(), 1);
    // The face under the screen reads alike at both scales.
    EXPECT_NEAR(lt::test::meanLuminance(img, { 38, 198, 904, 476 }),
                lt::test::meanLuminance(smaller, { 34, 175, 795, 419 }), 3.0f);

    // Probes in the print layer (twice the panel's resolution) on the top edge
    // of each box: inside the caption's gap and beside it.
    const auto& layer = f.printLayer;
    // Panel coordinates are doubled and rounded to reach a pixel of the print: a top edge at 10.5
    // is read in row 21.
    auto alphaAt = [&layer](float x, float y) { return layer.getPixelAt(juce::roundToInt(2 * x), juce::roundToInt(2 * y)).getAlpha(); };
    // The gap is as wide as its caption, so this font and its spacing have to match those of the
    // printed captions or the probes would land in the wrong places.
    const auto captionFont = lt::ui::helvetica("Bold", 10.6f).withExtraKerningFactor(0.2f);
    for (const auto& s : lt::layout::kSections)
    {
        // For a box at x = 30 with a caption 60 wide, capX is 42.5 and capW 72, so the gap ends at
        // 114.5. The probes at 44.5 and 112.5 must find nothing, those at 38.5 and 120.5 the line.
        const float top = static_cast<float>(s.y) + 0.5f;
        const float capX = static_cast<float>(s.x) + 12.5f;
        const float capW = lt::ui::textWidth(captionFont, s.caption) + 12.0f;
        EXPECT_EQ(alphaAt(capX + 2.0f, top), 0) << s.caption << " gap start";
        EXPECT_EQ(alphaAt(capX + capW - 2.0f, top), 0) << s.caption << " gap end";
        EXPECT_GT(alphaAt(capX - 4.0f, top), 0) << s.caption << " left of the gap";
        EXPECT_GT(alphaAt(capX + capW + 6.0f, top), 0) << s.caption << " right of the gap";
        // The tape's gap is only in CONTROLS' outline.
        const bool controls = juce::String(s.caption) == "CONTROLS";
        const auto tape = f.tapeRect();
        if (controls)
        {
            // The gap is a little wider than the tape: 2 px beyond either end there is still no
            // line, and 8 px to the left of it the line is back.
            EXPECT_EQ(alphaAt(static_cast<float>(tape.getX()) - 2.0f, top), 0);
            EXPECT_EQ(alphaAt(static_cast<float>(tape.getRight()) + 2.0f, top), 0);
            EXPECT_GT(alphaAt(static_cast<float>(tape.getX()) - 8.0f, top), 0);
        }
    }
}

