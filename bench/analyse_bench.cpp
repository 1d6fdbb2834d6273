// Whole-track analysis: time per minute of stereo audio next to a plain
// libebur128 loudness scan (integrated, range, true peak) of the same audio,
// and the peak memory of a 720 s capture at 96 kHz.

#include "analysis/Analyse.h"
#include "support/ResidentMemory.h"
#include "support/Signals.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>

#if LT_HAVE_EBUR128
#include <ebur128.h>
#endif

namespace
{
namespace t = lt::test;

// A mix-like programme: kick, bass, a pad, hats and a quieter break, built
// from a 12 s segment repeated to the length asked for.
lt::Capture programme(double fs, double seconds)
{
    lt::Capture seg = t::silence(fs, 12.0);
    t::addKicks(seg, 124.0, 52.0, 0.6, 1, 0.0, 8.0);
    t::addSine(seg, 55.0, 0.15);
    t::addSine(seg, 440.0, 0.05, true, false);
    t::addSine(seg, 660.0, 0.05, false, true);
    t::addNoise(seg, 0.04, 17);
    t::scaleDb(seg, -8.0, 8.0, 12.0);
    lt::Capture c;
    c.sampleRate = fs;
    const auto n = static_cast<size_t>(seconds * fs);
    c.left.resize(n);
    c.right.resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        c.left[i] = seg.left[i % seg.left.size()];
        c.right[i] = seg.right[i % seg.right.size()];
    }
    return c;
}

const lt::Capture& minuteAt(double fs)
{
    static std::map<int, lt::Capture> cache;
    auto& c = cache[static_cast<int>(fs)];
    if (c.left.empty())
        c = programme(fs, 60.0);
    return c;
}

void BM_AnalysePerMinute(benchmark::State& state)
{
    const auto& c = minuteAt(static_cast<double>(state.range(0)));
    for (auto _ : state)
    {
        auto a = lt::analyse(c, false, {}, static_cast<int>(state.range(1)));
        benchmark::DoNotOptimize(a);
    }
    state.SetLabel("60 s stereo at " + std::to_string(state.range(0)) + " Hz, "
                   + (state.range(1) == 1 ? "phases one after another" : "phases side by side"));
}
// Second argument: 1 runs the phases one after another, 0 side by side.
BENCHMARK(BM_AnalysePerMinute)
    ->ArgsProduct({ { 44100, 48000 }, { 1, 0 } })
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

#if LT_HAVE_EBUR128
void BM_Libebur128ScanPerMinute(benchmark::State& state)
{
    const auto& c = minuteAt(static_cast<double>(state.range(0)));
    std::vector<float> frames(c.left.size() * 2);
    for (size_t i = 0; i < c.left.size(); ++i)
    {
        frames[2 * i] = c.left[i];
        frames[2 * i + 1] = c.right[i];
    }
    for (auto _ : state)
    {
        ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(c.sampleRate),
                                         EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
        ebur128_add_frames_float(st, frames.data(), c.left.size());
        double i = 0.0, lra = 0.0, tp = 0.0;
        ebur128_loudness_global(st, &i);
        ebur128_loudness_range(st, &lra);
        ebur128_true_peak(st, 0, &tp);
        benchmark::DoNotOptimize(i + lra + tp);
        ebur128_destroy(&st);
    }
    state.SetLabel("60 s stereo at " + std::to_string(state.range(0)) + " Hz");
}
BENCHMARK(BM_Libebur128ScanPerMinute)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond)->MinTime(3.0);
#endif

void BM_AnalyseMemory720sAt96k(benchmark::State& state)
{
    const lt::Capture c = programme(96000.0, 720.0);
    for (auto _ : state)
    {
        const long before = t::startPeakMeasure();
        auto a = lt::analyse(c, false);
        benchmark::DoNotOptimize(a);
        const long peak = t::residentKb("VmHWM:");
        state.counters["capture_MB"] = static_cast<double>(c.left.size() * 2 * sizeof(float)) / 1048576.0;
        state.counters["rss_before_MB"] = before / 1024.0;
        state.counters["rss_peak_MB"] = peak / 1024.0;
        state.counters["analysis_extra_MB"] = (peak - before) / 1024.0;
    }
}
BENCHMARK(BM_AnalyseMemory720sAt96k)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace
