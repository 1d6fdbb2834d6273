// prepareToPlay on the host's thread while the timer runs on the message
// thread: built with -DLT_SANITIZE=thread, ThreadSanitizer reports any field
// the two share without a hand-over; in every build the chain ends prepared
// for the last rate with its kernel and latency in step.

#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(PrepareAndTimer, RunAtTheSameTime)
{
    auto p = lt::test::makeProcessor();
    lt::test::setParam(*p, "eq_on", 1.0f);
    lt::test::setParam(*p, "eq_phase", 1.0f);
    p->prepareToPlay(48000.0, 512);

    std::atomic<bool> done { false };
    std::thread host([&] {
        for (int i = 0; i < 8; ++i)
            p->prepareToPlay(i % 2 == 0 ? 96000.0 : 44100.0, 512);
        done = true;
    });
    int ticks = 0;
    while (!done)
    {
        lt::test::setParam(*p, "eq_b1_g", static_cast<float>(ticks % 7) - 3.0f);
        p->timerCallback();
        ++ticks;
    }
    host.join();
    p->timerCallback();
    p->timerCallback();

    EXPECT_EQ(p->engine.sampleRate.load(), 44100.0);
    EXPECT_EQ(p->getLatencySamples(), p->engine.reportedLatency.load());
    EXPECT_EQ(p->engine.phaseMode.load(), 1);
}
