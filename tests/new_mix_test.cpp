// The follow-up of a newly measured mix: the genre pick, the automatic
// Sculptor fix, fresh AMOUNTs, the guide's turn and the solve.

#include "analysis/Genres.h"
#include "assistant/NewMix.h"
#include "support/HostRig.h"
#include "support/MeasuredMix.h"
#include "support/WorkerWait.h"

#include <gtest/gtest.h>

using lt::test::Rig;

namespace
{
juce::uint32 gNow = 1000;
juce::uint32 testClock()
{
    return gNow;
}

// A processor whose worker has just stored a measured mix; the worker is
// stopped so that the solve request stays raised for the test to see.
struct NewMixRig : Rig
{
    NewMixRig() : Rig(48000.0, 480)
    {
        auto& p = *proc;
        p.assistant.clockMs = &testClock;
        EXPECT_TRUE(lt::test::stopWorker(p));
        const auto& m = lt::test::measuredMix();
        {
            const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
            p.assistant.analysis = m.analysis;
            p.assistant.insight = m.insight;
        }
        p.assistant.analysisValid.store(true);
        p.assistant.insightValid.store(true);
        p.assistant.haveCapture.store(true);
        p.assistant.insightGen.fetch_add(1);
    }
    void newMix()
    {
        proc->assistant.genreDirty.store(true);
        gNow += 66;
        proc->timerCallback();
    }
    int genre()
    {
        const lt::ResultsLock::ScopedLockType sl(proc->assistant.resultsLock);
        return proc->assistant.settings.genre;
    }
    juce::String how()
    {
        const lt::ResultsLock::ScopedLockType sl(proc->assistant.resultsLock);
        return proc->assistant.genreHow;
    }
    lt::ProblemReport report()
    {
        lt::ProblemReport r;
        proc->assistant.copyProblems(r);
        return r;
    }
    float sc(const char* id) { return proc->apvts.getRawParameterValue(id)->load(); }
};
} // namespace

//==============================================================================
TEST(NewMix, GenrePickTexts)
{
    struct Case
    {
        const char* name;
        int closest;
        float match;
        int second;
        float secondMatch;
        int current;
        int genre;
        bool changed;
        const char* how;
    };
    const Case cases[] = {
        { "exactly 0.25 picks", 2, 0.25f, -1, 0.0f, 0, 2, true,
          "Picked from the mix: it measures closest to the Techno estimate (25 %). Not right? Choose the GENRE: everything "
          "re-solves from the same listen." },
        { "just under keeps", 2, 0.2499f, 4, 0.1f, 1, 1, false,
          "The mix does not sit clearly closer to one genre's figures: judged as Deep House. Choose the GENRE if that "
          "is wrong." },
        { "no closest genre", -1, 0.9f, -1, 0.0f, 0, 0, false,
          "The mix does not sit clearly closer to one genre's figures: judged as House. Choose the GENRE if that is "
          "wrong." },
        { "the current one, with a runner-up", 0, 0.62f, 2, 0.41f, 0, 0, false,
          "Picked from the mix: it measures closest to the House estimate (62 %, then Techno 41 %). Not right? Choose "
          "the GENRE: everything re-solves from the same listen." },
        { "no runner-up", 3, 0.62f, -1, 0.0f, 0, 3, true,
          "Picked from the mix: it measures closest to the Dub Techno estimate (62 %). Not right? Choose the GENRE: "
          "everything re-solves from the same listen." },
    };
    for (const Case& c : cases)
    {
        lt::ProblemReport r;
        r.closestGenre = c.closest;
        r.closestMatch = c.match;
        r.secondGenre = c.second;
        r.secondMatch = c.secondMatch;
        const auto pick = lt::pickGenre(r, c.current);
        EXPECT_EQ(pick.genre, c.genre) << c.name;
        EXPECT_EQ(pick.changed, c.changed) << c.name;
        EXPECT_EQ(pick.how, juce::String(c.how)) << c.name;
    }
}

TEST(NewMix, OnlyClearModuleProblemsAreFixedAutomatically)
{
    const auto problem = [](int kind, int severity, float sure, bool canFix)
    {
        lt::Problem p;
        p.kind = kind;
        p.severity = severity;
        p.sure = sure;
        p.canFix = canFix;
        return p;
    };
    lt::ProblemReport r;
    r.problems = { problem(lt::ProblemKind::mud, 1, 0.9f, true), problem(lt::ProblemKind::harsh, 2, 0.59f, true),
                   problem(lt::ProblemKind::phase, 2, 0.9f, false), problem(lt::ProblemKind::genre, 2, 0.9f, true) };
    EXPECT_EQ(lt::autoFixIndex(r), -1);
    r.problems.push_back(problem(lt::ProblemKind::bassBoom, 2, 0.6f, true));
    EXPECT_EQ(lt::autoFixIndex(r), 4);
}

//==============================================================================
// Through the tick: the measured mix picks its genre unless the user chose
// one, and a pick equal to the current genre chooses nothing again.
TEST(NewMix, GenreFollowsTheMixUnlessChosen)
{
    int picked = -1;
    {
        NewMixRig rig;
        rig.newMix();
        const auto r = rig.report();
        ASSERT_TRUE(r.valid);
        ASSERT_GE(r.closestGenre, 0);
        ASSERT_GE(r.closestMatch, 0.25f) << "the fixture measures close to a genre";
        picked = r.closestGenre;
        EXPECT_EQ(rig.genre(), picked);
        EXPECT_TRUE(rig.how().startsWith("Picked from the mix: it measures closest to "
                                         + lt::matchSource(picked).words() + " ("));
        EXPECT_TRUE(rig.proc->assistant.reqSolve.load());
        EXPECT_TRUE(rig.proc->assistant.guidePending);
    }
    {
        NewMixRig rig;
        rig.proc->assistant.setGenreInternal(picked == 0 ? 1 : 0, true, false);
        const int chosen = rig.genre();
        rig.newMix();
        EXPECT_EQ(rig.genre(), chosen) << "a genre chosen by hand stays";
        EXPECT_EQ(rig.how(), juce::String("Chosen by you."));
    }
    {
        NewMixRig rig;
        rig.proc->assistant.setGenreInternal(picked, false, false);
        {
            const lt::ResultsLock::ScopedLockType sl(rig.proc->assistant.resultsLock);
            rig.proc->assistant.fitArmed = true; // cleared by any choice of a genre
        }
        rig.newMix();
        EXPECT_EQ(rig.genre(), picked);
        EXPECT_TRUE(rig.how().startsWith("Picked from the mix"));
        const lt::ResultsLock::ScopedLockType sl(rig.proc->assistant.resultsLock);
        EXPECT_TRUE(rig.proc->assistant.fitArmed) << "the current genre was not chosen again";
    }
}

// The automatic Sculptor fix follows each new mix; it is withdrawn when the
// next mix has nothing that calls for it, and never touches a Sculptor the
// user set. With a fit armed, the AMOUNTs and the Sculptor stay.
TEST(NewMix, AutomaticSculptorFix)
{
    NewMixRig rig;
    rig.newMix();
    const auto r = rig.report();
    const int first = lt::autoFixIndex(r);
    ASSERT_GE(first, 0) << "the fixture's faults call for a fix";
    {
        const lt::ResultsLock::ScopedLockType sl(rig.proc->assistant.resultsLock);
        EXPECT_TRUE(rig.proc->assistant.scFix.valid);
        EXPECT_TRUE(rig.proc->assistant.scFix.autoSet);
        EXPECT_EQ(rig.proc->assistant.scFix.kind, r.problems[static_cast<size_t>(first)].kind);
    }
    EXPECT_EQ(rig.sc("sc_on"), 1.0f);

    // The next mix has nothing that calls for a fix (here: nothing could be
    // judged in it): the automatic fix goes.
    {
        const lt::ResultsLock::ScopedLockType sl(rig.proc->assistant.resultsLock);
        rig.proc->assistant.insight = lt::Insight {};
    }
    rig.proc->assistant.insightValid.store(false);
    rig.proc->assistant.insightGen.fetch_add(1);
    rig.newMix();
    ASSERT_EQ(lt::autoFixIndex(rig.report()), -1);
    EXPECT_EQ(rig.sc("sc_on"), 0.0f);
    {
        const lt::ResultsLock::ScopedLockType sl(rig.proc->assistant.resultsLock);
        EXPECT_FALSE(rig.proc->assistant.scFix.valid);
        EXPECT_EQ(rig.proc->assistant.presetMarks[2].index, -1);
    }

    // A Sculptor switched on by hand is the user's.
    NewMixRig own;
    own.set("sc_on", 1.0f);
    own.set("sc_amount", 80.0f);
    own.newMix();
    EXPECT_EQ(own.sc("sc_on"), 1.0f);
    EXPECT_EQ(own.sc("sc_amount"), 80.0f);
    {
        const lt::ResultsLock::ScopedLockType sl(own.proc->assistant.resultsLock);
        EXPECT_FALSE(own.proc->assistant.scFix.valid);
    }

    // A fit armed: AMOUNTs and Sculptor stay, no guide is scheduled, the solve is asked for.
    NewMixRig fitted;
    {
        const lt::ResultsLock::ScopedLockType sl(fitted.proc->assistant.resultsLock);
        fitted.proc->assistant.fitArmed = true;
        fitted.proc->assistant.settings.amounts[3] = 0.5f;
        fitted.proc->assistant.settings.ringAmounts[1] = 0.25f;
    }
    fitted.newMix();
    EXPECT_EQ(fitted.sc("sc_on"), 0.0f);
    EXPECT_FALSE(fitted.proc->assistant.guidePending);
    EXPECT_TRUE(fitted.proc->assistant.reqSolve.load());
    const lt::ResultsLock::ScopedLockType sl(fitted.proc->assistant.resultsLock);
    EXPECT_FLOAT_EQ(fitted.proc->assistant.settings.amounts[3], 0.5f);
    EXPECT_FLOAT_EQ(fitted.proc->assistant.settings.ringAmounts[1], 0.25f);
}

// Without a fit the AMOUNTs start again at 100 % and the old self-notes go.
TEST(NewMix, AmountsStartAgain)
{
    NewMixRig rig;
    {
        const lt::ResultsLock::ScopedLockType sl(rig.proc->assistant.resultsLock);
        rig.proc->assistant.settings.amounts[3] = 0.5f;
        rig.proc->assistant.settings.ringAmounts[1] = 0.25f;
        rig.proc->assistant.selfNotes[3 * 16] = "an old note";
    }
    rig.newMix();
    const lt::ResultsLock::ScopedLockType sl(rig.proc->assistant.resultsLock);
    for (float a : rig.proc->assistant.settings.amounts)
        EXPECT_EQ(a, 1.0f);
    for (float a : rig.proc->assistant.settings.ringAmounts)
        EXPECT_EQ(a, 1.0f);
    EXPECT_TRUE(rig.proc->assistant.selfNotes.empty());
}
