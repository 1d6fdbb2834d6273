// Analysis outputs the solver and the screen read, each measured on a signal
// built to produce a value worked out by hand (the K-weighting's gain, the
// block classes, the Hann window's energy, a Butterworth high-pass's
// magnitude), never by calling the code under test.

#include "analysis/Analyse.h"
#include "analysis/Standards.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

using lt::Analysis;
using lt::Capture;

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kFs = 48000.0;

// A capture of the given seconds whose samples are f(t) in both channels.
Capture build(double seconds, const std::function<double(double)>& f)
{
    Capture c;
    c.sampleRate = kFs;
    const auto n = static_cast<size_t>(seconds * kFs);
    c.left.resize(n);
    c.right.resize(n);
    for (size_t i = 0; i < n; ++i)
        c.left[i] = c.right[i] = static_cast<float>(f(static_cast<double>(i) / kFs));
    return c;
}

// A 1 kHz sine in both channels made of (seconds, dBFS peak) sections.
Capture sections(std::initializer_list<std::pair<double, double>> parts)
{
    double total = 0.0;
    for (const auto& p : parts)
        total += p.first;
    return build(total,
                 [parts](double t)
                 {
                     double start = 0.0, db = -200.0;
                     for (const auto& p : parts)
                     {
                         if (t >= start)
                             db = p.second;
                         start += p.first;
                     }
                     return std::pow(10.0, db / 20.0) * std::sin(2.0 * kPi * 1000.0 * t);
                 });
}

int bandOf(float hz)
{
    for (int b = 0; b < lt::kNumBands; ++b)
        if (lt::kBandHz[b] == hz)
            return b;
    return -1;
}
} // namespace

// The means of the channels and the time of the sample peak.
TEST(AnalysisOutputs, DcAndPeakTime)
{
    Capture c = build(10.0, [](double t) { return 0.3 * std::sin(2.0 * kPi * 1000.0 * t); });
    for (auto& x : c.left)
        x += 0.05f;
    const size_t at = 123456;
    const double replaced = c.right[at];
    c.right[at] = 0.97f;
    const Analysis a = lt::analyse(c, false);
    ASSERT_TRUE(a.valid);
    EXPECT_NEAR(a.dcLeft, 20.0 * std::log10(0.05), 0.01);
    // Whole cycles of the sine sum to zero: only the planted sample is left over.
    EXPECT_NEAR(a.dcRight, 20.0 * std::log10((0.97 - replaced) / static_cast<double>(c.right.size())), 0.05);
    EXPECT_NEAR(a.peakTime, 123456.0 / kFs, 1e-6);
    EXPECT_NEAR(a.samplePeak, 20.0 * std::log10(0.97), 1e-4);
}

// Two loud stretches at -14 and -16 dBFS with a quiet gap: the gap's first
// blocks still count as loud (their 3 s window reaches back into the loud
// part), so the first stretch reads -14.15 LUFS and the jump is 1.84 LU. A
// 1 kHz sine in both channels reads its peak level in LUFS plus the
// K-weighting's +0.70 dB minus 0.69 (worked out from the filter at 48 kHz).
TEST(AnalysisOutputs, LoudJumpBetweenLoudStretches)
{
    struct Case
    {
        double second; // level of the second loud stretch, dBFS
        double jump;
    };
    for (const auto& k : { Case { -16.0, 1.84 }, Case { -17.0, 2.84 }, Case { -14.0, 0.05 } })
    {
        const Analysis a = lt::analyse(sections({ { 8.0, -14.0 }, { 6.0, -40.0 }, { 8.0, k.second } }), false);
        ASSERT_TRUE(a.valid);
        EXPECT_NEAR(a.loudJump, k.jump, 0.05) << k.second;
    }
    // One loud stretch only: no jump.
    EXPECT_EQ(lt::analyse(sections({ { 10.0, -14.0 } }), false).loudJump, 0.0f);
}

// Peak to short-term loudness: 0.3 at 997 Hz plus 0.3 at 61 Hz in both
// channels peaks at 0.6 (-4.44 dBFS) and reads -8.86 LUFS (K-weighting
// +0.70 dB at 997 Hz and -0.69 dB at 61 Hz): 4.42 dB.
TEST(AnalysisOutputs, PsrLowOfASteadyTwoToneMix)
{
    const Analysis a = lt::analyse(
        build(10.0, [](double t) { return 0.3 * std::sin(2.0 * kPi * 997.0 * t) + 0.3 * std::sin(2.0 * kPi * 61.0 * t); }),
        false);
    ASSERT_TRUE(a.valid);
    EXPECT_NEAR(a.integrated, -8.86, 0.05);
    EXPECT_NEAR(a.psrLow, 4.42, 0.05);
}

// Energy under 28 Hz: 0.4 at 15 Hz under 0.4 at 997 Hz peaks at 0.8; the
// fourth-order high-pass at 28 Hz leaves 0.4 x 0.0821 of the 15 Hz part
// (1 / sqrt(1 + (28 / 15)^8)), so the peak drops to 0.4328: 5.34 dB. The
// track starts quiet and fades the low tone in, so the loudest stretch (the
// excerpt) is steady.
TEST(AnalysisOutputs, SubsonicPeakOfA15HzTone)
{
    auto signal = [](double withLow)
    {
        return build(40.0,
                     [withLow](double t)
                     {
                         const double fade = t < 5.0 ? 0.0 : (t < 7.0 ? 0.5 - 0.5 * std::cos(kPi * (t - 5.0) / 2.0) : 1.0);
                         const double hi = (0.1 + 0.3 * fade) * std::sin(2.0 * kPi * 997.0 * t);
                         return hi + withLow * 0.4 * fade * std::sin(2.0 * kPi * 15.0 * t);
                     });
    };
    const Analysis a = lt::analyse(signal(1.0), false);
    ASSERT_TRUE(a.valid);
    ASSERT_GE(a.excerptStart, 6.0f);
    const double expected = 20.0 * std::log10(0.8 / (0.4 + 0.4 / std::sqrt(1.0 + std::pow(28.0 / 15.0, 8.0))));
    EXPECT_NEAR(a.subsonicPeak, expected, 0.1);
    EXPECT_NEAR(lt::analyse(signal(0.0), false).subsonicPeak, 0.0, 0.02) << "nothing under 28 Hz";
}

// Low-end peaks of the long-term spectrum: tones at 45 and 90 Hz (or 52 and
// 120 Hz) over a noise floor are found at their frequencies, in the order of
// how far they stand over their surroundings.
TEST(AnalysisOutputs, LowEndPeaks)
{
    struct Case
    {
        double f1, a1, f2, a2;
    };
    for (const auto& k : { Case { 45.0, 0.3, 90.0, 0.15 }, Case { 120.0, 0.1, 52.0, 0.3 } })
    {
        std::mt19937 rng(4);
        std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
        Capture c = build(12.0, [&k](double t)
                          { return k.a1 * std::sin(2.0 * kPi * k.f1 * t) + k.a2 * std::sin(2.0 * kPi * k.f2 * t); });
        for (size_t i = 0; i < c.left.size(); ++i)
        {
            c.left[i] += noise(rng);
            c.right[i] += noise(rng);
        }
        const Analysis a = lt::analyse(c, false);
        ASSERT_TRUE(a.valid);
        SCOPED_TRACE(testing::Message() << k.f1 << " and " << k.f2 << " Hz");
        ASSERT_EQ(a.lowPeakCount, 2);
        const bool firstIsF1 = std::abs(a.lowPeakHz[0] - k.f1) < std::abs(a.lowPeakHz[0] - k.f2);
        EXPECT_NEAR(a.lowPeakHz[0], firstIsF1 ? k.f1 : k.f2, 0.5);
        EXPECT_NEAR(a.lowPeakHz[1], firstIsF1 ? k.f2 : k.f1, 0.5);
        EXPECT_GE(a.lowPeakDb[0], a.lowPeakDb[1]);
        EXPECT_GE(a.lowPeakDb[1], 3.0f);
    }
}

// Short-frame band percentiles: a 1 kHz sine at -23 dBFS for 11 s, -21 for
// 5 s and -20 for 1.5 s (all loud). A sine's windowed energy in its band reads
// its peak level, so the 1 kHz band's 50th percentile is -23 dB, its 90th -21
// (the top 10 % reach into the -21 stretch) and its 98th -20.
TEST(AnalysisOutputs, BandPercentilesOfASteppedSine)
{
    const Analysis a = lt::analyse(sections({ { 11.0, -23.0 }, { 5.0, -21.0 }, { 1.5, -20.0 } }), false);
    ASSERT_TRUE(a.valid);
    const int b = bandOf(1000.0f);
    ASSERT_GE(b, 0);
    EXPECT_NEAR(a.bandP50[b], -23.0, 0.05);
    EXPECT_NEAR(a.bandP90[b], -21.0, 0.05);
    EXPECT_NEAR(a.bandP98[b], -20.0, 0.05);
    // A band two octaves away holds only the window's far leakage.
    EXPECT_LT(a.bandP98[bandOf(250.0f)], -90.0);
}
