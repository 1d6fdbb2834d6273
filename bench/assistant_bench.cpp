// The assistant's message-thread refreshes, which the 66 ms timer calls on
// every tick: the Sculptor target block and the problem reports, each when
// nothing changed (a key only) and when it is built again.

#include "support/AssistantWithMix.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
using lt::bench::assistantWithMix;

void BM_SculptorCurveUnchanged(benchmark::State& state)
{
    auto p = assistantWithMix(60, false);
    p->assistant.refreshSculptorCurve(true);
    for (auto _ : state)
        p->assistant.refreshSculptorCurve(false);
}
BENCHMARK(BM_SculptorCurveUnchanged)->Unit(benchmark::kMicrosecond);

void BM_SculptorCurveRebuild(benchmark::State& state)
{
    auto p = assistantWithMix(60, false);
    for (auto _ : state)
        p->assistant.refreshSculptorCurve(true);
}
BENCHMARK(BM_SculptorCurveRebuild)->Unit(benchmark::kMicrosecond);

void BM_ProblemsUnchangedKey(benchmark::State& state)
{
    auto p = assistantWithMix(720, true);
    p->assistant.refreshProblems(true);
    for (auto _ : state)
        p->assistant.refreshProblems(false);
}
BENCHMARK(BM_ProblemsUnchangedKey)->Unit(benchmark::kMicrosecond);

// Both reports of a 12-minute mix with a verified master, as after a new verification.
void BM_ProblemsBothReports12Min(benchmark::State& state)
{
    auto p = assistantWithMix(720, true);
    for (auto _ : state)
        p->assistant.refreshProblems(true);
    const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
    state.counters["mix_problems"] = static_cast<double>(p->assistant.problems.problems.size());
    state.counters["master_problems"] = static_cast<double>(p->assistant.masterProblems.problems.size());
}
BENCHMARK(BM_ProblemsBothReports12Min)->Unit(benchmark::kMillisecond);

// The module preset menu previews every built-in preset of a module when it
// opens; the Sculptor's list is the longest. One iteration is the whole list
// against a measured 12-minute mix with a verified master.
void BM_PreviewEverySculptorPreset(benchmark::State& state)
{
    constexpr int kSculptor = 2;
    auto p = assistantWithMix(720, true);
    p->assistant.refreshProblems(true);
    const int count = static_cast<int>(lt::modulePresets(kSculptor).size());
    float need = 0.0f;
    for (auto _ : state)
        for (int i = 0; i < count; ++i)
        {
            const lt::PresetResult r = p->assistant.previewModulePreset(kSculptor, i);
            need += r.need;
            benchmark::DoNotOptimize(r.params.sc.amount);
        }
    benchmark::DoNotOptimize(need);
    state.SetLabel("SCULPTOR, " + std::to_string(count) + " presets");
}
BENCHMARK(BM_PreviewEverySculptorPreset)->Unit(benchmark::kMicrosecond);

} // namespace
