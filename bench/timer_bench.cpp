// The 66 ms tick on the message thread: idle, with a measured and verified
// mix shown (the chain hash, an unchanged problem key, the guide when it is
// due), when both problem reports are computed again, and the tick that
// hands a finished 12-minute LISTEN capture to the worker.

#include "support/AssistantWithMix.h"
#include "support/WorkerWait.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
juce::uint32 gNow = 1000;
juce::uint32 benchClock()
{
    return gNow;
}

std::unique_ptr<LumentraceProcessor> shownMix(int seconds)
{
    auto p = lt::bench::assistantWithMix(seconds, true);
    lt::test::stopWorker(*p); // requests stay raised and cost nothing
    p->assistant.clockMs = &benchClock;
    p->assistant.haveCapture.store(true);
    p->assistant.verifiedHash = p->assistant.verifyHash = p->assistant.chainHash();
    gNow += 66;
    p->timerCallback(); // the reports and the Sculptor block are current from here on
    return p;
}

// Times each tick; reports the median and the worst.
template <typename Before>
void timeTicks(benchmark::State& state, LumentraceProcessor& p, Before before)
{
    std::vector<double> us;
    for (auto _ : state)
    {
        state.PauseTiming();
        before();
        gNow += 66;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        p.timerCallback();
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us.empty() ? 0.0 : us[us.size() / 2];
    state.counters["worst_us"] = us.empty() ? 0.0 : us.back();
}

void BM_TickIdle(benchmark::State& state)
{
    auto p = lt::test::makeProcessor();
    lt::test::stopWorker(*p); // requests stay raised and cost nothing
    p->assistant.clockMs = &benchClock;
    timeTicks(state, *p, [] {});
}
BENCHMARK(BM_TickIdle)->Unit(benchmark::kMicrosecond);

void BM_TickMixShown(benchmark::State& state)
{
    auto p = shownMix(static_cast<int>(state.range(0)));
    timeTicks(state, *p, [] {});
}
BENCHMARK(BM_TickMixShown)->Arg(180)->Arg(360)->Arg(720)->Unit(benchmark::kMicrosecond);

// The guide is due on every tick (it is built from copies of everything shown).
void BM_TickGuideDue(benchmark::State& state)
{
    auto p = shownMix(static_cast<int>(state.range(0)));
    timeTicks(state, *p, [&p] { p->assistant.guidePending = true; });
}
BENCHMARK(BM_TickGuideDue)->Arg(180)->Arg(360)->Arg(720)->Unit(benchmark::kMicrosecond);

// A new verification on every tick: both problem reports are computed again.
void BM_TickRecomputesReports(benchmark::State& state)
{
    auto p = shownMix(static_cast<int>(state.range(0)));
    timeTicks(state, *p, [&p] { p->assistant.verifyGen.fetch_add(1); });
}
BENCHMARK(BM_TickRecomputesReports)->Arg(180)->Arg(360)->Arg(720)->Unit(benchmark::kMillisecond);

// The tick that takes a full 720 s capture at 48 kHz from the audio thread.
void BM_TickHandsOver720s(benchmark::State& state)
{
    auto p = lt::test::makeProcessor();
    p->prepareToPlay(48000.0, 512);
    lt::test::stopWorker(*p); // the buffers are sized here, as the worker would
    p->assistant.clockMs = &benchClock;
    const int n = 720 * 48000;
    std::vector<double> ms;
    for (auto _ : state)
    {
        state.PauseTiming();
        p->engine.jobState.store(lt::Engine::jobIdle);
        p->engine.captureL.assign(static_cast<size_t>(n), 0.1f);
        p->engine.captureR.assign(static_cast<size_t>(n), 0.1f);
        p->engine.captureAllocated.store(n);
        p->assistant.startListen(false, false, 0);
        p->engine.captureCount.store(n);
        p->engine.listenStopReason.store(4);
        p->engine.listenStopSec.store(720.0f);
        p->engine.listenStopped.store(true);
        gNow += 66;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        p->timerCallback();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        state.PauseTiming();
        {
            const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
            p->assistant.pendingCapture = lt::Capture {};
        }
        p->assistant.reqAnalyse.store(false);
        state.ResumeTiming();
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms.empty() ? 0.0 : ms[ms.size() / 2];
    state.counters["worst_ms"] = ms.empty() ? 0.0 : ms.back();
}
BENCHMARK(BM_TickHandsOver720s)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
