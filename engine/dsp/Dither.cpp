#include "engine/dsp/Dither.h"

#include <algorithm>
#include <cmath>

namespace lt::dsp
{

void Dither::prepare(double fs, int)
{
    sampleRate = fs;
    reset();
}

void Dither::reset()
{
    silentRun = 0;
    std::fill(std::begin(errL), std::end(errL), 0.0);
    std::fill(std::begin(errR), std::end(errR), 0.0);
}

float Dither::quantise(float x, double* err, double q, bool shaped) noexcept
{
    double v = q * x;
    // Error feedback: the requantisation noise leaves as e[n] - 1.623 e[n-1] + 0.982 e[n-2] - 0.109 e[n-3].
    if (shaped)
        v -= 1.623 * err[0] - 0.982 * err[1] + 0.109 * err[2];
    err[2] = err[1];
    err[1] = err[0];
    const double u1 = draw();
    const double u2 = draw();
    const double r = std::clamp(std::floor(v + (u1 - u2) + 0.5), -q, q - 1.0);
    err[0] = std::clamp(r - v, -4.0, 4.0);
    return static_cast<float>(r / q);
}

void Dither::process(float* left, float* right, int n)
{
    const bool wide = params.bits != 0; // any value but 0 is 24-bit
    const double q = wide ? 8388608.0 : 32768.0;
    const int muteLength = static_cast<int>(sampleRate * 0.05);
    const bool shaped = params.shape == 1 && sampleRate < 50000.0;

    for (int i = 0; i < n; ++i)
    {
        if (std::abs(left[i]) < 1e-9f && std::abs(right[i]) < 1e-9f)
        {
            if (silentRun != muteLength)
                ++silentRun;
        }
        else
        {
            silentRun = 0;
        }

        if (silentRun == muteLength)
        {
            left[i] = right[i] = 0.0f;
            std::fill(std::begin(errL), std::end(errL), 0.0);
            std::fill(std::begin(errR), std::end(errR), 0.0);
            continue;
        }
        left[i] = quantise(left[i], errL, q, shaped);
        right[i] = quantise(right[i], errR, q, shaped);
    }
    meter.store(wide ? 24.0f : 16.0f, std::memory_order_release);
}

} // namespace lt::dsp
