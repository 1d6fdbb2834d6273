// The screen's and the readout's work on a 33 ms panel tick: the live
// analyser of the output ring on pages that compute more or less of it, and
// the readout's texts from one tick's readings.

#include "ui/screen/LiveAnalyser.h"
#include "ui/screen/ReadoutCells.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
struct FilledRing
{
    std::vector<std::atomic<float>> l = std::vector<std::atomic<float>>(32768);
    std::vector<std::atomic<float>> r = std::vector<std::atomic<float>>(32768);
    std::atomic<int> pos { 0 };

    FilledRing()
    {
        unsigned seed = 1;
        for (int i = 0; i < 32768; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const float n = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
            l[static_cast<size_t>(i)].store(0.3f * std::sin(0.05f * i) + 0.2f * n);
            r[static_cast<size_t>(i)].store(0.3f * std::sin(0.05f * i) - 0.1f * n);
        }
        pos.store(123456);
    }
    lt::ui::OutputRing view() const { return { l.data(), r.data(), &pos }; }
};
} // namespace

// Page argument: 0 Repair (spectrum only), -1 the guide (side against mid and
// long-term levels too), 5 Stereo (side against mid and the scope).
static void BM_LiveAnalyser(benchmark::State& state)
{
    FilledRing ring;
    auto a = std::make_unique<lt::ui::LiveAnalyser>();
    const int page = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        a->run(ring.view(), 48000.0, page);
        benchmark::DoNotOptimize(a->spectrum[90]);
    }
}
BENCHMARK(BM_LiveAnalyser)->Arg(0)->Arg(-1)->Arg(5)->Unit(benchmark::kMicrosecond);

static void BM_ReadoutTexts(benchmark::State& state)
{
    lt::ui::ReadoutInputs in;
    in.verified = state.range(0) != 0;
    in.master.valid = in.mix.valid = true;
    in.master.integrated = -9.0f;
    in.master.truePeak = -1.0f;
    in.mix.integrated = -14.0f;
    in.mix.duration = 200.0f;
    in.mix.whole = true;
    in.live.integrated = -10.0f;
    in.live.truePeak = 0.9f;
    in.abOn = true;
    in.references.resize(3);
    for (auto _ : state)
    {
        auto t = lt::ui::computeReadout(in);
        benchmark::DoNotOptimize(t.cells[0].valueText);
    }
}
BENCHMARK(BM_ReadoutTexts)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

static void BM_LiveLoudnessRange(benchmark::State& state)
{
    std::vector<std::uint32_t> counts(900, 0);
    for (int i = 500; i < 800; ++i)
        counts[static_cast<size_t>(i)] = static_cast<std::uint32_t>(i % 17);
    for (auto _ : state)
        benchmark::DoNotOptimize(lt::ui::liveLoudnessRange(counts.data(), 900));
}
BENCHMARK(BM_LiveLoudnessRange)->Unit(benchmark::kMicrosecond);
