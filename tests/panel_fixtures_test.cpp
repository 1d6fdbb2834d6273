// The face in the four fixture states, painted into build/screens/<fixture>/
// at full size and at the scale a 1440 x 900 display gives.

#include "support/PanelFixtures.h"
#include "support/Screens.h"
#include "ui/PanelTexts.h"

#include <gtest/gtest.h>

using lt::test::PanelFixture;
using lt::test::PanelState;

namespace
{
int litRows(const lt::ui::Panel& p)
{
    int n = 0;
    for (const auto& s : p.chainStrips)
        n += s.on ? 1 : 0;
    return n;
}
} // namespace

TEST(PanelFixtures, EachStateOnTheFace)
{
    struct Case
    {
        PanelState state;
        const char* mixLine;
        bool analysis;
        int minRowsOn;
    };
    const Case cases[] = {
        { PanelState::noMix, "OPEN THE MIX", false, 1 },
        { PanelState::measuredMix, "night drive mix.wav", true, 2 },
        { PanelState::verifiedMaster, "night drive mix.wav", true, 2 },
        { PanelState::longGuide, "twelve minute journey (final).wav", true, 2 },
    };
    for (const auto& c : cases)
    {
        PanelFixture fx(c.state);
        fx.tick(90);
        auto& f = *fx.panel;
        const auto name = juce::String(lt::test::fixtureName(c.state));
        EXPECT_EQ(f.mixWindow.text, c.mixLine) << name;
        EXPECT_EQ(fx.proc->assistant.analysisValid.load(), c.analysis) << name;
        EXPECT_GE(litRows(f), c.minRowsOn) << name;
        EXPECT_FLOAT_EQ(f.listenLamp.level, c.analysis ? 0.35f : 0.0f) << name;
        // Programme has played: the output meter holds a reading.
        EXPECT_GT(fx.proc->engine.outLoudness.momentary.load(), -70.0f) << name;
        if (c.analysis)
        {
            EXPECT_EQ(f.help.text.substring(0, 9), "The GUIDE") << name;
        }

        for (const float scale : { 1.0f, 0.8804f })
        {
            const auto image = lt::test::paintToImage(f, scale);
            EXPECT_EQ(image.getWidth(), juce::roundToInt(1280 * scale)) << name;
            lt::test::saveScreen(image, name + "/panel" + (scale < 1.0f ? "-0.8804" : ""));
        }
    }
}

TEST(PanelFixtures, LongGuideHoldsItsRecords)
{
    PanelFixture fx(PanelState::longGuide);
    auto& p = *fx.proc;
    std::vector<lt::Finding> findings;
    p.assistant.copyFindings(findings);
    EXPECT_EQ(findings.size(), 20u);
    int rings = 0;
    for (int k = 1; k <= 6; ++k)
        rings += p.apvts.getRawParameterValue(("rp_" + juce::String(k) + "_on").toRawUTF8())->load() > 0.5f ? 1 : 0;
    EXPECT_EQ(rings, 6);
    lt::ProblemReport problems;
    p.assistant.copyProblems(problems);
    EXPECT_EQ(problems.problems.size(), 30u);
    EXPECT_GE(p.assistant.guide().items.size(), 30u);
    RecordProperty("problems", static_cast<int>(problems.problems.size()));
    RecordProperty("guideItems", static_cast<int>(p.assistant.guide().items.size()));
    std::cout << "long guide: " << findings.size() << " findings, " << problems.problems.size() << " problems, "
              << p.assistant.guide().items.size() << " guide items\n";
}

// The CONTROLS section in the places a user takes it, on a measured mix: the
// Eq page with band HP, the Sculptor with KICK brought forward, the guide with
// a finding selected, and an unrevealed blind test. Each is ticked before it is
// painted, so the keys are lit as the running panel lights them.
TEST(PanelFixtures, ControlsInUseOnAMeasuredMix)
{
    PanelFixture fx(PanelState::measuredMix);
    fx.tick(30);
    auto& f = *fx.panel;
    auto& p = *fx.proc;
    const auto dir = juce::String(lt::test::fixtureName(PanelState::measuredMix)) + "/";
    const auto id = [&](int i) { return f.knobs[static_cast<size_t>(i)]->id; };

    f.showPage(1);
    f.selectBand(0);
    fx.tick();
    EXPECT_EQ(id(5), "eq_hp_f");
    EXPECT_EQ(id(6), "eq_hp_sl");
    EXPECT_EQ(f.winA.id, "eq_hp_on");
    EXPECT_TRUE(f.bandKeys[0]->lit);
    EXPECT_FALSE(f.bandKeys[1]->lit);
    lt::test::paintScreen(f, dir + "eq-band-hp");

    f.showPage(2);
    if (p.apvts.getRawParameterValue("sc_focus")->load() > 0.5f)
        f.selectBand(static_cast<int>(std::lround(p.apvts.getRawParameterValue("sc_focus")->load())) - 1);
    f.selectBand(0);
    fx.tick();
    EXPECT_EQ(p.apvts.getRawParameterValue("sc_focus")->load(), 1.0f);
    EXPECT_TRUE(f.bandKeys[0]->lit);
    EXPECT_EQ(f.help.title, "FOCUS: KICK");
    lt::test::paintScreen(f, dir + "sculptor-kick");

    // The guide: the user clicks the first to-do item whose finding takes
    // AMOUNT (every kind but loudness).
    std::vector<lt::Finding> findings;
    p.assistant.copyFindings(findings);
    f.showPage(-1);
    fx.tick();
    const auto& items = f.screen.guide.items;
    int item = -1;
    for (size_t i = 0; i < items.size() && item < 0; ++i)
    {
        const int fi = items[i].findingIndex;
        if (fi >= 0 && fi < static_cast<int>(findings.size()) && findings[static_cast<size_t>(fi)].kind != lt::Kind::loudness)
            item = static_cast<int>(i);
    }
    ASSERT_GE(item, 0) << "the measured mix has a to-do item with an AMOUNT";
    const int row = items[static_cast<size_t>(item)].findingIndex;
    f.screen.selectGuideItem(item);
    fx.tick();
    EXPECT_TRUE(f.screen.isSelected(f.screen.guide.items[static_cast<size_t>(item)]));
    EXPECT_EQ(f.selectedFinding, row);
    EXPECT_EQ(f.guideModule, -1);
    EXPECT_EQ(id(0), "amount");
    EXPECT_EQ(f.scribbles[0].caption, "AMOUNT");
    EXPECT_EQ(f.findingTitle, findings[static_cast<size_t>(row)].title);
    EXPECT_EQ(lt::ui::tapeText(f.page, f.selectedFinding, f.findingTitle, f.guideModule),
              findings[static_cast<size_t>(row)].title.toUpperCase());
    lt::test::paintScreen(f, dir + "guide-finding");

    // A blind test, not yet revealed: COMPARE names a hidden side.
    f.abMenuResult(1);
    fx.tick();
    EXPECT_TRUE(p.engine.blindTest.load());
    EXPECT_TRUE(f.abKey.lit);
    EXPECT_TRUE(f.compareKey.label == "X" || f.compareKey.label == "Y") << f.compareKey.label;
    lt::test::paintScreen(f, dir + "blind-test");
}
