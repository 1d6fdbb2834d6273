#include "engine/dsp/Clipper.h"
#include "support/ModuleKit.h"
#include "support/OversamplerRef.h"

#include <gtest/gtest.h>

using lt::dsp::Clipper;
using namespace lt::test;

namespace
{
lt::ClP settings(float ceil, float soft, float drive)
{
    lt::ClP p;
    p.ceil = ceil;
    p.soft = soft;
    p.drive = drive;
    return p;
}
} // namespace

// Below the knee the clipper is the oversampler and the drive: the signal
// comes out delayed by the reported latency and raised by the drive, within
// the oversampler's ripple, and nothing is counted.
TEST(Clipper, BelowTheKneeItPassesTheSignalDelayed)
{
    struct Case
    {
        double rate;
        float ceil, soft, drive;
        double level; // sine peak in dBFS
    };
    const Case cases[] = { { 48000, 0, 0, 0, -0.5 },   { 44100, -1, 0, 0, -6 },   { 96000, -3, 0, 0, -4 },
                           { 48000, -1, 40, 0, -3.5 }, { 48000, -1, 100, 0, -7.5 }, { 48000, 0, 40, 12, -30 } };
    for (const auto& c : cases)
    {
        Clipper k;
        k.params = settings(c.ceil, c.soft, c.drive);
        k.prepare(c.rate, 512);
        const int L = k.latency();
        EXPECT_EQ(L, c.rate <= 50000 ? 61 : 49);
        const double ripple = responseOf(oversamplerImpulse(c.rate, 8192).ir, c.rate).worst(20.0, 20000.0);

        const int n = static_cast<int>(c.rate * 0.25);
        const double amp = std::pow(10.0, c.level / 20.0), gain = std::pow(10.0, c.drive / 20.0);
        for (double f : { 100.0, 1000.0, 8000.0 })
        {
            auto in = sine(n, f, c.rate, amp);
            auto l = in, r = in;
            runModule(k, l, r, 480);
            // Every tone keeps its level within the ripple.
            const int w = static_cast<int>(c.rate * 0.1), at = n - w;
            const double change = dbOf(toneAmplitude(l.data() + at, w, f, c.rate) / (gain * amp));
            EXPECT_LE(std::abs(change), ripple + 1e-3) << c.rate << " ceil " << c.ceil << " soft " << c.soft << " at " << f;
            // Up to 1 kHz the waveform is the delayed, driven input (the
            // oversampler's fractional-delay all-pass turns the phase of higher
            // tones by a few degrees).
            if (f <= 1000.0)
            {
                double err = 0.0;
                for (int i = n / 2; i < n; ++i)
                    err = std::max(err, std::abs(l[static_cast<size_t>(i)] - gain * in[static_cast<size_t>(i - L)]));
                EXPECT_LT(err, 0.003 * amp * gain) << c.rate << " ceil " << c.ceil << " soft " << c.soft << " at " << f;
            }
            EXPECT_EQ(l, r);
            k.reset();
        }
        EXPECT_EQ(k.clipHits, 0.0);
        EXPECT_EQ(k.meter.load(), 0.0f);
    }
}

// The knee starts at ceiling x (1 - soft / 2): soft 100 bends 6 dB under the
// ceiling, soft 0 clips hard at the ceiling. A slow sine's depth at its peak
// is the curve's: 20 log10(|e| / |y|) with y = k + d tanh((|e| - k) / d).
TEST(Clipper, KneeStartsAtHalfTheSoftnessUnderTheCeiling)
{
    struct Case
    {
        float soft;
        double peakOverCeiling; // dB
        bool counted;
    };
    const Case cases[] = { { 100, -6.3, false }, { 100, -5.7, true }, { 100, 0, true },  { 100, 6, true },
                           { 0, -0.3, false },   { 0, 3, true },      { 50, -2.7, false }, { 50, -2.3, true } };
    const double rate = 48000.0;
    const float ceil = -2.0f;
    for (const auto& c : cases)
    {
        Clipper k;
        k.params = settings(ceil, c.soft, 0.0f);
        k.prepare(rate, 512);
        const double ceiling = std::pow(10.0, ceil / 20.0);
        const double e = ceiling * std::pow(10.0, c.peakOverCeiling / 20.0);
        auto l = sine(9600, 50.0, rate, e), r = l;
        runModule(k, l, r, 512);

        const double knee = ceiling * (1.0 - 0.5 * c.soft / 100.0), width = ceiling - knee;
        double depth = 0.0;
        if (e > knee)
            depth = dbOf(e / (width < 1e-9 ? ceiling : knee + width * std::tanh((e - knee) / width)));
        EXPECT_EQ(k.clipHits > 0.0, c.counted) << c.soft << " " << c.peakOverCeiling;
        EXPECT_NEAR(-k.meter.load(), depth, 0.02) << c.soft << " " << c.peakOverCeiling;
        EXPECT_EQ(k.clipSamples, 2.0 * 4 * 9600);
        if (c.counted && c.peakOverCeiling < -5.0)
        {
            EXPECT_LT(depth, 0.1);
        }
    }
}

// The depth ring takes one value per 10 ms of input whatever the call sizes;
// reset clears its values and keeps its position. A call of 0 samples leaves
// everything alone and reads -0.
TEST(Clipper, DepthRingTicksEvery10Milliseconds)
{
    struct Case
    {
        double rate;
        int chunk;
    };
    for (const Case c : { Case { 48000, 512 }, Case { 48000, 1 }, Case { 44100, 37 }, Case { 96000, 1000 } })
    {
        Clipper k;
        k.params = settings(-6.0f, 40.0f, 6.0f);
        k.prepare(c.rate, 512);
        const int tick = static_cast<int>(c.rate * 0.01);
        const int n = tick * 25 + tick / 2;
        auto l = sine(n, 200.0, c.rate, 0.9), r = l;
        runModule(k, l, r, c.chunk);
        EXPECT_EQ(k.depthRing.pos.load(), 25) << c.rate << " " << c.chunk;
        const auto ring = k.depthRing.read();
        for (int i = 400 - 25 + 1; i < 400; ++i) // the first tick holds the sine's start
            EXPECT_NEAR(ring[static_cast<size_t>(i)], ring[399], 0.05) << c.rate << " " << c.chunk;
        EXPECT_GT(ring[399], 3.0f);

        const double hits = k.clipHits;
        const float meter = k.meter.load();
        k.process(l.data(), r.data(), 0);
        EXPECT_EQ(k.meter.load(), 0.0f);
        EXPECT_TRUE(std::signbit(k.meter.load()));
        EXPECT_EQ(k.clipHits, hits);
        EXPECT_EQ(k.depthRing.pos.load(), 25);
        EXPECT_LT(meter, -3.0f);

        k.reset();
        EXPECT_EQ(k.depthRing.pos.load(), 25);
        EXPECT_EQ(k.depthRing.read()[399], 0.0f);
        EXPECT_EQ(k.clipHits, 0.0);
    }
}
