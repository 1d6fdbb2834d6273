// A solve and a gain search stop soon once their cancel flag is raised, give
// no plan, and give the same plan as before when the flag stays down.

#include "analysis/Analyse.h"
#include "assistant/ChainIdentity.h"
#include "solver/Gain.h"
#include "solver/Solve.h"
#include "solver/SolveStages.h"
#include "support/SyntheticMix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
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

// CPU time of the whole process (every thread) so far.
double cpuSeconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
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
        // Under a heavy load the raiser may wake only as the solve returns:
        // a plan finished by then shows nothing and the try is made again.
        for (int attempt = 1;; ++attempt)
        {
            std::atomic<bool> cancel { at == 0.0 }, done { false };
            auto raisedAt = std::chrono::steady_clock::now();
            double raisedCpu = cpuSeconds();
            work.reset();
            // Raised once that share of the solve's renders has been made.
            std::thread raiser(
                [&]
                {
                    if (at == 0.0)
                        return;
                    while (!done.load() && work.renders.load() + work.simulations.load() < static_cast<long>(at * renders))
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                    cancel.store(true);
                    raisedAt = std::chrono::steady_clock::now();
                    raisedCpu = cpuSeconds();
                });
            const lt::Plan plan = lt::solve(t.analysis, &t.capture, s, &cancel);
            const auto returned = std::chrono::steady_clock::now();
            const double returnedCpu = cpuSeconds();
            done.store(true);
            raiser.join();
            const bool tooLate = raisedAt + std::chrono::milliseconds(20) >= returned;
            if (at > 0.0 && !plan.cancelled && tooLate && attempt < 4)
            {
                std::printf("[ the flag came as the solve returned: once more ]\n");
                continue;
            }
            EXPECT_TRUE(plan.cancelled);
            EXPECT_TRUE(plan.findings.empty());
            EXPECT_TRUE(plan.notes.empty());
            // Soon: within 1.5 s, or, when other work on the machine stretches
            // the wall clock, within 1.5 s of this process's CPU time (the
            // work the solve still did, on all its threads together).
            const double late = std::chrono::duration<double>(returned - raisedAt).count();
            const double lateCpu = returnedCpu - raisedCpu;
            EXPECT_LT(std::min(late, lateCpu), 1.5) << late << " s, " << lateCpu << " s of CPU";
            std::printf("[ solve of %.1f s stopped %.3f s (%.3f s of CPU) after the flag at %.0f %% ]\n", length, late,
                        lateCpu, at * 100.0);
            break;
        }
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
    // Wall clock or, when other work on the machine stretches it, the CPU
    // time of this process: a search cancelled before it starts does next to
    // none of the work of a full one by either measure.
    auto t0 = std::chrono::steady_clock::now();
    double c0 = cpuSeconds();
    const lt::GainResult done = lt::solveGain(p, &t.capture, s, false, t.analysis.integrated, t.analysis.truePeak,
                                              0.0f, &cancel);
    const double full = since(t0);
    const double fullCpu = cpuSeconds() - c0;
    EXPECT_TRUE(done.measured);
    EXPECT_NEAR(done.landedLufs, -8.0f, 0.6f);

    cancel.store(true);
    t0 = std::chrono::steady_clock::now();
    c0 = cpuSeconds();
    const lt::GainResult r = lt::solveGain(p, &t.capture, s, true, t.analysis.integrated, t.analysis.truePeak,
                                           0.0f, &cancel);
    const double stopped = since(t0);
    const double stoppedCpu = cpuSeconds() - c0;
    EXPECT_TRUE(stopped < 0.3 * full || stoppedCpu < 0.3 * fullCpu)
        << stopped << " s of " << full << " s, " << stoppedCpu << " s of CPU of " << fullCpu << " s";
    EXPECT_FALSE(r.measured);
}
