#pragma once
// A deterministic sparse mix: a kick on about half of the beats, a sub-bass
// note under some of them, a few faint hats, nearly mono, with digital
// silence before and after the music when asked. Mostly low end and gaps:
// the kind of mix whose measurement sits close to its own thresholds.

#include "analysis/Capture.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace lt::test
{

struct SparseOptions
{
    double seconds = 40.0;     // of music
    double sampleRate = 44100.0;
    float bpm = 96.0f;
    unsigned seed = 6;
    double leadSilence = 0.0;  // s of digital silence before the music
    double tailSilence = 0.0;  // s after it
};

inline Capture sparseMix(const SparseOptions& o = {})
{
    constexpr double twoPi = 6.283185307179586;
    const double sr = o.sampleRate;
    const auto lead = static_cast<size_t>(o.leadSilence * sr);
    const auto music = static_cast<size_t>(o.seconds * sr);
    const auto tail = static_cast<size_t>(o.tailSilence * sr);
    Capture c;
    c.sampleRate = sr;
    c.tempo = 0.0f; // no host tempo: the analysis finds it
    c.left.assign(lead + music + tail, 0.0f);
    c.right.assign(lead + music + tail, 0.0f);

    std::mt19937 rng(o.seed);
    std::uniform_real_distribution<float> uni(0.0f, 1.0f);
    const double beat = 60.0 / o.bpm;
    const int beats = static_cast<int>(o.seconds / beat) + 1;
    std::vector<char> kick(static_cast<size_t>(beats)), sub(static_cast<size_t>(beats));
    for (int b = 0; b < beats; ++b)
    {
        kick[static_cast<size_t>(b)] = uni(rng) < 0.55f;
        sub[static_cast<size_t>(b)] = uni(rng) < 0.4f;
    }
    double phase = 0.0;
    for (size_t i = 0; i < music; ++i)
    {
        const double t = static_cast<double>(i) / sr;
        const int b = static_cast<int>(t / beat);
        const double in = t - b * beat;
        double x = 0.0;
        // Kick: 105 Hz falling to 45 Hz.
        if (kick[static_cast<size_t>(b)])
            x += 0.8 * std::exp(-in * 14.0)
                 * std::sin(twoPi * (45.0 * in + 60.0 / 25.0 * (1.0 - std::exp(-in * 25.0))));
        // Sub bass: 36, 42 or 48 Hz, eight beats each.
        phase += twoPi * (36.0 + 6.0 * ((b / 8) % 3)) / sr;
        if (sub[static_cast<size_t>(b)])
            x += 0.45 * std::min(1.0, in * 80.0) * std::exp(-in * 1.2) * std::sin(phase);
        const double hat = std::fmod(t, beat / 2) < 0.01 && uni(rng) < 0.3f ? 0.02 * (uni(rng) - 0.5) : 0.0;
        c.left[lead + i] = static_cast<float>(x + hat);
        c.right[lead + i] = static_cast<float>(0.98 * x + hat);
    }
    c.whole = o.seconds >= 60.0;
    return c;
}

} // namespace lt::test
