// The screen's mouse on a real processor, watched the way a host watches it:
// node drags and their change gestures, double-clicks, the title line's
// preset chip, the Repair HEAR keys, the Limiter's HOLD QUALITY key, the wheel
// on every page and the hover texts.

#include "ui/screen/Screen.h"

#include "presets/ModulePresets.h"
#include "ui/screen/ScreenGeometry.h"

#include "support/ParamSpy.h"
#include "support/ProcessorHarness.h"
#include "support/ScreenRig.h"
#include "support/Screens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
struct Rig : lt::test::ScreenRig
{
    juce::String title, text;
    int helps = 0, helpEnds = 0;
    std::vector<int> bands;

    Rig() : ScreenRig(Glass::on)
    {
        screen->onHelp = [this](const juce::String& t, const juce::String& x) {
            title = t;
            text = x;
            ++helps;
        };
        screen->onHelpEnd = [this] { ++helpEnds; };
        screen->onSelectBand = [this](int b) { bands.push_back(b); };
    }
    ~Rig()
    {
        screen.reset();
        proc->releaseResources();
    }

    lt::ui::Screen& s() { return *screen; }
    void show(int page)
    {
        screen->page = page;
        screen->refresh();
    }
    float value(const char* id) const
    {
        return proc->apvts.getRawParameterValue(id)->load();
    }
    juce::Point<float> node(int id) const
    {
        for (const auto& n : screen->nodes)
            if (n.id == id)
                return n.pos;
        ADD_FAILURE() << "no node " << id;
        return {};
    }
    juce::MouseEvent at(juce::Point<float> pos, juce::Point<float> down) { return lt::test::mouseEvent(*screen, pos, down); }
    void press(juce::Point<float> pos) { screen->mouseDown(at(pos, pos)); }
    void dragTo(juce::Point<float> pos, juce::Point<float> from) { screen->mouseDrag(at(pos, from)); }
    void release(juce::Point<float> pos, juce::Point<float> from) { screen->mouseUp(at(pos, from)); }
    void move(juce::Point<float> pos) { screen->mouseMove(at(pos, pos)); }
    void doubleClick(juce::Point<float> pos) { screen->mouseDoubleClick(lt::test::mouseEvent(*screen, pos, pos, {}, 2)); }
    void wheel(juce::Point<float> pos, float dy) { screen->mouseWheelMove(at(pos, pos), lt::test::wheel(dy)); }
};

// A point on the plot at a frequency and a lift from its middle (+1 the top edge).
juce::Point<float> plotPoint(const lt::ui::Screen& s, float hz, float lift)
{
    const auto& p = s.plot;
    return { lt::ui::freqX(p, hz), p.getY() + p.getHeight() / 2.0f - lift * p.getHeight() / 2.0f };
}
} // namespace

// The drag law against the plot: the width spans 20 Hz to 20 kHz in three
// decades, the half height 15 dB of Eq gain; the help shows what the pointer
// asks, the parameter what its range allows.
TEST(ScreenMouse, EqBellDrag)
{
    Rig rig;
    lt::test::ParamSpy spy(*rig.proc);
    rig.show(1);
    const auto start = rig.node(3);
    rig.press(start);
    ASSERT_EQ(rig.bands, std::vector<int>({ 3 }));
    ASSERT_EQ(static_cast<int>(rig.s().dragNode), 3);

    struct Row
    {
        float hz, lift;   // where the pointer goes (lift may pass the plot's edges)
        const char* help; // the help text
        float f, g;       // the parameters afterwards
    };
    const auto& plot = rig.s().plot;
    const Row rows[] = {
        { 2000.0f, 0.5f, "2.00 kHz   +7.5 dB", 2000.0f, 7.5f },
        { 200.0f, -0.2f, "200 Hz   -3.0 dB", 200.0f, -3.0f },
        { 1000.0f, 1.0f, "1.00 kHz   +15.0 dB", 1000.0f, 12.0f },
        { 1000.0f, 1.8f, "1.00 kHz   +15.0 dB", 1000.0f, 12.0f },
        { 1000.0f, -3.0f, "1.00 kHz   -15.0 dB", 1000.0f, -12.0f },
    };
    for (const Row& r : rows)
    {
        rig.dragTo(plotPoint(rig.s(), r.hz, r.lift), start);
        EXPECT_EQ(rig.title, "BAND 2");
        EXPECT_EQ(rig.text, r.help) << r.hz << " " << r.lift;
        EXPECT_NEAR(rig.value("eq_b2_f"), r.f, r.f * 0.002f);
        EXPECT_NEAR(rig.value("eq_b2_g"), r.g, 1e-4f);
        // The node follows the parameter, not the pointer.
        EXPECT_NEAR(rig.s().nodes[3].pos.y, lt::ui::levelY(plot, r.g, 15.0f), 0.01f);
    }
    // Past the plot's left edge: 20 Hz in the help.
    rig.dragTo({ plot.getX() - 40.0f, plot.getCentreY() }, start);
    EXPECT_EQ(rig.text, "20.0 Hz   0.0 dB");
    rig.release({ plot.getX() - 40.0f, plot.getCentreY() }, start);
    EXPECT_EQ(static_cast<int>(rig.s().dragNode), -1);

    EXPECT_EQ(spy.begun(), juce::StringArray({ "eq_b2_f", "eq_b2_g" }));
    EXPECT_EQ(spy.ended(), juce::StringArray({ "eq_b2_f", "eq_b2_g" }));
    EXPECT_TRUE(spy.wellFormedPerParameter());
    EXPECT_FALSE(spy.wellFormed()); // two gestures were open at once
}

TEST(ScreenMouse, RepairDrag)
{
    Rig rig;
    lt::test::ParamSpy spy(*rig.proc);
    rig.show(0);
    const auto start = rig.node(2);
    rig.press(start);
    ASSERT_EQ(rig.bands, std::vector<int>({ 2 }));
    const auto& plot = rig.s().plot;
    struct Row
    {
        juce::Point<float> pos;
        const char* help;
        float f, d;
    };
    const float mid = plot.getCentreY(), half = plot.getHeight() / 2.0f;
    const Row rows[] = {
        // Above the middle: no cut at all.
        { plotPoint(rig.s(), 1000.0f, 0.4f), "1.00 kHz B5   0.0 dB", 1000.0f, 0.0f },
        // Three quarters of the half height down: the deepest cut, and no further.
        { { lt::ui::freqX(plot, 500.0f), mid + 0.75f * half }, "500 Hz B4   -9.0 dB", 500.0f, -9.0f },
        { { lt::ui::freqX(plot, 500.0f), mid + 0.9f * half }, "500 Hz B4   -9.0 dB", 500.0f, -9.0f },
        { { lt::ui::freqX(plot, 500.0f), mid + 0.25f * half }, "500 Hz B4   -3.0 dB", 500.0f, -3.0f },
        // Far left: the help reads 20 Hz, the band stops at 30 Hz.
        { { plot.getX() - 100.0f, mid - 10.0f }, "20.0 Hz D#0   0.0 dB", 30.0f, 0.0f },
    };
    for (const Row& r : rows)
    {
        rig.dragTo(r.pos, start);
        EXPECT_EQ(rig.title, "BAND 3");
        EXPECT_EQ(rig.text, r.help);
        EXPECT_NEAR(rig.value("rp_3_f"), r.f, r.f * 0.002f);
        EXPECT_NEAR(rig.value("rp_3_d"), r.d, 1e-4f);
    }
    rig.release(rows[0].pos, start);
    EXPECT_EQ(spy.begun(), juce::StringArray({ "rp_3_f", "rp_3_d" }));
    EXPECT_EQ(spy.ended(), juce::StringArray({ "rp_3_f", "rp_3_d" }));
    EXPECT_TRUE(spy.wellFormedPerParameter());
}

// The two filters have no gain: only their frequency moves, the help has no dB.
// A crossover drag says nothing and stays inside its parameter's range.
TEST(ScreenMouse, FilterAndCrossoverDrags)
{
    for (int id : { 0, 6 })
    {
        Rig rig;
        rig.show(1);
        lt::test::ParamSpy spy(*rig.proc);
        const auto start = rig.node(id);
        rig.press(start);
        const auto to = plotPoint(rig.s(), id == 0 ? 80.0f : 12000.0f, 0.8f);
        rig.dragTo(to, start);
        rig.release(to, start);
        EXPECT_EQ(spy.changedIds(), juce::StringArray(lt::ui::kEqF[id])) << id;
        EXPECT_FALSE(rig.text.contains("dB")) << rig.text;
        EXPECT_EQ(rig.text, id == 0 ? "80 Hz" : "12.0 kHz");
        EXPECT_TRUE(spy.wellFormed());
    }

    Rig rig;
    rig.show(3);
    lt::test::ParamSpy spy(*rig.proc);
    const auto start = rig.node(10);
    rig.press(start);
    const int helpsBefore = rig.helps;
    const auto& plot = rig.s().plot;
    for (float x : { plot.getX() - 300.0f, plot.getX(), lt::ui::freqX(plot, 120.0f), plot.getRight(), 2000.0f })
    {
        rig.dragTo({ x, start.y }, start);
        EXPECT_GE(rig.value("mb_x1"), 40.0f);
        EXPECT_LE(rig.value("mb_x1"), 500.0f);
    }
    rig.dragTo({ lt::ui::freqX(plot, 120.0f), start.y }, start);
    EXPECT_NEAR(rig.value("mb_x1"), 120.0f, 0.3f);
    rig.release(start, start);
    EXPECT_EQ(rig.helps, helpsBefore);
    EXPECT_EQ(spy.changedIds(), juce::StringArray("mb_x1"));
    EXPECT_TRUE(spy.wellFormed());
}

// Of two nodes within 10 px the later one is taken; a double-click there
// zeroes every Eq gain under the pointer, switches only the first Repair band
// and leaves the filters alone.
TEST(ScreenMouse, CloseNodesAndDoubleClicks)
{
    {
        Rig rig;
        lt::test::setParam(*rig.proc, "eq_b1_f", 1000.0f);
        lt::test::setParam(*rig.proc, "eq_b2_f", 1040.0f);
        lt::test::setParam(*rig.proc, "eq_b1_g", 3.0f);
        lt::test::setParam(*rig.proc, "eq_b2_g", 3.5f);
        lt::test::setParam(*rig.proc, "eq_b3_g", 4.0f);
        rig.show(1);
        const auto between = (rig.node(2) + rig.node(3)) * 0.5f;
        ASSERT_LT(rig.node(2).getDistanceFrom(rig.node(3)), 20.0f);
        rig.press(between);
        rig.release(between, between);
        EXPECT_EQ(rig.bands, std::vector<int>({ 3 }));

        lt::test::ParamSpy spy(*rig.proc);
        rig.doubleClick(between);
        EXPECT_EQ(rig.value("eq_b1_g"), 0.0f);
        EXPECT_EQ(rig.value("eq_b2_g"), 0.0f);
        EXPECT_EQ(rig.value("eq_b3_g"), 4.0f);
        EXPECT_TRUE(spy.wellFormed());
        EXPECT_EQ(spy.gestures(), 2);

        spy.clear();
        rig.doubleClick(rig.node(0));
        rig.doubleClick(rig.node(6));
        EXPECT_TRUE(spy.events.empty());
    }
    {
        Rig rig;
        for (const char* id : { "rp_2_f", "rp_3_f" })
            lt::test::setParam(*rig.proc, id, 700.0f);
        lt::test::setParam(*rig.proc, "rp_2_d", -4.0f);
        lt::test::setParam(*rig.proc, "rp_3_d", -4.0f);
        rig.show(0);
        const auto at = rig.node(1);
        ASSERT_LT(at.getDistanceFrom(rig.node(2)), 1.0f);
        const float on2 = rig.value("rp_2_on"), on3 = rig.value("rp_3_on");
        lt::test::ParamSpy spy(*rig.proc);
        rig.doubleClick(at);
        EXPECT_NE(rig.value("rp_2_on"), on2);
        EXPECT_EQ(rig.value("rp_3_on"), on3);
        EXPECT_EQ(spy.changedIds(), juce::StringArray("rp_2_on"));
        EXPECT_TRUE(spy.wellFormed());
        rig.press(at);
        rig.release(at, at);
        EXPECT_EQ(rig.bands, std::vector<int>({ 2 }));
    }
}

// Every press opens exactly its node's gestures and they end exactly once:
// at the release, when the panel drops the drag (a page change), or when the
// screen goes while the button is still down.
TEST(ScreenMouse, GesturesEndOnceWhateverEndsTheDrag)
{
    enum class End
    {
        release,
        pageChange,
        tickAfterPageChange,
        screenGone
    };
    for (End how : { End::release, End::pageChange, End::tickAfterPageChange, End::screenGone })
    {
        Rig rig;
        lt::test::ParamSpy spy(*rig.proc);
        rig.show(1);
        const auto start = rig.node(4);
        rig.press(start);
        const auto to = plotPoint(rig.s(), 3000.0f, 0.3f);
        rig.dragTo(to, start);
        switch (how)
        {
            case End::release: rig.release(to, start); break;
            case End::pageChange:
                rig.s().page = 5; // as the panel does on a page change
                rig.s().dragNode = -1;
                rig.dragTo(start, start);
                rig.release(to, start);
                break;
            case End::tickAfterPageChange:
                rig.s().page = 3; // a page change that did not drop the drag
                rig.s().refresh();
                rig.release(to, start);
                break;
            case End::screenGone: rig.screen.reset(); break;
        }
        EXPECT_EQ(spy.begun(), juce::StringArray({ "eq_b3_f", "eq_b3_g" })) << static_cast<int>(how);
        EXPECT_EQ(spy.ended(), juce::StringArray({ "eq_b3_f", "eq_b3_g" })) << static_cast<int>(how);
        EXPECT_TRUE(spy.wellFormedPerParameter()) << static_cast<int>(how);
        EXPECT_NEAR(rig.value("eq_b3_f"), 3000.0f, 6.0f);
    }

    // A press beside every node opens nothing; a second press ends the first's.
    Rig rig;
    lt::test::ParamSpy spy(*rig.proc);
    rig.show(0);
    rig.press({ 5.0f, 5.0f });
    EXPECT_EQ(static_cast<int>(rig.s().dragNode), -1);
    rig.press(rig.node(0));
    rig.press(rig.node(5));
    rig.release(rig.node(5), rig.node(5));
    EXPECT_EQ(spy.begun(), juce::StringArray({ "rp_1_f", "rp_1_d", "rp_6_f", "rp_6_d" }));
    EXPECT_EQ(spy.ended(), juce::StringArray({ "rp_1_f", "rp_1_d", "rp_6_f", "rp_6_d" }));
    EXPECT_TRUE(spy.wellFormedPerParameter());
}

// The title line's chip opens the module's presets, except while a preset is
// being fitted; then nothing below it answers either. Its hover names the
// preset applied.
TEST(ScreenMouse, HeaderChip)
{
    Rig rig;
    int opened = -1;
    juce::Rectangle<int> openedAt;
    rig.s().onModulePresets = [&](int m, juce::Rectangle<int> r) {
        opened = m;
        openedAt = r;
    };
    rig.show(1);
    lt::test::paintToImage(rig.s());
    const auto chip = rig.s().headerChip;
    ASSERT_FALSE(chip.isEmpty());
    // A node under the chip, to see that nothing falls through.
    rig.s().nodes.push_back({ chip.getCentre(), 2, "1", lt::ui::NodeTone::curve, {} });

    lt::test::ParamSpy spy(*rig.proc);
    rig.proc->assistant.presetFitting.store(true);
    rig.press(chip.getCentre());
    EXPECT_EQ(opened, -1);
    EXPECT_EQ(static_cast<int>(rig.s().dragNode), -1);
    EXPECT_TRUE(spy.events.empty());
    EXPECT_TRUE(rig.bands.empty());

    rig.proc->assistant.presetFitting.store(false);
    rig.press(chip.getCentre());
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(openedAt, rig.s().localAreaToGlobal(chip.toNearestInt()));
    EXPECT_TRUE(spy.events.empty());

    rig.move(chip.getCentre());
    EXPECT_EQ(rig.title, "EQ PRESETS");
    EXPECT_TRUE(rig.text.startsWith("Starting points for this module"));

    {
        const lt::ResultsLock::ScopedLockType lock(rig.proc->assistant.resultsLock);
        rig.proc->assistant.presetMarks[1].index = lt::kUserPresetIndex;
        rig.proc->assistant.presetMarks[1].name = "My warm lows";
    }
    rig.move(chip.getCentre());
    EXPECT_EQ(rig.title, "PRESET  " + rig.proc->assistant.modulePresetLabel(1).toUpperCase());
    EXPECT_TRUE(rig.title.contains("MY WARM LOWS"));
    EXPECT_EQ(rig.text, " Click for the other presets, or to undo it.");

    {
        const lt::ResultsLock::ScopedLockType lock(rig.proc->assistant.resultsLock);
        rig.proc->assistant.presetMarks[1].index = 0;
        rig.proc->assistant.presetMarks[1].name = lt::modulePresets(1)[0].name;
    }
    rig.move(chip.getCentre());
    EXPECT_EQ(rig.text, juce::String(lt::modulePresets(1)[0].info) + " Click for the other presets, or to undo it.");
}

// HEAR on the ring that plays stops it; on another ring it moves the band
// there with that ring's Q halved, never below 2.
TEST(ScreenMouse, RepairHearKeys)
{
    Rig rig;
    lt::test::setParam(*rig.proc, "rp_2_f", 440.0f);
    lt::test::setParam(*rig.proc, "rp_2_q", 10.0f);
    lt::test::setParam(*rig.proc, "rp_5_f", 3000.0f);
    lt::test::setParam(*rig.proc, "rp_5_q", 3.0f);
    rig.show(0);
    for (int i = 0; i < 6; ++i)
        rig.s().hearHits.push_back({ { 700.0f, 40.0f + 30.0f * static_cast<float>(i), 60.0f, 20.0f },
                                     static_cast<float>(i) + 0.7f });
    auto key = [&](int i) { return rig.s().hearHits[static_cast<size_t>(i)].area.getCentre(); };
    auto& hz = rig.proc->engine.auditionHz;
    auto& q = rig.proc->engine.auditionQ;

    rig.move(key(1));
    EXPECT_EQ(rig.title, "HEAR BAND 2");
    EXPECT_EQ(rig.text, "Plays only a narrow band at 440 Hz (A4), so you can hear the ring this band is aimed at. "
                        "Monitoring only; click again to stop.");

    rig.press(key(1));
    EXPECT_EQ(rig.s().hearRing, 1);
    EXPECT_NEAR(hz.load(), 440.0f, 0.01f);
    EXPECT_NEAR(q.load(), 5.0f, 1e-4f);
    rig.press(key(4));
    EXPECT_EQ(rig.s().hearRing, 4);
    EXPECT_NEAR(hz.load(), 3000.0f, 0.1f);
    EXPECT_NEAR(q.load(), 2.0f, 1e-4f);
    rig.press(key(4));
    EXPECT_EQ(rig.s().hearRing, -1);
    EXPECT_EQ(hz.load(), 0.0f);
    EXPECT_NEAR(q.load(), 2.0f, 1e-4f);
    // Stopped elsewhere (another page's key): the same key starts it again.
    rig.press(key(4));
    hz.store(0.0f);
    rig.press(key(4));
    EXPECT_NEAR(hz.load(), 3000.0f, 0.1f);
    EXPECT_EQ(rig.s().hearRing, 4);
}

TEST(ScreenMouse, HoldQualityKey)
{
    Rig rig;
    rig.show(7);
    rig.s().holdQualityArea = { 700.0f, 300.0f, 120.0f, 20.0f };
    const bool before = rig.proc->assistant.currentSettings().holdQuality;
    rig.move({ 710.0f, 310.0f });
    EXPECT_EQ(rig.title, "HOLD QUALITY");
    rig.press({ 710.0f, 310.0f });
    EXPECT_EQ(rig.proc->assistant.currentSettings().holdQuality, !before);
    rig.press({ 819.9f, 319.9f });
    EXPECT_EQ(rig.proc->assistant.currentSettings().holdQuality, before);
    rig.press({ 820.0f, 310.0f }); // the right edge is outside
    EXPECT_EQ(rig.proc->assistant.currentSettings().holdQuality, before);
}

// The wheel: AMOUNT in 0.05 steps (snapped on the full picture, not on the
// guide), the lists scrolled within their content, the preset rows stepped;
// a sideways swipe moves nothing anywhere.
TEST(ScreenMouse, Wheel)
{
    Rig rig;
    auto& s = rig.s();
    lt::Finding f;
    f.kind = lt::Kind::presence;
    f.amount = 1.47f;
    s.findings = { lt::Finding {}, f };

    // The full picture's AMOUNT.
    s.page = 96;
    s.listsArea = { 20.0f, 100.0f, 500.0f, 300.0f };
    s.rowHits.push_back({ { 20.0f, 100.0f, 500.0f, 44.0f }, { 300.0f, 120.0f, 88.0f, 15.0f }, {}, {}, 1 });
    const juce::Point<float> slider { 310.0f, 125.0f };
    struct Step
    {
        int page;
        float from, dy, to;
    };
    const Step steps[] = { { 96, 1.47f, 1.0f, 1.50f }, { 96, 1.47f, -1.0f, 1.40f }, { 96, 0.02f, -1.0f, 0.0f },
                           { 96, 1.5f, 1.0f, 1.5f },   { 96, 1.47f, 0.0f, 1.47f },  { -1, 1.47f, 1.0f, 1.50f },
                           { -1, 1.47f, -1.0f, 1.42f }, { -1, 0.97f, 1.0f, 1.02f }, { -1, 0.03f, -1.0f, 0.0f },
                           { -1, 1.47f, 0.0f, 1.47f } };
    lt::GuideItem item;
    item.findingIndex = 1;
    s.guide.items = { item };
    s.guideListArea = { 14.0f, 128.0f, 572.0f, 340.0f };
    lt::ui::Screen::GuideHit gh;
    gh.amount = { 300.0f, 120.0f + 100.0f, 94.0f, 17.0f };
    gh.item = 0;
    s.guideHits = { gh };
    for (const Step& st : steps)
    {
        s.page = st.page;
        s.findings[1].amount = st.from;
        const auto at = st.page == 96 ? slider : gh.amount.getCentre();
        rig.wheel(at, st.dy);
        EXPECT_NEAR(s.findings[1].amount, st.to, 1e-5f) << st.page << " " << st.from << " " << st.dy;
        if (st.dy != 0.0f)
        {
            EXPECT_NEAR(rig.proc->assistant.currentSettings().amounts[static_cast<int>(lt::Kind::presence)], st.to, 1e-5f);
        }
    }

    // The full picture's lists scroll within their content.
    s.page = 96;
    s.listContentHeight[0] = 500.0f;
    s.listContentHeight[1] = 200.0f;
    rig.wheel({ 100.0f, 380.0f }, -1.0f);
    EXPECT_EQ(s.listScroll[0], 120.0f);
    rig.wheel({ 100.0f, 380.0f }, -1.0f);
    EXPECT_EQ(s.listScroll[0], 200.0f);
    s.listShown = 1;
    rig.wheel({ 100.0f, 380.0f }, -1.0f);
    EXPECT_EQ(s.listScroll[1], 0.0f);
    rig.wheel({ 600.0f, 380.0f }, -1.0f); // outside the lists
    EXPECT_EQ(s.listScroll[0], 200.0f);

    // The analysis list keeps 20 px below its end.
    s.page = 97;
    s.analysisListArea = { 20.0f, 200.0f, 400.0f, 200.0f };
    s.analysisContentHeight = 250.0f;
    rig.wheel({ 30.0f, 210.0f }, -2.0f);
    EXPECT_EQ(s.analysisScroll, 70.0f);
    rig.wheel({ 30.0f, 210.0f }, 0.5f);
    EXPECT_EQ(s.analysisScroll, 10.0f);

    // The presets rows: six fit, nine scroll 0 to 3.
    s.page = 99;
    s.userPresetNames = { "a", "b", "c", "d", "e", "f" };
    for (float dy : { -1.0f, -1.0f, 1.0f, 0.0f })
    {
        rig.wheel({ 400.0f, 300.0f }, dy);
        EXPECT_EQ(s.presetScroll, 0);
    }
    s.userPresetNames.addArray(juce::StringArray { "g", "h", "i" });
    const int expect[] = { 1, 2, 3, 3, 3, 2, 1, 0, 0 };
    const float turns[] = { -1.0f, -1.0f, -1.0f, -1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    for (int k = 0; k < 9; ++k)
    {
        rig.wheel({ 400.0f, 300.0f }, turns[k]);
        EXPECT_EQ(s.presetScroll, expect[k]) << k;
    }

    // The guide's list scrolls by 160 px a notch, not past its content.
    s.page = -1;
    s.guideContentHeight = 200.0f;
    rig.wheel({ 40.0f, 140.0f }, -1.0f);
    EXPECT_EQ(s.guideScroll, 0.0f);
    s.guideContentHeight = 500.0f;
    rig.wheel({ 40.0f, 140.0f }, -1.0f);
    EXPECT_EQ(s.guideScroll, 160.0f);
    rig.wheel({ 40.0f, 140.0f }, 0.0f);
    EXPECT_EQ(s.guideScroll, 160.0f);
    rig.wheel({ 40.0f, 140.0f }, -1.0f);
    EXPECT_EQ(s.guideScroll, 160.0f);
    // An AMOUNT area whose item has no finding scrolls instead.
    s.guide.items[0].findingIndex = 7;
    rig.wheel(gh.amount.getCentre(), 1.0f);
    EXPECT_EQ(s.guideScroll, 0.0f);
}

// Hover: a node's help by page, the guide's own help, the idle texts; leaving
// the screen forgets the node and restores the panel's idle help.
TEST(ScreenMouse, HoverAndExit)
{
    Rig rig;
    rig.show(1);
    rig.move(rig.node(2) + juce::Point<float>(3.0f, 3.0f));
    EXPECT_EQ(rig.s().hoverNode, 2);
    EXPECT_EQ(rig.title, "NODE 1");
    EXPECT_EQ(rig.text, "Drag across for frequency, up and down for gain. Double-click to zero the gain.");
    rig.s().mouseExit(rig.at({ 0.0f, 0.0f }, { 0.0f, 0.0f }));
    EXPECT_EQ(rig.s().hoverNode, -1);
    EXPECT_EQ(rig.helpEnds, 1);

    struct Row
    {
        int page;
        juce::Point<float> pos;
        const char* title;
        const char* start;
    };
    rig.show(0);
    const auto ring = rig.node(5);
    rig.show(3);
    const auto cross = rig.node(11);
    const Row rows[] = {
        { 0, ring, "NODE 6", "Drag across for frequency, up and down for the deepest cut." },
        { 3, cross, "NODE X2", "Drag across to move this crossover." },
        { 3, { 300.0f, 60.0f }, "SCREEN", "What this module is doing now" },
        { -1, { 600.0f, 400.0f }, "GUIDE", "The five steps and where they stand" },
        { -1, { 300.0f, 100.0f }, "GUIDE", "The five steps and where they stand" },
        { 42, { 300.0f, 100.0f }, "GUIDE", "The five steps and where they stand" },
    };
    for (const Row& r : rows)
    {
        rig.show(r.page);
        rig.move(r.pos);
        EXPECT_EQ(rig.title, r.title) << r.page;
        EXPECT_TRUE(rig.text.startsWith(r.start)) << rig.text;
    }
}
