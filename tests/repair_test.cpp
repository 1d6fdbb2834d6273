#include "engine/dsp/Repair.h"
#include "support/ModuleKit.h"

#include <gtest/gtest.h>

#include <random>

using lt::dsp::Repair;
using namespace lt::test;

namespace
{
constexpr double kRate = 48000.0;

void prepareWith(Repair& r, double rate, std::initializer_list<std::pair<int, lt::RpBand>> bands)
{
    for (auto& [b, p] : bands)
        r.bands[b] = p;
    r.prepare(rate, 512);
}

lt::RpBand band(float f, float d, float thr, int ms)
{
    lt::RpBand p;
    p.on = true;
    p.f = f;
    p.q = 8.0f;
    p.d = d;
    p.thr = thr;
    p.ms = ms;
    return p;
}

std::vector<float> noise(int n, unsigned seed, float amp = 0.5f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-amp, amp);
    std::vector<float> x(static_cast<size_t>(n));
    for (auto& v : x)
        v = u(rng);
    return x;
}
} // namespace

// Settings that cannot cut leave the audio bit for bit as it was: every band
// off, or bands on with no depth (in stereo, mid and side).
TEST(Repair, SettingsThatCannotCutAreBitExact)
{
    struct Case
    {
        const char* name;
        bool on;
        int ms;
    };
    const Case cases[] = { { "all off", false, 0 }, { "stereo, no depth", true, 0 },
                           { "mid, no depth", true, 1 }, { "side, no depth", true, 2 } };
    for (const auto& c : cases)
    {
        Repair r;
        for (int b = 0; b < 6; ++b)
        {
            r.bands[b] = band(static_cast<float>(100 * (b + 1)), 0.0f, -60.0f, c.ms);
            r.bands[b].on = c.on;
        }
        r.prepare(kRate, 512);
        auto L = noise(24000, 1), R = noise(24000, 2);
        auto l = L, rr = R;
        runModule(r, l, rr, 300);
        EXPECT_EQ(l, L) << c.name;
        EXPECT_EQ(rr, R) << c.name;
        EXPECT_EQ(r.meter.load(), 0.0f) << c.name;
        for (int b = 0; b < 6; ++b)
            EXPECT_EQ(r.cutNow[b].load(), 0.0f) << c.name;
        EXPECT_EQ(r.samples, 24000) << c.name;
    }
}

// A steady sine at the band's frequency settles at the 2:1 cut of its level
// over the threshold (4 dB soft knee), never deeper than the band's depth,
// and the output tone drops by exactly that cut; in every channel mode. The
// envelope of a sine sits a little under its peak: that sag is measured on the
// first row and the gain computer must then predict every other row.
TEST(Repair, SteadySineIsCutTwoToOneWithinTheDepth)
{
    struct Case
    {
        double over, depth, cut;
    };
    const Case cases[] = { { 10, -9, 5.0 }, { 10, -3, 3.0 }, { 30, -9, 9.0 }, { 4, -9, 2.0 },
                           { 0, -9, 0.25 }, { -10, -9, 0.0 }, { 10, 0, 0.0 } };
    auto knee = [](double over, double depth)
    {
        double t = std::abs(2.0 * over) < 4.0 ? (over + 2.0) * (over + 2.0) / 16.0 : std::max(over * 0.5, 0.0);
        return std::min(t, std::max(-depth, 0.0));
    };
    const double f = 1000.0, thr = -30.0;
    for (int ms = 0; ms < 3; ++ms)
    {
        double sag = 0.0;
        for (const auto& c : cases)
        {
            Repair r;
            prepareWith(r, kRate, { { 2, band(static_cast<float>(f), static_cast<float>(c.depth), static_cast<float>(thr), ms) } });
            const double amp = std::pow(10.0, (thr + c.over) / 20.0);
            const int n = 48000;
            // Stereo and mid modes get a centred tone, side mode a tone in the side only.
            auto L = sine(n, f, kRate, amp);
            std::vector<float> R(L);
            if (ms == 2)
                for (auto& v : R)
                    v = -v;
            auto l = L, rr = R;
            runModule(r, l, rr, 512);

            const double cut = r.cutNow[2].load();
            if (&c == &cases[0])
            {
                sag = c.over - 2.0 * cut;
                EXPECT_GT(sag, 0.0);
                EXPECT_LT(sag, 1.0);
            }
            EXPECT_NEAR(cut, c.cut, 0.4) << "ms " << ms << " over " << c.over << " depth " << c.depth;
            EXPECT_NEAR(cut, knee(c.over - sag, c.depth), 0.02) << "ms " << ms << " over " << c.over;
            EXPECT_LE(r.cutMax[2], -c.depth + 1e-9) << "ms " << ms << " over " << c.over;
            EXPECT_NEAR(r.meter.load(), -cut, 1e-6);

            // The tone itself drops by the cut (the last 100 ms, a whole number of cycles).
            const int w = 4800, at = n - w;
            const double inAmp = toneAmplitude(L.data() + at, w, f, kRate);
            const double outAmp = toneAmplitude(l.data() + at, w, f, kRate);
            EXPECT_NEAR(dbOf(outAmp / inAmp), -cut, 0.1) << "ms " << ms << " over " << c.over;
        }
    }
}

// A side band cuts the side and leaves the mid as it was; a stereo band still
// detects on left and right when another band turns the block into mid/side.
TEST(Repair, ChannelModesKeepToTheirChannel)
{
    const int n = 24000;
    {
        Repair r;
        prepareWith(r, kRate, { { 0, band(1000.0f, -9.0f, -40.0f, 2) } });
        const auto mid = sine(n, 1000.0, kRate, 0.3), side = sine(n, 1000.0, kRate, 0.2, 1.0);
        std::vector<float> l(static_cast<size_t>(n)), rr(static_cast<size_t>(n));
        for (size_t i = 0; i < l.size(); ++i)
        {
            l[i] = mid[i] + side[i];
            rr[i] = mid[i] - side[i];
        }
        runModule(r, l, rr, 512);
        double worst = 0.0;
        std::vector<float> outSide(l.size());
        for (size_t i = 0; i < l.size(); ++i)
        {
            worst = std::max(worst, std::abs((l[i] + rr[i]) * 0.5 - mid[i]));
            outSide[i] = (l[i] - rr[i]) * 0.5f;
        }
        EXPECT_LT(worst, 1e-6);
        EXPECT_GT(r.cutNow[0].load(), 5.0f);
        const double sideDb = dbOf(toneAmplitude(outSide.data() + n - 4800, 4800, 1000.0, kRate) / 0.2);
        EXPECT_NEAR(sideDb, -r.cutNow[0].load(), 0.1);
    }

    // Left-only tone: the stereo band cuts the same whether or not a mid band
    // (which never cuts) makes the call work in mid/side, even when that band
    // is switched on and off between calls.
    auto runWith = [&](int mode)
    {
        Repair r;
        prepareWith(r, kRate, { { 0, band(1000.0f, -9.0f, -40.0f, 0) }, { 1, band(5000.0f, 0.0f, -60.0f, 1) } });
        r.bands[1].on = mode != 0;
        std::vector<float> l = sine(n, 1000.0, kRate, 0.1), rr(static_cast<size_t>(n), 0.0f);
        for (int start = 0, call = 0; start < n; start += 256, ++call)
        {
            if (mode == 2)
                r.bands[1].on = call % 4 < 2;
            r.process(l.data() + start, rr.data() + start, std::min(256, n - start));
        }
        return std::make_pair(l, rr);
    };
    const auto plain = runWith(0);
    for (int mode : { 1, 2 })
    {
        const auto got = runWith(mode);
        double worst = 0.0;
        for (size_t i = 0; i < plain.first.size(); ++i)
            worst = std::max({ worst, static_cast<double>(std::abs(got.first[i] - plain.first[i])),
                               static_cast<double>(std::abs(got.second[i] - plain.second[i])) });
        EXPECT_LT(worst, 1e-6) << "mode " << mode;
    }
}

// Meters publish every (int)(rate x 0.03) samples counted across calls: cut
// now, 1 % average of the period's mean cut and the peak hold, which falls
// 0.15 dB per publish once the band is off; statistics sum the cut of every sample.
TEST(Repair, MetersPublishEvery30Milliseconds)
{
    struct Case
    {
        double rate;
        int chunk, publishCall;
    };
    const Case cases[] = { { 48000, 512, 3 }, { 44100, 512, 3 }, { 48000, 100, 15 }, { 96000, 512, 6 }, { 48000, 1440, 1 } };
    for (const auto& c : cases)
    {
        Repair r;
        prepareWith(r, c.rate, { { 0, band(1000.0f, -9.0f, -40.0f, 0) }, { 3, band(3000.0f, -6.0f, 0.0f, 0) } });
        const int n = c.chunk * 400;
        auto L = sine(n, 1000.0, c.rate, 0.3);
        auto R = L;
        int call = 0;
        for (; call < c.publishCall - 1; ++call)
            r.process(L.data() + call * c.chunk, R.data() + call * c.chunk, c.chunk);
        EXPECT_EQ(r.cutNow[0].load(), 0.0f) << c.rate << " " << c.chunk;
        EXPECT_EQ(r.meter.load(), 0.0f);
        r.process(L.data() + call * c.chunk, R.data() + call * c.chunk, c.chunk);
        ++call;
        ASSERT_GT(r.cutNow[0].load(), 0.0f) << c.rate << " " << c.chunk;
        // The first period covers every sample so far.
        EXPECT_EQ(r.samples, static_cast<int64_t>(call) * c.chunk);
        EXPECT_NEAR(r.cutAvg[0].load(), 0.01 * r.cutSum[0] / static_cast<double>(r.samples), 1e-6);
        EXPECT_FLOAT_EQ(r.cutPeak[0].load(), static_cast<float>(r.cutMax[0]));
        EXPECT_FLOAT_EQ(r.meter.load(), -r.cutNow[0].load());
        EXPECT_EQ(r.cutNow[3].load(), 0.0f); // nothing at 3 kHz

        // Settle, then switch band 0 off while band 3 keeps the module publishing.
        const int settle = static_cast<int>(c.rate * 0.5) / c.chunk;
        for (int k = 0; k < settle; ++k, ++call)
            r.process(L.data() + call * c.chunk, R.data() + call * c.chunk, c.chunk);
        const float peak = r.cutPeak[0].load();
        r.bands[0].on = false;
        const int period = static_cast<int>(c.rate * 0.03);
        std::vector<float> peaks;
        int sinceOff = 0;
        while (peaks.size() < 3)
        {
            const float before = r.cutPeak[0].load();
            r.process(L.data() + call * c.chunk, R.data() + call * c.chunk, c.chunk);
            ++call;
            sinceOff += c.chunk;
            if (r.cutPeak[0].load() != before)
                peaks.push_back(r.cutPeak[0].load());
            ASSERT_LT(sinceOff, 10 * period);
        }
        // The first publish that lowers the hold takes it 0.15 dB down, or
        // less where its period still holds the first samples of the cut's
        // 2 ms release; from then on it falls 0.15 dB per publish.
        EXPECT_LE(peaks[0], peak) << c.rate << " " << c.chunk;
        EXPECT_GE(peaks[0], peak - 0.15f - 1e-4f) << c.rate << " " << c.chunk;
        EXPECT_NEAR(peaks[1], peaks[0] - 0.15f, 1e-4);
        EXPECT_NEAR(peaks[2], peaks[0] - 0.3f, 1e-4);
        EXPECT_EQ(r.cutNow[0].load(), 0.0f);
        EXPECT_FALSE(r.state[0].active);
    }
}

// The mean of the statistics is the mean cut: a steady cut of about 5 dB gives
// cutSum / samples close to it, and reset does not clear the statistics.
TEST(Repair, StatisticsSurviveReset)
{
    Repair r;
    prepareWith(r, kRate, { { 0, band(1000.0f, -9.0f, -40.0f, 0) } });
    auto L = sine(96000, 1000.0, kRate, std::pow(10.0, -30.0 / 20.0));
    auto R = L;
    runModule(r, L, R, 512);
    const double mean = r.cutSum[0] / static_cast<double>(r.samples);
    EXPECT_GT(mean, 4.5);
    EXPECT_LT(mean, r.cutMax[0]);
    const double sum = r.cutSum[0];
    r.reset();
    EXPECT_EQ(r.cutSum[0], sum);
    EXPECT_EQ(r.samples, 96000);
    EXPECT_EQ(r.cutNow[0].load(), 0.0f);
}

// What a band cuts follows the music, not the calls: the same music played in
// calls of 1, 7, 333 or 512 samples, or after 341 or 5 samples of silence,
// comes out the same, bit for bit. The fixture is noise in bursts that the
// bands cut and release all the time, in stereo, mid and side bands at once.
TEST(Repair, TheCutFollowsTheMusicNotTheCalls)
{
    Repair ref;
    prepareWith(ref, kRate, { { 0, band(700.0f, -9.0f, -40.0f, 0) }, { 2, band(2500.0f, -6.0f, -45.0f, 1) },
                              { 4, band(6000.0f, -9.0f, -50.0f, 2) } });
    const int n = 48000;
    auto L = noise(n, 11), R = noise(n, 12);
    for (int i = 0; i < n; ++i)
    {
        // Bursts of 20 ms every 70 ms, 30 dB over the gaps.
        const float g = (i % 3360) < 960 ? 1.0f : 0.03f;
        L[static_cast<size_t>(i)] *= g;
        R[static_cast<size_t>(i)] *= g;
    }
    auto refL = L, refR = R;
    runModule(ref, refL, refR, 512);
    ASSERT_GT(ref.cutMax[0], 3.0) << "the bands must cut";
    ASSERT_GT(ref.cutMax[4], 3.0) << "the bands must cut";

    struct Case
    {
        int call, lead;
    };
    for (const Case c : { Case { 1, 0 }, Case { 7, 0 }, Case { 333, 0 }, Case { 512, 341 }, Case { 7, 5 } })
    {
        Repair r;
        prepareWith(r, kRate, { { 0, band(700.0f, -9.0f, -40.0f, 0) }, { 2, band(2500.0f, -6.0f, -45.0f, 1) },
                                { 4, band(6000.0f, -9.0f, -50.0f, 2) } });
        std::vector<float> l(static_cast<size_t>(c.lead), 0.0f), rr(static_cast<size_t>(c.lead), 0.0f);
        l.insert(l.end(), L.begin(), L.end());
        rr.insert(rr.end(), R.begin(), R.end());
        runModule(r, l, rr, c.call);
        l.erase(l.begin(), l.begin() + c.lead);
        rr.erase(rr.begin(), rr.begin() + c.lead);
        EXPECT_EQ(l, refL) << "calls of " << c.call << " after " << c.lead << " samples of silence";
        EXPECT_EQ(rr, refR) << "calls of " << c.call << " after " << c.lead << " samples of silence";
    }
}
