#include "engine/dsp/Meters.h"
#include "support/MeterSignals.h"

#include <gtest/gtest.h>
#if LT_HAVE_EBUR128
#include <ebur128.h>
#endif

#include <cmath>
#include <memory>
#include <vector>

using lt::dsp::Loudness;
using lt::dsp::TruePeak;
using lt::sig::dbToGain;
using lt::sig::gainToDb;
using lt::sig::Stereo;

namespace
{
constexpr double kFs = 48000.0;

struct Readings
{
    float momentary, shortTerm, integrated;
};

Readings measure(const Stereo& s, double fs = kFs)
{
    auto m = std::make_unique<Loudness>();
    m->prepare(fs);
    m->process(s.l.data(), s.r.data(), s.size());
    return { m->momentary.load(), m->shortTerm.load(), m->integrated() };
}

double truePeakDb(const Stereo& s)
{
    TruePeak tp;
    tp.process(s.l.data(), s.r.data(), s.size());
    return gainToDb(tp.peak.load());
}

#if LT_HAVE_EBUR128
// libebur128's integrated loudness and true peak (dBTP) of a stereo signal.
std::pair<double, double> ebur128Reading(const Stereo& s, double fs)
{
    ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(fs), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    std::vector<float> inter(static_cast<size_t>(2 * s.size()));
    for (int i = 0; i < s.size(); ++i)
    {
        inter[static_cast<size_t>(2 * i)] = s.l[static_cast<size_t>(i)];
        inter[static_cast<size_t>(2 * i + 1)] = s.r[static_cast<size_t>(i)];
    }
    ebur128_add_frames_float(st, inter.data(), static_cast<size_t>(s.size()));
    double lufs = 0.0, tpL = 0.0, tpR = 0.0;
    ebur128_loudness_global(st, &lufs);
    ebur128_true_peak(st, 0, &tpL);
    ebur128_true_peak(st, 1, &tpR);
    ebur128_destroy(&st);
    return { lufs, gainToDb(std::max(tpL, tpR)) };
}
#endif
} // namespace

//==============================================================================
// K-weighting at 48 kHz equals the coefficients published with BS.1770.
TEST(Loudness, KWeightingAt48kMatchesThePublishedCoefficients)
{
    auto m = std::make_unique<Loudness>();
    m->prepare(48000.0);
    const double shelf[5] = { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
    const double highPass[5] = { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_NEAR(m->weighting.shelf[k], shelf[k], 1e-9) << k;
        EXPECT_NEAR(m->weighting.highPass[k], highPass[k], 1e-9) << k;
    }
}

// Other rates design the same analogue curve: the response matches 48 kHz's
// well inside the audio band, and the block is 100 ms.
TEST(Loudness, OtherRatesKeepTheCurveAndTheBlock)
{
    auto response = [](const Loudness& m, double hz, double fs)
    {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * lt::sig::kPi * hz / fs);
        auto h = [&](const double* c) { return (c[0] + c[1] * z1 + c[2] * z1 * z1) / (1.0 + c[3] * z1 + c[4] * z1 * z1); };
        return 20.0 * std::log10(std::abs(h(m.weighting.shelf) * h(m.weighting.highPass)));
    };
    auto ref = std::make_unique<Loudness>();
    ref->prepare(48000.0);
    struct Rate
    {
        double fs;
        int block;
    };
    for (const Rate r : { Rate { 44100.0, 4410 }, Rate { 88200.0, 8820 }, Rate { 96000.0, 9600 }, Rate { 192000.0, 19200 } })
    {
        auto m = std::make_unique<Loudness>();
        m->prepare(r.fs);
        EXPECT_EQ(m->blockLen, r.block);
        for (double hz : { 20.0, 100.0, 1000.0, 2000.0, 5000.0, 10000.0 })
            EXPECT_NEAR(response(*m, hz, r.fs), response(*ref, hz, 48000.0), 0.05) << r.fs << " " << hz;
    }
}

// EBU Tech 3341 cases 1 to 5: 1 kHz stereo sines, integrated loudness with
// the absolute and relative gates (and M and S on the steady cases).
TEST(Loudness, EbuTech3341IntegratedCases)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<double, double>> segments; // dBFS, seconds
        double expected;
        bool steady;
    };
    const Case cases[] = {
        { "case 1", { { -23, 20 } }, -23.0, true },
        { "case 2", { { -33, 20 } }, -33.0, true },
        { "case 3", { { -36, 10 }, { -23, 60 }, { -36, 10 } }, -23.0, false },
        { "case 4", { { -72, 10 }, { -36, 10 }, { -23, 60 }, { -36, 10 }, { -72, 10 } }, -23.0, false },
        { "case 5", { { -26, 20 }, { -20, 20.1 }, { -26, 20 } }, -23.0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto r = measure(lt::sig::sineSegments(kFs, 1000.0, c.segments));
        EXPECT_NEAR(r.integrated, c.expected, 0.1);
        if (c.steady)
        {
            EXPECT_NEAR(r.momentary, c.expected, 0.1);
            EXPECT_NEAR(r.shortTerm, c.expected, 0.1);
        }
    }
}

// EBU Tech 3341 cases 9 and 12: loud and quiet segments whose period equals
// the window keep short-term (after 3 s) and momentary (after 1 s) at -23.
TEST(Loudness, EbuTech3341ConstantShortTermAndMomentary)
{
    struct Case
    {
        const char* name;
        double loudSec, quietSec, settleSec;
        bool shortTerm;
    };
    for (const Case c : { Case { "case 9", 1.34, 1.66, 3.0, true }, Case { "case 12", 0.18, 0.22, 1.0, false } })
    {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<double, double>> segs;
        for (double t = 0.0; t < 20.0; t += c.loudSec + c.quietSec)
        {
            segs.push_back({ -20.0, c.loudSec });
            segs.push_back({ -30.0, c.quietSec });
        }
        const Stereo s = lt::sig::sineSegments(kFs, 1000.0, segs);
        auto m = std::make_unique<Loudness>();
        m->prepare(kFs);
        int checked = 0;
        for (int start = 0; start + 4800 <= s.size(); start += 4800)
        {
            m->process(s.l.data() + start, s.r.data() + start, 4800);
            if (start + 4800 >= c.settleSec * kFs)
            {
                EXPECT_NEAR(c.shortTerm ? m->shortTerm.load() : m->momentary.load(), -23.0, 0.1) << start / kFs;
                ++checked;
            }
        }
        EXPECT_GT(checked, 150);
    }
}

// Silence reads -100; nothing is published for the first 300 ms; the fourth
// block publishes momentary and a short-term over the four blocks so far.
TEST(Loudness, SilenceAndStartUp)
{
    const Stereo silent(48000 * 4);
    const auto r = measure(silent);
    EXPECT_EQ(r.momentary, -100.0f);
    EXPECT_EQ(r.shortTerm, -100.0f);
    EXPECT_EQ(r.integrated, -100.0f);

    const Stereo tone = lt::sig::sine(kFs, 997.0, 0.1, 0.5);
    auto m = std::make_unique<Loudness>();
    m->prepare(kFs);
    m->process(tone.l.data(), tone.r.data(), 3 * 4800 + 4799);
    EXPECT_EQ(m->momentary.load(), -100.0f);
    EXPECT_EQ(m->shortTerm.load(), -100.0f);
    m->process(tone.l.data() + 19199, tone.r.data() + 19199, 1);
    EXPECT_NEAR(m->momentary.load(), -20.0, 0.1);
    EXPECT_EQ(m->shortTerm.load(), m->momentary.load());

    // Only momentary values above -70 LUFS enter the gate: a -75 LUFS passage integrates to nothing.
    const auto faint = measure(lt::sig::sine(kFs, 997.0, dbToGain(-75.0), 5.0));
    EXPECT_NEAR(faint.momentary, -75.0, 0.1);
    EXPECT_EQ(faint.integrated, -100.0f);
}

#if LT_HAVE_EBUR128
// A second, independent implementation (libebur128) agrees on noise, a
// decaying chord and a clipped drum loop: integrated within 0.1 LU, true peak
// within 0.3 dB.
TEST(Loudness, AgreesWithLibebur128)
{
    struct Case
    {
        const char* name;
        Stereo s;
        double fs;
    };
    std::vector<Case> cases;
    cases.push_back({ "noise", lt::sig::noise(kFs, 5.0, 0.5, 3), kFs });
    cases.push_back({ "decaying chord", lt::sig::decayingChord(kFs, 8.0), kFs });
    cases.push_back({ "clipped drums", lt::sig::clippedDrums(kFs, 6.0), kFs });
    cases.push_back({ "clipped drums 44.1k", lt::sig::clippedDrums(44100.0, 6.0), 44100.0 });
    cases.push_back({ "chord 96k", lt::sig::decayingChord(96000.0, 4.0), 96000.0 });
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto ours = measure(c.s, c.fs);
        TruePeak tp;
        tp.process(c.s.l.data(), c.s.r.data(), c.s.size());
        const auto [lufs, tpDb] = ebur128Reading(c.s, c.fs);
        EXPECT_NEAR(ours.integrated, lufs, 0.1);
        EXPECT_NEAR(gainToDb(tp.peak.load()), tpDb, 0.3);
        std::printf("%-20s integrated %.3f vs %.3f LUFS, true peak %+.3f vs %+.3f dBTP\n", c.name, ours.integrated, lufs,
                    gainToDb(tp.peak.load()), tpDb);
    }
}
#endif

#if LT_HAVE_EBUR128
//==============================================================================
// The strict reading of a finished master (both channels), dBTP.
double strictDb(const Stereo& s, double fs)
{
    const auto n = static_cast<long long>(s.size());
    return gainToDb(std::max(lt::dsp::strictTruePeak(s.l.data(), n, 0, n, fs),
                             lt::dsp::strictTruePeak(s.r.data(), n, 0, n, fs)));
}

// A burst of a millisecond and a half near the top of the band with a Hann
// envelope: its crests fall between the samples where the phase puts them.
Stereo topBurst(double fs, double hz, double amplitude, double phaseDeg)
{
    Stereo s = lt::sig::sine(fs, hz, amplitude, 0.0015, phaseDeg);
    for (int i = 0; i < s.size(); ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * lt::sig::kPi * (i + 0.5) / s.size());
        s.l[static_cast<size_t>(i)] = static_cast<float>(s.l[static_cast<size_t>(i)] * w);
        s.r[static_cast<size_t>(i)] = static_cast<float>(s.r[static_cast<size_t>(i)] * w * 0.5);
    }
    Stereo out(2000);
    out.append(s);
    out.append(Stereo(2000));
    return out;
}

// The strict reading is the larger of libebur128's true peak and TruePeak's
// on the same samples: never under either meter, and no higher than the
// larger of them (every signal ends in silence, so the points after its last
// sample add nothing). At 22.05 to 44.1 kHz libebur128 interpolates 4x, at
// 96 kHz 2x, at 192 kHz not at all.
TEST(StrictTruePeak, IsTheLargerOfLibebur128AndTruePeak)
{
    struct Case
    {
        const char* name;
        Stereo s;
        double fs;
    };
    std::vector<Case> cases;
    for (double fs : { 44100.0, 48000.0 })
        for (unsigned seed : { 5u, 6u, 7u })
        {
            // Noise above 12 kHz: the air of a bright master.
            const Stereo full = lt::sig::noise(fs, 0.3, 0.5, seed);
            Stereo air = lt::sig::lowpass(full, fs, 12000.0);
            for (int i = 0; i < air.size(); ++i)
            {
                air.l[static_cast<size_t>(i)] = full.l[static_cast<size_t>(i)] - air.l[static_cast<size_t>(i)];
                air.r[static_cast<size_t>(i)] = full.r[static_cast<size_t>(i)] - air.r[static_cast<size_t>(i)];
            }
            cases.push_back({ fs < 45000.0 ? "noise above 12 kHz, 44.1k" : "noise above 12 kHz, 48k", air, fs });
        }
    cases.push_back({ "burst at 0.3 fs, 22.05k", topBurst(22050.0, 0.3 * 22050.0, 0.9, 40.0), 22050.0 });
    cases.push_back({ "clipped drums 44.1k", lt::sig::clippedDrums(44100.0, 3.0), 44100.0 });
    cases.push_back({ "decaying chord 48k", lt::sig::decayingChord(kFs, 3.0), kFs });
    cases.push_back({ "quarter-rate sine at 45 degrees", lt::sig::sine(kFs, kFs / 4, 0.5, 0.5, 45.0, 0.05), kFs });
    cases.push_back({ "clipped drums 96k", lt::sig::clippedDrums(96000.0, 2.0), 96000.0 });
    cases.push_back({ "burst at 0.45 fs, 192k", topBurst(192000.0, 0.45 * 192000.0, 0.9, 30.0), 192000.0 });
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Silence at the end, so the points after the last sample are silent too.
        c.s.append(Stereo(200));
        const double ebu = ebur128Reading(c.s, c.fs).second;
        TruePeak tp;
        tp.process(c.s.l.data(), c.s.r.data(), c.s.size());
        const double old = gainToDb(tp.peak.load());
        const double strict = strictDb(c.s, c.fs);
        EXPECT_GE(strict, ebu - 1e-9);
        EXPECT_GE(strict, old - 1e-6); // TruePeak keeps its peak as a float
        EXPECT_NEAR(strict, std::max(ebu, old), 1e-6);
        std::printf("%-34s strict %+.4f, libebur128 %+.4f, TruePeak %+.4f dBTP\n", c.name, strict, ebu, old);
    }
}

// EBU Tech 3341 case 16 (a quarter-rate sine at 45 degrees, -6.0 dBTP):
// TruePeak's four points sit off the crests and read it more than a tenth of
// a dB low, libebur128 within a tenth; the strict reading is libebur128's.
TEST(StrictTruePeak, ReadsWhatTruePeakMissesBetweenItsPoints)
{
    const Stereo s = lt::sig::sine(kFs, kFs / 4, 0.5, 1.0, 45.0, 0.05);
    TruePeak tp;
    tp.process(s.l.data(), s.r.data(), s.size());
    const double ebu = ebur128Reading(s, kFs).second;
    EXPECT_NEAR(ebu, -6.0, 0.1);
    EXPECT_LT(gainToDb(tp.peak.load()), -6.1);
    EXPECT_NEAR(strictDb(s, kFs), ebu, 1e-6);
}

// A track read in stretches side by side reads the same as in one piece, bit
// for bit, wherever the stretches are cut.
TEST(StrictTruePeak, StretchesReadAsTheWhole)
{
    Stereo s = lt::sig::clippedDrums(44100.0, 2.0);
    for (int i = 30000; i < 30050; ++i)
        s.l[static_cast<size_t>(i)] = i % 2 == 0 ? 0.99f : -0.99f;
    const auto n = static_cast<long long>(s.size());
    const double whole = lt::dsp::strictTruePeak(s.l.data(), n, 0, n, 44100.0);
    for (long long cut : { 1LL, 255LL, 30020LL, n - 1 })
    {
        SCOPED_TRACE(cut);
        const double first = lt::dsp::strictTruePeak(s.l.data(), n, 0, cut, 44100.0);
        const double second = lt::dsp::strictTruePeak(s.l.data(), n, cut, n, 44100.0);
        EXPECT_EQ(std::max(first, second), whole);
    }
    EXPECT_EQ(lt::dsp::strictTruePeak(s.l.data(), n, 5, 5, 44100.0), 0.0);
}
#endif

//==============================================================================
// EBU Tech 3341 cases 15 to 19 at 48 kHz (sines with 50 ms fades): true peak
// within +0.2 / -0.4 dB.
TEST(TruePeak, EbuTech3341Cases)
{
    struct Case
    {
        const char* name;
        double hz, amplitude, phaseDeg, expected;
    };
    const Case cases[] = {
        { "case 15", kFs / 4, 0.5, 0.0, -6.0 },  { "case 16", kFs / 4, 0.5, 45.0, -6.0 },
        { "case 17", kFs / 6, 0.5, 60.0, -6.0 }, { "case 18", kFs / 8, 0.5, 67.5, -6.0 },
        { "case 19", kFs / 4, 1.41, 45.0, 3.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const double tp = truePeakDb(lt::sig::sine(kFs, c.hz, c.amplitude, 1.0, c.phaseDeg, 0.05));
        EXPECT_LE(tp, c.expected + 0.2);
        EXPECT_GE(tp, c.expected - 0.4);
    }
}

// The true peak never reads below the sample peak (a unit impulse reads 1),
// DC reads its level, and a quarter-rate sine sampled at +-0.7071 reads its
// interpolated crest.
TEST(TruePeak, NeverBelowTheSamplePeak)
{
    Stereo impulse(200);
    impulse.l[50] = 1.0f;
    EXPECT_EQ(truePeakDb(impulse), 0.0);

    // DC reaches its level through a slow rise (a step would ring): each phase has a DC gain of 1.
    Stereo dc(4800);
    for (int i = 0; i < dc.size(); ++i)
        dc.l[static_cast<size_t>(i)] = static_cast<float>(0.25 * (1.0 - std::cos(lt::sig::kPi * std::min(i / 2400.0, 1.0))));
    dc.r = dc.l;
    EXPECT_NEAR(std::pow(10.0, truePeakDb(dc) / 20.0), 0.5, 1e-5);

    const Stereo quarter = lt::sig::sine(kFs, kFs / 4, 1.0, 0.2, 45.0, 0.05);
    EXPECT_NEAR(std::pow(10.0, truePeakDb(quarter) / 20.0), 0.981, 0.002);

    // Short random bursts: the reading is at least the largest sample and,
    // for bursts band-limited to 20 kHz, near the ideal band-limited peak.
    std::mt19937 rng(17);
    for (int k = 0; k < 50; ++k)
    {
        const bool limited = k % 2 == 1;
        Stereo s = lt::sig::noise(kFs, 0.01, 0.9, rng());
        if (limited)
        {
            // Band-limited to 19 kHz, then a Hann window so the burst's edges add nothing above.
            s = lt::sig::lowpass(s, kFs, 19000.0);
            for (int i = 0; i < s.size(); ++i)
            {
                const double w = 0.5 - 0.5 * std::cos(2.0 * lt::sig::kPi * (i + 0.5) / s.size());
                s.l[static_cast<size_t>(i)] = static_cast<float>(s.l[static_cast<size_t>(i)] * w);
                s.r[static_cast<size_t>(i)] = static_cast<float>(s.r[static_cast<size_t>(i)] * w);
            }
        }
        const double sp = lt::sig::samplePeak(s);
        TruePeak tp;
        tp.process(s.l.data(), s.r.data(), s.size());
        ASSERT_GE(tp.peak.load(), static_cast<float>(sp)) << k;
        if (limited) // 4x oversampling can miss a 19 kHz crest by up to 1/8 sample, about 0.45 dB
        {
            ASSERT_NEAR(gainToDb(tp.peak.load()), gainToDb(lt::sig::referencePeak(s)), 0.5) << k;
        }
    }
}

// The peak only rises: silence after a loud passage keeps it; a reset to 0 starts over.
TEST(TruePeak, HoldsUntilReset)
{
    TruePeak tp;
    Stereo loud = lt::sig::sine(kFs, 1000.0, 0.8, 0.1);
    tp.process(loud.l.data(), loud.r.data(), loud.size());
    const float held = tp.peak.load();
    EXPECT_NEAR(held, 0.8f, 0.002f);
    Stereo quiet(4800);
    tp.process(quiet.l.data(), quiet.r.data(), quiet.size());
    tp.process(quiet.l.data(), quiet.r.data(), 0);
    EXPECT_EQ(tp.peak.load(), held);
    tp.peak.store(0.0f);
    tp.process(quiet.l.data(), quiet.r.data(), quiet.size());
    EXPECT_EQ(tp.peak.load(), 0.0f);
}

// The host's block length changes nothing: peaks read after each stretch of
// noise and bursts are the same, bit for bit, in blocks of 1 to the whole.
TEST(TruePeak, BlockLengthChangesNothing)
{
    Stereo s = lt::sig::noise(kFs, 0.5, 0.3, 23);
    for (int i = 9000; i < 9100; ++i)
        s.l[static_cast<size_t>(i)] = (i % 2 == 0 ? 0.95f : -0.95f);
    std::vector<float> ref;
    for (int block : { 1, 2, 3, 5, 255, 256, 257, 4096, s.size() })
    {
        SCOPED_TRACE(block);
        TruePeak tp;
        std::vector<float> peaks;
        int next = 1000; // read and cleared every 1000 samples
        for (int start = 0; start < s.size();)
        {
            const int n = std::min({ block, s.size() - start, next - start });
            tp.process(s.l.data() + start, s.r.data() + start, n);
            start += n;
            if (start == next || start == s.size())
            {
                peaks.push_back(tp.peak.load());
                tp.peak.store(0.0f);
                next += 1000;
            }
        }
        if (ref.empty())
            ref = peaks;
        EXPECT_EQ(peaks, ref);
    }
}

//==============================================================================
TEST(MeterRing, ReadsOldestFirstAndWraps)
{
    lt::dsp::MeterRing ring;
    for (int i = 1; i <= 10; ++i)
        ring.push(static_cast<float>(i));
    auto v = ring.read();
    for (int i = 0; i < 390; ++i)
        ASSERT_EQ(v[static_cast<size_t>(i)], 0.0f);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(v[static_cast<size_t>(390 + i)], static_cast<float>(i + 1));

    for (int i = 11; i <= 399; ++i)
        ring.push(static_cast<float>(i));
    EXPECT_EQ(ring.pos.load(), 399);
    ring.push(399.5f);
    EXPECT_EQ(ring.pos.load(), 0);
    ring.push(401.0f);
    v = ring.read();
    EXPECT_EQ(v.front(), 2.0f);
    EXPECT_EQ(v.back(), 401.0f);

    ring.fill(-60.0f);
    EXPECT_EQ(ring.pos.load(), 1);
    EXPECT_EQ(ring.read()[123], -60.0f);
}
