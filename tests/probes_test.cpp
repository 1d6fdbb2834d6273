// The solver's band probes: third-octave band levels and narrow-peak excess.

#include "analysis/Probes.h"
#include "analysis/Standards.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{

constexpr double kPi = 3.14159265358979323846;

lt::Capture make(int samples, double rate)
{
    lt::Capture c;
    c.sampleRate = rate;
    c.left.assign(static_cast<size_t>(samples), 0.0f);
    c.right.assign(static_cast<size_t>(samples), 0.0f);
    return c;
}

void addSine(lt::Capture& c, double hz, double ampL, double ampR)
{
    for (size_t i = 0; i < c.left.size(); ++i)
    {
        const double v = std::sin(2 * kPi * hz * static_cast<double>(i) / c.sampleRate);
        c.left[i] += static_cast<float>(ampL * v);
        c.right[i] += static_cast<float>(ampR * v);
    }
}

void addNoise(lt::Capture& c, float amp, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-amp, amp);
    for (size_t i = 0; i < c.left.size(); ++i)
    {
        c.left[i] += d(rng);
        c.right[i] += d(rng);
    }
}

int bandOf(double hz)
{
    for (int i = 0; i < lt::kNumBands; ++i)
        if (hz > lt::kBandHz[i] * 0.8909 && hz < lt::kBandHz[i] * 1.1225)
            return i;
    return -1;
}

TEST(BandProbes, TooShortForOneFrame)
{
    struct Case
    {
        int samples;
        double rate;
        bool measured;
    };
    const Case cases[] = { { 7000, 48000.0, false }, { 8191, 48000.0, false }, { 8192, 48000.0, true },
                           { 10000, 96000.0, false }, { 16384, 96000.0, true }, { 0, 44100.0, false } };
    for (const auto& c : cases)
    {
        auto cap = make(c.samples, c.rate);
        addSine(cap, 1000.0, 0.5, 0.5);
        float levels[lt::kNumBands];
        lt::bandLevels(cap, levels);
        const float hz[] = { 1000.0f };
        float excess[1] = { 99.0f };
        lt::excessAt(cap, hz, 1, excess);
        SCOPED_TRACE(testing::Message() << c.samples << " at " << c.rate);
        if (c.measured)
        {
            EXPECT_NEAR(levels[17], 20 * std::log10(0.5), 0.2);
            EXPECT_GT(excess[0], 20.0f);
        }
        else
        {
            for (float v : levels)
                EXPECT_EQ(v, -100.0f);
            EXPECT_EQ(excess[0], 0.0f);
        }
    }
}

// A capture whose sample rate is not a positive number has no spectrum to
// measure: no bin maps to a frequency.
TEST(BandProbes, NoSpectrumWithoutASampleRate)
{
    for (double rate : { 0.0, -48000.0, std::nan(""), static_cast<double>(INFINITY) })
    {
        auto cap = make(20000, 48000.0);
        addSine(cap, 1000.0, 0.5, 0.5);
        cap.sampleRate = rate;
        float levels[lt::kNumBands];
        lt::bandLevels(cap, levels);
        const float hz[] = { 1000.0f, 50.0f };
        float excess[2] = { 99.0f, 99.0f };
        lt::excessAt(cap, hz, 2, excess);
        SCOPED_TRACE(testing::Message() << "rate " << rate);
        for (float v : levels)
            EXPECT_EQ(v, -100.0f);
        EXPECT_EQ(excess[0], 0.0f);
        EXPECT_EQ(excess[1], 0.0f);
    }
}

// Samples that are not sound (not a number, infinite, or far beyond any
// audio) measure as silence: both probes read what they read with those
// samples at 0.
TEST(BandProbes, DamagedSamplesMeasureAsSilence)
{
    auto clean = make(48000 * 2, 48000.0);
    addNoise(clean, 0.1f, 9);
    addSine(clean, 2500.0, 0.2, 0.2);
    const size_t at[] = { 5000, 40000, 70001 };
    auto zeroed = clean;
    for (size_t i : at)
        zeroed.left[i] = zeroed.right[i + 1] = 0.0f;
    const float hz[] = { 2500.0f, 600.0f };
    float wantLevels[lt::kNumBands], wantExcess[2];
    lt::bandLevels(zeroed, wantLevels);
    lt::excessAt(zeroed, hz, 2, wantExcess);
    for (float bad : { std::nanf(""), -INFINITY, 1e20f, -3e38f })
    {
        auto cap = clean;
        for (size_t i : at)
        {
            cap.left[i] = bad;
            cap.right[i + 1] = bad;
        }
        float levels[lt::kNumBands], excess[2];
        lt::bandLevels(cap, levels);
        lt::excessAt(cap, hz, 2, excess);
        SCOPED_TRACE(testing::Message() << bad);
        for (int b = 0; b < lt::kNumBands; ++b)
            EXPECT_EQ(levels[b], wantLevels[b]) << b;
        EXPECT_EQ(excess[0], wantExcess[0]);
        EXPECT_EQ(excess[1], wantExcess[1]);
    }
}

TEST(BandProbes, BinCentredSineReadsItsAmplitude)
{
    struct Case
    {
        double rate;
        int bin;
        double ampL, ampR;
        double want; // dB in the sine's band
    };
    const Case cases[] = {
        { 48000.0, 171, 1.0, 1.0, 0.0 },                    // 1002 Hz, full scale
        { 48000.0, 171, 0.5, 0.5, 20 * std::log10(0.5) },
        { 48000.0, 171, 0.5, -0.5, 20 * std::log10(0.5) },  // all in the side
        { 48000.0, 171, 1.0, 0.0, 10 * std::log10(0.5) },   // one channel: mid and side halves
        { 44100.0, 186, 0.25, 0.25, 20 * std::log10(0.25) }, // 1001 Hz
        { 96000.0, 683, 1.0, 1.0, 0.0 },                    // 4002 Hz with the 16384-point frame
        { 48000.0, 17, 0.1, 0.1, -20.0 },                   // 99.6 Hz, a narrow low band
    };
    for (const auto& c : cases)
    {
        const int N = c.rate > 60000.0 ? 16384 : 8192;
        const double hz = c.bin * c.rate / N;
        const int band = bandOf(hz);
        ASSERT_GE(band, 0);
        auto cap = make(static_cast<int>(c.rate * 2), c.rate);
        addSine(cap, hz, c.ampL, c.ampR);
        float levels[lt::kNumBands];
        lt::bandLevels(cap, levels);
        SCOPED_TRACE(testing::Message() << hz << " Hz at " << c.rate);
        EXPECT_NEAR(levels[band], c.want, 0.01);
        for (int i = 0; i < lt::kNumBands; ++i)
        {
            if (std::abs(i - band) > 1)
            {
                EXPECT_LT(levels[i], c.want - 60.0) << i;
            }
        }
    }
}

TEST(BandProbes, ExcessOfPeaksAndFlatStretches)
{
    auto cap = make(48000 * 3, 48000.0);
    addNoise(cap, 0.1f, 3);
    addSine(cap, 2500.0, 0.2, 0.2);
    const float hz[] = { 2500.0f, 600.0f, 9000.0f };
    float out[3];
    lt::excessAt(cap, hz, 3, out);
    EXPECT_GT(out[0], 25.0f);
    EXPECT_NEAR(out[1], 0.0f, 3.0f);
    EXPECT_NEAR(out[2], 0.0f, 3.0f);

    // Out-of-range frequencies are measured at the edge bins 2 and N/2 - 2.
    const double binHz = 48000.0 / 8192;
    const float edges[] = { 5.0f, static_cast<float>(2 * binHz), 30000.0f, static_cast<float>(4094 * binHz), -10.0f };
    float e[5];
    lt::excessAt(cap, edges, 5, e);
    EXPECT_EQ(e[0], e[1]);
    EXPECT_EQ(e[2], e[3]);
    EXPECT_EQ(e[4], e[1]);

    lt::excessAt(cap, nullptr, 0, nullptr); // nothing asked, nothing written
}

} // namespace
