#include "engine/dsp/Oversampler.h"

#include "engine/dsp/Wide.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace lt::dsp
{

namespace
{
#if defined(__GNUC__) || defined(__clang__)
typedef float Lanes __attribute__((vector_size(16)));

inline Lanes load(const float* p) noexcept
{
    Lanes l;
    std::memcpy(&l, p, sizeof l);
    return l;
}
#endif

std::vector<float> design(float width, float stopDb, int& order)
{
    const auto c = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod(width, stopDb);
    order = static_cast<int>(c->getFilterOrder());
    const float* raw = c->getRawCoefficients();
    return std::vector<float>(raw, raw + order + 1);
}

#if defined(LT_WIDE_PATHS)
// Sixteen outputs of halfBandSums side by side on AVX-512 registers, each
// lane summed in the same order as alone, a multiply and an add apart (never
// fused), so the sums are the same, bit for bit.
#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")
__attribute__((target("avx512f"))) void halfBandSums16(const float* fir, int n, const float* x, float* out,
                                                        int step) noexcept
{
    const int half = n / 2;
    __m512 acc = _mm512_setzero_ps();
    for (int k = 0; k < half; k += 2)
    {
        const __m512 a = _mm512_loadu_ps(x - (n - 1 - k) / 2);
        const __m512 b = _mm512_loadu_ps(x - k / 2);
        acc = _mm512_add_ps(acc, _mm512_mul_ps(_mm512_add_ps(a, b), _mm512_set1_ps(fir[k])));
    }
    alignas(64) float sums[16];
    _mm512_store_ps(sums, acc);
    for (int l = 0; l < 16; ++l)
        out[step * l] = sums[l];
}
#pragma GCC pop_options

const bool kWideHalfBand = cpuHasAvx512();
#endif

// The half-band sum of a symmetric filter of n taps (n = 4m + 3: every odd
// tap but the centre is zero) at line[j], the newest sample, for `count`
// consecutive j from `first`: out[step * i] = the sum for j = first + i. The
// pairs are added from the outermost inwards, as JUCE does.
void halfBandSums(const float* fir, int n, const float* line, int first, int count, float* out, int step) noexcept
{
    const int half = n / 2;
    int i = 0;
#if defined(LT_WIDE_PATHS)
    if (kWideHalfBand)
        for (; i + 16 <= count; i += 16)
            halfBandSums16(fir, n, line + first + i, out + step * i, step);
#endif
#if defined(__GNUC__) || defined(__clang__)
    // Eight outputs side by side, each summed in the same order as alone.
    for (; i + 8 <= count; i += 8)
    {
        const float* x = line + first + i;
        Lanes lo = {}, hi = {};
        for (int k = 0; k < half; k += 2)
        {
            const float f = fir[k];
            const Lanes c = { f, f, f, f };
            const float* a = x - (n - 1 - k) / 2;
            const float* b = x - k / 2;
            lo += (load(a) + load(b)) * c;
            hi += (load(a + 4) + load(b + 4)) * c;
        }
        for (int l = 0; l < 4; ++l)
        {
            out[step * (i + l)] = lo[l];
            out[step * (i + 4 + l)] = hi[l];
        }
    }
#endif
    for (; i < count; ++i)
    {
        const float* x = line + first + i;
        float acc = 0.0f;
        for (int k = 0; k < half; k += 2)
            acc += (x[-(n - 1 - k) / 2] + x[-k / 2]) * fir[k];
        out[step * i] = acc;
    }
}
} // namespace

//==============================================================================
void HalfBandStage::prepare(float widthUp, float stopUp, float widthDown, float stopDown, int maxInput)
{
    firUp = design(widthUp, stopUp, orderUp);
    firDown = design(widthDown, stopDown, orderDown);
    maxIn = std::max(maxInput, 1);
    historyUp = orderUp / 2;        // (n - 1) / 2 earlier inputs
    historyEven = orderDown / 2;    // the same for the even samples coming down
    historyOdd = orderDown / 4 + 1; // the centre tap's delay of the odd ones
    for (int c = 0; c < 2; ++c)
    {
        out[c].assign(static_cast<size_t>(2 * maxIn), 0.0f);
        lineUp[c].assign(static_cast<size_t>(historyUp + maxIn), 0.0f);
        lineEven[c].assign(static_cast<size_t>(historyEven + maxIn), 0.0f);
        lineOdd[c].assign(static_cast<size_t>(historyOdd + maxIn), 0.0f);
    }
}

void HalfBandStage::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
        for (auto* v : { &out[c], &lineUp[c], &lineEven[c], &lineOdd[c] })
            std::fill(v->begin(), v->end(), 0.0f);
}

void HalfBandStage::up(const float* const* in, int n) noexcept
{
    const int taps = orderUp + 1;
    const int centre = taps / 2;
    const int centreDelay = (centre - 1) / 2;
    const float centreTap = firUp[static_cast<size_t>(centre)];
    for (int c = 0; c < 2; ++c)
    {
        float* line = lineUp[c].data();
        float* o = out[c].data();
        for (int i = 0; i < n; ++i)
            line[historyUp + i] = 2.0f * in[c][i];
        halfBandSums(firUp.data(), taps, line, historyUp, n, o, 2);
        for (int i = 0; i < n; ++i)
            o[2 * i + 1] = line[historyUp + i - centreDelay] * centreTap;
        std::memmove(line, line + n, sizeof(float) * static_cast<size_t>(historyUp));
    }
}

void HalfBandStage::down(float* const* dst, int n) noexcept
{
    const int taps = orderDown + 1;
    const float centreTap = firDown[static_cast<size_t>(taps / 2)];
    for (int c = 0; c < 2; ++c)
    {
        float* even = lineEven[c].data();
        float* odd = lineOdd[c].data();
        const float* o = out[c].data();
        for (int i = 0; i < n; ++i)
        {
            even[historyEven + i] = o[2 * i];
            odd[historyOdd + i] = o[2 * i + 1];
        }
        float* y = dst[c];
        halfBandSums(firDown.data(), taps, even, historyEven, n, y, 1);
        for (int i = 0; i < n; ++i)
            y[i] += odd[i] * centreTap;
        std::memmove(even, even + n, sizeof(float) * static_cast<size_t>(historyEven));
        std::memmove(odd, odd + n, sizeof(float) * static_cast<size_t>(historyOdd));
    }
}

//==============================================================================
void Oversampler::prepare(double sampleRate, int blockMax)
{
    factorValue = sampleRate <= 50000.0 ? 4 : 2;
    count = factorValue == 4 ? 2 : 1;
    int maxIn = std::max(blockMax, 1);
    float uncompensated = 0.0f;
    int order = 1;
    for (int s = 0; s < count; ++s)
    {
        // JUCE's maximum-quality settings: the first stage narrower, each
        // later one 10 dB deeper.
        const float widthUp = 0.10f * (s == 0 ? 0.5f : 1.0f);
        const float widthDown = 0.12f * (s == 0 ? 0.5f : 1.0f);
        stages[s].prepare(widthUp, -90.0f + 10.0f * static_cast<float>(s), widthDown,
                          -75.0f + 10.0f * static_cast<float>(s), maxIn);
        maxIn *= 2;
        order *= 2;
        uncompensated += stages[s].latency() / static_cast<float>(order);
    }

    // The allpass that brings the latency up to a whole number of samples.
    float whole = 1.0f - (uncompensated - std::floor(uncompensated));
    if (whole == 1.0f)
        whole = 0.0f;
    else if (whole < 0.618f)
        whole += 1.0f;
    const float delay = std::clamp(whole, 0.0f, 8.0f);
    delayWhole = static_cast<int>(std::floor(delay));
    fraction = delay - static_cast<float>(delayWhole);
    if (fraction < 0.618f && delayWhole >= 1)
    {
        fraction += 1.0f;
        --delayWhole;
    }
    alpha = (1.0f - fraction) / (1.0f + fraction);
    compensation = whole;
    latencySamples = static_cast<int>(std::lround(uncompensated + whole));
    reset();
}

int Oversampler::largestLatency()
{
    static const int largest = []
    {
        int most = 0;
        for (double rate : { 48000.0, 96000.0 }) // 4x and 2x
        {
            Oversampler probe;
            probe.prepare(rate, 16);
            most = std::max(most, probe.latency());
        }
        return most;
    }();
    return largest;
}

void Oversampler::reset() noexcept
{
    for (int s = 0; s < count; ++s)
        stages[s].reset();
    for (int c = 0; c < 2; ++c)
    {
        std::fill(std::begin(history[c]), std::end(history[c]), 0.0f);
        last[c] = 0.0f;
    }
}

int Oversampler::up(const float* left, const float* right, int n) noexcept
{
    const float* in[2] = { left, right };
    stages[0].up(in, n);
    if (count == 2)
    {
        const float* mid[2] = { stages[0].out[0].data(), stages[0].out[1].data() };
        stages[1].up(mid, 2 * n);
    }
    return factorValue * n;
}

float* Oversampler::oversampled(int c) noexcept
{
    return stages[count - 1].out[c].data();
}

void Oversampler::down(float* left, float* right, int n) noexcept
{
    if (count == 2)
    {
        float* mid[2] = { stages[0].out[0].data(), stages[0].out[1].data() };
        stages[1].down(mid, 2 * n);
    }
    float* io[2] = { left, right };
    stages[0].down(io, n);

    if (!(compensation > 0.0f))
        return;
    for (int c = 0; c < 2; ++c)
    {
        float* h = history[c];
        float* y = io[c];
        for (int i = 0; i < n; ++i)
        {
            std::memmove(h + 1, h, sizeof(float) * 2);
            h[0] = y[i];
            const float v1 = h[delayWhole];
            const float v2 = h[delayWhole + 1];
            const float o = fraction == 0.0f ? v1 : v2 + alpha * (v1 - last[c]);
            last[c] = o;
            y[i] = o;
        }
    }
}

} // namespace lt::dsp
