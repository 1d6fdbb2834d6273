#pragma once
// Test signals synthesised in the tests, and an independent band-limited peak
// reference (16x oversampling by zero-padding its spectrum).

#include "engine/dsp/Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

namespace lt::sig
{

constexpr double kPi = 3.14159265358979323846;

struct Stereo
{
    std::vector<float> l, r;

    Stereo() = default;
    explicit Stereo(size_t n) : l(n, 0.0f), r(n, 0.0f) {}
    int size() const { return static_cast<int>(l.size()); }
    void append(const Stereo& o)
    {
        l.insert(l.end(), o.l.begin(), o.l.end());
        r.insert(r.end(), o.r.begin(), o.r.end());
    }
    void scale(double g)
    {
        for (auto* ch : { &l, &r })
            for (auto& x : *ch)
                x = static_cast<float>(x * g);
    }
};

inline double dbToGain(double db) { return std::pow(10.0, db / 20.0); }
inline double gainToDb(double g) { return 20.0 * std::log10(std::max(g, 1e-12)); }

// Sine in both channels: amplitude, start phase in degrees, linear fades in and out.
inline Stereo sine(double fs, double hz, double amplitude, double seconds, double phaseDeg = 0.0, double fadeSec = 0.0)
{
    const auto n = static_cast<size_t>(std::llround(seconds * fs));
    Stereo s(n);
    const auto fade = static_cast<double>(std::llround(fadeSec * fs));
    for (size_t i = 0; i < n; ++i)
    {
        double env = 1.0;
        if (fade > 0.0)
            env = std::min({ 1.0, (static_cast<double>(i) + 1.0) / fade, static_cast<double>(n - i) / fade });
        const double v = amplitude * env * std::sin(2.0 * kPi * hz * static_cast<double>(i) / fs + phaseDeg * kPi / 180.0);
        s.l[i] = s.r[i] = static_cast<float>(v);
    }
    return s;
}

// Sine segments of alternating levels (dBFS peak), phase continuous.
inline Stereo sineSegments(double fs, double hz, const std::vector<std::pair<double, double>>& levelAndSeconds)
{
    Stereo s;
    size_t i = 0;
    for (const auto& [db, sec] : levelAndSeconds)
    {
        const auto n = static_cast<size_t>(std::llround(sec * fs));
        const double a = dbToGain(db);
        for (size_t k = 0; k < n; ++k, ++i)
        {
            const auto v = static_cast<float>(a * std::sin(2.0 * kPi * hz * static_cast<double>(i) / fs));
            s.l.push_back(v);
            s.r.push_back(v);
        }
    }
    return s;
}

// Independent white noise in both channels, uniform in [-amplitude, amplitude].
inline Stereo noise(double fs, double seconds, double amplitude, unsigned seed)
{
    const auto n = static_cast<size_t>(std::llround(seconds * fs));
    Stereo s(n);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (size_t i = 0; i < n; ++i)
    {
        s.l[i] = static_cast<float>(amplitude * u(rng));
        s.r[i] = static_cast<float>(amplitude * u(rng));
    }
    return s;
}

// A minor chord with harmonics, struck every 2 s and decaying; left and right voiced apart.
inline Stereo decayingChord(double fs, double seconds)
{
    const auto n = static_cast<size_t>(std::llround(seconds * fs));
    Stereo s(n);
    const double notes[] = { 220.0, 261.63, 329.63, 440.0 };
    const auto period = static_cast<size_t>(2.0 * fs);
    for (size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i % period) / fs;
        const double env = std::exp(-t / 0.35);
        double l = 0.0, r = 0.0;
        for (int k = 0; k < 4; ++k)
            for (int h = 1; h <= 4; ++h)
            {
                const double v = std::sin(2.0 * kPi * notes[k] * h * static_cast<double>(i) / fs + k) / (h * h);
                (k % 2 == 0 ? l : r) += 0.7 * v;
                (k % 2 == 0 ? r : l) += 0.3 * v;
            }
        s.l[i] = static_cast<float>(0.12 * env * l);
        s.r[i] = static_cast<float>(0.12 * env * r);
    }
    return s;
}

// Kick, snare and hats at 124 BPM, driven hard and clipped at full scale.
inline Stereo clippedDrums(double fs, double seconds, double driveDb = 12.0)
{
    const auto n = static_cast<size_t>(std::llround(seconds * fs));
    Stereo s(n);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const double beat = 60.0 / 124.0;
    const double drive = dbToGain(driveDb);
    double hatState = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / fs;
        const double inBeat = std::fmod(t, beat);
        const int beatIndex = static_cast<int>(t / beat);
        // Kick: a pitch sweep from 150 to 45 Hz.
        const double kickPhase = 2.0 * kPi * (45.0 * inBeat + 105.0 * 0.03 * (1.0 - std::exp(-inBeat / 0.03)));
        double x = 0.8 * std::exp(-inBeat / 0.18) * std::sin(kickPhase);
        // Snare on beats 2 and 4.
        if (beatIndex % 2 == 1)
            x += 0.5 * std::exp(-inBeat / 0.09) * (0.6 * u(rng) + 0.4 * std::sin(2.0 * kPi * 190.0 * inBeat));
        // Hats on the off-beats: high-passed noise.
        const double inHalf = std::fmod(t + beat / 2.0, beat);
        const double w = u(rng);
        const double hat = w - hatState;
        hatState = w;
        const double hats = 0.25 * std::exp(-inHalf / 0.03) * hat;
        const double l = std::clamp(drive * (x + hats), -1.0, 1.0);
        const double r = std::clamp(drive * (x + 0.6 * hats), -1.0, 1.0);
        s.l[i] = static_cast<float>(l);
        s.r[i] = static_cast<float>(r);
    }
    return s;
}

// Square wave in both channels, full steps between +-amplitude (not band-limited).
inline Stereo square(double fs, double hz, double amplitude, double seconds)
{
    const auto n = static_cast<size_t>(std::llround(seconds * fs));
    Stereo s(n);
    for (size_t i = 0; i < n; ++i)
    {
        const double ph = std::fmod(hz * static_cast<double>(i) / fs, 1.0);
        s.l[i] = s.r[i] = static_cast<float>(ph < 0.5 ? amplitude : -amplitude);
    }
    return s;
}

// Removes everything above hz (brick-wall, through the whole signal's spectrum).
inline Stereo lowpass(Stereo s, double fs, double hz)
{
    for (auto* ch : { &s.l, &s.r })
    {
        int n = 1024;
        while (n < static_cast<int>(ch->size()) + 4096)
            n *= 2;
        dsp::RealFft fft(n);
        std::vector<double> x(static_cast<size_t>(n), 0.0);
        std::copy(ch->begin(), ch->end(), x.begin() + 2048);
        std::vector<std::complex<double>> X(static_cast<size_t>(n / 2 + 1));
        fft.forward(x.data(), X.data());
        for (int k = 0; k <= n / 2; ++k)
            if (k > hz / fs * n)
                X[static_cast<size_t>(k)] = 0.0;
        fft.inverse(X.data(), x.data());
        for (size_t i = 0; i < ch->size(); ++i)
            (*ch)[i] = static_cast<float>(x[i + 2048]);
    }
    return s;
}

// Largest magnitude of the band-limited signal through the samples of x
// (ideal interpolation by zero-padding its spectrum) at 16x oversampling.
// Works in segments of 12 288 samples with 2048 samples of context each side.
inline double referencePeak(const std::vector<float>& x)
{
    constexpr int kFactor = 16, kGuard = 2048, kN = 16384, kStep = kN - 2 * kGuard;
    static dsp::RealFft small(kN), large(kN * kFactor);
    std::vector<double> in(kN), out(static_cast<size_t>(kN * kFactor));
    std::vector<std::complex<double>> spec(kN / 2 + 1), wide(static_cast<size_t>(kN * kFactor / 2 + 1));
    const int total = static_cast<int>(x.size());
    double peak = 0.0;
    for (int start = 0; start < total; start += kStep)
    {
        for (int k = 0; k < kN; ++k)
        {
            const int i = start - kGuard + k;
            in[static_cast<size_t>(k)] = i >= 0 && i < total ? x[static_cast<size_t>(i)] : 0.0;
        }
        small.forward(in.data(), spec.data());
        std::fill(wide.begin(), wide.end(), std::complex<double>());
        for (int k = 0; k < kN / 2; ++k)
            wide[static_cast<size_t>(k)] = spec[static_cast<size_t>(k)];
        wide[kN / 2] = 0.5 * spec[kN / 2];
        large.inverse(wide.data(), out.data());
        // Only the segment's own interval (plus the step to the next sample) counts.
        const int last = std::min(kStep, total - start);
        for (int k = kGuard * kFactor; k < (kGuard + last) * kFactor; ++k)
            peak = std::max(peak, std::abs(out[static_cast<size_t>(k)]));
    }
    return peak * kFactor;
}

inline double referencePeak(const Stereo& s)
{
    return std::max(referencePeak(s.l), referencePeak(s.r));
}

inline double samplePeak(const Stereo& s, int from = 0)
{
    double p = 0.0;
    for (int i = from; i < s.size(); ++i)
        p = std::max({ p, static_cast<double>(std::abs(s.l[static_cast<size_t>(i)])),
                       static_cast<double>(std::abs(s.r[static_cast<size_t>(i)])) });
    return p;
}

} // namespace lt::sig
