// The loudness and true-peak meters' throughput in times real time, side by
// side with libebur128 on the same buffer, the strict true peak of a finished
// master, and the Limiter's CPU in percent of real time.

#include "engine/dsp/Limiter.h"
#include "engine/dsp/Meters.h"
#include "solver/MasterPeak.h"

#include <benchmark/benchmark.h>
#if LT_HAVE_EBUR128
#include <ebur128.h>
#endif
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kSeconds = 10;
constexpr int kFrames = static_cast<int>(kRate) * kSeconds;

// Ten seconds of stereo noise shaped by a decaying envelope every half second.
struct Buffer
{
    std::vector<float> l, r, interleaved;
    Buffer() : l(kFrames), r(kFrames), interleaved(2 * static_cast<size_t>(kFrames))
    {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        for (int i = 0; i < kFrames; ++i)
        {
            const float env = 0.8f * std::exp(-static_cast<float>(i % 24000) / 6000.0f) + 0.05f;
            l[static_cast<size_t>(i)] = env * d(rng);
            r[static_cast<size_t>(i)] = env * d(rng);
            interleaved[2 * static_cast<size_t>(i)] = l[static_cast<size_t>(i)];
            interleaved[2 * static_cast<size_t>(i) + 1] = r[static_cast<size_t>(i)];
        }
    }
};

const Buffer& buffer()
{
    static const Buffer b;
    return b;
}

// Reports how many seconds of audio one second of CPU measures.
void timesRealTime(benchmark::State& state)
{
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(kSeconds), benchmark::Counter::kIsIterationInvariantRate);
}

// Loudness (momentary, short-term, integrated) and true peak, as the processor meters a chunk.
void BM_LoudnessAndTruePeak(benchmark::State& state)
{
    const auto& b = buffer();
    for (auto _ : state)
    {
        auto loudness = std::make_unique<lt::dsp::Loudness>();
        loudness->prepare(kRate);
        lt::dsp::TruePeak peak;
        for (int start = 0; start < kFrames; start += 512)
        {
            loudness->process(b.l.data() + start, b.r.data() + start, 512);
            peak.process(b.l.data() + start, b.r.data() + start, 512);
        }
        benchmark::DoNotOptimize(loudness->integrated());
        benchmark::DoNotOptimize(peak.peak.load());
    }
    timesRealTime(state);
}
BENCHMARK(BM_LoudnessAndTruePeak)->Unit(benchmark::kMillisecond);

// The strict true peak a verification reads of its finished master (both
// channels), on one thread; Arg: sample rate in Hz (4x or 2x interpolation).
void BM_StrictTruePeak(benchmark::State& state)
{
    const auto& b = buffer();
    const auto rate = static_cast<double>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(lt::strictTruePeakDb(b.l, b.r, rate, 1));
    timesRealTime(state);
}
BENCHMARK(BM_StrictTruePeak)->Arg(44100)->Arg(96000)->Unit(benchmark::kMillisecond);

// The same on every usable thread, as the verification reads it.
void BM_StrictTruePeakThreads(benchmark::State& state)
{
    const auto& b = buffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(lt::strictTruePeakDb(b.l, b.r, kRate, 0));
    timesRealTime(state);
}
BENCHMARK(BM_StrictTruePeakThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

#if LT_HAVE_EBUR128
// libebur128 on the same buffer with the same measurements (M, S, I, true peak).
void BM_Libebur128(benchmark::State& state)
{
    const auto& b = buffer();
    for (auto _ : state)
    {
        ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(kRate),
                                         EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
        for (int start = 0; start < kFrames; start += 512)
            ebur128_add_frames_float(st, b.interleaved.data() + 2 * start, 512);
        double lufs = 0.0, tp = 0.0;
        ebur128_loudness_global(st, &lufs);
        ebur128_true_peak(st, 0, &tp);
        benchmark::DoNotOptimize(lufs);
        benchmark::DoNotOptimize(tp);
        ebur128_destroy(&st);
    }
    timesRealTime(state);
}
BENCHMARK(BM_Libebur128)->Unit(benchmark::kMillisecond);
#endif

// The Limiter at 48 kHz, 512-sample chunks, driven 12 dB into its ceiling.
// Arg: fast mode (0/1). rt_pct is the CPU time in percent of the audio's duration.
void BM_Limiter(benchmark::State& state)
{
    const auto& b = buffer();
    std::vector<float> l(512), r(512);
    lt::dsp::Limiter lim;
    lim.params.gain = 12.0f;
    lim.fast = state.range(0) != 0;
    lim.prepare(kRate, 512);
    const juce::ScopedNoDenormals noDenormals; // as the plug-in's audio thread runs
    int start = 0;
    for (auto _ : state)
    {
        std::copy(b.l.begin() + start, b.l.begin() + start + 512, l.begin());
        std::copy(b.r.begin() + start, b.r.begin() + start + 512, r.begin());
        lim.process(l.data(), r.data(), 512);
        benchmark::DoNotOptimize(l.data());
        start = (start + 512) % (kFrames - 512);
    }
    state.counters["rt_pct"] =
        benchmark::Counter(512.0 / kRate / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Limiter)->Arg(0)->Arg(1);

} // namespace
