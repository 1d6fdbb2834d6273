#include "engine/dsp/Dither.h"
#include "engine/dsp/Fft.h"
#include "support/MeterSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numeric>
#include <vector>

using lt::dsp::Dither;
using lt::sig::Stereo;

namespace
{
// The quantiser written out again on the C library's own 48-bit generator
// (jrand48 returns bits 47..16 of the same linear congruential sequence).
struct ReferenceDither
{
    unsigned short state[3] = { static_cast<unsigned short>(24301 & 0xffff), 0, 0 };
    double err[2][3] = {};
    int silent = 0;

    double draw() { return static_cast<double>(static_cast<std::uint32_t>(jrand48(state))) / 4294967296.0; }

    void process(Stereo& s, double fs, int bits, bool shapeOn)
    {
        const double q = bits == 24 ? 8388608.0 : 32768.0;
        const int mute = static_cast<int>(fs * 0.05);
        const bool shaped = shapeOn && fs < 50000.0;
        for (size_t i = 0; i < s.l.size(); ++i)
        {
            float* x[2] = { &s.l[i], &s.r[i] };
            silent = (std::abs(*x[0]) < 1e-9f && std::abs(*x[1]) < 1e-9f) ? std::min(silent + 1, mute) : 0;
            if (silent == mute)
            {
                *x[0] = *x[1] = 0.0f;
                std::fill(&err[0][0], &err[0][0] + 6, 0.0);
                continue;
            }
            for (int c = 0; c < 2; ++c)
            {
                double* e = err[c];
                const double v = q * *x[c] - (shaped ? 1.623 * e[0] - 0.982 * e[1] + 0.109 * e[2] : 0.0);
                const double u1 = draw(), u2 = draw();
                const double r = std::min(std::max(std::floor(v + u1 - u2 + 0.5), -q), q - 1.0);
                e[2] = e[1];
                e[1] = e[0];
                e[0] = std::min(std::max(r - v, -4.0), 4.0);
                *x[c] = static_cast<float>(r / q);
            }
        }
    }
};

Stereo run(Dither& d, Stereo s, int block = 512)
{
    for (int start = 0; start < s.size(); start += block)
        d.process(s.l.data() + start, s.r.data() + start, std::min(block, s.size() - start));
    return s;
}

void setUp(Dither& d, double fs, int bits, int shape)
{
    d.params.bits = bits;
    d.params.shape = shape;
    d.prepare(fs, 512);
}
} // namespace

// A fresh instance gives the reference's output exactly, for both word
// lengths, flat and shaped; the first outputs are pinned as golden values.
TEST(Dither, FreshInstanceMatchesTheReferenceSequence)
{
    const Stereo in = lt::sig::noise(48000.0, 0.2, 0.3, 21);
    for (int bits : { 0, 1 })
        for (int shape : { 0, 1 })
        {
            SCOPED_TRACE(testing::Message() << "bits " << bits << " shape " << shape);
            Dither d;
    setUp(d, 48000.0, bits, shape);
            const Stereo out = run(d, in, 333);
            Stereo expected = in;
            ReferenceDither ref;
            ref.process(expected, 48000.0, bits == 1 ? 24 : 16, shape == 1);
            for (int i = 0; i < in.size(); ++i)
            {
                ASSERT_EQ(out.l[static_cast<size_t>(i)], expected.l[static_cast<size_t>(i)]) << i;
                ASSERT_EQ(out.r[static_cast<size_t>(i)], expected.r[static_cast<size_t>(i)]) << i;
            }
            EXPECT_EQ(d.meter.load(), bits == 1 ? 24.0f : 16.0f);
        }

    // Golden first outputs at 16 bits on a constant 0.1 (3276.8 steps), flat and shaped.
    const float golden[2][8][2] = {
        { { 3277, 3277 }, { 3277, 3277 }, { 3276, 3276 }, { 3277, 3277 }, { 3277, 3277 }, { 3277, 3276 }, { 3277, 3276 }, { 3277, 3277 } },
        { { 3277, 3277 }, { 3276, 3277 }, { 3277, 3275 }, { 3278, 3280 }, { 3275, 3275 }, { 3278, 3276 }, { 3276, 3278 }, { 3277, 3277 } },
    };
    for (int shape : { 0, 1 })
    {
        Dither d;
        setUp(d, 48000.0, 0, shape);
        Stereo s(8);
        std::fill(s.l.begin(), s.l.end(), 0.1f);
        s.r = s.l;
        const Stereo out = run(d, s);
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ(out.l[static_cast<size_t>(i)] * 32768.0f, golden[shape][i][0]) << shape << " " << i;
            EXPECT_EQ(out.r[static_cast<size_t>(i)] * 32768.0f, golden[shape][i][1]) << shape << " " << i;
        }
    }
}

// Every output lies on the word's grid inside [-q, q - 1]; full scale stays
// one step under 1.0; a constant lands within one step and is unbiased.
TEST(Dither, OutputsLieOnTheGrid)
{
    struct Case
    {
        int bits, shape;
        double q;
    };
    const Case cases[] = { { 0, 0, 32768.0 }, { 0, 1, 32768.0 }, { 1, 0, 8388608.0 }, { 1, 1, 8388608.0 } };
    Stereo in = lt::sig::noise(48000.0, 0.2, 1.2, 5); // partly beyond full scale
    in.l[10] = 1.0f;
    in.r[10] = -1.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "bits " << c.bits << " shape " << c.shape);
        Dither d;
    setUp(d, 48000.0, c.bits, c.shape);
        const Stereo out = run(d, in);
        for (int i = 0; i < out.size(); ++i)
            for (float y : { out.l[static_cast<size_t>(i)], out.r[static_cast<size_t>(i)] })
            {
                const double k = static_cast<double>(y) * c.q;
                ASSERT_EQ(k, std::round(k)) << i;
                ASSERT_GE(k, -c.q);
                ASSERT_LE(k, c.q - 1.0);
            }

        Dither full;
    setUp(full, 48000.0, c.bits, c.shape);
        Stereo one(200);
        std::fill(one.l.begin(), one.l.end(), 1.0f);
        one.r = one.l;
        const Stereo top = run(full, one);
        EXPECT_EQ(top.l[0], static_cast<float>((c.q - 1.0) / c.q));
    }

    // Flat 16-bit on a constant 0.25: 8191, 8192 or 8193 steps, centred on 8192.
    Dither d;
    setUp(d, 48000.0, 0, 0);
    Stereo quarter(48000);
    std::fill(quarter.l.begin(), quarter.l.end(), 0.25f);
    quarter.r = quarter.l;
    const Stereo out = run(d, quarter);
    double mean = 0.0;
    for (float y : out.l)
    {
        const double k = y * 32768.0;
        ASSERT_TRUE(k == 8191.0 || k == 8192.0 || k == 8193.0) << k;
        mean += k;
    }
    EXPECT_NEAR(mean / out.size(), 8192.0, 0.01);
}

// The requantisation noise: flat at a quarter of a step squared, or shaped
// by |1 - 1.623 z^-1 + 0.982 z^-2 - 0.109 z^-3|^2; shaping turns itself off
// from 50 kHz up (the output is then the flat output, sample for sample).
TEST(Dither, NoiseSpectrumFollowsTheShapingFilter)
{
    constexpr int kN = 4096;
    const double fs = 48000.0;
    const Stereo in = lt::sig::sine(fs, 997.0, 0.1, 4.0);
    lt::dsp::RealFft fft(kN);
    std::vector<double> window(kN), frame(kN);
    for (int i = 0; i < kN; ++i)
        window[static_cast<size_t>(i)] = 0.5 - 0.5 * std::cos(2.0 * lt::sig::kPi * i / kN);
    const double windowPower = std::accumulate(window.begin(), window.end(), 0.0, [](double a, double w) { return a + w * w; });

    // Averaged periodogram of (output - input) in steps^2 per bin, normalised so white noise of
    // variance s2 reads s2 in every bin.
    auto noiseSpectrum = [&](const Stereo& out)
    {
        std::vector<double> psd(kN / 2 + 1, 0.0);
        std::vector<std::complex<double>> spec(kN / 2 + 1);
        int frames = 0;
        for (int start = 0; start + kN <= out.size(); start += kN / 2, ++frames)
        {
            for (int i = 0; i < kN; ++i)
            {
                const size_t k = static_cast<size_t>(start + i);
                frame[static_cast<size_t>(i)] = (static_cast<double>(out.l[k]) - in.l[k]) * 32768.0 * window[static_cast<size_t>(i)];
            }
            fft.forward(frame.data(), spec.data());
            for (int b = 0; b <= kN / 2; ++b)
                psd[static_cast<size_t>(b)] += std::norm(spec[static_cast<size_t>(b)]) / windowPower;
        }
        for (auto& p : psd)
            p /= frames;
        return psd;
    };
    auto shapingGain = [](double w)
    {
        const std::complex<double> z1 = std::polar(1.0, -w);
        const std::complex<double> h = 1.0 - 1.623 * z1 + 0.982 * z1 * z1 - 0.109 * z1 * z1 * z1;
        return std::norm(h);
    };

    Dither flatD, shapedD;
    setUp(flatD, fs, 0, 0);
    setUp(shapedD, fs, 0, 1);
    const auto flat = noiseSpectrum(run(flatD, in));
    const auto shaped = noiseSpectrum(run(shapedD, in));
    // Eight bands from DC to Nyquist, each compared with the theory's band average.
    for (int band = 0; band < 8; ++band)
    {
        const int lo = 1 + band * (kN / 16), hi = (band + 1) * (kN / 16);
        double f = 0.0, s = 0.0, theory = 0.0;
        for (int b = lo; b < hi; ++b)
        {
            f += flat[static_cast<size_t>(b)];
            s += shaped[static_cast<size_t>(b)];
            theory += 0.25 * shapingGain(2.0 * lt::sig::kPi * b / kN);
        }
        const int count = hi - lo;
        EXPECT_NEAR(10.0 * std::log10(f / count / 0.25), 0.0, 0.3) << "flat band " << band;
        EXPECT_NEAR(10.0 * std::log10(s / theory), 0.0, 0.5) << "shaped band " << band;
    }

    // At 50 kHz and above the shaped setting gives the flat output exactly; below it differs.
    struct Rate
    {
        double fs;
        bool same;
    };
    for (const Rate r : { Rate { 44100.0, false }, Rate { 49999.0, false }, Rate { 50000.0, true }, Rate { 96000.0, true } })
    {
        Dither a, b;
    setUp(a, r.fs, 0, 0);
    setUp(b, r.fs, 0, 1);
        const Stereo oa = run(a, in), ob = run(b, in);
        EXPECT_EQ(oa.l == ob.l && oa.r == ob.r, r.same) << r.fs;
    }
}

// Exact silence once the input has been silent for 50 ms; one louder sample restarts the count.
TEST(Dither, MutesAfterFiftyMillisecondsOfSilence)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE(fs);
        const int mute = static_cast<int>(fs * 0.05);
        Dither d;
    setUp(d, fs, 0, 1);
        Stereo s = lt::sig::noise(fs, 0.1, 0.2, 9);
        const int loud = s.size();
        s.append(Stereo(static_cast<size_t>(mute + 1000)));
        s.l[static_cast<size_t>(loud + mute + 500)] = 1e-6f; // tiny, yet above the silence threshold
        s.append(Stereo(static_cast<size_t>(2 * mute)));
        const Stereo out = run(d, s);

        bool ditheredBefore = false;
        for (int k = 0; k < mute - 1; ++k)
            ditheredBefore = ditheredBefore || out.l[static_cast<size_t>(loud + k)] != 0.0f;
        EXPECT_TRUE(ditheredBefore); // the first silent samples are still dithered
        for (int k = mute - 1; k < mute + 500; ++k)
            ASSERT_EQ(out.l[static_cast<size_t>(loud + k)], 0.0f) << k; // the mute-th silent sample is 0
        // The louder sample restarts the count: dithered again until another full run of silence.
        const int restart = loud + mute + 500;
        bool ditheredAfter = false;
        for (int k = restart; k < restart + mute; ++k)
            ditheredAfter = ditheredAfter || out.l[static_cast<size_t>(k)] != 0.0f || out.r[static_cast<size_t>(k)] != 0.0f;
        EXPECT_TRUE(ditheredAfter);
        for (int k = restart + mute; k < out.size(); ++k)
            ASSERT_TRUE(out.l[static_cast<size_t>(k)] == 0.0f && out.r[static_cast<size_t>(k)] == 0.0f) << k;
    }
}

// Fresh instances repeat the sequence; reset keeps the generator going.
TEST(Dither, SequenceRepeatsPerInstanceAndContinuesOverReset)
{
    const Stereo in = lt::sig::noise(48000.0, 0.05, 0.3, 2);
    Dither a, b;
    setUp(a, 48000.0, 0, 1);
    setUp(b, 48000.0, 0, 1);
    const Stereo oa = run(a, in), ob = run(b, in);
    EXPECT_TRUE(oa.l == ob.l && oa.r == ob.r);
    b.reset();
    const Stereo again = run(b, in);
    EXPECT_FALSE(again.l == oa.l);
}

// The word length: 0 is 16-bit and every other value, also outside the
// choice list (as stored trees, presets and the renderer may hand it over),
// is 24-bit.
TEST(Dither, AnyNonZeroBitsIs24Bit)
{
    const Stereo in = lt::sig::noise(48000.0, 0.05, 0.3, 8);
    struct Case
    {
        int bits;
        int wordLength;
    };
    for (const auto& c : { Case { 0, 16 }, Case { 1, 24 }, Case { 2, 24 }, Case { -1, 24 }, Case { 24, 24 }, Case { 16, 24 } })
    {
        SCOPED_TRACE(testing::Message() << "bits " << c.bits);
        Dither d;
        setUp(d, 48000.0, c.bits, 0);
        const Stereo out = run(d, in);
        Stereo expected = in;
        ReferenceDither ref;
        ref.process(expected, 48000.0, c.wordLength, false);
        for (int i = 0; i < in.size(); ++i)
        {
            ASSERT_EQ(out.l[static_cast<size_t>(i)], expected.l[static_cast<size_t>(i)]) << i;
            ASSERT_EQ(out.r[static_cast<size_t>(i)], expected.r[static_cast<size_t>(i)]) << i;
        }
        EXPECT_EQ(d.meter.load(), static_cast<float>(c.wordLength));
    }
}
