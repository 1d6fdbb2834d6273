// A problem's Sculptor fix: applying it, taking it back, and how it meets the
// SCULPTOR's own presets.

#include "assistant/ModulePresetActions.h"
#include "support/ParamSpy.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using lt::test::ParamSpy;

namespace
{

constexpr int kSculptor = 2;

lt::ScP scNow(LumentraceProcessor& p)
{
    lt::AllP a;
    p.readParams(a);
    return a.sc;
}

// The Sculptor's values as the host holds them, against a record (host
// rounding allowed, choices exact).
bool same(const lt::ScP& a, const lt::ScP& b)
{
    auto near = [](float x, float y) { return std::abs(x - y) <= 1e-4f * std::max(1.0f, std::abs(y)); };
    return a.mode == b.mode && a.target == b.target && a.focus == b.focus && a.process == b.process && a.ms == b.ms
           && near(a.amount, b.amount) && near(a.speed, b.speed) && near(a.tone, b.tone) && near(a.smooth, b.smooth)
           && near(a.enhance, b.enhance) && near(a.preeq, b.preeq) && near(a.lo, b.lo) && near(a.hi, b.hi)
           && near(a.max, b.max);
}

bool scOn(LumentraceProcessor& p)
{
    return p.apvts.getRawParameterValue("sc_on")->load() > 0.5f;
}

lt::Problem muddy()
{
    lt::Problem pr;
    pr.kind = 0;
    pr.row = 1;
    pr.title = "Muddy low mids";
    pr.moduleLine = "The SCULPTOR holds 200-500 Hz down while it builds up.";
    pr.canFix = true;
    pr.sculptor.mode = 1;
    pr.sculptor.target = 2;
    pr.sculptor.focus = 0;
    pr.sculptor.process = 1;
    pr.sculptor.amount = 70.0f;
    pr.sculptor.speed = 30.0f;
    pr.sculptor.lo = 200.0f;
    pr.sculptor.hi = 500.0f;
    pr.sculptor.max = 4.0f;
    return pr;
}

lt::Assistant::ScFix fixOf(LumentraceProcessor& p)
{
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    return p.assistant.scFix;
}

} // namespace

TEST(ProblemFix, ApplyThenUndoRestoresEverySculptorValue)
{
    auto p = lt::test::makeProcessor();
    lt::test::setParam(*p, "sc_amount", 35.0f);
    lt::test::setParam(*p, "sc_ms", 1.0f);
    const auto before = scNow(*p);
    ASSERT_FALSE(scOn(*p));

    ParamSpy spy(*p);
    int gen = p->assistant.changeGen.load();
    const auto pr = muddy();
    p->assistant.applyFixSetting(pr, true);
    EXPECT_TRUE(scOn(*p));
    auto after = pr.sculptor;
    EXPECT_TRUE(same(scNow(*p), after));
    for (const auto& id : spy.changedIds())
        EXPECT_TRUE(id.startsWith("sc_")) << id;
    EXPECT_EQ(p->assistant.changeGen.load(), ++gen);
    const auto fix = fixOf(*p);
    EXPECT_TRUE(fix.valid);
    EXPECT_TRUE(fix.autoSet);
    EXPECT_EQ(fix.row, 1);
    EXPECT_EQ(fix.title, pr.title);
    EXPECT_TRUE(fix.sculptor == pr.sculptor);
    EXPECT_EQ(p->assistant.modulePresetIndex(kSculptor), lt::kFixPresetIndex);
    EXPECT_EQ(p->assistant.modulePresetLabel(kSculptor), "Muddy low mids");
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        EXPECT_EQ(p->assistant.presetNoteTitle, "ANALYSIS fix for \"Muddy low mids\". " + pr.moduleLine);
        EXPECT_EQ(p->assistant.presetNoteText, "applied");
    }

    p->assistant.undoProblemFix();
    EXPECT_FALSE(scOn(*p));
    EXPECT_TRUE(same(scNow(*p), before));
    EXPECT_EQ(p->assistant.changeGen.load(), ++gen);
    const auto empty = fixOf(*p);
    EXPECT_FALSE(empty.valid);
    EXPECT_FALSE(empty.autoSet);
    EXPECT_EQ(empty.row, -1);
    EXPECT_TRUE(empty.title.isEmpty());
    EXPECT_TRUE(empty.sculptor == lt::ScP {});
    EXPECT_EQ(p->assistant.modulePresetIndex(kSculptor), -1);
    EXPECT_EQ(spy.heldLock.load(), 0);
}

// A built-in SCULPTOR preset applied after the fix is left standing: undo only
// switches the module off.
TEST(ProblemFix, UndoAfterABuiltInPresetSwitchesOffOnly)
{
    auto p = lt::test::makeProcessor();
    p->assistant.applyFixSetting(muddy(), false);
    lt::AllP before;
    p->readParams(before);
    lt::PresetContext context;
    const auto result = lt::applyModulePreset(before, kSculptor, 4, context);
    p->assistant.finishModulePreset(kSculptor, 4, before, result, {});
    const auto presetValues = scNow(*p);
    ASSERT_FALSE(same(presetValues, muddy().sculptor));

    p->assistant.undoProblemFix();
    EXPECT_FALSE(scOn(*p));
    EXPECT_TRUE(same(scNow(*p), presetValues));
    EXPECT_FALSE(fixOf(*p).valid);
}

TEST(ProblemFix, AFixAlreadyInPlaceWritesNothing)
{
    auto p = lt::test::makeProcessor();
    const auto pr = muddy();
    lt::AllP a;
    p->readParams(a);
    a.sc = pr.sculptor;
    a.on[kSculptor] = true;
    p->writeParams(a);

    ParamSpy spy(*p);
    p->assistant.applyFixSetting(pr, false);
    EXPECT_TRUE(spy.events.empty());
    EXPECT_TRUE(fixOf(*p).valid);
    p->assistant.undoProblemFix();
    EXPECT_EQ(spy.changedIds(), juce::StringArray({ "sc_on" }));
    EXPECT_FALSE(scOn(*p));
    EXPECT_TRUE(same(scNow(*p), pr.sculptor));
}

TEST(ProblemFix, UndoWhileAPresetIsFittedChangesNothing)
{
    auto p = lt::test::makeProcessor();
    p->assistant.applyFixSetting(muddy(), false);
    p->assistant.presetFitting.store(true);
    ParamSpy spy(*p);
    const int gen = p->assistant.changeGen.load();
    p->assistant.undoProblemFix();
    EXPECT_TRUE(spy.events.empty());
    EXPECT_EQ(p->assistant.changeGen.load(), gen);
    EXPECT_TRUE(fixOf(*p).valid);
    EXPECT_TRUE(scOn(*p));
}
