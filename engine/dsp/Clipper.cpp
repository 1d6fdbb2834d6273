#include "engine/dsp/Clipper.h"
#include "engine/dsp/Oversampler.h"

#include <algorithm>
#include <cmath>

namespace lt::dsp
{

Clipper::Clipper() = default;
Clipper::~Clipper() = default;

void Clipper::prepare(double newRate, int maxBlock)
{
    sampleRate = newRate;
    blockMax = std::max(maxBlock, 16);
    oversampler.prepare(sampleRate, blockMax);
    factor = oversampler.factor();
    latencySamples = oversampler.latency();
    ceiling.coef = softness.coef = drive.coef = smoothCoef(0.02, sampleRate * factor);
    reset();
}

void Clipper::reset()
{
    oversampler.reset();
    ceiling.target = dbToGain(params.ceil);
    softness.target = params.soft / 100.0;
    drive.target = dbToGain(params.drive);
    ceiling.snap();
    softness.snap();
    drive.snap();
    tickCount = 0;
    tickDepth = 0.0f;
    clipHits = 0.0;
    clipSamples = 0.0;
    depthRing.fill(0.0f);
}

void Clipper::process(float* left, float* right, int n)
{
    ceiling.target = dbToGain(params.ceil);
    softness.target = params.soft / 100.0;
    drive.target = dbToGain(params.drive);

    float* io[2] = { left, right };
    const int tickLength = publishPeriod(sampleRate, 0.01);
    // Depths are compared as ratios (input over output magnitude) and taken
    // to dB once per tick and once per call.
    double tickRatio = 1.0, callRatio = 1.0;
    const auto flushTick = [&] {
        if (tickRatio > 1.0)
            tickDepth = std::max(tickDepth, static_cast<float>(gainToDb(tickRatio)));
        tickRatio = 1.0;
    };

    for (int start = 0; start < n; start += blockMax)
    {
        const int m = std::min(blockMax, n - start);
        const int count = oversampler.up(io[0] + start, io[1] + start, m);
        float* u[2] = { oversampler.oversampled(0), oversampler.oversampled(1) };
        for (int j = 0; j < count; ++j)
        {
            const double c = ceiling.step();
            const double s = std::clamp(softness.step(), 0.0, 1.0);
            const double g = drive.step();
            const double k = c * (1.0 - 0.5 * s);
            const double d = c - k;
            const double t = k;
            for (int q = 0; q < 2; ++q)
            {
                const double e = g * u[q][j];
                const double a = std::abs(e);
                double y = e;
                if (a > k)
                {
                    const double mag = d < 1e-9 ? c : k + d * std::tanh((a - k) / d);
                    y = e < 0.0 ? -mag : mag;
                }
                if (a > t)
                {
                    clipHits += 1.0;
                    const double ratio = a / std::max(std::abs(y), 1e-9);
                    tickRatio = std::max(tickRatio, ratio);
                    callRatio = std::max(callRatio, ratio);
                }
                u[q][j] = static_cast<float>(y);
            }
            clipSamples += 2.0;
            if ((j + 1) % factor == 0 && ++tickCount >= tickLength)
            {
                flushTick();
                depthRing.push(tickDepth);
                tickCount = 0;
                tickDepth = 0.0f;
            }
        }
        oversampler.down(io[0] + start, io[1] + start, m);
    }

    flushTick();
    const double callDepth = callRatio > 1.0 ? gainToDb(callRatio) : 0.0;
    meter.store(static_cast<float>(-callDepth), std::memory_order_release);
}

} // namespace lt::dsp
