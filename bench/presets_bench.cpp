// Module presets: one clamp to the knob ranges (a preview on the message
// thread runs up to three), and listing a module folder of 500 user presets.

#include "presets/ModulePresets.h"
#include "support/TempHome.h"

#include <benchmark/benchmark.h>

namespace
{

void BM_ClampToKnobs(benchmark::State& state)
{
    lt::AllP p;
    p.eq.hp_f = 5.0f;
    p.li.ceil = 1.0f;
    for (auto _ : state)
    {
        lt::AllP copy = p;
        benchmark::DoNotOptimize(lt::clampToKnobs(copy));
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_ClampToKnobs)->Unit(benchmark::kMicrosecond);

void BM_ListUserPresets500(benchmark::State& state)
{
    lt::test::TempHome home;
    const lt::AllP p;
    for (int i = 0; i < 500; ++i)
        lt::saveUserPreset(p, 1, "Preset " + juce::String(i));
    for (auto _ : state)
    {
        const auto names = lt::listUserPresets(1);
        if (names.size() != 500)
            state.SkipWithError("listing incomplete");
        benchmark::DoNotOptimize(names);
    }
}
BENCHMARK(BM_ListUserPresets500)->Unit(benchmark::kMillisecond);

void BM_SaveLoadUserPreset(benchmark::State& state)
{
    lt::test::TempHome home;
    lt::AllP p;
    for (auto _ : state)
    {
        lt::saveUserPreset(p, 1, "Round");
        benchmark::DoNotOptimize(lt::loadUserPreset(p, 1, "Round"));
    }
}
BENCHMARK(BM_SaveLoadUserPreset)->Unit(benchmark::kMicrosecond);

} // namespace

//==============================================================================
// Applying and fitting built-in presets.

#include "analysis/Analyse.h"
#include "explain/Problems.h"
#include "presets/Fit.h"
#include "solver/Plan.h"
#include "solver/SolveStages.h"
#include "support/SyntheticMix.h"

#include <cstring>

namespace
{

struct Track
{
    lt::Capture capture;
    lt::Analysis analysis;
};

const Track& track(double rate)
{
    static Track t44, t48;
    Track& t = rate < 46000.0 ? t44 : t48;
    if (t.capture.left.empty())
    {
        lt::test::MixOptions o;
        o.seconds = 45.0;
        o.sampleRate = rate;
        t.capture = lt::test::syntheticMix(o);
        t.analysis = lt::analyse(t.capture, false);
    }
    return t;
}

// Opening a module's preset menu: a preview of every preset, without audio.
void BM_PreviewEveryPreset(benchmark::State& state)
{
    const int module = static_cast<int>(state.range(0));
    const Track& t = track(44100.0);
    lt::ProblemReport report;
    report.valid = true;
    const lt::SolveSettings settings;
    lt::PresetContext c;
    c.analysis = &t.analysis;
    c.settings = &settings;
    c.problems = &report;
    c.limiterBusiestGr = 2.0f;
    const lt::AllP current;
    const int n = static_cast<int>(lt::modulePresets(module).size());
    for (auto _ : state)
        for (int i = 0; i < n; ++i)
            benchmark::DoNotOptimize(lt::applyModulePreset(current, module, i, c));
    state.SetLabel(std::string(lt::kModName[module]) + ", " + std::to_string(n) + " presets");
}
BENCHMARK(BM_PreviewEveryPreset)->DenseRange(0, 8)->Unit(benchmark::kMicrosecond);

// A fit with audio on a 45 s stereo excerpt: arguments are the rate (44100 or
// 48000) and the case (0 two-band REPAIR, 1 MULTIBAND "Dense and even",
// 2 CLIPPER "Loud club").
void BM_FitWithAudio(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const int which = static_cast<int>(state.range(1));
    const Track& t = track(rate);
    lt::PresetContext c;
    c.analysis = &t.analysis;
    c.capture = &t.capture;
    const int module[3] = { 0, 3, 6 };
    const char* names[3] = { "Mud and harshness", "Dense and even (loud masters)", "Loud club (2 dB)" };
    int position = 0;
    const auto& list = lt::defs(module[which]);
    for (size_t i = 0; i < list.size(); ++i)
        if (std::strcmp(list[i].name, names[which]) == 0)
            position = static_cast<int>(i);
    auto& work = lt::detail::solverWork();
    work.reset();
    long fits = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(lt::applyModulePreset(lt::AllP {}, module[which], position, c));
        ++fits;
    }
    state.counters["renders"] = static_cast<double>(work.renders.load()) / static_cast<double>(fits);
    state.counters["simulations"] = static_cast<double>(work.simulations.load()) / static_cast<double>(fits);
    state.SetLabel(names[which]);
}
BENCHMARK(BM_FitWithAudio)
    ->ArgsProduct({ { 44100, 48000 }, { 0, 1, 2 } })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

} // namespace
