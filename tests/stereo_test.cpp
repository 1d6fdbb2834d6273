#include "engine/dsp/Stereo.h"
#include "support/ModuleKit.h"

#include <gtest/gtest.h>

#include <random>

using lt::dsp::Stereo;
using namespace lt::test;

namespace
{
constexpr double kRate = 48000.0;

lt::StP settings(float mono, float wl, float wm, float wh, float bal = 0.0f, float x1 = 250.0f, float x2 = 3000.0f)
{
    lt::StP p;
    p.mono = mono;
    p.x1 = x1;
    p.x2 = x2;
    p.wl = wl;
    p.wm = wm;
    p.wh = wh;
    p.bal = bal;
    return p;
}

// Magnitude of a fourth-order Linkwitz-Riley high-pass of the state-variable
// filter at f for a corner fc: W^4 / (1 + W^4), W the prewarped ratio.
double lr4HighDb(double f, double fc, double rate)
{
    const double W = std::tan(kPi * f / rate) / std::tan(kPi * fc / rate);
    return dbOf(std::pow(W, 4) / (1.0 + std::pow(W, 4)));
}

std::vector<float> noise(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> x(static_cast<size_t>(n));
    for (auto& v : x)
        v = u(rng);
    return x;
}
} // namespace

// A mono signal stays mono (left equal to right, bit for bit) and flat within
// 0.01 dB at any width and mono frequency: the mid only meets all-passes.
TEST(Stereo, MonoStaysMonoAndFlatAtAnyWidth)
{
    for (float width : { 0.0f, 50.0f, 100.0f, 200.0f })
        for (float mono : { 20.0f, 150.0f, 400.0f })
        {
            Stereo s;
            s.params = settings(mono, width, width * 0.5f, width, 0.0f);
            s.prepare(kRate, 512);
            const auto ir = impulseThrough(s, 16384, 1.0f, 1.0f);
            ASSERT_EQ(ir.left, ir.right) << width << " " << mono;
            EXPECT_LT(responseOf(ir.left, kRate).worst(5.0, 0.45 * kRate), 0.01) << width << " " << mono;
        }
}

// The side runs through a 24 dB/oct high-pass at the mono frequency (never
// below 20 Hz) and the all-passes of the crossovers: at widths of 100 % its
// magnitude is exactly that high-pass, so the neutral setting is flat above
// the lowest mono frequency.
TEST(Stereo, MonoMakerRemovesSideBelowItsFrequency)
{
    struct Case
    {
        float mono;
        double fc;
    };
    const Case cases[] = { { 20, 20 }, { 5, 20 }, { 150, 150 }, { 400, 400 } };
    for (const auto& c : cases)
    {
        Stereo s;
        s.params = settings(c.mono, 100, 100, 100);
        s.prepare(kRate, 512);
        const auto ir = impulseThrough(s, 32768, 1.0f, -1.0f);
        for (double k : { 0.25, 0.5, 1.0, 2.0, 8.0, 100.0 })
        {
            const double f = k * c.fc;
            EXPECT_NEAR(responseDbAt(ir.left, f, kRate), lr4HighDb(f, c.fc, kRate), 0.01) << c.mono << " at " << f;
        }
        // The slope: an octave lower is about 24 dB further down.
        const double octave = responseDbAt(ir.left, c.fc / 4, kRate) - responseDbAt(ir.left, c.fc / 8, kRate);
        EXPECT_NEAR(octave, 24.0, 0.5) << c.mono;
        EXPECT_LT(responseOf(ir.left, kRate).worst(8.0 * c.fc, 0.45 * kRate), 0.01) << c.mono;
    }
}

// Widths scale the side per band; width 0 leaves L = R exactly.
TEST(Stereo, WidthZeroMakesLeftEqualRight)
{
    Stereo s;
    s.params = settings(20, 0, 0, 0);
    s.prepare(kRate, 512);
    auto l = noise(24000, 3), r = noise(24000, 4);
    runModule(s, l, r, 333);
    EXPECT_EQ(l, r);
}

// Balance lowers one side only: +100 % silences the left and leaves the right
// exactly as at the centre; -100 % the other way round; +50 % halves the left.
TEST(Stereo, BalanceLowersOneSide)
{
    auto run = [](float bal)
    {
        Stereo s;
        s.params = settings(120, 100, 150, 80, bal);
        s.prepare(kRate, 512);
        auto l = noise(12000, 5), r = noise(12000, 6);
        runModule(s, l, r, 512);
        return std::make_pair(l, r);
    };
    const auto centre = run(0.0f);
    struct Case
    {
        float bal;
        double left, right;
    };
    for (const Case c : { Case { 100, 0, 1 }, Case { -100, 1, 0 }, Case { 50, 0.5, 1 }, Case { -25, 1, 0.75 } })
    {
        const auto got = run(c.bal);
        for (size_t i = 0; i < got.first.size(); ++i)
        {
            ASSERT_NEAR(got.first[i], centre.first[i] * c.left, 1e-7) << c.bal;
            ASSERT_NEAR(got.second[i], centre.second[i] * c.right, 1e-7) << c.bal;
        }
    }
}

// The low crossover is held at 0.6 of the high one: x1 3000 with x2 4000
// splits the side at 2400 Hz (gliding there from 3000 after reset). With the
// low band at width 0 the side's magnitude is the LR4 high-pass at 2400 Hz.
TEST(Stereo, LowCrossoverIsAtMostSixTenthsOfTheHighOne)
{
    struct Case
    {
        float x1, x2;
        double fc;
    };
    const Case cases[] = { { 3000, 4000, 2400 }, { 250, 3000, 250 }, { 1000, 1000, 600 } };
    for (const auto& c : cases)
    {
        Stereo s;
        s.params = settings(20, 0, 100, 100, 0, c.x1, c.x2);
        s.prepare(kRate, 512);
        std::vector<float> l(24000), r(24000);
        runModule(s, l, r, 512); // let the crossover glide
        const auto ir = impulseThrough(s, 16384, 1.0f, -1.0f);
        for (double k : { 0.5, 1.0, 2.0 })
        {
            const double f = k * c.fc;
            EXPECT_NEAR(responseDbAt(ir.left, f, kRate), lr4HighDb(f, c.fc, kRate) + lr4HighDb(f, 20, kRate), 0.01)
                << c.x1 << " " << c.x2 << " at " << f;
        }
    }
}
