#pragma once
// Steady noise with a chosen long-term tonal balance: its third-octave band
// levels follow a given curve (up to one constant), for tests of the tonal
// decisions. The same in both channels unless a side share is asked for.

#include "analysis/Capture.h"
#include "analysis/Standards.h"
#include "engine/dsp/Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace lt::test
{

// levels: dB per kBandHz band; between band centres the curve runs straight on
// a log-frequency scale, beyond the ends it stays flat. The noise's RMS is
// rmsDb dBFS per channel.
inline Capture shapedNoise(const float levels[kNumBands], double seconds, double rate, unsigned seed = 5,
                           float rmsDb = -20.0f)
{
    constexpr double twoPi = 6.283185307179586;
    const auto n = static_cast<size_t>(seconds * rate);
    int N = 2;
    while (static_cast<size_t>(N) < n)
        N *= 2;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> phase(0.0, twoPi);
    std::vector<std::complex<double>> bins(static_cast<size_t>(N / 2 + 1));
    const auto levelAt = [&levels](double f) {
        if (f <= kBandHz[0])
            return static_cast<double>(levels[0]);
        for (int i = 1; i < kNumBands; ++i)
            if (f <= kBandHz[i])
            {
                const double t = std::log2(f / kBandHz[i - 1]) / std::log2(kBandHz[i] / kBandHz[i - 1]);
                return levels[i - 1] + t * (levels[i] - levels[i - 1]);
            }
        return static_cast<double>(levels[kNumBands - 1]);
    };
    for (size_t k = 1; k < bins.size(); ++k)
    {
        const double f = static_cast<double>(k) * rate / N;
        // Power per bin falling as 1/f keeps a flat curve flat per third of an octave.
        const double a = std::pow(10.0, levelAt(f) / 20.0) / std::sqrt(f);
        bins[k] = std::polar(a, phase(rng));
    }
    std::vector<double> x(static_cast<size_t>(N));
    dsp::RealFft fft(N);
    fft.inverse(bins.data(), x.data());
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += x[i] * x[i];
    const double scale = std::pow(10.0, rmsDb / 20.0) / std::sqrt(std::max(sum / static_cast<double>(n), 1e-30));
    Capture c;
    c.sampleRate = rate;
    c.whole = true;
    c.left.resize(n);
    for (size_t i = 0; i < n; ++i)
        c.left[i] = static_cast<float>(x[i] * scale);
    c.right = c.left;
    return c;
}

} // namespace lt::test
