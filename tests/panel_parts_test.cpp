// The face's small components: how a chain row turns presses and drags into
// clicks, drags, drops and menus, and which LCD lines take the mouse.

#include "support/ProcessorHarness.h"
#include "support/Screens.h"
#include "ui/PanelParts.h"

#include <gtest/gtest.h>

using lt::test::mouseEvent;
using lt::ui::ChainStrip;

namespace
{
// Turns a strip's callbacks into short strings, so that a whole gesture is compared as one ordered
// list. gesture() hooks the log up, plays the mouse events by hand and returns the list, which the
// test table states in full.
struct StripLog
{
    std::vector<juce::String> events;

    // The lambdas hold a pointer to this log, so it has to be alive while events are sent. Whole
    // offsets are expected without a decimal point: 39.0f gives "drag 2 39".
    void attach(ChainStrip& s)
    {
        s.onClick = [this](int p) { events.push_back("click " + juce::String(p)); };
        s.onDrag = [this](int p, float dy) { events.push_back("drag " + juce::String(p) + " " + juce::String(dy, 0)); };
        s.onDrop = [this](int p, float dy) { events.push_back("drop " + juce::String(p) + " " + juce::String(dy, 0)); };
        s.onMenu = [this](int p) { events.push_back("menu " + juce::String(p)); };
    }
};

// Presses at (20, 12), moves by each dy in turn, releases at the last.
std::vector<juce::String> gesture(int position, std::initializer_list<float> moves, juce::ModifierKeys mods = {})
{
    lt::test::ensureJuce();
    ChainStrip s;
    s.position = position;
    s.setBounds(0, 0, 226, 24);
    StripLog log;
    log.attach(s);
    const juce::Point<float> down(20.0f, 12.0f);
    s.mouseDown(mouseEvent(s, down, down, mods));
    // Starting at the press point lets an empty list of moves release where it pressed, which is a
    // plain click.
    juce::Point<float> at = down;
    for (float dy : moves)
    {
        // Each dy counts from the press and not from the move before: 3, 5, 39 visits y = 15, 17
        // and 51, the last well below the 24 px row. x stays at 20.
        at = down + juce::Point<float>(0.0f, dy);
        s.mouseDrag(mouseEvent(s, at, down, mods));
    }
    // The release repeats the last drag position, so a drop carries the same offset as the drag
    // logged before it.
    s.mouseUp(mouseEvent(s, at, down, mods));
    return log.events;
}
} // namespace

TEST(ChainStripMouse, ClicksDragsDropsAndMenus)
{
    const auto left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    struct Case
    {
        const char* what;
        int position;
        // An initializer_list refers to its numbers without owning them. Braces in the table's own
        // initialiser keep those arrays alive as long as the table; a Case copied out of it would
        // not.
        std::initializer_list<float> moves;
        juce::ModifierKeys mods;
        std::vector<juce::String> expected;
    };
    // The threshold is pinned from both sides: 3 and 4 px log nothing until the release makes a
    // click, 5 px starts a drag. Once started, a drag goes on reporting even at -2 px and ends in
    // a drop.
    const Case cases[] = {
        { "plain click", 2, {}, left, { "click 2" } },
        { "a wobble of 4 px", 2, { 3.0f, -4.0f, 4.0f }, left, { "click 2" } },
        { "5 px make a drag", 2, { 3.0f, 5.0f, 39.0f }, left, { "drag 2 5", "drag 2 39", "drop 2 39" } },
        { "back inside 5 px after a drag", 1, { -6.0f, -2.0f }, left, { "drag 1 -6", "drag 1 -2", "drop 1 -2" } },
        { "the limiter's row does not move", 7, { 10.0f, 30.0f }, left, { "click 7" } },
        { "nor the dither's", 8, { -40.0f }, left, { "click 8" } },
        { "right click", 3, { 20.0f }, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier), { "menu 3" } },
        { "control click", 8, {}, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier),
          { "menu 8" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(gesture(c.position, c.moves, c.mods), c.expected) << c.what;
}

TEST(ChainStripMouse, OnlyWhatIsSetIsCalled)
{
    // No callback is set on this strip, so it has to test for an empty one before it calls: the 30
    // px move would report a drag and the release a drop.
    lt::test::ensureJuce();
    ChainStrip s;
    s.setBounds(0, 0, 226, 24);
    const juce::Point<float> down(10.0f, 10.0f);
    s.mouseDown(mouseEvent(s, down, down));
    s.mouseDrag(mouseEvent(s, down + juce::Point<float>(0, 30), down));
    s.mouseUp(mouseEvent(s, down + juce::Point<float>(0, 30), down));
    // The drag is recognised with nobody listening, and the flag still reads true after the
    // release.
    EXPECT_TRUE(s.dragging);
}

TEST(LcdTextMouse, TakesTheMouseOnlyWhenAsked)
{
    lt::test::ensureJuce();
    lt::ui::LcdText t;
    bool clicksHere = true, clicksInside = true;
    t.getInterceptsMouseClicks(clicksHere, clicksInside);
    EXPECT_FALSE(clicksHere) << "ignores the mouse by default";
    int clicks = 0;
    // The handlers are called directly below, so this setting does not decide whether they run.
    t.setInterceptsMouseClicks(true, false);
    const juce::Point<float> at(5.0f, 5.0f);
    t.mouseDown(mouseEvent(t, at, at)); // no action: nothing happens
    t.onClick = [&clicks] { ++clicks; };
    t.mouseDown(mouseEvent(t, at, at, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
    t.mouseDown(mouseEvent(t, at, at, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)));
    // The right and the left press both count. The press made before onClick was set is not made
    // up for later.
    EXPECT_EQ(clicks, 2);
    t.mouseEnter(mouseEvent(t, at, at));
    EXPECT_EQ(t.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
    t.onClick = nullptr;
    t.mouseEnter(mouseEvent(t, at, at));
    EXPECT_EQ(t.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
    EXPECT_EQ(t.fontSize, 11.6f);
    EXPECT_EQ(t.colour, lt::ui::ink::lcd);
}

TEST(PanelPartsPaint, RowsAndLines)
{
    lt::test::ensureJuce();
    juce::Component sheet;
    sheet.setSize(260, 150);
    ChainStrip on, off, chosen;
    on.module = 1;
    on.on = true;
    on.detail = "lin  HP 30 Hz";
    off.position = 1;
    off.module = 4;
    off.detail = "3.0 dB drive";
    chosen.position = 2;
    chosen.module = 2;
    chosen.selected = true;
    chosen.markBelow = true;
    chosen.detail = "kick  +1.5 dB";
    int y = 4;
    // Rows are 24 px high and 26 apart, so they cover y 4 to 28, 30 to 54 and 56 to 80.
    for (auto* s : { &on, &off, &chosen })
    {
        s->setBounds(10, y, 226, 24);
        sheet.addAndMakeVisible(*s);
        y += 26;
    }
    lt::ui::LcdText longName;
    longName.mono = true;
    longName.text = "a very long file name for a narrow window.wav";
    longName.setBounds(10, 90, 100, 22);
    sheet.addAndMakeVisible(longName);
    lt::ui::Scribble scribble;
    scribble.caption = "FREQ";
    scribble.value = "2.50 kHz";
    scribble.setBounds(120, 90, 72, 34);
    sheet.addAndMakeVisible(scribble);
    // At scale 2 the probes below are in doubled coordinates: { 40, 8, 200, 40 } is x 20 to 120
    // and y 4 to 24 of the sheet, inside the first row, and the one at y = 60 starts at 30, inside
    // the second.
    const auto image = lt::test::paintToImage(sheet, 2.0f);
    lt::test::saveScreen(image, "panel-parts");
    // A module that is on reads brighter than one that is off.
    EXPECT_GT(lt::test::meanLuminance(image, { 40, 8, 200, 40 }), lt::test::meanLuminance(image, { 40, 60, 200, 40 }));
}

// The help window's value line (often a file name) ends in an ellipsis when
// it is too long for its column, and stays clear of the text beside it.
TEST(PanelPartsPaint, ALongValueEndsClearOfTheText)
{
    lt::test::ensureJuce();
    // Finds the value's end from the pixels: the largest x with an alpha above 40 in rows 21 to
    // 37, or -1 when nothing is drawn there. Fainter edge pixels are not counted.
    const auto rightmostInk = [](const juce::String& value) {
        lt::ui::HelpWindow w;
        w.setSize(670, 44);
        w.title = "THE MIX";
        w.value = value;
        const auto image = lt::test::paintToImage(w);
        int right = -1;
        for (int y = 21; y < 38; ++y) // the value line only
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y).getAlpha() > 40)
                    right = std::max(right, x);
        return right;
    };
    // The text column starts at x = 160; the value stops 8 pixels short of it.
    const int longName = rightmostInk("singularity-music_007-2_all-stems-premaster.wav");
    EXPECT_LT(longName, 152) << "the value runs into the text beside it";
    // With the bound above, the last ink must lie from 131 to 151. Cutting the name far too early
    // would fail here.
    EXPECT_GT(longName, 130) << "the column is used";
    const int shortName = rightmostInk("a.wav");
    // Also rules out the -1 of an empty line, which the upper bound alone would let through.
    EXPECT_GT(shortName, 10);
    EXPECT_LT(shortName, 60) << "a short value is drawn as it is";
}
