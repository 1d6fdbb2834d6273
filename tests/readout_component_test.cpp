// The level strip as a component: cell geometry, colours measured from the
// painted pixels, hover help, the refresh on the fixtures; screenshots under
// build/screens/<fixture>/.

#include "ui/screen/Readout.h"

#include "ui/Look.h"

#include "support/PanelFixtures.h"
#include "support/ProcessorHarness.h"
#include "support/Screens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
// Marks a cell position that is not set. NaN compares unequal to everything, itself included, so
// it can't be mistaken for a real level such as 0.0.
constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

// The readout is built on a reference to the processor, so proc is declared first: members are
// destroyed in reverse order and the processor outlives the component.
struct Rig
{
    std::unique_ptr<LumentraceProcessor> proc;
    std::unique_ptr<lt::ui::Readout> readout;

    Rig()
    {
        lt::test::ensureJuce();
        proc = lt::test::makeProcessor();
        readout = std::make_unique<lt::ui::Readout>(*proc);
        // The pixel positions in the tests below count on this size: 1220 wide gives cells of
        // 150.5 px, and 85 high puts the bottom line's band at rows 66 to 79.
        readout->setBounds(0, 0, 1220, 85);
        readout->glass = juce::Image(); // pixel probes read the cells themselves
    }
};

// The four scale figures must ascend: lo, zLo, zHi, hi. Target, mark and reference start unset and
// bad, estimate and upperOnly are left at their defaults, so a test sets just what its case is
// about.
lt::ui::ReadoutCell cell(const char* title, float value, float lo, float zLo, float zHi, float hi)
{
    lt::ui::ReadoutCell c;
    c.title = title;
    c.value = value;
    c.hasValue = true;
    c.valueText = juce::String(value, 1);
    c.scaleLo = lo;
    c.zoneLo = zLo;
    c.zoneHi = zHi;
    c.scaleHi = hi;
    c.target = c.mark = c.reference = kNone;
    return c;
}

// Amber-looking: anti-aliased amber text on the dark screen included.
bool amberish(juce::Colour c)
{
    // The ratios to red keep the test independent of brightness: red 200 needs blue under 100 and
    // green over 100. The floor of 120 on red drops the dark background and the faintest text
    // edges.
    return c.getRed() > 120 && c.getBlue() < c.getRed() / 2 && c.getGreen() > c.getRed() / 2;
}
} // namespace

TEST(Readout, CellGeometryAndHover)
{
    Rig rig;
    auto& r = *rig.readout;
    // A margin of 8 px on each side leaves 1204 px for eight cells, 150.5 each.
    EXPECT_FLOAT_EQ(r.cellWidth(), (1220.0f - 16.0f) / 8.0f);
    struct Row
    {
        float x, y;
        int cell;
    };
    const float w = r.cellWidth();
    // Cells include their left and top edges and exclude the right and bottom ones: x runs from 8
    // up to 1212, y from 4 up to 64. So 158.5 already belongs to cell 1, while 1212 and y 64 hit
    // nothing.
    const Row rows[] = { { 100, 30, 0 },  { 7.9f, 30, -1 }, { 8, 30, 0 },        { 8 + w, 30, 1 },
                         { 8 + 7 * w, 30, 7 }, { 1212, 30, -1 }, { 100, 64, -1 }, { 100, 63.9f, 0 },
                         { 100, 3.9f, -1 }, { 100, 4, 0 } };
    for (const Row& row : rows)
        EXPECT_EQ(r.cellAt({ row.x, row.y }), row.cell) << row.x << "," << row.y;

    // Nothing has been played into this processor, so the refresh fills the cells with their empty
    // texts, which the hover checks below expect.
    rig.readout->refresh();
    juce::String title, value, text;
    int ends = 0;
    r.onHelp = [&](const juce::String& t, const juce::String& v, const juce::String& x) {
        title = t;
        value = v;
        text = x;
    };
    r.onHelpEnd = [&] { ++ends; };
    // Row 64 is the first below the cells, so the help of the strip as a whole appears instead of
    // a cell's.
    r.mouseMove(lt::test::mouseEvent(r, { 100, 64 }, { 100, 64 }));
    EXPECT_EQ(title, "READOUT");
    EXPECT_EQ(value, r.sourceLine);
    EXPECT_TRUE(text.startsWith("The master's levels against the genre's figures: large the master, small the "
                                "input. "));
    EXPECT_TRUE(text.endsWith("open the mix (under LISTEN), drop it on the screen, or play the track")) << text;
    r.mouseMove(lt::test::mouseEvent(r, { 4, 30 }, { 4, 30 }));
    EXPECT_EQ(title, "READOUT");
    EXPECT_EQ(r.hovered, -1);
    r.mouseMove(lt::test::mouseEvent(r, { 100, 30 }, { 100, 30 }));
    EXPECT_EQ(r.hovered, 0);
    EXPECT_EQ(title, "LOUDNESS");
    EXPECT_EQ(value, "--  play or listen");
    EXPECT_TRUE(text.startsWith("Integrated loudness (LUFS) of the master"));
    r.mouseExit(lt::test::mouseEvent(r, { 100, 90 }, { 100, 90 }));
    EXPECT_EQ(r.hovered, -1);
    // One end in total: moving from the strip's margin onto a cell replaces the help without
    // ending it, and only leaving the component ends it.
    EXPECT_EQ(ends, 1);
}

// Colours of values, verdicts, zones and marks, and the pixels they paint.
TEST(Readout, CellColours)
{
    using R = lt::ui::Readout;
    namespace ink = lt::ui::ink;
    struct Row
    {
        const char* what;
        lt::ui::ReadoutCell c;
        juce::Colour value, verdict;
    };
    auto est = cell("LOUDNESS", -9.0f, -12, -11, -8, -6);
    est.estimate = true;
    // The bad flag is set by hand because computeReadout, which normally decides it, is not run
    // here.
    auto over = cell("TRUE PEAK", 0.5f, -6, -1.5f, -0.2f, 1.0f);
    over.target = -1.0f;
    over.bad = true;
    // -0.1 lies above the zone's end of -0.2 but under the ceiling of 0.0. For the true peak,
    // passing the zone alone must not colour the value, unlike the loudness row at -7.
    auto underCeiling = cell("TRUE PEAK", -0.1f, -6, -1.5f, -0.2f, 1.0f);
    underCeiling.target = 0.0f;
    auto stereoLow = cell("STEREO", 0.0f, 0, 0.3f, 1.0f, 1.5f);
    stereoLow.upperOnly = true;
    const Row rows[] = {
        { "loudness in the zone", cell("LOUDNESS", -9.0f, -12, -11, -8, -6), ink::lcd, ink::lcd.withAlpha(juce::uint8(0xbf)) },
        { "loudness above the zone", cell("LOUDNESS", -7.0f, -12, -11, -8, -6), ink::lcdAmber, ink::lcdAmber },
        { "estimated zone", est, ink::lcd, ink::lcd.withAlpha(juce::uint8(0xbf)) },
        { "true peak over the ceiling", over, ink::cut, ink::cut },
        { "true peak above the zone, under the ceiling", underCeiling, ink::lcd, ink::lcd.withAlpha(juce::uint8(0xbf)) },
        { "stereo under its zone", stereoLow, ink::lcd, ink::lcd.withAlpha(juce::uint8(0xbf)) },
    };
    Rig rig;
    auto& r = *rig.readout;
    for (const Row& row : rows)
    {
        EXPECT_EQ(R::valueColour(row.c), row.value) << row.what;
        EXPECT_EQ(R::verdictColour(row.c), row.verdict) << row.what;
        // The marker's middle pixel in the painted cell.
        r.cells[0] = row.c;
        const auto image = lt::test::paintToImage(r);
        // The bar starts at 16, the strip's 8 px margin plus 8 px inside the cell, and is 150.5 -
        // 16 = 134.5 px long. The cell is written without a refresh, which would fill it from the
        // processor again.
        const float x = R::barX(row.c, row.c.value, 16.0f, r.cellWidth() - 16.0f);
        EXPECT_EQ(image.getPixelAt(static_cast<int>(std::floor(x)), 44).withAlpha(juce::uint8(0xff)), row.value)
            << row.what;
    }
    // An estimated zone is drawn fainter than a measured one, about 16% opaque against 30%.
    EXPECT_EQ(R::zoneColour(est), ink::lcd.withAlpha(juce::uint8(0x29)));
    EXPECT_EQ(R::zoneColour(rows[0].c), ink::lcd.withAlpha(juce::uint8(0x4c)));

    // The -14 mark coincides with a -14 target in the target's colour.
    auto loud = cell("LOUDNESS", -9.0f, -12, -11, -8, -6);
    loud.mark = -14.0f;
    loud.target = -14.0f;
    EXPECT_EQ(R::markColour(loud), ink::curve);
    loud.target = -9.0f;
    EXPECT_EQ(R::markColour(loud), ink::lcdDim);

    // Beyond the padded bar: the marker at the bar's end, a triangle pointing out.
    auto far = cell("LOUDNESS", 5.0f, -12, -11, -8, -6);
    EXPECT_EQ(R::beyondBar(far), 1);
    EXPECT_FLOAT_EQ(R::barX(far, far.value, 16.0f, 134.5f), 16.0f + 134.5f);
    far.value = -40.0f;
    EXPECT_EQ(R::beyondBar(far), -1);
    EXPECT_FLOAT_EQ(R::barX(far, far.value, 16.0f, 134.5f), 16.0f);
    r.cells[0] = far;
    const auto image = lt::test::paintToImage(r);
    // The triangle's tip 6 px left of the bar's start, on the bar's line.
    EXPECT_EQ(image.getPixelAt(12, 43).withAlpha(juce::uint8(0xff)), ink::lcdAmber);
    far.value = -9.0f;
    EXPECT_EQ(R::beyondBar(far), 0);
}

// The bottom line: the equal-loudness line in amber replaces the streaming
// line while A/B is on.
TEST(Readout, BottomLineWhileComparing)
{
    Rig rig;
    auto& r = *rig.readout;
    rig.proc->prepareToPlay(48000.0, 512);
    // Four seconds of noise give the meters an integrated loudness; without one the streaming line
    // would only ask for the mix to be opened or played.
    lt::test::runBlocks(*rig.proc, lt::test::noise(48000 * 4, 0.3f), 512);
    r.refresh();
    EXPECT_TRUE(r.streamingLine.startsWith("ON STREAMING   Spotify, YouTube, Tidal: ")) << r.streamingLine;
    EXPECT_TRUE(r.equalLine.isEmpty());
    const auto before = lt::test::paintToImage(r);
    rig.proc->engine.abActive.store(true);
    // The flag reaches the strip's texts at the next refresh, so this must come before the second
    // painting.
    r.refresh();
    EXPECT_TRUE(r.equalLine.startsWith("AT EQUAL LOUDNESS: listen for tone"));
    const auto during = lt::test::paintToImage(r);
    // Amber text in the bottom line's band now, none before.
    auto amberIn = [](const juce::Image& im) {
        int n = 0;
        for (int y = 85 - 19; y < 85 - 5; ++y)
            for (int x = 16; x < 400; ++x)
                n += amberish(im.getPixelAt(x, y)) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(amberIn(before), 0);
    // A loose lower bound, since the exact count depends on the font and its anti-aliasing.
    EXPECT_GT(amberIn(during), 10);
    rig.proc->engine.abActive.store(false);
    // Either flag alone is enough to show the equal-loudness line: here abActive is already off
    // again.
    rig.proc->engine.abFlip.store(true);
    r.refresh();
    EXPECT_FALSE(r.equalLine.isEmpty());
}

// The genre and style reach the readout through the settings copy.
TEST(Readout, SettingsFromTheAssistant)
{
    Rig rig;
    rig.proc->assistant.setGenreInternal(2, true, false);
    rig.proc->assistant.applyLook(0);
    auto& r = *rig.readout;
    r.refresh();
    EXPECT_TRUE(r.genreLine.startsWith("Techno")) << r.genreLine;
    const auto s = rig.proc->assistant.currentSettings();
    // The expected limit comes from the same function and the assistant's current settings, so
    // this checks that style and recipes arrive, not the limit's figures.
    EXPECT_FLOAT_EQ(r.cells[lt::ui::cellLimiting].target, lt::ui::holdQualityLimit(s.style, s.recipes));
}

// Each fixture's strip, painted with its glass into build/screens/<fixture>/.
TEST(Readout, OnTheFixtures)
{
    for (auto state : lt::test::kPanelStates)
    {
        lt::test::PanelFixture fx(state);
        fx.tick(3);
        auto& r = fx.panel->readout;
        const juce::String name = lt::test::fixtureName(state);
        if (state == lt::test::PanelState::noMix)
        {
            EXPECT_EQ(r.sourceLine, "LIVE");
        }
        if (state == lt::test::PanelState::verifiedMaster)
        {
            // Only the ending is compared, because the start depends on how much of the track was
            // heard.
            EXPECT_TRUE(r.sourceLine.endsWith("VERIFIED")) << r.sourceLine;
            EXPECT_TRUE(r.cells[0].hasValue);
        }
        EXPECT_FALSE(r.genreLine.isEmpty());
        lt::test::saveScreen(lt::test::paintToImage(r), name + "/readout");
        // Painted at double scale under its own name, so it doesn't overwrite the plain one.
        lt::test::saveScreen(lt::test::paintToImage(r, 2.0f), name + "/readout-2x");
    }
}
