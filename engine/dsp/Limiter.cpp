#include "engine/dsp/Limiter.h"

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
// Inter-sample peak tables
namespace
{
constexpr int kBesselTerms = 40;

// Kaiser-windowed sinc prototype of 8N points split into 8 phases of N taps,
// each phase normalised to a DC gain of 1.
template <int N>
struct IspTable
{
    float coef[8 * N] {};        // phase-major, oldest tap first
    float interleaved[8 * N] {}; // tap-major (oldest tap first), 8 phases per tap

    IspTable() noexcept
    {
        constexpr int L = 8 * N;
        const double beta = N == 16 ? 7.0 : 10.0;
        const double i0Beta = besselI0(beta, kBesselTerms);
        double h[L];
        for (int j = 0; j < L; ++j)
        {
            const double x = (j - (L - 1) / 2.0) / 8.0;
            const double s = std::abs(x) < 1e-12 ? 1.0 : std::sin(kPi * x) / (kPi * x);
            const double u = 2.0 * j / (L - 1) - 1.0;
            const double w = besselI0(beta * std::sqrt(std::max(1.0 - u * u, 0.0)), kBesselTerms) / i0Beta;
            h[j] = s * w;
        }
        for (int p = 0; p < 8; ++p)
        {
            double sum = 0.0;
            for (int m = 0; m < N; ++m)
                sum += h[p + 8 * m];
            for (int m = 0; m < N; ++m)
            {
                // Coefficient for the input m calls old, stored oldest first.
                const auto c = static_cast<float>(h[p + 8 * m] / sum);
                const int tap = N - 1 - m;
                coef[p * N + tap] = c;
                interleaved[tap * 8 + p] = c;
            }
        }
    }
};

// Built while the library loads, before any audio can run; read-only afterwards
// and shared by every detector on every thread.
const IspTable<16> kIsp16;
const IspTable<48> kIsp48;

template <int N>
const float* interleavedTaps() noexcept;
template <>
const float* interleavedTaps<16>() noexcept
{
    return kIsp16.interleaved;
}
template <>
const float* interleavedTaps<48>() noexcept
{
    return kIsp48.interleaved;
}
} // namespace

const float* ispCoefficients(int taps) noexcept
{
    if (taps == 16)
        return kIsp16.coef;
    if (taps == 48)
        return kIsp48.coef;
    return nullptr;
}

//==============================================================================
template <int N>
IspDetectorT<N>::IspDetectorT() noexcept : taps(interleavedTaps<N>())
{
}

template <int N>
void IspDetectorT<N>::clear() noexcept
{
    std::fill(std::begin(history), std::end(history), 0.0f);
    prev = 0.0f;
    pos = 0;
}

namespace
{
// The peak between the sample and the next from the eight phase magnitudes a
// (prev: the magnitude of the previous call's last point, updated).
inline float refinePeak(const float* a, float& prev) noexcept
{
    int best = 0;
    float v = a[0];
    for (int p = 1; p < 8; ++p)
        if (a[p] > v)
        {
            v = a[p];
            best = p;
        }

    float estimate = v;
    if (best < 7)
    {
        // Vertex of the parabola through the largest point and its neighbours.
        const double left = best == 0 ? prev : a[best - 1];
        const double right = a[best + 1];
        const double vd = v;
        const double D = left - 2.0 * vd + right;
        if (vd >= left && vd >= right && D < -1e-9)
            estimate = static_cast<float>(std::min(1.09 * vd, vd - 0.125 * (left - right) * (left - right) / D));
    }
    prev = a[7];
    return estimate;
}

#if defined(__GNUC__) || defined(__clang__)
typedef float Lanes __attribute__((vector_size(16)));

inline Lanes splat(float v) noexcept
{
    return Lanes { v, v, v, v };
}

inline Lanes loadLanes(const float* p) noexcept
{
    Lanes l;
    std::memcpy(&l, p, sizeof l);
    return l;
}
#endif

// The eight phase magnitudes for the N samples h[0..N-1] (oldest first).
template <int N>
inline void phaseMagnitudes(const float* taps, const float* h, float* a) noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    // Two four-lane accumulators, each phase summed tap by tap in order.
    Lanes lo = {}, hi = {};
    for (int k = 0; k < N; ++k)
    {
        const Lanes vv = splat(h[k]);
        lo += loadLanes(taps + 8 * k) * vv;
        hi += loadLanes(taps + 8 * k + 4) * vv;
    }
    for (int p = 0; p < 4; ++p)
    {
        a[p] = std::abs(lo[p]);
        a[p + 4] = std::abs(hi[p]);
    }
#else
    float acc[8] = {};
    for (int k = 0; k < N; ++k)
        for (int p = 0; p < 8; ++p)
            acc[p] += taps[8 * k + p] * h[k];
    for (int p = 0; p < 8; ++p)
        a[p] = std::abs(acc[p]);
#endif
}

// The same for four consecutive windows h[j..j+N-1], j = 0..3, into a[j * 8 ..]:
// eight independent sums in flight instead of two, each in the same order.
template <int N>
inline void phaseMagnitudes4(const float* taps, const float* h, float* a) noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    Lanes lo0 = {}, hi0 = {}, lo1 = {}, hi1 = {}, lo2 = {}, hi2 = {}, lo3 = {}, hi3 = {};
    for (int k = 0; k < N; ++k)
    {
        const Lanes c0 = loadLanes(taps + 8 * k);
        const Lanes c1 = loadLanes(taps + 8 * k + 4);
        const Lanes v0 = splat(h[k]), v1 = splat(h[k + 1]), v2 = splat(h[k + 2]), v3 = splat(h[k + 3]);
        lo0 += c0 * v0;
        hi0 += c1 * v0;
        lo1 += c0 * v1;
        hi1 += c1 * v1;
        lo2 += c0 * v2;
        hi2 += c1 * v2;
        lo3 += c0 * v3;
        hi3 += c1 * v3;
    }
    const Lanes* sums[8] = { &lo0, &hi0, &lo1, &hi1, &lo2, &hi2, &lo3, &hi3 };
    for (int s = 0; s < 8; ++s)
        for (int p = 0; p < 4; ++p)
            a[4 * s + p] = std::abs((*sums[s])[p]);
#else
    for (int j = 0; j < 4; ++j)
        phaseMagnitudes<N>(taps, h + j, a + 8 * j);
#endif
}
} // namespace

#if defined(LT_WIDE_PATHS)
namespace
{
// The detector on sixteen consecutive samples at once, one per lane of the
// AVX-512 registers, where the processor has them: each lane sums its
// window tap by tap in order, a multiply and an add apart (never fused),
// and refines its peak with refinePeak's steps in the same precision, so the
// estimates are the same, bit for bit.
#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")
// The compiler's own AVX-512 conversions start from deliberately undefined
// registers, which it then reports as used uninitialized.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <int N>
__attribute__((target("avx512f,avx512dq"))) void estimates16(const float* taps, const float* h, float* est,
                                                            float& prev) noexcept
{
    __m512 a[8];
    for (auto& x : a)
        x = _mm512_setzero_ps();
    for (int k = 0; k < N; ++k)
    {
        const __m512 v = _mm512_loadu_ps(h + k);
        for (int p = 0; p < 8; ++p)
            a[p] = _mm512_add_ps(a[p], _mm512_mul_ps(_mm512_set1_ps(taps[8 * k + p]), v));
    }
    for (auto& x : a)
        x = _mm512_abs_ps(x);

    // The largest phase, the first of equals, and its neighbours (before
    // phase 0: the last phase of the window before).
    __m512 v = a[0];
    __m512i best = _mm512_setzero_si512();
    for (int p = 1; p < 8; ++p)
    {
        const __mmask16 up = _mm512_cmp_ps_mask(a[p], v, _CMP_GT_OQ);
        v = _mm512_mask_blend_ps(up, v, a[p]);
        best = _mm512_mask_mov_epi32(best, up, _mm512_set1_epi32(p));
    }
    __m512 left = _mm512_castsi512_ps(
        _mm512_alignr_epi32(_mm512_castps_si512(a[7]), _mm512_castps_si512(_mm512_set1_ps(prev)), 15));
    __m512 right = v;
    for (int p = 1; p < 8; ++p)
        left = _mm512_mask_blend_ps(_mm512_cmpeq_epi32_mask(best, _mm512_set1_epi32(p)), left, a[p - 1]);
    for (int p = 0; p < 7; ++p)
        right = _mm512_mask_blend_ps(_mm512_cmpeq_epi32_mask(best, _mm512_set1_epi32(p)), right, a[p + 1]);
    alignas(64) float last[16];
    _mm512_store_ps(last, a[7]);
    prev = last[15];

    // refinePeak's parabola through the largest point and its neighbours, in double.
    __m256 refined[2];
    __mmask8 bend[2];
    for (int half = 0; half < 2; ++half)
    {
        const auto part = [half](__m512 x) {
            return _mm512_cvtps_pd(half == 0 ? _mm512_castps512_ps256(x) : _mm512_extractf32x8_ps(x, 1));
        };
        const __m512d vd = part(v), l = part(left), r = part(right);
        const __m512d D = _mm512_add_pd(_mm512_sub_pd(l, _mm512_mul_pd(_mm512_set1_pd(2.0), vd)), r);
        const __m512d lr = _mm512_sub_pd(l, r);
        const __m512d parabola =
            _mm512_sub_pd(vd, _mm512_div_pd(_mm512_mul_pd(_mm512_mul_pd(_mm512_set1_pd(0.125), lr), lr), D));
        const __m512d cap = _mm512_mul_pd(_mm512_set1_pd(1.09), vd);
        refined[half] = _mm512_cvtpd_ps(_mm512_mask_blend_pd(_mm512_cmp_pd_mask(parabola, cap, _CMP_LT_OQ), cap, parabola));
        bend[half] = _mm512_cmp_pd_mask(vd, l, _CMP_GE_OQ) & _mm512_cmp_pd_mask(vd, r, _CMP_GE_OQ)
                     & _mm512_cmp_pd_mask(D, _mm512_set1_pd(-1e-9), _CMP_LT_OQ);
    }
    const __mmask16 use = _mm512_cmplt_epi32_mask(best, _mm512_set1_epi32(7))
                          & static_cast<__mmask16>(bend[0] | (static_cast<unsigned>(bend[1]) << 8));
    const __m512 both = _mm512_insertf32x8(_mm512_castps256_ps512(refined[0]), refined[1], 1);
    _mm512_storeu_ps(est, _mm512_mask_blend_ps(use, v, both));
}
#pragma GCC diagnostic pop

// The same on eight consecutive samples, one per lane of the AVX2 registers,
// for processors without AVX-512: the sums, the choice of the largest phase
// and the parabola step for step as above, so the estimates are the same,
// bit for bit.
template <int N>
__attribute__((target("avx2"))) void estimates8(const float* taps, const float* h, float* est, float& prev) noexcept
{
    __m256 a[8];
    for (auto& x : a)
        x = _mm256_setzero_ps();
    for (int k = 0; k < N; ++k)
    {
        const __m256 v = _mm256_loadu_ps(h + k);
        for (int p = 0; p < 8; ++p)
            a[p] = _mm256_add_ps(a[p], _mm256_mul_ps(_mm256_set1_ps(taps[8 * k + p]), v));
    }
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    for (auto& x : a)
        x = _mm256_and_ps(x, magnitude);

    // The largest phase, the first of equals, and its neighbours (before
    // phase 0: the last phase of the window before).
    __m256 v = a[0];
    __m256i best = _mm256_setzero_si256();
    for (int p = 1; p < 8; ++p)
    {
        const __m256 up = _mm256_cmp_ps(a[p], v, _CMP_GT_OQ);
        v = _mm256_blendv_ps(v, a[p], up);
        best = _mm256_castps_si256(
            _mm256_blendv_ps(_mm256_castsi256_ps(best), _mm256_castsi256_ps(_mm256_set1_epi32(p)), up));
    }
    const __m256 shifted = _mm256_permutevar8x32_ps(a[7], _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6));
    __m256 left = _mm256_blend_ps(shifted, _mm256_set1_ps(prev), 1);
    __m256 right = v;
    for (int p = 1; p < 8; ++p)
        left = _mm256_blendv_ps(left, a[p - 1], _mm256_castsi256_ps(_mm256_cmpeq_epi32(best, _mm256_set1_epi32(p))));
    for (int p = 0; p < 7; ++p)
        right = _mm256_blendv_ps(right, a[p + 1], _mm256_castsi256_ps(_mm256_cmpeq_epi32(best, _mm256_set1_epi32(p))));
    alignas(32) float last[8];
    _mm256_store_ps(last, a[7]);
    prev = last[7];

    // refinePeak's parabola through the largest point and its neighbours, in
    // double, four lanes at a time; a lane that does not bend keeps its
    // largest point.
    const __m256i notLast = _mm256_xor_si256(_mm256_cmpeq_epi32(best, _mm256_set1_epi32(7)), _mm256_set1_epi32(-1));
    for (int half = 0; half < 2; ++half)
    {
        const auto part = [half](__m256 x) {
            return _mm256_cvtps_pd(half == 0 ? _mm256_castps256_ps128(x) : _mm256_extractf128_ps(x, 1));
        };
        const __m256d vd = part(v), l = part(left), r = part(right);
        const __m256d D = _mm256_add_pd(_mm256_sub_pd(l, _mm256_mul_pd(_mm256_set1_pd(2.0), vd)), r);
        const __m256d lr = _mm256_sub_pd(l, r);
        const __m256d parabola =
            _mm256_sub_pd(vd, _mm256_div_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(0.125), lr), lr), D));
        const __m256d cap = _mm256_mul_pd(_mm256_set1_pd(1.09), vd);
        const __m256d refined = _mm256_blendv_pd(cap, parabola, _mm256_cmp_pd(parabola, cap, _CMP_LT_OQ));
        const __m256d bend = _mm256_and_pd(
            _mm256_and_pd(_mm256_cmp_pd(vd, l, _CMP_GE_OQ), _mm256_cmp_pd(vd, r, _CMP_GE_OQ)),
            _mm256_cmp_pd(D, _mm256_set1_pd(-1e-9), _CMP_LT_OQ));
        const __m256d use = _mm256_and_pd(
            bend, _mm256_castsi256_pd(_mm256_cvtepi32_epi64(half == 0 ? _mm256_castsi256_si128(notLast)
                                                                       : _mm256_extracti128_si256(notLast, 1))));
        _mm_storeu_ps(est + 4 * half, _mm256_cvtpd_ps(_mm256_blendv_pd(vd, refined, use)));
    }
}
#pragma GCC pop_options

const bool kWideDetector = cpuHasAvx512();
const bool kAvx2Detector = cpuHasAvx2();
} // namespace
#endif

template <int N>
float IspDetectorT<N>::push(float x, float& released) noexcept
{
    history[pos] = x;
    history[pos + N] = x;

    // Eight phases at once: the points (2p + 1) / 16 of a sample after the sample N/2 old.
    float a[8];
    phaseMagnitudes<N>(taps, history + pos + 1, a);
    const float estimate = refinePeak(a, prev);

    released = history[pos + N / 2];
    if (++pos == N)
        pos = 0;
    return estimate;
}

template <int N>
void IspDetectorT<N>::pushBlock(const float* x, int n, float* estimates, float* released) noexcept
{
    constexpr int kRun = 64;
    float line[N - 1 + kRun]; // the N - 1 samples before the run, oldest first, then the run
    for (int start = 0; start < n; start += kRun)
    {
        const int m = std::min(kRun, n - start);
        std::memcpy(line, history + pos + 1, sizeof(float) * (N - 1));
        std::memcpy(line + N - 1, x + start, sizeof(float) * static_cast<size_t>(m));
        // What leaves the delay line: the sample N/2 old at each position.
        std::memcpy(released + start, line + N / 2 - 1, sizeof(float) * static_cast<size_t>(m));

        float a[32];
        int j = 0;
#if defined(LT_WIDE_PATHS)
        if (kWideDetector)
            for (; j + 16 <= m; j += 16)
                estimates16<N>(taps, line + j, estimates + start + j, prev);
        else if (kAvx2Detector)
            for (; j + 8 <= m; j += 8)
                estimates8<N>(taps, line + j, estimates + start + j, prev);
#endif
        for (; j + 4 <= m; j += 4)
        {
            phaseMagnitudes4<N>(taps, line + j, a);
            for (int q = 0; q < 4; ++q)
                estimates[start + j + q] = refinePeak(a + 8 * q, prev);
        }
        for (; j < m; ++j)
        {
            phaseMagnitudes<N>(taps, line + j, a);
            estimates[start + j] = refinePeak(a, prev);
        }

        // The history as push leaves it.
        for (j = 0; j < m; ++j)
        {
            history[pos] = history[pos + N] = x[start + j];
            if (++pos == N)
                pos = 0;
        }
    }
}

template class IspDetectorT<16>;
template class IspDetectorT<48>;

//==============================================================================
// Exponentials rounded to float
#if defined(LT_WIDE_PATHS)
namespace
{
// exp(x) on four lanes for x in [-80, 0]: x = k ln 2 + r with |r| <= ln 2 / 2,
// exp(r) by its Taylor series to the 13th power (Horner's scheme, fused),
// then scaled by 2^k through the exponent bits. The result is within a few
// units in the last place of exp(x); a lane is left to std::exp when x lies
// outside the range (or is not a number) or when the value is within 256
// units of a point halfway between two floats, where those few units (and
// std::exp's own half unit) could round either way.
__attribute__((target("avx2,fma"))) void floatExps4(const double* x, float* out) noexcept
{
    const __m256d v = _mm256_loadu_pd(x);
    const __m256d k = _mm256_round_pd(_mm256_mul_pd(v, _mm256_set1_pd(1.4426950408889634)),
                                      _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    // ln 2 in two parts, the first with enough zero bits below it that k times it is exact.
    __m256d r = _mm256_fnmadd_pd(k, _mm256_set1_pd(6.93147180369123816490e-01), v);
    r = _mm256_fnmadd_pd(k, _mm256_set1_pd(1.90821492927058770002e-10), r);
    static constexpr double kInverseFactorials[14] = {
        1.0,
        1.0,
        1.0 / 2.0,
        1.0 / 6.0,
        1.0 / 24.0,
        1.0 / 120.0,
        1.0 / 720.0,
        1.0 / 5040.0,
        1.0 / 40320.0,
        1.0 / 362880.0,
        1.0 / 3628800.0,
        1.0 / 39916800.0,
        1.0 / 479001600.0,
        1.0 / 6227020800.0,
    };
    __m256d p = _mm256_set1_pd(kInverseFactorials[13]);
    for (int i = 12; i >= 0; --i)
        p = _mm256_fmadd_pd(p, r, _mm256_set1_pd(kInverseFactorials[i]));
    const __m256i powerOfTwo = _mm256_slli_epi64(_mm256_cvtepi32_epi64(_mm256_cvtpd_epi32(k)), 52);
    const __m256i bits = _mm256_add_epi64(_mm256_castpd_si256(p), powerOfTwo);

    // How far the 29 bits a float drops lie from halfway (1 << 28), in units.
    const __m256i off = _mm256_sub_epi64(_mm256_and_si256(bits, _mm256_set1_epi64x(0x1fffffff)),
                                         _mm256_set1_epi64x((1 << 28) - 256));
    const __m256i halfway = _mm256_andnot_si256(_mm256_cmpgt_epi64(_mm256_setzero_si256(), off),
                                                _mm256_cmpgt_epi64(_mm256_set1_epi64x(512), off));
    const __m256d inRange = _mm256_and_pd(_mm256_cmp_pd(v, _mm256_set1_pd(-80.0), _CMP_GE_OQ),
                                          _mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_LE_OQ));
    const int ask = _mm256_movemask_pd(_mm256_andnot_pd(_mm256_castsi256_pd(halfway), inRange)) ^ 0xf;
    _mm_storeu_ps(out, _mm256_cvtpd_ps(_mm256_castsi256_pd(bits)));
    for (int i = 0; i < 4; ++i)
        if ((ask >> i) & 1)
            out[i] = static_cast<float>(std::exp(x[i]));
}

const bool kWideExp = cpuHasAvx2Fma();
} // namespace
#endif

void floatExps(const double* x, float* out, int n) noexcept
{
    int i = 0;
#if defined(LT_WIDE_PATHS)
    if (kWideExp)
        for (; i + 4 <= n; i += 4)
            floatExps4(x + i, out + i);
#endif
    for (; i < n; ++i)
        out[i] = static_cast<float>(std::exp(x[i]));
}

//==============================================================================
// Gain path
void GainPath::prepare(int maxW, int delay)
{
    maxWindow = std::max(1, maxW);
    capacity = 2 * maxWindow + 2;
    minVals.assign(static_cast<size_t>(capacity), 1.0f);
    minTimes.assign(static_cast<size_t>(capacity), 0);
    box1.assign(static_cast<size_t>(maxWindow), 1.0f);
    box2.assign(static_cast<size_t>(maxWindow), 1.0f);
    totalDelay = std::max(0, delay);
    gainDelay.setSize(totalDelay + 1);
    env = 0.0;
    slow = 0.0;
    setWindow(std::min(2, maxWindow), 1.0f);
}

void GainPath::setWindow(int n, float u) noexcept
{
    n = std::clamp(n, 1, maxWindow);
    window = n;
    smoothDelay = 2 * n - 2;
    holdLen = 2 * n - 1;
    head = 0;
    tail = 1;
    headSlot = 0;
    tailSlot = 1;
    minVals[0] = u;
    minTimes[0] = 0;
    clock = 0;
    std::fill(box1.begin(), box1.end(), u);
    std::fill(box2.begin(), box2.end(), u);
    sum1 = sum2 = static_cast<double>(u) * n;
    pos1 = pos2 = 0;
    gainDelay.setDelayAndFill(totalDelay - (2 * n - 2), u);
    recount = 0;
}

float GainPath::smallestGain() const noexcept
{
    float m = 1.0f;
    for (std::int64_t i = head; i < tail; ++i)
        m = std::min(m, minVals[static_cast<size_t>(i % capacity)]);
    for (int i = 0; i < window; ++i)
        m = std::min({ m, box1[static_cast<size_t>(i)], box2[static_cast<size_t>(i)] });
    for (float g : gainDelay.buf)
        m = std::min(m, g);
    return m;
}

namespace
{
// A gain computer's state in locals for a run of samples: step() is
// GainPath::run, operation for operation.
struct PathRun
{
    GainPath& path;
    double e, sl, s1, s2;
    std::int64_t clk, hd, tl;
    int hs, ts, p1, p2, rc;
    const int cap, w, hold;
    const double rel, att, slowRel, ad;
    float* const vals;
    std::int64_t* const times;
    float* const b1;
    float* const b2;
    const bool delayed;

    explicit PathRun(GainPath& p) noexcept
        : path(p), e(p.env), sl(p.slow), s1(p.sum1), s2(p.sum2), clk(p.clock), hd(p.head), tl(p.tail),
          hs(p.headSlot), ts(p.tailSlot), p1(p.pos1), p2(p.pos2), rc(p.recount), cap(p.capacity), w(p.window),
          hold(p.holdLen), rel(p.relCoef), att(p.slowAttack), slowRel(p.slowRelease), ad(p.adapt),
          vals(p.minVals.data()), times(p.minTimes.data()), b1(p.box1.data()), b2(p.box2.data()),
          delayed(p.gainDelay.delay > 0)
    {
    }

    ~PathRun()
    {
        path.env = e;
        path.slow = sl;
        path.sum1 = s1;
        path.sum2 = s2;
        path.clock = clk;
        path.head = hd;
        path.tail = tl;
        path.headSlot = hs;
        path.tailSlot = ts;
        path.pos1 = p1;
        path.pos2 = p2;
        path.recount = rc;
    }

    PathRun(const PathRun&) = delete;
    PathRun& operator=(const PathRun&) = delete;

    inline float step(double xi) noexcept
    {
        const double env = envelope(xi);
        // 10^(-env / 20)
        return held(env == 0.0 ? 1.0f : static_cast<float>(std::exp(env * kDbToLog)));
    }

    // -ln(10) / 20: a reduction in dB times this is the logarithm of its gain.
    static constexpr double kDbToLog = -0.11512925464970229;

    // The release envelope once it has taken xi.
    inline double envelope(double xi) noexcept
    {
        // Release envelope: instant attack, exponential release towards the adaptive floor.
        if (xi >= e)
        {
            e = xi;
        }
        else
        {
            const double floor = ad * sl;
            e = std::max(xi, floor + (e - floor) * rel);
        }
        sl += (xi - sl) * (xi > sl ? att : slowRel);
        return e;
    }

    // The smoothed gain once the sliding minimum has taken g.
    inline float held(float g) noexcept
    {
        // Sliding minimum over the last 2n - 1 gains (monotonic queue; slots wrap at capacity).
        ++clk;
        while (tl > hd)
        {
            const int last = ts == 0 ? cap - 1 : ts - 1;
            if (vals[last] < g)
                break;
            --tl;
            ts = last;
        }
        vals[ts] = g;
        times[ts] = clk;
        ++tl;
        if (++ts == cap)
            ts = 0;
        while (times[hs] <= clk - hold)
        {
            ++hd;
            if (++hs == cap)
                hs = 0;
        }
        const float m = vals[hs];

        // Two boxcars of n: together a triangle of 2n - 1.
        s1 += static_cast<double>(m) - b1[p1];
        b1[p1] = m;
        if (++p1 == w)
            p1 = 0;
        const auto b = static_cast<float>(s1 / w);
        s2 += static_cast<double>(b) - b2[p2];
        b2[p2] = b;
        if (++p2 == w)
            p2 = 0;
        double y = s2 / w;

        // The running sums are recomputed from the rings now and then, so rounding cannot drift.
        if (rc == 65535)
        {
            s1 = s2 = 0.0;
            for (int k = 0; k < w; ++k)
            {
                s1 += b1[k];
                s2 += b2[k];
            }
            rc = 0;
        }
        else
        {
            ++rc;
        }

        if (delayed)
            y = path.gainDelay.process(static_cast<float>(y));
        return static_cast<float>(std::min(y, 1.0));
    }
};
} // namespace

void GainPath::runBlock(const double* x, float* out, int n) noexcept
{
    // A run's envelope first, its gains together, then the minimum and the
    // boxcars over them: each step in the order run takes them.
    constexpr int kRun = 64;
    double logs[kRun];
    float g[kRun];
    PathRun run(*this);
    for (int start = 0; start < n; start += kRun)
    {
        const int m = std::min(kRun, n - start);
        for (int i = 0; i < m; ++i)
            logs[i] = run.envelope(x[start + i]) * PathRun::kDbToLog;
        floatExps(logs, g, m);
        for (int i = 0; i < m; ++i)
            out[start + i] = run.held(g[i]);
    }
}

float GainPath::run(double x) noexcept
{
    PathRun one(*this);
    return one.step(x);
}

//==============================================================================
// Limiter
Limiter::Limiter()
{
    // Usable at 48 kHz before the first prepare.
    prepare(48000.0, 512);
}

namespace
{
// The look-ahead's first-stage span at a rate: 5 ms, at least 4 samples, even.
int lookSpan(double fs) noexcept
{
    const int a = static_cast<int>(std::lround(fs * 0.005));
    return std::max(a, 2) + 2;
}

int ispWindowAt(double fs) noexcept
{
    return std::max(static_cast<int>(std::lround(fs * 0.00025)), 3);
}
} // namespace

int Limiter::latencyAt(double fs) noexcept
{
    const int even = lookSpan(fs) & ~1;
    return even + 6 + 2 * ispWindowAt(fs) + 22;
}

void Limiter::prepare(double fs, int)
{
    sampleRate = fs;
    const int b = lookSpan(fs);
    const int even = b & ~1;
    maxWindow = b / 2;
    stage1Delay = even - 2;
    lookSamples.store(even + 6, std::memory_order_release); // the 16-tap detector adds 8
    ispWindow = ispWindowAt(fs);
    ispDelay.store(2 * ispWindow + 22, std::memory_order_release); // second-stage smoothing plus the 48-tap detector's 24

    pathL.prepare(maxWindow, stage1Delay);
    pathR.prepare(maxWindow, stage1Delay);
    pathIsp.prepare(ispWindow, 2 * ispWindow - 2);
    pathIsp.setWindow(ispWindow, 1.0f);

    stage1L.init(stage1Delay);
    stage1R.init(stage1Delay);
    stage2L.init(2 * ispWindow - 2);
    stage2R.init(2 * ispWindow - 2);
    dryL.init(lookSamples + ispDelay);
    dryR.init(lookSamples + ispDelay);

    gainCoef = ceilCoef = smoothCoef(0.02, fs);
    reset();
}

void Limiter::reset()
{
    for (auto& d : detIn)
        d.clear();
    for (auto& d : detOut)
        d.clear();
    for (auto* d : { &stage1L, &stage1R, &stage2L, &stage2R, &dryL, &dryR })
        d->clear();
    prevInL = prevInR = prevOutL = prevOutR = 0.0;
    for (auto* p : { &pathL, &pathR, &pathIsp })
        p->env = p->slow = 0.0;

    window = -1;
    lastRel = lastAdapt = -1.0f;
    configure();
    pathIsp.setWindow(ispWindow, 1.0f);

    gainNow = gainTarget = dbToGain(params.gain);
    ceilNow = ceilTarget = dbToGain(params.ceil);
    trimNow = trimTarget = trimGain(trim);

    tickCount = 0;
    tickGr = tickIn = tickOut = 0.0f;
    tickGain = 1.0;
    clipCount = 0;
    grSum = 0.0;
    grSamples = 0;
    grMax = 0.0;
    grMaxGain = 1.0;
    grMaxSeen = 0.0;
    grNow.store(0.0f, std::memory_order_release);
    releaseNow.store(0.0f, std::memory_order_release);
    grRing.fill(0.0f);
    inRing.fill(-60.0f);
    outRing.fill(-60.0f);
}

int Limiter::latency() const
{
    const int look = lookSamples.load(std::memory_order_acquire);
    return fast.load(std::memory_order_acquire) ? look : look + ispDelay.load(std::memory_order_acquire);
}

int Limiter::fixedLatency() const
{
    return std::max(latency(), latencyAt(kFixedLatencyRate));
}

void Limiter::configure() noexcept
{
    const double fs = sampleRate;
    // The window follows the look-ahead; the signal delay stays fixed, so the latency never moves.
    const long looked = std::lround(fs * static_cast<double>(params.look) / 1000.0);
    const int n = std::clamp(static_cast<int>((std::max(looked, 2L) + 2) / 2), 1, maxWindow);
    if (n != window)
    {
        // A new window starts at the smallest gain held, so a shorter look-ahead never jumps up.
        const float u = window == -1 ? 1.0f : std::min(pathL.smallestGain(), pathR.smallestGain());
        pathL.setWindow(n, u);
        pathR.setWindow(n, u);
        window = n;
    }

    if (std::abs(params.rel - lastRel) > 1e-9f || std::abs(params.adapt - lastAdapt) > 1e-9f)
    {
        lastRel = params.rel;
        lastAdapt = params.adapt;
        const double h = std::max(static_cast<double>(params.rel) * 0.001, 0.001);
        for (auto* p : { &pathL, &pathR })
        {
            p->relCoef = smoothCoef(h, fs);
            p->slowAttack = detectorCoef(std::max(h / 2.0, 0.02), fs);
            p->slowRelease = detectorCoef(std::max(5.0 * h, 0.4), fs);
            p->adapt = std::clamp(static_cast<double>(params.adapt) / 100.0, 0.0, 1.0);
        }
    }
    // The second stage always releases plainly over 10 ms.
    pathIsp.relCoef = smoothCoef(0.01, fs);
    pathIsp.slowAttack = 1.0;
    pathIsp.slowRelease = 1.0;
    pathIsp.adapt = 0.0;
}

namespace
{
inline double reductionDb(double level, double ceiling) noexcept
{
    return level > ceiling ? gainToDb(level / ceiling) : 0.0;
}

inline double gainToReductionDb(double g) noexcept
{
    return g >= 1.0 ? 0.0 : -gainToDb(g);
}

inline float toDb(float x) noexcept
{
    return static_cast<float>(gainToDb(x));
}
} // namespace

void Limiter::process(float* left, float* right, int n)
{
    if (n <= 0)
    {
        meter.store(-grNow.load(std::memory_order_relaxed), std::memory_order_release);
        return;
    }

    configure();
    gainTarget = dbToGain(params.gain);
    ceilTarget = dbToGain(params.ceil);
    trimTarget = trimGain(trim);
    const double k = std::clamp(static_cast<double>(params.link) / 100.0, 0.0, 1.0);
    const int T = publishPeriod(sampleRate, 0.01);
    const bool fastNow = fast.load(std::memory_order_relaxed);

    // The statistics compare gains, not decibels: the reductions of a call
    // are summed as the logarithm of their product (taken before it could
    // underflow, and at the end of the call), the largest one and each tick's
    // as the smallest gain. grMax may have been cleared from outside.
    if (grMax != grMaxSeen)
        grMaxGain = grMax > 0.0 ? 1.0 / dbToGain(grMax) : 1.0;
    double maxGain = grMaxGain;
    double product = 1.0;

    // In runs of up to kRun samples: the detectors take a run at a time, the
    // gain computers and the statistics go sample by sample in between.
    constexpr int kRun = 64;
    double ceil[kRun];
    float xL[kRun], xR[kRun], eL[kRun], eR[kRun], dL[kRun], dR[kRun];
    float yL[kRun], yR[kRun], gmin[kRun], qL[kRun], qR[kRun], zL[kRun], zR[kRun];
    double rL[kRun], rR[kRun], rIsp[kRun];
    float gL[kRun], gR[kRun], gIsp[kRun];
    for (int start = 0; start < n; start += kRun)
    {
        const int m = std::min(kRun, n - start);
        float* const outL = left + start;
        float* const outR = right + start;
        if (gainNow == gainTarget && ceilNow == ceilTarget)
        {
            // Both smoothers at rest: a step leaves each where it is.
            for (int i = 0; i < m; ++i)
            {
                ceil[i] = ceilNow;
                xL[i] = static_cast<float>(gainNow * outL[i]);
                xR[i] = static_cast<float>(gainNow * outR[i]);
            }
        }
        else
        {
            for (int i = 0; i < m; ++i)
            {
                gainNow = gainTarget + (gainNow - gainTarget) * gainCoef;
                ceilNow = ceilTarget + (ceilNow - ceilTarget) * ceilCoef;
                ceil[i] = ceilNow;
                xL[i] = static_cast<float>(gainNow * outL[i]);
                xR[i] = static_cast<float>(gainNow * outR[i]);
            }
        }

        // Stage 1: per channel, linked by k, on 16-tap peak estimates; each
        // channel's gain computer takes the run's reductions at once.
        detIn[0].pushBlock(xL, m, eL, dL);
        detIn[1].pushBlock(xR, m, eR, dR);
        for (int i = 0; i < m; ++i)
        {
            const double c = ceil[i];
            const double pL = std::max({ prevInL, static_cast<double>(std::abs(dL[i])), static_cast<double>(eL[i]) });
            const double pR = std::max({ prevInR, static_cast<double>(std::abs(dR[i])), static_cast<double>(eR[i]) });
            prevInL = eL[i];
            prevInR = eR[i];
            const double P = std::max(pL, pR);
            const double lL = k * P + (1.0 - k) * pL;
            const double lR = k * P + (1.0 - k) * pR;
            rL[i] = reductionDb(lL, c);
            rR[i] = reductionDb(lR, c);
        }
        pathL.runBlock(rL, gL, m);
        pathR.runBlock(rR, gR, m);
        for (int i = 0; i < m; ++i)
        {
            yL[i] = gL[i] * stage1L.process(dL[i]);
            yR[i] = gR[i] * stage1R.process(dR[i]);
            gmin[i] = std::min(gL[i], gR[i]);
        }

        if (!fastNow)
        {
            // Stage 2: fully linked, on 48-tap estimates, just under the
            // ceiling; its gain computer takes the run's reductions at once.
            detOut[0].pushBlock(yL, m, qL, zL);
            detOut[1].pushBlock(yR, m, qR, zR);
            for (int i = 0; i < m; ++i)
            {
                const double V =
                    std::max({ prevOutL, static_cast<double>(std::abs(zL[i])), static_cast<double>(qL[i]), prevOutR,
                               static_cast<double>(std::abs(zR[i])), static_cast<double>(qR[i]) });
                prevOutL = qL[i];
                prevOutR = qR[i];
                rIsp[i] = reductionDb(V, 0.9977 * ceil[i]);
            }
            pathIsp.runBlock(rIsp, gIsp, m);
        }

        // The output trim's smoother, like the others, is left out at rest.
        const bool trimAtRest = trimNow == trimTarget;
        for (int i = 0; i < m; ++i)
        {
            const double c = ceil[i];
            double g; // the gain applied to this sample, at most 1
            if (!trimAtRest)
                trimNow = trimTarget + (trimNow - trimTarget) * gainCoef;
            const auto t = static_cast<float>(trimNow);
            if (fastNow)
            {
                outL[i] = static_cast<float>(std::clamp(static_cast<double>(yL[i]), -c, c)) * t;
                outR[i] = static_cast<float>(std::clamp(static_cast<double>(yR[i]), -c, c)) * t;
                g = gmin[i];
            }
            else
            {
                const float z = gIsp[i];
                double oL = static_cast<double>(z) * stage2L.process(zL[i]);
                double oR = static_cast<double>(z) * stage2R.process(zR[i]);
                // Final clip at the ceiling.
                for (double* o : { &oL, &oR })
                    if (*o > c || *o < -c)
                    {
                        *o = *o > 0.0 ? c : -c;
                        ++clipCount;
                    }
                const float dryOutL = dryL.process(xL[i]);
                const float dryOutR = dryR.process(xR[i]);
                const auto wetL = static_cast<float>(oL);
                const auto wetR = static_cast<float>(oR);
                outL[i] = (delta ? dryOutL - wetL : wetL) * t;
                outR[i] = (delta ? dryOutR - wetR : wetR) * t;
                g = static_cast<double>(z) * gmin[i];
                tickIn = std::max({ tickIn, std::abs(xL[i]), std::abs(xR[i]) });
                tickOut = std::max({ tickOut, std::abs(wetL * t), std::abs(wetR * t) });
            }

            // Statistics of the whole run (a gain under -240 dB counts as -240 dB).
            g = std::clamp(g, 1e-12, 1.0);
            product *= g;
            if (product < 1e-200)
            {
                grSum -= 20.0 * std::log10(product); // not gainToDb: that stops at -240 dB
                product = 1.0;
            }
            ++grSamples;
            if (g < maxGain)
            {
                maxGain = g;
                grMaxPos = samplePos;
            }
            ++samplePos;
            tickGain = std::min(tickGain, g);

            if (++tickCount >= T)
            {
                tickGr = std::max(tickGr, static_cast<float>(gainToReductionDb(tickGain)));
                tickGain = 1.0;
                const float bin = std::clamp(std::floor(20.0f * tickGr), 0.0f, static_cast<float>(kHistBins - 1));
                ++grHist[static_cast<int>(bin)];
                ++grHistCount;
                if (traceOut != nullptr)
                    traceOut->push_back(tickGr);
                if (!fastNow)
                {
                    grRing.push(tickGr);
                    inRing.push(toDb(tickIn));
                    outRing.push(toDb(tickOut));
                    grNow.store(tickGr, std::memory_order_release);
                    releaseNow.store(static_cast<float>(pathL.adapt * std::max(pathL.slow, pathR.slow)),
                                     std::memory_order_release);
                    tickIn = tickOut = 0.0f;
                }
                tickGr = 0.0f;
                tickCount = 0;
            }
        }
    }

    if (product < 1.0)
        grSum -= 20.0 * std::log10(product);
    if (maxGain < grMaxGain)
    {
        grMaxGain = maxGain;
        grMax = gainToReductionDb(maxGain);
    }
    grMaxSeen = grMax;
    meter.store(-grNow.load(std::memory_order_relaxed), std::memory_order_release);
}

} // namespace lt::dsp
