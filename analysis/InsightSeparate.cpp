// Held/hit separation: every STFT frame of the mid and the side signal is
// split by a median-filter mask (median along time against median along
// frequency) into a held and a hit part and reduced to third-octave band
// powers. The work is shared by a few worker threads, each with its own FFT,
// rings and scratch, writing disjoint frames.

#include "analysis/InsightStages.h"
#include "analysis/AnalysisDsp.h"
#include "analysis/Standards.h"
#include "engine/dsp/Fft.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace lt
{

InsightGeometry insightGeometry(std::size_t n, double sampleRate)
{
    InsightGeometry g;
    g.N = sampleRate > 60000.0 ? 4096 : 2048;
    g.hop = g.N / 2;
    const auto len = static_cast<std::int64_t>(n);
    g.F = len >= g.N ? static_cast<int>((len - g.N) / g.hop + 1) : 0;
    const double top = sampleRate > 0.0 ? g.N * 16500.0 / sampleRate : 0.0;
    g.maxBin = static_cast<int>(std::min(static_cast<double>(g.N / 2), top));
    return g;
}

BandBins makeBandBins(int N, double sampleRate)
{
    BandBins bb;
    for (int b = 0; b < kNumBands; ++b)
    {
        const BandEdges e = bandEdges(b, N, sampleRate);
        bb.first[b] = e.first;
        bb.last[b] = e.last;
        bb.firstWeight[b] = static_cast<float>(e.share(e.first));
        bb.lastWeight[b] = static_cast<float>(e.share(e.last));
    }
    bb.scale = 1.0 / (0.09375 * static_cast<double>(N) * static_cast<double>(N));
    return bb;
}

double bandPower(const BandBins& bins, int band, const float* P)
{
    const int first = bins.first[band], last = bins.last[band];
    double sum = 0.0;
    if (first == last)
        sum = static_cast<double>(P[first]) * std::min(bins.firstWeight[band], bins.lastWeight[band]);
    else if (first < last)
    {
        sum = static_cast<double>(bins.firstWeight[band]) * P[first] + static_cast<double>(bins.lastWeight[band]) * P[last];
        for (int k = first + 1; k < last; ++k)
            sum += P[k];
    }
    return sum * bins.scale;
}

namespace
{

constexpr int kReach = 8;               // frames or bins on either side of the median's centre
constexpr int kSpan = 2 * kReach + 1;   // 17
constexpr int kLanes = 4;               // bins whose medians are taken together

// Four floats handled as one: the vector unit's minimum and maximum where
// there is one, plain code elsewhere.
#if defined(__SSE2__)
using Quad = __m128;
inline Quad load4(const float* p) noexcept { return _mm_loadu_ps(p); }
inline void store4(float* p, Quad v) noexcept { _mm_storeu_ps(p, v); }
inline Quad min4(Quad a, Quad b) noexcept { return _mm_min_ps(a, b); }
inline Quad max4(Quad a, Quad b) noexcept { return _mm_max_ps(a, b); }
#elif defined(__ARM_NEON)
using Quad = float32x4_t;
inline Quad load4(const float* p) noexcept { return vld1q_f32(p); }
inline void store4(float* p, Quad v) noexcept { vst1q_f32(p, v); }
inline Quad min4(Quad a, Quad b) noexcept { return vminq_f32(a, b); }
inline Quad max4(Quad a, Quad b) noexcept { return vmaxq_f32(a, b); }
#else
struct Quad
{
    float v[4];
};
inline Quad load4(const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
inline void store4(float* p, Quad q) noexcept { std::copy(q.v, q.v + 4, p); }
inline Quad min4(Quad a, Quad b) noexcept
{
    return { { std::min(a.v[0], b.v[0]), std::min(a.v[1], b.v[1]), std::min(a.v[2], b.v[2]), std::min(a.v[3], b.v[3]) } };
}
inline Quad max4(Quad a, Quad b) noexcept
{
    return { { std::max(a.v[0], b.v[0]), std::max(a.v[1], b.v[1]), std::max(a.v[2], b.v[2]), std::max(a.v[3], b.v[3]) } };
}
#endif

// Compare-exchange pairs that leave the median (the element at index 8 of 17
// in ascending order) in place 8: the comparators of a merge-exchange sorting
// network of 17 inputs that lead to output 8. A network of minima and maxima
// picks one of its inputs, so the result is exactly the selected value (the
// powers are never NaN and never -0).
constexpr int kMedianNet[][2] = {
    { 0, 16 }, { 0, 8 },   { 1, 9 },   { 2, 10 },  { 3, 11 },  { 4, 12 },  { 5, 13 },  { 6, 14 },  { 7, 15 },
    { 8, 16 }, { 0, 4 },   { 1, 5 },   { 2, 6 },   { 3, 7 },   { 8, 12 },  { 9, 13 },  { 10, 14 }, { 11, 15 },
    { 4, 16 }, { 4, 8 },   { 5, 9 },   { 6, 10 },  { 7, 11 },  { 12, 16 }, { 0, 2 },   { 1, 3 },   { 4, 6 },
    { 5, 7 },  { 8, 10 },  { 9, 11 },  { 12, 14 }, { 13, 15 }, { 2, 16 },  { 2, 8 },   { 3, 9 },   { 6, 12 },
    { 7, 13 }, { 10, 16 }, { 2, 4 },   { 3, 5 },   { 6, 8 },   { 7, 9 },   { 10, 12 }, { 11, 13 }, { 14, 16 },
    { 0, 1 },  { 2, 3 },   { 4, 5 },   { 6, 7 },   { 8, 9 },   { 10, 11 }, { 12, 13 }, { 14, 15 }, { 1, 16 },
    { 1, 8 },  { 3, 10 },  { 5, 12 },  { 7, 14 },  { 5, 8 },   { 7, 10 },  { 7, 8 },
};

// Medians of 17 values for four bins at once: v[j] holds value j of each bin.
inline Quad median17(Quad* v) noexcept
{
#pragma GCC unroll 64
    for (const auto& c : kMedianNet)
    {
        const Quad a = v[c[0]], b = v[c[1]];
        v[c[0]] = min4(a, b);
        v[c[1]] = max4(a, b);
    }
    return v[kReach];
}

// The element at index floor(m / 2) of m values in ascending order (the upper
// middle one for an even m), by selection.
float selectMedian(float* values, int m) noexcept
{
    std::nth_element(values, values + m / 2, values + m);
    return values[m / 2];
}

// One worker's state for a range of frames: FFT, window, two rings of 17
// power spectra (centre, side; frame g lives in slot g mod 17, tagged g), the
// medians along time and along frequency, and the split spectrum.
class Separator
{
public:
    Separator(const Capture& c, const InsightGeometry& g, const BandBins& b)
        : capture(c), geo(g), bins(b), nb(g.N / 2 + 1),
          // Rows padded so that a batch of kLanes bins starting at any bin up
          // to N / 2 stays inside; the padding holds zeros.
          stride((nb + kLanes - 1) / kLanes * kLanes + kLanes), fft(g.N), window(hann(g.N)),
          input(static_cast<size_t>(g.N)), spectrum(static_cast<size_t>(nb)), alongTime(static_cast<size_t>(stride)),
          alongFreq(static_cast<size_t>(stride)), held(static_cast<size_t>(nb)), hit(static_cast<size_t>(nb))
    {
        for (int r = 0; r < 2; ++r)
        {
            ring[r].assign(static_cast<size_t>(kSpan) * static_cast<size_t>(stride), 0.0f);
            std::fill(std::begin(tag[r]), std::end(tag[r]), -1);
        }
    }

    void run(int begin, int end, std::vector<FrameBands>& frames)
    {
        const int F = geo.F;
        for (int i = begin; i < end; ++i)
        {
            const int lo = std::max(0, i - kReach), hi = std::min(i + kReach, F - 1);
            FrameBands& fb = frames[static_cast<size_t>(i)];
            for (int r = 0; r < 2; ++r)
            {
                for (int g = lo; g <= hi; ++g)
                    if (tag[r][g % kSpan] != g)
                    {
                        transform(r, g, slot(r, g));
                        tag[r][g % kSpan] = g;
                    }
                medianAlongTime(r, lo, hi);
                medianAlongFreq(slot(r, i));
                split(slot(r, i));
                for (int b = 0; b < kNumBands; ++b)
                {
                    (r == 0 ? fb.centreHeld : fb.sideHeld)[b] = static_cast<float>(bandPower(bins, b, held.data()));
                    (r == 0 ? fb.centreHit : fb.sideHit)[b] = static_cast<float>(bandPower(bins, b, hit.data()));
                }
            }
        }
    }

private:
    float* slot(int r, int g) noexcept
    {
        return ring[r].data() + static_cast<size_t>(g % kSpan) * static_cast<size_t>(stride);
    }

    // Power spectrum of frame g of the mid (r = 0) or the side (r = 1) signal.
    void transform(int r, int g, float* P)
    {
        const size_t start = static_cast<size_t>(g) * static_cast<size_t>(geo.hop);
        const float* L = capture.left.data() + start;
        const float* R = capture.right.data() + start;
        for (int k = 0; k < geo.N; ++k)
        {
            // Damaged samples read as silence, so no power is NaN or overflows
            // and the ordering of the medians holds.
            const float l = soundSample(L[k]), rr = soundSample(R[k]);
            const float s = r == 0 ? (l + rr) : (l - rr);
            input[static_cast<size_t>(k)] = s * 0.5f * window[static_cast<size_t>(k)];
        }
        fft.forward(input.data(), spectrum.data());
        for (int k = 0; k < nb; ++k)
        {
            const auto c = spectrum[static_cast<size_t>(k)];
            P[k] = c.real() * c.real() + c.imag() * c.imag();
        }
    }

    // alongTime[k] = median of bin k over frames lo .. hi, bins 1 .. maxBin.
    void medianAlongTime(int r, int lo, int hi)
    {
        const int maxBin = geo.maxBin;
        const int m = hi - lo + 1;
        const float* rows[kSpan];
        for (int j = 0; j < m; ++j)
            rows[j] = slot(r, lo + j);
        if (m == kSpan)
        {
            Quad v[kSpan];
            for (int k = 1; k <= maxBin; k += kLanes)
            {
                for (int j = 0; j < kSpan; ++j)
                    v[j] = load4(rows[j] + k);
                store4(alongTime.data() + k, median17(v));
            }
            return;
        }
        for (int k = 1; k <= maxBin; ++k)  // near either end of the track
        {
            for (int j = 0; j < m; ++j)
                scratch[j] = rows[j][k];
            alongTime[static_cast<size_t>(k)] = selectMedian(scratch, m);
        }
    }

    // alongFreq[k] = median of P over bins max(1, k - 8) .. min(maxBin, k + 8), bins 1 .. maxBin.
    void medianAlongFreq(const float* P)
    {
        const int maxBin = geo.maxBin;
        const int fullLo = 1 + kReach, fullHi = maxBin - kReach;  // bins with a whole window
        Quad v[kSpan];
        for (int k = fullLo; k <= fullHi; k += kLanes)
        {
            for (int j = 0; j < kSpan; ++j)
                v[j] = load4(P + k - kReach + j);
            store4(alongFreq.data() + k, median17(v));
        }
        // Bins near either end of the separated range have shorter windows.
        const auto edge = [&](int k) {
            const int a = std::max(1, k - kReach), b = std::min(maxBin, k + kReach);
            std::copy(P + a, P + b + 1, scratch);
            alongFreq[static_cast<size_t>(k)] = selectMedian(scratch, b - a + 1);
        };
        for (int k = 1; k <= std::min(maxBin, fullLo - 1); ++k)
            edge(k);
        for (int k = std::max(fullHi + 1, fullLo); k <= maxBin; ++k)
            edge(k);
    }

    // Held and hit parts of the power spectrum P.
    void split(const float* P)
    {
        const int maxBin = geo.maxBin;
        for (int k = 0; k < nb; ++k)
        {
            const float p = P[k];
            if (k == 0 || k > maxBin)
            {
                held[static_cast<size_t>(k)] = hit[static_cast<size_t>(k)] = p * 0.5f;
                continue;
            }
            const double ht = alongTime[static_cast<size_t>(k)];
            const double pf = alongFreq[static_cast<size_t>(k)];
            const double den = ht * ht + pf * pf;
            const double mask = den > 0.0 ? ht * ht / den : 0.5;
            held[static_cast<size_t>(k)] = static_cast<float>(p * mask);
            hit[static_cast<size_t>(k)] = static_cast<float>(p * (1.0 - mask));
        }
    }

    const Capture& capture;
    const InsightGeometry& geo;
    const BandBins& bins;
    const int nb, stride;
    dsp::RealFft fft;
    std::vector<float> window, input;
    std::vector<std::complex<float>> spectrum;
    std::vector<float> ring[2];
    int tag[2][kSpan];
    std::vector<float> alongTime, alongFreq, held, hit;
    float scratch[kSpan];
};

} // namespace

std::vector<FrameBands> separateFrames(const Capture& capture, const InsightGeometry& geo, const BandBins& bins,
                                       int threads)
{
    const int F = geo.F;
    if (F <= 0)
        return {};
    std::vector<FrameBands> out(static_cast<size_t>(F));
    const int T = std::clamp(threads, 1, std::max(F, 1));
    std::atomic<bool> failed { false };

    auto work = [&](int t) {
        const auto begin = static_cast<int>(static_cast<std::int64_t>(F) * t / T);
        const auto end = static_cast<int>(static_cast<std::int64_t>(F) * (t + 1) / T);
        try
        {
            Separator(capture, geo, bins).run(begin, end, out);
        }
        catch (...)
        {
            failed = true;
        }
    };

    {
        // Ranges 1 .. T-1 on their own threads, range 0 on the calling thread;
        // every thread is joined when the block ends, also on an exception.
        std::vector<std::jthread> pool;
        try
        {
            pool.reserve(static_cast<size_t>(T - 1));
        }
        catch (...)
        {
        }
        for (int t = 1; t < T; ++t)
        {
            try
            {
                pool.emplace_back(work, t);
            }
            catch (...)
            {
                work(t);  // no thread to be had: do the range here
            }
        }
        work(0);
    }

    if (failed)
        return {};
    return out;
}

int insightThreadCount(unsigned hardwareThreads)
{
    if (hardwareThreads <= 1)
        return 1;
    return static_cast<int>(std::min(hardwareThreads / 2, 4u));
}

} // namespace lt
