#include "engine/dsp/Limiter.h"
#include "support/MeterSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>

using lt::dsp::Limiter;
using lt::sig::dbToGain;
using lt::sig::gainToDb;
using lt::sig::Stereo;

namespace
{
constexpr double kFs = 48000.0;

Stereo run(Limiter& lim, Stereo s, int block = 512)
{
    for (int start = 0; start < s.size(); start += block)
    {
        const int n = std::min(block, s.size() - start);
        lim.process(s.l.data() + start, s.r.data() + start, n);
    }
    return s;
}

lt::LiP limiterParams(float ceil = -1.0f, float gain = 0.0f)
{
    lt::LiP p;
    p.ceil = ceil;
    p.gain = gain;
    return p;
}

} // namespace

//==============================================================================
// The interpolator tables equal a Kaiser-windowed sinc computed here with the
// standard library's Bessel function, and every phase has a DC gain of 1.
TEST(IspTables, MatchKaiserSincAndHaveUnitDcGain)
{
    struct Case
    {
        int taps;
        double beta;
    };
    for (const Case c : { Case { 16, 7.0 }, Case { 48, 10.0 } })
    {
        const float* table = lt::dsp::ispCoefficients(c.taps);
        ASSERT_NE(table, nullptr);
        const int L = 8 * c.taps;
        std::vector<double> h(static_cast<size_t>(L));
        for (int j = 0; j < L; ++j)
        {
            const double x = (j - (L - 1) / 2.0) / 8.0;
            const double s = x == 0.0 ? 1.0 : std::sin(lt::sig::kPi * x) / (lt::sig::kPi * x);
            const double u = 2.0 * j / (L - 1) - 1.0;
            h[static_cast<size_t>(j)] =
                s * std::cyl_bessel_i(0.0, c.beta * std::sqrt(std::max(0.0, 1.0 - u * u))) / std::cyl_bessel_i(0.0, c.beta);
        }
        for (int p = 0; p < 8; ++p)
        {
            double sum = 0.0, dc = 0.0;
            for (int m = 0; m < c.taps; ++m)
                sum += h[static_cast<size_t>(p + 8 * m)];
            for (int m = 0; m < c.taps; ++m)
            {
                // Stored oldest first: the input m samples old sits at tap taps - 1 - m.
                const float got = table[p * c.taps + (c.taps - 1 - m)];
                EXPECT_NEAR(got, h[static_cast<size_t>(p + 8 * m)] / sum, 2e-7) << c.taps << " phase " << p << " m " << m;
                dc += got;
            }
            EXPECT_NEAR(dc, 1.0, 1e-6) << c.taps << " phase " << p;
        }
    }
    EXPECT_EQ(lt::dsp::ispCoefficients(32), nullptr);
}

template <int N>
void checkDetector()
{
    SCOPED_TRACE(N);
    // A quarter-rate full-scale sine sampled at +-0.7071: the estimates find the crest.
    {
        lt::dsp::IspDetectorT<N> d;
        float released = 0.0f;
        float before = 0.0f;
        for (int i = 0; i < 400; ++i)
        {
            const auto x = static_cast<float>(std::sin(lt::sig::kPi / 2.0 * i + lt::sig::kPi / 4.0));
            const float e = d.push(x, released);
            if (i >= 2 * N)
            {
                // Every other interval holds a crest; the ones between hold a zero crossing.
                EXPECT_NEAR(std::max(e, before), 1.0, 1e-3) << i;
                EXPECT_LE(std::min(e, before), 0.7f) << i;
                EXPECT_NEAR(std::abs(released), 0.70710678, 1e-6);
            }
            before = e;
        }
    }
    // The released signal is the input delayed by N/2 samples, bit for bit; silence gives 0.
    {
        lt::dsp::IspDetectorT<N> d;
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        std::vector<float> in(600);
        for (auto& x : in)
            x = u(rng);
        for (int i = 0; i < 600; ++i)
        {
            float released = -1.0f;
            d.push(in[static_cast<size_t>(i)], released);
            EXPECT_EQ(released, i >= N / 2 ? in[static_cast<size_t>(i - N / 2)] : 0.0f) << i;
        }
        lt::dsp::IspDetectorT<N> z;
        for (int i = 0; i < 3 * N; ++i)
        {
            float released = -1.0f;
            EXPECT_EQ(z.push(0.0f, released), 0.0f);
            EXPECT_EQ(released, 0.0f);
        }
    }
}

TEST(IspDetector, FindsCrestsAndDelaysExactly)
{
    checkDetector<16>();
    checkDetector<48>();
}

// A unit impulse: the estimates around it come close to 1 and never exceed the sample.
TEST(IspDetector, ImpulseEstimatesStayAtTheSample)
{
    lt::dsp::IspDetectorT<16> d;
    std::vector<float> est, rel;
    for (int i = 0; i < 40; ++i)
    {
        float released = 0.0f;
        est.push_back(d.push(i == 10 ? 1.0f : 0.0f, released));
        rel.push_back(released);
    }
    ASSERT_EQ(rel[18], 1.0f);
    EXPECT_NEAR(est[18], 0.9999, 5e-4); // the interval after the impulse
    EXPECT_NEAR(est[17], 0.993, 2e-3);  // the interval leading up to it
    for (float e : est)
        EXPECT_LE(e, 1.0f);
}

// A block through pushBlock gives what the same samples through push give, bit
// for bit, whatever the block lengths (runs of four, their remainders, the
// sixteen samples at a time of wide registers and the internal 64-sample runs
// all meet).
template <int N>
void checkBlockMatchesPush()
{
    SCOPED_TRACE(N);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> in(7000);
    // Noise, a loud sine, a stretch of silence, lone impulses (the peak in
    // the first or last phase) and a square wave (phases of equal size).
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = i < 1500   ? u(rng)
                : i < 3500 ? 3.0f * static_cast<float>(std::sin(0.7 * static_cast<double>(i)))
                : i < 5000 ? 0.0f
                : i < 6000 ? (i % 37 == 0 ? (i % 74 == 0 ? 2.0f : -1.5f) : 0.0f)
                           : ((i / 4) % 2 == 0 ? 0.7f : -0.7f);

    lt::dsp::IspDetectorT<N> one;
    std::vector<float> est(in.size()), rel(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        est[i] = one.push(in[i], rel[i]);

    for (int block : { 1, 3, 4, 5, 15, 16, 17, 63, 64, 65, 130, 4999 })
    {
        SCOPED_TRACE(block);
        lt::dsp::IspDetectorT<N> d;
        std::vector<float> e(in.size(), -1.0f), r(in.size(), -1.0f);
        for (size_t start = 0; start < in.size(); start += static_cast<size_t>(block))
        {
            const int n = static_cast<int>(std::min(static_cast<size_t>(block), in.size() - start));
            d.pushBlock(in.data() + start, n, e.data() + start, r.data() + start);
        }
        for (size_t i = 0; i < in.size(); ++i)
        {
            ASSERT_EQ(e[i], est[i]) << i;
            ASSERT_EQ(r[i], rel[i]) << i;
        }
        // Left as push leaves it: the next sample gives the same either way.
        float r1 = 0.0f, r2 = 0.0f;
        EXPECT_EQ(d.push(0.5f, r1), lt::dsp::IspDetectorT<N>(one).push(0.5f, r2));
        EXPECT_EQ(r1, r2);
    }
}

TEST(IspDetector, BlocksMatchSampleBySample)
{
    checkBlockMatchesPush<16>();
    checkBlockMatchesPush<48>();
}

// A gain computer given a run of reductions at once gives what it gives
// them one at a time, bit for bit, and is left in the same state: spikes,
// holds, releases toward the adaptive floor, silence, and more samples than
// its running sums go before they are recounted.
TEST(GainPath, BlocksMatchSampleBySample)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> x(140000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = i % 9000 < 3000 ? (u(rng) < 0.02 ? 12.0 * u(rng) : 0.0) : (i % 9000 < 6000 ? 3.0 * u(rng) : 0.0);
    const auto prepared = [] {
        lt::dsp::GainPath p;
        p.prepare(240, 478);
        p.setWindow(180, 1.0f);
        p.relCoef = lt::dsp::smoothCoef(0.12, 48000.0);
        p.slowAttack = lt::dsp::detectorCoef(0.06, 48000.0);
        p.slowRelease = lt::dsp::detectorCoef(0.6, 48000.0);
        p.adapt = 0.7;
        return p;
    };
    lt::dsp::GainPath one = prepared();
    std::vector<float> g1(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        g1[i] = one.run(x[i]);
    for (int block : { 1, 7, 64, 1000 })
    {
        SCOPED_TRACE(block);
        lt::dsp::GainPath many = prepared();
        std::vector<float> g2(x.size());
        for (size_t at = 0; at < x.size(); at += static_cast<size_t>(block))
            many.runBlock(x.data() + at, g2.data() + at, static_cast<int>(std::min<size_t>(block, x.size() - at)));
        ASSERT_EQ(g1, g2);
        EXPECT_EQ(many.env, one.env);
        EXPECT_EQ(many.slow, one.slow);
        EXPECT_EQ(many.sum1, one.sum1);
        EXPECT_EQ(many.sum2, one.sum2);
        EXPECT_EQ(many.smallestGain(), one.smallestGain());
        EXPECT_EQ(many.run(2.0), lt::dsp::GainPath(one).run(2.0));
    }
}

// The gain computers' exponentials, four at a time, are the floats std::exp
// rounds to: over the whole range of reductions and beyond it, at the edges,
// and at exponents built so that std::exp lands within a few units of the
// last place of a point halfway between two floats (where a series alone
// could round the other way).
TEST(GainPath, ExponentialsRoundAsStdExp)
{
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> x;
    for (int i = 0; i < 1000000; ++i)
        x.push_back(-90.0 + 91.0 * u(rng));
    for (double v : { 0.0, -0.0, -80.0, std::nextafter(-80.0, -100.0), std::nextafter(-80.0, 0.0), -1e-300, 1e-300,
                      -1000.0, -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                      -87.5, -103.5, 0.5 })
        x.push_back(v);
    int nearHalfway = 0;
    for (int i = 0; i < 200000; ++i)
    {
        const auto f = static_cast<float>(std::exp(-80.0 * u(rng)));
        const double halfway = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 2.0f))) / 2.0;
        double v = std::log(halfway);
        for (int k = 0; k < 3; ++k)
            v = std::nextafter(v, -100.0);
        for (int k = 0; k < 7; ++k, v = std::nextafter(v, 100.0))
        {
            x.push_back(v);
            std::uint64_t bits;
            const double e = std::exp(v);
            std::memcpy(&bits, &e, sizeof bits);
            nearHalfway += std::abs(static_cast<long long>(bits & 0x1fffffffu) - (1LL << 28)) < 64 ? 1 : 0;
        }
    }
    // A call shorter than the lanes, then one from an unaligned start, so both the
    // lanes and the values left over after them are met.
    std::vector<float> out(x.size() + 8, -1.0f);
    lt::dsp::floatExps(x.data(), out.data(), 3);
    lt::dsp::floatExps(x.data() + 3, out.data() + 3, static_cast<int>(x.size()) - 3);
    size_t failed = 0, first = x.size();
    for (size_t i = 0; i < x.size(); ++i)
    {
        const float want = static_cast<float>(std::exp(x[i]));
        std::uint32_t a, b;
        std::memcpy(&a, &out[i], sizeof a);
        std::memcpy(&b, &want, sizeof b);
        if (a != b)
        {
            ++failed;
            first = std::min(first, i);
        }
    }
    EXPECT_EQ(failed, 0u) << "of " << x.size() << ", first at x = " << (first < x.size() ? x[first] : 0.0);
    EXPECT_EQ(out[x.size()], -1.0f); // nothing written past the end
    // The fixture reaches what it is for.
    EXPECT_GT(nearHalfway, 1000);
}

//==============================================================================
// Latency per rate and mode, independent of the look-ahead; an impulse under
// the ceiling leaves unchanged exactly at the latency.
TEST(Limiter, LatencyAndImpulseAlignment)
{
    struct Case
    {
        double fs;
        bool fast;
        int latency;
    };
    const Case cases[] = { { 44100, false, 272 }, { 48000, false, 294 }, { 96000, false, 558 },
                           { 44100, true, 228 },  { 48000, true, 248 },  { 96000, true, 488 } };
    for (const auto& c : cases)
        for (float look : { 0.0f, 0.5f, 2.0f, 5.0f, 50.0f })
        {
            SCOPED_TRACE(testing::Message() << c.fs << (c.fast ? " fast" : " normal") << " look " << look);
            Limiter lim;
            lim.params = limiterParams();
            lim.params.look = look;
            lim.fast = c.fast;
            lim.prepare(c.fs, 512);
            ASSERT_EQ(lim.latency(), c.latency);
            Stereo s(2000);
            s.l[100] = 0.8f;
            s.r[101] = -0.5f;
            const Stereo out = run(lim, s);
            for (int i = 0; i < s.size(); ++i)
            {
                const size_t k = static_cast<size_t>(i);
                ASSERT_EQ(out.l[k], i >= c.latency ? s.l[k - static_cast<size_t>(c.latency)] : 0.0f) << i;
                ASSERT_EQ(out.r[k], i >= c.latency ? s.r[k - static_cast<size_t>(c.latency)] : 0.0f) << i;
            }
        }
}

// Signals driven up to 24 dB over the ceiling: the output's sample peak never
// passes the ceiling, and its band-limited peak (an ideal 16x reference) stays
// within the margin stated per signal: a few hundredths of a dB for material
// band-limited to 20 kHz, more for full-band material whose energy reaches the
// Nyquist frequency, where the detectors' interpolators roll off.
TEST(Limiter, HoldsTheCeilingInTruePeak)
{
    struct Signal
    {
        const char* name;
        Stereo s;
        double margin; // dB over the ceiling the reference may read
    };
    const double fade = 0.05;
    std::vector<Signal> signals;
    signals.push_back({ "sine 1 kHz", lt::sig::sine(kFs, 1000.0, 1.0, 0.4, 0.0, fade), 0.02 });
    signals.push_back({ "sine 12 kHz 45 deg", lt::sig::sine(kFs, 12000.0, 1.0, 0.4, 45.0, fade), 0.02 });
    signals.push_back({ "sine 0.45 fs", lt::sig::sine(kFs, 0.45 * kFs, 1.0, 0.4, 30.0, fade), 0.02 });
    signals.push_back({ "sine 0.49 fs", lt::sig::sine(kFs, 0.49 * kFs, 1.0, 0.4, 70.0, fade), 0.02 });
    signals.push_back({ "square 1 kHz", lt::sig::square(kFs, 1000.0, 1.0, 0.4), 0.03 });
    signals.push_back({ "square 97 Hz", lt::sig::square(kFs, 97.0, 1.0, 0.4), 0.03 });
    signals.push_back({ "noise to 20 kHz", lt::sig::lowpass(lt::sig::noise(kFs, 0.5, 1.0, 11), kFs, 20000.0), 0.02 });
    signals.push_back({ "drums to 20 kHz", lt::sig::lowpass(lt::sig::clippedDrums(kFs, 1.0), kFs, 20000.0), 0.02 });
    signals.push_back({ "white noise", lt::sig::noise(kFs, 0.5, 1.0, 11), 1.5 });
    signals.push_back({ "clipped drums", lt::sig::clippedDrums(kFs, 1.0), 1.5 });

    const float ceiling = static_cast<float>(dbToGain(-1.0));
    for (const auto& sig : signals)
    {
        const double inputPeak = lt::sig::referencePeak(sig.s);
        for (double over : { 6.0, 24.0 })
        {
            SCOPED_TRACE(testing::Message() << sig.name << " +" << over << " dB");
            Limiter lim;
            lim.params = limiterParams(-1.0f);
            lim.prepare(kFs, 512);
            Stereo in = sig.s;
            in.scale(dbToGain(-1.0 + over) / inputPeak); // the input's own true peak sits `over` dB above the ceiling
            const Stereo out = run(lim, in);
            EXPECT_LE(lt::sig::samplePeak(out), ceiling);
            const double isp = gainToDb(lt::sig::referencePeak(out)) + 1.0;
            EXPECT_LE(isp, sig.margin);
            std::printf("%-20s +%4.1f dB: band-limited peak %+.3f dB re ceiling\n", sig.name, over, isp);
        }
    }
}

// Steady sines over the ceiling, reached by level or by GAIN: the reduction
// shown is the excess plus the second stage's 0.02 dB margin, and the output
// sits just under the ceiling.
TEST(Limiter, GainReductionMatchesTheExcess)
{
    struct Case
    {
        double overDb; // input peak re ceiling
        float gainDb;
        double expectGr;
    };
    const Case cases[] = { { 6, 0, 6.02 }, { 0, 6, 6.02 }, { 3, 3, 6.02 }, { 12, 0, 12.02 },
                           { -6, 18, 12.02 }, { -3, 0, 0.0 }, { -6, 3, 0.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "over " << c.overDb << " gain " << c.gainDb);
        Limiter lim;
        lim.params = limiterParams(-1.0f, c.gainDb);
        lim.prepare(kFs, 512);
        const Stereo out = run(lim, lt::sig::sine(kFs, 1000.0, dbToGain(-1.0 + c.overDb), 1.0));
        EXPECT_NEAR(lim.grNow.load(), c.expectGr, 0.03);
        EXPECT_EQ(lim.meter.load(), -lim.grNow.load());
        const double outDb = gainToDb(lt::sig::samplePeak(out, out.size() - 4800));
        EXPECT_NEAR(outDb, std::min(-1.0 - 0.02, -1.0 + c.overDb + c.gainDb), 0.03);
    }
}

// The loudness gain is exact below the ceiling and glides over 20 ms when it moves.
TEST(Limiter, GainIsExactAndSmoothed)
{
    const Stereo in = lt::sig::noise(kFs, 0.3, 0.05, 4);
    for (float g : { -12.0f, -6.0f, 0.0f, 6.0f, 12.0f })
    {
        SCOPED_TRACE(g);
        Limiter lim;
        lim.params = limiterParams(-1.0f, g);
        lim.prepare(kFs, 512);
        const Stereo out = run(lim, in);
        const double G = dbToGain(g);
        const int lat = lim.latency();
        for (int i = lat; i < in.size(); ++i)
            ASSERT_NEAR(out.l[static_cast<size_t>(i)], G * in.l[static_cast<size_t>(i - lat)], 1e-6) << i;
    }

    // 0 dB, then +6 dB: after one 20 ms time constant the gain has covered 1 - 1/e of the way.
    Limiter lim;
    lim.params = limiterParams();
    lim.prepare(kFs, 512);
    Stereo dc(4800);
    std::fill(dc.l.begin(), dc.l.end(), 0.1f);
    dc.r = dc.l;
    run(lim, dc);
    lim.params.gain = 6.0f;
    const Stereo out = run(lim, dc);
    const int t = lim.latency() + static_cast<int>(0.02 * kFs);
    const double expected = 0.1 * (dbToGain(6.0) + (1.0 - dbToGain(6.0)) * std::exp(-1.0));
    EXPECT_NEAR(out.l[static_cast<size_t>(t)], expected, 2e-4);
}

// The output trim is a gain on everything the limiter puts out and nothing
// else: from a reset, each output sample is the untrimmed one times the
// trim's gain in single precision (so a master trimmed afterwards is the same
// audio), in the normal mode, the fast mode and the delta; the reduction and
// its statistics are those of the untrimmed limiter, and a trim of 0 dB (or
// anything above) changes no bit.
TEST(Limiter, TrimIsAGainOnTheOutputOnly)
{
    Stereo loud = lt::sig::noise(kFs, 0.5, 0.1, 8);
    loud.scale(12.0);
    struct Case
    {
        float trim;
        bool fast, delta;
    };
    for (const Case c : { Case { -0.05f, false, false }, Case { -1.5f, false, false }, Case { -0.3f, true, false },
                          Case { -0.3f, false, true }, Case { 0.0f, false, false }, Case { 0.5f, false, false } })
    {
        SCOPED_TRACE(testing::Message() << c.trim << (c.fast ? " fast" : "") << (c.delta ? " delta" : ""));
        Limiter plain, trimmed;
        for (Limiter* lim : { &plain, &trimmed })
        {
            lim->params = limiterParams(-1.0f, 3.0f);
            lim->fast = c.fast;
            lim->delta = c.delta;
        }
        trimmed.trim = c.trim;
        plain.prepare(kFs, 512);
        trimmed.prepare(kFs, 512);
        const Stereo a = run(plain, loud), b = run(trimmed, loud);
        const auto g = static_cast<float>(c.trim < 0.0f ? dbToGain(c.trim) : 1.0);
        for (int i = 0; i < a.size(); ++i)
        {
            const auto k = static_cast<size_t>(i);
            ASSERT_EQ(b.l[k], a.l[k] * g) << i;
            ASSERT_EQ(b.r[k], a.r[k] * g) << i;
        }
        EXPECT_EQ(trimmed.grSum, plain.grSum);
        EXPECT_EQ(trimmed.grMax, plain.grMax);
        EXPECT_EQ(trimmed.clipCount, plain.clipCount);
    }

    // A trim set while playing glides in over 20 ms, as the gain does.
    Limiter lim;
    lim.params = limiterParams();
    lim.prepare(kFs, 512);
    Stereo dc(4800);
    std::fill(dc.l.begin(), dc.l.end(), 0.1f);
    dc.r = dc.l;
    run(lim, dc);
    lim.trim = -6.0f;
    const Stereo out = run(lim, dc);
    const double expected = 0.1 * (dbToGain(-6.0) + (1.0 - dbToGain(-6.0)) * std::exp(-1.0));
    EXPECT_NEAR(out.l[static_cast<size_t>(0.02 * kFs) - 1], expected, 2e-4);
    EXPECT_NEAR(run(lim, dc).l.back(), 0.1 * dbToGain(-6.0), 1e-5);
}

// What the limiter removes: silent when nothing is limited; otherwise delta
// plus the limited output gives back the dry signal.
TEST(Limiter, DeltaCarriesWhatIsRemoved)
{
    const Stereo quiet = lt::sig::noise(kFs, 0.5, 0.1, 8);
    Limiter lim;
    lim.params = limiterParams();
    lim.delta = true;
    lim.prepare(kFs, 512);
    const Stereo silent = run(lim, quiet);
    for (int i = 0; i < silent.size(); ++i)
        ASSERT_TRUE(silent.l[static_cast<size_t>(i)] == 0.0f && silent.r[static_cast<size_t>(i)] == 0.0f) << i;

    Stereo loud = quiet;
    loud.scale(12.0);
    Limiter a, b;
    a.params = b.params = limiterParams();
    b.delta = true;
    a.prepare(kFs, 512);
    b.prepare(kFs, 512);
    const Stereo limited = run(a, loud), removed = run(b, loud);
    const int lat = a.latency();
    double removedPower = 0.0;
    for (int i = lat; i < loud.size(); ++i)
    {
        const size_t k = static_cast<size_t>(i);
        ASSERT_NEAR(limited.l[k] + removed.l[k], loud.l[k - static_cast<size_t>(lat)], 1e-6) << i;
        ASSERT_NEAR(limited.r[k] + removed.r[k], loud.r[k - static_cast<size_t>(lat)], 1e-6) << i;
        removedPower += removed.l[k] * removed.l[k];
    }
    EXPECT_GT(removedPower, 1.0);
}

// Stereo link: the left channel is 12 dB over the ceiling, the right 6 dB
// under. The right channel takes the share of the left's reduction that the
// link asks for; the second stage's 0.02 dB margin is always linked.
TEST(Limiter, LinkSharesTheReduction)
{
    struct Case
    {
        float link;
        double rightDb; // steady gain of the right channel
    };
    const double c = dbToGain(-1.0);
    const double left = 4.0 * c, right = 0.5 * c;
    auto expectedRight = [&](double k) { return -std::max(0.0, gainToDb((k * left + (1.0 - k) * right) / c)) - 0.02; };
    const Case cases[] = { { 0.0f, expectedRight(0.0) }, { 50.0f, expectedRight(0.5) }, { 100.0f, expectedRight(1.0) } };
    for (const auto& cs : cases)
    {
        SCOPED_TRACE(cs.link);
        Limiter lim;
        lim.params = limiterParams();
        lim.params.link = cs.link;
        lim.prepare(kFs, 512);
        Stereo s(24000);
        std::fill(s.l.begin(), s.l.end(), static_cast<float>(left));
        std::fill(s.r.begin(), s.r.end(), static_cast<float>(right));
        const Stereo out = run(lim, s);
        EXPECT_NEAR(gainToDb(out.l.back() / left), -gainToDb(4.0) - 0.02, 0.01);
        EXPECT_NEAR(gainToDb(out.r.back() / right), cs.rightDb, 0.01);
    }
}

// Release after a DC level 12 dB over the ceiling falls (over 0.25 ms) to 10 dB
// under it. The envelope relaxes with the release time towards the adaptive
// floor, adapt x the slow follower, which itself decays with 5 x release (at
// least 0.4 s); solving those two first-order laws gives the expected
// reduction R(t) = A e^(-t/ts) + (R0 - A) e^(-t/tr), A = adapt R0 ts / (ts - tr).
TEST(Limiter, ReleaseFollowsReleaseTimeAndAdapt)
{
    struct Case
    {
        float relMs, adapt;
        double atSec; // time after the drop
    };
    const Case cases[] = { { 20, 0, 0.020 },   { 120, 0, 0.120 },   { 500, 0, 0.500 }, { 120, 100, 0.600 },
                           { 20, 100, 0.400 }, { 120, 50, 0.600 }, { 20, 70, 0.3 },    { 20, 0, 1.0 } };
    const double c = dbToGain(-1.0);
    const double R0 = gainToDb(4.0);
    for (const auto& cs : cases)
    {
        SCOPED_TRACE(testing::Message() << "rel " << cs.relMs << " adapt " << cs.adapt << " at " << cs.atSec);
        Limiter lim;
        lim.params = limiterParams();
        lim.params.rel = cs.relMs;
        lim.params.adapt = cs.adapt;
        lim.params.look = 0.5f;
        lim.fast = true; // first stage only: the output is the input times the gain, exactly
        lim.prepare(kFs, 512);
        const int loud = 96000, ramp = 12, quiet = 72000;
        Stereo s(static_cast<size_t>(loud + ramp + quiet));
        for (int i = 0; i < s.size(); ++i)
        {
            const double w = std::clamp((i - loud + 0.5) / ramp, 0.0, 1.0);
            const double level = 4.0 + (0.3 - 4.0) * 0.5 * (1.0 - std::cos(lt::sig::kPi * w));
            s.l[static_cast<size_t>(i)] = s.r[static_cast<size_t>(i)] = static_cast<float>(level * c);
        }
        const Stereo out = run(lim, s);
        const double tr = cs.relMs / 1000.0, ts = std::max(5.0 * tr, 0.4), a = cs.adapt / 100.0;
        const double A = a * R0 * ts / (ts - tr);
        const double expected = A * std::exp(-cs.atSec / ts) + (R0 - A) * std::exp(-cs.atSec / tr);
        const size_t at = static_cast<size_t>(loud + ramp / 2 + lim.latency() + std::lround(cs.atSec * kFs));
        EXPECT_NEAR(-gainToDb(out.l[at] / (0.3 * c)), expected, 0.06);
    }
}

// Program-dependent release: with adapt on, the reduction after a long loud
// passage lingers far longer than after a short peak of the same height.
TEST(Limiter, AdaptiveReleaseDependsOnTheProgram)
{
    auto reductionAfter = [](float adapt, int loudSamples)
    {
        const double c = dbToGain(-1.0);
        Limiter lim;
        lim.params = limiterParams();
        lim.params.adapt = adapt;
        lim.fast = true;
        lim.prepare(kFs, 512);
        Stereo s(static_cast<size_t>(loudSamples + 24000));
        for (int i = 0; i < s.size(); ++i)
            s.l[static_cast<size_t>(i)] = s.r[static_cast<size_t>(i)] = static_cast<float>(i < loudSamples ? 4.0 * c : 0.3 * c);
        const Stereo out = run(lim, s);
        const size_t at = static_cast<size_t>(loudSamples + lim.latency() + 14400); // 300 ms after the drop
        return -gainToDb(out.l[at] / (0.3 * c));
    };
    EXPECT_NEAR(reductionAfter(0.0f, 96000), reductionAfter(0.0f, 480), 0.05);
    EXPECT_GT(reductionAfter(70.0f, 96000), reductionAfter(70.0f, 480) + 3.0);
}

// A shorter look-ahead while reduction is held starts from the held gain: the
// first stage never lets the level jump up (fast mode shows it unmasked).
TEST(Limiter, LookAheadChangeKeepsTheHeldGain)
{
    for (auto [from, to] : { std::pair { 5.0f, 0.5f }, std::pair { 0.5f, 5.0f } })
    {
        SCOPED_TRACE(testing::Message() << from << " -> " << to);
        const double c = dbToGain(-1.0);
        const Stereo in = lt::sig::sine(kFs, 2000.0, 4.0 * c, 1.0);
        Limiter lim;
        lim.params = limiterParams();
        lim.params.look = from;
        lim.fast = true;
        lim.prepare(kFs, 512);
        Stereo out = in;
        lim.process(out.l.data(), out.r.data(), 24000);
        lim.params.look = to;
        lim.process(out.l.data() + 24000, out.r.data() + 24000, out.size() - 24000);
        const int lat = lim.latency();
        for (int i = 4800; i < out.size(); ++i)
            ASSERT_LE(std::abs(out.l[static_cast<size_t>(i)]), 0.26 * std::abs(in.l[static_cast<size_t>(i - lat)]) + 1e-4)
                << i;
    }
}

// Statistics, trace and histogram against the per-sample reduction read off
// the output: DC levels through the first stage alone (fast mode), so output /
// input is the applied gain exactly.
TEST(Limiter, StatisticsAndTraceAgreeWithTheOutput)
{
    const double c = dbToGain(-1.0);
    // Quiet, a 100 ms burst 12 dB over, quiet, a 100 ms burst 36 dB over, quiet.
    const int seg = 24000, burst = 4800;
    std::vector<double> level;
    for (double v : { 0.3, 4.0, 0.3, 63.1, 0.3 })
        level.insert(level.end(), static_cast<size_t>(v > 1.0 ? burst : seg), v * c);
    Stereo s(level.size());
    for (size_t i = 0; i < level.size(); ++i)
        s.l[i] = s.r[i] = static_cast<float>(level[i]);

    Limiter lim;
    lim.params = limiterParams();
    lim.fast = true;
    lim.prepare(kFs, 512);
    std::vector<float> trace;
    trace.reserve(1000);
    lim.traceOut = &trace;
    const Stereo out = run(lim, s);

    const int lat = lim.latency();
    std::vector<double> R(level.size(), 0.0);
    for (size_t j = static_cast<size_t>(lat); j < level.size(); ++j)
    {
        ASSERT_LT(std::abs(out.l[j]), c) << j; // never clipped: the gain did all the work
        R[j] = -gainToDb(out.l[j] / s.l[j - static_cast<size_t>(lat)]);
    }
    const double sum = std::accumulate(R.begin(), R.end(), 0.0);
    const auto maxAt = std::max_element(R.begin(), R.end()) - R.begin();

    EXPECT_EQ(lim.grSamples, static_cast<std::int64_t>(R.size()));
    EXPECT_EQ(lim.samplePos, static_cast<std::int64_t>(R.size()));
    EXPECT_NEAR(lim.grSum / lim.grSamples, sum / static_cast<double>(R.size()), 1e-5);
    EXPECT_NEAR(lim.grMax, R[static_cast<size_t>(maxAt)], 1e-4);
    // The interpolated overshoot of the step itself reads about 1 dB over the level.
    EXPECT_GE(lim.grMax, gainToDb(63.1));
    EXPECT_LE(lim.grMax, gainToDb(63.1 * 1.09) + 0.5);
    EXPECT_EQ(R[static_cast<size_t>(lim.grMaxPos)], R[static_cast<size_t>(maxAt)]);

    const int T = 480;
    ASSERT_EQ(trace.size(), level.size() / T);
    ASSERT_EQ(lim.grHistCount, static_cast<std::int64_t>(trace.size()));
    std::uint32_t expectHist[Limiter::kHistBins] = {};
    for (size_t t = 0; t < trace.size(); ++t)
    {
        const double tickMax = *std::max_element(R.begin() + static_cast<long>(t * T), R.begin() + static_cast<long>((t + 1) * T));
        EXPECT_NEAR(trace[t], tickMax, 1e-4) << t;
        ++expectHist[std::clamp(static_cast<int>(std::floor(20.0 * trace[t])), 0, Limiter::kHistBins - 1)];
    }
    for (int b = 0; b < Limiter::kHistBins; ++b)
        EXPECT_EQ(lim.grHist[b], expectHist[b]) << b;
    EXPECT_GT(lim.grHist[Limiter::kHistBins - 1], 0u); // 36 dB lands in the last, open bin
    EXPECT_GT(lim.grHist[240], 0u);                     // 12 dB

    // Reset clears the running sums but keeps the histogram and the sample clock.
    const auto histCount = lim.grHistCount;
    const auto pos = lim.samplePos, maxPos = lim.grMaxPos;
    lim.reset();
    EXPECT_EQ(lim.grSum, 0.0);
    EXPECT_EQ(lim.grSamples, 0);
    EXPECT_EQ(lim.grMax, 0.0);
    EXPECT_EQ(lim.grHistCount, histCount);
    EXPECT_EQ(lim.samplePos, pos);
    EXPECT_EQ(lim.grMaxPos, maxPos);
}

// The host's block length changes nothing: heavy limiting of noise and drums,
// in both modes, gives the same output bit for bit and the same statistics
// (the sum of reductions within rounding) in blocks of 1 up to the whole signal.
TEST(Limiter, BlockLengthChangesNothing)
{
    Stereo s = lt::sig::clippedDrums(kFs, 1.0);
    const Stereo noise = lt::sig::noise(kFs, 1.0, 0.5, 5);
    s.scale(dbToGain(18.0) / lt::sig::samplePeak(s));
    for (int i = 0; i < s.size(); ++i)
    {
        s.l[static_cast<size_t>(i)] += 4.0f * noise.l[static_cast<size_t>(i)];
        s.r[static_cast<size_t>(i)] += 2.0f * noise.r[static_cast<size_t>(i)];
    }
    for (bool fast : { false, true })
    {
        Stereo ref;
        double refSum = 0.0, refMax = 0.0;
        std::int64_t refPos = 0, refClips = 0;
        std::vector<float> refTrace;
        for (int block : { 1, 7, 64, 512, 48000 })
        {
            SCOPED_TRACE(testing::Message() << (fast ? "fast " : "full ") << block);
            Limiter lim;
            lim.params = limiterParams(-1.0f);
            lim.params.link = 60.0f;
            lim.fast = fast;
            lim.prepare(kFs, block);
            std::vector<float> trace;
            trace.reserve(200);
            lim.traceOut = &trace;
            const Stereo out = run(lim, s, block);
            ASSERT_GT(lim.grMax, 10.0);
            if (block == 1)
            {
                ref = out;
                refSum = lim.grSum;
                refMax = lim.grMax;
                refPos = lim.grMaxPos;
                refClips = lim.clipCount;
                refTrace = trace;
                continue;
            }
            for (int i = 0; i < s.size(); ++i)
            {
                ASSERT_EQ(out.l[static_cast<size_t>(i)], ref.l[static_cast<size_t>(i)]) << i;
                ASSERT_EQ(out.r[static_cast<size_t>(i)], ref.r[static_cast<size_t>(i)]) << i;
            }
            EXPECT_NEAR(lim.grSum, refSum, 1e-9 * refSum);
            EXPECT_EQ(lim.grMax, refMax);
            EXPECT_EQ(lim.grMaxPos, refPos);
            EXPECT_EQ(lim.clipCount, refClips);
            EXPECT_EQ(trace, refTrace);
        }
    }
}

// The rings of the full limiter: per 10 ms tick the largest reduction, the
// input peak and the output peak; reset refills them without moving them.
TEST(Limiter, RingsFollowTheTicks)
{
    const double c = dbToGain(-1.0);
    Limiter lim;
    lim.params = limiterParams();
    lim.prepare(kFs, 512);
    Stereo s = lt::sig::sine(kFs, 1000.0, 4.0 * c, 0.5);
    const Stereo out = run(lim, s); // 50 ticks
    const auto gr = lim.grRing.read(), in = lim.inRing.read(), outR = lim.outRing.read();
    EXPECT_EQ(lim.grRing.pos.load(), 50);
    EXPECT_EQ(gr.back(), lim.grNow.load());
    EXPECT_NEAR(gr.back(), gainToDb(4.0) + 0.02, 0.03);
    EXPECT_EQ(gr.front(), 0.0f); // not yet written
    EXPECT_NEAR(in.back(), gainToDb(lt::sig::samplePeak(s, s.size() - 480)), 1e-4);
    EXPECT_NEAR(outR.back(), gainToDb(lt::sig::samplePeak(out, out.size() - 480)), 1e-4);
    EXPECT_EQ(in.front(), -60.0f);

    lim.reset();
    EXPECT_EQ(lim.grRing.pos.load(), 50);
    EXPECT_EQ(lim.grRing.read().back(), 0.0f);
    EXPECT_EQ(lim.outRing.read().back(), -60.0f);
    EXPECT_EQ(lim.grNow.load(), 0.0f);
}

// Fast mode: first stage and a hard clip only. The meters and rings keep their
// last values while the statistics and the trace go on, and the loudness it
// predicts stays close to the full limiter's.
TEST(Limiter, FastModeKeepsMetersAndPredictsLoudness)
{
    Stereo drums = lt::sig::clippedDrums(kFs, 3.0);
    drums.scale(dbToGain(6.0));

    Limiter full, quick;
    full.params = quick.params = limiterParams();
    quick.fast = true;
    full.prepare(kFs, 512);
    quick.prepare(kFs, 512);
    const Stereo a = run(full, drums), b = run(quick, drums);
    EXPECT_LE(lt::sig::samplePeak(b), static_cast<float>(dbToGain(-1.0)));
    lt::dsp::Loudness la, lb;
    la.prepare(kFs);
    lb.prepare(kFs);
    la.process(a.l.data(), a.r.data(), a.size());
    lb.process(b.l.data(), b.r.data(), b.size());
    const double diff = lb.integrated() - la.integrated();
    EXPECT_NEAR(diff, 0.0, 0.2);
    std::printf("fast minus full mode integrated loudness: %+.3f LU\n", diff);

    // Switch a running limiter to fast mode.
    const float gr = full.grNow.load(), rel = full.releaseNow.load();
    const int ringPos = full.grRing.pos.load();
    const auto clips = full.clipCount, samples = full.grSamples, ticks = full.grHistCount;
    std::vector<float> trace;
    trace.reserve(200);
    full.traceOut = &trace;
    full.fast = true;
    run(full, drums);
    EXPECT_EQ(full.grNow.load(), gr);
    EXPECT_EQ(full.releaseNow.load(), rel);
    EXPECT_EQ(full.meter.load(), -gr);
    EXPECT_EQ(full.grRing.pos.load(), ringPos);
    EXPECT_EQ(full.clipCount, clips);
    EXPECT_EQ(full.grSamples, samples + drums.size());
    EXPECT_EQ(full.grHistCount, ticks + static_cast<std::int64_t>(trace.size()));
    EXPECT_EQ(trace.size(), static_cast<size_t>(drums.size() / 480));
}
