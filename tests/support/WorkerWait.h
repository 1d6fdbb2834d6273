#pragma once
// Waiting on the assistant's worker from a test: polls with a time-out,
// never a fixed sleep.

#include "plugin/PluginProcessor.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace lt::test
{

// Every time-out here stretched by LT_TEST_TIMEOUT_SCALE (at least 1), for
// builds that run many times slower than a release build (a sanitizer's, on
// a busy machine), where the worker's solves outlast the usual time-outs.
inline double timeoutScale()
{
    static const double scale = [] {
        const char* text = std::getenv("LT_TEST_TIMEOUT_SCALE");
        const double s = text != nullptr ? std::atof(text) : 1.0;
        return s > 1.0 ? s : 1.0;
    }();
    return scale;
}

// Polls pred every millisecond until it holds or the time-out passes; returns pred().
template <typename Pred>
bool waitFor(Pred&& pred, double seconds = 60.0)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds * timeoutScale());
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
    return p.assistant.workerThread.waitForThreadToExit(static_cast<int>(10000 * timeoutScale()));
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
