// The Sculptor's CPU cost in percent of real time, per sample rate: the counter
// "rt_pct" is the processing time per second of stereo audio in hundredths of
// a second (Google Benchmark prints it with an "s" suffix), so 1.2s means 1.2 %.
// Arguments: sample rate, amount in % (0: the band analysis alone, no bells).
#include "engine/dsp/Sculptor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// Stereo noise with a tilted spectrum, so the Sculptor keeps most of its bells busy.
void makeSignal(std::vector<float>& L, std::vector<float>& R, double rate)
{
    unsigned s = 12345u;
    float lowL = 0.0f, lowR = 0.0f;
    for (size_t i = 0; i < L.size(); ++i)
    {
        s = s * 1664525u + 1013904223u;
        const float a = static_cast<float>(s >> 8) / 16777216.0f - 0.5f;
        s = s * 1664525u + 1013904223u;
        const float b = static_cast<float>(s >> 8) / 16777216.0f - 0.5f;
        lowL += 0.05f * (a - lowL);
        lowR += 0.05f * (b - lowR);
        L[i] = 0.2f * a + 0.8f * lowL + 0.1f * static_cast<float>(std::sin(6.283185307 * 1000.0 * i / rate));
        R[i] = 0.2f * b + 0.8f * lowR;
    }
}

void BM_Sculptor(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    lt::dsp::Sculptor sc;
    sc.params.amount = static_cast<float>(state.range(1));
    sc.params.tone = 60.0f;
    sc.params.focus = state.range(1) > 0 ? 2 : 0; // Bass: element detection and moves on top
    sc.prepare(rate, 512);
    const int seconds = 4;
    std::vector<float> srcL(static_cast<size_t>(rate * seconds)), srcR(srcL.size());
    makeSignal(srcL, srcR, rate);
    std::vector<float> L(512), R(512);
    size_t pos = 0;
    int bellsSeen = 0;
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    for (auto _ : state)
    {
        if (pos + 512 > srcL.size())
            pos = 0;
        std::copy(srcL.begin() + static_cast<long>(pos), srcL.begin() + static_cast<long>(pos + 512), L.begin());
        std::copy(srcR.begin() + static_cast<long>(pos), srcR.begin() + static_cast<long>(pos + 512), R.begin());
        sc.process(L.data(), R.data(), 512);
        benchmark::DoNotOptimize(L.data());
        pos += 512;
        bellsSeen = std::max(bellsSeen, sc.activeCount[0] + sc.activeCount[1]);
    }
    state.counters["rt_pct"] =
        benchmark::Counter(512.0 / rate / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bells"] = bellsSeen;
}
} // namespace

BENCHMARK(BM_Sculptor)
    ->Args({ 48000, 0 })
    ->Args({ 44100, 100 })
    ->Args({ 48000, 100 })
    ->Args({ 96000, 100 })
    ->Unit(benchmark::kMicrosecond);
