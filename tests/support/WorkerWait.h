#pragma once
// Waiting on the assistant's worker from a test: polls with a time-out,
// never a fixed sleep.

#include "plugin/PluginProcessor.h"

#include <chrono>
#include <thread>

namespace lt::test
{

// Polls pred every millisecond until it holds or the time-out passes; returns pred().
template <typename Pred>
bool waitFor(Pred&& pred, double seconds = 60.0)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred())
    {
        if (std::chrono::steady_clock::now() > until)
            return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Ends the worker thread, so that requests stay raised for a test to see;
// false when it did not end in time.
inline bool stopWorker(LumentraceProcessor& p)
{
    p.assistant.workerThread.signalThreadShouldExit();
    p.assistant.wakeEvent.signal();
    return p.assistant.workerThread.waitForThreadToExit(10000);
}

// Waits until an armed LISTEN has its buffers (the worker sizes them).
inline bool listenReady(LumentraceProcessor& p, double seconds = 30.0)
{
    return waitFor([&p] { return p.engine.captureCapacity.load() > 0 || p.engine.jobState.load() != lt::Engine::jobListening; },
                   seconds);
}

// Waits until the worker has nothing left to do.
inline bool workerIdle(LumentraceProcessor& p, double seconds = 120.0)
{
    return waitFor([&p] { return p.assistant.workerIdle(); }, seconds);
}

} // namespace lt::test
