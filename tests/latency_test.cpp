// The latency the host is told: the same count at every rate, reported from
// construction on, so a host that reads it before it prepares the plug-in for
// a new rate aligns the first block right. The oracle is the signal itself:
// with every module off the output is the input delayed by exactly that
// count, and with the chain at work the lag at which output and input
// correlate best is that count.

#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace
{
constexpr const char* kOnIds[9] = { "rp_on", "eq_on", "sc_on", "mb_on", "sa_on", "st_on", "cl_on", "li_on", "di_on" };

// The lag (0..most) at which out follows in best over the signal's second half.
int bestLag(const lt::test::Stereo& in, const lt::test::Stereo& out, int most)
{
    const int total = static_cast<int>(in.l.size());
    int best = -1;
    double bestSum = -1.0;
    for (int lag = 0; lag <= most; ++lag)
    {
        double sum = 0.0;
        for (int i = total / 2; i < total; ++i)
            sum += static_cast<double>(out.l[static_cast<size_t>(i)]) * in.l[static_cast<size_t>(i - lag)]
                   + static_cast<double>(out.r[static_cast<size_t>(i)]) * in.r[static_cast<size_t>(i - lag)];
        if (sum > bestSum)
        {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}
} // namespace

// A fresh instance reports its latency before any prepare; every rate up to
// 192 kHz keeps that count, and the output is the input delayed by it, bit
// for bit, with every module off.
TEST(HostLatency, SameCountAtEveryRateFromConstruction)
{
    const int fresh = lt::test::makeProcessor()->getLatencySamples();
    ASSERT_GT(fresh, 0) << "a fresh instance reports the chain's latency before it is prepared";
    for (double rate : { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        auto p = lt::test::makeProcessor();
        EXPECT_EQ(p->getLatencySamples(), fresh);
        lt::test::setParam(*p, "li_on", 0.0f);
        p->prepareToPlay(rate, 512);
        ASSERT_EQ(p->getLatencySamples(), fresh);
        const auto in = lt::test::noise(fresh + 3000, 0.8f, 11);
        const auto out = lt::test::runBlocks(*p, in, 480);
        for (size_t i = 0; i < in.l.size(); ++i)
        {
            const float eL = i >= static_cast<size_t>(fresh) ? in.l[i - static_cast<size_t>(fresh)] : 0.0f;
            const float eR = i >= static_cast<size_t>(fresh) ? in.r[i - static_cast<size_t>(fresh)] : 0.0f;
            ASSERT_EQ(out.l[i], eL) << "sample " << i;
            ASSERT_EQ(out.r[i], eR) << "sample " << i;
        }
    }
}

// With the chain at work the measured delay is the reported one: the first
// run's Limiter, and all nine modules on, at the common rates and at a rate
// above 192 kHz (whose latency may be longer, but is still the one reported).
TEST(HostLatency, MeasuredDelayIsTheReportedOne)
{
    const int fresh = lt::test::makeProcessor()->getLatencySamples();
    for (bool allOn : { false, true })
        for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz" << (allOn ? ", all modules on" : ", the first run's chain"));
            auto p = lt::test::makeProcessor();
            if (allOn)
                for (const char* id : kOnIds)
                    lt::test::setParam(*p, id, 1.0f);
            p->prepareToPlay(rate, 512);
            const int reported = p->getLatencySamples();
            std::printf("%s at %.0f Hz: latency %d samples (%.1f ms)\n", allOn ? "all modules on" : "first run",
                        rate, reported, 1000.0 * reported / rate);
            if (rate <= 192000.0)
                EXPECT_EQ(reported, fresh);
            else
                EXPECT_GE(reported, fresh);
            // Quiet noise: nothing limits or clips, every module passes it on in time.
            const auto in = lt::test::noise(static_cast<int>(rate * 0.25), 0.05f, 4);
            const auto out = lt::test::runBlocks(*p, in, 512);
            // The crossovers and bells of a full chain are minimum-phase
            // filters: their group delay moves the best lag by a sample or two.
            EXPECT_NEAR(bestLag(in, out, 2 * reported), reported, allOn ? 2 : 0);
        }
}
