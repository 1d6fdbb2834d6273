#include "analysis/Analyse.h"
#include "analysis/Insight.h"
#include "analysis/InsightStages.h"
#include "analysis/Standards.h"
#include "engine/dsp/Fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

namespace
{

constexpr double kPi = 3.14159265358979323846;

lt::Analysis validAnalysis()
{
    lt::Analysis a;
    a.valid = true;
    return a;
}

// A capture of n samples per channel, sample i = gen(i, rng) -> {left, right}.
lt::Capture makeCapture(double sr, size_t n, const std::function<std::pair<float, float>(size_t, std::mt19937&)>& gen)
{
    lt::Capture c;
    c.sampleRate = sr;
    c.left.resize(n);
    c.right.resize(n);
    std::mt19937 rng(1234);
    for (size_t i = 0; i < n; ++i)
    {
        const auto [l, r] = gen(i, rng);
        c.left[i] = l;
        c.right[i] = r;
    }
    return c;
}

float noise(std::mt19937& rng, float amp)
{
    return std::uniform_real_distribution<float>(-amp, amp)(rng);
}

lt::Capture noiseCapture(double sr, size_t n, float amp = 0.1f)
{
    return makeCapture(sr, n, [amp](size_t, std::mt19937& rng) {
        return std::pair { noise(rng, amp), noise(rng, amp) };
    });
}

// Something like music: a kick every half second, a bass line, a chord and
// noisy hats, with a different side signal.
lt::Capture musicCapture(double sr, double seconds)
{
    const auto n = static_cast<size_t>(sr * seconds);
    return makeCapture(sr, n, [sr](size_t i, std::mt19937& rng) {
        const double t = static_cast<double>(i) / sr;
        const double beat = std::fmod(t, 0.5);
        const double kick = std::exp(-beat * 30.0) * std::sin(2 * kPi * (50 + 80 * std::exp(-beat * 40)) * beat);
        const double bass = 0.2 * std::sin(2 * kPi * (std::fmod(t, 2.0) < 1.0 ? 55.0 : 73.4) * t);
        const double chord = 0.05 * (std::sin(2 * kPi * 440 * t) + std::sin(2 * kPi * 554.4 * t) + std::sin(2 * kPi * 659.3 * t));
        const double hat = std::fmod(t, 0.25) < 0.03 ? noise(rng, 0.1f) : 0.0;
        const double pad = 0.03 * std::sin(2 * kPi * 1200 * t) * std::sin(2 * kPi * 0.3 * t);
        const float mid = static_cast<float>(0.6 * kick + bass + chord + hat);
        const float side = static_cast<float>(pad + 0.3 * hat);
        return std::pair { mid + side, mid - side };
    });
}

// -------------------------------------------------------------- preconditions

struct Precondition
{
    const char* name;
    double sr;
    size_t n;
    bool shortRight;
    bool analysisValid;
    bool measured;
    int N, F, maxBin;
};

TEST(Insight, PreconditionsAndFrameCounts)
{
    const Precondition cases[] = {
        { "3.99 s at 44.1 kHz", 44100, 175959, false, true, false, 2048, 170, 766 },
        { "4 s at 44.1 kHz", 44100, 176400, false, true, true, 2048, 171, 766 },
        { "4 s at 8 kHz: too few frames", 8000, 32000, false, true, false, 2048, 30, 1024 },
        { "one sample short of 40 frames at 8 kHz", 8000, 41983, false, true, false, 2048, 39, 1024 },
        { "40 frames at 8 kHz", 8000, 41984, false, true, true, 2048, 40, 1024 },
        { "below the 8 kHz file floor", 7999, 48000, false, true, false, 2048, 45, 1024 },
        { "1 Hz", 1, 48000, false, true, false, 2048, 45, 1024 },
        { "48 kHz", 48000, 192000, false, true, true, 2048, 186, 704 },
        { "60 kHz keeps 2048", 60000, 240000, false, true, true, 2048, 233, 563 },
        { "96 kHz uses 4096", 96000, 384000, false, true, true, 4096, 186, 704 },
        { "channels of unequal length", 44100, 176400, true, true, false, 2048, 171, 766 },
        { "analysis not valid", 44100, 176400, false, false, false, 2048, 171, 766 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto geo = lt::insightGeometry(c.n, c.sr);
        EXPECT_EQ(geo.N, c.N);
        EXPECT_EQ(geo.hop, c.N / 2);
        EXPECT_EQ(geo.F, c.F);
        EXPECT_EQ(geo.maxBin, c.maxBin);

        auto cap = noiseCapture(c.sr, c.n);
        if (c.shortRight)
            cap.right.pop_back();
        lt::Analysis ana = validAnalysis();
        ana.valid = c.analysisValid;
        int calls = 0;
        const auto r = lt::measureInsight(cap, ana, [&calls](float) { ++calls; return true; }, 2);
        EXPECT_EQ(r.valid, c.measured);
        if (c.measured)
        {
            EXPECT_EQ(calls, 3);
            EXPECT_EQ(r.seconds.size(), static_cast<size_t>(c.n / static_cast<size_t>(c.sr)));
            EXPECT_FLOAT_EQ(r.duration, static_cast<float>(c.n / c.sr));
        }
        else
        {
            EXPECT_EQ(calls, 0) << "a refused capture never reports progress";
            EXPECT_TRUE(r.seconds.empty());
            EXPECT_EQ(r.duration, 0.0f);
            EXPECT_EQ(r.kickBandHz, 0.0f);
        }
    }
}

// -------------------------------------------------------------- band bins

TEST(InsightBands, LowestBandAndScale)
{
    const auto bb = lt::makeBandBins(2048, 44100);
    EXPECT_EQ(bb.first[0], 1);
    EXPECT_EQ(bb.last[0], 1);
    EXPECT_NEAR(bb.firstWeight[0], 0.2151, 1e-3);
    EXPECT_NEAR(bb.scale, 2.5431315e-06, 1e-12);
    EXPECT_NEAR(lt::makeBandBins(4096, 96000).scale, 6.3578288e-07, 1e-13);

    std::vector<float> P(1025, 0.0f);
    P[1] = 1.0f;
    EXPECT_NEAR(lt::bandPower(bb, 0, P.data()), std::min(bb.firstWeight[0], bb.lastWeight[0]) * bb.scale, 1e-15);

    // Bands above the Nyquist frequency hold no bin at 8 kHz.
    const auto low = lt::makeBandBins(2048, 8000);
    for (int b = 27; b < lt::kNumBands; ++b)
        EXPECT_EQ(lt::bandPower(low, b, std::vector<float>(1025, 1.0f).data()), 0.0) << b;
}

// A sine of amplitude a in both channels reads a^2 in its band (Parseval
// through the Hann window), nothing in the side and nothing in far bands.
TEST(InsightBands, SineReadsItsSquaredAmplitude)
{
    const double sr = 48000, f = 43 * sr / 2048;  // centred on bin 43, inside the 1 kHz band
    const float a = 0.5f;
    const auto cap = makeCapture(sr, 48000, [&](size_t i, std::mt19937&) {
        const auto s = static_cast<float>(a * std::cos(2 * kPi * f * static_cast<double>(i) / sr));
        return std::pair { s, s };
    });
    const auto geo = lt::insightGeometry(cap.left.size(), sr);
    const auto frames = lt::separateFrames(cap, geo, lt::makeBandBins(geo.N, sr), 1);
    ASSERT_EQ(frames.size(), static_cast<size_t>(geo.F));
    for (int fr : { 10, 20, 30 })
    {
        const auto& fb = frames[static_cast<size_t>(fr)];
        EXPECT_NEAR(fb.centreHeld[17] + fb.centreHit[17], a * a, 1e-4 * a * a);
        EXPECT_GT(fb.centreHeld[17], 0.99f * a * a) << "a steady tone is held";
        EXPECT_LT(fb.sideHeld[17] + fb.sideHit[17], 1e-20f);
        EXPECT_LT(fb.centreHeld[5] + fb.centreHit[5], 1e-8f * a * a);
    }
}

// -------------------------------------------------------------- separation

// A plain second implementation of the separation: full spectra of every
// frame, medians by sorting whole windows.
std::vector<lt::FrameBands> referenceSeparation(const lt::Capture& cap)
{
    const auto geo = lt::insightGeometry(cap.left.size(), cap.sampleRate);
    const auto bins = lt::makeBandBins(geo.N, cap.sampleRate);
    const int N = geo.N, nb = N / 2 + 1, F = geo.F;
    lt::dsp::RealFft fft(N);
    std::vector<float> w(static_cast<size_t>(N)), in(static_cast<size_t>(N));
    for (int k = 0; k < N; ++k)
        w[static_cast<size_t>(k)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * kPi * k / N));
    std::vector<std::complex<float>> spectrum(static_cast<size_t>(nb));
    std::vector<std::vector<float>> P[2];
    for (int r = 0; r < 2; ++r)
        for (int g = 0; g < F; ++g)
        {
            for (int k = 0; k < N; ++k)
            {
                const size_t i = static_cast<size_t>(g * geo.hop + k);
                const float s = r == 0 ? cap.left[i] + cap.right[i] : cap.left[i] - cap.right[i];
                in[static_cast<size_t>(k)] = s * 0.5f * w[static_cast<size_t>(k)];
            }
            fft.forward(in.data(), spectrum.data());
            std::vector<float> p(static_cast<size_t>(nb));
            for (int k = 0; k < nb; ++k)
                p[static_cast<size_t>(k)] = std::norm(spectrum[static_cast<size_t>(k)]);
            P[r].push_back(p);
        }
    const auto medianOf = [](std::vector<float> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::vector<lt::FrameBands> out(static_cast<size_t>(F));
    std::vector<float> held(static_cast<size_t>(nb)), hit(static_cast<size_t>(nb));
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < F; ++i)
        {
            const auto& p = P[r][static_cast<size_t>(i)];
            for (int k = 0; k < nb; ++k)
            {
                const float x = p[static_cast<size_t>(k)];
                if (k == 0 || k > geo.maxBin)
                {
                    held[static_cast<size_t>(k)] = hit[static_cast<size_t>(k)] = x * 0.5f;
                    continue;
                }
                std::vector<float> along, across;
                for (int g = std::max(0, i - 8); g <= std::min(i + 8, F - 1); ++g)
                    along.push_back(P[r][static_cast<size_t>(g)][static_cast<size_t>(k)]);
                for (int j = std::max(1, k - 8); j <= std::min(geo.maxBin, k + 8); ++j)
                    across.push_back(p[static_cast<size_t>(j)]);
                const double ht = medianOf(along), pf = medianOf(across);
                const double mask = ht * ht + pf * pf > 0 ? ht * ht / (ht * ht + pf * pf) : 0.5;
                held[static_cast<size_t>(k)] = static_cast<float>(x * mask);
                hit[static_cast<size_t>(k)] = static_cast<float>(x * (1.0 - mask));
            }
            auto& fb = out[static_cast<size_t>(i)];
            for (int b = 0; b < lt::kNumBands; ++b)
            {
                (r == 0 ? fb.centreHeld : fb.sideHeld)[b] = static_cast<float>(lt::bandPower(bins, b, held.data()));
                (r == 0 ? fb.centreHit : fb.sideHit)[b] = static_cast<float>(lt::bandPower(bins, b, hit.data()));
            }
        }
    return out;
}

TEST(InsightSeparation, MatchesPlainImplementation)
{
    struct Case
    {
        double sr, seconds;
        int threads;
    };
    // Short captures put every frame within reach of a track edge; 8 kHz
    // separates up to the Nyquist bin; 96 kHz uses the long frame.
    for (const Case c : { Case { 44100, 0.3, 1 }, Case { 44100, 2.0, 3 }, Case { 8000, 3.0, 2 }, Case { 96000, 1.0, 4 } })
    {
        SCOPED_TRACE(testing::Message() << c.sr << " Hz, " << c.seconds << " s, " << c.threads << " threads");
        const auto cap = musicCapture(c.sr, c.seconds);
        const auto geo = lt::insightGeometry(cap.left.size(), c.sr);
        const auto got = lt::separateFrames(cap, geo, lt::makeBandBins(geo.N, c.sr), c.threads);
        const auto want = referenceSeparation(cap);
        ASSERT_EQ(got.size(), want.size());
        ASSERT_GT(got.size(), 0u);
        for (size_t f = 0; f < got.size(); ++f)
            ASSERT_EQ(std::memcmp(&got[f], &want[f], sizeof(lt::FrameBands)), 0) << "frame " << f;
    }
}

// Per-frame band powers and the whole record are bit-identical whatever the
// number of workers.
TEST(InsightSeparation, ThreadCountDoesNotChangeResults)
{
    const auto cap = musicCapture(44100, 10.0);
    const auto geo = lt::insightGeometry(cap.left.size(), 44100);
    const auto bins = lt::makeBandBins(geo.N, 44100);
    const auto one = lt::separateFrames(cap, geo, bins, 1);
    ASSERT_EQ(one.size(), static_cast<size_t>(geo.F));
    for (int t : { 2, 3, 4, 7 })
    {
        const auto many = lt::separateFrames(cap, geo, bins, t);
        ASSERT_EQ(many.size(), one.size());
        EXPECT_EQ(std::memcmp(many.data(), one.data(), one.size() * sizeof(lt::FrameBands)), 0) << t << " threads";
    }

    const auto a = lt::measureInsight(cap, validAnalysis(), {}, 1);
    ASSERT_TRUE(a.valid);
    for (int t : { 2, 4 })
    {
        const auto b = lt::measureInsight(cap, validAnalysis(), {}, t);
        ASSERT_TRUE(b.valid);
        EXPECT_EQ(std::memcmp(a.metric, b.metric, sizeof(a.metric)), 0);
        EXPECT_EQ(std::memcmp(a.measured, b.measured, sizeof(a.measured)), 0);
        EXPECT_EQ(std::memcmp(a.regionShare, b.regionShare, sizeof(a.regionShare)), 0);
        ASSERT_EQ(a.seconds.size(), b.seconds.size());
        for (size_t s = 0; s < a.seconds.size(); ++s)
        {
            EXPECT_EQ(std::memcmp(a.seconds[s].bandLevels, b.seconds[s].bandLevels, sizeof(a.seconds[s].bandLevels)), 0);
            EXPECT_EQ(std::memcmp(a.seconds[s].bandPeak, b.seconds[s].bandPeak, sizeof(a.seconds[s].bandPeak)), 0);
        }
    }
}

TEST(InsightSeparation, WorkerCountFollowsTheMachine)
{
    const std::pair<unsigned, int> cases[] = { { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 2 },
                                               { 6, 3 }, { 8, 4 }, { 9, 4 }, { 64, 4 } };
    for (const auto& [hw, workers] : cases)
        EXPECT_EQ(lt::insightThreadCount(hw), workers) << hw << " hardware threads";
}

int liveThreads()
{
    int count = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// The thread count once it comes back to expected, or after a second: a
// joined thread's task can stay listed a moment while the kernel reaps it.
int settledThreads(int expected)
{
    int count = liveThreads();
    for (int i = 0; i < 100 && count != expected; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        count = liveThreads();
    }
    return count;
}

// Every worker has ended before the first progress report and after the call.
TEST(InsightSeparation, NoWorkerOutlivesTheCall)
{
    if (!std::filesystem::exists("/proc/self/task"))
        GTEST_SKIP() << "no /proc";
    const auto cap = musicCapture(8000, 8.0);
    const int before = liveThreads();
    int during = -1;
    const auto r = lt::measureInsight(cap, validAnalysis(), [&](float p) {
        if (p == 0.7f)
            during = settledThreads(before);
        return true;
    }, 4);
    EXPECT_TRUE(r.valid);
    EXPECT_EQ(during, before);
    EXPECT_EQ(settledThreads(before), before);
}

// -------------------------------------------------------------- held and hit

// Steady tones come out held, clicks come out hit, each in the centre or the
// side where they were put.
TEST(InsightSeparation, HeldPadsAndHitClicks)
{
    const double sr = 44100;
    const auto pad = [sr](size_t i) {
        const double t = static_cast<double>(i) / sr;
        return static_cast<float>(0.2 * (std::sin(2 * kPi * 220 * t) + std::sin(2 * kPi * 440 * t) + std::sin(2 * kPi * 880 * t)));
    };
    const auto click = [sr](size_t i) {
        const auto period = static_cast<size_t>(sr / 2);
        const size_t k = i % period;
        return k < 32 ? static_cast<float>(0.8 * std::exp(-static_cast<double>(k) / 8.0)) : 0.0f;
    };
    struct Case
    {
        const char* name;
        std::function<float(size_t)> source;
        bool side;
        int part;
        int lo, hi;  // bands judged
    };
    const Case cases[] = {
        { "pad in the centre", pad, false, lt::centreHeldPart, 13, 13 },
        { "pad in the side", pad, true, lt::sideHeldPart, 13, 13 },
        { "clicks in the centre", click, false, lt::centreHitPart, 12, 25 },
        { "clicks in the side", click, true, lt::sideHitPart, 12, 25 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto cap = makeCapture(sr, static_cast<size_t>(6 * sr), [&](size_t i, std::mt19937&) {
            const float x = c.source(i);
            return std::pair { x, c.side ? -x : x };
        });
        const auto r = lt::measureInsight(cap, validAnalysis(), {}, 2);
        ASSERT_TRUE(r.valid);
        for (int s = 1; s <= 4; ++s)
            for (int b = c.lo; b <= c.hi; ++b)
                for (int k = 0; k < 4; ++k)
                {
                    if (k == c.part)
                        continue;
                    EXPECT_GT(r.seconds[static_cast<size_t>(s)].bandLevels[c.part][b]
                                  - r.seconds[static_cast<size_t>(s)].bandLevels[k][b],
                              20.0f)
                        << "second " << s << " band " << b << " part " << k;
                }
    }
}

// -------------------------------------------------------------- seconds

TEST(InsightSeconds, PartSecondFoldsIntoTheLastAndSilenceHasItsValues)
{
    const double sr = 44100;
    // Silence up to 4.1 s, then noise to the end at 4.9 s.
    const auto cap = makeCapture(sr, static_cast<size_t>(4.9 * sr), [sr](size_t i, std::mt19937& rng) {
        const float x = static_cast<double>(i) / sr >= 4.1 ? noise(rng, 0.3f) : 0.0f;
        return std::pair { x, 0.5f * x };
    });
    const auto r = lt::measureInsight(cap, validAnalysis(), {}, 1);
    ASSERT_TRUE(r.valid);
    EXPECT_FLOAT_EQ(r.duration, 4.9f);
    ASSERT_EQ(r.seconds.size(), 4u);
    EXPECT_GT(r.seconds[3].level, -60.0f) << "frames centred after 4 s belong to the last second";
    EXPECT_EQ(r.seconds[3].peakOverLevel, 0.0f) << "its own samples 3 s .. 4 s are silent";
    for (int s = 0; s < 3; ++s)
    {
        SCOPED_TRACE(s);
        const auto& x = r.seconds[static_cast<size_t>(s)];
        EXPECT_EQ(x.time, static_cast<float>(s));
        EXPECT_EQ(x.cellClass, 2);
        EXPECT_EQ(x.cellLoudness, -100.0f);
        EXPECT_FLOAT_EQ(x.level, -240.0f);
        for (int k = 0; k < 4; ++k)
            for (int b = 0; b < lt::kNumBands; ++b)
                EXPECT_FLOAT_EQ(x.bandLevels[k][b], -240.0f);
        for (int b = 0; b < lt::kNumBands; ++b)
            EXPECT_EQ(x.bandPeak[b], 0.0f);
        for (int reg = 0; reg < 6; ++reg)
            EXPECT_EQ(x.centreShare[reg], 1.0f);
        EXPECT_EQ(x.peakOverLevel, 0.0f);
        EXPECT_EQ(x.mud, 0.0f);
        EXPECT_EQ(x.presence, 0.0f);
    }
}

// At 8 kHz a second holds 7 or 8 frames; with fewer than 8 its band peaks stay 0.
TEST(InsightSeconds, BandPeaksNeedEightFrames)
{
    const auto r = lt::measureInsight(noiseCapture(8000, 48000), validAnalysis(), {}, 1);
    ASSERT_TRUE(r.valid);
    ASSERT_EQ(r.seconds.size(), 6u);
    for (int b = 0; b < lt::kNumBands; ++b)
        EXPECT_EQ(r.seconds[0].bandPeak[b], 0.0f) << "frames centred at 0.128 .. 0.896 s: seven";
    EXPECT_NE(r.seconds[1].bandPeak[15], 0.0f) << "frames centred at 1.024 .. 1.92 s: eight";
}

TEST(InsightSeconds, AllQuietTrackIsNotValidButKeepsItsSeconds)
{
    const auto r = lt::measureInsight(noiseCapture(44100, 5 * 44100, 1e-6f), validAnalysis(), {}, 2);
    EXPECT_FALSE(r.valid);
    EXPECT_EQ(r.duration, 0.0f);
    ASSERT_EQ(r.seconds.size(), 5u);
    for (const auto& s : r.seconds)
        EXPECT_LT(s.level, -90.0f);
    EXPECT_EQ(r.kickBandHz, 50.0f);
    EXPECT_EQ(r.boomHz, 0.0f);
    for (size_t m = 0; m < std::size(r.metric); ++m)
        EXPECT_FALSE(r.measured[m]) << m;
}

TEST(Insight, CancelGivesTheDefaultRecord)
{
    const auto cap = musicCapture(8000, 8.0);
    for (float stopAt : { 0.7f, 0.85f, 1.0f })
    {
        SCOPED_TRACE(stopAt);
        std::vector<float> seen;
        const auto r = lt::measureInsight(cap, validAnalysis(), [&](float p) {
            seen.push_back(p);
            return p != stopAt;
        }, 2);
        const bool completes = stopAt == 1.0f;  // the last report's answer is ignored
        EXPECT_EQ(r.valid, completes);
        EXPECT_EQ(r.seconds.empty(), !completes);
        EXPECT_EQ(r.kickBandHz != 0.0f, completes);
        EXPECT_EQ(seen.back(), stopAt);
    }
    std::vector<float> seen;
    lt::measureInsight(cap, validAnalysis(), [&](float p) { seen.push_back(p); return true; }, 1);
    EXPECT_EQ(seen, (std::vector<float> { 0.7f, 0.85f, 1.0f }));
}

// Damaged samples neither crash the measurement nor leave non-numbers in it.
TEST(Insight, DamagedSamplesAreSurvived)
{
    auto cap = musicCapture(44100, 6.0);
    cap.left[50000] = std::nanf("");
    cap.right[90000] = INFINITY;
    cap.left[150000] = -INFINITY;
    const auto r = lt::measureInsight(cap, validAnalysis(), {}, 2);
    ASSERT_TRUE(r.valid);
    for (size_t m = 0; m < std::size(r.metric); ++m)
        EXPECT_TRUE(std::isfinite(r.metric[m])) << m;
    for (const auto& s : r.seconds)
        EXPECT_TRUE(std::isfinite(s.level) && std::isfinite(s.peakOverLevel));
}

// Samples that are not sound (not a number, infinite, or far beyond any
// audio) measure as silence, one sample each: the insight equals that of the
// capture with those samples at 0.
TEST(Insight, DamagedSamplesMeasureAsSilence)
{
    const auto clean = musicCapture(44100, 6.0);
    const size_t at[] = { 50000, 90000, 150000 };
    auto zeroed = clean;
    for (size_t i : at)
        zeroed.left[i] = zeroed.right[i + 3] = 0.0f;
    const auto reference = lt::measureInsight(zeroed, validAnalysis(), {}, 2);
    ASSERT_TRUE(reference.valid);
    for (float bad : { std::nanf(""), INFINITY, -1e20f, 3e38f })
    {
        auto cap = clean;
        for (size_t i : at)
        {
            cap.left[i] = bad;
            cap.right[i + 3] = -bad;
        }
        const auto r = lt::measureInsight(cap, validAnalysis(), {}, 2);
        SCOPED_TRACE(testing::Message() << bad);
        ASSERT_TRUE(r.valid);
        EXPECT_EQ(std::memcmp(r.metric, reference.metric, sizeof r.metric), 0);
        EXPECT_EQ(std::memcmp(r.measured, reference.measured, sizeof r.measured), 0);
        ASSERT_EQ(r.seconds.size(), reference.seconds.size());
        for (size_t s = 0; s < r.seconds.size(); ++s)
        {
            const auto &x = r.seconds[s], &y = reference.seconds[s];
            EXPECT_EQ(std::memcmp(x.bandLevels, y.bandLevels, sizeof x.bandLevels), 0) << s;
            EXPECT_EQ(x.peakOverLevel, y.peakOverLevel) << s;
        }
    }
}

// -------------------------------------------------------------- crafted frames

// Band powers written by hand: a constant side-held bed in bands 7..25 puts
// every frame at -30 dB without touching the kick or bass-note bands.
struct Crafted
{
    lt::Capture cap;
    lt::InsightGeometry geo;
    std::vector<lt::FrameBands> frames;

    Crafted(double sr, double seconds)
    {
        cap.sampleRate = sr;
        cap.left.assign(static_cast<size_t>(sr * seconds), 0.0f);
        cap.right = cap.left;
        geo = lt::insightGeometry(cap.left.size(), sr);
        frames.resize(static_cast<size_t>(geo.F));
        for (auto& f : frames)
            for (int b = 7; b <= 25; ++b)
                f.sideHeld[b] = 1e-3f;
    }

    void silence(int from)
    {
        for (size_t f = static_cast<size_t>(from); f < frames.size(); ++f)
            frames[f] = lt::FrameBands {};
    }

    lt::Insight run(const lt::Analysis& a = validAnalysis()) const
    {
        return lt::insightFromFrames(cap, a, geo, frames, {});
    }
};

struct KickCase
{
    const char* name;
    double sr, seconds;
    int loudFrames;  // frames from the start with sound; -1 = all
    std::vector<int> peaks;
    int hits;
    bool measured;
};

TEST(InsightKick, HitsAndTheirLimits)
{
    const auto spaced = [](int count, int start, int step) {
        std::vector<int> v;
        for (int i = 0; i < count; ++i)
            v.push_back(start + i * step);
        return v;
    };
    const KickCase cases[] = {
        // 60 s at 8 kHz: 467 loud frames of 0.128 s, 0.3 x 59.78 s = 17.9 hits needed.
        { "16 hits in 60 s", 8000, 60, -1, spaced(16, 10, 25), 16, false },
        { "17 hits in 60 s", 8000, 60, -1, spaced(17, 10, 25), 17, false },
        { "18 hits in 60 s", 8000, 60, -1, spaced(18, 10, 25), 18, true },
        // 80 loud frames (10.24 s) need only 3.1 hits, but 15 are never enough.
        { "15 hits in a short loud part", 8000, 60, 80, spaced(15, 4, 5), 15, false },
        { "16 hits in a short loud part", 8000, 60, 80, spaced(16, 2, 5), 16, true },
        { "hit on the first frame", 8000, 60, -1, { 0, 200 }, 1, false },
        { "hit on frame 1", 8000, 60, -1, { 1, 200 }, 2, false },
        { "hit on the last frame", 8000, 60, -1, { 200, 466 }, 1, false },
        { "hit on the frame before the last", 8000, 60, -1, { 200, 465 }, 2, false },
        { "equal neighbours", 8000, 60, -1, { 100, 101, 200 }, 1, false },
        { "44.1 kHz: 9 frames apart", 44100, 10, -1, { 100, 109 }, 1, false },
        { "44.1 kHz: 10 frames apart", 44100, 10, -1, { 100, 110 }, 2, false },
        { "96 kHz: 10 frames apart", 96000, 10, -1, { 100, 110 }, 1, false },
        { "96 kHz: 11 frames apart", 96000, 10, -1, { 100, 111 }, 2, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Crafted t(c.sr, c.seconds);
        for (auto& f : t.frames)
            f.centreHit[4] = 1e-6f;
        for (int p : c.peaks)
        {
            t.frames[static_cast<size_t>(p)].centreHit[4] = 0.1f;   // -10 dB
            t.frames[static_cast<size_t>(p)].centreHeld[3] = 0.01f; // -20 dB: the kick stands 10 dB over the bass
        }
        if (c.loudFrames >= 0)
            t.silence(c.loudFrames);
        const auto r = t.run();
        ASSERT_TRUE(r.valid);
        EXPECT_EQ(r.kickBandHz, 50.0f);
        EXPECT_EQ(r.frames, c.hits);
        EXPECT_EQ(r.measured[lt::kickOverBass], c.measured);
        EXPECT_NEAR(r.metric[lt::kickOverBass], c.measured ? 10.0f : 0.0f, 1e-4);
        if (c.hits == static_cast<int>(c.peaks.size()))
        {
            const auto frameTime = [&](int f) { return (f * t.geo.hop + t.geo.N / 2) / c.sr; };
            const auto& sec = r.seconds[static_cast<size_t>(frameTime(c.peaks.back()))];
            EXPECT_NEAR(sec.kickOverBass, 10.0f, 1e-4) << "the second that holds the hit";
        }
    }
}

TEST(InsightKick, BumpsBetweenTheKicksAreNoHits)
{
    // A kick every 12 frames, 10 dB over the held bass, and between two kicks
    // two bumps of the kick band whose held part is louder than their hit.
    // The kick band is nearly empty elsewhere, so its typical frame lies far
    // under every bump: quiet bumps (a bass note's attack, the end of a
    // kick's tail) must not count as kicks, or a clean kick reads as buried;
    // bumps within 15 dB of the kicks still count.
    struct Case
    {
        const char* name;
        float bumpHit, bumpHeld;
        int hitsPerKick;
        float metric;
    };
    const Case cases[] = {
        { "bumps 40 dB under the kicks", 1e-5f, 1e-3f, 1, 10.0f },
        { "bumps 10 dB under the kicks", 1e-2f, 1e-1f, 3, -10.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Crafted t(8000, 60);
        for (auto& f : t.frames)
            f.centreHit[4] = 1e-7f;
        int kicks = 0;
        for (size_t p = 4; p + 8 < t.frames.size(); p += 12)
        {
            t.frames[p].centreHit[4] = 0.1f;
            t.frames[p].centreHeld[3] = 0.01f;
            for (size_t q : { p + 4, p + 8 })
            {
                t.frames[q].centreHit[4] = c.bumpHit;
                t.frames[q].centreHeld[4] = c.bumpHeld;
            }
            ++kicks;
        }
        const auto r = t.run();
        ASSERT_TRUE(r.valid);
        EXPECT_EQ(r.frames, kicks * c.hitsPerKick);
        ASSERT_TRUE(r.measured[lt::kickOverBass]);
        EXPECT_NEAR(r.metric[lt::kickOverBass], c.metric, 1e-3);
    }
}

TEST(InsightKick, BandFollowsTheAnalysedKick)
{
    struct Case
    {
        bool valid;
        float hz;
        float bandHz;
        int hitBand;
        bool found;
    };
    const Case cases[] = {
        { false, 120, 50, 3, true },   // no steady kick: 55 Hz, bands 40 .. 63 Hz
        { true, 30, 50, 5, true },     // 30 Hz is not above 30: 55 Hz again
        { true, 30, 50, 6, false },
        { true, 120, 125, 9, true },   // bands 100 .. 160 Hz
        { true, 120, 125, 6, false },
        { true, 35, 31.5f, 1, true },  // bands 25 .. 40 Hz
        { true, 35, 31.5f, 4, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz, hits in band " << c.hitBand);
        Crafted t(8000, 20);
        for (int p = 10; p < 150; p += 10)
            t.frames[static_cast<size_t>(p)].centreHit[c.hitBand] = 0.1f;
        lt::Analysis a = validAnalysis();
        a.kickValid = c.valid;
        a.kickHz = c.hz;
        const auto r = t.run(a);
        EXPECT_EQ(r.kickBandHz, c.bandHz);
        EXPECT_EQ(r.frames, c.found ? 14 : 0);
    }
}

struct BassCase
{
    const char* name;
    int plainNotes;  // notes in band 5 (63 Hz)
    int boomNotes;   // notes in band 3 (40 Hz), standing 15.5 dB over the others
    bool measured;
    float boomHz;
    float boom;
};

TEST(InsightBass, NotesAndTheBoomingBand)
{
    const BassCase cases[] = {
        { "39 notes", 39, 0, false, 63, 0 },
        { "40 notes spread evenly", 40, 0, true, 63, 0 },
        { "400 notes, 19 booming: too few", 381, 19, true, 63, 0 },
        { "400 notes, 20 booming", 380, 20, true, 40, 15.5f },
        { "199 notes, 9 booming: too few", 190, 9, true, 63, 0 },
        { "200 notes, 10 booming", 190, 10, true, 40, 15.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Crafted t(8000, 60);
        // The booming notes come first, then the others: v = 10 log10(power) + band weight.
        int f = 0;
        for (int i = 0; i < c.boomNotes; ++i)
            t.frames[static_cast<size_t>(f++)].centreHeld[3] = 1.0f;    // -11 dB weighted: 19 dB over -30
        for (int i = 0; i < c.plainNotes; ++i)
            t.frames[static_cast<size_t>(f++)].centreHeld[5] = 0.01f;   // -26.5 dB weighted: 3.5 dB over -30
        const auto r = t.run();
        ASSERT_TRUE(r.valid);
        EXPECT_EQ(r.measured[lt::bassBoom], c.measured);
        EXPECT_EQ(r.boomHz, c.boomHz);
        EXPECT_NEAR(r.metric[lt::bassBoom], c.boom, 1e-4);
        float most = 0.0f;
        for (const auto& s : r.seconds)
            most = std::max(most, s.bassBoom);
        EXPECT_NEAR(most, c.boomNotes >= 8 ? 15.5f : 0.0f, 1e-4) << "a second full of booming notes";
        EXPECT_EQ(r.seconds.back().bassBoom, 0.0f) << "a second without notes";
    }
}

// -------------------------------------------------------------- track metrics

struct SectionCase
{
    const char* name;
    int loudSeconds;               // seconds 0 .. loudSeconds-1 loud at -10, -11, ...
    std::vector<float> middle;     // the following seconds, classed middle, at these loudnesses
    bool spreadMeasured;
    float spread;
    bool overMiddleMeasured;
    float overMiddle;
};

TEST(InsightMetrics, LoudSpreadAndLoudOverMiddle)
{
    const std::vector<float> seven(7, -20.0f), eight(8, -20.0f);
    std::vector<float> eightOneAtFloor = eight;
    eightOneAtFloor[3] = -70.0f;
    const SectionCase cases[] = {
        { "9 loud seconds", 9, eight, false, 0, true, -14 - -20.0f },
        // -19 .. -10: P90 -10.9, P10 -18.1.
        { "10 loud seconds", 10, eight, true, 7.2f, true, -14.5f - -20.0f },
        { "7 middle seconds", 10, seven, true, 7.2f, false, 0 },
        { "a middle second at -70 LUFS does not count", 10, eightOneAtFloor, true, 7.2f, false, 0 },
        // Fewer than 3 loud seconds: every audible second is used instead.
        { "3 loud seconds", 3, std::vector<float>(17, -20.0f), false, 0, true, -11 - -20.0f },
        { "2 loud seconds", 2, std::vector<float>(18, -20.0f), true, 0.9f, true, -19.05f - -20.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Crafted t(8000, 20);
        lt::Analysis a = validAnalysis();
        a.cellCount = 20;
        a.cellSeconds = 1;
        for (int s = 0; s < 20; ++s)
        {
            a.cellClass[s] = 0;
            a.cellLoudness[s] = -80;
        }
        for (int s = 0; s < c.loudSeconds; ++s)
        {
            a.cellClass[s] = 2;
            a.cellLoudness[s] = -10.0f - static_cast<float>(s);
        }
        for (size_t i = 0; i < c.middle.size(); ++i)
        {
            a.cellClass[static_cast<size_t>(c.loudSeconds) + i] = 1;
            a.cellLoudness[static_cast<size_t>(c.loudSeconds) + i] = c.middle[i];
        }
        const auto r = t.run(a);
        ASSERT_TRUE(r.valid);
        EXPECT_EQ(r.measured[lt::loudSpread], c.spreadMeasured);
        EXPECT_NEAR(r.metric[lt::loudSpread], c.spread, 1e-4);
        EXPECT_EQ(r.measured[lt::loudOverMiddle], c.overMiddleMeasured);
        EXPECT_NEAR(r.metric[lt::loudOverMiddle], c.overMiddle, 1e-4);
    }
}

// Left only: mid and side are the same signal, so every part has equal power
// in the centre and the side. Mono: nothing in the side.
TEST(InsightMetrics, EqualMidAndSideAndMono)
{
    const auto leftOnly = makeCapture(8000, 48000, [](size_t, std::mt19937& rng) { return std::pair { noise(rng, 0.3f), 0.0f }; });
    const auto r = lt::measureInsight(leftOnly, validAnalysis(), {}, 2);
    ASSERT_TRUE(r.valid);
    EXPECT_TRUE(r.measured[lt::correlationLow] && r.measured[lt::sideOverCentre]);
    EXPECT_EQ(r.metric[lt::correlationLow], 0.0f);
    EXPECT_EQ(r.metric[lt::sideOverCentre], 0.0f);

    const auto mono = makeCapture(8000, 48000, [](size_t, std::mt19937& rng) {
        const float x = noise(rng, 0.3f);
        return std::pair { x, x };
    });
    const auto m = lt::measureInsight(mono, validAnalysis(), {}, 2);
    ASSERT_TRUE(m.valid);
    EXPECT_TRUE(m.measured[lt::correlationLow] && m.measured[lt::sideOverCentre]);
    EXPECT_LT(m.metric[lt::correlationLow], 1.0f + 1e-7f);
    EXPECT_GT(m.metric[lt::correlationLow], 0.99999f);
    EXPECT_LT(m.metric[lt::sideOverCentre], -150.0f);
}

// Band powers chosen so that every second's levels and the track metrics
// built from them can be worked out by hand.
TEST(InsightMetrics, HandWorkedLevels)
{
    Crafted t(8000, 20);
    for (size_t i = 0; i < t.cap.left.size(); ++i)
        t.cap.left[i] = t.cap.right[i] = static_cast<float>(0.5 * std::sin(2 * kPi * 100 * static_cast<double>(i) / 8000));
    for (auto& f : t.frames)
    {
        for (int b = 11; b <= 14; ++b)
            f.centreHeld[b] = 9e-3f;  // held 250 .. 500 Hz: 1e-2 with the side bed
        for (int b = 3; b <= 6; ++b)
        {
            f.centreHit[b] = 1e-2f;   // low hits 20 dB over the held low end, below the level's bands
            f.centreHeld[b] = 1e-4f;
        }
    }
    const auto r = t.run();
    ASSERT_TRUE(r.valid);
    const float level = -30.0f + 40.0f / 19.0f;  // four of the nineteen bands at -20 dB, the rest at -30
    for (const auto& s : r.seconds)
    {
        EXPECT_NEAR(s.level, level, 1e-4);
        EXPECT_NEAR(s.mud, -20.0f - level, 1e-4);
        EXPECT_NEAR(s.presence, -30.0f - level, 1e-4);
        EXPECT_NEAR(s.peakOverLevel, 3.0103f, 1e-3) << "a sine's peak over its RMS";
        EXPECT_NEAR(s.centreShare[4], -1.0f, 1e-6) << "2 .. 5 kHz lives in the side";
    }
    EXPECT_NEAR(r.metric[lt::mud], -20.0f - level, 1e-4);
    EXPECT_NEAR(r.metric[lt::presenceLoud], -30.0f - level, 1e-4);
    EXPECT_NEAR(r.metric[lt::peakOverLevel], 3.0103f, 1e-3);
    EXPECT_NEAR(r.metric[lt::lowHitOverHeld], 20.0f, 1e-3);
    // Held side 315 Hz .. 3.15 kHz: 11 bands of 1e-3; held centre: bands 12..14 of 9e-3.
    EXPECT_NEAR(r.metric[lt::sideOverCentre], 10 * std::log10(11e-3 / 27e-3), 1e-3);
    // 160 Hz .. 8 kHz: centre 4 x 9e-3, side 17 x 1e-3.
    EXPECT_NEAR(r.metric[lt::correlationLow], (36e-3 - 17e-3) / (36e-3 + 17e-3), 1e-5);
    // Mid region (bands 14..19): held centre 9e-3 in one band, held side 1e-3 in six.
    EXPECT_NEAR(r.regionShare[3][lt::centreHeldPart], 9.0 / 15.0, 1e-5);
    EXPECT_NEAR(r.regionShare[3][lt::sideHeldPart], 6.0 / 15.0, 1e-5);
    EXPECT_NEAR(r.regionShare[3][lt::centreHitPart], 0.0, 1e-12);
    for (int m : { lt::mud, lt::presenceLoud, lt::spikeMid, lt::spikeHigh, lt::sideOverCentre, lt::correlationLow,
                   lt::peakOverLevel, lt::lowHitOverHeld })
        EXPECT_TRUE(r.measured[m]) << m;
}

struct LeadCase
{
    const char* name;
    int start;         // first band of the centred window
    float centredDb;   // held centre over held side in those four bands
    bool loud;         // the seconds are classed loud
    bool standOut;
    float standOutDb;
    bool measured;
    float lo, hi;
};

TEST(InsightMetrics, LeadWindow)
{
    const LeadCase cases[] = {
        { "window at 2 kHz", 20, 10, true, true, 10, true, 1781.8f, 4490.0f },
        { "window at 500 Hz", 14, 10, true, true, 10, true, 445.45f, 1122.5f },
        { "stand-out just under 2.5 dB", 20, 2.45f, true, true, 2.45f, false, 0, 0 },
        { "stand-out just over 2.5 dB", 20, 2.55f, true, true, 2.55f, true, 1781.8f, 4490.0f },
        { "no loud second: window 14 at 0 dB", 20, 10, false, true, 0, false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Crafted t(8000, 20);
        for (auto& f : t.frames)
            for (int b = 7; b <= 25; ++b)
            {
                f.centreHeld[b] = 1e-3f;
                if (b >= c.start && b < c.start + 4)
                    f.centreHeld[b] = static_cast<float>(1e-3 * std::pow(10.0, c.centredDb / 10.0));
            }
        lt::Analysis a = validAnalysis();
        a.cellCount = 20;
        for (int s = 0; s < 20; ++s)
            a.cellClass[s] = c.loud ? 2 : 1;
        const auto r = t.run(a);
        ASSERT_TRUE(r.valid);
        EXPECT_EQ(r.measured[lt::leadStandOut], c.standOut);
        EXPECT_NEAR(r.metric[lt::leadStandOut], c.standOutDb, 1e-3);
        EXPECT_EQ(r.measured[lt::leadOverRest], c.measured);
        // Lead: held centre; rest: held side (hit parts silent).
        EXPECT_NEAR(r.metric[lt::leadOverRest], c.measured ? c.centredDb : 0.0f, 1e-3);
        EXPECT_NEAR(r.leadBand[0], c.lo, 0.01);
        EXPECT_NEAR(r.leadBand[1], c.hi, 0.01);
        EXPECT_NEAR(r.seconds[5].leadOverRest, c.measured ? c.centredDb : 0.0f, 1e-3);

        // Nothing in the sub region: its four floored powers share it equally.
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(r.regionShare[0][k], 0.25f);
    }
}

} // namespace

// A DC offset is no part of the music's dynamics: a mix carrying one at
// -10 dBFS reads its peaks over its level second by second, and its low
// end's crest, as the same mix without it does (as the master's high-pass
// leaves it), not as a mix whose loud parts are squashed.
TEST(InsightMetrics, AnOffsetIsNoPartOfThePeaksOverTheLevel)
{
    lt::Capture clean = musicCapture(48000.0, 12.0);
    for (auto* ch : { &clean.left, &clean.right })
        for (float& x : *ch)
            x *= 0.5f;
    lt::Capture offset = clean;
    const float dc = std::pow(10.0f, -10.0f / 20.0f);
    for (auto* ch : { &offset.left, &offset.right })
        for (float& x : *ch)
            x += dc;
    const lt::Analysis a = lt::analyse(clean, false);
    const lt::Analysis b = lt::analyse(offset, false);
    ASSERT_TRUE(a.valid && b.valid);
    EXPECT_NEAR(b.crestLow, a.crestLow, 0.05f);
    const lt::Insight ri = lt::measureInsight(clean, a);
    const lt::Insight ro = lt::measureInsight(offset, b);
    ASSERT_TRUE(ri.valid && ro.valid);
    EXPECT_NEAR(ro.metric[lt::peakOverLevel], ri.metric[lt::peakOverLevel], 0.05f);
    for (size_t s = 0; s < ri.seconds.size() && s < ro.seconds.size(); ++s)
        EXPECT_NEAR(ro.seconds[s].peakOverLevel, ri.seconds[s].peakOverLevel, 0.05f) << s;

    // The offset itself would read as squashed: the same second measured
    // with it in place stands several dB flatter.
    double ms = 0.0;
    float pk = 0.0f;
    for (size_t i = 0; i < 48000; ++i)
    {
        pk = std::max({ pk, std::abs(offset.left[i]), std::abs(offset.right[i]) });
        ms += 0.5 * (static_cast<double>(offset.left[i]) * offset.left[i]
                     + static_cast<double>(offset.right[i]) * offset.right[i]);
    }
    const double withOffset = 20.0 * std::log10(pk) - 10.0 * std::log10(ms / 48000.0);
    EXPECT_LT(withOffset, ri.seconds[0].peakOverLevel - 3.0);
}
