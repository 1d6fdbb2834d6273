// lt::findProblems on insights of 3, 6 and 12 minutes. It runs on the message
// thread whenever its inputs change; the figure per iteration is one report.

#include "explain/Problems.h"
#include "support/ProblemFixtures.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
constexpr int kGenre = 1;

// An insight whose every measure wanders around the genre's range second by
// second, with stretches far out, so that every kind has runs to find.
lt::Insight wanderingInsight(int seconds)
{
    lt::Insight in = lt::test::plainInsight(seconds, kGenre);
    std::mt19937 rng(static_cast<unsigned>(seconds));
    std::normal_distribution<float> n(0.0f, 1.0f);
    for (int t = 0; t < seconds; ++t)
    {
        auto& s = in.seconds[static_cast<size_t>(t)];
        const bool out = (t / 20) % 3 == 1; // every third 20 s stretch is far out
        const float push = out ? 4.0f : 0.0f;
        s.cellClass = static_cast<std::uint8_t>(t % 64 < 8 ? 1 : 2);
        s.cellLoudness = -9.0f + n(rng);
        s.mud += push + n(rng);
        s.presence += push + n(rng);
        s.bassBoom += push + n(rng);
        s.kickOverBass -= push + n(rng);
        s.leadOverRest -= push + n(rng);
        s.peakOverLevel -= push + n(rng);
        for (auto& part : s.bandLevels)
            for (float& b : part)
                b += 3.0f * n(rng);
        for (float& b : s.bandPeak)
            b += n(rng) + (out ? 2.0f : 0.0f);
        for (float& c : s.centreShare)
            c = out ? -0.3f + 0.1f * n(rng) : 0.8f;
    }
    for (int k = 0; k < lt::kInsightStdRows; ++k)
        in.metric[k] += 3.0f;
    return in;
}

void BM_FindProblems(benchmark::State& state)
{
    const int seconds = static_cast<int>(state.range(0));
    const lt::Insight insight = wanderingInsight(seconds);
    lt::Analysis analysis = lt::test::plainAnalysis(static_cast<float>(seconds));
    analysis.cellSeconds = 8.0f;
    analysis.cellCount = seconds / 8;
    for (int i = 0; i < analysis.cellCount; ++i)
        analysis.cellClass[i] = static_cast<std::uint8_t>(i % 8 == 0 ? 1 : 2);
    const lt::SolveSettings settings = lt::test::settingsFor(kGenre);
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
