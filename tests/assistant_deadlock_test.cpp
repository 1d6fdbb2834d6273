// The assistant never writes host parameters while it holds the results lock.
// A host that takes its own lock in the parameter callback while another of
// its threads saves the state would otherwise deadlock.

#include "assistant/ModulePresetActions.h"
#include "support/ParamSpy.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using lt::test::ParamSpy;

namespace
{

lt::Problem fixProblem(float amount)
{
    lt::Problem pr;
    pr.title = "Harsh presence";
    pr.sculptor.amount = amount;
    pr.sculptor.lo = 2000.0f;
    pr.sculptor.hi = 5000.0f;
    return pr;
}

} // namespace

TEST(AssistantLocks, NoParameterWriteUnderTheResultsLock)
{
    auto p = lt::test::makeProcessor();
    std::mutex hostLock;
    ParamSpy spy(*p, &hostLock);

    // The host's saving thread: its own lock, then the processor's state.
    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 };
    std::thread saver(
        [&]
        {
            while (!stop.load())
            {
                const std::lock_guard<std::mutex> host(hostLock);
                juce::MemoryBlock block;
                p->getStateInformation(block);
                saves.fetch_add(1);
            }
        });
    // A deadlock cannot be undone: stop the binary with a message instead of hanging.
    std::atomic<bool> done { false };
    std::thread watchdog(
        [&]
        {
            for (int k = 0; k < 1200 && !done.load(); ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!done.load())
            {
                std::fprintf(stderr, "deadlock: the message thread and the host's saving thread wait for each other\n");
                std::_Exit(3);
            }
        });

    lt::Finding f;
    f.kind = lt::Kind::mid;
    f.params = { "eq_b2_g", "eq_b2_f" };
    // Forty rounds at least, and on until the saver has run beside them: a
    // loaded machine may not schedule it for the first few.
    for (int round = 0; round < 40 || (saves.load() < 3 && round < 4000); ++round)
    {
        const float g = (round % 2 == 0) ? 3.0f : -3.0f;
        // A plan, then hand changes, then putting them back.
        lt::test::setParam(*p, "eq_b2_g", -g);
        lt::test::setParam(*p, "eq_on", 1.0f);
        p->assistant.storePlanValues();
        {
            const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
            p->assistant.findings = { f };
        }
        lt::test::setParam(*p, "eq_b2_g", g);
        p->assistant.restoreFinding(0);
        lt::test::setParam(*p, "eq_on", 0.0f);
        p->assistant.putBackModule(1);

        lt::AllP before;
        p->readParams(before);
        lt::PresetResult r;
        r.params = before;
        r.params.on[6] = round % 2 == 0;
        r.params.cl.drive = round % 2 == 0 ? 2.0f : 0.5f;
        p->assistant.finishModulePreset(6, 0, before, r, {});
        p->assistant.undoModulePreset(6);

        p->assistant.applyFixSetting(fixProblem(40.0f + round), false);
        p->assistant.undoProblemFix();

        // The genre moves the loudness knob that follows it; HOLD QUALITY
        // before anything is heard writes the limiter-only plan.
        lt::test::setParam(*p, "li_gain", 1.0f + static_cast<float>(round % 3));
        p->assistant.setGenreInternal(round % 2 == 0 ? 1 : 0, true, false);
        p->assistant.setHoldQuality(round % 2 == 0);
    }
    done.store(true);
    stop.store(true);
    saver.join();
    watchdog.join();

    EXPECT_GT(saves.load(), 0);
    EXPECT_GT(spy.gestures(), 40 * 8);
    EXPECT_EQ(spy.heldLock.load(), 0) << "a parameter was written while the results lock was held";
}
