#include "engine/dsp/Fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// A cosine on bin k shows up as n/2 on that bin alone, and the inverse gives the input back.
TEST(RealFft, CosineLandsOnItsBinAndRoundTrips)
{
    for (int n : { 16, 1024, 8192 })
    {
        lt::dsp::RealFft fft(n);
        const int k = n / 8;
        std::vector<float> x(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            x[static_cast<size_t>(i)] = static_cast<float>(std::cos(2.0 * 3.141592653589793 * k * i / n));
        std::vector<std::complex<float>> bins(static_cast<size_t>(n / 2 + 1));
        fft.forward(x.data(), bins.data());
        for (int b = 0; b <= n / 2; ++b)
            EXPECT_NEAR(std::abs(bins[static_cast<size_t>(b)]), b == k ? n / 2.0 : 0.0, 1e-3 * n) << n << " " << b;
        std::vector<float> back(static_cast<size_t>(n));
        fft.inverse(bins.data(), back.data());
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(back[static_cast<size_t>(i)], x[static_cast<size_t>(i)], 1e-5);

        std::vector<double> xd(x.begin(), x.end()), backD(static_cast<size_t>(n));
        std::vector<std::complex<double>> binsD(static_cast<size_t>(n / 2 + 1));
        fft.forward(xd.data(), binsD.data());
        fft.inverse(binsD.data(), backD.data());
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(backD[static_cast<size_t>(i)], xd[static_cast<size_t>(i)], 1e-12);
    }
}

// The planners are freed only while no transform is alive (a live plan would
// be left dangling), and a transform made afterwards plans and works again.
TEST(RealFft, PlannersAreFreedOnlyWithNoTransformAlive)
{
    auto roundTrips = [](lt::dsp::RealFft& fft) {
        const int n = fft.size();
        std::vector<float> x(static_cast<size_t>(n)), back(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            x[static_cast<size_t>(i)] = static_cast<float>(std::sin(0.37 * i) + 0.25 * std::cos(1.9 * i));
        std::vector<std::complex<float>> bins(static_cast<size_t>(n / 2 + 1));
        fft.forward(x.data(), bins.data());
        fft.inverse(bins.data(), back.data());
        double worst = 0.0;
        for (int i = 0; i < n; ++i)
            worst = std::max(worst, std::abs(static_cast<double>(back[static_cast<size_t>(i)] - x[static_cast<size_t>(i)])));
        return worst < 1e-5;
    };
    {
        lt::dsp::RealFft alive(512);
        EXPECT_FALSE(lt::dsp::releaseFftPlanners());
        EXPECT_TRUE(roundTrips(alive)) << "the live transform still works after the refusal";
    }
    EXPECT_TRUE(lt::dsp::releaseFftPlanners());
    for (int round = 0; round < 2; ++round)
    {
        lt::dsp::RealFft again(2048);
        EXPECT_TRUE(roundTrips(again)) << round;
    }
    EXPECT_TRUE(lt::dsp::releaseFftPlanners());
}
