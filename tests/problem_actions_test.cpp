// The problem reports the processor keeps: when they are computed again, what
// they are computed from, and emptying them when no insight is held.

#include "assistant/ProblemActions.h"
#include "support/MeasuredMix.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{

void holdMix(LumentraceProcessor& p)
{
    const auto& m = lt::test::measuredMix();
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        p.assistant.analysis = m.analysis;
        p.assistant.insight = m.insight;
    }
    p.assistant.analysisValid.store(true);
    p.assistant.insightValid.store(true);
    p.assistant.insightGen.fetch_add(1);
}

// Marks the stored reports, so a later computation shows by replacing them.
void mark(LumentraceProcessor& p)
{
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    p.assistant.problems.summary = "marked";
    p.assistant.masterProblems.summary = "marked";
}

bool mixMarked(LumentraceProcessor& p)
{
    lt::ProblemReport r;
    p.assistant.copyProblems(r);
    return r.summary == "marked";
}

} // namespace

TEST(ProblemReports, MeasuredMixGivesAValidReport)
{
    ASSERT_TRUE(lt::test::measuredMix().analysis.valid);
    ASSERT_TRUE(lt::test::measuredMix().insight.valid);
    auto p = lt::test::makeProcessor();
    holdMix(*p);
    const int gen = p->assistant.problemsGen.load();
    p->assistant.refreshProblems(false);
    EXPECT_EQ(p->assistant.problemsGen.load(), gen + 1);
    lt::ProblemReport r;
    p->assistant.copyProblems(r);
    EXPECT_TRUE(r.valid);
    const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
    EXPECT_FALSE(p->assistant.masterProblems.valid) << "no verified master yet";
}

TEST(ProblemReports, UnchangedInputsRunNoFinder)
{
    auto p = lt::test::makeProcessor();
    holdMix(*p);
    p->assistant.refreshProblems(false);
    mark(*p);
    const int gen = p->assistant.problemsGen.load();
    p->assistant.refreshProblems(false);
    EXPECT_EQ(p->assistant.problemsGen.load(), gen);
    EXPECT_TRUE(mixMarked(*p));
    // Inputs outside the key do not count either.
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        p->assistant.settings.recipes = 0x40;
    }
    p->assistant.refreshProblems(false);
    EXPECT_TRUE(mixMarked(*p));
    // A forced refresh, and each keyed input, computes again.
    p->assistant.refreshProblems(true);
    EXPECT_FALSE(mixMarked(*p));
    EXPECT_EQ(p->assistant.problemsGen.load(), gen + 1);

    const std::function<void()> changes[] = {
        [&] { p->assistant.settings.genre = 4; },
        [&] { p->assistant.settings.style = 2; },
        [&] { p->assistant.anaSens = 2; },
        [&] { p->assistant.anaCtx = 1; },
        [&] { p->assistant.landing.heldBack = true; },
        [&] { p->assistant.landing.landedLufs = -9.3f; },
        [&] { p->assistant.landing.targetLufs = -7.0f; },
        [&] { p->assistant.insightGen.fetch_add(1); },
        [&] { p->assistant.verifyGen.fetch_add(1); },
    };
    int i = 0;
    for (const auto& change : changes)
    {
        SCOPED_TRACE(i++);
        mark(*p);
        {
            const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
            change();
        }
        p->assistant.refreshProblems(false);
        EXPECT_FALSE(mixMarked(*p));
    }
}

TEST(ProblemReports, LandedLoudnessCountsToATenth)
{
    auto keyAt = [](float lufs)
    {
        lt::ProblemsInputs in;
        in.landedLufs = lufs;
        return lt::problemsKey(in);
    };
    const float same[][2] = { { -9.04f, -8.96f }, { -9.0f, -9.049f }, { -14.12f, -14.08f }, { 0.04f, -0.04f } };
    for (const auto& s : same)
        EXPECT_EQ(keyAt(s[0]), keyAt(s[1])) << s[0] << " " << s[1];
    for (float base = -20.0f; base < 0.0f; base += 0.37f)
        for (float apart : { 0.1f, 0.15f, 0.5f, 3.0f })
            EXPECT_NE(keyAt(base), keyAt(base + apart)) << base << " + " << apart;
    // Every keyed value moves the key.
    lt::ProblemsInputs a;
    const auto base = lt::problemsKey(a);
    auto b = a;
    b.verified = true;
    EXPECT_NE(lt::problemsKey(b), base);
    b = a;
    b.verifyGen = 1;
    EXPECT_NE(lt::problemsKey(b), base);
    b = a;
    b.heldBack = true;
    EXPECT_NE(lt::problemsKey(b), base);
}

// A new verification computes both reports again; without a valid insight of
// its own the master report is empty.
TEST(ProblemReports, VerificationComputesBothReports)
{
    auto p = lt::test::makeProcessor();
    holdMix(*p);
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        p->assistant.verifyShown.ok = true;
        p->assistant.verifyShown.analysis = lt::test::measuredMix().analysis;
        p->assistant.verifyShown.insight = lt::test::measuredMix().insight;
        p->assistant.verifyShownValid = true;
    }
    p->assistant.verifyGen.fetch_add(1);
    p->assistant.refreshProblems(false);
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        EXPECT_TRUE(p->assistant.problems.valid);
        EXPECT_TRUE(p->assistant.masterProblems.valid);
        // The same audio on both sides: the same problems.
        ASSERT_EQ(p->assistant.masterProblems.problems.size(), p->assistant.problems.problems.size());
        for (size_t k = 0; k < p->assistant.problems.problems.size(); ++k)
            EXPECT_EQ(p->assistant.masterProblems.problems[k].title, p->assistant.problems.problems[k].title);
        p->assistant.verifyShown.insight.valid = false;
    }
    mark(*p);
    p->assistant.verifyGen.fetch_add(1);
    p->assistant.refreshProblems(false);
    const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
    EXPECT_NE(p->assistant.problems.summary, "marked");
    EXPECT_FALSE(p->assistant.masterProblems.valid);
    EXPECT_TRUE(p->assistant.masterProblems.problems.empty());
    EXPECT_NE(p->assistant.masterProblems.summary, "marked");
}

TEST(ProblemReports, WithoutAnInsightTheMixReportIsEmptiedOnce)
{
    auto p = lt::test::makeProcessor();
    holdMix(*p);
    p->assistant.refreshProblems(false);
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        ASSERT_TRUE(p->assistant.problems.valid);
        p->assistant.masterProblems.summary = "kept";
    }
    p->assistant.insightValid.store(false);
    const int gen = p->assistant.problemsGen.load();
    p->assistant.refreshProblems(false);
    EXPECT_EQ(p->assistant.problemsGen.load(), gen + 1);
    p->assistant.refreshProblems(false);
    p->assistant.refreshProblems(false);
    EXPECT_EQ(p->assistant.problemsGen.load(), gen + 1);
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        EXPECT_FALSE(p->assistant.problems.valid);
        EXPECT_TRUE(p->assistant.problems.problems.empty());
        EXPECT_EQ(p->assistant.masterProblems.summary, "kept");
    }
    // Forced, it empties again.
    p->assistant.refreshProblems(true);
    EXPECT_EQ(p->assistant.problemsGen.load(), gen + 2);
}
