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
