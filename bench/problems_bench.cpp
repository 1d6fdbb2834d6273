// lt::findProblems on insights of 3, 6 and 12 minutes. It runs on the message
// thread whenever its inputs change; the figure per iteration is one report.

#include "explain/Problems.h"
#include "support/WanderingMix.h"

#include <benchmark/benchmark.h>

namespace
{

void BM_FindProblems(benchmark::State& state)
{
    const int seconds = static_cast<int>(state.range(0));
    const lt::Insight insight = lt::bench::wanderingInsight(seconds, static_cast<unsigned>(seconds), 4.0f);
    const lt::Analysis analysis = lt::bench::cellAnalysis(seconds);
    const lt::SolveSettings settings = lt::test::settingsFor(lt::bench::kWanderGenre);
    lt::Plan plan;
    plan.heldBack = true;
    plan.targetLufs = -8.0f;
    plan.landedLufs = -9.5f;
    size_t problems = 0;
    for (auto _ : state)
    {
        const lt::ProblemReport r = lt::findProblems(insight, analysis, settings, {}, &plan);
        problems = r.problems.size();
        benchmark::DoNotOptimize(r.problems.data());
    }
    state.counters["problems"] = static_cast<double>(problems);
}
BENCHMARK(BM_FindProblems)->ArgName("seconds")->Arg(180)->Arg(360)->Arg(720)->Unit(benchmark::kMicrosecond);

} // namespace
