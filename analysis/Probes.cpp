#include "analysis/Probes.h"

#include "analysis/AnalysisDsp.h"
#include "analysis/Standards.h"
#include "engine/dsp/Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace lt
{

namespace
{
int frameSize(const Capture& c) noexcept { return c.sampleRate > 60000.0 ? 16384 : 8192; }

// Calls perBin(b, left bin, right bin) for every bin of every frame and
// returns the frame count: 0 when no frame fits, or when the sample rate is
// not a positive number (no bin has a frequency then).
template <typename F>
int forEachFrame(const Capture& c, int N, F&& perBin)
{
    const auto len = std::min(c.left.size(), c.right.size());
    if (len < static_cast<size_t>(N) || !(c.sampleRate > 0.0) || !std::isfinite(c.sampleRate))
        return 0;

    const std::vector<float> window = hann(N);
    std::vector<float> buf(static_cast<size_t>(N));

    dsp::RealFft fft(N);
    const int bins = N / 2 + 1;
    std::vector<std::complex<float>> L(static_cast<size_t>(bins)), R(static_cast<size_t>(bins));
    int frames = 0;
    for (size_t start = 0; start + static_cast<size_t>(N) <= len; start += static_cast<size_t>(N / 2))
    {
        for (int k = 0; k < N; ++k)
            buf[static_cast<size_t>(k)] = soundSample(c.left[start + static_cast<size_t>(k)]) * window[static_cast<size_t>(k)];
        fft.forward(buf.data(), L.data());
        for (int k = 0; k < N; ++k)
            buf[static_cast<size_t>(k)] = soundSample(c.right[start + static_cast<size_t>(k)]) * window[static_cast<size_t>(k)];
        fft.forward(buf.data(), R.data());
        for (int b = 0; b < bins; ++b)
            perBin(b, L[static_cast<size_t>(b)], R[static_cast<size_t>(b)]);
        ++frames;
    }
    return frames;
}

double power(std::complex<float> z) noexcept
{
    const double re = z.real(), im = z.imag();
    return re * re + im * im;
}
} // namespace

void excessAt(const Capture& c, const float* hz, int n, float* out)
{
    for (int i = 0; i < n; ++i)
        out[i] = 0.0f;
    if (n < 1)
        return;

    const int N = frameSize(c);
    std::vector<double> P(static_cast<size_t>(N / 2 + 1), 0.0);
    const int frames = forEachFrame(c, N, [&P](int b, std::complex<float> l, std::complex<float> r) {
        P[static_cast<size_t>(b)] += power(l) + power(r);
    });
    if (frames == 0)
        return;

    const double u = std::max(1e-12 * *std::max_element(P.begin(), P.end()), 1e-30);
    const double binHz = c.sampleRate / N;
    constexpr double tone = 1.122462048309373;
    for (int i = 0; i < n; ++i)
    {
        double pos = static_cast<double>(hz[i]) / binHz;
        if (!std::isfinite(pos))
            pos = pos > 0.0 ? static_cast<double>(N / 2) : 0.0;
        const int ctr = static_cast<int>(std::clamp(std::round(pos), 2.0, static_cast<double>(N / 2 - 2)));
        double peak = 0.0;
        for (int b = ctr - 2; b <= ctr + 2; ++b)
            peak = std::max(peak, P[static_cast<size_t>(b)]);
        const int lo = std::max(static_cast<int>(ctr / tone), 1);
        const int hi = std::min(static_cast<int>(ctr * tone) + 1, N / 2);
        double mean = 0.0;
        for (int b = lo; b <= hi; ++b)
            mean += 10.0 * std::log10(u + P[static_cast<size_t>(b)]);
        mean /= (hi - lo + 1);
        out[i] = static_cast<float>(10.0 * std::log10(u + peak) - mean);
    }
}

void bandLevels(const Capture& c, float* out)
{
    for (int i = 0; i < kNumBands; ++i)
        out[i] = -100.0f;

    const int N = frameSize(c);
    std::vector<double> Q(static_cast<size_t>(N / 2 + 1), 0.0);
    const int frames = forEachFrame(c, N, [&Q](int b, std::complex<float> l, std::complex<float> r) {
        Q[static_cast<size_t>(b)] += power((l + r) * 0.5f) + power((l - r) * 0.5f);
    });
    if (frames == 0)
        return;

    std::vector<float> P(Q.size());
    for (size_t b = 0; b < Q.size(); ++b)
        P[b] = static_cast<float>(Q[b] / frames);

    const double sr = c.sampleRate;
    for (int i = 0; i < kNumBands; ++i)
    {
        const BandEdges e = bandEdges(i, N, sr);
        double sum = 0.0;
        for (int j = e.first; j <= e.last; ++j)
            sum += e.share(j) * static_cast<double>(P[static_cast<size_t>(j)]);
        out[i] = static_cast<float>(dsp::powerToDb(4.0 * sum / (static_cast<double>(N) * N * 0.375)));
    }
}

} // namespace lt
