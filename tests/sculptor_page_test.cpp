// The Sculptor page: its texts, scales, element bands and range handles, and
// its pointer (chips, LO and HI, hover help) as a host sees it through its
// gestures.

#include "ui/screen/ModulePages.h"
#include "ui/screen/Screen.h"

#include "ui/Look.h"

#include "text/Quantities.h"

#include "support/PaintedText.h"
#include "support/ParamSpy.h"
#include "support/ProcessorHarness.h"
#include "support/ScreenRig.h"
#include "support/Screens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using lt::ui::Screen;

struct Rig : lt::test::ScreenRig
{
    juce::String helpTitle, helpText;

    Rig()
    {
        screen->page = 2;
        screen->onHelp = [this](const juce::String& t, const juce::String& x) {
            helpTitle = t;
            helpText = x;
        };
        screen->refresh();
    }
    void set(const char* id, float v)
    {
        lt::test::setParam(*proc, id, v);
        screen->refresh();
        paint();
    }
    bool mouse(juce::Point<float> pos, int type, juce::Point<float> down = {})
    {
        return screen->sculptorMouse(lt::test::mouseEvent(*screen, pos, type == 2 ? down : pos), type);
    }
    float plain(const char* id) const { return proc->apvts.getRawParameterValue(id)->load(); }
    juce::Point<float> at(double hz, float y = 150.0f) const { return { lt::ui::freqX(screen->plot, hz), y }; }
};

// A colour at an alpha drawn over the screen's background.
juce::Colour over(juce::Colour c, int alpha)
{
    return lt::ui::ink::screen.interpolatedWith(c, static_cast<float>(alpha) / 255.0f);
}
using lt::test::brightPixels;
using lt::test::pixelsNear;
} // namespace

TEST(SculptorPage, ScaleAndLabels)
{
    EXPECT_EQ(lt::ui::sculptorScale(6.0f, 2.0f), 8.0f);
    EXPECT_EQ(lt::ui::sculptorScale(40.0f, -3.0f), 12.0f);
    EXPECT_EQ(lt::ui::sculptorScale(0.0f, 9.0f), 7.0f);
    struct Row
    {
        float v;
        const char* text;
    };
    const Row rows[] = { { -8.0f, "-8" }, { 0.0f, "0" }, { 8.0f, "+8" }, { 8.5f, "+8" }, { 0.04f, "0" }, { -12.0f, "-12" } };
    for (const Row& r : rows)
        EXPECT_EQ(lt::ui::sculptorLevelLabel(r.v), r.text) << r.v;
}

TEST(SculptorPage, StatusLines)
{
    lt::ScP sc;
    sc.target = 0;
    EXPECT_EQ(lt::ui::sculptorStatusOne(sc, true, 2, false, false),
              juce::String(juce::CharPointer_UTF8("SHAPE toward the Techno estimate \xc2\xb7 amount 50 %")));
    sc.target = 1;
    EXPECT_TRUE(lt::ui::sculptorStatusOne(sc, true, 2, true, false)
                    .contains("toward the references (no reference yet: following the track)"));
    sc.target = 2;
    sc.mode = 1;
    EXPECT_TRUE(lt::ui::sculptorStatusOne(sc, true, 2, false, true)
                    .startsWith("CUT toward the track's own long-term balance, learning the balance"));
    sc.tone = 0.4f;
    EXPECT_FALSE(lt::ui::sculptorStatusOne(sc, true, 2, false, false).contains("tone"));
    sc.tone = -30.0f;
    EXPECT_TRUE(lt::ui::sculptorStatusOne(sc, true, 2, false, false).endsWith(", tone darker 30 %"));

    lt::ui::PageReadings r;
    r.bandCount = 31;
    sc = {};
    EXPECT_EQ(lt::ui::sculptorStatusTwo(sc, false, r), "Off. Switch it on in the CHAIN, or pick a preset or an element.");
    r.gainMid[10] = 0.08f;
    EXPECT_EQ(lt::ui::sculptorStatusTwo(sc, true, r), "Resting: the mix is inside the target's zone.");
    sc.focus = 1;
    r.activity = 0.5f;
    EXPECT_EQ(lt::ui::sculptorStatusTwo(sc, true, r),
              juce::String(juce::CharPointer_UTF8("Resting: the mix is inside the target's zone.   \xc2\xb7   KICK 50 % active")));
    sc.focus = 0;
    r.gainMid[12] = -2.0f;
    r.gainSide[12] = 2.0f;
    EXPECT_EQ(lt::ui::sculptorStatusTwo(sc, true, r), "Now: -2.0 dB at " + lt::formatHz(lt::kBandHz[12]));
    r.gainSide[12] = 2.5f;
    EXPECT_EQ(lt::ui::sculptorStatusTwo(sc, true, r), "Now: +2.5 dB at " + lt::formatHz(lt::kBandHz[12]) + " (side)");
}

TEST(SculptorPage, ElementBandsAndHeardLines)
{
    lt::ScCurve c {};
    auto kick = lt::ui::sculptorBands(1, c);
    ASSERT_EQ(kick.size(), 3u);
    EXPECT_EQ(kick[0].label, "KICK");
    EXPECT_EQ(kick[0].lo, 40.0f);
    c.hint[0] = true;
    c.hintLo[0] = 50.0f;
    c.hintHi[0] = 120.0f;
    kick = lt::ui::sculptorBands(1, c);
    EXPECT_EQ(kick[0].lo, 50.0f);
    EXPECT_EQ(kick[0].hi, 120.0f);
    EXPECT_EQ(lt::ui::sculptorHeard(c, true), "Kick: 65 Hz fundamental");
    const auto snare = lt::ui::sculptorBands(5, c);
    ASSERT_EQ(snare.size(), 3u);
    EXPECT_EQ(snare[0].label, "SNARE");
    EXPECT_EQ(snare[1].label, "LIFT MID");
    EXPECT_EQ(snare[1].lo, 160.0f);
    EXPECT_TRUE(snare[1].lift);
    EXPECT_EQ(snare[2].label, "DIP SIDE");
    EXPECT_FALSE(snare[2].lift);
    EXPECT_TRUE(lt::ui::sculptorBands(0, c).empty());
    EXPECT_TRUE(lt::ui::sculptorBands(8, c).empty());
    c.hint[0] = false;
    EXPECT_EQ(lt::ui::sculptorHeard(c, false),
              "Nothing yet: open the mix or LISTEN, and the element bands follow what is in it.");
}

// Painted: the action region's handles, the Kick's found band, the lower
// graph's clamp, and what the Sculptor off leaves out.
TEST(SculptorPage, Painted)
{
    Rig rig;
    auto& s = *rig.screen;
    const float dlo = lt::ui::freqX(s.plot, 200.0), dhi = lt::ui::freqX(s.plot, 8000.0);
    rig.set("sc_lo", 8000.0f);
    rig.set("sc_hi", 200.0f);
    EXPECT_NEAR(s.rangeBoxes[0].getX(), dlo, 0.01f);
    EXPECT_NEAR(s.rangeBoxes[1].getRight(), dhi, 0.01f);
    EXPECT_EQ(s.rangeBoxes[1].getY(), s.rangeBoxes[0].getY());
    rig.set("sc_lo", 1000.0f);
    rig.set("sc_hi", 1400.0f);
    EXPECT_NEAR(s.rangeBoxes[1].getY() - s.rangeBoxes[0].getY(), 15.0f, 1e-4f);
    rig.set("sc_hi", 20000.0f);
    rig.set("sc_lo", 20.0f);

    // The Kick found at 50 to 120 Hz is shaded there and not below.
    rig.set("sc_focus", 1.0f);
    s.params.scCurve.hint[0] = true;
    s.params.scCurve.hintLo[0] = 50.0f;
    s.params.scCurve.hintHi[0] = 120.0f;
    auto img = rig.paint();
    const float y = s.plot.getY() + 60.0f;
    const juce::Colour inside = img.getPixelAt(juce::roundToInt(lt::ui::freqX(s.plot, 65.0)), juce::roundToInt(y));
    const juce::Colour below = img.getPixelAt(juce::roundToInt(lt::ui::freqX(s.plot, 45.0)), juce::roundToInt(y));
    EXPECT_EQ(below, lt::ui::ink::screen);
    EXPECT_GT(inside.getRed(), below.getRed());

    // On: bars from the gains; -10 dB at R = 8 is held at 1.05 x the half height.
    rig.set("sc_on", 1.0f);
    rig.set("sc_focus", 0.0f);
    s.readings.bandCount = 31;
    s.readings.gainMid[15] = -10.0f;
    s.readings.balance[10] = 6.0f;
    img = rig.paint();
    const auto& bottom = s.sculptorBottom;
    const float x15 = lt::ui::freqX(s.plot, lt::kBandHz[15]);
    const float end = bottom.getCentreY() + 1.05f * bottom.getHeight() / 2.0f;
    const juce::Colour bar = over(lt::ui::ink::curve, 0xd9);
    EXPECT_GT(pixelsNear(img, bar, { x15 - 5.0f, end - 2.0f, 4.0f, 1.5f }, 12), 2);
    EXPECT_EQ(pixelsNear(img, bar, { x15 - 5.0f, end + 1.0f, 4.0f, 4.0f }, 60), 0);
    EXPECT_GT(brightPixels(img, s.sculptorTop.withTrimmedTop(16.0f).reduced(3.0f, 0.0f), 170.0f), 50); // the balance now
    // Off: no balance line, the bars one-pixel ticks.
    rig.set("sc_on", 0.0f);
    s.readings.bandCount = 31;
    s.readings.gainMid[15] = -10.0f;
    s.readings.balance[10] = 6.0f;
    img = rig.paint();
    EXPECT_EQ(brightPixels(img, s.sculptorTop.withTrimmedTop(16.0f).reduced(3.0f, 0.0f), 170.0f), 0);
    EXPECT_EQ(pixelsNear(img, bar, { x15 - 5.0f, bottom.getCentreY() + 3.0f, 4.0f, 40.0f }, 60), 0);
}

// Edges reversed by automation (LOW above HIGH): each handle is labelled with
// the knob that holds its edge, as the knob's caption reads, its frequency one
// blank after; the labels stand clear of their handle lines (the text inside
// its box) and of each other; the third status line says where SCULPTOR acts.
TEST(SculptorPage, HandlesNameTheirKnobsInEitherOrder)
{
    struct Case
    {
        float scLo, scHi;
        const char* left;  // the handle at the lower frequency
        const char* right;
    };
    const Case cases[] = {
        { 200.0f, 8000.0f, "LOW 200 Hz", "HIGH 8.00 kHz" },
        { 8000.0f, 200.0f, "HIGH 200 Hz", "LOW 8.00 kHz" },
        { 2810.0f, 5080.0f, "LOW 2.81 kHz", "HIGH 5.08 kHz" },
    };
    ASSERT_EQ(juce::String(lt::findSpec("sc_lo")->label), "LOW");
    ASSERT_EQ(juce::String(lt::findSpec("sc_hi")->label), "HIGH");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.left);
        Rig rig;
        auto& s = *rig.screen;
        rig.set("sc_on", 1.0f);
        rig.set("sc_focus", 5.0f); // the snare: three bands, two of them on one range
        rig.set("sc_lo", c.scLo);
        rig.set("sc_hi", c.scHi);
        lt::test::paintScreen(s, juce::String("sculptor-edges/") + c.left, 2.0f);
        const auto lines = lt::test::paintedLines(s);
        const lt::test::PaintedLine* left = nullptr;
        const lt::test::PaintedLine* right = nullptr;
        std::vector<juce::Rectangle<float>> elementLabels;
        bool reversedSaid = false;
        juce::Rectangle<float> caption;
        for (const auto& l : lines)
        {
            if (l.text == c.left)
                left = &l;
            if (l.text == c.right)
                right = &l;
            if (l.text == "SNARE" || l.text == "LIFT MID" || l.text == "DIP SIDE")
                elementLabels.push_back(lt::test::lineBox(l));
            reversedSaid = reversedSaid || l.text.startsWith("LOW is set above HIGH");
            if (l.text.removeCharacters(" ") == "BALANCEAGAINSTTHETARGET")
                caption = lt::test::lineBox(l);
        }
        // The upper graph's caption runs clear of both labels.
        ASSERT_FALSE(caption.isEmpty());
        EXPECT_FALSE(caption.intersects(s.rangeBoxes[0])) << caption.toString();
        EXPECT_FALSE(caption.intersects(s.rangeBoxes[1])) << caption.toString();
        ASSERT_NE(left, nullptr);
        ASSERT_NE(right, nullptr);
        // Each label hangs from its line: the lower edge's to the right of it,
        // the upper edge's to the left.
        EXPECT_NEAR(s.rangeBoxes[0].getX(), lt::ui::freqX(s.plot, std::min(c.scLo, c.scHi)), 0.01f);
        EXPECT_NEAR(s.rangeBoxes[1].getRight(), lt::ui::freqX(s.plot, std::max(c.scLo, c.scHi)), 0.01f);
        EXPECT_TRUE(s.rangeBoxes[0].contains(lt::test::lineBox(*left))) << s.rangeBoxes[0].toString();
        EXPECT_TRUE(s.rangeBoxes[1].contains(lt::test::lineBox(*right))) << s.rangeBoxes[1].toString();
        EXPECT_FALSE(s.rangeBoxes[0].intersects(s.rangeBoxes[1]));
        EXPECT_EQ(reversedSaid, c.scLo > c.scHi);
        ASSERT_EQ(elementLabels.size(), 3u);
        for (size_t i = 0; i < elementLabels.size(); ++i)
            for (size_t j = i + 1; j < elementLabels.size(); ++j)
                EXPECT_FALSE(elementLabels[i].intersects(elementLabels[j])) << i << " " << j;
    }
}

//==============================================================================
// The pointer.

TEST(SculptorMouse, ChipsSendWholeGesturesAndListenToggles)
{
    Rig rig;
    auto& s = *rig.screen;
    rig.set("sc_process", 1.0f);
    auto chip = [&](int group, int value) {
        for (const auto& c : s.chips)
            if (c.group == group && c.value == value)
                return c.area.getCentre();
        ADD_FAILURE() << "no chip " << group << " " << value;
        return juce::Point<float>();
    };
    {
        lt::test::ParamSpy spy(*rig.proc);
        EXPECT_TRUE(rig.mouse(chip(1, 1), 1));
        ASSERT_EQ(spy.events.size(), 3u);
        EXPECT_EQ(spy.events[0].type, lt::test::ParamSpy::Event::begin);
        EXPECT_EQ(spy.events[1].type, lt::test::ParamSpy::Event::value);
        EXPECT_EQ(spy.events[2].type, lt::test::ParamSpy::Event::end);
        for (const auto& e : spy.events)
            EXPECT_EQ(e.id, "sc_process");
    }
    EXPECT_EQ(rig.plain("sc_process"), 1.0f);
    rig.mouse(chip(3, 9), 1);
    EXPECT_EQ(rig.plain("sc_max"), 9.0f);
    EXPECT_EQ(s.params.sc.max, 9.0f); // re-read at once
    rig.mouse(chip(2, 2), 1);
    EXPECT_EQ(rig.plain("sc_ms"), 2.0f);

    auto listen = [&] { return rig.proc->engine.sculptorListen.load(); };
    rig.paint();
    rig.mouse(chip(4, 1), 1);
    EXPECT_EQ(listen(), 1);
    rig.mouse(chip(4, 1), 1);
    EXPECT_EQ(listen(), 0);
    rig.mouse(chip(4, 1), 1);
    rig.mouse(chip(4, 2), 1);
    EXPECT_EQ(listen(), 2);

    EXPECT_TRUE(rig.mouse(chip(4, 2), 0));
    EXPECT_EQ(rig.helpTitle, "LISTEN");
    EXPECT_TRUE(rig.helpText.startsWith("Plays the action region"));
}

TEST(SculptorMouse, HandlesAreTakenNearTheirLines)
{
    Rig rig;
    auto& s = *rig.screen;
    rig.set("sc_lo", 1000.0f);
    rig.set("sc_hi", 1000.0f * std::pow(10.0f, 0.05f)); // 10 px apart
    const float a = lt::ui::freqX(s.plot, std::min(s.params.sc.lo, s.params.sc.hi));
    const float b = lt::ui::freqX(s.plot, std::max(s.params.sc.lo, s.params.sc.hi));
    ASSERT_NEAR(b - a, 10.0f, 0.01f);
    // A point exactly as far from both lines, as the handler measures it.
    float m = (a + b) / 2.0f;
    for (int step = 0; step < 8 && std::abs(m - a) != std::abs(m - b); ++step)
        m = std::nextafter(m, std::abs(m - a) < std::abs(m - b) ? b : a);
    ASSERT_EQ(std::abs(m - a), std::abs(m - b));
    EXPECT_TRUE(rig.mouse({ m, 150.0f }, 1));
    EXPECT_EQ(s.rangeHandle, 0);
    EXPECT_TRUE(rig.mouse({ m, 150.0f }, 3));
    EXPECT_EQ(s.rangeHandle, -1);

    EXPECT_FALSE(rig.mouse({ a - 8.0f, 150.0f }, 1));
    EXPECT_EQ(s.rangeHandle, -1);
    EXPECT_TRUE(rig.mouse({ a - 7.9f, 150.0f }, 1));
    rig.mouse({ a - 7.9f, 150.0f }, 3);

    EXPECT_TRUE(rig.mouse({ a - 5.9f, 150.0f }, 0));
    EXPECT_EQ(rig.helpTitle, "RANGE SELECTORS");
    EXPECT_FALSE(rig.helpText.containsIgnoreCase("double"));
    EXPECT_TRUE(rig.mouse({ a - 6.0f, 150.0f }, 0));
    EXPECT_TRUE(rig.helpTitle.startsWith("BAND "));
}

TEST(SculptorMouse, DragsStopAtAThirdOfAnOctaveAndAtTheEdges)
{
    Rig rig;
    auto& s = *rig.screen;
    struct Case
    {
        float lo, hi;
        bool dragLo;
        float toX;
        const char* id;
        float expected;
    };
    const float left = s.plot.getX(), right = s.plot.getRight();
    const Case cases[] = {
        { 100.0f, 1000.0f, true, lt::ui::freqX(s.plot, 5000.0), "sc_lo", 1000.0f / 1.26f },
        { 100.0f, 1000.0f, false, lt::ui::freqX(s.plot, 30.0), "sc_hi", 126.0f },
        { 100.0f, 20000.0f, true, left - 50.0f, "sc_lo", 20.0f },
        { 20.0f, 1000.0f, false, right + 50.0f, "sc_hi", 20000.0f },
    };
    for (const Case& c : cases)
    {
        rig.set("sc_lo", c.lo);
        rig.set("sc_hi", c.hi);
        const juce::Point<float> press = rig.at(c.dragLo ? c.lo : c.hi);
        lt::test::ParamSpy spy(*rig.proc);
        ASSERT_TRUE(rig.mouse(press, 1));
        EXPECT_TRUE(rig.mouse({ c.toX, 150.0f }, 2, press));
        EXPECT_TRUE(rig.mouse({ c.toX, 150.0f }, 3));
        EXPECT_NEAR(rig.plain(c.id), c.expected, c.expected * 2e-4f) << c.id << " " << c.toX;
        EXPECT_EQ(rig.helpTitle, c.dragLo ? "LOW EDGE" : "HIGH EDGE");
        EXPECT_EQ(spy.gestures(), 1);
        EXPECT_TRUE(spy.wellFormed());
    }
}

// Automation may leave sc_lo above sc_hi. The page draws LO at the lower of
// the two values and HI at the higher; dragging a handle moves the edge under
// the pointer, whichever parameter holds it, and the other edge stays put.
TEST(SculptorMouse, HandlesMoveTheEdgeUnderThePointerInEitherOrder)
{
    Rig rig;
    struct Case
    {
        float scLo, scHi; // as automation left them
        double pressHz;   // the handle taken
        double toHz;      // where it is dragged
        const char* moved;
        float expected;
        float lowerEdge, upperEdge; // the range afterwards
    };
    const Case cases[] = {
        // In order: LO is sc_lo, HI is sc_hi.
        { 200.0f, 4000.0f, 200.0, 300.0, "sc_lo", 300.0f, 300.0f, 4000.0f },
        { 200.0f, 4000.0f, 4000.0, 8000.0, "sc_hi", 8000.0f, 200.0f, 8000.0f },
        // Reversed: the lower edge is held by sc_hi, the upper by sc_lo.
        { 4000.0f, 200.0f, 200.0, 300.0, "sc_hi", 300.0f, 300.0f, 4000.0f },
        { 4000.0f, 200.0f, 4000.0, 8000.0, "sc_lo", 8000.0f, 200.0f, 8000.0f },
        // Reversed, dragged past the other edge: held a third of an octave away.
        { 4000.0f, 200.0f, 200.0, 10000.0, "sc_hi", 4000.0f / 1.26f, 4000.0f / 1.26f, 4000.0f },
        { 4000.0f, 200.0f, 4000.0, 50.0, "sc_lo", 200.0f * 1.26f, 200.0f, 200.0f * 1.26f },
    };
    for (const Case& c : cases)
    {
        rig.set("sc_lo", c.scLo);
        rig.set("sc_hi", c.scHi);
        const char* other = juce::String(c.moved) == "sc_lo" ? "sc_hi" : "sc_lo";
        const float otherBefore = rig.plain(other);
        const auto press = rig.at(c.pressHz);
        lt::test::ParamSpy spy(*rig.proc);
        ASSERT_TRUE(rig.mouse(press, 1)) << c.scLo << " " << c.scHi << " " << c.pressHz;
        // Two steps, so the second one reads the edges the first one left.
        const auto mid = rig.at(std::sqrt(c.pressHz * c.toHz));
        EXPECT_TRUE(rig.mouse(mid, 2, press));
        EXPECT_TRUE(rig.mouse(rig.at(c.toHz), 2, press));
        // The help names the knob that moves, as its caption reads.
        EXPECT_EQ(rig.helpTitle, juce::String(lt::findSpec(c.moved)->label) + " EDGE");
        EXPECT_TRUE(rig.mouse(rig.at(c.toHz), 3));
        const juce::String where = juce::String(c.scLo) + ".." + juce::String(c.scHi) + " from " + juce::String(c.pressHz)
                                   + " to " + juce::String(c.toHz);
        EXPECT_NEAR(rig.plain(c.moved), c.expected, c.expected * 2e-4f) << where;
        EXPECT_EQ(rig.plain(other), otherBefore) << where;
        const float lo = std::min(rig.plain("sc_lo"), rig.plain("sc_hi"));
        const float hi = std::max(rig.plain("sc_lo"), rig.plain("sc_hi"));
        EXPECT_NEAR(lo, c.lowerEdge, c.lowerEdge * 2e-4f) << where;
        EXPECT_NEAR(hi, c.upperEdge, c.upperEdge * 2e-4f) << where;
        // One gesture, on the parameter that moved.
        EXPECT_EQ(spy.gestures(), 1) << where;
        EXPECT_TRUE(spy.wellFormed()) << where;
        for (const auto& e : spy.events)
            EXPECT_EQ(e.id, c.moved) << where;
    }
}

TEST(SculptorMouse, BandHelp)
{
    Rig rig;
    for (double hz : { 1100.0, std::sqrt(1000.0 * 1250.0) })
    {
        EXPECT_TRUE(rig.mouse(rig.at(hz, 120.0f), 0));
        EXPECT_EQ(rig.helpTitle, "BAND " + lt::formatHz(1000.0f)) << hz;
    }
    rig.screen->readings.balance[17] = 1.5f;
    rig.screen->readings.target[17] = -0.3f;
    rig.screen->readings.width[17] = 1.2f;
    rig.screen->readings.gainMid[17] = -2.0f;
    EXPECT_EQ(lt::ui::sculptorBandHelp(rig.screen->readings, 17),
              juce::String(juce::CharPointer_UTF8("balance +1.5 dB, target -0.3 \xc2\xb1 1.2, now -2.0 mid / 0.0 side")));
    // Outside the plot and off the chips: not used.
    EXPECT_FALSE(rig.mouse({ 700.0f, 100.0f }, 0));
    EXPECT_FALSE(rig.mouse({ 700.0f, 100.0f }, 1));
}
