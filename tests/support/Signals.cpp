#include "support/Signals.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace lt::test
{

namespace
{
constexpr double kPi = 3.14159265358979323846;

void range(const Capture& c, double t0, double t1, size_t& from, size_t& to)
{
    const size_t n = c.left.size();
    from = std::min(n, static_cast<size_t>(std::max(t0, 0.0) * c.sampleRate + 0.5));
    to = t1 < 0.0 ? n : std::min(n, static_cast<size_t>(t1 * c.sampleRate + 0.5));
}
} // namespace

Capture silence(double fs, double seconds)
{
    Capture c;
    c.sampleRate = fs;
    const auto n = static_cast<size_t>(std::llround(seconds * fs));
    c.left.assign(n, 0.0f);
    c.right.assign(n, 0.0f);
    return c;
}

void addSine(Capture& c, double f, double a, bool left, bool right, double t0, double t1, double phase)
{
    size_t from = 0, to = 0;
    range(c, t0, t1, from, to);
    for (size_t i = from; i < to; ++i)
    {
        const auto v = static_cast<float>(a * std::sin(2.0 * kPi * f * static_cast<double>(i) / c.sampleRate + phase));
        if (left)
            c.left[i] += v;
        if (right)
            c.right[i] += v;
    }
}

void addNoise(Capture& c, double amplitude, std::uint32_t seed, bool same, double t0, double t1)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    size_t from = 0, to = 0;
    range(c, t0, t1, from, to);
    const auto a = static_cast<float>(amplitude);
    for (size_t i = from; i < to; ++i)
    {
        const float l = u(rng) * a;
        c.left[i] += l;
        c.right[i] += same ? l : u(rng) * a;
    }
}

void scaleDb(Capture& c, double db, double t0, double t1)
{
    size_t from = 0, to = 0;
    range(c, t0, t1, from, to);
    const auto g = static_cast<float>(std::pow(10.0, db / 20.0));
    for (size_t i = from; i < to; ++i)
    {
        c.left[i] *= g;
        c.right[i] *= g;
    }
}

void addKicks(Capture& c, double bpm, double f0, double amplitude, int every, double start, double end)
{
    const double fs = c.sampleRate;
    const double beat = 60.0 / bpm;
    const double stop = end < 0.0 ? static_cast<double>(c.left.size()) / fs : end;
    const auto len = static_cast<size_t>(0.35 * fs);
    int index = 0;
    for (double t = start; t < stop; t += beat, ++index)
    {
        if (index % every != 0)
            continue;
        const auto s0 = static_cast<size_t>(t * fs + 0.5);
        double phase = 0.0;
        for (size_t i = 0; i < len && s0 + i < c.left.size(); ++i)
        {
            const double tt = static_cast<double>(i) / fs;
            const double f = f0 + 100.0 * std::exp(-tt / 0.015);
            phase += 2.0 * kPi * f / fs;
            const auto v = static_cast<float>(amplitude * std::exp(-tt / 0.12) * std::sin(phase));
            c.left[s0 + i] += v;
            c.right[s0 + i] += v;
        }
    }
}

} // namespace lt::test
