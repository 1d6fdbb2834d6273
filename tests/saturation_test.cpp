#include "engine/dsp/Saturation.h"
#include "support/ModuleKit.h"
#include "support/OversamplerRef.h"

#include <gtest/gtest.h>

#include <complex>
#include <iostream>
#include <random>

using lt::dsp::Saturation;
using namespace lt::test;

namespace
{
lt::SaP settings(int type, float drive, float mix, float x = 20.0f, float trim = 0.0f, float tone = 0.0f)
{
    lt::SaP p;
    p.type = type;
    p.drive = drive;
    p.mix = mix;
    p.x = x;
    p.trim = trim;
    p.tone = tone;
    return p;
}

const char* typeName(int t)
{
    return t == 0 ? "Tape" : (t == 1 ? "Tube" : "Transformer");
}
} // namespace

// 4x oversampling up to 50 kHz, 2x above; the latency is the oversampler's,
// rounded: 61 samples at 4x and 49 at 2x with this framework's filters.
TEST(Saturation, LatencyIsTheOversamplers)
{
    struct Case
    {
        double rate;
        int factor, latency;
    };
    for (const Case c : { Case { 44100, 4, 61 }, Case { 48000, 4, 61 }, Case { 50000, 4, 61 }, Case { 88200, 2, 49 },
                          Case { 96000, 2, 49 }, Case { 192000, 2, 49 } })
    {
        Saturation s;
        s.prepare(c.rate, 512);
        EXPECT_EQ(s.factor, c.factor) << c.rate;
        EXPECT_EQ(s.latency(), c.latency) << c.rate;
        EXPECT_EQ(oversamplerImpulse(c.rate, 64).latency, c.latency) << c.rate;
    }
}

// With mix 0 the band above the crossover meets only exact emphasis and
// de-emphasis, the oversampler, and the colour of its curve (the DC blocker of
// Tape and Tube, Tape's +0.8 dB head bump at 55 Hz). The module's response is
// that colour within the bare oversampler's ripple, and its phase is the
// crossover's all-pass delayed by the reported latency. Trim scales the band
// above the crossover only.
TEST(Saturation, MixZeroIsTransparentWithinTheOversamplersRipple)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto ref = oversamplerImpulse(rate, 16384);
        const auto refResp = responseOf(ref.ir, rate);
        const double ripple = refResp.worst(20.0, 20000.0);
        std::cout << "oversampler ripple 20 Hz..20 kHz at " << rate << " Hz: " << ripple << " dB\n";
        EXPECT_LT(ripple, 0.1);

        for (int type = 0; type < 3; ++type)
            for (float tone : { 0.0f, 100.0f })
            {
                Saturation s;
                s.params = settings(type, 12.0f, 0.0f, 20.0f, 0.0f, tone);
                s.prepare(rate, 512);
                const auto ir = impulseThrough(s, 16384, 1.0f, 1.0f).left;
                lt::dsp::BQ colour[2];
                int sections = 0;
                if (type != 2)
                    colour[sections++] = lt::dsp::designHighPass1(7.0, rate);
                if (type == 0)
                    colour[sections++] = lt::dsp::designBell(55.0, 0.9, 0.8, rate);
                const auto resp = responseOf(ir, rate);
                double worst = 0.0;
                for (int b = 0; b <= resp.size / 2; ++b)
                {
                    const double f = b * rate / resp.size;
                    if (f >= 100.0 && f <= 20000.0)
                        worst = std::max(worst, std::abs(resp.db[static_cast<size_t>(b)]
                                                         - lt::dsp::cascadeDb(colour, sections, f, rate)));
                }
                EXPECT_LE(worst, ripple + 0.002) << rate << " " << typeName(type) << " tone " << tone;

                if (type != 2)
                    continue;
                // Transformer: nothing but the oversampler, so the phase is the
                // LR4 all-pass at 20 Hz delayed by the latency (one sample off
                // would miss by 0.026 at 200 Hz).
                for (double f : { 200.0, 1000.0 })
                {
                    std::complex<double> h = 0.0;
                    const double w = 2.0 * kPi * f / rate;
                    for (size_t i = 0; i < ir.size(); ++i)
                        h += static_cast<double>(ir[i]) * std::polar(1.0, -w * static_cast<double>(i));
                    const double W = std::tan(kPi * f / rate) / std::tan(kPi * 20.0 / rate);
                    const std::complex<double> s1(0.0, W);
                    const auto ap = (s1 * s1 - std::sqrt(2.0) * s1 + 1.0) / (s1 * s1 + std::sqrt(2.0) * s1 + 1.0);
                    const auto want = ap * std::polar(1.0, -w * s.latency());
                    EXPECT_LT(std::abs(h - want), 0.003) << rate << " at " << f;
                }
            }
    }

    // Trim -6 dB with the crossover at 400 Hz: 5 kHz drops 6 dB, 50 Hz stays.
    Saturation s;
    s.params = settings(2, 12.0f, 0.0f, 400.0f, -6.0f);
    s.prepare(48000.0, 512);
    const auto ir = impulseThrough(s, 16384, 1.0f, 1.0f).left;
    EXPECT_NEAR(responseDbAt(ir, 5000.0, 48000.0), -6.0, 0.02);
    EXPECT_NEAR(responseDbAt(ir, 50.0, 48000.0), 0.0, 0.02);
}

// Each curve has slope 1 at zero: a quiet signal comes out the same at any
// drive, and the same as with the curve mixed out.
TEST(Saturation, LowLevelResponseIsIndependentOfDrive)
{
    std::mt19937 rng(9);
    std::normal_distribution<float> g(0.0f, 1e-4f);
    std::vector<float> in(24000);
    for (auto& v : in)
        v = g(rng);
    auto run = [&](int type, float drive, float mix)
    {
        Saturation s;
        s.params = settings(type, drive, mix, 150.0f, 0.0f, 30.0f);
        s.prepare(48000.0, 512);
        auto l = in, r = in;
        runModule(s, l, r, 512);
        return l;
    };
    for (int type = 0; type < 3; ++type)
    {
        const auto linear = run(type, 0.0f, 0.0f);
        const double level = rms(linear.data(), static_cast<int>(linear.size()));
        for (float drive : { 0.0f, 12.0f, 24.0f })
        {
            const auto got = run(type, drive, 100.0f);
            std::vector<float> diff(got.size());
            for (size_t i = 0; i < got.size(); ++i)
                diff[i] = got[i] - linear[i];
            EXPECT_LT(rms(diff.data(), static_cast<int>(diff.size())) / level, 1e-3) << typeName(type) << " " << drive;
        }
    }
}

// Tube bends its two half-waves differently (even harmonics); Transformer is
// symmetric (odd harmonics only). The level driven into the curve is
// reported as outDb.
TEST(Saturation, TubeMakesEvenAndTransformerOddHarmonics)
{
    const double rate = 48000.0, f = 1000.0, amp = 0.25;
    struct Harmonics
    {
        double h2, h3, outDb;
    };
    auto measure = [&](int type)
    {
        Saturation s;
        s.params = settings(type, 12.0f, 100.0f);
        s.prepare(rate, 512);
        auto l = sine(19200, f, rate, amp), r = l;
        runModule(s, l, r, 512);
        const int w = 4800, at = 19200 - w;
        const double h1 = toneAmplitude(l.data() + at, w, f, rate);
        return Harmonics { dbOf(toneAmplitude(l.data() + at, w, 2 * f, rate) / h1),
                           dbOf(toneAmplitude(l.data() + at, w, 3 * f, rate) / h1), s.outDb.load() };
    };
    const auto tube = measure(1), transformer = measure(2);
    std::cout << "Tube H2 " << tube.h2 << " dB, H3 " << tube.h3 << " dB; Transformer H2 " << transformer.h2 << " dB, H3 "
              << transformer.h3 << " dB\n";
    EXPECT_GT(tube.h2, -40.0);
    EXPECT_LT(transformer.h2, -100.0);
    EXPECT_GT(transformer.h3, -40.0);
    EXPECT_GT(tube.h2, transformer.h2 + 60.0);
    // Tube has no emphasis and tone 0 no tilt: the curve sees the tone times drive / 2.
    EXPECT_NEAR(tube.outDb, dbOf(amp * std::pow(10.0, 12.0 / 20.0) / 2.0), 0.05);
}

// Silence in, silence out; the drive level reads -240 dB and the meter the drive.
TEST(Saturation, SilenceReadsMinus240)
{
    for (int type = 0; type < 3; ++type)
    {
        Saturation s;
        s.params = settings(type, 18.0f, 100.0f, 90.0f, 6.0f, -40.0f);
        s.prepare(44100.0, 512);
        EXPECT_EQ(s.outDb.load(), -100.0f);
        std::vector<float> l(5000), r(5000);
        runModule(s, l, r, 1000);
        EXPECT_EQ(s.outDb.load(), -240.0f);
        EXPECT_EQ(s.meter.load(), 18.0f);
        for (size_t i = 0; i < l.size(); ++i)
            ASSERT_TRUE(l[i] == 0.0f && r[i] == 0.0f) << typeName(type);
    }
}

namespace
{
// Steady level driven into the curve (outDb) by a sine of amplitude a at f Hz:
// a 100 ms fade-in, 0.5 s in 512-sample calls, then one long call whose peak
// is read.
double drivenDb(int type, float drive, float tone, double f, double a, double rate = 48000.0)
{
    Saturation s;
    s.params = settings(type, drive, 100.0f, 20.0f, 0.0f, tone);
    s.prepare(rate, 512);
    const int warm = static_cast<int>(0.5 * rate), last = static_cast<int>(0.2 * rate);
    auto l = sine(warm + last, f, rate, a);
    for (int i = 0; i < static_cast<int>(0.1 * rate); ++i)
        l[static_cast<size_t>(i)] *= static_cast<float>(i / (0.1 * rate));
    auto r = l;
    for (int start = 0; start < warm; start += 512)
        s.process(l.data() + start, r.data() + start, std::min(512, warm - start));
    s.process(l.data() + warm, r.data() + warm, last);
    return s.outDb.load();
}
} // namespace

// The colour before the curve, read from the level it is driven with: Tape's
// +5 dB shelf above 3 kHz, Transformer's +4 dB shelf below 120 Hz and the
// tilt around 800 Hz. Expected values worked out by hand from the first-order
// shelves at 48 kHz (|H| on the unit circle) times the 20 Hz Linkwitz-Riley
// high-pass in front of them (0 dB above 100 Hz, -0.53 dB at 40 Hz).
TEST(Saturation, ShelvesAndTiltShapeTheDriveIntoTheCurve)
{
    struct Case
    {
        const char* what;
        int type;
        float tone;
        double hz;
        double colourDb;
    };
    const Case cases[] = {
        { "Tape shelf at 100 Hz", 0, 0.0f, 100.0, 0.0 },     { "Tape shelf at 1 kHz", 0, 0.0f, 1000.0, 0.83 },
        { "Tape shelf at 3 kHz", 0, 0.0f, 3000.0, 3.18 },    { "Tape shelf near 10 kHz", 0, 0.0f, 9973.0, 4.81 },
        { "Transformer at 40 Hz", 2, 0.0f, 40.0, 3.20 },     { "Transformer at 120 Hz", 2, 0.0f, 120.0, 2.44 },
        { "Transformer at 1 kHz", 2, 0.0f, 1000.0, 0.09 },   { "Transformer near 10 kHz", 2, 0.0f, 9973.0, 0.0 },
        { "Tube flat at 1 kHz", 1, 0.0f, 1000.0, 0.0 },      { "tilt +100 at 50 Hz", 1, 100.0f, 50.0, -3.17 },
        { "tilt +100 at 800 Hz", 1, 100.0f, 800.0, 0.96 },   { "tilt +100 near 10 kHz", 1, 100.0f, 9973.0, 2.99 },
        { "tilt -100 at 50 Hz", 1, -100.0f, 50.0, 2.77 },    { "tilt -100 at 800 Hz", 1, -100.0f, 800.0, 0.96 },
        { "tilt -100 near 10 kHz", 1, -100.0f, 9973.0, -2.94 },
    };
    const double a = 0.05;
    const float drive = 6.0f;
    const double plain = dbOf(a * std::pow(10.0, drive / 20.0) / 2.0);
    for (const auto& c : cases)
    {
        const double got = drivenDb(c.type, drive, c.tone, c.hz, a) - plain;
        EXPECT_NEAR(got, c.colourDb, 0.1) << c.what;
    }
}

// Tape's head bump: +0.8 dB at 55 Hz after the curve, measured on a quiet
// sine against Tube (which shares the 7 Hz DC blocker but has no bump).
TEST(Saturation, TapeHeadBumpAt55Hz)
{
    auto level = [](int type, double hz)
    {
        Saturation s;
        s.params = settings(type, 0.0f, 0.0f);
        s.prepare(48000.0, 512);
        auto l = sine(48000, hz, 48000.0, 0.01), r = l;
        runModule(s, l, r, 512);
        return dbOf(toneAmplitude(l.data() + 24000, 24000, hz, 48000.0));
    };
    EXPECT_NEAR(level(0, 55.0) - level(1, 55.0), 0.8, 0.03);
    EXPECT_NEAR(level(0, 1000.0) - level(1, 1000.0), 0.0, 0.03);
    EXPECT_LT(level(0, 440.0) - level(1, 440.0), 0.15) << "a bell, not a shelf";
}

// The shape of each curve at high drive (+18 dB, a 1 kHz sine at half scale):
// the harmonics relative to the fundamental and the fundamental's level,
// worked out from the Fourier series of each curve on the emphasised sine,
// with every harmonic brought back through the de-emphasis.
TEST(Saturation, HarmonicLevelsAtHighDrive)
{
    struct Case
    {
        int type;
        double fundamentalDb;  // output amplitude of 1 kHz, dBFS (0.5 in is -6.02)
        double h[4];           // H2..H5 re the fundamental, dB (below -100: absent)
    };
    const Case cases[] = {
        { 0, -11.54, { -28.89, -17.15, -37.64, -30.26 } },
        { 1, -11.03, { -23.69, -15.51, -31.79, -28.43 } },
        { 2, -11.01, { -300.0, -14.56, -300.0, -27.03 } },
    };
    const double rate = 48000.0, f = 1000.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(typeName(c.type));
        Saturation s;
        s.params = settings(c.type, 18.0f, 100.0f);
        s.prepare(rate, 512);
        auto l = sine(24000, f, rate, 0.5), r = l;
        runModule(s, l, r, 512);
        const int w = 9600, at = 24000 - w;
        const double h1 = toneAmplitude(l.data() + at, w, f, rate);
        EXPECT_NEAR(dbOf(h1), c.fundamentalDb, 0.1);
        for (int k = 2; k <= 5; ++k)
        {
            const double got = dbOf(toneAmplitude(l.data() + at, w, k * f, rate) / h1);
            const double want = c.h[k - 2];
            if (want < -100.0)
                EXPECT_LT(got, -90.0) << "H" << k;
            else
                EXPECT_NEAR(got, want, want > -35.0 ? 0.3 : 0.6) << "H" << k;
        }
    }
}
