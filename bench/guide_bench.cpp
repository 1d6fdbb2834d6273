// lt::diagnose and lt::buildGuide for a full plan (a decision of every kind,
// six rings) with the problem reports of the mix and of the master of a
// 12-minute track. The diagnosis runs on the worker after every solve; the
// guide is rebuilt on the message thread whenever the screen's key changes.

#include "explain/Diagnose.h"
#include "explain/Guide.h"
#include "support/FullPlan.h"
#include "support/WanderingMix.h"

#include <benchmark/benchmark.h>

#include <map>

namespace
{
constexpr int kGenre = lt::bench::kWanderGenre;
constexpr int kSeconds = lt::bench::kTwelveMinutes;

struct Sources
{
    lt::Analysis analysis = lt::bench::faultyAnalysis(kSeconds);
    lt::SolveSettings settings = lt::test::settingsFor(kGenre);
    lt::Plan plan = lt::bench::fullPlan();
    lt::Insight mixInsight = lt::bench::wanderingInsight(kSeconds, 1, 4.0f);
    lt::Insight masterInsight = lt::bench::wanderingInsight(kSeconds, 2, 2.5f);
    lt::ProblemReport mix, master;
    std::vector<lt::Issue> issues;
    lt::AllP params;
    std::map<int, juce::String> notes;

    Sources()
    {
        mix = lt::findProblems(mixInsight, analysis, settings, {}, &plan);
        master = lt::findProblems(masterInsight, analysis, settings, {}, &plan);
        issues = lt::diagnose(analysis, mixInsight, settings, plan);
        params = plan.params;
        for (int m = 0; m < lt::kNumModules; ++m)
            params.on[m] = m != 8;
        notes[static_cast<int>(lt::Kind::ring) * 16 + 2] = "Lumentrace halved this itself.";
    }

    lt::GuideInput input() const
    {
        lt::GuideInput in;
        in.findings = &plan.findings;
        in.issues = &issues;
        in.mixProblems = &mix;
        in.masterProblems = &master;
        in.masterInsight = &masterInsight;
        in.mixInsight = &mixInsight;
        in.analysis = &analysis;
        in.moduleWhy = plan.moduleWhy.data();
        in.params = &params;
        in.settings = settings;
        in.selfNotes = &notes;
        return in;
    }
};

const Sources& sources()
{
    static const Sources s;
    return s;
}

void BM_Diagnose(benchmark::State& state)
{
    const Sources& s = sources();
    size_t issues = 0;
    for (auto _ : state)
    {
        const auto list = lt::diagnose(s.analysis, s.mixInsight, s.settings, s.plan);
        issues = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["issues"] = static_cast<double>(issues);
}
BENCHMARK(BM_Diagnose)->Unit(benchmark::kMicrosecond);

void BM_BuildGuide(benchmark::State& state)
{
    const Sources& s = sources();
    const lt::GuideInput in = s.input();
    size_t lines = 0;
    for (auto _ : state)
    {
        const lt::Guide g = lt::buildGuide(in);
        lines = g.items.size();
        benchmark::DoNotOptimize(g.items.data());
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["findings"] = static_cast<double>(s.plan.findings.size());
    state.counters["mixProblems"] = static_cast<double>(s.mix.problems.size());
    state.counters["masterProblems"] = static_cast<double>(s.master.problems.size());
    state.counters["issues"] = static_cast<double>(s.issues.size());
}
BENCHMARK(BM_BuildGuide)->Unit(benchmark::kMicrosecond);

} // namespace
