#include "engine/dsp/Multiband.h"
#include "support/ModuleKit.h"
#include "support/Programme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using lt::dsp::Multiband;
using namespace lt::test;

namespace
{
lt::MbP flat(float x1, float x2)
{
    lt::MbP p;
    p.x1 = x1;
    p.x2 = x2;
    for (auto& b : p.band)
    {
        b.thr = -50.0f;
        b.rat = 1.0f;
        b.g = 0.0f;
    }
    return p;
}
} // namespace

// Ratio 1 and no make-up: the three bands sum to an all-pass of the input,
// flat within 0.01 dB, even far over the thresholds; it is not a plain copy.
TEST(Multiband, RatioOneIsAFlatAllPass)
{
    struct Case
    {
        double rate;
        float x1, x2;
    };
    const Case cases[] = { { 48000, 120, 6000 }, { 44100, 40, 1000 }, { 48000, 500, 12000 }, { 96000, 250, 3000 } };
    for (const auto& c : cases)
    {
        Multiband m;
        m.params = flat(c.x1, c.x2);
        m.prepare(c.rate, 512);
        const auto ir = impulseThrough(m, 16384, 0.9f, -0.9f);
        auto left = ir.left;
        for (auto& v : left)
            v /= 0.9f;
        const auto resp = responseOf(left, c.rate);
        EXPECT_LT(resp.worst(10.0, 0.45 * c.rate), 0.01) << c.rate << " " << c.x1 << " " << c.x2;
        double fromCopy = std::abs(left[0] - 1.0f);
        for (size_t i = 1; i < left.size(); ++i)
            fromCopy = std::max(fromCopy, static_cast<double>(std::abs(left[i])));
        EXPECT_GT(fromCopy, 0.01); // phase-shifted, not a copy
        for (size_t i = 0; i < ir.left.size(); ++i)
            ASSERT_EQ(ir.left[i], -ir.right[i]);
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(m.grSum[b], 0.0);
    }
}

// A steady tone in one band, level over the band's threshold (the level is
// the mean square doubled, the peak of a sine), settles at the soft-knee gain
// reduction; the output tone drops by that reduction and rises by make-up.
TEST(Multiband, SteadyToneSettlesAtTheKneeCurve)
{
    struct Case
    {
        int band;
        double hz, over, ratio, makeup, gr;
    };
    const Case cases[] = {
        { 1, 1000, 6, 4, 0, 4.5 },    { 1, 1000, 0, 4, 0, 0.5625 }, { 1, 1000, -10, 4, 0, 0.0 },
        { 1, 1000, 12, 8, 3, 10.5 },  { 0, 100, 6, 4, 0, 4.5 },      { 2, 16000, 6, 2, 0, 3.0 },
        { 1, 1000, 6, 0.5, -6, 0.0 }, // a ratio under 1 acts as 1
    };
    const double rate = 48000.0;
    for (const auto& c : cases)
    {
        Multiband m;
        m.params = flat(c.band == 0 ? 500.0f : 120.0f, 6000.0f); // the tone well inside its band
        auto& b = m.params.band[c.band];
        b.thr = -20.0f;
        b.rat = static_cast<float>(c.ratio);
        b.g = static_cast<float>(c.makeup);
        m.prepare(rate, 512);

        const int n = 48000;
        auto L = sine(n, c.hz, rate, std::pow(10.0, (-20.0 + c.over) / 20.0));
        auto R = L;
        auto l = L, r = R;
        for (int start = 0; start < n; start += 480)
        {
            if (start == n / 2)
            {
                // Measure the second half only.
                m.grSum[c.band] = 0.0;
                m.samples = 0;
            }
            m.process(l.data() + start, r.data() + start, 480);
        }
        const double mean = m.grSum[c.band] / static_cast<double>(m.samples);
        const std::string what = "band " + std::to_string(c.band) + " over " + std::to_string(c.over);
        EXPECT_NEAR(mean, c.gr, 0.1) << what;
        const int w = 4800;
        const double change = dbOf(toneAmplitude(l.data() + n - w, w, c.hz, rate) / toneAmplitude(L.data() + n - w, w, c.hz, rate));
        EXPECT_NEAR(change, c.makeup - mean, 0.1) << what;
    }
}

// Content only in the left channel compresses both channels of its band by the
// same gain: a quiet copy on the right comes out as the same fraction of the left.
TEST(Multiband, DetectorIsStereoLinked)
{
    Multiband m;
    m.params = flat(120.0f, 6000.0f);
    m.params.band[1].thr = -20.0f;
    m.params.band[1].rat = 4.0f;
    m.prepare(48000.0, 512);
    auto l = sine(24000, 1000.0, 48000.0, std::pow(10.0, -14.0 / 20.0));
    std::vector<float> r(l.size());
    for (size_t i = 0; i < l.size(); ++i)
        r[i] = l[i] * 0.01f;
    runModule(m, l, r, 512);
    EXPECT_GT(m.gr[1].load(), 4.0f);
    double worst = 0.0;
    for (size_t i = 0; i < l.size(); ++i)
        worst = std::max(worst, std::abs(r[i] - 0.01 * l[i]));
    EXPECT_LT(worst, 1e-7);
}

// The low crossover runs at min(x1, x2 / 2), gliding there from x1. With the
// low band lowered by a make-up gain a and the others at 0 dB, the response is
// (a + W^4) / (1 + W^4), W the frequency warped relative to that crossover.
TEST(Multiband, LowCrossoverIsAtMostHalfTheHighOne)
{
    struct Case
    {
        float x1, x2;
        double fc;
    };
    const Case cases[] = { { 120, 6000, 120 }, { 500, 800, 400 }, { 300, 800, 300 }, { 500, 12000, 500 } };
    const double rate = 48000.0, a = std::pow(10.0, -12.0 / 20.0);
    for (const auto& c : cases)
    {
        Multiband m;
        m.params = flat(c.x1, c.x2);
        m.params.band[0].g = -12.0f;
        m.prepare(rate, 512);
        std::vector<float> l(static_cast<size_t>(rate * 0.5)), r(l.size());
        runModule(m, l, r, 512); // the glide is done after 0.5 s
        const auto ir = impulseThrough(m, 16384, 1.0f, 1.0f);
        for (double k : { 0.5, 0.8, 1.0, 1.25, 2.0 })
        {
            const double f = k * c.fc;
            const double W = std::tan(kPi * f / rate) / std::tan(kPi * c.fc / rate);
            const double want = dbOf((a + std::pow(W, 4)) / (1.0 + std::pow(W, 4)));
            EXPECT_NEAR(responseDbAt(ir.left, f, rate), want, 0.01) << c.x1 << " " << c.x2 << " at " << f;
        }
    }
}

// One band measured alone adds to its reduction sum exactly what processing
// the audio adds, for each band, with the crossovers still gliding to their
// settings from the ones the module was reset with.
TEST(Multiband, OneBandMeasuredAloneSumsAsProcessing)
{
    const auto mix = lt::test::programme(6.0, 44100.0, 0.5f, 5, true);
    const int n = static_cast<int>(mix.left.size());
    lt::MbP params;
    params.x1 = 140.0f;
    params.x2 = 5000.0f;
    for (int b = 0; b < 3; ++b)
    {
        params.band[b].thr = -30.0f + 4.0f * static_cast<float>(b);
        params.band[b].rat = 2.0f + static_cast<float>(b);
        params.band[b].att = 10.0f / static_cast<float>(b + 1);
        params.band[b].rel = 120.0f;
        params.band[b].g = 1.0f;
    }
    const auto fresh = [&] {
        auto m = std::make_unique<lt::dsp::Multiband>();
        m->prepare(44100.0, 512);
        m->reset();
        m->params = params;
        return m;
    };
    auto whole = fresh();
    std::vector<float> l = mix.left, r = mix.right;
    for (int at = 0; at < n; at += 512)
        whole->process(l.data() + at, r.data() + at, std::min(512, n - at));
    for (int b = 0; b < 3; ++b)
    {
        SCOPED_TRACE(b);
        auto alone = fresh();
        for (int at = 0; at < n; at += 512)
            alone->measureBand(mix.left.data() + at, mix.right.data() + at, std::min(512, n - at), b);
        EXPECT_GT(whole->grSum[b], 0.0);
        EXPECT_EQ(alone->grSum[b], whole->grSum[b]);
        EXPECT_EQ(alone->samples, whole->samples);
    }
}

// Meters publish every (int)(rate x 0.03) samples across calls: the period's
// largest reduction and band level, the 1 % average of the period's mean, and
// the headline meter at minus the largest reduction. Reset keeps the statistics.
TEST(Multiband, MetersPublishEvery30Milliseconds)
{
    struct Case
    {
        double rate;
        int chunk, publishCall;
    };
    const Case cases[] = { { 48000, 512, 3 }, { 44100, 512, 3 }, { 48000, 100, 15 }, { 96000, 1000, 3 } };
    for (const auto& c : cases)
    {
        Multiband m;
        m.params = flat(120.0f, 6000.0f);
        m.params.band[1].thr = -20.0f;
        m.params.band[1].rat = 4.0f;
        m.params.band[1].att = 0.5f;
        m.prepare(c.rate, 512);
        const int n = c.chunk * c.publishCall;
        // Faded in, so the band's peak is the tone's.
        auto L = sine(n, 1000.0, c.rate, 0.5);
        for (int i = 0; i < 240; ++i)
            L[static_cast<size_t>(i)] *= static_cast<float>(i / 240.0);
        auto R = L;
        for (int k = 0; k < c.publishCall; ++k)
        {
            EXPECT_EQ(m.meter.load(), 0.0f) << c.rate << " " << c.chunk << " call " << k;
            m.process(L.data() + k * c.chunk, R.data() + k * c.chunk, c.chunk);
        }
        const float gr = m.gr[1].load();
        EXPECT_GT(gr, 3.0f) << c.rate << " " << c.chunk;
        EXPECT_EQ(m.meter.load(), -gr);
        EXPECT_EQ(m.gr[0].load(), 0.0f);
        EXPECT_NEAR(m.level[1].load(), dbOf(0.5), 0.05);
        EXPECT_NEAR(m.grAvg[1].load(), 0.01 * m.grSum[1] / static_cast<double>(m.samples), 1e-6);
        EXPECT_EQ(m.samples, n);

        const double sum = m.grSum[1];
        m.reset();
        EXPECT_EQ(m.grSum[1], sum);
        EXPECT_EQ(m.samples, n);
        EXPECT_EQ(m.grAvg[1].load(), 0.0f);
    }
}
