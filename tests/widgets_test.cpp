// The face's widgets driven as a user drives them, against the real
// processor's parameters, watched by a host-side spy; keys, needles and lamps
// measured from their painted pixels.

#include "support/ParamSpy.h"
#include "support/ProcessorHarness.h"
#include "support/Screens.h"
#include "support/WidgetSheet.h"
#include "ui/Layout.h"
#include "ui/Widgets.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using lt::test::mouseEvent;
using lt::test::ParamSpy;
using lt::test::wheel;
using Ev = ParamSpy::Event;

// Drives knobs, choice windows, keys, needles and lamps directly by hand-made mouse events, field
// writes and ticks, with no window on screen. The parameter tests follow one path: a start value
// is set, a widget is bound to the parameter, a ParamSpy is attached, events are sent, then the
// parameter, the widget and the spy's events are compared. The spy has to come after the start
// value, or the setup would be counted as a gesture's work. The other tests paint into images and
// compare pixels, or read angles and texts as plain data. The last two tests save pictures for the
// eye.
class Widgets : public ::testing::Test
{
protected:
    // Each test gets a processor of its own, so a value left behind by one test cannot become
    // another's start.
    void SetUp() override { proc = lt::test::makeProcessor(); }
    // Widgets and spies are locals of the test body and are gone by now, so nothing still points
    // at the parameters when the processor is destroyed.
    void TearDown() override { proc.reset(); }

    // An id the processor does not have gives a null pointer, and the callers here use the result
    // unchecked: a misspelt id crashes the test instead of failing it.
    juce::RangedAudioParameter* param(const char* id) { return proc->apvts.getParameter(id); }
    // Takes the normalised 0 to 1 value, not dB or an index, and notifies the host as well, so a
    // spy already listening would see it.
    void setNormalised(const char* id, float v) { param(id)->setValueNotifyingHost(v); }

    std::unique_ptr<LumentraceProcessor> proc;
};

struct Drag
{
    const char* name;
    const char* id;
    float start;   // normalised
    float dx, dy;  // pointer movement from the press, pixels (down is positive)
    bool shift;
    float expected; // normalised value afterwards
};

// The expected values fix the scale of a drag: 220 pixels up or down for the whole range (110
// gives 0.5, 22 gives 0.1), 440 sideways (44 gives 0.1), and 900 vertically with shift held.
TEST_F(Widgets, KnobDragLaws)
{
    // Four choices have three gaps between them, so index 1 sits at 1/3 and index 2 at 2/3.
    const float stepOf4 = 1.0f / 3.0f; // eq_hp_sl: four slopes
    const Drag drags[] = {
        { "110 up from the middle reaches the top", "li_gain", 0.5f, 0, -110, false, 1.0f },
        { "and stops there", "li_gain", 0.5f, 0, -160, false, 1.0f },
        { "shift is fine control", "li_gain", 0.5f, 0, -110, true, 0.5f + 110.0f / 900.0f },
        { "44 right is 0.1", "li_gain", 0.5f, 44, 0, false, 0.6f },
        { "down lowers", "li_gain", 0.5f, 0, 22, false, 0.4f },
        { "44 right is one step", "eq_hp_sl", stepOf4, 44, 0, false, 2.0f * stepOf4 },
        { "10 up is no step yet", "eq_hp_sl", stepOf4, 0, -10, false, stepOf4 },
        { "a switch turns on after 11 up", "eq_on", 0.0f, 0, -11, false, 1.0f },
    };
    for (const auto& d : drags)
    {
        SCOPED_TRACE(d.name);
        // Set before the spy exists, so that the gesture count below covers the drag alone.
        setNormalised(d.id, d.start);
        lt::ui::FilmKnob knob;
        knob.setBounds(0, 0, 50, 50);
        knob.setParam(param(d.id));
        int hovers = 0;
        knob.onHover = [&](lt::ui::ParamWidget&) { ++hovers; };
        ParamSpy spy(*proc);
        const juce::Point<float> press { 25, 25 };
        const auto mods = d.shift ? juce::ModifierKeys(juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
        knob.mouseDown(mouseEvent(knob, press, press, mods));
        // move in small steps as a real pointer does
        for (int i = 1; i <= 10; ++i)
        {
            // Each position is measured from the press, not from the previous event. In the 44
            // pixel row every event moves only 4.4 pixels, so a stepped knob that rounded each
            // small move by itself would never leave its index.
            const juce::Point<float> at = press + juce::Point<float>(d.dx, d.dy) * (static_cast<float>(i) / 10.0f);
            knob.mouseDrag(mouseEvent(knob, at, press, mods));
        }
        // Released exactly where the last drag event ended, so the release adds no movement of its
        // own.
        knob.mouseUp(mouseEvent(knob, press + juce::Point<float>(d.dx, d.dy), press, mods));

        EXPECT_NEAR(param(d.id)->getValue(), d.expected, 1e-4f);
        EXPECT_NEAR(knob.value, d.expected, 1e-4f);
        EXPECT_EQ(spy.gestures(), 1); // one gesture from press to release
        EXPECT_TRUE(spy.wellFormed());
        EXPECT_FALSE(knob.dragging);
        EXPECT_GE(hovers, 1);
    }
}

// Frames run from 0 to 60 over the normalised range, so 0.25 gives 0.25 * 60 = 15. The value is
// changed at the parameter, not through the knob, as automation would do it.
TEST_F(Widgets, KnobFramesFollowTheValue)
{
    lt::ui::FilmKnob knob;
    EXPECT_EQ(knob.frame(), 30); // no parameter: upright
    knob.setParam(param("li_gain"));
    for (const auto& [v, frame] : std::vector<std::pair<float, int>> { { 0.0f, 0 }, { 0.5f, 30 }, { 1.0f, 60 }, { 0.25f, 15 } })
    {
        setNormalised("li_gain", v);
        EXPECT_EQ(knob.frame(), frame) << v;
    }
    // The parameter was left at 0.25, frame 15; unbound, the knob must go back to upright and not
    // keep the last frame.
    knob.setParam(nullptr);
    EXPECT_EQ(knob.frame(), 30);
}

// A host records what lies between a begin and an end, so the default has to travel inside a pair
// of its own. The gesture opened by the press is closed first, because two nested begins would not
// be well formed.
TEST_F(Widgets, DoubleClickSendsTheDefaultAsOneGesture)
{
    setNormalised("li_gain", 0.9f);
    lt::ui::FilmKnob knob;
    knob.setBounds(0, 0, 50, 50);
    knob.setParam(param("li_gain"));
    ParamSpy spy(*proc);
    const juce::Point<float> at { 25, 25 };
    knob.mouseDown(mouseEvent(knob, at, at, {}, 2)); // the double click's own press opens a gesture
    knob.mouseDoubleClick(mouseEvent(knob, at, at, {}, 2));
    // The gesture is already over here; the count of five events below shows that this release
    // sends no second end.
    knob.mouseUp(mouseEvent(knob, at, at, {}, 2));

    EXPECT_NEAR(param("li_gain")->getValue(), param("li_gain")->getDefaultValue(), 1e-6f);
    // Stops the test on a wrong count, since the lines below index the events directly.
    ASSERT_EQ(spy.events.size(), 5u);
    EXPECT_EQ(spy.events[0].type, Ev::begin); // the press
    EXPECT_EQ(spy.events[1].type, Ev::end);   // ended before the default goes out
    EXPECT_EQ(spy.events[2].type, Ev::begin);
    EXPECT_EQ(spy.events[3].type, Ev::value);
    EXPECT_EQ(spy.events[4].type, Ev::end);
    EXPECT_TRUE(spy.wellFormed());
    EXPECT_FALSE(knob.dragging);
}

// A stepped parameter gathers wheel movement until it is worth one step: a single 0.1 is too
// little, two of them are enough. One large event still gives a single step, and what is left of
// it is thrown away; were it kept, the 0.1 after the 1.0 would bring a second step.
TEST_F(Widgets, WheelStepsOnceTheScaledMovementReachesOne)
{
    struct Case
    {
        const char* name;
        bool window;
        std::vector<float> deltas;
        // Signed: a positive wheel movement raises the index, a negative one lowers it.
        int steps; // expected index change
    };
    const Case cases[] = {
        { "knob: small moves add up", false, { 0.1f, 0.1f }, 1 },
        { "knob: one small move is not enough", false, { 0.1f }, 0 },
        { "knob: a big move is one step, the rest is dropped", false, { 1.0f, 0.1f }, 1 },
        { "knob: down", false, { -0.2f }, -1 },
        { "window: small moves add up", true, { 0.1f, 0.1f }, 1 },
        { "window: a big move is one step", true, { 2.0f }, 1 },
        { "window: down", true, { -0.1f, -0.1f }, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        setNormalised("eq_hp_sl", 1.0f / 3.0f); // index 1 of 4
        // Held by the common base, so knob and window go through the same calls and only their
        // handling of the wheel can differ.
        std::unique_ptr<lt::ui::ParamWidget> w;
        if (c.window)
            w = std::make_unique<lt::ui::ChoiceWindow>();
        else
            w = std::make_unique<lt::ui::FilmKnob>();
        w->setBounds(0, 0, 50, 50);
        w->setParam(param("eq_hp_sl"));
        ParamSpy spy(*proc);
        for (float dy : c.deltas)
            w->mouseWheelMove(mouseEvent(*w, { 25, 25 }, { 25, 25 }), wheel(dy));
        EXPECT_EQ(w->currentIndex(), 1 + c.steps);
        // Movement that does not reach a step must stay silent: an empty gesture would still reach
        // the host as a touch of the parameter.
        EXPECT_EQ(spy.gestures(), c.steps != 0 ? 1 : 0);
        EXPECT_TRUE(spy.wellFormed());
    }
    // A continuous knob moves a quarter of its range per unit of wheel.
    setNormalised("li_gain", 0.5f);
    // 0.2 of wheel times a quarter of the range is 0.05, so the middle moves from 0.5 to 0.55 with
    // no threshold to reach.
    lt::ui::FilmKnob knob;
    knob.setParam(param("li_gain"));
    knob.mouseWheelMove(mouseEvent(knob, {}, {}), wheel(0.2f));
    EXPECT_NEAR(param("li_gain")->getValue(), 0.55f, 1e-4f);
}

// The text is worked out anew at each call from the choice, the short names and the caption, so
// the fields can be changed between checks with nothing to refresh.
TEST_F(Widgets, ChoiceWindowTexts)
{
    lt::ui::ChoiceWindow w;
    w.choices = juce::StringArray { "OFF", "-14 LUFS: Spotify, YouTube, Tidal", "-16 LUFS: Apple Music" };
    w.choiceCount = 3;
    int current = 2;
    // Captures the local by reference; changing it below is all it takes to move the window to
    // another choice.
    w.currentChoice = [&] { return current; };
    w.shortNames = juce::StringArray { "OFF", "-14 LUFS", "-16 LUFS" };
    EXPECT_EQ(w.faceText(), "-16 LUFS");
    // Now one name short of the three choices: index 2 has no short name and falls back to its
    // full text, while index 1, checked further down, still uses its own.
    w.shortNames = juce::StringArray { "OFF", "-14 LUFS" };
    EXPECT_EQ(w.faceText(), "-16 LUFS: Apple Music");
    w.caption = "Stream";
    EXPECT_EQ(w.faceText(), "Stream: -16 LUFS: Apple Music");
    current = 1;
    EXPECT_EQ(w.faceText(), "Stream: -14 LUFS");
    current = 7; // out of range: the last one
    EXPECT_EQ(w.faceText(), "Stream: -16 LUFS: Apple Music");

    // With a parameter the window shows its value text.
    lt::ui::ChoiceWindow p;
    setNormalised("eq_hp_sl", 1.0f);
    p.setParam(param("eq_hp_sl"));
    EXPECT_EQ(p.faceText(), param("eq_hp_sl")->getCurrentValueAsText());
    p.caption = "Slope";
    EXPECT_EQ(p.faceText(), "Slope: " + param("eq_hp_sl")->getCurrentValueAsText());
}

// Tests the popup without opening it: listEntries gives what would be shown, and listResult takes
// the id a menu would return. Ids are the index plus one, because 0 is kept for a menu dismissed
// without a choice.
TEST_F(Widgets, ChoiceWindowListAsData)
{
    setNormalised("eq_hp_sl", 1.0f / 3.0f);
    lt::ui::ChoiceWindow w;
    w.setParam(param("eq_hp_sl"));
    int hovers = 0;
    w.onHover = [&](lt::ui::ParamWidget&) { ++hovers; };
    const auto entries = w.listEntries();
    // The loop below indexes four entries, so a shorter list has to stop the test here.
    ASSERT_EQ(entries.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(entries[static_cast<size_t>(i)].id, i + 1);
        EXPECT_TRUE(entries[static_cast<size_t>(i)].enabled);
        EXPECT_EQ(entries[static_cast<size_t>(i)].ticked, i == 1);
        EXPECT_EQ(entries[static_cast<size_t>(i)].text,
                  param("eq_hp_sl")->getText(static_cast<float>(i) / 3.0f, 0));
    }

    ParamSpy spy(*proc);
    // Id 2 is index 1, the current value. Nothing goes to the host, yet the hover callback still
    // runs, unlike after a dismissal.
    w.listResult(2); // the ticked entry again
    EXPECT_TRUE(spy.events.empty());
    EXPECT_EQ(hovers, 1);
    w.listResult(0); // dismissed
    EXPECT_TRUE(spy.events.empty());
    EXPECT_EQ(hovers, 1);
    // Id 4 is index 3, a real change: one complete gesture and a second hover.
    w.listResult(4);
    EXPECT_EQ(spy.gestures(), 1);
    EXPECT_TRUE(spy.wellFormed());
    EXPECT_EQ(w.currentIndex(), 3);
    EXPECT_EQ(hovers, 2);

    // Without a parameter the list is the panel's, and a choice goes to onChoice.
    lt::ui::ChoiceWindow g;
    g.choices = juce::StringArray { "House", "Techno", "Ambient" };
    g.choiceCount = 3;
    int genre = 0;
    // The window keeps no index of its own here: it reads the choice through currentChoice and
    // reports a new one through onChoice, so the owner's variable is the only state.
    g.currentChoice = [&] { return genre; };
    g.onChoice = [&](int i) { genre = i; };
    const auto list = g.listEntries();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(list[0].ticked);
    g.listResult(3);
    EXPECT_EQ(genre, 2);
    EXPECT_TRUE(lt::ui::ChoiceWindow().listEntries().empty());
}

// ------------------------------------------------------------ keys
// Row sums of the label's ink in a key painted without pictures.
std::vector<double> inkRows(lt::ui::Key& key)
{
    // With no picture behind it, the label alone leaves alpha in the image, so each row's sum is
    // the amount of ink at that height.
    const auto img = lt::test::paintToImage(key);
    std::vector<double> rows(static_cast<size_t>(img.getHeight()), 0.0);
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            rows[static_cast<size_t>(y)] += img.getPixelAt(x, y).getFloatAlpha();
    return rows;
}

// Pins the order inside a press and a release: the pressed flag changes before the callback runs,
// so a handler that repaints or reads the key already sees the new state.
TEST_F(Widgets, PressedKeyLowersItsLabelAndActsOnPress)
{
    lt::ui::Key key("", "LISTEN", lt::ui::ink::dark);
    key.setBounds(0, 0, 116, 58);
    const auto up = inkRows(key);
    std::vector<double> seen;
    bool pressedWhenCalled = false;
    key.onDown = [&](const juce::MouseEvent&)
    {
        pressedWhenCalled = key.pressed;
        // Painted from inside the callback, to catch the key as it looks at that very moment.
        seen = inkRows(key);
    };
    key.mouseDown(mouseEvent(key, { 10, 10 }, { 10, 10 }));
    EXPECT_TRUE(pressedWhenCalled);
    ASSERT_EQ(seen.size(), up.size());
    double total = 0;
    // Row y of the raised key is compared with row y + 1 of the pressed one. The loop ends one row
    // early, because the bottom row has nothing below it to compare with.
    for (size_t y = 0; y + 1 < up.size(); ++y)
    {
        EXPECT_NEAR(seen[y + 1], up[y], 1e-3) << y; // the same label one pixel lower
        total += up[y];
    }
    // Guards the comparison above: two blank keys would match row by row without any label having
    // been drawn.
    EXPECT_GT(total, 20.0);
    bool released = false;
    key.onUp = [&](const juce::MouseEvent&) { released = ! key.pressed; };
    key.mouseUp(mouseEvent(key, { 10, 10 }, { 10, 10 }));
    EXPECT_TRUE(released);
    EXPECT_EQ(inkRows(key), up);
}

// An exact comparison with no tolerance, meant for two paintings of the same widget. The bounds
// are compared first, as the loops run over the size of the first image alone.
bool samePixels(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// Lighting a key swaps its picture only where a lit one was loaded; without it the flag must leave
// every pixel as it was.
TEST_F(Widgets, KeyPicturesFollowTheState)
{
    lt::ui::Key trim("trimkey", "TO TARGET", lt::ui::ink::print);
    trim.setBounds(0, 0, 122, 38);
    EXPECT_FALSE(trim.litImage.isValid());
    const auto up = lt::test::paintToImage(trim);
    trim.lit = true;
    EXPECT_TRUE(samePixels(lt::test::paintToImage(trim), up)); // no lit picture: still up

    lt::ui::Key ab("abkey", "A/B", lt::ui::ink::dark);
    ab.setBounds(0, 0, 122, 38);
    ASSERT_TRUE(ab.litImage.isValid());
    const auto abUp = lt::test::paintToImage(ab);
    ab.lit = true;
    const auto abLit = lt::test::paintToImage(ab);
    EXPECT_GT(lt::test::meanLuminance(abLit), lt::test::meanLuminance(abUp));

    // The label's opacity: 0xE6 of the label colour's own alpha.
    EXPECT_EQ(ab.labelInk().getAlpha(), 0xE6);
    ab.labelColour = lt::ui::ink::dark.withAlpha(static_cast<juce::uint8>(0x59));
    // Two alphas multiplied and rounded in whole numbers: 230 * 89 = 20470, plus 127 is 20597, and
    // divided by 255 that gives 80.
    EXPECT_EQ(ab.labelInk().getAlpha(), (0xE6 * 0x59 + 127) / 255);
}

// ------------------------------------------------------------ needles and lamps
TEST_F(Widgets, NeedleAngleLaws)
{
    struct Case
    {
        bool gr;
        float v, degrees;
    };
    // The reduction scale stops at its ends: 40 dB reads the same -42 degrees as 20, and -1 the
    // same as 0. The loudness scale runs on past its marks, from 42 degrees at +3 to 47.36 at +9,
    // and relies on clampNeedle for the stop.
    const Case cases[] = {
        { true, 5.0f, 0.0f },      { true, 20.0f, -42.0f },  { true, 40.0f, -42.0f },   { true, 0.0f, 42.0f },
        { true, -1.0f, 42.0f },    { false, 0.0f, 15.60f },  { false, -10.0f, -28.16f }, { false, -20.0f, -42.0f },
        { false, 3.0f, 42.0f },    { false, 9.0f, 47.36f },  { false, -26.5f, -45.19231f },
    };
    for (const auto& c : cases)
    {
        const float a = c.gr ? lt::ui::grAngle(c.v) : lt::ui::luAngle(c.v);
        EXPECT_NEAR(a, c.degrees, 0.01f) << (c.gr ? "GR " : "LU ") << c.v;
    }
    // Both angles lie beyond the needle's travel before clamping, one on each side, and must come
    // back as exactly 45 degrees.
    EXPECT_EQ(lt::ui::clampNeedle(lt::ui::luAngle(-30.0f)), -45.0f);
    EXPECT_EQ(lt::ui::clampNeedle(lt::ui::luAngle(9.0f)), 45.0f);
}

TEST_F(Widgets, NeedleMotion)
{
    lt::ui::NeedleMeter m;
    m.target = 42.0f;
    // The resting angle is stored first, so that an index in this list is also the number of ticks
    // passed.
    std::vector<float> angle { 0.0f };
    for (int tick = 1; tick <= 40; ++tick)
    {
        m.advance();
        angle.push_back(m.angle);
    }
    EXPECT_LT(angle[7], 42.0f);
    EXPECT_GE(angle[8], 42.0f);
    const auto peak = std::max_element(angle.begin(), angle.end());
    EXPECT_EQ(peak - angle.begin(), 10);
    EXPECT_NEAR(*peak, 43.5f, 0.25f);
    for (int tick = 15; tick <= 40; ++tick)
        EXPECT_NEAR(angle[static_cast<size_t>(tick)], 42.0f, 0.5f) << tick;

    // A target on the stop and one beyond it must end alike: the needle at 45 with no speed left,
    // so it neither overshoots the stop nor trembles against it.
    for (float target : { 45.0f, 60.0f })
    {
        lt::ui::NeedleMeter park;
        park.target = target;
        for (int tick = 0; tick < 60; ++tick)
            park.advance();
        EXPECT_EQ(park.angle, 45.0f) << target;
        EXPECT_EQ(park.velocity, 0.0f) << target;
    }

    // The first tick always repaints; later ones only after 0.05 degrees.
    lt::ui::NeedleMeter still;
    EXPECT_TRUE(still.advance());
    EXPECT_FALSE(still.advance());
    // A move of 0.01 degrees stays under the repaint threshold through its whole swing, so a
    // needle that is as good as still costs no painting.
    still.target = 0.01f;
    int repaints = 0;
    for (int tick = 0; tick < 30; ++tick)
        repaints += still.advance() ? 1 : 0;
    EXPECT_EQ(repaints, 0);
    still.target = 0.5f;
    EXPECT_TRUE(still.advance()); // 0.5 degrees away: the first tick moves it over 0.05
}

// At level 0.5 each colour channel must lie midway between the two pictures; the tolerance of 3
// out of 255 leaves room for rounding in the blend.
TEST_F(Widgets, LampCrossFades)
{
    lt::ui::Lamp lamp;
    lamp.setBounds(0, 0, 36, 36);
    ASSERT_TRUE(lamp.onImage.isValid() && lamp.offImage.isValid());
    // Samples the middle of the 36 pixel lamp, painting it afresh for each level.
    const auto centreAt = [&](float level)
    {
        lamp.level = level;
        return lt::test::paintToImage(lamp).getPixelAt(18, 18);
    };
    const auto off = centreAt(0.0f), on = centreAt(1.0f), half = centreAt(0.5f);
    EXPECT_GT(on.getBrightness(), off.getBrightness() + 0.3f);
    for (const auto& [h, a, b] : { std::tuple { half.getRed(), off.getRed(), on.getRed() },
                                   std::tuple { half.getGreen(), off.getGreen(), on.getGreen() },
                                   std::tuple { half.getBlue(), off.getBlue(), on.getBlue() } })
        EXPECT_NEAR(h, (a + b) / 2.0, 3.0);
}

TEST_F(Widgets, WidgetSheetScreenshot)
{
    lt::test::WidgetSheet sheet;
    const auto big = lt::test::paintToImage(sheet, 2.0f);
    EXPECT_TRUE(lt::test::saveScreen(big, "widget_sheet").existsAsFile());
    // The crop is in pixels of the doubled image, so it starts at 390 in the sheet's own
    // coordinates.
    lt::test::saveScreen(big.getClippedImage({ 0, 780, 940, 300 }), "widget_sheet_detail_knobs");
    lt::test::paintScreen(sheet, "widget_sheet_1x", 1.0f);
}

} // namespace

// The face with every widget placed from the layout table, as the panel will
// place them: kept in build/screens/ to check that the windows, wells and seats
// drawn into the face sit under their widgets.
namespace
{
// The vectors own the widgets, since addAndMakeVisible only links a child to its parent. Each
// pointer is moved into its vector after the child is added; the object itself stays where it is,
// so the link holds.
class FacePreview : public juce::Component
{
public:
    FacePreview()
    {
        namespace layout = lt::layout;
        face = lt::ui::asset("face");
        const auto rect = [](const layout::Rect& r) { return juce::Rectangle<int>(r.x, r.y, r.w, r.h); };
        for (const auto& k : layout::kKeys)
            addKey(k.family, k.label, rect(k.bounds), k.fontSize, k.printLabel);
        for (int i = 0; i < layout::kSnapKeyCount; ++i)
            addKey("snapkey", juce::String::charToString(static_cast<juce::juce_wchar>('A' + i)), rect(layout::snapKey(i)),
                   layout::kSnapKeyFontSize, false);
        // One label for each band key, read by index: kBandKeyCount must not grow past the seven
        // entries here.
        const char* bands[] = { "ALL", "SUB", "LOW", "MID", "HIGH", "AIR", "" };
        for (int i = 0; i < layout::kBandKeyCount; ++i)
            addKey("bandkey", bands[i], rect(layout::bandKey(i)), layout::kBandKeyFontSize, false);
        for (int i = 0; i < layout::kChainRows; ++i)
            addKey("modkey", "", rect(layout::moduleKey(i)), 9.4f, false);
        // These indices depend on the order in which the loops above add keys: the table's keys
        // come first and the module keys last. A new group added after the module keys would move
        // the second lit key.
        keys[2]->lit = true;            // LISTEN
        keys[keys.size() - 3]->lit = true; // a module key
        for (const auto& row : layout::kWidgets)
        {
            auto knob = std::make_unique<lt::ui::FilmKnob>();
            knob->size = layout::knobSize(row.kind);
            knob->film = lt::ui::asset(layout::knobFilm(row.kind));
            knob->setBounds(rect(layout::knobBounds(row)));
            addAndMakeVisible(*knob);
            knobs.push_back(std::move(knob));
        }
        for (const auto& c : layout::kChoices)
        {
            auto w = std::make_unique<lt::ui::ChoiceWindow>();
            w->choices = juce::StringArray { juce::String(c.title).isNotEmpty() ? juce::String(c.title) : "Assignable" };
            w->choiceCount = 1;
            w->setBounds(rect(c.bounds));
            addAndMakeVisible(*w);
            windows.push_back(std::move(w));
        }
        for (const auto& c : layout::kLamps)
        {
            auto lamp = std::make_unique<lt::ui::Lamp>();
            lamp->setBounds(rect(layout::lampBounds(c)));
            // The list is still empty for the first lamp only, so one is shown lit and the rest
            // dark.
            lamp->level = lamps.empty() ? 1.0f : 0.0f;
            addAndMakeVisible(*lamp);
            lamps.push_back(std::move(lamp));
        }
        for (const auto& m : { layout::kGrMeter, layout::kLuMeter })
        {
            auto meter = std::make_unique<lt::ui::NeedleMeter>();
            meter->setBounds(rect(m));
            // Sets the angle directly, with no ticks, so the picture shows fixed needles. The
            // first meter stands at 42 degrees, where the reduction scale has its 0.
            meter->angle = meters.empty() ? 42.0f : -20.0f;
            addAndMakeVisible(*meter);
            meters.push_back(std::move(meter));
        }
        setSize(layout::kPanelW, layout::kPanelH);
    }

    // A parent paints before its children, so the face, the sample texts and the glass all lie
    // under the widgets, as they must for checking the seats.
    void paint(juce::Graphics& g) override
    {
        g.drawImage(face, getLocalBounds().toFloat());
        namespace layout = lt::layout;
        for (const auto& [r, glass] : { std::pair { layout::kScreen, "screen_glass" }, std::pair { layout::kReadout, "readout_glass" } })
        {
            const juce::Rectangle<float> area(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w),
                                              static_cast<float>(r.h));
            g.setColour(lt::ui::ink::screen);
            g.fillRect(area);
            g.setColour(lt::ui::ink::lcd);
            g.setFont(lt::ui::monoFont(14.0f));
            g.drawText("LCD TEXT UNDER THE GLASS  -14.2 LUFS", area.reduced(20.0f), juce::Justification::topLeft, false);
            // Drawn after the fill and the text, so that the text is seen through the glass
            // picture.
            g.drawImage(lt::ui::asset(glass), area);
        }
        g.setColour(lt::ui::ink::lcd);
        g.setFont(lt::ui::helvetica("Bold", 11.0f));
        const auto help = layout::kHelp;
        g.drawText("HELP WINDOW", help.x + 10, help.y + 4, help.w - 20, 16, juce::Justification::centredLeft, false);
        for (int i = 0; i < layout::kChainRows; ++i)
        {
            const auto r = layout::chainStrip(i);
            g.drawText("CHAIN ROW " + juce::String(i + 1), r.x + 8, r.y, r.w - 16, r.h, juce::Justification::centredLeft, false);
        }
    }

    // Appends to keys in calling order, which the constructor's lit keys rely on.
    void addKey(const char* family, const juce::String& label, juce::Rectangle<int> bounds, float size, bool print)
    {
        auto key = std::make_unique<lt::ui::Key>(family, label, print ? lt::ui::ink::print : lt::ui::ink::dark);
        key->fontSize = size;
        key->setBounds(bounds);
        addAndMakeVisible(*key);
        keys.push_back(std::move(key));
    }

    juce::Image face;
    std::vector<std::unique_ptr<lt::ui::Key>> keys;
    std::vector<std::unique_ptr<lt::ui::FilmKnob>> knobs;
    std::vector<std::unique_ptr<lt::ui::ChoiceWindow>> windows;
    std::vector<std::unique_ptr<lt::ui::Lamp>> lamps;
    std::vector<std::unique_ptr<lt::ui::NeedleMeter>> meters;
};
} // namespace

// Panel positions are half the crop figures below, since these are taken from the doubled image:
// 1990, 1380 is 995, 690 on the panel. The pictures are for looking at; the check that can fail is
// the one on the keys' bounds.
TEST_F(Widgets, FaceWithWidgetsScreenshot)
{
    FacePreview preview;
    const auto img = lt::test::paintToImage(preview, 1.0f);
    lt::test::saveScreen(img, "face_with_widgets");
    const auto big = lt::test::paintToImage(preview, 2.0f);
    lt::test::saveScreen(big, "face_with_widgets_2x");
    // close-ups at the pictures' own resolution
    lt::test::saveScreen(big.getClippedImage({ 1990, 1380, 540, 450 }), "face_detail_level");
    lt::test::saveScreen(big.getClippedImage({ 1940, 360, 600, 520 }), "face_detail_meters_chain");
    lt::test::saveScreen(big.getClippedImage({ 20, 1400, 700, 420 }), "face_detail_listen");
    lt::test::saveScreen(big.getClippedImage({ 1900, 0, 660, 180 }), "face_detail_snapshots");
    // Every key's picture sits inside the panel.
    for (const auto& k : preview.keys)
        EXPECT_TRUE(preview.getLocalBounds().contains(k->getBounds())) << k->label;
}
