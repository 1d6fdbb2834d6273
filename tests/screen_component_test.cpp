// The LCD screen as a component: its refresh on a real processor, the page
// dispatch, the title line's preset chip, the node layer, the drop overlays,
// the streaming-reference help page and the glass; screenshots under
// build/screens/.

#include "ui/screen/LearnRefHelp.h"
#include "ui/screen/Screen.h"

#include "ui/Look.h"

#include "support/PanelFixtures.h"
#include "support/ProcessorHarness.h"
#include "support/ScreenRig.h"
#include "support/Screens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// The glass stays: these tests paint it.
struct Rig : lt::test::ScreenRig
{
    Rig() : ScreenRig(Glass::on) {}
};

bool samePixels(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly), db(b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (da.getPixelColour(x, y) != db.getPixelColour(x, y))
                return false;
    return true;
}
} // namespace

TEST(Screen, PageDispatch)
{
    Rig rig;
    struct Row
    {
        int page, drawn;
    };
    const Row rows[] = { { -1, -1 }, { 9, -1 },  { 50, -1 }, { 95, -1 }, { 100, -1 }, { -5, -1 }, { 96, 96 },
                         { 97, 97 }, { 98, 98 }, { 99, 99 }, { 0, 0 },   { 8, 8 } };
    for (const Row& r : rows)
    {
        rig.screen->page = r.page;
        lt::test::paintToImage(*rig.screen);
        EXPECT_EQ(rig.screen->drawnPage, r.drawn) << r.page;
    }
}

// The selected node is enlarged on the Repair and Eq pages only.
TEST(Screen, NodeLayer)
{
    struct Row
    {
        int page, id, selected;
        float r, t;
    };
    const Row rows[] = { { 0, 2, 2, 8.0f, 2.0f }, { 1, 4, 4, 8.0f, 2.0f }, { 0, 2, 3, 6.5f, 1.4f },
                         { 3, 10, 10, 6.5f, 1.4f }, { 3, 11, 0, 6.5f, 1.4f }, { 96, 0, 0, 6.5f, 1.4f } };
    for (const Row& r : rows)
    {
        const auto s = lt::ui::Screen::nodeStyle(r.page, r.id, r.selected);
        EXPECT_EQ(s.x, r.r) << r.page << " " << r.id;
        EXPECT_EQ(s.y, r.t) << r.page << " " << r.id;
    }

    // A refresh collects the page's nodes with their colours.
    Rig rig;
    lt::test::setParam(*rig.proc, "eq_b2_g", 6.0f);
    lt::test::setParam(*rig.proc, "eq_b3_g", -4.0f);
    lt::test::setParam(*rig.proc, "eq_b3_ms", 2.0f);
    rig.screen->page = 1;
    rig.screen->refresh();
    ASSERT_EQ(rig.screen->nodes.size(), 7u);
    EXPECT_EQ(rig.screen->nodes[3].colour, lt::ui::ink::curve);
    EXPECT_EQ(rig.screen->nodes[4].colour, lt::ui::ink::side);
    EXPECT_EQ(rig.screen->nodes[2].colour, lt::ui::ink::lcdDim);
    rig.screen->page = 5;
    rig.screen->refresh();
    EXPECT_TRUE(rig.screen->nodes.empty());
}

// The title line's chip on module pages with presets, none above page 8.
TEST(Screen, PresetChip)
{
    Rig rig;
    auto& s = *rig.screen;
    s.page = 7;
    lt::test::paintToImage(s);
    const auto empty = s.headerChip;
    EXPECT_FALSE(empty.isEmpty());
    EXPECT_LE(empty.getWidth(), 340.0f);
    EXPECT_EQ(empty.getY(), 6.0f);
    EXPECT_EQ(empty.getHeight(), 18.0f);
    const float title = lt::ui::textWidth(lt::ui::helvetica("Bold", 11.6f), "LIMITER");
    EXPECT_NEAR(empty.getX(), 14.0f + title + 0.696f * 7 + 16.0f, 1e-3f);

    // A long preset label: cut at 340 px.
    {
        const lt::ResultsLock::ScopedLockType lock(rig.proc->assistant.resultsLock);
        rig.proc->assistant.presetMarks[7].index = 0;
    }
    lt::test::paintToImage(s);
    EXPECT_GE(s.headerChip.getWidth(), empty.getWidth());
    EXPECT_LE(s.headerChip.getWidth(), 340.0f);
    EXPECT_EQ(lt::ui::presetChipText(false, rig.proc->assistant.modulePresetLabel(7)),
              "PRESET   " + rig.proc->assistant.modulePresetLabel(7));

    rig.proc->assistant.presetFitting.store(true);
    lt::test::paintToImage(s);
    const float fitW = lt::ui::textWidth(lt::ui::helvetica("Bold", 9.8f), "FITTING TO THE TRACK...");
    EXPECT_NEAR(s.headerChip.getWidth(), std::min(fitW + 0.784f * 23 + 30.0f, 340.0f), 1e-3f);
    lt::test::saveScreen(lt::test::paintToImage(s), "screen/limiter-frame-fitting");

    for (int page : { 96, 97, 98, 99, -1, 42 })
    {
        s.page = page;
        lt::test::paintToImage(s);
        EXPECT_TRUE(s.headerChip.isEmpty()) << page;
        EXPECT_EQ(s.headerChip.getWidth(), 0.0f) << page;
    }
}

TEST(Screen, DropOverlays)
{
    EXPECT_EQ(lt::ui::Screen::dropTexts(1)[0], "DROP THE EXPORTED MIX");
    EXPECT_EQ(lt::ui::Screen::dropTexts(2)[0], "DROP A REFERENCE TRACK");
    EXPECT_EQ(lt::ui::Screen::dropTexts(5)[0], "DROP A REFERENCE TRACK");
    EXPECT_TRUE(lt::ui::Screen::dropTexts(0).isEmpty());

    Rig rig;
    auto& s = *rig.screen;
    s.page = 96;
    s.dropMode = 0;
    const auto none = lt::test::paintToImage(s);
    s.dropMode = 1;
    const auto mix = lt::test::paintToImage(s);
    lt::test::saveScreen(mix, "screen/full-picture-drop-mix");
    s.dropMode = 2;
    const auto ref = lt::test::paintToImage(s);
    lt::test::saveScreen(ref, "screen/full-picture-drop-reference");
    EXPECT_FALSE(samePixels(none, mix));
    EXPECT_FALSE(samePixels(mix, ref));

    // The guide page covers itself with its own overlay.
    s.page = -1;
    s.dropMode = 0;
    const auto guide = lt::test::paintToImage(s);
    s.dropMode = 2;
    EXPECT_FALSE(samePixels(guide, lt::test::paintToImage(s)));
    s.dropMode = 0;
    EXPECT_TRUE(samePixels(guide, lt::test::paintToImage(s)));
}

TEST(Screen, MissingGlass)
{
    Rig rig;
    auto& s = *rig.screen;
    EXPECT_TRUE(s.glass.isValid());
    s.page = 98;
    const auto with = lt::test::paintToImage(s);
    s.glass = juce::Image();
    const auto without = lt::test::paintToImage(s);
    EXPECT_EQ(s.drawnPage, 98);
    EXPECT_FALSE(samePixels(with, without));
}

// Page 98: eight paragraphs one under the other, 9 px apart; a narrower
// screen wraps them into more lines and pushes the later ones down.
TEST(Screen, LearnRefPage)
{
    Rig rig;
    rig.screen->page = 98;
    lt::test::saveScreen(lt::test::paintToImage(*rig.screen), "screen/learn-reference");

    const auto& help = lt::ui::learnRefHelp();
    const auto font = lt::ui::helvetica("Medium", 11.4f);
    for (float width : { 904.0f, 600.0f })
    {
        const auto tops = lt::ui::Screen::learnRefTops(width);
        ASSERT_EQ(tops.size(), 8u);
        EXPECT_EQ(tops[0], 34.0f);
        for (size_t i = 0; i + 1 < tops.size(); ++i)
        {
            const float h = lt::ui::layoutText(help.paragraphs[i], font, lt::ui::ink::lcd, width - 48.0f).getHeight();
            EXPECT_NEAR(tops[i + 1] - tops[i], h + 9.0f, 1e-3f) << width << " " << i;
        }
    }
    const auto wide = lt::ui::Screen::learnRefTops(904.0f), narrow = lt::ui::Screen::learnRefTops(600.0f);
    EXPECT_GT(narrow[7], wide[7]);
    for (size_t i = 1; i < 8; ++i)
        EXPECT_GE(narrow[i], wide[i]) << i;

    // A narrower screen paints without trouble too.
    rig.screen->setBounds(0, 0, 600, 476);
    lt::test::saveScreen(lt::test::paintToImage(*rig.screen), "screen/learn-reference-narrow");
}

// The rule between plot and column belongs to the pages that have both: the
// learn-reference help runs its paragraphs across the whole screen, so the
// rule would be drawn through its text (as on the guide, it is left out).
TEST(Screen, NoColumnRuleThroughTheLearnReferenceText)
{
    lt::test::ScreenRig rig;
    auto& s = *rig.screen;
    const float ruleX = s.column.getX() - 14.0f;
    const juce::Rectangle<float> rule(ruleX, s.column.getY(), 1.0f, s.column.getHeight());
    auto rulePixels = [&](int page) {
        s.page = page;
        return lt::test::pixelsNear(lt::test::paintToImage(s), lt::ui::ink::grid, rule, 6);
    };
    // A module page keeps its rule, drawn over the column's whole height.
    EXPECT_GT(rulePixels(4), static_cast<int>(s.column.getHeight()) * 9 / 10);

    s.page = 98;
    const auto image = lt::test::paintToImage(s);
    lt::test::saveScreen(image, "screen/learn-reference-no-rule");
    // The paragraphs do cross the rule's place...
    EXPECT_GT(lt::test::brightPixels(image, rule.expanded(3.0f, 0.0f), 120.0f), 40);
    // ...and nothing of the rule is drawn there.
    EXPECT_LT(rulePixels(98), 8);
    EXPECT_LT(rulePixels(-1), 8);
}

// drawNotes into an area too short for the WHY line draws nothing at all.
TEST(Screen, NotesThatDoNotFit)
{
    Rig rig;
    auto& s = *rig.screen;
    s.guide.modules[7].line = "LIMITER: holds the ceiling and brings the master to the target";
    s.notes = { { 7, "A note on the limiter.", false }, { -1, "general", false } };
    auto draw = [&](juce::Rectangle<float> area) {
        juce::Image image(juce::Image::ARGB, 300, 200, true);
        juce::Graphics g(image);
        s.drawNotes(g, area, 7, false);
        return image;
    };
    const auto blank = juce::Image(juce::Image::ARGB, 300, 200, true);
    EXPECT_TRUE(samePixels(draw({ 10, 10, 216, 6 }), blank));
    EXPECT_FALSE(samePixels(draw({ 10, 10, 216, 180 }), blank));
}

// A host rate of 0: nothing NaN or infinite reaches the screen.
TEST(Screen, ZeroSampleRate)
{
    Rig rig;
    auto& s = *rig.screen;
    lt::test::runBlocks(*rig.proc, lt::test::noise(48000), 512);
    rig.proc->engine.sampleRate.store(0.0);
    for (int page : { -1, 1, 5, 96 })
    {
        s.page = page;
        s.refresh();
        lt::test::paintToImage(s);
    }
    for (float v : s.spectrum)
        ASSERT_EQ(v, -120.0f);
    for (float v : s.sideMinusMid)
        ASSERT_EQ(v, -40.0f);
    EXPECT_FALSE(s.longTermStarted);
    lt::EqP eq;
    eq.bg[0] = 6.0f;
    const auto bounds = s.eqPath(eq, 0).getBounds();
    EXPECT_TRUE(std::isfinite(bounds.getY()) && std::isfinite(bounds.getHeight()));
    EXPECT_LT(bounds.getY(), s.plot.getCentreY());

    rig.proc->engine.sampleRate.store(48000.0);
    s.refresh();
    EXPECT_GT(s.spectrum[90], -120.0f);
}

// The refresh on a real processor: the fixtures' copies arrive, the guide is
// rebuilt on the fixture clock, and a second tick with nothing new copies
// nothing of the change group.
TEST(Screen, RefreshOnTheFixtures)
{
    for (auto state : lt::test::kPanelStates)
    {
        lt::test::PanelFixture fx(state);
        fx.tick(3);
        auto& s = fx.panel->screen;
        const bool mix = state != lt::test::PanelState::noMix;
        EXPECT_EQ(s.analysis.valid, mix) << lt::test::fixtureName(state);
        EXPECT_EQ(s.changeSeen, fx.proc->assistant.changeGen.load());
        EXPECT_EQ(s.problemsSeen, fx.proc->assistant.problemsGen.load());
        if (state == lt::test::PanelState::longGuide)
        {
            EXPECT_EQ(s.findings.size(), 20u);
            EXPECT_FALSE(s.guide.items.empty());
        }
        EXPECT_GT(s.spectrum[60], -120.0f) << lt::test::fixtureName(state);
        for (int page : { -1, 0, 1, 3, 5, 7, 96, 97, 98, 99 })
        {
            fx.panel->showPage(page);
            fx.tick(1);
            lt::test::saveScreen(lt::test::paintToImage(s),
                                 juce::String(lt::test::fixtureName(state)) + "/screen-page-" + juce::String(page));
        }
        // The full picture's frame under both drop messages.
        fx.panel->showPage(96);
        for (int mode : { 1, 2 })
        {
            s.dropMode = mode;
            lt::test::saveScreen(lt::test::paintToImage(s), juce::String(lt::test::fixtureName(state))
                                                                 + (mode == 1 ? "/screen-drop-mix" : "/screen-drop-reference"));
        }
        s.dropMode = 0;
    }
}
