#include "support/Ebur128Oracle.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lt::test
{

namespace
{
ebur128_state* feed(const float* left, const float* right, std::size_t n, unsigned sampleRate, int mode)
{
    ebur128_state* st = ebur128_init(2, sampleRate, mode);
    std::vector<float> frames(2 * 65536);
    for (std::size_t i = 0; i < n; i += 65536)
    {
        const std::size_t len = std::min<std::size_t>(65536, n - i);
        for (std::size_t k = 0; k < len; ++k)
        {
            frames[2 * k] = left[i + k];
            frames[2 * k + 1] = right[i + k];
        }
        ebur128_add_frames_float(st, frames.data(), len);
    }
    return st;
}
} // namespace

double ebuIntegrated(const float* left, const float* right, std::size_t n, unsigned sampleRate)
{
    ebur128_state* st = feed(left, right, n, sampleRate, EBUR128_MODE_I);
    double out = -HUGE_VAL;
    ebur128_loudness_global(st, &out);
    ebur128_destroy(&st);
    return out;
}

double ebuTruePeakDb(const float* left, const float* right, std::size_t n, unsigned sampleRate)
{
    ebur128_state* st = feed(left, right, n, sampleRate, EBUR128_MODE_TRUE_PEAK);
    double l = 0.0, r = 0.0;
    ebur128_true_peak(st, 0, &l);
    ebur128_true_peak(st, 1, &r);
    ebur128_destroy(&st);
    return 20.0 * std::log10(std::max({ l, r, 1e-12 }));
}

} // namespace lt::test
