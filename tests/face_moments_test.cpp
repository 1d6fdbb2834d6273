// The face tells the truth at every moment of the assistant's work: a change
// the self-check makes is named as its own (not the user's), and while the
// master it replaces is being rebuilt and checked none of that master's
// figures reads as the one in place; the full picture marks the checked
// loudness of a chain no longer playing and gives no limit to a switched-off
// module; a mix opened after another shows nothing of the one before, from
// the moment it is opened; a master held short of its target is checked in
// the hold's colour, and the loudness needle never covers its words.
// Screenshots: build/screens/face-moments/.

#include "ui/screen/GuideSteps.h"
#include "ui/screen/ReadoutCells.h"
#include "ui/screen/Screen.h"

#include "ui/Layout.h"
#include "ui/Look.h"

#include "solver/Solve.h"

#include "support/MeasuredMix.h"
#include "support/PaintedText.h"
#include "support/PanelFixtures.h"
#include "support/ProcessorHarness.h"
#include "support/Screens.h"
#include "support/SyntheticMix.h"

#include <gtest/gtest.h>

namespace
{
std::string utf8(const juce::String& s)
{
    return s.toStdString();
}

// The verified master of the fixture, on the guide page, with a clock the
// test moves: every step runs the assistant's tick, then the panel's.
struct Face
{
    lt::test::PanelFixture fx { lt::test::PanelState::verifiedMaster };
    lt::ui::Panel& panel = *fx.panel;
    LumentraceProcessor& proc = *fx.proc;
    lt::Assistant& a = proc.assistant;
    juce::uint32 now = 800000;

    Face()
    {
        a.reqVerify.store(false); // the worker took the check's request when it began
        panel.showPage(-1);
        step(0);
    }
    // ms later: one tick of the assistant, one of the panel.
    void step(juce::uint32 ms)
    {
        now += ms;
        lt::test::setFixtureClock(now);
        proc.timerCallback();
        panel.timerCallback();
    }
    // The guide page as painted now: its status sentence and its steps.
    juce::String status()
    {
        lt::test::paintToImage(panel.screen);
        return lt::ui::guideStatus(panel.screen.shownStage, panel.screen.guide).text;
    }
    lt::ui::GuideStep stepNow(int j)
    {
        lt::test::paintToImage(panel.screen);
        return panel.screen.shownSteps[static_cast<size_t>(j)];
    }
    // The solve the worker would hand over, from the settings as they stand
    // (nudge: a change of the low shelf the solve makes, so that the chain
    // differs from the one before).
    void answerSolve(float nudge = 0.0f)
    {
        a.reqSolve.store(false);
        auto plan = lt::solve(lt::test::measuredMix().analysis, nullptr, a.currentSettings());
        plan.params.eq.ls_g += nudge;
        {
            const lt::ResultsLock::ScopedLockType lock(a.resultsLock);
            a.plan = plan;
        }
        a.solveDone.store(true);
        step(66);
    }
    void paint(const juce::String& name) { lt::test::paintScreen(panel, "face-moments/" + name); }
};

// Every painted line of the screen, joined.
juce::String screenText(lt::ui::Panel& panel)
{
    return lt::test::paintedText(lt::test::paintedLines(panel.screen));
}

// The master verified made "Muddy low mids" worse; the Eq's low-mid move
// made at 100 % is held responsible. The guide's self-check runs next.
void masterMadeWorse(lt::Assistant& a)
{
    const lt::ResultsLock::ScopedLockType lock(a.resultsLock);
    lt::Problem mud;
    mud.kind = lt::ProblemKind::mud;
    mud.severity = 2;
    mud.sure = 0.8f;
    mud.loHz = 150.0f;
    mud.hiHz = 400.0f;
    mud.title = "Muddy low mids";
    a.masterProblems.problems = { mud };
    a.masterProblems.valid = true;
    std::erase_if(a.problems.problems, [](const lt::Problem& p) { return p.kind == lt::ProblemKind::mud; });
    std::erase_if(a.findings, [](const lt::Finding& f) { return f.kind != lt::Kind::loudness; });
    lt::Finding f;
    f.kind = lt::Kind::lowmid;
    f.params = lt::paramsOf(lt::Kind::lowmid, 0);
    f.title = "Low mids";
    f.hz = 180.0f;
    f.hzHi = 350.0f;
    f.applied = 2.0f;
    f.amount = 1.0f;
    f.did = "raised 180 to 350 Hz by 2 dB";
    a.findings.push_back(f);
}
} // namespace

//==============================================================================
// The self-check halves a move that made the verified master worse and
// solves again: the status line says Lumentrace did it and what it does now;
// while the new master is built and checked the readout, the glance, the CHECK
// step and the module pages' lines are the master's before the halving, and
// the check of the new master replaces them.
TEST(FaceMoments, TheSelfCheckNamesItsOwnChangeAndShowsNoFigureOfTheMasterItReplaces)
{
    Face f;
    ASSERT_TRUE(f.panel.readout.sourceLine.contains("VERIFIED")) << utf8(f.panel.readout.sourceLine);
    masterMadeWorse(f.a);
    f.a.problemsGen.fetch_add(1);
    f.a.changeGen.fetch_add(1);
    f.a.guidePending = true;
    f.a.guideAndSelfCheck();
    {
        const lt::ResultsLock::ScopedLockType lock(f.a.resultsLock);
        ASSERT_EQ(f.a.selfNotes.size(), 1u) << "the self-check halved the move";
    }
    f.step(66);

    // Before the solve: the change is named, and nobody else's.
    EXPECT_TRUE(f.status().startsWith("Lumentrace halved its \"Low mids\" correction itself: building the master "
                                      "again with it at 50 % (at 100 % it made \"Muddy low mids\" worse on the "
                                      "master)"))
        << utf8(f.status());
    EXPECT_FALSE(f.status().contains("You changed")) << utf8(f.status());

    // Building: nothing of the master before reads as the one in place.
    f.step(400); // the AMOUNT's pause: the solve is asked for
    ASSERT_TRUE(f.a.reqSolve.load());
    f.a.workStage.store(lt::Assistant::workSolving);
    f.step(33);
    f.paint("self-halving-building");
    const auto& r = f.panel.readout;
    EXPECT_FALSE(r.sourceLine.contains("VERIFIED")) << utf8(r.sourceLine);
    for (const auto& cell : r.cells)
        if (cell.hasValue)
        {
            EXPECT_TRUE(cell.previous) << utf8(cell.title);
            EXPECT_EQ(cell.verdict, "before the halving") << utf8(cell.title);
        }
    EXPECT_TRUE(r.streamingLine.startsWith("ON STREAMING   before the halving: ")) << utf8(r.streamingLine);
    auto check = f.stepNow(3);
    EXPECT_EQ(check.state, 1);
    EXPECT_EQ(check.sub, "again after the halving");
    EXPECT_NE(f.stepNow(4).state, 2);
    const juce::String guidePage = screenText(f.panel);
    EXPECT_TRUE(guidePage.contains("before the halving: ")) << "the glance's figures are marked";
    EXPECT_TRUE(guidePage.contains("MODULES BEFORE THE HALVING")) << "the module lines are the plan's before";
    // What the moves of the plan in place did is the master's before the
    // halving, and their check waits for the new master's.
    int planLines = 0;
    for (const auto& item : f.panel.screen.guide.items)
    {
        const auto& found = f.panel.screen.findings;
        if (item.findingIndex < 0 || item.findingIndex >= static_cast<int>(found.size())
            || found[static_cast<size_t>(item.findingIndex)].kind == lt::Kind::loudness)
            continue;
        ++planLines;
        EXPECT_TRUE(item.did.contains(": before the halving, ")) << utf8(item.did);
        EXPECT_NE(item.state, lt::GuideState::fixed) << utf8(item.title);
        EXPECT_NE(item.state, lt::GuideState::partly) << utf8(item.title);
        EXPECT_FALSE(item.hasValues) << utf8(item.title);
    }
    EXPECT_GT(planLines, 0);
    EXPECT_TRUE(f.status().startsWith("Lumentrace halved its \"Low mids\" correction itself")) << utf8(f.status());

    // The Eq page: its lines are the master's before the halving, and say so.
    f.panel.showPage(1);
    f.step(33);
    f.paint("self-halving-building-eq");
    EXPECT_TRUE(screenText(f.panel).contains("The master is being built again after the halving"))
        << utf8(screenText(f.panel));

    // The new master is in place and checked: still Lumentrace's own change.
    f.panel.showPage(-1);
    f.a.workStage.store(lt::Assistant::workIdle);
    f.answerSolve(-0.7f); // the low mids lifted half as much
    ASSERT_TRUE(f.a.reqVerify.load()) << "the new master's check is asked for";
    f.a.workStage.store(lt::Assistant::workVerifying);
    f.a.progress.store(0.4f);
    f.step(66);
    f.paint("self-halving-checking");
    EXPECT_TRUE(f.status().startsWith("Lumentrace halved its \"Low mids\" correction itself: checking again on the "
                                      "whole track"))
        << utf8(f.status());
    EXPECT_FALSE(f.status().contains("You changed")) << utf8(f.status());
    EXPECT_FALSE(f.panel.readout.sourceLine.contains("VERIFIED")) << utf8(f.panel.readout.sourceLine);
    EXPECT_EQ(f.stepNow(3).state, 1);

    // Its check is in: the face is the new master's, the change no longer on its way.
    f.a.workStage.store(lt::Assistant::workIdle);
    f.a.reqVerify.store(false);
    lt::test::handOverCheck(f.proc, { -13.4f, -1.0f, 1.1f, 2.2f, 2.9f, 17.0f });
    f.step(66);
    f.step(33);
    f.paint("self-halving-checked");
    EXPECT_TRUE(f.panel.readout.sourceLine.contains("VERIFIED")) << utf8(f.panel.readout.sourceLine);
    EXPECT_FALSE(f.status().contains("halved")) << utf8(f.status());
    EXPECT_EQ(f.stepNow(3).sub, "-13.4 LUFS, -1.0 dBTP");

    // An AMOUNT or a knob moved while the self-check's change is on its way
    // makes the change the user's.
    auto halveAgain = [&] {
        f.a.changeGen.fetch_add(1);
        masterMadeWorse(f.a);
        f.a.problemsGen.fetch_add(1);
        f.a.guidePending = true;
        f.a.guideAndSelfCheck();
        f.step(66);
        ASSERT_TRUE(f.status().startsWith("Lumentrace halved")) << utf8(f.status());
    };
    halveAgain();
    f.a.setAmount(lt::Kind::lowmid, 0, 0.8f);
    f.step(66);
    EXPECT_FALSE(f.status().startsWith("Lumentrace halved")) << utf8(f.status());
    EXPECT_EQ(f.stepNow(3).sub, "again after your change");
    f.step(400);
    f.answerSolve(-0.3f);
    f.a.reqVerify.store(false);
    lt::test::handOverCheck(f.proc, { -13.5f, -1.0f, 1.1f, 2.2f, 2.9f, 17.0f });
    f.step(66);
    halveAgain();
    const bool saturation = f.proc.apvts.getRawParameterValue("sa_on")->load() > 0.5f;
    lt::test::setParam(f.proc, "sa_on", saturation ? 0.0f : 1.0f);
    f.step(66);
    f.step(33);
    EXPECT_FALSE(f.status().startsWith("Lumentrace halved")) << utf8(f.status());
}

//==============================================================================
// During the check after a module was switched off, the full picture's
// loudness row quotes the chain before the change as such, dim; a move whose
// module is off carries no limit for the mix to take over.
TEST(FaceMoments, TheFullPictureDuringACheckShowsTheChainBeforeAsSuch)
{
    Face f;
    int module = -1;
    {
        const lt::ResultsLock::ScopedLockType lock(f.a.resultsLock);
        for (auto& fi : f.a.findings)
            if (fi.kind != lt::Kind::loudness && fi.mod >= 0 && fi.mod < lt::kNumModules && fi.mod != 7)
            {
                fi.capped = true; // it reached its limit: the rest was the mix's
                module = fi.mod;
                break;
            }
    }
    ASSERT_GE(module, 0) << "the fixture's plan makes a move";
    f.a.changeGen.fetch_add(1);
    f.panel.showPage(96);
    f.step(33);
    bool limitShown = false, verifiedShown = false;
    for (const auto& l : lt::test::paintedLines(f.panel.screen))
    {
        limitShown = limitShown || l.text.contains("limit reached");
        verifiedShown = verifiedShown || l.text.startsWith("Verified on");
    }
    ASSERT_TRUE(limitShown && verifiedShown) << "before the change: the master's own figures";

    lt::test::setParam(f.proc, lt::VisitIds::onIds[module], 0.0f);
    f.step(66);
    f.step(66);
    ASSERT_TRUE(f.a.verifyPending.load());
    f.a.workStage.store(lt::Assistant::workVerifying);
    f.a.progress.store(0.3f);
    f.step(33);
    f.paint("full-picture-checking");
    int loudness = 0;
    const auto& screen = f.panel.screen;
    for (const auto& l : lt::test::paintedLines(f.panel.screen))
    {
        SCOPED_TRACE(utf8(l.text));
        EXPECT_FALSE(l.text.startsWith("Verified on")) << "the check of the chain before, as if current";
        if (l.text.startsWith("before your change: Verified on"))
        {
            ++loudness;
            EXPECT_EQ(l.colour, lt::ui::ink::lcdDim);
        }
        if (!l.text.contains("limit reached"))
            continue;
        // Whose row it is: a move of a module that plays, never the loudness before the change.
        for (const auto& hit : screen.rowHits)
            if (hit.row.contains(l.start) && hit.index >= 0 && hit.index < static_cast<int>(screen.findings.size()))
            {
                const auto& fi = screen.findings[static_cast<size_t>(hit.index)];
                EXPECT_NE(fi.mod, module) << "a module switched off reaches no limit";
                EXPECT_NE(fi.kind, lt::Kind::loudness);
            }
    }
    EXPECT_EQ(loudness, 1);
}

//==============================================================================
// A mix opened after another: from the moment it is handed over, no page
// shows the first mix's name, check, findings or checks for the mix; while
// its own master is built, the list is the new mix's alone.
TEST(FaceMoments, ASecondMixShowsNothingOfTheFirst)
{
    Face f;
    juce::StringArray firstTitles;
    {
        const lt::ResultsLock::ScopedLockType lock(f.a.resultsLock);
        for (const auto& fi : f.a.findings)
            if (fi.kind != lt::Kind::loudness)
                firstTitles.add(fi.title);
        for (const auto& is : f.a.issues)
            if (!is.skipped)
                firstTitles.add(is.title);
    }
    ASSERT_FALSE(firstTitles.isEmpty());
    const juce::String firstName = "night drive mix";
    ASSERT_TRUE(f.stepNow(0).sub.contains(firstName));

    const juce::File second("/home/user/Music/mixes/second mix.wav");
    f.a.openMixFile(second, false);
    f.step(33);
    f.paint("second-mix-reading");
    EXPECT_EQ(f.stepNow(0).sub, "reading 0 %");
    for (int j = 1; j < 5; ++j)
        EXPECT_EQ(f.stepNow(j).state, 0) << "step " << j;

    // The worker has read it and measures it.
    {
        const lt::ResultsLock::ScopedLockType lock(f.a.resultsLock);
        f.a.pendingFile.clear();
        f.a.mixRead = second.getFullPathName();
        f.a.readingFile = second.getFullPathName();
    }
    f.a.reqOpenMix.store(false);
    f.a.workStage.store(lt::Assistant::workAnalysing);
    f.a.progress.store(0.3f);
    f.step(33);
    f.paint("second-mix-measuring");
    const auto& r = f.panel.readout;
    EXPECT_EQ(r.sourceLine, "LIVE");
    for (const auto& cell : r.cells)
        EXPECT_FALSE(cell.previous) << utf8(cell.title);
    EXPECT_EQ(f.stepNow(0).state, 2);
    EXPECT_EQ(f.stepNow(0).sub, "second mix.wav");
    EXPECT_EQ(f.stepNow(1).state, 1);
    for (int j = 2; j < 5; ++j)
        EXPECT_EQ(f.stepNow(j).state, 0) << "step " << j;
    auto noFirstMix = [&](const char* where, bool measuring = true) {
        const juce::String text = screenText(f.panel);
        EXPECT_FALSE(text.contains(firstName)) << where;
        for (const auto& t : firstTitles)
            EXPECT_FALSE(text.contains(t)) << where << ": " << utf8(t);
        // Measured the same, the second mix picks the same genre in the same words once stored.
        if (measuring)
        {
            EXPECT_FALSE(text.contains("Picked from the mix: it measures closest"))
                << where << ": the first mix's genre sentence";
        }
    };
    noFirstMix("guide, measuring");
    f.panel.showPage(96);
    f.step(33);
    f.paint("second-mix-measuring-full-picture");
    noFirstMix("full picture, measuring");
    EXPECT_TRUE(f.panel.screen.findings.empty());
    f.panel.screen.listShown = 1;
    noFirstMix("full picture, for your mix, measuring");
    f.panel.screen.listShown = 0;

    // Stored: its own master is built.
    lt::test::MixOptions o;
    o.seconds = 40.0;
    auto insight = lt::test::measuredMix().insight;
    ASSERT_TRUE(f.a.storeMixResult(lt::test::syntheticMix(o), lt::test::measuredMix().analysis, std::move(insight),
                                   second.getFullPathName(), true));
    f.a.workStage.store(lt::Assistant::workIdle);
    f.step(66);
    ASSERT_TRUE(f.a.reqSolve.load()) << "the new mix is solved";
    f.a.workStage.store(lt::Assistant::workSolving);
    f.step(33);
    f.panel.showPage(-1);
    f.step(33);
    f.paint("second-mix-building");
    noFirstMix("guide, building", false);
    for (const auto& item : f.panel.screen.guide.items)
        EXPECT_LT(item.findingIndex, 0) << utf8(item.title);
    EXPECT_EQ(f.stepNow(0).sub, "second mix.wav");
    f.panel.showPage(96);
    f.step(33);
    noFirstMix("full picture, building", false);

    // Its own plan is in place: its findings are shown.
    f.a.workStage.store(lt::Assistant::workIdle);
    f.answerSolve();
    f.step(33);
    EXPECT_FALSE(f.panel.screen.findings.empty());
}

//==============================================================================
// A master held short of its target is checked, not done: the CHECK step is
// in the hold's colour and says by how much.
namespace
{
void handOverHeldCheck(LumentraceProcessor& p, float lufs)
{
    lt::AllP chain;
    p.readParams(chain);
    lt::VerifyResult v;
    v.ok = true;
    v.heldBack = true;
    v.gain = chain.li.gain;
    v.analysis = lt::test::measuredMix().analysis;
    v.insight = lt::test::measuredMix().insight;
    v.analysis.integrated = lufs;
    v.analysis.truePeak = -1.0f;
    v.limitAvg = 2.0f;
    v.limitP95 = 3.0f;
    v.limitMax = 4.0f;
    v.limitMaxAt = 12.0f;
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    p.assistant.verifyResult = v;
    p.assistant.verifyHash = p.assistant.chainHash();
    p.assistant.verifyDone.store(true);
}
} // namespace

TEST(FaceMoments, AHeldMasterIsCheckedInTheHoldsColour)
{
    Face f;
    lt::test::setParam(f.proc, "tgt_lufs", -10.0f);
    f.step(66);
    f.step(700); // the knob stood still: a gain search is asked for
    ASSERT_TRUE(f.a.reqGain.load());
    f.a.reqGain.store(false);
    {
        lt::AllP chain;
        f.proc.readParams(chain);
        lt::GainResult g;
        g.gain = chain.li.gain;
        g.landedLufs = -16.1f;
        g.targetLufs = -10.0f;
        g.heldBack = true;
        g.measured = true;
        const lt::ResultsLock::ScopedLockType lock(f.a.resultsLock);
        f.a.gainResult = g;
        f.a.solveSettings = f.a.currentSettings();
    }
    f.a.gainDone.store(true);
    f.step(66);
    f.a.reqVerify.store(false);
    handOverHeldCheck(f.proc, -16.1f);
    f.step(66);
    f.step(33);
    f.paint("held-master-steps");
    ASSERT_TRUE(f.panel.readout.sourceLine.contains("VERIFIED")) << utf8(f.panel.readout.sourceLine);
    const auto check = f.stepNow(3);
    EXPECT_EQ(check.state, 4);
    EXPECT_EQ(check.sub, "-16.1 LUFS, held 6.1 LU under");

    // The marker of the step is in the hold's (amber) colour, not the done green.
    const juce::Image img = lt::test::paintToImage(f.panel.screen);
    const auto area = f.panel.screen.stepsArea;
    const float c = (area.getWidth() - 24.0f) / 5.0f;
    const float x = area.getX() + 3.0f * (c + 6.0f);
    const juce::Colour marker = img.getPixelAt(juce::roundToInt(x + 10.0f), juce::roundToInt(area.getY() + 15.0f));
    auto distance = [](juce::Colour a, juce::Colour b) {
        return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen())
               + std::abs(a.getBlue() - b.getBlue());
    };
    EXPECT_LT(distance(marker, lt::ui::ink::lcdAmber), distance(marker, lt::ui::ink::good));
}

// However far the LU TO TARGET needle swings, it never covers the words
// printed under it.
TEST(FaceMoments, TheLoudnessNeedleLeavesItsWordsClear)
{
    lt::test::PanelFixture fx { lt::test::PanelState::noMix };
    const auto& m = lt::layout::kLuMeter;
    const juce::Rectangle<float> meter(static_cast<float>(m.x), static_cast<float>(m.y), static_cast<float>(m.w),
                                       static_cast<float>(m.h));
    // The meter's print as the panel prints it.
    struct Print : juce::Component
    {
        lt::ui::Panel& panel;
        explicit Print(lt::ui::Panel& p) : panel(p) { setSize(1280, 920); }
        void paint(juce::Graphics& g) override
        {
            panel.printMeter(g, { lt::layout::kLuMeter.x, lt::layout::kLuMeter.y, lt::layout::kLuMeter.w,
                                  lt::layout::kLuMeter.h },
                             false);
        }
    } print { *fx.panel };
    std::vector<juce::Rectangle<float>> words;
    juce::String read;
    for (const auto& l : lt::test::paintedLines(print))
        if (meter.contains(l.start) && (l.text.contains("LU TO") || l.text.contains("TARGET")))
        {
            words.push_back(lt::test::lineBox(l).translated(-meter.getX(), -meter.getY()));
            read << l.text << " ";
        }
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(read.trim().removeCharacters(" "), "LUTOTARGET");

    lt::ui::NeedleMeter needle;
    needle.glass = {};
    needle.setSize(lt::layout::kLuMeter.w, lt::layout::kLuMeter.h);
    for (int tenth = -450; tenth <= 450; tenth += 25)
    {
        needle.angle = static_cast<float>(tenth) / 10.0f;
        const juce::Image img = lt::test::paintToImage(needle);
        int covered = 0;
        for (const auto& box : words)
            for (int y = static_cast<int>(box.getY()); y < static_cast<int>(std::ceil(box.getBottom())); ++y)
                for (int x = static_cast<int>(box.getX()); x < static_cast<int>(std::ceil(box.getRight())); ++x)
                    if (img.getPixelAt(x, y).getAlpha() > 0x20)
                        ++covered;
        EXPECT_EQ(covered, 0) << "needle at " << needle.angle << " degrees";
    }
    lt::test::paintScreen(*fx.panel, "face-moments/loudness-meter");
}
