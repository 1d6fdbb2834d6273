// The assistant's choices: genre and the loudness target that follows it,
// HOLD QUALITY, recipes, looks and fitting to the last listen. Driven through
// the real processor with its worker stopped, so nothing but the call under
// test changes the state.

#include "assistant/Looks.h"
#include "assistant/Targets.h"
#include "support/HostRig.h"
#include "support/ParamSpy.h"
#include "support/ProcessorHarness.h"
#include "support/WorkerWait.h"

#include <gtest/gtest.h>

#include <functional>

using lt::test::ParamSpy;

namespace
{

// Indexes into the genre table. The first Genre test asserts their levels, -8.5 and -13.5 LUFS;
// the 5 LU between them makes a target that followed easy to tell from one that stayed.
constexpr int kHouse = 0, kDeepHouse = 1;
// Must match the assistant's note character for character, because countNotes compares whole
// texts.
constexpr const char* kRecipesLater = "Recipes take effect when LISTEN builds the master.";

// With timer and worker both stopped, a request flag such as reqSolve stays set after the call
// under test, so a test can read it; a running worker could take it first.
std::unique_ptr<LumentraceProcessor> quietProcessor()
{
    auto p = lt::test::makeProcessor();
    p->stopTimer();
    lt::test::stopWorker(*p);
    return p;
}

// Fake time in milliseconds. It is a global because the assistant's clockMs takes a plain
// function, which can carry no state of its own, so a test using it sets its own start value.
juce::uint32 gNow = 1000;
juce::uint32 testClock()
{
    return gNow;
}

// The raw value is in the parameter's own unit, LUFS, not the host's 0 to 1 range.
float knob(LumentraceProcessor& p)
{
    return p.apvts.getRawParameterValue("tgt_lufs")->load();
}

// Recipe n is bit n of the mask, so recipes 0 and 5 together read 0x01 + 0x20 = 0x21.
unsigned recipesOf(LumentraceProcessor& p)
{
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    return p.assistant.settings.recipes;
}

// Returns a copy made while the lock is held, so callers can compare the notes before and after a
// call without holding it themselves.
std::vector<lt::Note> notesOf(LumentraceProcessor& p)
{
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    return p.assistant.notes;
}

int countNotes(LumentraceProcessor& p, const juce::String& text)
{
    int n = 0;
    for (const auto& note : notesOf(p))
        n += note.text == text ? 1 : 0;
    return n;
}

// Arms the fit directly. Going through fitToLastListen would need a measured mix and would also
// ask for a solve.
void setFitArmed(LumentraceProcessor& p, bool on)
{
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    p.assistant.fitArmed = on;
}

bool fitArmedOf(LumentraceProcessor& p)
{
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    return p.assistant.fitArmed;
}

} // namespace

//==============================================================================
TEST(Recipes, KeepDynamicsAndLoudAndDenseExcludeEachOther)
{
    auto p = quietProcessor();
    p->assistant.setRecipe(0, true);
    p->assistant.setRecipe(5, true);
    EXPECT_EQ(recipesOf(*p), 0x21u);
    p->assistant.setRecipe(6, true);
    // Bit 5 goes and bit 6 comes (0x20 to 0x40), while bit 0 stays: the exclusion touches only
    // that pair.
    EXPECT_EQ(recipesOf(*p), 0x41u) << "Loud and dense pushes Keep dynamics out";
    p->assistant.setRecipe(5, true);
    EXPECT_EQ(recipesOf(*p), 0x21u) << "and the reverse";

    p->assistant.setRecipe(3, true);
    p->assistant.setRecipe(7, true);
    // 0x01 + 0x08 + 0x20 + 0x80: recipes 3 and 7 join 0 and 5 without pushing anything out.
    EXPECT_EQ(recipesOf(*p), 0xA9u);
    p->assistant.setRecipe(3, false);
    EXPECT_EQ(recipesOf(*p), 0xA1u) << "off clears only its own bit";
    p->assistant.setRecipe(6, false);
    EXPECT_EQ(recipesOf(*p), 0xA1u) << "turning off a bit that is not set changes nothing";
    p->assistant.setRecipe(5, false);
    EXPECT_EQ(recipesOf(*p), 0x81u);

    // Valid recipes are 0 to 7, so -1 and 8 are the nearest misses. 31 and 32 probe the shift: 1u
    // << 31 would set the top bit of a 32-bit mask, and a shift by 32 is undefined. The generation
    // must hold still too, as a refused call is no change.
    for (const int outside : { -1, 8, 31, 32 })
    {
        const int gen = p->assistant.changeGen.load();
        p->assistant.setRecipe(outside, true);
        EXPECT_EQ(recipesOf(*p), 0x81u) << outside;
        EXPECT_EQ(p->assistant.changeGen.load(), gen) << outside;
    }
}

TEST(Recipes, BeforeAnythingIsHeardOneNoteSaysWhenTheyTakeEffect)
{
    auto p = quietProcessor();
    ParamSpy spy(*p);
    // The list may already hold other notes, so the test counts from here instead of from zero.
    const size_t before = notesOf(*p).size();
    const int gen = p->assistant.changeGen.load();

    p->assistant.setRecipe(1, true);
    p->assistant.setRecipe(4, true);
    EXPECT_EQ(countNotes(*p, kRecipesLater), 1);
    EXPECT_EQ(notesOf(*p).size(), before + 1);
    // This note goes to the end of the list, whereas the note of a look goes to the front.
    EXPECT_EQ(notesOf(*p).back().text, kRecipesLater);
    EXPECT_EQ(notesOf(*p).back().mod, -1);
    EXPECT_FALSE(notesOf(*p).back().loud);
    // Each call advances the generation, including the second one, which added no note.
    EXPECT_EQ(p->assistant.changeGen.load(), gen + 2);

    p->assistant.setRecipe(1, false);
    EXPECT_EQ(countNotes(*p, kRecipesLater), 1) << "one recipe is still on";
    p->assistant.setRecipe(4, false);
    EXPECT_EQ(countNotes(*p, kRecipesLater), 0);
    EXPECT_EQ(notesOf(*p).size(), before) << "the other notes stay";
    EXPECT_EQ(p->assistant.changeGen.load(), gen + 4);

    EXPECT_FALSE(p->assistant.reqSolve.load());
    EXPECT_EQ(spy.gestures(), 0) << "recipes write no parameter before anything is heard";
}

// Once a mix is measured, setRecipe takes another path: it asks for a solve at once, so there is
// no "later" to announce in a note.
TEST(Recipes, WithAMeasuredMixTheyReSolveAndLeaveTheNotesAlone)
{
    auto p = quietProcessor();
    // The flag alone stands in for a heard mix. No analysis data is needed, because the stopped
    // worker will not carry out the solve.
    p->assistant.analysisValid.store(true);
    const auto notes = notesOf(*p);
    const int gen = p->assistant.changeGen.load();
    p->assistant.setRecipe(2, true);
    EXPECT_TRUE(p->assistant.reqSolve.load());
    EXPECT_EQ(p->engine.jobState.load(), lt::Engine::jobSolving);
    EXPECT_EQ(recipesOf(*p), 0x04u);
    EXPECT_EQ(notesOf(*p), notes);
    EXPECT_EQ(p->assistant.changeGen.load(), gen);
    {
        // solveSettings is what the solve is handed, kept apart from settings. Checking both shows
        // that the recipe was stored before the request was filled in.
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        EXPECT_EQ(p->assistant.solveSettings.recipes, 0x04u) << "the solve is asked with the new recipe";
    }
}

//==============================================================================
TEST(Looks, ALookReplacesStyleAndRecipes)
{
    struct Case
    {
        int look, style;
        unsigned recipes;
    };
    // Golden rows of the look table.
    const Case cases[] = { { 0, 0, 0x00 }, { 1, 1, 0x10 }, { 2, 2, 0x09 }, { 3, 0, 0x20 },
                           { 4, 3, 0x40 }, { 5, 0, 0x02 }, { 6, 1, 0x04 }, { 7, 1, 0x80 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.look);
        auto p = quietProcessor();
        {
            const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
            // 3 - style differs from style for every row (0 and 3 swap, 1 and 2 swap), so a look
            // that left the style alone would fail.
            p->assistant.settings.style = 3 - c.style;
            // 0xF6 has every recipe bit set except 0 and 3. Most rows must therefore drop bits, as
            // in 0xF6 to 0x10 for look 1, while look 2 must turn on exactly the two missing ones,
            // 0x09.
            p->assistant.settings.recipes = 0xF6;
        }
        p->assistant.applyLook(c.look);
        // Declared after p, so it is released before p is destroyed at the end of the row.
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        EXPECT_EQ(p->assistant.settings.style, c.style);
        EXPECT_EQ(p->assistant.settings.recipes, c.recipes) << "other recipe bits are dropped";
    }
}

TEST(Looks, OutsideTheTableDoNothing)
{
    auto p = quietProcessor();
    // A look from the table clears an armed fit, so finding it still armed shows that the call
    // gave up before changing anything.
    setFitArmed(*p, true);
    const auto notes = notesOf(*p);
    const int gen = p->assistant.changeGen.load();
    for (const int look : { -1, 8, 100 })
        p->assistant.applyLook(look);
    EXPECT_EQ(notesOf(*p), notes);
    EXPECT_EQ(p->assistant.changeGen.load(), gen);
    EXPECT_TRUE(fitArmedOf(*p));
}

TEST(Looks, TwoLooksBeforeAnythingIsHeardLeaveTwoNotesNewestFirst)
{
    auto p = quietProcessor();
    const size_t before = notesOf(*p).size();
    const int gen = p->assistant.changeGen.load();
    p->assistant.applyLook(1);
    p->assistant.applyLook(6);
    const auto notes = notesOf(*p);
    // Unlike the recipes, which share one note, each look adds its own, and the earlier look's
    // note stays although its settings have been replaced.
    ASSERT_EQ(notes.size(), before + 2);
    EXPECT_EQ(notes[0].text, "Look \"Smooth top (headphones)\" is set: it takes effect when the mix is heard.");
    EXPECT_EQ(notes[1].text, "Look \"Warm and glued\" is set: it takes effect when the mix is heard.");
    EXPECT_EQ(notes[0].mod, -1);
    EXPECT_EQ(p->assistant.changeGen.load(), gen + 2);
    EXPECT_FALSE(p->assistant.reqSolve.load());
}

TEST(Looks, WithAMeasuredMixALookReSolves)
{
    auto p = quietProcessor();
    p->assistant.analysisValid.store(true);
    const auto notes = notesOf(*p);
    p->assistant.applyLook(4);
    EXPECT_TRUE(p->assistant.reqSolve.load());
    EXPECT_EQ(notesOf(*p), notes);
    const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
    // Style 3 and 0x40 are the row of look 4 in the table above, read here from what the solve is
    // handed.
    EXPECT_EQ(p->assistant.solveSettings.style, 3);
    EXPECT_EQ(p->assistant.solveSettings.recipes, 0x40u);
}

//==============================================================================
TEST(FitToLastListen, NothingWhileNothingIsMeasured)
{
    // Without a measured mix there is nothing to fit to, so the call must leave no trace: no armed
    // fit, no job, no note and no parameter event.
    auto p = quietProcessor();
    ParamSpy spy(*p);
    const auto notes = notesOf(*p);
    const int gen = p->assistant.changeGen.load();
    p->assistant.fitToLastListen();
    EXPECT_FALSE(fitArmedOf(*p));
    EXPECT_FALSE(p->assistant.reqSolve.load());
    EXPECT_EQ(p->engine.jobState.load(), lt::Engine::jobIdle);
    EXPECT_EQ(notesOf(*p), notes);
    EXPECT_EQ(p->assistant.changeGen.load(), gen);
    EXPECT_TRUE(spy.events.empty());
}

TEST(FitToLastListen, WithAMeasuredMixTheSolveIsFittedToTheSettings)
{
    auto p = quietProcessor();
    p->assistant.analysisValid.store(true);
    // A value set by the test, so that finding it in solveSettings.params shows the solve received
    // the plug-in's present settings and not just the fitted flag.
    lt::test::setParam(*p, "cl_drive", 2.0f);
    p->assistant.fitToLastListen();
    EXPECT_TRUE(p->assistant.reqSolve.load());
    const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
    EXPECT_TRUE(p->assistant.fitArmed);
    EXPECT_TRUE(p->assistant.solveSettings.fitted);
    EXPECT_NEAR(p->assistant.solveSettings.params.cl.drive, 2.0f, 1e-4f);
}

//==============================================================================
TEST(Genre, AFollowingTargetMovesWithTheGenreAsSeen)
{
    auto p = quietProcessor();
    // Preconditions: the target has to be the genre's and the knob has to sit on that genre's
    // level, or the knob would not follow at all.
    ASSERT_FLOAT_EQ(lt::genreLevel(kHouse), -8.5f);
    ASSERT_FLOAT_EQ(lt::genreLevel(kDeepHouse), -13.5f);
    ASSERT_EQ(p->assistant.target, lt::kTargetGenre);
    ASSERT_NEAR(knob(*p), -8.5f, 1e-4f);
    // Any nonzero time would do: it poses as a debounce already running, so the 0 expected below
    // shows that the call cancelled it.
    p->assistant.tgtLufsChangedAt = 777;

    // Created after the setup, so it records only what the genre change writes.
    ParamSpy spy(*p);
    p->assistant.setGenreInternal(kDeepHouse, true, false);

    EXPECT_NEAR(knob(*p), -13.5f, 1e-4f);
    EXPECT_EQ(p->assistant.target, lt::kTargetGenre);
    // The timer's target debounce starts only when the knob moves away from
    // the value seen: the new level counts as seen, with no debounce pending.
    EXPECT_FLOAT_EQ(p->assistant.tgtLufsSeen, -13.5f);
    EXPECT_NEAR(knob(*p), p->assistant.tgtLufsSeen, 0.01f);
    EXPECT_EQ(p->assistant.tgtLufsChangedAt, 0u);
    EXPECT_FALSE(p->assistant.reqGain.load()) << "no gain search was asked";
    EXPECT_FALSE(p->assistant.reqSolve.load()) << "solve was false";

    EXPECT_EQ(spy.changedIds(), juce::StringArray { "tgt_lufs" });
    EXPECT_EQ(spy.gestures(), 1);
    EXPECT_TRUE(spy.wellFormed());
    EXPECT_EQ(spy.heldLock.load(), 0);
    EXPECT_EQ(p->assistant.targetIndex(), lt::kTargetGenre);
    EXPECT_EQ(p->assistant.currentSettings().genre, kDeepHouse);
    EXPECT_TRUE(p->assistant.currentSettings().genreTarget);
}

// The processor's ticks after a genre change by hand with a measured mix:
// the knob that followed the genre is no hand move, so the target path asks
// for no gain search and the target stays the genre's. A hand move of the knob
// afterwards still goes through it.
TEST(Genre, TheTicksAfterAFollowingMoveStartNoGainSearch)
{
    lt::test::Rig rig(48000.0, 480);
    auto& p = *rig.proc;
    p.stopTimer();
    ASSERT_TRUE(lt::test::stopWorker(p));
    // Replaced before the first tick, so that no time from the real clock gets compared with the
    // fake one.
    p.assistant.clockMs = &testClock;
    p.assistant.analysisValid.store(true);
    gNow = 1000;
    p.timerCallback();
    ASSERT_EQ(p.assistant.target, lt::kTargetGenre);

    p.assistant.setGenreInternal(kDeepHouse, true, false);
    // If the move counted as a hand move, the tick at 1066 would notice it and the one at 2500
    // would come 1434 ms later, well past the 700 ms that is enough for the hand move below.
    for (const juce::uint32 t : { 1066u, 1700u, 2500u, 5000u })
    {
        gNow = t;
        p.timerCallback();
    }
    EXPECT_NEAR(knob(p), -13.5f, 1e-4f);
    EXPECT_EQ(p.assistant.target, lt::kTargetGenre);
    EXPECT_FALSE(p.assistant.reqGain.load()) << "the followed level is taken as seen";
    EXPECT_EQ(p.engine.jobState.load(), lt::Engine::jobIdle);

    rig.set("tgt_lufs", -12.0f);
    // A hand move needs two ticks: the one at 6000 notices the new value and starts the debounce,
    // and the one at 6700 finds it unchanged for 700 ms and acts on it.
    gNow = 6000;
    p.timerCallback();
    gNow = 6700;
    p.timerCallback();
    EXPECT_EQ(p.assistant.target, lt::kTargetCustom);
    EXPECT_TRUE(p.assistant.reqGain.load()) << "a hand move still asks for a gain search";
}

TEST(Genre, ACustomLevelOrAnotherTargetStaysWhereItIs)
{
    struct Case
    {
        const char* what;
        int target;
        float knob;
    };
    // Following takes both conditions: the genre target and a knob within 0.05 LU of the old
    // genre's level. The first two rows miss the level (-8.44 is 0.06 away from -8.5); the last
    // two have the level but another target.
    const Case cases[] = {
        { "custom level under the genre target", lt::kTargetGenre, -9.0f },
        { "just outside 0.05 LU", lt::kTargetGenre, -8.44f },
        { "a fixed target at the genre's level", 3, -8.5f },
        { "the custom target", lt::kTargetCustom, -8.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto p = quietProcessor();
        lt::test::setParam(*p, "tgt_lufs", c.knob);
        p->assistant.target = c.target;
        // Read back instead of using c.knob, so the later comparison is with the value the
        // parameter really holds.
        const float set = knob(*p);
        // Makes the knob look settled, with no debounce pending, so that any change to these
        // fields comes from the genre call.
        p->assistant.tgtLufsSeen = set;
        p->assistant.tgtLufsChangedAt = 0;
        ParamSpy spy(*p);
        p->assistant.setGenreInternal(kDeepHouse, true, false);
        EXPECT_FLOAT_EQ(knob(*p), set);
        EXPECT_EQ(p->assistant.target, c.target);
        EXPECT_FLOAT_EQ(p->assistant.tgtLufsSeen, set);
        EXPECT_TRUE(spy.events.empty());
        // Only the target stays put; the genre itself is still stored.
        EXPECT_EQ(p->assistant.currentSettings().genre, kDeepHouse);
    }
}

TEST(Genre, AKnobWithinTheToleranceFollows)
{
    auto p = quietProcessor();
    // 0.04 LU away from -8.5, just inside the tolerance that -8.44 misses in the test above. The
    // genre here is not chosen by hand, so a pick by the assistant moves the target as well.
    lt::test::setParam(*p, "tgt_lufs", -8.46f);
    p->assistant.setGenreInternal(kDeepHouse, false, false);
    EXPECT_NEAR(knob(*p), -13.5f, 1e-4f);
}

TEST(Genre, StoredWithinTheTable)
{
    struct Case
    {
        int given, stored;
    };
    // Indexes are clamped to 0 to 8, not refused as an unknown recipe or look is: -1000 becomes 0
    // and 1 << 30 becomes 8.
    const Case cases[] = { { -1, 0 }, { -1000, 0 }, { 9, 8 }, { 1 << 30, 8 }, { 4, 4 }, { 8, 8 }, { 0, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.given);
        auto p = quietProcessor();
        p->assistant.setGenreInternal(c.given, true, false);
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        EXPECT_EQ(p->assistant.settings.genre, c.stored);
    }
}

TEST(Genre, TheNoteSaysHowItWasChosen)
{
    auto p = quietProcessor();
    const juce::String picked =
        "Picked from the mix once it is heard (the genre it sits closest to), unless you choose one first.";
    EXPECT_EQ(p->assistant.genreNote(), picked);
    p->assistant.setGenreInternal(3, false, false);
    EXPECT_EQ(p->assistant.genreNote(), picked) << "a pick by the assistant writes its own sentence";
    EXPECT_FALSE(p->assistant.genreHand.load());

    p->assistant.setGenreInternal(2, true, false);
    EXPECT_EQ(p->assistant.genreNote(), "Chosen by you.");
    EXPECT_TRUE(p->assistant.genreHand.load());

    // A stored sentence wins; a hand mark without one still reads as chosen.
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        // genreHand is still true from the hand choice above, so this shows that the stored
        // sentence is looked at before the mark.
        p->assistant.genreHow = "Picked from the mix: it measures closest to released Techno (62 %).";
    }
    EXPECT_EQ(p->assistant.genreNote(), "Picked from the mix: it measures closest to released Techno (62 %).");
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        p->assistant.genreHow.clear();
    }
    EXPECT_EQ(p->assistant.genreNote(), "Chosen by you.");
}

TEST(Genre, SolveAsksForASolve)
{
    auto p = quietProcessor();
    p->assistant.analysisValid.store(true);
    p->assistant.setGenreInternal(kDeepHouse, true, true);
    EXPECT_TRUE(p->assistant.reqSolve.load());
    const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
    EXPECT_EQ(p->assistant.solveSettings.genre, kDeepHouse);
    // The target has to move before the solve's settings are gathered; in the other order the
    // solve would still aim at -8.5.
    EXPECT_NEAR(p->assistant.solveSettings.targetLufs, -13.5f, 1e-4f) << "the solve aims at the moved target";
}

//==============================================================================
TEST(Choices, EveryChoiceClearsTheFit)
{
    struct Case
    {
        const char* what;
        std::function<void(LumentraceProcessor&)> act;
    };
    // "recipe off" turns off a recipe that a fresh processor does not have on. The mask stays as
    // it was, yet the fit is cleared all the same.
    const Case cases[] = {
        { "genre by hand", [](LumentraceProcessor& p) { p.assistant.setGenreInternal(5, true, false); } },
        { "genre with solve", [](LumentraceProcessor& p) { p.assistant.setGenreInternal(2, true, true); } },
        { "hold quality off", [](LumentraceProcessor& p) { p.assistant.setHoldQuality(false); } },
        { "hold quality on", [](LumentraceProcessor& p) { p.assistant.setHoldQuality(true); } },
        { "recipe on", [](LumentraceProcessor& p) { p.assistant.setRecipe(3, true); } },
        { "recipe off", [](LumentraceProcessor& p) { p.assistant.setRecipe(3, false); } },
        { "look", [](LumentraceProcessor& p) { p.assistant.applyLook(7); } },
    };
    // Both states are run because the choices take different paths: a solve request with a
    // measured mix, and notes or direct settings without one.
    for (const bool measured : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE(juce::String(c.what) + (measured ? ", measured" : ", nothing heard"));
            auto p = quietProcessor();
            p->assistant.analysisValid.store(measured);
            setFitArmed(*p, true);
            c.act(*p);
            EXPECT_FALSE(fitArmedOf(*p));
            EXPECT_FALSE(p->assistant.currentSettings().fitted) << "the next solve is not fitted";
        }
}

// The genre picked from a newly heard mix is not the user's choice: a fit the
// user asked for (LISTEN with fit) still holds for the solve that follows.
TEST(Choices, APickedGenreKeepsTheFit)
{
    auto p = quietProcessor();
    p->assistant.analysisValid.store(true);
    setFitArmed(*p, true);
    // Differs from the "genre by hand" row above only in the second argument, which alone decides
    // whether the fit survives.
    p->assistant.setGenreInternal(5, false, false);
    EXPECT_TRUE(fitArmedOf(*p));
    EXPECT_TRUE(p->assistant.currentSettings().fitted);
}

TEST(HoldQuality, StoredAndSolved)
{
    auto p = quietProcessor();
    p->assistant.analysisValid.store(true);
    p->assistant.setHoldQuality(false);
    EXPECT_TRUE(p->assistant.reqSolve.load());
    {
        // The inner scope lets go of the lock before setHoldQuality is called again.
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        EXPECT_FALSE(p->assistant.settings.holdQuality);
        EXPECT_FALSE(p->assistant.solveSettings.holdQuality);
    }
    p->assistant.setHoldQuality(true);
    const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
    EXPECT_TRUE(p->assistant.settings.holdQuality);
}

TEST(HoldQuality, BeforeAnythingIsHeardTheLimiterOnlyPlanIsApplied)
{
    auto p = quietProcessor();
    // Switched off first, so that finding the Limiter on afterwards can only be the work of the
    // call.
    lt::test::setParam(*p, "li_on", 0.0f);
    ParamSpy spy(*p);
    p->assistant.setHoldQuality(false);
    // With nothing measured there is nothing to solve, so the plan is written straight to the
    // parameters within the call.
    EXPECT_FALSE(p->assistant.reqSolve.load());
    EXPECT_GT(p->apvts.getRawParameterValue("li_on")->load(), 0.5f);
    EXPECT_TRUE(spy.wellFormed());
    EXPECT_EQ(spy.heldLock.load(), 0);
}
