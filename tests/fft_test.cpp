#include "engine/dsp/Fft.h"

#include <gtest/gtest.h>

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
        std::vector<std::complex<float>> spec(static_cast<size_t>(n / 2 + 1));
        fft.forward(x.data(), spec.data());
        for (int b = 0; b <= n / 2; ++b)
            EXPECT_NEAR(std::abs(spec[static_cast<size_t>(b)]), b == k ? n / 2.0 : 0.0, 1e-3 * n) << n << " " << b;
        std::vector<float> back(static_cast<size_t>(n));
        fft.inverse(spec.data(), back.data());
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(back[static_cast<size_t>(i)], x[static_cast<size_t>(i)], 1e-5);

        std::vector<double> xd(x.begin(), x.end()), backD(static_cast<size_t>(n));
        std::vector<std::complex<double>> specD(static_cast<size_t>(n / 2 + 1));
        fft.forward(xd.data(), specD.data());
        fft.inverse(specD.data(), backD.data());
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(backD[static_cast<size_t>(i)], xd[static_cast<size_t>(i)], 1e-12);
    }
}
