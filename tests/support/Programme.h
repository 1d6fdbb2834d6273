#pragma once
// A synthetic dance programme for renderer and gain-search tests and
// benchmarks: four-on-the-floor kick, bass, chords and hats, with a quieter
// break, optionally band-limited at 16 kHz like a finished mix.

#include "analysis/Capture.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace lt::test
{

inline Capture programme(double seconds, double rate, float level, unsigned seed = 7, bool bandLimited = false)
{
    constexpr double pi = 3.14159265358979323846;
    Capture a;
    a.sampleRate = rate;
    const int n = static_cast<int>(seconds * rate);
    a.left.resize(static_cast<size_t>(n));
    a.right.resize(static_cast<size_t>(n));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const double beat = 60.0 / 124.0;
    float hatL = 0.0f, hatR = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double inBeat = std::fmod(t, beat);
        const double kick = std::sin(2 * pi * (50.0 * inBeat + 60.0 * (1 - std::exp(-inBeat * 30)) / 30))
                            * std::exp(-inBeat * 9.0);
        const double bass = 0.45 * std::sin(2 * pi * 55.0 * t) * (inBeat > beat * 0.5 ? 1.0 : 0.3);
        const double chord = 0.18
                             * (std::sin(2 * pi * 220.0 * t) + std::sin(2 * pi * 277.2 * t + 0.5)
                                + std::sin(2 * pi * 329.6 * t + 1.0));
        const double hatEnv = std::exp(-std::fmod(t + beat / 2, beat) * 60.0);
        hatL = 0.6f * hatL + noise(rng);
        hatR = 0.6f * hatR + noise(rng);
        const double section = (t > seconds * 0.45 && t < seconds * 0.6) ? 0.35 : 1.0; // the break
        const double mono = kick + bass;
        a.left[static_cast<size_t>(i)] =
            static_cast<float>(level * section * (mono + chord + 0.25 * hatEnv * (hatL - 0.5f * hatR)));
        a.right[static_cast<size_t>(i)] =
            static_cast<float>(level * section * (mono + 0.9 * chord + 0.25 * hatEnv * (hatR - 0.5f * hatL)));
    }
    if (!bandLimited)
        return a;

    // Windowed-sinc low-pass at 16 kHz, 127 taps, unity gain at DC.
    constexpr int taps = 127;
    constexpr int half = (taps - 1) / 2;
    std::vector<double> h(taps);
    double sum = 0.0;
    const double fc = 16000.0 / rate;
    for (int k = 0; k < taps; ++k)
    {
        const double x = k - half;
        const double sinc = x == 0.0 ? 2 * fc : std::sin(2 * pi * fc * x) / (pi * x);
        h[static_cast<size_t>(k)] = sinc * (0.5 - 0.5 * std::cos(2 * pi * k / (taps - 1)));
        sum += h[static_cast<size_t>(k)];
    }
    for (auto* ch : { &a.left, &a.right })
    {
        std::vector<float> y(ch->size());
        for (int i = 0; i < n; ++i)
        {
            double acc = 0.0;
            for (int k = std::max(0, i + half - n + 1); k < taps && i - k + half >= 0; ++k)
                acc += h[static_cast<size_t>(k)] * (*ch)[static_cast<size_t>(i - k + half)];
            y[static_cast<size_t>(i)] = static_cast<float>(acc / sum);
        }
        *ch = std::move(y);
    }
    return a;
}

} // namespace lt::test
