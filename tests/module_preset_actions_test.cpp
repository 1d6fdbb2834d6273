// Module presets on the assistant's side: what applying a result writes, the
// preset mark, its label and " (edited)", the preset note, undo and put-back.

#include "assistant/ModulePresetActions.h"
#include "assistant/PlanMemory.h"
#include "support/ParamSpy.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using lt::test::ParamSpy;

namespace
{

// Checks how a module preset reaches the parameters and what the assistant remembers about it.
// Most tests take a snapshot of the current values, edit a copy of it as the preset's result and
// hand both to finishModulePreset, then read the live values, the module's mark and the note.
// ParamSpy records the writes in between, so it is created only after the starting values are set.
// Undo works from the mark, while putBackModule works from the values stored earlier by
// storePlanValues. Marks, note and findings are shared state, reached directly only under
// resultsLock.
constexpr int kSculptor = 2, kMultiband = 3;

// Gives the value in the parameter's own units (dB, Hz, 0 or 1), not normalised to 0..1. The id
// must exist: JUCE returns a null pointer for an unknown one, which is dereferenced here.
float now(LumentraceProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue(id)->load();
}

// A snapshot of the whole parameter set. The tests use it both as the state at the request and as
// the base of the result, so a field nobody edits compares equal in both.
lt::AllP current(LumentraceProcessor& p)
{
    lt::AllP a;
    p.readParams(a);
    return a;
}

// Returns a copy, made before the lock is released, so the tests can look at the maps without
// holding it. The module number indexes the array directly and must be in range.
lt::Assistant::PresetMark markOf(LumentraceProcessor& p, int module)
{
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    return p.assistant.presetMarks[module];
}

juce::String noteTitle(LumentraceProcessor& p)
{
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    return p.assistant.presetNoteTitle;
}

// The short status beside the sentence: it lives in presetNoteText, while noteTitle() reads the
// full sentence.
juce::String noteStatus(LumentraceProcessor& p)
{
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    return p.assistant.presetNoteText;
}

// Every parameter of every module moved to another legal value.
lt::AllP everythingMoved(lt::AllP p)
{
    lt::visitParams(p,
                    [](const char* id, auto& field)
                    {
                        const auto* spec = lt::findSpec(id);
                        const float v = lt::fieldToFloat(field);
                        // A value at its minimum goes to the maximum, any other goes to the
                        // minimum: a switch with range 0 to 1 standing at 0 becomes 1. The result
                        // differs from the start as long as the range is not empty.
                        const float other = v == spec->min ? spec->max : spec->min;
                        lt::floatToField(other, field);
                    });
    return p;
}

} // namespace

TEST(ModulePresetActions, OnlyTheModulesOwnParametersAreWritten)
{
    for (int module : { 0, kSculptor, kMultiband, 7 })
    {
        SCOPED_TRACE(module);
        // A new processor for each module, so marks and writes of the previous round cannot count
        // in this one.
        auto p = lt::test::makeProcessor();
        const auto before = current(*p);
        lt::PresetResult r;
        // The result moves the other modules' parameters too; without that, a write outside the
        // module would go unnoticed.
        r.params = everythingMoved(before);
        ParamSpy spy(*p);
        p->assistant.finishModulePreset(module, 0, before, r, {});
        EXPECT_TRUE(spy.wellFormed());
        const auto ids = lt::moduleParamIds(module);
        // An empty list would let the loop below pass without checking anything.
        ASSERT_FALSE(spy.changedIds().isEmpty());
        for (const auto& id : spy.changedIds())
            EXPECT_TRUE(ids.contains(id)) << id;
        EXPECT_EQ(spy.changedIds().size(), ids.size()) << "every parameter of the module moved";
        EXPECT_EQ(spy.heldLock.load(), 0);
        const auto mark = markOf(*p, module);
        EXPECT_EQ(mark.after.size(), static_cast<size_t>(ids.size()));
        EXPECT_EQ(mark.before.size(), static_cast<size_t>(ids.size()));
    }
}

TEST(ModulePresetActions, APresetThatChangesNothingWritesNothing)
{
    auto p = lt::test::makeProcessor();
    const auto before = current(*p);
    lt::PresetResult r;
    r.params = before;
    ParamSpy spy(*p);
    const int gen = p->assistant.presetGen.load();
    p->assistant.finishModulePreset(kSculptor, 1, before, r, {});
    EXPECT_TRUE(spy.events.empty());
    // The generation moves on although no parameter did: the mark and the note are new all the
    // same.
    EXPECT_EQ(p->assistant.presetGen.load(), gen + 1);
    const auto mark = markOf(*p, kSculptor);
    EXPECT_EQ(mark.index, 1);
    EXPECT_TRUE(mark.after.empty());
    EXPECT_TRUE(mark.before.empty());
    const juce::String name = lt::modulePresets(kSculptor)[1].name;
    EXPECT_EQ(p->assistant.modulePresetLabel(kSculptor), name);
    // The label compares only values recorded in the mark. With none recorded, even moving the
    // amount and the switch by hand cannot make it edited.
    lt::test::setParam(*p, "sc_amount", 90.0f);
    lt::test::setParam(*p, "sc_on", 1.0f);
    EXPECT_EQ(p->assistant.modulePresetLabel(kSculptor), name) << "a mark without values is never edited";
}

// The user moved a knob between the fit request and its arrival.
TEST(ModulePresetActions, AFitArrivingAfterAHandChange)
{
    // A parameter is left out only when the result equals both the value at the request and the
    // value at arrival. Amount is 50 at the request, 70 now and 50 in the result, so it is
    // written. Speed is 40 in all three and skipped. Tone is 10, 30 and 30: it belongs to the
    // preset, though its value does not move.
    auto p = lt::test::makeProcessor();
    lt::test::setParam(*p, "sc_amount", 50.0f);
    lt::test::setParam(*p, "sc_speed", 40.0f);
    lt::test::setParam(*p, "sc_tone", 10.0f);
    const auto atRequest = current(*p);
    lt::test::setParam(*p, "sc_amount", 70.0f); // by hand while the fit ran
    lt::test::setParam(*p, "sc_tone", 30.0f);   // by hand while the fit ran

    lt::PresetResult r;
    r.params = atRequest;
    r.params.sc.amount = 50.0f; // the fit kept it: equal to the request, not to now
    r.params.sc.speed = 40.0f;  // kept, and untouched since: skipped
    r.params.sc.tone = 30.0f;   // set to what the user also chose: equal to now, not to the request
    r.fitted = true;
    ParamSpy spy(*p);
    p->assistant.finishModulePreset(kSculptor, 0, atRequest, r, {});
    EXPECT_EQ(spy.changedIds(), juce::StringArray({ "sc_amount" }));
    EXPECT_FLOAT_EQ(now(*p, "sc_amount"), 50.0f);
    const auto mark = markOf(*p, kSculptor);
    // Skipped parameters stay out of the mark, so moving one later does not make the preset
    // edited.
    EXPECT_EQ(mark.after.count("sc_speed"), 0u);
    EXPECT_EQ(mark.after.count("sc_tone"), 1u);
    EXPECT_FLOAT_EQ(mark.before.at("sc_amount"), 70.0f);
    EXPECT_EQ(noteStatus(*p), "fitted to the track");

    p->assistant.undoModulePreset(kSculptor);
    EXPECT_FLOAT_EQ(now(*p, "sc_amount"), 70.0f) << "undo gives back the value at arrival";
    // Tone was already 30 at arrival, so undo leaves it there and does not go back to the 10 of
    // the request.
    EXPECT_FLOAT_EQ(now(*p, "sc_tone"), 30.0f);
}

TEST(ModulePresetActions, EditedOnlyBeyondTheTolerance)
{
    auto p = lt::test::makeProcessor();
    const auto before = current(*p);
    lt::PresetResult r;
    r.params = before;
    r.params.sc.amount = 60.0f;
    r.params.sc.lo = 80.0f;
    p->assistant.finishModulePreset(kSculptor, 2, before, r, {});
    const juce::String name = lt::modulePresets(kSculptor)[2].name;
    EXPECT_EQ(p->assistant.modulePresetLabel(kSculptor), name);

    // The recorded value exactly one tolerance away, then a little more.
    const float amountNow = now(*p, "sc_amount");
    const float tol = lt::changeTolerance("sc_amount");
    // The recorded value is shifted and the knob left alone, so the parameter's own range or
    // rounding cannot alter the distance under test. Exactly one tolerance still counts as
    // unchanged, in both directions.
    for (const auto& [recorded, edited] : { std::pair { amountNow + tol, false }, { amountNow - tol, false },
                                            { amountNow + 1.5f * tol, true }, { amountNow - 1.5f * tol, true } })
    {
        {
            const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
            p->assistant.presetMarks[kSculptor].after["sc_amount"] = recorded;
        }
        EXPECT_EQ(p->assistant.modulePresetLabel(kSculptor), edited ? name + " (edited)" : name) << recorded - amountNow;
    }
    {
        // Back to the value applied, so that only sc_lo can make the label edited in what follows.
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        p->assistant.presetMarks[kSculptor].after["sc_amount"] = 60.0f;
    }
    // Through the knob: away and back again.
    lt::test::setParam(*p, "sc_lo", 200.0f);
    EXPECT_EQ(p->assistant.modulePresetLabel(kSculptor), name + " (edited)");
    // The edited state is worked out from the current values at each call, not latched: going back
    // to 80 clears it.
    lt::test::setParam(*p, "sc_lo", 80.0f);
    EXPECT_EQ(p->assistant.modulePresetLabel(kSculptor), name);
}

TEST(ModulePresetActions, LabelsAndIndices)
{
    auto p = lt::test::makeProcessor();
    struct Case
    {
        int index;
        const char* name;
        juce::String label;
    };
    // Catalogue indices take their label from the catalogue, and the first index past its end
    // already gives an empty one. User and fix presets have no catalogue entry here and show the
    // name kept in the mark.
    const Case cases[] = {
        { -1, "", "" },
        { 0, "", lt::modulePresets(kMultiband)[0].name },
        { static_cast<int>(lt::modulePresets(kMultiband).size()), "", "" }, // beyond the catalogue
        { 9999, "", "" },
        { lt::kUserPresetIndex, "My glue", "My glue" },
        { lt::kFixPresetIndex, "Muddy low mids", "Muddy low mids" },
    };
    for (const auto& c : cases)
    {
        {
            const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
            // A fresh mark has no recorded values, so no label in this table can gain " (edited)".
            p->assistant.presetMarks[kMultiband] = {};
            p->assistant.presetMarks[kMultiband].index = c.index;
            p->assistant.presetMarks[kMultiband].name = c.name;
        }
        EXPECT_EQ(p->assistant.modulePresetLabel(kMultiband), c.label) << c.index;
        // The index comes back as stored, even where the label is empty because the catalogue has
        // no such entry.
        EXPECT_EQ(p->assistant.modulePresetIndex(kMultiband), c.index);
    }
    for (int module : { -1, 9 })
    {
        EXPECT_EQ(p->assistant.modulePresetIndex(module), -1);
        EXPECT_EQ(p->assistant.modulePresetLabel(module), "");
    }
}

TEST(ModulePresetActions, NoteSentencesAndStatus)
{
    const juce::String info = lt::modulePresets(kSculptor)[3].info;
    // Starts with a space because it is appended to the sentence. It is expected only when the
    // levels are estimated and no analysis is valid.
    const juce::String later = " Open the mix (or LISTEN), then apply it again to fit it to the track.";
    struct Case
    {
        int index;
        const char* name;
        const char* bands;
        const char* notes;
        bool fitted, estimated, measured;
        juce::String sentence;
        const char* status;
    };
    // The bands follow "Set:" and gain a full stop; the notes follow "For this track:" with only
    // their first letter lowered, and their ending is left as it is. A fix preset's bands text is
    // a sentence of its own and follows the title without "Set:".
    const Case cases[] = {
        { 3, "", "", "", false, false, false, info, "applied" },
        { 3, "", "low -26.0 dB for about 2.0 dB", "Threshold set by ear. More below", true, false, true,
          info + " Set: low -26.0 dB for about 2.0 dB. For this track: threshold set by ear. More below", "fitted to the track" },
        { 3, "", "", "", false, true, false, info + later, "levels estimated" },
        { 3, "", "", "", false, true, true, info, "levels estimated" },
        { lt::kUserPresetIndex, "Night", "", "", false, false, false, "Your preset \"Night\" for SCULPTOR.", "applied" },
        { lt::kUserPresetIndex, "Night", "b", "Ok.", false, false, false,
          "Your preset \"Night\" for SCULPTOR. Set: b. For this track: ok.", "applied" },
        { lt::kFixPresetIndex, "Boomy bass", "Cuts 60-120 Hz while the bass booms.", "", false, false, false,
          "ANALYSIS fix for \"Boomy bass\". Cuts 60-120 Hz while the bass booms.", "applied" },
    };
    for (const auto& c : cases)
    {
        auto p = lt::test::makeProcessor();
        // Must be set before the preset is finished, since the note is composed there and not when
        // it is read.
        p->assistant.analysisValid.store(c.measured);
        const auto before = current(*p);
        lt::PresetResult r;
        r.params = before;
        r.params.sc.tone = 20.0f;
        r.bands = c.bands;
        r.notes = c.notes;
        r.fitted = c.fitted;
        r.estimated = c.estimated;
        p->assistant.finishModulePreset(kSculptor, c.index, before, r, c.name);
        EXPECT_EQ(noteTitle(*p), c.sentence);
        EXPECT_EQ(noteStatus(*p), c.status);
    }
}

TEST(ModulePresetActions, UndoPutsBackAndASecondUndoWritesNothing)
{
    auto p = lt::test::makeProcessor();
    // A known starting value, so undo has to bring back -20 and not merely some default.
    lt::test::setParam(*p, "mb_lo_thr", -20.0f);
    const auto before = current(*p);
    lt::PresetResult r;
    r.params = before;
    r.params.on[kMultiband] = true;
    r.params.mb.band[0].thr = -30.0f;
    p->assistant.finishModulePreset(kMultiband, 1, before, r, {});
    EXPECT_FLOAT_EQ(now(*p, "mb_lo_thr"), -30.0f);
    EXPECT_EQ(now(*p, "mb_on"), 1.0f);

    ParamSpy spy(*p);
    // Read after the preset was applied, so the steps counted below come from undo alone.
    int gen = p->assistant.presetGen.load();
    p->assistant.presetFitting.store(true);
    p->assistant.undoModulePreset(kMultiband);
    EXPECT_TRUE(spy.events.empty()) << "nothing while a fit runs";
    EXPECT_EQ(p->assistant.presetGen.load(), gen);
    p->assistant.presetFitting.store(false);

    p->assistant.undoModulePreset(kMultiband);
    EXPECT_FLOAT_EQ(now(*p, "mb_lo_thr"), -20.0f);
    EXPECT_EQ(now(*p, "mb_on"), 0.0f);
    // One undo moves the generation by exactly one; the refused call above did not move it at all.
    EXPECT_EQ(p->assistant.presetGen.load(), ++gen);
    EXPECT_EQ(p->assistant.modulePresetIndex(kMultiband), -1);
    EXPECT_TRUE(noteTitle(*p).isEmpty());
    EXPECT_EQ(spy.heldLock.load(), 0);

    spy.clear();
    p->assistant.undoModulePreset(kMultiband);
    EXPECT_TRUE(spy.events.empty());
    // With the mark already cleared there is nothing to write back, yet the call still counts as a
    // change of generation.
    EXPECT_EQ(p->assistant.presetGen.load(), ++gen);
}

//==============================================================================
TEST(PutBackModule, RestoresTheModuleAndItsFindings)
{
    auto p = lt::test::makeProcessor();
    lt::test::setParam(*p, "eq_on", 1.0f);
    lt::test::setParam(*p, "eq_b2_g", -3.0f);
    lt::test::setParam(*p, "st_wh", 120.0f);
    // Stores the values putBackModule returns to, so it has to come before the preset and the hand
    // changes below.
    p->assistant.storePlanValues();

    // A preset and hand changes move the module away from the plan.
    const auto before = current(*p);
    lt::PresetResult r;
    r.params = before;
    // The array counts from zero: bg[1] is the gain behind eq_b2_g, moved here from -3 to 2.
    r.params.eq.bg[1] = 2.0f;
    p->assistant.finishModulePreset(1, 0, before, r, {});
    lt::test::setParam(*p, "eq_on", 0.0f);
    lt::test::setParam(*p, "eq_hs_g", 1.5f);
    lt::test::setParam(*p, "st_wh", 140.0f);

    auto finding = [](juce::StringArray ids)
    {
        lt::Finding f;
        f.kind = lt::Kind::mid;
        f.params = std::move(ids);
        // Each finding starts as set by hand, so a flag cleared by the put-back is visible.
        f.handSet = true;
        return f;
    };
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        // Four cases: all parameters inside the module, one inside and one outside, none, and all
        // outside. Only the first may lose its hand-set flag; an empty list must not pass as "all
        // inside".
        p->assistant.findings = { finding({ "eq_b2_g", "eq_b2_f" }), finding({ "eq_b2_g", "st_wh" }), finding({}),
                        finding({ "st_wh" }) };
    }

    ParamSpy spy(*p);
    p->assistant.presetFitting.store(true);
    // Read after the preset has been finished, so the put-back alone accounts for the single step
    // expected of each counter.
    int change = p->assistant.changeGen.load(), preset = p->assistant.presetGen.load();
    p->assistant.putBackModule(1);
    EXPECT_TRUE(spy.events.empty()) << "nothing while a fit runs";
    EXPECT_EQ(p->assistant.changeGen.load(), change);
    p->assistant.presetFitting.store(false);

    p->assistant.putBackModule(1);
    EXPECT_EQ(now(*p, "eq_on"), 1.0f) << "the on-switch too";
    EXPECT_NEAR(now(*p, "eq_b2_g"), -3.0f, 1e-4f);
    // This gain was never set before the plan was stored, so it returns to its starting 0 and not
    // to the 1.5 dialled in later.
    EXPECT_NEAR(now(*p, "eq_hs_g"), 0.0f, 1e-4f);
    EXPECT_NEAR(now(*p, "st_wh"), 140.0f, 1e-3f) << "another module stays";
    for (const auto& id : spy.changedIds())
        EXPECT_TRUE(id.startsWith("eq_")) << id;
    EXPECT_EQ(spy.heldLock.load(), 0);
    EXPECT_EQ(p->assistant.modulePresetIndex(1), -1);
    EXPECT_EQ(p->assistant.modulePresetLabel(1), "");
    EXPECT_EQ(p->assistant.changeGen.load(), change + 1);
    EXPECT_EQ(p->assistant.presetGen.load(), preset + 1);
    std::vector<lt::Finding> list;
    p->assistant.copyFindings(list);
    EXPECT_FALSE(list[0].handSet);
    EXPECT_TRUE(list[1].handSet) << "partly outside the module";
    EXPECT_TRUE(list[2].handSet) << "no parameters";
    EXPECT_TRUE(list[3].handSet);

    // Module numbers outside the range are ignored before the change counter moves.
    for (int module : { -1, 9 })
        p->assistant.putBackModule(module);
    EXPECT_EQ(p->assistant.changeGen.load(), change + 1);
}
