// Whole-track verification on a short synthetic mix: the re-aimed gain,
// HOLD QUALITY, the limiting on the loud sections, the master's analysis,
// progress, cancellation and refusal of a capture too short.

#include "analysis/Analyse.h"
#include "params/HostParameters.h"
#include "params/ParamIo.h"
#include "solver/Gain.h"
#include "solver/Render.h"
#include "solver/Solve.h"
#include "support/KeptMasters.h"
#include "support/SyntheticMix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

namespace lt
{
namespace
{

class Verify : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        test::MixOptions o;
        o.seconds = 10.0;
        o.gainDb = -12.0f;
        capture = new Capture(test::syntheticMix(o));
        analysis = new Analysis(analyse(*capture, false));
    }
    static void TearDownTestSuite()
    {
        delete capture;
        delete analysis;
    }

    // A limiter-only plan at the given gain.
    static AllP limiterPlan(float gain)
    {
        AllP p;
        p.on[7] = true;
        p.on[8] = true; // verification never dithers
        p.li.gain = gain;
        p.li.ceil = -1.0f;
        return p;
    }

    // Integrated loudness of the capture through the limiter at this gain.
    static float loudnessAt(float gain)
    {
        const AllP p = limiterPlan(gain);
        std::vector<float> l, r;
        RenderStats s;
        render(p, capture->left.data(), capture->right.data(), static_cast<int>(capture->left.size()),
               capture->sampleRate, l, r, s, 0, 8);
        return s.lufs;
    }

    static Capture* capture;
    static Analysis* analysis;
};
Capture* Verify::capture = nullptr;
Analysis* Verify::analysis = nullptr;

TEST_F(Verify, ReAimsTheGainOnTheWholeTrack)
{
    ASSERT_TRUE(analysis->valid);
    SolveSettings s;
    s.holdQuality = false;
    s.targetLufs = loudnessAt(10.0f) + 1.0f; // the plan's gain lands 1 LU under the target
    std::atomic<float> progress { 0.0f };
    const VerifyResult v = verifyWhole(limiterPlan(10.0f), *capture, *analysis, s, true, nullptr, &progress, false);
    ASSERT_TRUE(v.ok);
    EXPECT_FALSE(v.cancelled);
    EXPECT_TRUE(v.corrected);
    EXPECT_FALSE(v.heldBack);
    EXPECT_GT(v.gain, 10.5f);
    EXPECT_FLOAT_EQ(v.gain * 10.0f, std::round(v.gain * 10.0f));
    EXPECT_TRUE(v.analysis.valid);
    EXPECT_NEAR(v.analysis.integrated, s.targetLufs, 0.15f);
    EXPECT_LE(v.analysis.truePeak, -1.0f + 0.05f);
    EXPECT_NEAR(loudnessAt(v.gain), v.analysis.integrated, 0.1f);
    EXPECT_FLOAT_EQ(progress.load(), 1.0f);
    // One value per second of the largest 10 ms reduction.
    EXPECT_EQ(v.limitCurve.size(), 10u);
    float largest = 0.0f;
    for (float x : v.limitCurve)
        largest = std::max(largest, x);
    EXPECT_FLOAT_EQ(largest, v.limitMax);
    EXPECT_GT(v.limitMax, 0.0f);
    EXPECT_GE(v.limitMaxAt, 0.0f);
    EXPECT_LT(v.limitMaxAt, 10.0f);
    EXPECT_FALSE(v.insight.valid);
}

TEST_F(Verify, HoldQualityStopsBetweenThePlanAndTheTarget)
{
    SolveSettings s;
    s.style = 0; // Clean: 2 dB of average limiting allowed
    s.targetLufs = loudnessAt(6.0f) + 9.0f;
    s.holdQuality = false;
    const VerifyResult free = verifyWhole(limiterPlan(6.0f), *capture, *analysis, s, true, nullptr, nullptr, false);
    s.holdQuality = true;
    const VerifyResult held = verifyWhole(limiterPlan(6.0f), *capture, *analysis, s, true, nullptr, nullptr, false);
    ASSERT_TRUE(free.ok && held.ok);
    EXPECT_TRUE(held.heldBack);
    EXPECT_FALSE(free.heldBack);
    EXPECT_GE(held.gain, 6.0f);
    EXPECT_LT(held.gain, free.gain);
    EXPECT_LT(held.limitAvg, free.limitAvg);
    EXPECT_LE(held.limitAvg, limitAllowance(s) + 0.3f);
    // What held it: a measure past its bound, named with that bound.
    ASSERT_NE(held.stopBy, HoldStop::none);
    EXPECT_GT(held.stopValue, held.stopBound);
    EXPECT_FLOAT_EQ(held.stopBound, held.stopBy == HoldStop::average ? limitAllowance(s) : limitAllowance(s) + 3.0f);
    EXPECT_EQ(free.stopBy, HoldStop::none);
}

// HOLD QUALITY's halvings on a track short enough to be one section: on more
// threads a round measures every middle the next halvings could reach, side
// by side; the result is the one the halvings one at a time on one thread
// give, bit for bit.
TEST_F(Verify, HoldQualityHalvingsSideBySideFollowTheOnesInTurn)
{
    SolveSettings s;
    s.style = 0;
    s.targetLufs = loudnessAt(6.0f) + 9.0f;
    s.holdQuality = true;
    const VerifyResult one = verifyWhole(limiterPlan(6.0f), *capture, *analysis, s, true, nullptr, nullptr, false,
                                         nullptr, 1);
    ASSERT_TRUE(one.ok && one.heldBack);
    ASSERT_GT(one.gain, 6.0f); // the halvings went up from the plan's gain at least once
    for (const int threads : { 2, 4, 8 })
    {
        SCOPED_TRACE(threads);
        const VerifyResult many = verifyWhole(limiterPlan(6.0f), *capture, *analysis, s, true, nullptr, nullptr,
                                              false, nullptr, threads);
        ASSERT_TRUE(many.ok);
        EXPECT_EQ(many.gain, one.gain);
        EXPECT_EQ(many.heldBack, one.heldBack);
        EXPECT_EQ(many.corrected, one.corrected);
        EXPECT_EQ(many.stopBy, one.stopBy);
        EXPECT_EQ(many.stopValue, one.stopValue);
        EXPECT_EQ(many.stopBound, one.stopBound);
        EXPECT_EQ(many.limitAvg, one.limitAvg);
        EXPECT_EQ(many.limitP95, one.limitP95);
        EXPECT_EQ(many.limitMax, one.limitMax);
        EXPECT_EQ(many.limitCurve, one.limitCurve);
        EXPECT_EQ(many.analysis.integrated, one.analysis.integrated);
        EXPECT_EQ(many.analysis.truePeak, one.analysis.truePeak);
    }
}

TEST_F(Verify, WithoutReAimTheGainIsThePlans)
{
    SolveSettings s;
    s.targetLufs = -6.0f;
    const VerifyResult v = verifyWhole(limiterPlan(3.04f), *capture, *analysis, s, false, nullptr, nullptr, false);
    ASSERT_TRUE(v.ok);
    EXPECT_EQ(v.gain, 3.04f);
    EXPECT_FALSE(v.corrected);
    EXPECT_FALSE(v.heldBack);
}

// What the host's GAIN parameter holds once the assistant writes gain to it
// (as a host writes: the normalised value).
float hostHolds(float gain)
{
    const ParamSpec* spec = findSpec("li_gain");
    FloatParameter param(juce::ParameterID { "li_gain", 1 }, "Limiter Gain", rangeFor(*spec), spec->def,
                         juce::AudioParameterFloatAttributes());
    param.setValue(param.convertTo0to1(gain));
    return param.get();
}

// The verified master is rendered at the GAIN the chain then plays, to the
// bit: a tenth of a dB is no float the GAIN parameter can hold (5.8 dB is
// held as 5.80000114), and one bit of gain moves samples of the master. A
// plan's GAIN that stands is kept as the host holds it; a re-aimed one is
// one the host holds as it is.
TEST_F(Verify, TheGainIsOneTheHostHolds)
{
    const float held = hostHolds(5.8f);
    ASSERT_NE(held, 5.8f) << "the fixture needs a tenth the parameter cannot hold";
    struct Case
    {
        const char* name;
        float plan;
        float overPlan; // the target, LU over the plan's loudness
        bool corrected;
    };
    for (const Case& c : { Case { "the plan's GAIN stands", held, 0.0f, false },
                           Case { "the GAIN is re-aimed", hostHolds(4.0f), 1.8f, true } })
    {
        SCOPED_TRACE(c.name);
        const test::KeptVerifiedMasters keeping;
        SolveSettings s;
        s.holdQuality = false;
        s.targetLufs = loudnessAt(c.plan) + c.overPlan;
        const VerifyResult v = verifyWhole(limiterPlan(c.plan), *capture, *analysis, s, true, nullptr, nullptr, false);
        ASSERT_TRUE(v.ok);
        ASSERT_EQ(v.corrected, c.corrected);
        if (!c.corrected)
            EXPECT_EQ(v.gain, c.plan) << "the plan's GAIN, as the host holds it";
        EXPECT_EQ(hostHolds(v.gain), v.gain) << "the host would play " << hostHolds(v.gain) << " dB";
        EXPECT_EQ(lastVerifiedMaster().params.li.gain, v.gain) << "the master is rendered at it";
    }
}

TEST_F(Verify, LimiterOffPassesThePreLimiterSignal)
{
    SolveSettings s;
    AllP p = limiterPlan(10.0f);
    p.on[7] = false;
    const VerifyResult v = verifyWhole(p, *capture, *analysis, s, true, nullptr, nullptr, false);
    ASSERT_TRUE(v.ok);
    EXPECT_FLOAT_EQ(v.gain, 10.0f);
    EXPECT_FALSE(v.corrected);
    EXPECT_NEAR(v.analysis.integrated, analysis->integrated, 0.01f);
    EXPECT_FLOAT_EQ(v.limitAvg, 0.0f);
    EXPECT_FLOAT_EQ(v.limitP95, 0.0f);
    EXPECT_FLOAT_EQ(v.limitMax, 0.0f);
    EXPECT_TRUE(v.limitCurve.empty());
}

TEST_F(Verify, OnlyLoudSectionsCountForTheAverage)
{
    SolveSettings s;
    Analysis quiet = *analysis;
    quiet.cellCount = 10;
    quiet.cellSeconds = 1.0f;
    for (int i = 0; i < 10; ++i)
        quiet.cellClass[i] = static_cast<std::uint8_t>(CellClass::middle);
    const VerifyResult none = verifyWhole(limiterPlan(12.0f), *capture, quiet, s, false, nullptr, nullptr, false);
    ASSERT_TRUE(none.ok);
    EXPECT_FLOAT_EQ(none.limitAvg, 0.0f);
    EXPECT_FLOAT_EQ(none.limitP95, -100.0f);
    EXPECT_GT(none.limitMax, 0.0f);

    // Without a section map every value counts; with only the first half
    // loud, the average is that of the first half.
    Analysis noMap = *analysis;
    noMap.cellCount = 0;
    const VerifyResult all = verifyWhole(limiterPlan(12.0f), *capture, noMap, s, false, nullptr, nullptr, false);
    Analysis half = quiet;
    for (int i = 0; i < 5; ++i)
        half.cellClass[i] = static_cast<std::uint8_t>(CellClass::loud);
    const VerifyResult first = verifyWhole(limiterPlan(12.0f), *capture, half, s, false, nullptr, nullptr, false);
    ASSERT_TRUE(all.ok && first.ok);
    EXPECT_GT(all.limitAvg, 0.0f);
    EXPECT_FLOAT_EQ(all.limitMax, first.limitMax);
    // The curve's first five seconds hold the maxima that entered the average.
    float firstMax = 0.0f;
    for (int i = 0; i < 5; ++i)
        firstMax = std::max(firstMax, first.limitCurve[static_cast<size_t>(i)]);
    EXPECT_LE(first.limitP95, firstMax + 1e-4f);
}

TEST_F(Verify, TooShortIsRefusedAndInsightOnRequest)
{
    Capture shortOne = *capture;
    const auto keep = static_cast<size_t>(2.9 * shortOne.sampleRate);
    shortOne.left.resize(keep);
    shortOne.right.resize(keep);
    SolveSettings s;
    const VerifyResult v = verifyWhole(limiterPlan(4.25f), shortOne, *analysis, s, true, nullptr, nullptr, true);
    EXPECT_FALSE(v.ok);
    EXPECT_FALSE(v.cancelled);
    EXPECT_EQ(v.gain, 4.25f);
    EXPECT_FALSE(v.analysis.valid);

    std::atomic<float> progress { 0.0f };
    const VerifyResult withInsight
        = verifyWhole(limiterPlan(4.0f), *capture, *analysis, s, false, nullptr, &progress, true);
    ASSERT_TRUE(withInsight.ok);
    EXPECT_TRUE(withInsight.insight.valid);
    EXPECT_FLOAT_EQ(progress.load(), 1.0f);
}

TEST_F(Verify, CancelStopsWithinTheFirstRender)
{
    // A longer programme, cancelled as soon as progress shows.
    test::MixOptions o;
    o.seconds = 40.0;
    const Capture longer = test::syntheticMix(o);
    const Analysis a = analyse(longer, false);
    AllP p = limiterPlan(6.0f);
    p.on[3] = p.on[4] = p.on[6] = true; // some work before the Limiter
    SolveSettings s;
    std::atomic<bool> cancel { false };
    std::atomic<float> progress { 0.0f };
    std::thread watcher([&] {
        while (progress.load() <= 0.0f)
            std::this_thread::yield();
        cancel.store(true);
    });
    const VerifyResult v = verifyWhole(p, longer, a, s, true, &cancel, &progress, true);
    watcher.join();
    EXPECT_TRUE(v.cancelled);
    EXPECT_FALSE(v.ok);
    EXPECT_FALSE(v.analysis.valid);
    EXPECT_LT(progress.load(), 0.35f); // stopped inside the pre-limiter render
    EXPECT_FLOAT_EQ(v.gain, 6.0f);

    // A cancel raised before the call stops at once.
    std::atomic<float> none { 0.0f };
    const VerifyResult early = verifyWhole(p, longer, a, s, true, &cancel, &none, false);
    EXPECT_TRUE(early.cancelled);
    EXPECT_FLOAT_EQ(none.load(), 0.0f);
}

} // namespace
} // namespace lt

namespace lt
{
namespace
{
// Verification measures the chain in the order it plays: Saturation ahead of
// the Eq's boost is another master than the boost ahead of the saturation.
TEST_F(Verify, MeasuresTheChainInThePlayingOrder)
{
    AllP p = limiterPlan(4.0f);
    p.on[1] = true;
    p.eq.ls_g = 12.0f;
    p.eq.ls_f = 200.0f;
    p.on[4] = true;
    p.sa.drive = 18.0f;
    SolveSettings s;
    const int swapped[9] = { 0, 4, 2, 3, 1, 5, 6, 7, 8 };
    const auto byIndex = verifyWhole(p, *capture, *analysis, s, false, nullptr, nullptr, false);
    const auto byDefault = verifyWhole(p, *capture, *analysis, s, false, nullptr, nullptr, false, kDefaultOrder);
    const auto bySwap = verifyWhole(p, *capture, *analysis, s, false, nullptr, nullptr, false, swapped);
    ASSERT_TRUE(byIndex.ok && byDefault.ok && bySwap.ok);
    EXPECT_EQ(byIndex.analysis.integrated, byDefault.analysis.integrated);
    EXPECT_GT(std::abs(bySwap.analysis.integrated - byIndex.analysis.integrated), 0.05f);

    // The swapped verification is the render of that chain.
    std::vector<float> l, r;
    RenderStats stats;
    render(p, capture->left.data(), capture->right.data(), static_cast<int>(capture->left.size()),
           capture->sampleRate, l, r, stats, 0, 8, swapped);
    EXPECT_NEAR(bySwap.analysis.integrated, stats.lufs, 0.05f);
}
} // namespace
} // namespace lt

#include "engine/dsp/Eq.h"
#include "engine/dsp/Filters.h"
#include "engine/dsp/Meters.h"
#include "solver/VerifiedMaster.h"
#include "support/Ebur128Oracle.h"

namespace lt
{
namespace
{
// Ten seconds of a low tone under noise in the top octaves (high-passed at
// airFromHz, 24 dB per octave), different in each channel: the air of a
// bright master.
Capture lowWithAir(double rate, float airDb, double airFromHz)
{
    Capture c;
    c.sampleRate = rate;
    c.whole = true;
    const auto n = static_cast<size_t>(rate * 10.0);
    c.left.assign(n, 0.0f);
    c.right.assign(n, 0.0f);
    std::mt19937 rng(7);
    std::normal_distribution<double> g(0.0, 1.0);
    // Two second-order high-pass sections (Butterworth Q).
    const double w0 = 2.0 * M_PI * airFromHz / rate, al = std::sin(w0) / (2.0 * 0.7071), cw = std::cos(w0);
    const double b0 = (1 + cw) / 2 / (1 + al), b1 = -(1 + cw) / (1 + al), b2 = b0;
    const double a1 = -2 * cw / (1 + al), a2 = (1 - al) / (1 + al);
    double z[2][2][2] = {};
    const double air = std::pow(10.0, airDb / 20.0);
    for (size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        for (int ch = 0; ch < 2; ++ch)
        {
            double x = g(rng);
            for (auto& st : z[ch])
            {
                const double y = b0 * x + st[0];
                st[0] = b1 * x - a1 * y + st[1];
                st[1] = b2 * x - a2 * y;
                x = y;
            }
            (ch == 0 ? c.left : c.right)[i] = static_cast<float>(0.7 * std::sin(2.0 * M_PI * 60.0 * t) + air * x);
        }
    }
    return c;
}

// Masters a limiter-only chain holds at its -1 dBTP ceiling by its own
// detectors, yet whose inter-sample peaks go over it on libebur128 (and, for
// one, on the product's old 4x meter too, the other way round): the verified
// master ends at or under the ceiling by libebur128, its reported true peak
// is at least libebur128's, and it is the plain render turned down by the
// excess and nothing else. A master under the ceiling is left as rendered.
TEST(VerifyCeiling, MasterEndsAtOrUnderTheCeilingByLibebur128)
{
    struct Case
    {
        const char* name;
        Capture capture;
        float gain;
        bool over;     // the plain render reads over the ceiling on libebur128
        bool oldUnder; // while the old 4x meter reads it at or under
    };
    test::MixOptions mix;
    mix.sampleRate = 44100.0;
    mix.seconds = 10.0;
    const Case cases[] = {
        { "a low tone with air above 12 kHz, 44.1 kHz", lowWithAir(44100.0, -20.0f, 12000.0), 6.0f, true, true },
        { "louder air, pushed harder", lowWithAir(44100.0, -12.0f, 12000.0), 12.0f, true, false },
        { "the synthetic mix pushed 12 dB, 44.1 kHz", test::syntheticMix(mix), 12.0f, true, false },
        { "louder air at 48 kHz: the old meter reads it over", lowWithAir(48000.0, -12.0f, 12000.0), 6.0f, false, false },
        { "air under the ceiling: no limiting, no trim", lowWithAir(44100.0, -20.0f, 12000.0), -6.0f, false, true },
    };
    const lt::test::KeptVerifiedMasters keeping;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto rate = static_cast<unsigned>(c.capture.sampleRate);
        const int n = static_cast<int>(c.capture.left.size());
        AllP p;
        p.on[7] = true;
        p.li.gain = c.gain;
        p.li.ceil = -1.0f;

        // The chain rendered plainly, as the verification renders it before any trim.
        std::vector<float> L, R;
        RenderStats plain;
        render(p, c.capture.left.data(), c.capture.right.data(), n, c.capture.sampleRate, L, R, plain, 0, 8);
        const double before = test::ebuTruePeakDb(L.data(), R.data(), L.size(), rate);
        dsp::TruePeak old;
        old.process(L.data(), R.data(), n);
        const double oldBefore = dsp::gainToDb(old.peak.load());
        EXPECT_EQ(before > -1.0, c.over) << before;
        if (c.oldUnder)
        {
            EXPECT_LE(oldBefore, -1.0);
        }

        const VerifyResult v =
            verifyWhole(p, c.capture, analyse(c.capture, false), SolveSettings {}, false, nullptr, nullptr, false, nullptr, 1);
        ASSERT_TRUE(v.ok);
        const VerifiedMaster kept = lastVerifiedMaster();
        ASSERT_NE(kept.audio, nullptr);
        const auto& ML = kept.audio->left;
        const auto& MR = kept.audio->right;
        ASSERT_EQ(ML.size(), L.size());
        const double after = test::ebuTruePeakDb(ML.data(), MR.data(), ML.size(), rate);
        EXPECT_LE(after, -1.0);
        EXPECT_GE(v.analysis.truePeak, after - 1e-4) << "the reported true peak is at least libebur128's";
        EXPECT_LE(v.analysis.truePeak, -1.0);
        EXPECT_EQ(kept.trim, v.trim);

        // A gain and nothing else: the plain render times the trim's gain,
        // by the excess of the higher meter (and a thousandth of a dB).
        const double excess = std::max(before, oldBefore) + 1.0;
        if (excess > -0.001)
        {
            EXPECT_LT(v.trim, 0.0f);
            EXPECT_NEAR(v.trim, -excess - 0.001, 0.002);
        }
        else
        {
            EXPECT_EQ(v.trim, 0.0f);
        }
        const auto g = static_cast<float>(dsp::dbToGain(v.trim));
        float worst = 0.0f;
        for (size_t i = 0; i < L.size(); ++i)
            worst = std::max({ worst, std::abs(ML[i] - L[i] * g), std::abs(MR[i] - R[i] * g) });
        EXPECT_EQ(worst, 0.0f);
        EXPECT_NEAR(v.analysis.integrated, plain.lufs + v.trim, 0.01);
        std::printf("%s: libebur128 %+.4f -> %+.4f dBTP (old meter %+.4f), trim %.4f dB, reported %+.4f\n", c.name,
                    before, after, oldBefore, v.trim, v.analysis.truePeak);
    }
}

// With the Limiter off nothing holds a ceiling: the master is not trimmed,
// whatever its peaks, and its true peak is still read strictly.
TEST(VerifyCeiling, NoTrimWithTheLimiterOff)
{
    const Capture c = lowWithAir(44100.0, -12.0f, 12000.0);
    AllP p;
    p.on[1] = true;
    p.eq.ls_g = 6.0f; // a louder low end, peaks over -1 dBTP
    p.li.ceil = -1.0f;
    keepVerifiedMasters(true);
    const VerifyResult v = verifyWhole(p, c, analyse(c, false), SolveSettings {}, false, nullptr, nullptr, false);
    const VerifiedMaster kept = lastVerifiedMaster();
    keepVerifiedMasters(false);
    ASSERT_TRUE(v.ok);
    ASSERT_NE(kept.audio, nullptr);
    EXPECT_EQ(v.trim, 0.0f);
    const double ebu = test::ebuTruePeakDb(kept.audio->left.data(), kept.audio->right.data(), kept.audio->left.size(), 44100);
    EXPECT_GT(ebu, -1.0);
    EXPECT_GE(v.analysis.truePeak, ebu - 1e-4);
}

// The master's tonal figures are of the mix's loud parts. The first half of
// the mix holds a loud 1 kHz tone over a faint 50 Hz bass, the second a
// louder bass under a faint tone, 11 dB quieter. An EQ cuts the tone by
// 12 dB and touches nothing near 50 Hz, which makes the second half the
// louder one. Measured over its own loud parts the master would show a bass
// 20 dB louder than the mix's, which no module made; measured over the mix's,
// its 50 Hz band is the mix's.
TEST(VerifySpan, MasterBandsAreMeasuredOverTheMixsLoudParts)
{
    const double fs = 44100.0;
    const int half = static_cast<int>(10.0 * fs);
    Capture mix;
    mix.sampleRate = fs;
    mix.whole = true;
    mix.left.resize(static_cast<size_t>(2 * half));
    for (int i = 0; i < 2 * half; ++i)
    {
        const double t = static_cast<double>(i) / fs;
        const double tone = std::sin(2.0 * M_PI * 1000.0 * t);
        const double low = std::sin(2.0 * M_PI * 50.0 * t);
        mix.left[static_cast<size_t>(i)] =
            static_cast<float>(i < half ? 0.5 * tone + 0.02 * low : 0.05 * tone + 0.2 * low);
    }
    mix.right = mix.left;
    const Analysis a = analyse(mix, false);
    ASSERT_TRUE(a.valid);
    constexpr int bass = 4; // 50 Hz
    ASSERT_EQ(kBandHz[bass], 50.0f);

    AllP p;
    p.on[1] = true;
    p.eq.bg[1] = -12.0f;
    p.eq.bf[1] = 1000.0f;
    p.eq.bq[1] = 4.0f;
    ASSERT_NEAR(dsp::Eq::responseDb(p.eq, 50.0, fs, 0), 0.0, 0.05);
    const lt::test::KeptVerifiedMasters keeping;
    const VerifyResult v = verifyWhole(p, mix, a, SolveSettings {}, false, nullptr, nullptr, false);
    ASSERT_TRUE(v.ok);
    const VerifiedMaster kept = lastVerifiedMaster();
    ASSERT_NE(kept.audio, nullptr);
    const Analysis own = analyse(*kept.audio, false);
    ASSERT_GT(own.bandLevel[bass], a.bandLevel[bass] + 10.0f) << "the master's own loud half is the bass's";
    EXPECT_NEAR(v.analysis.bandLevel[bass], a.bandLevel[bass], 0.5f);
    // Its loudness is still the whole master's.
    EXPECT_NEAR(v.analysis.integrated, own.integrated, 0.01f);
}
} // namespace
} // namespace lt
