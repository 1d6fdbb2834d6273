// The Eq's cost: CPU in percent of real time per path and rate, the
// linear-phase kernel build per kernel length, and the linear-phase block
// work with the project's FFT against the framework's.

#include "engine/dsp/Eq.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <memory>
#include <random>
#include <vector>

namespace
{

// Every band and both 48 dB/oct cuts at work; one bell on the side only, so
// the linear path runs its cross kernels too.
lt::EqP busyEq(bool midSide)
{
    lt::EqP e;
    e.hp_on = true;
    e.hp_f = 30.0f;
    e.hp_sl = 3;
    e.ls_g = 3.0f;
    e.bg[0] = -2.0f;
    e.bg[1] = 1.5f;
    e.bg[2] = -3.0f;
    e.bm[2] = midSide ? 2 : 0;
    e.hs_g = 2.0f;
    e.lp_on = true;
    e.lp_f = 18000.0f;
    e.lp_sl = 3;
    return e;
}

std::vector<float> noise(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> v(static_cast<size_t>(n));
    for (auto& x : v)
        x = d(rng);
    return v;
}

// Reports the time per 512-sample chunk as percent of the chunk's duration.
void realTimeCounter(benchmark::State& state, double rate)
{
    state.counters["rt_pct"] =
        benchmark::Counter(512.0 / rate / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Args: rate, linear (0/1), mid/side (0/1).
void BM_EqProcess(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    lt::dsp::Eq eq;
    eq.params = busyEq(state.range(2) != 0);
    eq.prepare(rate, 512);
    eq.linear = state.range(1) != 0;
    if (eq.linear)
        eq.buildActiveKernel(eq.params);
    auto l = noise(512, 1), r = noise(512, 2);
    for (auto _ : state)
    {
        eq.process(l.data(), r.data(), 512);
        benchmark::DoNotOptimize(l.data());
        benchmark::ClobberMemory();
    }
    realTimeCounter(state, rate);
}
BENCHMARK(BM_EqProcess)
    ->ArgNames({ "rate", "linear", "ms" })
    ->ArgsProduct({ { 44100, 48000, 96000 }, { 0, 1 }, { 0, 1 } })
    ->Unit(benchmark::kMicrosecond);

// Kernel build for N = 8192, 16384, 32768 (44.1/48, 88.2/96, 176.4/192 kHz);
// arg 1: with mid/side cross kernels.
void BM_KernelBuild(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const double rate = n == 8192 ? 48000.0 : (n == 16384 ? 96000.0 : 192000.0);
    lt::dsp::LinearPhaseEq e;
    e.prepare(rate);
    const auto p = busyEq(state.range(1) != 0);
    for (auto _ : state)
        e.buildActive(p);
    state.counters["fftSize"] = e.fftSize.load();
}
BENCHMARK(BM_KernelBuild)
    ->ArgNames({ "N", "ms" })
    ->ArgsProduct({ { 8192, 16384, 32768 }, { 0, 1 } })
    ->Unit(benchmark::kMillisecond);

//==============================================================================
// The linear-phase block work at 48 kHz (two forward transforms of 1024,
// 16 partitions of 513-bin multiply-adds per channel, two inverse
// transforms), once with the project's FFT and once with the framework's.
struct RealFftIo
{
    explicit RealFftIo(int size) : fft(size) {}
    void forward(const float* in, std::complex<float>* out) { fft.forward(in, out); }
    void inverse(const std::complex<float>* in, float* out) { fft.inverse(in, out); }
    lt::dsp::RealFft fft;
};

struct JuceFftIo
{
    explicit JuceFftIo(int size) : fft(juce::roundToInt(std::log2(size))), n(size), work(static_cast<size_t>(2 * size)) {}
    void forward(const float* in, std::complex<float>* out)
    {
        std::copy_n(in, n, work.data());
        fft.performRealOnlyForwardTransform(work.data(), true);
        std::copy_n(work.data(), n + 2, reinterpret_cast<float*>(out));
    }
    void inverse(const std::complex<float>* in, float* out)
    {
        std::copy_n(reinterpret_cast<const float*>(in), n + 2, work.data());
        fft.performRealOnlyInverseTransform(work.data());
        std::copy_n(work.data(), n, out);
    }
    juce::dsp::FFT fft;
    int n;
    std::vector<float> work;
};

template <class Io>
void blockWork(benchmark::State& state)
{
    const int B = 512, P = 16, bins = B + 1;
    Io io(2 * B);
    std::vector<float> inL = noise(2 * B, 3), inR = noise(2 * B, 4), out(2 * B);
    std::vector<std::complex<float>> histL(static_cast<size_t>(P * bins)), histR(histL.size()), kernel(histL.size());
    std::vector<std::complex<float>> accL(static_cast<size_t>(bins)), accR(accL.size());
    for (int p = 0; p < P; ++p)
        io.forward(noise(2 * B, 10u + static_cast<unsigned>(p)).data(), kernel.data() + p * bins);
    int ring = 0;
    for (auto _ : state)
    {
        io.forward(inL.data(), histL.data() + ring * bins);
        io.forward(inR.data(), histR.data() + ring * bins);
        std::fill(accL.begin(), accL.end(), std::complex<float> {});
        std::fill(accR.begin(), accR.end(), std::complex<float> {});
        for (int p = 0; p < P; ++p)
        {
            const int slot = (P + ring - p) % P;
            const float* hl = reinterpret_cast<const float*>(histL.data() + slot * bins);
            const float* hr = reinterpret_cast<const float*>(histR.data() + slot * bins);
            const float* k = reinterpret_cast<const float*>(kernel.data() + p * bins);
            float* al = reinterpret_cast<float*>(accL.data());
            float* ar = reinterpret_cast<float*>(accR.data());
            for (int j = 0; j < bins; ++j)
            {
                al[2 * j] += hl[2 * j] * k[2 * j] - hl[2 * j + 1] * k[2 * j + 1];
                al[2 * j + 1] += hl[2 * j] * k[2 * j + 1] + hl[2 * j + 1] * k[2 * j];
                ar[2 * j] += hr[2 * j] * k[2 * j] - hr[2 * j + 1] * k[2 * j + 1];
                ar[2 * j + 1] += hr[2 * j] * k[2 * j + 1] + hr[2 * j + 1] * k[2 * j];
            }
        }
        io.inverse(accL.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        io.inverse(accR.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        ring = (ring + 1) % P;
    }
    realTimeCounter(state, 48000.0);
}

void BM_LinearBlock_RealFft(benchmark::State& state) { blockWork<RealFftIo>(state); }
void BM_LinearBlock_JuceFft(benchmark::State& state)
{
    // Both transforms must agree, or the comparison means nothing.
    RealFftIo a(1024);
    JuceFftIo b(1024);
    const auto x = noise(1024, 5);
    std::vector<std::complex<float>> sa(513), sb(513);
    std::vector<float> ya(1024), yb(1024);
    a.forward(x.data(), sa.data());
    b.forward(x.data(), sb.data());
    a.inverse(sa.data(), ya.data());
    b.inverse(sa.data(), yb.data());
    float worst = 0.0f;
    for (int i = 0; i < 513; ++i)
        worst = std::max(worst, std::abs(sa[static_cast<size_t>(i)] - sb[static_cast<size_t>(i)]));
    for (int i = 0; i < 1024; ++i)
        worst = std::max(worst, std::abs(ya[static_cast<size_t>(i)] - yb[static_cast<size_t>(i)]));
    if (worst > 1e-3f)
        state.SkipWithError("the framework's transform disagrees");
    blockWork<JuceFftIo>(state);
}
BENCHMARK(BM_LinearBlock_RealFft)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinearBlock_JuceFft)->Unit(benchmark::kMicrosecond);

} // namespace
