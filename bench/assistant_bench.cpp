// The assistant's message-thread refreshes, which the 66 ms timer calls on
// every tick: the Sculptor target block and the problem reports, each when
// nothing changed (a key only) and when it is built again.

#include "support/WanderingMix.h"
#include "support/ProcessorHarness.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
constexpr int kGenre = lt::bench::kWanderGenre;

// The benchmarks' long mix, with a kick and two low peaks for the Sculptor's ranges.
lt::Analysis measuredLooking(int seconds)
{
    lt::Analysis a = lt::bench::cellAnalysis(seconds);
    a.kickValid = true;
    a.kickHz = 55.0f;
    a.lowPeakCount = 2;
    a.lowPeakHz[0] = 48.0f;
    a.lowPeakHz[1] = 62.0f;
    return a;
}

lt::Insight wandering(int seconds)
{
    lt::Insight in = lt::bench::wanderingInsight(seconds, 7, 4.0f);
    in.leadBand[0] = 900.0f;
    in.leadBand[1] = 3500.0f;
    return in;
}

std::unique_ptr<LumentraceProcessor> assistantWithMix(int seconds, bool verified)
{
    auto p = lt::test::makeProcessor();
    const auto a = measuredLooking(seconds);
    const auto in = wandering(seconds);
    {
        const lt::ResultsLock::ScopedLockType lock(p->resultsLock);
        p->settings = lt::test::settingsFor(kGenre);
        p->analysis = a;
        p->insight = in;
        p->scLeadBand[0] = in.leadBand[0];
        p->scLeadBand[1] = in.leadBand[1];
        p->planLandedLufs = -9.4f;
        p->planTargetLufs = -9.0f;
        if (verified)
        {
            p->verifyShown.ok = true;
            p->verifyShown.analysis = a;
            p->verifyShown.insight = in;
            p->verifyShownValid = true;
        }
    }
    p->analysisValid.store(true);
    p->insightValid.store(true);
    p->insightGen.fetch_add(1);
    return p;
}

void BM_SculptorCurveUnchanged(benchmark::State& state)
{
    auto p = assistantWithMix(60, false);
    p->refreshSculptorCurve(true);
    for (auto _ : state)
        p->refreshSculptorCurve(false);
}
BENCHMARK(BM_SculptorCurveUnchanged)->Unit(benchmark::kMicrosecond);

void BM_SculptorCurveRebuild(benchmark::State& state)
{
    auto p = assistantWithMix(60, false);
    for (auto _ : state)
        p->refreshSculptorCurve(true);
}
BENCHMARK(BM_SculptorCurveRebuild)->Unit(benchmark::kMicrosecond);

void BM_ProblemsUnchangedKey(benchmark::State& state)
{
    auto p = assistantWithMix(720, true);
    p->refreshProblems(true);
    for (auto _ : state)
        p->refreshProblems(false);
}
BENCHMARK(BM_ProblemsUnchangedKey)->Unit(benchmark::kMicrosecond);

// Both reports of a 12-minute mix with a verified master, as after a new verification.
void BM_ProblemsBothReports12Min(benchmark::State& state)
{
    auto p = assistantWithMix(720, true);
    for (auto _ : state)
        p->refreshProblems(true);
    const lt::ResultsLock::ScopedLockType lock(p->resultsLock);
    state.counters["mix_problems"] = static_cast<double>(p->problems.problems.size());
    state.counters["master_problems"] = static_cast<double>(p->masterProblems.problems.size());
}
BENCHMARK(BM_ProblemsBothReports12Min)->Unit(benchmark::kMillisecond);

// The module preset menu previews every built-in preset of a module when it
// opens; the Sculptor's list is the longest. One iteration is the whole list
// against a measured 12-minute mix with a verified master.
void BM_PreviewEverySculptorPreset(benchmark::State& state)
{
    constexpr int kSculptor = 2;
    auto p = assistantWithMix(720, true);
    p->refreshProblems(true);
    const int count = static_cast<int>(lt::modulePresets(kSculptor).size());
    float need = 0.0f;
    for (auto _ : state)
        for (int i = 0; i < count; ++i)
        {
            const lt::PresetResult r = p->previewModulePreset(kSculptor, i);
            need += r.need;
            benchmark::DoNotOptimize(r.params.sc.amount);
        }
    benchmark::DoNotOptimize(need);
    state.SetLabel("SCULPTOR, " + std::to_string(count) + " presets");
}
BENCHMARK(BM_PreviewEverySculptorPreset)->Unit(benchmark::kMicrosecond);

} // namespace
