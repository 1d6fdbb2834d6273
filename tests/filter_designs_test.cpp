#include "engine/dsp/Filters.h"
#include "support/ModuleKit.h"

#include <gtest/gtest.h>

#include <complex>

using namespace lt::dsp;
using lt::test::dbOf;

namespace
{
using cd = std::complex<double>;

enum class Kind
{
    bell,
    lowShelf,
    highShelf,
    bandPass,
    lowPass,
    highPass
};

// The analog prototype in dB at normalised frequency W, evaluated as H(s).
double analogDb(Kind k, double W, double q, double gainDb)
{
    const double A = std::pow(10.0, std::abs(gainDb) / 40.0);
    const cd s(0.0, W);
    cd h;
    switch (k)
    {
        case Kind::bell: h = (s * s + s * A / q + 1.0) / (s * s + s / (A * q) + 1.0); break;
        case Kind::lowShelf: h = A * (s * s + s * std::sqrt(A) / q + A) / (A * s * s + s * std::sqrt(A) / q + 1.0); break;
        case Kind::highShelf: h = A * (A * s * s + s * std::sqrt(A) / q + 1.0) / (s * s + s * std::sqrt(A) / q + A); break;
        case Kind::bandPass: h = (s / q) / (s * s + s / q + 1.0); break;
        case Kind::lowPass: h = 1.0 / (s * s + s / q + 1.0); break;
        case Kind::highPass: h = s * s / (s * s + s / q + 1.0); break;
    }
    const double db = dbOf(std::abs(h));
    return gainDb < 0.0 ? -db : db; // a cut mirrors the boost of the same size
}

BQ design(Kind k, double f, double q, double g, double rate)
{
    switch (k)
    {
        case Kind::bell: return designBell(f, q, g, rate);
        case Kind::lowShelf: return designLowShelf(f, q, g, rate);
        case Kind::highShelf: return designHighShelf(f, q, g, rate);
        case Kind::bandPass: return designBandPass(f, q, rate);
        case Kind::lowPass: return designLowPass(f, q, rate);
        case Kind::highPass: return designHighPass(f, q, rate);
    }
    return {};
}

double digitalDb(const BQ& c, double w)
{
    return 10.0 * std::log10(magSquared(c, w));
}

bool stable(const BQ& c)
{
    return std::abs(c.a2) < 1.0 && std::abs(c.a1) < 1.0 + c.a2;
}
} // namespace

// The matched designs meet their analog prototype at DC, at the Nyquist
// frequency and at the corner (or 0.85 pi when the corner is higher); the
// high-pass has magnitude Q at its corner. Corners beyond the Nyquist
// frequency are clamped and stay stable.
TEST(FilterDesigns, MatchedSectionsMeetTheirPrototype)
{
    struct Case
    {
        Kind kind;
        double f, q, g;
    };
    const Case cases[] = {
        { Kind::bell, 1000, 2, 6 },        { Kind::bell, 1000, 8, -9 },       { Kind::bell, 15000, 0.7, 12 },
        { Kind::bell, 21000, 1, -6 },      { Kind::lowShelf, 100, 0.7, 6 },   { Kind::lowShelf, 300, 1.2, -10 },
        { Kind::highShelf, 8000, 0.7, 6 }, { Kind::highShelf, 3000, 0.5, -4 }, { Kind::bandPass, 1000, 8, 0 },
        { Kind::bandPass, 60, 16, 0 },     { Kind::lowPass, 5000, 0.707, 0 },  { Kind::lowPass, 19000, 2.5, 0 },
    };
    const double rate = 48000.0;
    for (const auto& c : cases)
    {
        const BQ s = design(c.kind, c.f, c.q, c.g, rate);
        EXPECT_TRUE(stable(s));
        const double w0 = std::min(2.0 * kPi * c.f / rate, 0.98 * kPi);
        const double wm = std::min(w0, 0.85 * kPi);
        for (const double w : { 0.0, kPi, wm })
        {
            // Compared as amplitudes: the band-pass is 0 at DC.
            const double want = std::pow(10.0, analogDb(c.kind, w / w0, c.q, c.g) / 20.0);
            EXPECT_NEAR(std::sqrt(magSquared(s, w)), want, 1e-7 * std::max(want, 1.0))
                << static_cast<int>(c.kind) << " " << c.f << " " << c.g << " at w " << w;
        }
    }
    for (double q : { 0.5, 0.707, 2.5 })
        EXPECT_NEAR(digitalDb(designHighPass(200, q, rate), 2.0 * kPi * 200 / rate), dbOf(q), 1e-9);

    // Far beyond the Nyquist frequency: corner 0.98 pi, poles at most 0.97 pi.
    for (Kind k : { Kind::bell, Kind::lowShelf, Kind::highShelf, Kind::bandPass, Kind::lowPass, Kind::highPass })
    {
        const BQ s = design(k, 90000.0, 4.0, 9.0, rate);
        EXPECT_TRUE(stable(s)) << static_cast<int>(k);
        EXPECT_TRUE(std::isfinite(s.b0 + s.b1 + s.b2 + s.a1 + s.a2)) << static_cast<int>(k);
        EXPECT_LE(std::sqrt(s.a2), 1.0);
    }
}

// A cut is the exact inverse of the boost of the same size, so the two
// multiply to 0 dB everywhere; 0 dB is an exact identity section.
TEST(FilterDesigns, CutsMirrorBoostsAndZeroIsIdentity)
{
    const double rate = 44100.0;
    for (Kind k : { Kind::bell, Kind::lowShelf, Kind::highShelf })
        for (double g : { 0.5, 6.0, 12.0 })
        {
            const BQ up = design(k, 700, 1.3, g, rate), down = design(k, 700, 1.3, -g, rate);
            for (double w = 0.001; w < kPi; w *= 1.5)
                EXPECT_NEAR(digitalDb(up, w) + digitalDb(down, w), 0.0, 1e-9) << static_cast<int>(k) << " " << g;
            const BQ zero = design(k, 700, 1.3, 0.0, rate);
            EXPECT_EQ(zero.b0, 1.0);
            EXPECT_EQ(zero.b1, zero.a1);
            EXPECT_EQ(zero.b2, zero.a2);
        }
}

// Butterworth cut cascades: slope index to sections, -3 dB at the corner,
// 6, 12, 24 or 48 dB per octave well past it.
TEST(FilterDesigns, CutCascadesHaveButterworthSlopes)
{
    struct Case
    {
        int index, sections;
        double slope;
    };
    const double rate = 48000.0, f = 4000.0;
    for (const Case c : { Case { -2, 1, 6 }, Case { 0, 1, 6 }, Case { 1, 1, 12 }, Case { 2, 2, 24 }, Case { 3, 4, 48 }, Case { 4, 0, 0 } })
        for (bool high : { true, false })
        {
            BQ s[4];
            const int count = designCut(high, c.index, f, rate, s);
            ASSERT_EQ(count, c.sections) << c.index;
            if (count == 0)
                continue;
            if (c.index >= 1)
            {
                EXPECT_NEAR(cascadeDb(s, count, f, rate), -3.0103, 1e-3) << c.index << " " << high;
            }
            // An octave deep into the stop band (far from the Nyquist frequency for the low-pass).
            const double a = high ? f / 16 : f * 1.5, b = high ? f / 32 : f * 3;
            EXPECT_NEAR(cascadeDb(s, count, a, rate) - cascadeDb(s, count, b, rate), c.slope, 0.2 * c.slope)
                << c.index << " " << high;
        }
}

// The state-variable filter: a fourth-order Linkwitz-Riley low and high at
// the same frequency are -6 dB there and sum to a flat all-pass, which equals
// the stage's own all-pass output; frequencies are held to 1 Hz .. 0.49 rate.
TEST(FilterDesigns, StateVariableCrossoverSumsFlat)
{
    const double rate = 48000.0;
    const SvfCoef c = designSvf(1000.0, rate);
    SvfState lo[2], hi[2], ap;
    std::vector<float> low(8192), sum(8192), diff(8192);
    double worstAp = 0.0;
    for (int i = 0; i < 8192; ++i)
    {
        const double x = i == 0 ? 1.0 : 0.0;
        const double l = runSvf(c, lo[1], runSvf(c, lo[0], x).low).low;
        const double h = runSvf(c, hi[1], runSvf(c, hi[0], x).high).high;
        const double a = runSvf(c, ap, x).allpass;
        low[static_cast<size_t>(i)] = static_cast<float>(l);
        sum[static_cast<size_t>(i)] = static_cast<float>(l + h);
        worstAp = std::max(worstAp, std::abs(l + h - a));
    }
    EXPECT_LT(lt::test::responseOf(sum, rate).worst(1.0, 24000.0), 1e-4);
    EXPECT_LT(worstAp, 1e-12);
    EXPECT_NEAR(lt::test::responseDbAt(low, 1000.0, rate), -6.0206, 1e-3);

    auto same = [](const SvfCoef& a, const SvfCoef& b) { return a.g == b.g && a.c1 == b.c1 && a.c3 == b.c3; };
    EXPECT_TRUE(same(designSvf(0.0, rate), designSvf(1.0, rate)));
    EXPECT_TRUE(same(designSvf(-30.0, rate), designSvf(1.0, rate)));
    EXPECT_TRUE(same(designSvf(40000.0, rate), designSvf(0.49 * rate, rate)));
    EXPECT_FALSE(same(designSvf(0.48 * rate, rate), designSvf(0.49 * rate, rate)));
}

// Meters of Repair and Multiband publish after (int)(rate x 0.03) samples,
// the Clipper's and Limiter's after (int)(rate x 0.01).
TEST(FilterDesigns, PublishPeriods)
{
    EXPECT_EQ(publishPeriod(48000.0, 0.03), 1440);
    EXPECT_EQ(publishPeriod(44100.0, 0.03), 1323);
    EXPECT_EQ(publishPeriod(48000.0, 0.01), 480);
    EXPECT_EQ(publishPeriod(44100.0, 0.01), 441);
}
