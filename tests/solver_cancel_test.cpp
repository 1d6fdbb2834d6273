// A solve and a gain search stop soon once their cancel flag is raised, give
// no plan, and give the same plan as before when the flag stays down.

#include "analysis/Analyse.h"
#include "assistant/ChainIdentity.h"
#include "solver/Gain.h"
#include "solver/Solve.h"
#include "solver/SolveStages.h"
#include "support/SyntheticMix.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
struct Track
{
    lt::Capture capture;
    lt::Analysis analysis;
};

const Track& track()
{
    static const Track t = []
    {
        Track k;
        lt::test::MixOptions o;
        o.seconds = 30.0;
        o.sampleRate = 44100.0;
        k.capture = lt::test::syntheticMix(o);
        k.analysis = lt::analyse(k.capture, false);
        return k;
    }();
    return t;
}

double since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
} // namespace

TEST(SolveCancel, StopsSoonAfterTheFlagAndGivesNoPlan)
{
    const Track& t = track();
    ASSERT_TRUE(t.analysis.valid);
    lt::SolveSettings s;
    s.genre = 2;

    // The whole solve once, for its length in renders (the solver counts them).
    auto& work = lt::detail::solverWork();
    work.reset();
    std::atomic<bool> never { false };
    const auto t0 = std::chrono::steady_clock::now();
    const lt::Plan full = lt::solve(t.analysis, &t.capture, s, &never);
    const double length = since(t0);
    const long renders = work.renders.load() + work.simulations.load();
    ASSERT_GT(renders, 10);
    ASSERT_FALSE(full.cancelled);
    ASSERT_FALSE(full.findings.empty());
    // The flag left down changes nothing.
    const lt::Plan plain = lt::solve(t.analysis, &t.capture, s);
    EXPECT_EQ(lt::hashParams(full.params), lt::hashParams(plain.params));
    EXPECT_EQ(full.notes, plain.notes);

    for (const double at : { 0.0, 0.1, 0.35, 0.6, 0.85 })
    {
        SCOPED_TRACE(testing::Message() << "raised at " << at << " of the solve");
        std::atomic<bool> cancel { at == 0.0 }, done { false };
        std::chrono::steady_clock::time_point raisedAt = std::chrono::steady_clock::now();
        work.reset();
        // Raised once that share of the solve's renders has been made.
        std::thread raiser(
            [&]
            {
                if (at == 0.0)
                    return;
                while (!done.load() && work.renders.load() + work.simulations.load() < static_cast<long>(at * renders))
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                raisedAt = std::chrono::steady_clock::now();
                cancel.store(true);
            });
        const lt::Plan plan = lt::solve(t.analysis, &t.capture, s, &cancel);
        const auto returned = std::chrono::steady_clock::now();
        done.store(true);
        raiser.join();
        EXPECT_TRUE(plan.cancelled);
        EXPECT_TRUE(plan.findings.empty());
        EXPECT_TRUE(plan.notes.empty());
        const double late = std::chrono::duration<double>(returned - raisedAt).count();
        EXPECT_LT(late, 1.5);
        std::printf("[ solve of %.1f s stopped %.3f s after the flag at %.0f %% ]\n", length, late, at * 100.0);
    }
}

TEST(SolveCancel, GainSearchStopsUnmeasured)
{
    const Track& t = track();
    lt::SolveSettings s;
    s.targetLufs = -8.0f;
    lt::AllP p;
    p.on[7] = true;
    std::atomic<bool> cancel { false };
    auto t0 = std::chrono::steady_clock::now();
    const lt::GainResult done = lt::solveGain(p, &t.capture, s, false, t.analysis.integrated, t.analysis.truePeak,
                                              0.0f, &cancel);
    const double full = since(t0);
    EXPECT_TRUE(done.measured);
    EXPECT_NEAR(done.landedLufs, -8.0f, 0.6f);

    cancel.store(true);
    t0 = std::chrono::steady_clock::now();
    const lt::GainResult r = lt::solveGain(p, &t.capture, s, true, t.analysis.integrated, t.analysis.truePeak,
                                           0.0f, &cancel);
    EXPECT_LT(since(t0), 0.3 * full);
    EXPECT_FALSE(r.measured);
}
