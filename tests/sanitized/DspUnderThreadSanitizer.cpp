// The DSP's own code built under ThreadSanitizer (the rest of the program as
// usual): the program must start and run the wide paths. A path chosen by the
// loader (target_clones, an ifunc) is resolved before the sanitizer's runtime
// is up, and an instrumented resolver crashes every program at start-up,
// before main, which is how the documented sanitizer builds failed. Two
// threads run a Limiter, an oversampler and the strict true-peak reading side
// by side on their own data, so the sanitizer has work to watch; it exits with
// its own status on a report.

#include "engine/dsp/Limiter.h"
#include "engine/dsp/Meters.h"
#include "engine/dsp/Oversampler.h"

#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// A tone burst whose crests fall between samples, loud enough to limit.
std::vector<float> burst(int n, double rate)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        x[static_cast<size_t>(i)] = static_cast<float>(0.95 * std::sin(2.0 * kPi * 0.23 * rate * t + 0.4)
                                                       * std::sin(kPi * i / n));
    }
    return x;
}

// The work of one thread; false when a figure is impossible.
bool run(double rate)
{
    const int n = 48000;
    auto left = burst(n, rate), right = burst(n, rate);

    bool ok = true;
    for (const double r : { 48000.0, 96000.0, 192000.0 })
    {
        const double tp = lt::dsp::strictTruePeak(left.data(), n, 0, n, r);
        ok = ok && std::isfinite(tp) && tp >= 0.94 && tp < 1.5;
    }

    lt::dsp::Oversampler os;
    os.prepare(rate, 512);
    lt::dsp::Limiter limiter;
    limiter.params.gain = 12.0f;
    limiter.prepare(rate, 512);
    for (int at = 0; at + 512 <= n; at += 512)
    {
        const int m = os.up(left.data() + at, right.data() + at, 512);
        ok = ok && m == os.factor() * 512;
        os.down(left.data() + at, right.data() + at, 512);
        limiter.process(left.data() + at, right.data() + at, 512);
    }
    for (const float v : left)
        ok = ok && std::isfinite(v) && std::abs(v) < 1.5f;
    return ok;
}
} // namespace

int main()
{
    bool a = false, b = false;
    std::thread one([&a] { a = run(48000.0); });
    std::thread two([&b] { b = run(44100.0); });
    one.join();
    two.join();
    std::printf("DSP under ThreadSanitizer: started and ran the wide paths on two threads: %s\n",
                a && b ? "ok" : "impossible figures");
    return a && b ? 0 : 1;
}
