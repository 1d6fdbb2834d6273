// The saturating modules' oversampler against JUCE's own (the filters it is
// built from): the same samples up and down, the same latency, and the alias
// rejection and pass-band measured on tones.

#include "engine/dsp/Oversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

using lt::dsp::Oversampler;

namespace
{
constexpr double kPi = 3.14159265358979323846;

std::unique_ptr<juce::dsp::Oversampling<float>> juceOversampler(double rate, int block)
{
    auto os = std::make_unique<juce::dsp::Oversampling<float>>(
        2, rate <= 50000.0 ? 2 : 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    os->initProcessing(static_cast<size_t>(block));
    return os;
}

// Amplitude of frequency f (Hz) in x sampled at fs, Hann-windowed.
double amplitudeAt(const std::vector<float>& x, size_t from, double f, double fs)
{
    std::complex<double> sum = 0.0;
    double wsum = 0.0;
    const size_t n = x.size() - from;
    for (size_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(n));
        const double ph = -2.0 * kPi * f * static_cast<double>(i) / fs;
        sum += w * static_cast<double>(x[from + i]) * std::complex<double>(std::cos(ph), std::sin(ph));
        wsum += w;
    }
    return 2.0 * std::abs(sum) / wsum;
}

// The oversampled buffers made by each oversampler: up, a tone written over
// the oversampled samples (or, with tone 0, a curve applied to them), down.
struct Trip
{
    std::vector<float> upL, downL, downR;
};

template <typename Up, typename Down>
Trip roundTrip(const std::vector<float>& inL, const std::vector<float>& inR, int block, int factor, double toneHz,
               double rate, Up&& up, Down&& down)
{
    Trip t;
    t.downL = inL;
    t.downR = inR;
    long clock = 0;
    for (size_t start = 0; start < inL.size(); start += static_cast<size_t>(block))
    {
        const int n = static_cast<int>(std::min(static_cast<size_t>(block), inL.size() - start));
        float* u[2] = {};
        up(t.downL.data() + start, t.downR.data() + start, n, u);
        for (int j = 0; j < factor * n; ++j, ++clock)
        {
            t.upL.push_back(u[0][j]);
            if (toneHz > 0.0)
                u[0][j] = u[1][j] = static_cast<float>(0.5 * std::sin(2.0 * kPi * toneHz * static_cast<double>(clock) / (rate * factor)));
            else
                for (int c = 0; c < 2; ++c)
                    u[c][j] = static_cast<float>(std::tanh(3.0 * u[c][j]));
        }
        down(t.downL.data() + start, t.downR.data() + start, n);
    }
    return t;
}

Trip ours(double rate, int block, const std::vector<float>& l, const std::vector<float>& r, double toneHz = 0.0)
{
    Oversampler os;
    os.prepare(rate, block);
    return roundTrip(
        l, r, block, os.factor(), toneHz, rate,
        [&](float* a, float* b, int n, float** u) {
            os.up(a, b, n);
            u[0] = os.oversampled(0);
            u[1] = os.oversampled(1);
        },
        [&](float* a, float* b, int n) { os.down(a, b, n); });
}

Trip juces(double rate, int block, const std::vector<float>& l, const std::vector<float>& r, double toneHz = 0.0)
{
    auto os = juceOversampler(rate, block);
    const int factor = static_cast<int>(os->getOversamplingFactor());
    return roundTrip(
        l, r, block, factor, toneHz, rate,
        [&](float* a, float* b, int n, float** u) {
            float* ch[2] = { a, b };
            auto up = os->processSamplesUp(juce::dsp::AudioBlock<float>(ch, 2, static_cast<size_t>(n)));
            u[0] = up.getChannelPointer(0);
            u[1] = up.getChannelPointer(1);
        },
        [&](float* a, float* b, int n) {
            float* ch[2] = { a, b };
            juce::dsp::AudioBlock<float> blockOut(ch, 2, static_cast<size_t>(n));
            os->processSamplesDown(blockOut);
        });
}

std::vector<float> tone(double rate, double hz, double seconds, double amplitude)
{
    std::vector<float> x(static_cast<size_t>(rate * seconds));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * hz * static_cast<double>(i) / rate));
    return x;
}
} // namespace

// Noise and a loud sine through a curve at the oversampled rate, in blocks of
// every kind of length: every oversampled and every returned sample is JUCE's,
// bit for bit, and the latency is the same.
TEST(Oversampler, SameSamplesAndLatencyAsJuce)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> l(6000), r(6000);
    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = i < 3000 ? u(rng) : static_cast<float>(0.9 * std::sin(0.3 * static_cast<double>(i)));
        r[i] = 0.5f * u(rng);
    }
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 1, 7, 64, 513 })
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << block);
            Oversampler os;
            os.prepare(rate, block);
            const auto ref = juceOversampler(rate, block);
            EXPECT_EQ(os.factor(), static_cast<int>(ref->getOversamplingFactor()));
            EXPECT_EQ(os.latency(), static_cast<int>(std::lround(ref->getLatencyInSamples())));
            EXPECT_EQ(os.latency(), rate <= 50000.0 ? 61 : 49);

            const Trip a = ours(rate, block, l, r);
            const Trip b = juces(rate, block, l, r);
            ASSERT_EQ(a.upL.size(), b.upL.size());
            for (size_t i = 0; i < a.upL.size(); ++i)
                ASSERT_EQ(a.upL[i], b.upL[i]) << "up " << i;
            for (size_t i = 0; i < l.size(); ++i)
            {
                ASSERT_EQ(a.downL[i], b.downL[i]) << "down " << i;
                ASSERT_EQ(a.downR[i], b.downR[i]) << "down " << i;
            }
        }

    // After a reset it starts over as a fresh one does.
    Oversampler used, fresh;
    used.prepare(48000.0, 64);
    fresh.prepare(48000.0, 64);
    std::vector<float> l2 = l, r2 = r;
    used.up(l2.data(), r2.data(), 64);
    used.down(l2.data(), r2.data(), 64);
    used.reset();
    std::vector<float> x[2] = { l, l }, y[2] = { r, r };
    for (size_t s = 0; s < l.size(); s += 64)
    {
        const int n = static_cast<int>(std::min<size_t>(64, l.size() - s));
        for (int k = 0; k < 2; ++k)
        {
            Oversampler& os = k == 0 ? used : fresh;
            os.up(x[k].data() + s, y[k].data() + s, n);
            os.down(x[k].data() + s, y[k].data() + s, n);
        }
    }
    EXPECT_EQ(x[0], x[1]);
    EXPECT_EQ(y[0], y[1]);
}

// Measured on tones at 48 kHz (4x): the images of a 15 kHz tone above the
// base rate's Nyquist after upsampling, and a 33 kHz tone at the oversampled
// rate folded to 15 kHz by the downsampler, lie as far under the tone as
// with JUCE's oversampler, and deeper than the filters' design depths (90 and
// 75 dB); the round trip is flat within 0.05 dB to 20 kHz.
TEST(Oversampler, AliasRejectionAndPassBand)
{
    const double rate = 48000.0;
    const int block = 512;
    const std::vector<float> in = tone(rate, 15000.0, 1.0, 0.5);
    const std::vector<float> silence(in.size(), 0.0f);

    // Upsampling: the tone and its images at 4x.
    double imageRejections[2] = {};
    for (const bool juceOne : { false, true })
    {
        SCOPED_TRACE(juceOne ? "JUCE" : "ours");
        const Trip t = juceOne ? juces(rate, block, in, in) : ours(rate, block, in, in);
        const double fs = 4.0 * rate;
        const double a = amplitudeAt(t.upL, 4000, 15000.0, fs);
        EXPECT_NEAR(20.0 * std::log10(a / 0.5), 0.0, 0.05);
        double worst = 0.0;
        for (double image : { 33000.0, 63000.0, 81000.0 })
            worst = std::max(worst, amplitudeAt(t.upL, 4000, image, fs));
        const double rejection = 20.0 * std::log10(a / worst);
        std::printf("%s: upsampling images %.1f dB under the tone\n", juceOne ? "JUCE" : "ours", rejection);
        EXPECT_GE(rejection, 100.0); // 103.3 dB measured
        imageRejections[juceOne ? 1 : 0] = rejection;
    }
    EXPECT_NEAR(imageRejections[0], imageRejections[1], 0.01);

    // Downsampling: what a 33 kHz tone at the oversampled rate leaves at 15 kHz.
    double rejections[2] = {};
    for (const bool juceOne : { false, true })
    {
        const Trip t = juceOne ? juces(rate, block, silence, silence, 33000.0) : ours(rate, block, silence, silence, 33000.0);
        const double alias = amplitudeAt(t.downL, 2000, 15000.0, rate);
        rejections[juceOne ? 1 : 0] = 20.0 * std::log10(0.5 / std::max(alias, 1e-12));
    }
    std::printf("downsampling: a 33 kHz tone folds to 15 kHz %.1f dB down (JUCE %.1f dB)\n", rejections[0],
                rejections[1]);
    EXPECT_GE(rejections[0], 85.0); // 86.2 dB measured
    EXPECT_NEAR(rejections[0], rejections[1], 0.01);

    // Round trip pass-band.
    for (double hz : { 50.0, 1000.0, 10000.0, 16000.0, 20000.0 })
    {
        const std::vector<float> x = tone(rate, hz, 0.5, 0.25);
        Oversampler os;
        os.prepare(rate, block);
        std::vector<float> l = x, r = x;
        for (size_t s = 0; s < l.size(); s += block)
        {
            const int n = static_cast<int>(std::min(static_cast<size_t>(block), l.size() - s));
            os.up(l.data() + s, r.data() + s, n);
            os.down(l.data() + s, r.data() + s, n);
        }
        const double gainDb = 20.0 * std::log10(amplitudeAt(l, 2000, hz, rate) / 0.25);
        EXPECT_NEAR(gainDb, 0.0, 0.05) << hz;
    }
}
