#include "engine/dsp/Meters.h"

#include "engine/dsp/Filters.h"
#include "engine/dsp/Wide.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace lt::dsp
{

//==============================================================================
Loudness::Loudness()
{
    clearHistograms();
    prepare(48000.0);
}

void KWeighting::design(double fs) noexcept
{
    {
        const double K = std::tan(kPi * 1681.974450955533 / fs);
        const double Vh = 1.5848647011308556, Vb = 1.2587209302325617, Q = 0.7071752369554196;
        const double a0 = 1.0 + K / Q + K * K;
        shelf[0] = (Vh + Vb * K / Q + K * K) / a0;
        shelf[1] = 2.0 * (K * K - Vh) / a0;
        shelf[2] = (Vh - Vb * K / Q + K * K) / a0;
        shelf[3] = 2.0 * (K * K - 1.0) / a0;
        shelf[4] = (1.0 - K / Q + K * K) / a0;
    }
    {
        const double K = std::tan(kPi * 38.13547087602444 / fs);
        const double Q = 0.5003270373238773;
        const double a0 = 1.0 + K / Q + K * K;
        highPass[0] = 1.0;
        highPass[1] = -2.0;
        highPass[2] = 1.0;
        highPass[3] = 2.0 * (K * K - 1.0) / a0;
        highPass[4] = (1.0 - K / Q + K * K) / a0;
    }
    clear();
}

void Loudness::prepare(double fs)
{
    weighting.design(fs);
    blockLen = std::max(1, static_cast<int>(std::round(fs * 0.1)));
    restart();
}

void Loudness::clearHistograms() noexcept
{
    for (int i = 0; i < kBins; ++i)
    {
        momentaryHist[i].store(0, std::memory_order_relaxed);
        shortTermHist[i].store(0, std::memory_order_relaxed);
    }
}

void Loudness::restart() noexcept
{
    std::fill(std::begin(ring), std::end(ring), 0.0);
    blockSum = 0.0;
    blockFill = 0;
    blocksKept = 0;
    ringPos = 0;
    clearHistograms();
    momentary.store(-100.0f, std::memory_order_relaxed);
    shortTerm.store(-100.0f, std::memory_order_relaxed);
}

int Loudness::bin(float value) noexcept
{
    const float b = std::floor((value + 80.0f) * 10.0f);
    return static_cast<int>(std::clamp(b, 0.0f, static_cast<float>(kBins - 1)));
}


float Loudness::countMomentary(double m) noexcept
{
    if (!(m > 1e-20))
        return -100.0f;
    const float v = static_cast<float>(10.0 * std::log10(m) - 0.691);
    if (v > -70.0f)
        momentaryHist[bin(v)].fetch_add(1, std::memory_order_relaxed);
    return v;
}

void Loudness::process(const float* left, const float* right, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double l = weighting.run(0, static_cast<double>(left[i]));
        const double r = weighting.run(1, static_cast<double>(right[i]));
        blockSum += l * l + r * r;
        if (++blockFill < blockLen)
            continue;

        ring[ringPos] = blockSum / blockLen;
        blocksKept = std::min(blocksKept, 29) + 1;
        ringPos = (ringPos + 1) % 30;
        blockSum = 0.0;
        blockFill = 0;
        if (blocksKept < 4)
            continue;

        double m = 0.0;
        for (int k = 1; k <= 4; ++k)
            m += ring[(ringPos - k + 30) % 30];
        m /= 4.0;
        momentary.store(countMomentary(m), std::memory_order_relaxed);

        double s = 0.0;
        for (int k = 0; k < blocksKept; ++k)
            s += ring[k];
        s /= blocksKept;
        if (s > 1e-20)
        {
            const float v = static_cast<float>(10.0 * std::log10(s) - 0.691);
            shortTerm.store(v, std::memory_order_relaxed);
            if (blocksKept == 30 && v > -70.0f)
                shortTermHist[bin(v)].fetch_add(1, std::memory_order_relaxed);
        }
        else
        {
            shortTerm.store(-100.0f, std::memory_order_relaxed);
        }
    }
}

namespace
{
// Centre of each histogram bin (single precision) and its energy
// 10^((v + 0.691) / 10), computed once at load so the gate needs no powers.
struct BinTable
{
    float centre[Loudness::kBins];
    double energy[Loudness::kBins];

    BinTable()
    {
        for (int i = 0; i < Loudness::kBins; ++i)
        {
            centre[i] = (static_cast<float>(i) * 0.1f - 80.0f) + 0.05f;
            energy[i] = std::pow(10.0, (static_cast<double>(centre[i]) + 0.691) / 10.0);
        }
    }
};
const BinTable kBinTable;
} // namespace

float Loudness::integrated() const noexcept
{
    std::uint32_t counts[kBins];
    for (int i = 0; i < kBins; ++i)
        counts[i] = momentaryHist[i].load(std::memory_order_relaxed);

    double n = 0.0, E = 0.0;
    for (int i = 0; i < kBins; ++i)
        if (counts[i] > 0 && kBinTable.centre[i] > -70.0f)
        {
            n += counts[i];
            E += counts[i] * kBinTable.energy[i];
        }
    if (n == 0.0)
        return -100.0f;
    const double mean = E / n;
    float G = mean > 1e-20 ? static_cast<float>(10.0 * std::log10(mean)) - 0.691f - 10.0f : -110.0f;
    G = std::max(G, -70.0f);
    double m = 0.0, F = 0.0;
    for (int i = 0; i < kBins; ++i)
        if (counts[i] > 0 && kBinTable.centre[i] > G)
        {
            m += counts[i];
            F += counts[i] * kBinTable.energy[i];
        }
    if (m > 0.0 && F / m > 1e-20)
        return static_cast<float>(10.0 * std::log10(F / m) - 0.691);
    return -100.0f;
}

//==============================================================================
#if defined(LT_WIDE_PATHS)
namespace
{
// TruePeak's sums on AVX2 registers: four output samples in the lanes of one
// register per phase, each summed tap by tap in the same order, a multiply
// and an add apart, as the plain loop sums them. Returns how many of the m
// samples of x it measured (a multiple of four) and raises maxAbs to the
// largest magnitude among their points.
__attribute__((target("avx2"))) int truePeakSumsWide(const double (&coef)[4][16], const double* x, int m,
                                                     double& maxAbs) noexcept
{
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
    __m256d top = _mm256_setzero_pd();
    int i = 0;
    for (; i + 4 <= m; i += 4)
        for (int p = 0; p < 4; ++p)
        {
            __m256d y = _mm256_setzero_pd();
            for (int k = 0; k < 16; ++k)
                y = _mm256_add_pd(y, _mm256_mul_pd(_mm256_set1_pd(coef[p][k]), _mm256_loadu_pd(x + i - k)));
            // Never a NaN into the largest: the second operand is kept then.
            top = _mm256_max_pd(_mm256_and_pd(y, magnitude), top);
        }
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, top);
    maxAbs = std::max({ maxAbs, lanes[0], lanes[1], lanes[2], lanes[3] });
    return i;
}

// Whether the processor has AVX2, asked once as the library loads; every wide
// path of this file goes by it.
const bool kAvx2 = cpuHasAvx2();
} // namespace
#endif

TruePeak::TruePeak()
{
    double h[64];
    for (int j = 0; j < 64; ++j)
    {
        const double x = (j - 31.5) * 0.25;
        const double s = std::abs(x) < 1e-12 ? 1.0 : std::sin(kPi * x) / (kPi * x);
        const double u = 2.0 * j / 63.0 - 1.0;
        const double w = besselI0(8.0 * std::sqrt(std::max(1.0 - u * u, 0.0)), 30) / 427.56411572180474;
        h[j] = s * w;
    }
    for (int p = 0; p < 4; ++p)
    {
        double sum = 0.0;
        for (int m = 0; m < 16; ++m)
            sum += h[p + 4 * m];
        for (int m = 0; m < 16; ++m)
            coef[p][m] = h[p + 4 * m] / sum;
    }
}

TruePeak::TruePeak(const TruePeak& other)
{
    *this = other;
}

TruePeak& TruePeak::operator=(const TruePeak& other)
{
    peak.store(other.peak.load(std::memory_order_relaxed), std::memory_order_relaxed);
    std::copy(&other.coef[0][0], &other.coef[0][0] + 64, &coef[0][0]);
    std::copy(&other.history[0][0], &other.history[0][0] + 64, &history[0][0]);
    position = other.position;
    return *this;
}

void TruePeak::clear() noexcept
{
    peak.store(0.0f, std::memory_order_relaxed);
    std::fill(&history[0][0], &history[0][0] + 64, 0.0);
    position = 0;
}

void TruePeak::process(const float* left, const float* right, int n) noexcept
{
    if (n < 1)
        return;
    // Per channel in runs: the 15 samples before the run and the run in one
    // line, four output samples side by side (each phase summed tap by tap
    // in the same order as one sample alone).
    constexpr int kRun = 256;
    double line[15 + kRun];
    double maxAbs = 0.0;
    const float* in[2] = { left, right };
    int endPosition = position;
    for (int ch = 0; ch < 2; ++ch)
    {
        double* hist = history[ch];
        int pos = position;
        for (int start = 0; start < n; start += kRun)
        {
            const int m = std::min(kRun, n - start);
            std::memcpy(line, hist + pos + 1, 15 * sizeof(double)); // oldest first
            double* x = line + 15;
            for (int i = 0; i < m; ++i)
            {
                x[i] = static_cast<double>(in[ch][start + i]);
                // A true peak is never below the sample peak: measure the sample itself too.
                maxAbs = std::max(maxAbs, std::abs(x[i]));
            }
            int i = 0;
#if defined(LT_WIDE_PATHS)
            if (kAvx2)
                i = truePeakSumsWide(coef, x, m, maxAbs);
#endif
#if defined(__GNUC__) || defined(__clang__)
            typedef double Pair __attribute__((vector_size(16)));
            for (; i + 4 <= m; i += 4)
            {
                for (int p = 0; p < 4; ++p)
                {
                    Pair lo = {}, hi = {};
                    for (int k = 0; k < 16; ++k)
                    {
                        const double c = coef[p][k];
                        const Pair cc = { c, c };
                        Pair a, b;
                        std::memcpy(&a, x + i - k, sizeof a);
                        std::memcpy(&b, x + i + 2 - k, sizeof b);
                        lo += cc * a;
                        hi += cc * b;
                    }
                    maxAbs = std::max({ maxAbs, std::abs(lo[0]), std::abs(lo[1]), std::abs(hi[0]), std::abs(hi[1]) });
                }
            }
#endif
            for (; i < m; ++i)
                for (int p = 0; p < 4; ++p)
                {
                    double y = 0.0;
                    for (int k = 0; k < 16; ++k)
                        y += coef[p][k] * x[i - k];
                    maxAbs = std::max(maxAbs, std::abs(y));
                }
            // The history as one sample at a time leaves it.
            for (i = 0; i < m; ++i)
            {
                hist[pos] = hist[pos + 16] = x[i];
                pos = (pos + 1) & 15;
            }
        }
        endPosition = pos;
    }
    position = endPosition;
    const float v = static_cast<float>(maxAbs);
    if (v > peak.load(std::memory_order_relaxed))
        peak.store(v, std::memory_order_relaxed);
}

//==============================================================================
namespace
{
// The filters of the strict reading as one table: the phases of a 49-point
// Hann-windowed sinc interpolator by 4 (or 2) that fall between samples, then
// TruePeak's four, each as T taps (coefficient t applies to the input t
// samples old; shorter filters end in zeros). The interpolator's own phase 0
// is the sample itself (its other taps are the sinc's zeros), which the
// sample peak covers.
template <int P, int T>
struct StrictTable
{
    double coef[P][T] {};

    explicit StrictTable(int factor) noexcept
    {
        constexpr int kPoints = 49;
        const double half = (kPoints - 1) / 2.0;
        for (int j = 0; j < kPoints && factor > 1; ++j)
        {
            if (j % factor == 0)
                continue;
            const double m = (j - half) / factor;
            const double s = std::sin(kPi * m) / (kPi * m);
            const double w = 0.5 * (1.0 - std::cos(2.0 * kPi * j / (kPoints - 1)));
            coef[j % factor - 1][j / factor] = s * w;
        }
        const TruePeak points; // its coefficients
        for (int p = 0; p < 4; ++p)
            for (int t = 0; t < 16; ++t)
                coef[P - 4 + p][t] = points.coef[p][t];
    }
};

const StrictTable<7, 16> kStrict4(4); // under 96 kHz
const StrictTable<5, 25> kStrict2(2); // under 192 kHz
const StrictTable<4, 16> kStrict1(1); // from 192 kHz: TruePeak's points only

// The largest magnitude of every filter output at the positions from..end-1
// of x[0..n-1] (silence outside), and of the samples from..to-1.
template <int P, int T>
#if defined(__GNUC__) || defined(__clang__)
__attribute__((always_inline))
#endif
inline double strictRun(const StrictTable<P, T>& table, const float* x, long long n, long long from, long long to,
                        long long end) noexcept
{
    constexpr int kRun = 256;
    constexpr int kLanes = 4;
    double line[T + kRun + kLanes];
    double top = 0.0;
    for (long long i = from; i < to; ++i)
        top = std::max(top, static_cast<double>(std::abs(x[i])));

    for (long long start = from; start < end; start += kRun)
    {
        const int m = static_cast<int>(std::min<long long>(kRun, end - start));
        // line[T + k] is the sample at start + k.
        for (int k = -T; k < m + kLanes; ++k)
        {
            const long long at = start + k;
            line[T + k] = at >= 0 && at < n ? static_cast<double>(x[at]) : 0.0;
        }
        const double* now = line + T;
#if defined(__GNUC__) || defined(__clang__)
        // Four positions side by side; each input quad is loaded once for every phase.
        typedef double Quad __attribute__((vector_size(32)));
        Quad most = {};
        for (int k = 0; k < m; k += kLanes)
        {
            Quad acc[P] = {};
            for (int t = 0; t < T; ++t)
            {
                Quad in;
                std::memcpy(&in, now + k - t, sizeof in);
                for (int p = 0; p < P; ++p)
                {
                    const double c = table.coef[p][t];
                    acc[p] += Quad { c, c, c, c } * in;
                }
            }
            for (int p = 0; p < P; ++p)
            {
                // The value and its single-precision rounding: never under a
                // meter that keeps its points as floats.
                const Quad a = acc[p] < 0.0 ? -acc[p] : acc[p];
                Quad r;
                for (int j = 0; j < kLanes; ++j)
                    r[j] = k + j < m ? std::max(a[j], static_cast<double>(static_cast<float>(a[j]))) : 0.0;
                most = most > r ? most : r;
            }
        }
        top = std::max({ top, most[0], most[1], most[2], most[3] });
#else
        for (int k = 0; k < m; ++k)
            for (int p = 0; p < P; ++p)
            {
                double acc = 0.0;
                for (int t = 0; t < T; ++t)
                    acc += table.coef[p][t] * now[k - t];
                top = std::max({ top, std::abs(acc), static_cast<double>(std::abs(static_cast<float>(acc))) });
            }
#endif
    }
    return top;
}

// Each rate's reading, plain and compiled for AVX2 where the processor has
// it (the same arithmetic, four lanes of a register at once either way). The
// choice is a constant made while the library loads, not an ifunc resolved
// during relocation: a sanitizer's runtime is not up yet then, and an
// instrumented resolver crashes the program before it starts.
template <int P, int T>
double strictPlain(const StrictTable<P, T>& table, const float* x, long long n, long long from, long long to,
                   long long end) noexcept
{
    return strictRun(table, x, n, from, to, end);
}

#if defined(LT_WIDE_PATHS)
template <int P, int T>
__attribute__((target("avx2"))) double strictWide(const StrictTable<P, T>& table, const float* x, long long n,
                                                  long long from, long long to, long long end) noexcept
{
    return strictRun(table, x, n, from, to, end);
}
#endif

template <int P, int T>
double strictReading(const StrictTable<P, T>& table, const float* x, long long n, long long from, long long to,
                     long long end) noexcept
{
#if defined(LT_WIDE_PATHS)
    if (kAvx2)
        return strictWide(table, x, n, from, to, end);
#endif
    return strictPlain(table, x, n, from, to, end);
}
} // namespace

double strictTruePeak(const float* x, long long n, long long from, long long to, double sampleRate) noexcept
{
    from = std::max(from, 0LL);
    to = std::min(to, n);
    if (x == nullptr || from >= to)
        return 0.0;
    // The points computed: those at the positions from..to-1 and, after the
    // last sample, those the filters still reach.
    const auto endFor = [&](int taps) { return to == n ? n + taps - 1 : to; };
    if (sampleRate < 96000.0)
        return strictReading(kStrict4, x, n, from, to, endFor(16));
    if (sampleRate < 192000.0)
        return strictReading(kStrict2, x, n, from, to, endFor(25));
    return strictReading(kStrict1, x, n, from, to, endFor(16));
}

} // namespace lt::dsp
