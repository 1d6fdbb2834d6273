// The assistant's worker jobs on the real processor, with the results taken
// the way the timer takes them (flag cleared under the results lock, then the
// worker woken): opening a mix (decode, analysis, insight), the solve with the
// diagnosis, the verification of the applied plan and a gain search, on
// synthetic programmes of 3, 6 and 12 minutes. Also the peak resident memory
// of the whole sequence and the worker's CPU time while a result waits.
//
// Heavy: a 12-minute programme takes minutes. Run one configuration with, e.g.
//   build/lt_bench --benchmark_filter='WorkerJobs/12/48000'

#include "support/AudioFiles.h"
#include "support/ProcessorHarness.h"
#include "support/ResidentMemory.h"
#include "support/SyntheticMix.h"
#include "support/WorkerWait.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>

#include <chrono>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// CPU time of one thread, in seconds.
double threadCpuSeconds(juce::Thread::ThreadID id)
{
    clockid_t clock {};
    if (id == nullptr || pthread_getcpuclockid(reinterpret_cast<pthread_t>(id), &clock) != 0)
        return -1.0;
    timespec ts {};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Polls every millisecond until pred holds; false after the time-out.
template <typename Pred>
bool until(Pred&& pred, double seconds = 900.0)
{
    return lt::test::waitFor(std::forward<Pred>(pred), seconds);
}

void BM_WorkerJobs(benchmark::State& state)
{
    const int minutes = static_cast<int>(state.range(0));
    const double rate = static_cast<double>(state.range(1));

    lt::test::TempFolder tmp;
    const juce::File file = tmp.file("programme.wav");
    {
        lt::test::MixOptions o;
        o.seconds = minutes * 60.0;
        o.sampleRate = rate;
        if (!lt::test::writeWav(file, lt::test::syntheticMix(o), 2, 24))
        {
            state.SkipWithError("cannot write the programme");
            return;
        }
    }

    for (auto _ : state)
    {
        const long baseKb = lt::test::startPeakMeasure();
        auto p = lt::test::makeProcessor();
        p->setRateAndBufferSizeDetails(rate, 512);
        p->prepareToPlay(rate, 512);

        // Open the mix: reading, then analysing, whose insight part starts at
        // a progress of 0.6.
        const auto t0 = Clock::now();
        double readEnd = -1.0, insightStart = -1.0;
        p->assistant.openMixFile(file);
        while (!p->assistant.workerIdle())
        {
            const int stage = p->assistant.workStage.load();
            if (readEnd < 0.0 && stage == lt::Assistant::workAnalysing)
                readEnd = secondsSince(t0);
            if (insightStart < 0.0 && stage == lt::Assistant::workAnalysing && p->assistant.progress.load() >= 0.6f)
                insightStart = secondsSince(t0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double openEnd = secondsSince(t0);
        const long openPeakKb = lt::test::residentKb("VmHWM:");
        if (!p->assistant.analysisValid.load() || !p->assistant.insightValid.load())
        {
            state.SkipWithError("the mix was not measured");
            return;
        }

        // Solve with the diagnosis.
        auto t1 = Clock::now();
        p->assistant.requestSolve();
        until([&] { return p->assistant.solveDone.load(); });
        const double solveSec = secondsSince(t1);
        const long solvePeakKb = lt::test::residentKb("VmHWM:");

        // A verification asked for while the solve result waits untaken: the
        // worker makes its pass, then sleeps until the result is taken.
        p->assistant.requestVerify();
        until([&] { return p->assistant.workerIdle(); }, 10.0);
        const int passes0 = p->assistant.workerPasses.load();
        const double cpu0 = threadCpuSeconds(p->assistant.workerThread.getThreadId());
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double waitCpuMs = (threadCpuSeconds(p->assistant.workerThread.getThreadId()) - cpu0) * 1000.0;
        const int waitPasses = p->assistant.workerPasses.load() - passes0;

        // Take the plan, apply it, and verify the chain that now plays.
        lt::Plan plan;
        {
            const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
            plan = p->assistant.plan;
            p->assistant.solveDone.store(false);
        }
        p->writeParams(plan.params);
        p->assistant.wakeWorker();
        t1 = Clock::now();
        p->assistant.requestVerify();
        until([&] { return p->assistant.verifyDone.load(); });
        const double verifySec = secondsSince(t1);
        const long verifyPeakKb = lt::test::residentKb("VmHWM:");
        {
            const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
            p->assistant.verifyDone.store(false);
        }
        p->assistant.wakeWorker();
        until([&] { return p->assistant.workerIdle(); });

        // A gain search toward the target, as after a target move.
        t1 = Clock::now();
        {
            const lt::SolveSettings s = p->assistant.currentSettings();
            const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
            p->assistant.solveSettings = s;
        }
        p->assistant.reqGain.store(true);
        p->assistant.wakeWorker();
        until([&] { return p->assistant.gainDone.load(); });
        const double gainSec = secondsSince(t1);
        {
            const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
            p->assistant.gainDone.store(false);
        }
        p->assistant.wakeWorker();
        until([&] { return p->assistant.workerIdle(); });

        const long peakKb = lt::test::residentKb("VmHWM:");
        state.counters["decode_s"] = readEnd;
        state.counters["analysis_s"] = insightStart - readEnd;
        state.counters["insight_s"] = openEnd - insightStart;
        state.counters["open_mix_s"] = openEnd;
        state.counters["solve_s"] = solveSec;
        state.counters["verify_s"] = verifySec;
        state.counters["gain_s"] = gainSec;
        state.counters["peak_mb"] = static_cast<double>(peakKb) / 1024.0;
        state.counters["peak_over_base_mb"] = static_cast<double>(peakKb - baseKb) / 1024.0;
        // The peak as it stood after each job (it only rises): where it is reached.
        state.counters["peak_after_open_mb"] = static_cast<double>(openPeakKb) / 1024.0;
        state.counters["peak_after_solve_mb"] = static_cast<double>(solvePeakKb) / 1024.0;
        state.counters["peak_after_verify_mb"] = static_cast<double>(verifyPeakKb) / 1024.0;
        state.counters["wait_cpu_ms_per_2s"] = waitCpuMs;
        state.counters["wait_passes"] = waitPasses;
        state.SetIterationTime(openEnd + solveSec + verifySec + gainSec);
    }
}
BENCHMARK(BM_WorkerJobs)
    ->ArgNames({ "min", "rate" })
    ->Args({ 3, 44100 })
    ->Args({ 3, 48000 })
    ->Args({ 6, 44100 })
    ->Args({ 6, 48000 })
    ->Args({ 12, 44100 })
    ->Args({ 12, 48000 })
    ->Args({ 12, 96000 })
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
