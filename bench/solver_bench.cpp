// The solver's cost: a solve on a 45 s loud excerpt (30 s + 15 s windows of a
// four-minute programme) and whole-track verification of 3, 6 and 12 minute
// programmes. Each case reports wall seconds, the renders made and the peak
// memory the call added (Linux); one solve prints its stage times.

#include "analysis/Analyse.h"
#include "solver/Gain.h"
#include "solver/Solve.h"
#include "solver/SolveStages.h"
#include "support/SyntheticMix.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace
{

// Resident memory of this process in MB: now, or its peak since the last reset.
double memoryMb(const char* field)
{
#if defined(__linux__)
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::string(field).size())) / 1024.0;
#else
    (void)field;
#endif
    return 0.0;
}

void resetPeakMemory()
{
#if defined(__linux__)
    std::ofstream("/proc/self/clear_refs") << "5";
#endif
}

void resetWork()
{
    lt::detail::solverWork().reset();
    lt::detail::probeThreads().reset();
}

// Every render the call made: the solver's own, the gain searches' besides
// their probes, and the probes.
double rendersMade()
{
    const auto& w = lt::detail::solverWork();
    return static_cast<double>(w.renders.load() + w.searchRenders.load()
                               + lt::detail::probeThreads().started.load());
}

struct Programme
{
    lt::Capture capture;
    lt::Analysis analysis;
};

// Programmes are made once per length and kept for the process.
const Programme& programme(int minutes)
{
    static std::map<int, std::unique_ptr<Programme>> made;
    auto& p = made[minutes];
    if (!p)
    {
        p = std::make_unique<Programme>();
        lt::test::MixOptions o;
        o.seconds = 60.0 * minutes;
        p->capture = lt::test::syntheticMix(o);
        p->analysis = lt::analyse(p->capture, false);
    }
    return *p;
}

lt::SolveSettings houseDense()
{
    lt::SolveSettings s;
    s.genre = 0;
    s.style = 3;
    s.targetLufs = -8.5f;
    return s;
}

// Argument: the solve's threads (1: every render and probe one after
// another; 0: every core).
void BM_Solve45sExcerpt(benchmark::State& state)
{
    const Programme& prog = programme(4);
    const lt::SolveSettings s = houseDense();
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        resetWork();
        resetPeakMemory();
        const double before = memoryMb("VmRSS:");
        const lt::Plan plan = lt::solve(prog.analysis, &prog.capture, s, nullptr, threads);
        state.counters["peakMB"] = memoryMb("VmHWM:") - before;
        state.counters["renders"] = rendersMade();
        state.counters["mbSimulations"] = static_cast<double>(lt::detail::solverWork().simulations.load());
        state.counters["landedLufs"] = plan.landedLufs;
        benchmark::DoNotOptimize(plan.findings.data());
    }
    state.counters["excerptSeconds"] = prog.analysis.excerptLength + prog.analysis.excerpt2Length;
}
BENCHMARK(BM_Solve45sExcerpt)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_VerifyWhole(benchmark::State& state)
{
    const int minutes = static_cast<int>(state.range(0));
    const Programme& prog = programme(minutes);
    const lt::SolveSettings s = houseDense();
    // The plan solved on the four-minute programme, verified as the
    // controller does after applying it: gain re-aimed, insight wanted.
    static const lt::Plan plan = lt::solve(programme(4).analysis, &programme(4).capture, s);
    for (auto _ : state)
    {
        resetWork();
        resetPeakMemory();
        const double before = memoryMb("VmRSS:");
        std::atomic<bool> cancel { false };
        std::atomic<float> progress { 0.0f };
        const lt::VerifyResult v
            = lt::verifyWhole(plan.params, prog.capture, prog.analysis, s, true, &cancel, &progress, true);
        state.counters["peakMB"] = memoryMb("VmHWM:") - before;
        state.counters["renders"] = rendersMade();
        state.counters["ok"] = v.ok ? 1 : 0;
        benchmark::DoNotOptimize(v.limitCurve.data());
    }
}
BENCHMARK(BM_VerifyWhole)->Arg(3)->Arg(6)->Arg(12)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// One solve with its stage lines on standard error (as LT_PROFILE gives them).
void BM_SolveStageTimes(benchmark::State& state)
{
    const Programme& prog = programme(4);
    const lt::SolveSettings s = houseDense();
    for (auto _ : state)
    {
        const bool was = lt::profOn;
        lt::profOn = true;
        std::fprintf(stderr, "Stage times of one solve (45 s excerpt, House / Dense / -8.5 LUFS):\n");
        const lt::Plan plan = lt::solve(prog.analysis, &prog.capture, s);
        lt::profOn = was;
        benchmark::DoNotOptimize(plan.findings.data());
    }
}
BENCHMARK(BM_SolveStageTimes)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
