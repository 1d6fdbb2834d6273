// What the CONTROLS section controls: the binding table, the page and band
// switches, a guide finding on the knobs, the Sculptor's focus keys and the
// captions under the knobs.

#include "support/ParamSpy.h"
#include "support/ProcessorHarness.h"
#include "support/Screens.h"
#include "params/ParamIo.h"
#include "ui/Binding.h"
#include "ui/Panel.h"

#include <gtest/gtest.h>

using lt::ui::Panel;

namespace
{
// Owns a prepared processor and a Panel built on it, so a test can call the Panel's methods as a
// user would press its keys, then read back which parameter a knob carries.
struct BindRig
{
    std::unique_ptr<LumentraceProcessor> proc = lt::test::makeProcessor();
    std::unique_ptr<Panel> panel;

    BindRig()
    {
        proc->prepareToPlay(48000.0, 512);
        panel = std::make_unique<Panel>(*proc);
        // With the timer stopped, a test calls timerCallback itself, so a refresh comes at a known
        // point and not between two checks.
        panel->stopTimer();
    }
    ~BindRig()
    {
        // The Panel was built on the processor, so it goes first, while the processor still holds
        // its resources.
        panel.reset();
        proc->releaseResources();
    }
    Panel& f() { return *panel; }
    // The id is read apart from the parameter because an unbound knob still has one: its place
    // name, such as "a7", beside a null parameter.
    juce::String knobId(int i) const { return panel->knobs[static_cast<size_t>(i)]->id; }
    juce::RangedAudioParameter* knobParam(int i) const { return panel->knobs[static_cast<size_t>(i)]->param; }
    void setFindings(std::vector<lt::Finding> list)
    {
        // The findings are swapped under the assistant's results lock. Nothing here tells the
        // Panel, so the test must select, change page or bind before the knobs can follow the new
        // list.
        const lt::ResultsLock::ScopedLockType lock(proc->assistant.resultsLock);
        proc->assistant.findings = std::move(list);
    }
    void setPlain(const char* id, float plain)
    {
        auto* p = proc->apvts.getParameter(id);
        // The host call takes a value from 0 to 1, so the plain value first goes through the
        // parameter's own range.
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    }
    float plain(const char* id) const { return proc->apvts.getRawParameterValue(id)->load(); }
};

// The order of the ids matters, since the knobs are filled in that order. The amount is a
// fraction: 0.62 here reads as 62 on the AMOUNT knob.
lt::Finding finding(lt::Kind kind, std::initializer_list<const char*> ids, float amount = 1.0f)
{
    lt::Finding f;
    f.kind = kind;
    f.amount = amount;
    f.title = "A finding";
    for (auto* id : ids)
        f.params.add(id);
    return f;
}
} // namespace

TEST(Binding, TableByModuleAndBand)
{
    // Slots 0 to 7 are the knobs a0 to a7, slot 8 is winA and slot 9 is winB. An empty id means
    // that nothing is bound there.
    struct Case
    {
        int module, band, slot;
        const char* id;
    };
    // Some rows use a band outside the module's list to pin the clamping: in module 3, band 7
    // gives the last band (mb_hi_thr) and band -2 the first (mb_lo_thr); in module 0, band 9 gives
    // rp_6_f. In the EQ the gains hold slots 0 to 4 whatever the band.
    const Case cases[] = {
        { 1, 0, 0, "eq_ls_g" },  { 1, 0, 1, "eq_b1_g" },   { 1, 0, 2, "eq_b2_g" },  { 1, 0, 3, "eq_b3_g" },
        { 1, 0, 4, "eq_hs_g" },  { 1, 0, 5, "eq_hp_f" },   { 1, 0, 6, "eq_hp_sl" }, { 1, 0, 7, "" },
        { 1, 0, 8, "eq_hp_on" }, { 1, 0, 9, "eq_phase" },  { 1, 6, 6, "eq_lp_sl" }, { 1, 3, 8, "eq_b2_ms" },
        { 1, 6, 0, "eq_ls_g" },  { 3, 7, 0, "mb_hi_thr" }, { 3, -2, 0, "mb_lo_thr" }, { 3, 1, 2, "mb_mi_att" },
        { 3, 1, 5, "mb_x1" },    { 3, 1, 8, "" },          { 0, 9, 0, "rp_6_f" },   { 0, 2, 3, "rp_3_thr" },
        { 0, 0, 9, "rp_1_ms" },  { 0, 0, 4, "" },          { 2, 5, 0, "sc_amount" }, { 2, 0, 8, "sc_mode" },
        { 4, 0, 8, "sa_type" },  { 5, 0, 6, "st_bal" },    { 6, 0, 2, "cl_drive" }, { 6, 0, 3, "" },
        { 7, 0, 4, "tgt_lufs" }, { 8, 0, 0, "" },          { 8, 0, 8, "di_bits" },  { 8, 0, 9, "di_shape" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(lt::ui::bindingFor(c.module, c.band).ids[static_cast<size_t>(c.slot)], c.id)
            << "module " << c.module << " band " << c.band << " slot " << c.slot;

    EXPECT_EQ(lt::ui::bindingFor(1, 0).bands.joinIntoString(" "), "HP LOW 1 2 3 HIGH LP");
    EXPECT_EQ(lt::ui::bindingFor(3, 0).bands.size(), 3);
    EXPECT_EQ(lt::ui::bindingFor(0, 0).bands.size(), 6);
    EXPECT_TRUE(lt::ui::bindingFor(7, 0).bands.isEmpty());
    // Numbers on both sides of the range 0 to 8 must give an empty binding, not a clamped one as
    // bands do.
    for (int module : { -1, 9, 97, 99 })
    {
        const auto b = lt::ui::bindingFor(module, 0);
        EXPECT_TRUE(b.bands.isEmpty());
        for (const auto& id : b.ids)
            EXPECT_TRUE(id.isEmpty());
    }

    // Every id in the table is a host parameter, and none is a module's on-switch or a fixed knob.
    auto proc = lt::test::makeProcessor();
    // Seven bands cover the EQ, which has the longest of the band lists checked above; for a
    // shorter list the extra indices go past its end.
    for (int m = 0; m < 9; ++m)
        for (int band = 0; band < 7; ++band)
            for (const auto& id : lt::ui::bindingFor(m, band).ids)
            {
                if (id.isEmpty())
                    continue;
                EXPECT_NE(proc->apvts.getParameter(id), nullptr) << id;
                for (auto* never : { "rp_on", "eq_on", "sc_on", "sc_focus", "in", "li_gain", "li_ceil" })
                    EXPECT_NE(id, never);
            }
}

TEST(Binding, ModulePagesBindKnobsWindowsAndBandKeys)
{
    BindRig rig;
    auto& f = rig.f();
    f.showPage(1);
    f.selectBand(0);
    const char* eq[8] = { "eq_ls_g", "eq_b1_g", "eq_b2_g", "eq_b3_g", "eq_hs_g", "eq_hp_f", "eq_hp_sl", nullptr };
    for (int i = 0; i < 8; ++i)
    {
        if (eq[i] == nullptr)
        {
            // The EQ leaves slot 7 empty, so the last knob falls back to its place name and holds
            // no parameter.
            EXPECT_EQ(rig.knobId(i), "a7");
            EXPECT_EQ(rig.knobParam(i), nullptr);
            continue;
        }
        EXPECT_EQ(rig.knobId(i), eq[i]);
        ASSERT_NE(rig.knobParam(i), nullptr);
        EXPECT_EQ(rig.knobParam(i)->getParameterID(), eq[i]);
    }
    EXPECT_EQ(f.winA.id, "eq_hp_on");
    EXPECT_TRUE(f.winA.isVisible());
    EXPECT_EQ(f.winA.faceText(), "Hp: " + f.winA.param->getCurrentValueAsText());
    EXPECT_EQ(f.winB.id, "eq_phase");
    EXPECT_TRUE(f.winB.faceText().startsWith("Phase: "));
    for (int k = 0; k < 7; ++k)
        EXPECT_TRUE(f.bandKeys[static_cast<size_t>(k)]->isVisible());
    EXPECT_EQ(f.bandKeys[0]->label, "HP");
    EXPECT_EQ(f.bandKeys[6]->label, "LP");
    EXPECT_EQ(f.scribbles[5].caption, "FREQ");
    lt::test::paintScreen(f, "binding/eq-band-hp");

    // A band key moves only a5, a6 and winA; the page remembers it.
    f.selectBand(2);
    // Key 2 is the one labelled 1, because HP and LOW come before it. So a5 goes from eq_hp_f to
    // eq_b1_f while a0 keeps the low shelf's gain.
    EXPECT_EQ(rig.knobId(0), "eq_ls_g");
    EXPECT_EQ(rig.knobId(5), "eq_b1_f");
    EXPECT_EQ(f.winA.id, "eq_b1_ms");
    EXPECT_EQ(f.winA.faceText(), "Channel: " + f.winA.param->getCurrentValueAsText());
    f.showPage(6);
    f.showPage(1);
    EXPECT_EQ(rig.knobId(5), "eq_b1_f");
    EXPECT_EQ(f.screen.selectedBand, 2);

    f.showPage(3);
    EXPECT_TRUE(f.bandKeys[2]->isVisible());
    EXPECT_FALSE(f.bandKeys[3]->isVisible());
    EXPECT_EQ(f.bandKeys[1]->label, "MID");

    // Module 8 fills just the two windows (di_bits and di_shape), so the knobs must let go of the
    // parameters of the page before while both windows stay visible.
    f.showPage(8);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(rig.knobParam(i), nullptr);
        EXPECT_EQ(rig.knobId(i), "a" + juce::String(i));
        EXPECT_TRUE(f.scribbles[i].caption.isEmpty());
    }
    EXPECT_TRUE(f.winA.isVisible());
    EXPECT_TRUE(f.winB.isVisible());
    EXPECT_FALSE(f.bandKeys[0]->isVisible());

    f.showPage(6);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(rig.knobParam(i) != nullptr, i < 3) << i;
    EXPECT_FALSE(f.winA.isVisible());
    EXPECT_FALSE(f.winB.isVisible());

    // No module has this number, so the three knobs bound by page 6 must be cleared.
    f.showPage(97);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(rig.knobParam(i), nullptr);
}

TEST(Binding, GuideFindingOnTheKnobs)
{
    BindRig rig;
    auto& f = rig.f();
    auto* amount = f.amountParam.get();

    // A loudness finding: its first parameter on a0, AMOUNT untouched.
    rig.setFindings({ finding(lt::Kind::loudness, { "tgt_lufs", "li_on", "li_rel" }, 0.4f) });
    // The finding carries 0.4, so a Panel that wrongly copied it would change the value saved
    // here.
    const float amountBefore = amount->get();
    f.showPage(-1);
    f.selectFinding(0);
    EXPECT_EQ(rig.knobId(0), "tgt_lufs");
    // li_on stands second in the finding but is a switch, so li_rel moves up to a1 and a2 is left
    // unbound.
    EXPECT_EQ(rig.knobId(1), "li_rel");
    EXPECT_EQ(rig.knobId(2), "a2");
    EXPECT_FLOAT_EQ(amount->get(), amountBefore);

    // Any other finding: AMOUNT on a0; switches and unknown ids take no knob;
    // more than seven usable ids fill a1..a7.
    auto wide = finding(static_cast<lt::Kind>(3),
                        { "eq_hp_on", "eq_ls_g", "no_such_id", "eq_ls_f", "eq_ls_q", "eq_b1_g", "eq_b1_f", "eq_b1_q",
                          "eq_on", "eq_b2_g", "eq_b2_f" },
                        0.62f);
    rig.setFindings({ wide });
    f.selectFinding(0);
    EXPECT_EQ(rig.knobId(0), "amount");
    EXPECT_EQ(rig.knobParam(0), amount);
    // Of the eleven ids, two are switches and one is unknown. That leaves eight for seven knobs,
    // so the last, eq_b2_f, gets none.
    const char* expected[7] = { "eq_ls_g", "eq_ls_f", "eq_ls_q", "eq_b1_g", "eq_b1_f", "eq_b1_q", "eq_b2_g" };
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(rig.knobId(i), expected[i - 1]) << i;
    EXPECT_NEAR(amount->get(), 62.0f, 0.01f);
    EXPECT_EQ(f.findingTitle, "A finding");
    EXPECT_EQ(f.scribbles[0].caption, "AMOUNT");
    EXPECT_FALSE(f.winA.isVisible());
    lt::test::paintScreen(f, "binding/guide-finding");

    // Showing the guide keeps the selection, a module page clears it.
    f.showPage(-1);
    EXPECT_EQ(f.selectedFinding, 0);
    EXPECT_EQ(rig.knobId(0), "amount");
    f.showPage(4);
    EXPECT_EQ(f.selectedFinding, -1);
    // The screen holds its own copy of the selection, which must be cleared together with the
    // Panel's.
    EXPECT_EQ(f.screen.selectedFinding, -1);
    EXPECT_EQ(rig.knobId(0), "sa_drive");

    // A selection past the end of a shortened list is dropped on the next bind.
    f.showPage(-1);
    f.selectFinding(0);
    rig.setFindings({});
    // Row 0 is still selected while the list is now empty; bind has to notice this before it reads
    // the finding.
    f.bind();
    EXPECT_EQ(f.selectedFinding, -1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(rig.knobParam(i), nullptr) << i;

    // A guide item without a finding binds its module.
    f.guideModule = 5;
    f.bind();
    EXPECT_EQ(rig.knobId(0), "st_mono");
}

// sc_focus holds the key's index plus one, with 0 for the whole mix: key 0 writes 1 and key 3
// writes 4. Pressing the key already in force writes 0 again.
TEST(Binding, KickFocusKeyTwice)
{
    BindRig rig;
    auto& f = rig.f();
    // Both start at zero, so the checks below prove that the key press itself set the focus and
    // switched the Sculptor on.
    rig.setPlain("sc_on", 0.0f);
    rig.setPlain("sc_focus", 0.0f);
    f.showPage(2);
    const auto a0 = rig.knobId(0);
    // The spy is attached after the setup writes, so those do not enter its record.
    lt::test::ParamSpy spy(*rig.proc);
    f.selectBand(0);
    EXPECT_EQ(rig.plain("sc_focus"), 1.0f);
    EXPECT_GT(rig.plain("sc_on"), 0.5f);
    EXPECT_EQ(f.help.title, "FOCUS: KICK");
    EXPECT_TRUE(f.help.value.isEmpty());
    EXPECT_TRUE(f.help.text.endsWith(" ENHANCE sets by how much."));
    // The key's light is read after a tick, not straight after the press.
    f.timerCallback();
    EXPECT_TRUE(f.bandKeys[0]->lit);
    lt::test::paintScreen(f, "binding/sculptor-kick");
    f.selectBand(0);
    EXPECT_EQ(rig.plain("sc_focus"), 0.0f);
    EXPECT_EQ(f.help.title, "FOCUS: WHOLE MIX");
    EXPECT_EQ(rig.knobId(0), a0);
    EXPECT_TRUE(spy.wellFormed());
    // Two presses of the key must open two gestures on sc_focus, one each, so a host sees them as
    // separate edits.
    int focusGestures = 0;
    for (const auto& e : spy.events)
        if (e.type == lt::test::ParamSpy::Event::begin && e.id == "sc_focus")
            ++focusGestures;
    EXPECT_EQ(focusGestures, 2);
    // Another element switches focus straight over; the Sculptor stays on.
    f.selectBand(3);
    EXPECT_EQ(rig.plain("sc_focus"), 4.0f);
    // Focus is at 4 here, so a different key must write its own value, 2, and not fall back to 0.
    f.selectBand(1);
    EXPECT_EQ(rig.plain("sc_focus"), 2.0f);
}

// A bound parameter moved by someone else (the assistant, a preset, the
// host's automation) shows its new value under its knob on the next tick.
TEST(Binding, ScribblesFollowTheParametersOnTheTick)
{
    BindRig rig;
    auto& f = rig.f();
    f.showPage(1);
    ASSERT_EQ(rig.knobId(4), "eq_hs_g");
    // A known value and a tick come first, so the saved text belongs to 0 and must differ from the
    // text for 2.5.
    rig.setPlain("eq_hs_g", 0.0f);
    f.timerCallback();
    const auto before = f.scribbles[4].value;
    rig.setPlain("eq_hs_g", 2.5f);
    f.timerCallback();
    f.stopTimer();
    EXPECT_NE(f.scribbles[4].value, before);
    EXPECT_EQ(f.scribbles[4].value, lt::formatValue(*lt::findSpec("eq_hs_g"), 2.5f));
}

// The knob stays on sc_smooth in both modes; just its caption follows sc_mode, so a change of mode
// has to refresh the captions without a new binding.
TEST(Binding, SmoothingReadsSensitivityInCutMode)
{
    BindRig rig;
    auto& f = rig.f();
    f.showPage(2);
    ASSERT_EQ(rig.knobId(3), "sc_smooth");
    rig.setPlain("sc_mode", 1.0f);
    f.refreshScribbles();
    EXPECT_EQ(f.scribbles[3].caption, "SENSITIVITY");
    rig.setPlain("sc_mode", 0.0f);
    f.refreshScribbles();
    EXPECT_EQ(f.scribbles[3].caption, "SMOOTH");
    rig.setPlain("sc_smooth", 30.0f);
    f.refreshScribbles();
    EXPECT_EQ(f.scribbles[3].value, lt::formatValue(*lt::findSpec("sc_smooth"), 30.0f));
}

namespace
{
// Stands in for the Panel's cached image and keeps every area the Panel and
// its children ask to have repainted, in Panel coordinates.
struct RepaintLog : juce::CachedComponentImage
{
    // The log writes into a vector owned by the test, which must outlive it.
    std::vector<juce::Rectangle<int>>& areas;
    explicit RepaintLog(std::vector<juce::Rectangle<int>>& a) : areas(a) {}
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        // A repaint of the whole component arrives without an area, so it is logged as a square
        // far larger than the Panel, which fails the containment check. Returning true lets JUCE
        // carry on with the repaint.
        areas.push_back({ 0, 0, 1 << 20, 1 << 20 });
        return true;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.push_back(area);
        return true;
    }
    void releaseResources() override {}
};
} // namespace

TEST(Binding, SelectingAFindingRepaintsTheTapeNotThePanel)
{
    BindRig rig;
    auto& f = rig.f();
    rig.setFindings({ finding(lt::Kind::mid, { "eq_b2_g", "eq_b2_f" }, 0.5f) });
    f.showPage(-1);
    // JUCE drops repaint requests of a component that is not visible, and the log would stay
    // empty.
    f.setVisible(true);
    std::vector<juce::Rectangle<int>> areas;
    // The Panel takes ownership of the log and deletes it when another image or null is set.
    f.setCachedComponentImage(new RepaintLog(areas));
    // JUCE clips a requested area to the component's bounds, so the expected area is clipped too,
    // or the exact match below could fail.
    const auto tape = f.tapeRect().expanded(4).getIntersection(f.getLocalBounds());
    const auto controls = f.knobs[0]->getBounds().getUnion(f.knobs[7]->getBounds()).getUnion(
        f.scribbles[0].getBounds().getUnion(f.scribbles[7].getBounds()));

    // Row 0 selects the finding and -1 clears it; both change the tape and the knobs.
    for (const int row : { 0, -1 })
    {
        SCOPED_TRACE(row);
        areas.clear();
        f.selectFinding(row);
        ASSERT_FALSE(areas.empty());
        EXPECT_NE(std::find(areas.begin(), areas.end(), tape), areas.end()) << "the tape and 4 px round it";
        for (const auto& a : areas)
            EXPECT_TRUE(tape.contains(a) || controls.contains(a))
                << a.toString() << ": only the tape and the knobs it rebinds";
    }
    // The vector is destroyed before the rig, so the log is removed here; otherwise a repaint
    // during the Panel's teardown could write to a dead vector.
    f.setCachedComponentImage(nullptr);
}
