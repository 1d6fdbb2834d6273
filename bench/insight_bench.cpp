// lt::measureInsight on one minute of stereo audio at 44.1 kHz, by worker
// count. The figure per iteration is the time per minute of audio.

#include "analysis/Insight.h"
#include "analysis/InsightStages.h"
#include "support/ResidentMemory.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{

const lt::Capture& minuteOfMusic()
{
    static const lt::Capture capture = [] {
        lt::Capture c;
        c.sampleRate = 44100;
        const size_t n = 60 * 44100;
        c.left.resize(n);
        c.right.resize(n);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        const double pi = 3.14159265358979323846;
        for (size_t i = 0; i < n; ++i)
        {
            const double t = static_cast<double>(i) / c.sampleRate;
            const double beat = std::fmod(t, 0.5);
            const double kick = std::exp(-beat * 30.0) * std::sin(2 * pi * (50 + 80 * std::exp(-beat * 40)) * beat);
            const double bass = 0.2 * std::sin(2 * pi * (std::fmod(t, 2.0) < 1.0 ? 55.0 : 73.4) * t);
            const double chord = 0.05 * (std::sin(2 * pi * 440 * t) + std::sin(2 * pi * 554.4 * t));
            const double hat = std::fmod(t, 0.25) < 0.03 ? 0.1 * u(rng) : 0.0;
            const float mid = static_cast<float>(0.6 * kick + bass + chord + hat + 0.01 * u(rng));
            const float side = static_cast<float>(0.3 * hat + 0.01 * u(rng));
            c.left[i] = mid + side;
            c.right[i] = mid - side;
        }
        return c;
    }();
    return capture;
}

void BM_MeasureInsightPerMinute(benchmark::State& state)
{
    const auto& capture = minuteOfMusic();
    lt::Analysis analysis;
    analysis.valid = true;
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        auto insight = lt::measureInsight(capture, analysis, {}, threads);
        benchmark::DoNotOptimize(insight.valid);
    }
}
BENCHMARK(BM_MeasureInsightPerMinute)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The held/hit separation alone (the part the workers share).
void BM_SeparationPerMinute(benchmark::State& state)
{
    const auto& capture = minuteOfMusic();
    const auto geo = lt::insightGeometry(capture.left.size(), capture.sampleRate);
    const auto bins = lt::makeBandBins(geo.N, capture.sampleRate);
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        auto frames = lt::separateFrames(capture, geo, bins, threads);
        benchmark::DoNotOptimize(frames.data());
    }
}
BENCHMARK(BM_SeparationPerMinute)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peak memory of the insight of a 720 s capture at 96 kHz (the longest a
// file is read at that rate) on four workers, beside the capture itself.
void BM_InsightMemory720sAt96k(benchmark::State& state)
{
    lt::Capture c;
    c.sampleRate = 96000.0;
    const auto& minute = minuteOfMusic();
    const size_t n = 720 * 96000;
    c.left.resize(n);
    c.right.resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        c.left[i] = minute.left[i % minute.left.size()];
        c.right[i] = minute.right[i % minute.right.size()];
    }
    lt::Analysis analysis;
    analysis.valid = true;
    for (auto _ : state)
    {
        const long before = lt::test::startPeakMeasure();
        auto insight = lt::measureInsight(c, analysis, {}, 4);
        benchmark::DoNotOptimize(insight.valid);
        const long peak = lt::test::residentKb("VmHWM:");
        state.counters["capture_MB"] = static_cast<double>(n * 2 * sizeof(float)) / 1048576.0;
        state.counters["insight_extra_MB"] = (peak - before) / 1024.0;
        state.counters["seconds"] = static_cast<double>(insight.seconds.size());
    }
}
BENCHMARK(BM_InsightMemory720sAt96k)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
