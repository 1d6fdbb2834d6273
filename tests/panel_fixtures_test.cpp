// The face in the four fixture states, painted into build/screens/<fixture>/
// at full size and at the scale a 1440 x 900 display gives.

#include "support/PanelFixtures.h"
#include "support/Screens.h"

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
