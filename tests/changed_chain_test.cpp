// A chain that no longer plays shows no figure as the master's. With a module
// switched off after the verified master and its check held back, every
// figure of the chain before (guide lines, the glance, the module lines, the
// streaming line, the readout) is gone or marked as the previous chain's;
// when the check arrives, its figures replace them all in one tick. Without a
// master reading the face shows what was measured of the opened mix, never a
// reading nothing was measured for. Screenshots: build/screens/changed-chain/.

#include "ui/screen/ModulePages.h"
#include "ui/screen/ReadoutCells.h"

#include "text/Quantities.h"

#include "support/PaintedText.h"
#include "support/PanelFixtures.h"
#include "support/ProcessorHarness.h"
#include "support/Screens.h"

#include <gtest/gtest.h>

namespace
{
std::string utf8(const juce::String& s)
{
    return s.toStdString();
}

// Everything the guide says (its lines and module lines) as sentences.
juce::StringArray guideTexts(const lt::Guide& g)
{
    juce::StringArray out;
    for (const auto& i : g.items)
        for (const auto* s : { &i.title, &i.found, &i.did, &i.compare, &i.mixFix, &i.toDo })
            if (s->isNotEmpty())
                out.add(*s);
    for (const auto& m : g.modules)
        out.add(m.line);
    return out;
}

// The painted line of the glance that quotes the master's loudness.
juce::String glanceLine(lt::ui::Panel& panel)
{
    for (const auto& l : lt::test::paintedLines(panel.screen))
        if (l.start.x >= 600.0f && l.start.y > 226.0f && l.start.y < 250.0f && l.text.contains("LUFS"))
            return l.text;
    return {};
}

struct Checked
{
    lt::test::PanelFixture fx { lt::test::PanelState::verifiedMaster };
    lt::ui::Panel& panel = *fx.panel;

    // The master verified with its own figures, then a module switched off.
    Checked()
    {
        fx.proc->assistant.reqVerify.store(false); // taken by the worker when it began
        lt::test::handOverCheck(*fx.proc, { -12.3f, -1.1f, 1.7f, 4.6f, 4.6f, 33.4f });
        settle(2);
    }
    void settle(int ticks)
    {
        for (int i = 0; i < ticks; ++i)
        {
            fx.proc->timerCallback();
            fx.tick();
        }
    }
    void switchOff(const char* module)
    {
        lt::test::setParam(*fx.proc, module, 0.0f);
        settle(3);
    }
};
} // namespace

TEST(ChangedChain, HeldCheckShowsNoFigureOfThePreviousChainAsTheMasters)
{
    Checked c;
    auto& panel = c.panel;
    panel.showPage(-1);
    c.settle(1);
    // Before the change: the master's own figures.
    ASSERT_TRUE(panel.readout.sourceLine.contains("VERIFIED")) << utf8(panel.readout.sourceLine);
    ASSERT_EQ(panel.readout.cells[lt::ui::cellLoudness].valueText, "-12.3");
    ASSERT_TRUE(glanceLine(panel).startsWith("-12.3 LUFS")) << utf8(glanceLine(panel));
    lt::test::paintScreen(panel, "changed-chain/verified");

    c.switchOff("eq_on");
    ASSERT_TRUE(c.fx.proc->assistant.verifyPending.load());
    lt::test::paintScreen(panel, "changed-chain/checking");

    // The readout: every figure the previous chain's, dim, and saying so.
    const auto& r = panel.readout;
    EXPECT_TRUE(r.sourceLine.contains("CHANGED")) << utf8(r.sourceLine);
    int shown = 0;
    for (const auto& cell : r.cells)
    {
        SCOPED_TRACE(utf8(cell.title));
        if (!cell.hasValue)
            continue;
        ++shown;
        EXPECT_TRUE(cell.previous);
        EXPECT_EQ(cell.verdict, "before your change");
    }
    EXPECT_GE(shown, 7);
    EXPECT_TRUE(r.streamingLine.startsWith("ON STREAMING   before your change: ")) << utf8(r.streamingLine);
    for (const auto& l : lt::test::paintedLines(panel.readout))
        if (l.text == r.cells[lt::ui::cellLoudness].valueText)
            EXPECT_EQ(l.colour, lt::ui::ink::lcdDim) << "a figure of the previous chain is drawn as one";

    // The glance: marked, the master's marks not drawn.
    EXPECT_TRUE(glanceLine(panel).startsWith("before your change: -12.3 LUFS")) << utf8(glanceLine(panel));

    // The guide: a sentence that quotes the previous master's loudness says
    // whose it is; no line is judged on the previous master's report.
    const auto& guide = panel.screen.guide;
    for (const auto& text : guideTexts(guide))
        if (text.contains("-12.3 LUFS"))
            EXPECT_TRUE(text.contains("before your change")) << utf8(text);
    for (const auto& item : guide.items)
    {
        SCOPED_TRACE(utf8(item.title));
        EXPECT_FALSE(item.compare.contains("the master still shows it")
                     || item.compare.contains("the master no longer shows it"))
            << utf8(item.compare);
        if (item.title == "Loudness")
        {
            EXPECT_EQ(item.state, lt::GuideState::checking);
            EXPECT_FALSE(item.hasValues);
        }
    }
    EXPECT_TRUE(guide.modules[7].line.contains("landed the master, before your change, at -12.3 LUFS"))
        << utf8(guide.modules[7].line);

    // The full picture: the previous master neither in the balance nor in the lists.
    panel.showPage(96);
    c.settle(1);
    lt::test::paintScreen(panel, "changed-chain/checking-full-picture");
    for (const auto& l : lt::test::paintedLines(panel.screen))
        EXPECT_FALSE(l.text.startsWith("out ")) << utf8(l.text);
}

TEST(ChangedChain, TheCheckReplacesEveryFigureInOneTick)
{
    Checked c;
    auto& panel = c.panel;
    panel.showPage(-1);
    c.switchOff("eq_on");
    ASSERT_TRUE(c.fx.proc->assistant.verifyPending.load());

    // The check of the chain playing arrives (the worker took the request
    // when it began): one timer tick, one panel tick.
    c.fx.proc->assistant.reqVerify.store(false);
    lt::test::handOverCheck(*c.fx.proc, { -12.8f, -1.0f, 0.7f, 4.8f, 4.8f, 12.2f });
    const int problemsBefore = c.fx.proc->assistant.problemsGen.load();
    c.fx.proc->timerCallback();
    const int problemsAfter = c.fx.proc->assistant.problemsGen.load();
    c.fx.tick();
    lt::test::paintScreen(panel, "changed-chain/checked-again");

    const auto& r = panel.readout;
    EXPECT_TRUE(r.sourceLine.contains("VERIFIED")) << utf8(r.sourceLine);
    EXPECT_EQ(r.cells[lt::ui::cellLoudness].valueText, "-12.8");
    EXPECT_EQ(r.cells[lt::ui::cellLimiting].valueText, "0.7");
    EXPECT_EQ(r.cells[lt::ui::cellLimiting].inputText, "average  max 4.8 at 0:12");
    for (const auto& cell : r.cells)
        EXPECT_FALSE(cell.previous) << utf8(cell.title);
    EXPECT_FALSE(r.streamingLine.contains("before")) << utf8(r.streamingLine);
    EXPECT_TRUE(glanceLine(panel).startsWith("-12.8 LUFS")) << utf8(glanceLine(panel));

    const auto& guide = panel.screen.guide;
    for (const auto& text : guideTexts(guide))
    {
        EXPECT_FALSE(text.contains("before your change")) << utf8(text);
        EXPECT_FALSE(text.contains("-12.3 LUFS")) << utf8(text);
    }
    EXPECT_TRUE(guide.modules[7].line.contains("lands the master at -12.8 LUFS")) << utf8(guide.modules[7].line);
    bool loudness = false;
    for (const auto& item : guide.items)
        if (item.title == "Loudness")
        {
            loudness = true;
            EXPECT_TRUE(item.compare.contains("master -12.8 LUFS")) << utf8(item.compare);
        }
    EXPECT_TRUE(loudness);
    // The master's problems were found again in the same tick: no page shows
    // the new master beside the report of the one before.
    EXPECT_GT(problemsAfter, problemsBefore);
}

// Without a master reading, an opened mix's own measure and nothing else:
// its correlation in the STEREO cell, what was found of its parts on the
// Sculptor page.
TEST(ChangedChain, AnOpenedMixShowsWhatWasMeasuredOfIt)
{
    lt::ui::ReadoutInputs in;
    in.mix.valid = true;
    in.mix.whole = true;
    in.mix.duration = 200.0f;
    in.mix.integrated = -15.0f;
    in.mix.corrMin = 0.42f;
    // The output meters have measured nothing: their correlation is the reset value.
    const auto t = lt::ui::computeReadout(in);
    const auto& stereo = t.cells[lt::ui::cellStereo];
    EXPECT_FALSE(stereo.hasValue);
    EXPECT_EQ(stereo.inputText, "in corr 0.42");
    in.mix.valid = false;
    EXPECT_EQ(lt::ui::computeReadout(in).cells[lt::ui::cellStereo].inputText, "corr --");

    // The Sculptor page of a measured mix in which no part stood out says so,
    // and sends no one to open a mix that is open.
    lt::ScCurve none {};
    const juce::String measured = lt::ui::sculptorHeard(none, true);
    EXPECT_FALSE(measured.contains("open the mix")) << utf8(measured);
    EXPECT_TRUE(measured.startsWith("Nothing found in this mix")) << utf8(measured);
    EXPECT_TRUE(lt::ui::sculptorHeard(none, false).contains("open the mix"));
}
