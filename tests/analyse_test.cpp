#include "analysis/Analyse.h"
#include "analysis/AnalysisDsp.h"
#include "support/Signals.h"
#include "support/SyntheticMix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <random>
#include <future>
#include <iterator>
#include <thread>
#include <vector>

using lt::Analysis;
using lt::Capture;
namespace t = lt::test;

namespace
{
constexpr double kPi = 3.14159265358979323846;

double dbToAmp(double db)
{
    return std::pow(10.0, db / 20.0);
}

// A 1 kHz stereo sine programme made of (seconds, dBFS) sections.
Capture sections(std::initializer_list<std::pair<double, double>> parts, double fs = 48000.0)
{
    double total = 0.0;
    for (const auto& p : parts)
        total += p.first;
    Capture c = t::silence(fs, total);
    double at = 0.0;
    for (const auto& p : parts)
    {
        t::addSine(c, 1000.0, dbToAmp(p.second), true, true, at, at + p.first);
        at += p.first;
    }
    return c;
}
} // namespace

// A steady sine in both channels: every block is loud, the loud level is the
// integrated loudness, and the stereo figures are those of a mono signal.
TEST(Analyse, SteadySineIsOneLoudMonoSection)
{
    Capture c = t::silence(48000.0, 6.0);
    t::addSine(c, 997.0, 0.5);
    const Analysis a = lt::analyse(c, true);
    ASSERT_TRUE(a.valid);
    EXPECT_TRUE(a.callerFlag);
    EXPECT_NEAR(a.loudLevel, a.integrated, 0.01);
    EXPECT_FLOAT_EQ(a.loudShare, 1.0f);
    EXPECT_FLOAT_EQ(a.loudnessRange, 0.0f);
    EXPECT_NEAR(a.balance, 0.0, 1e-4);
    EXPECT_NEAR(a.monoLoss, 0.0, 1e-4);
    EXPECT_NEAR(a.corrMin, 1.0, 1e-6);
    EXPECT_NEAR(a.samplePeak, 20.0 * std::log10(0.5), 0.01);
    EXPECT_NEAR(a.loudRms, 20.0 * std::log10(0.5 / std::sqrt(2.0)), 0.01);
    EXPECT_NEAR(a.crest, 3.01, 0.02);
    EXPECT_NEAR(a.plr, a.truePeak - a.integrated, 1e-4);
    EXPECT_EQ(a.clipRuns, 0);
    EXPECT_FLOAT_EQ(a.firstClipTime, -1.0f);
    EXPECT_EQ(a.cellCount, 6);
    EXPECT_FLOAT_EQ(a.cellSeconds, 1.0f);
    for (int k = 0; k < a.cellCount; ++k)
        EXPECT_EQ(a.cellClass[k], 2);
    EXPECT_FLOAT_EQ(a.excerptStart, 0.0f);
    EXPECT_NEAR(a.excerptLength, 6.0, 1e-4);
    EXPECT_FLOAT_EQ(a.excerpt2Length, 0.0f);
    EXPECT_TRUE(a.isSound());
}

// Captures shorter than 3 s or with unequal channels are not measured and
// never report progress.
TEST(Analyse, PreconditionsAndHeader)
{
    struct Case
    {
        long long samples;
        bool unequal;
        bool valid;
    };
    for (const Case& k : { Case { 3 * 44100, false, true }, Case { 3 * 44100 - 1, false, false },
                           Case { 4 * 44100, true, false } })
    {
        Capture c;
        c.sampleRate = 44100.0;
        c.tempo = 0.0f;
        c.lossy = true;
        c.levelTrusted = false;
        c.left.assign(static_cast<size_t>(k.samples), 0.0f);
        c.right.assign(static_cast<size_t>(k.samples - (k.unequal ? 1 : 0)), 0.0f);
        t::addSine(c, 440.0, 0.1, true, false);
        int calls = 0;
        const Analysis a = lt::analyse(c, false, [&calls](float) {
            ++calls;
            return true;
        });
        EXPECT_EQ(a.valid, k.valid) << k.samples;
        EXPECT_EQ(a.sampleRate, 44100.0);
        EXPECT_NEAR(a.duration, k.samples / 44100.0, 1e-6);
        EXPECT_TRUE(a.lossy);
        EXPECT_FALSE(a.levelTrusted);
        if (!k.valid)
        {
            EXPECT_EQ(calls, 0);
            EXPECT_FLOAT_EQ(a.integrated, -100.0f);
            EXPECT_FLOAT_EQ(a.tempo, 120.0f);
        }
    }
}

// Captures are measured at the rates files are read at, 8000 Hz and above.
// Below it the K-weighting and the envelopes have no meaning: a lower rate, an
// empty capture at a rate under a third of a hertz, or a rate so large that no
// capture holds 3 s of it, gives a record that is not valid and no progress.
TEST(Analyse, RatesBelowTheFileFloorAreNotMeasured)
{
    struct Case
    {
        double rate;
        long long samples;
        bool valid;
    };
    for (const Case& k : { Case { 8000.0, 24000, true }, Case { 7999.0, 40000, false }, Case { 1000.0, 40000, false },
                           Case { 1.0, 40000, false }, Case { 0.2, 0, false }, Case { 1e300, 48000, false } })
    {
        Capture c;
        c.sampleRate = k.rate;
        c.left.resize(static_cast<size_t>(k.samples));
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
        for (float& x : c.left)
            x = noise(rng);
        c.right = c.left;
        int calls = 0;
        const Analysis a = lt::analyse(c, false, [&calls](float) {
            ++calls;
            return true;
        });
        EXPECT_EQ(a.valid, k.valid) << k.rate;
        EXPECT_EQ(a.sampleRate, k.rate);
        EXPECT_TRUE(a.isSound()) << k.rate;
        EXPECT_EQ(calls, k.valid ? 6 : 0) << k.rate;
    }
}

// Progress comes at six fixed points; false at any but the last abandons the
// work with a default record.
TEST(Analyse, ProgressAndCancel)
{
    Capture c = t::silence(44100.0, 4.0);
    t::addNoise(c, 0.3, 1);
    std::vector<float> seen;
    const Analysis whole = lt::analyse(c, false, [&seen](float p) {
        seen.push_back(p);
        return p < 1.0f ? true : false;
    });
    EXPECT_TRUE(whole.valid);
    EXPECT_EQ(seen, (std::vector<float> { 0.15f, 0.3f, 0.55f, 0.65f, 0.8f, 1.0f }));

    for (float stopAt : { 0.15f, 0.3f, 0.55f, 0.65f, 0.8f })
    {
        const Analysis a = lt::analyse(c, true, [stopAt](float p) { return p < stopAt; });
        EXPECT_FALSE(a.valid) << stopAt;
        EXPECT_EQ(a.sampleRate, 48000.0) << "a cancelled record is a default one";
        EXPECT_FALSE(a.callerFlag);
        EXPECT_FLOAT_EQ(a.integrated, -100.0f);
    }
}

// Digital silence: every logarithm has its floor and every block counts as
// loud; with nothing above the absolute gate the record is not valid.
TEST(Analyse, Silence)
{
    const Analysis a = lt::analyse(t::silence(48000.0, 4.0), false);
    EXPECT_FALSE(a.valid);
    EXPECT_FLOAT_EQ(a.truePeak, -240.0f);
    EXPECT_FLOAT_EQ(a.samplePeak, -240.0f);
    EXPECT_FLOAT_EQ(a.integrated, -100.0f);
    EXPECT_FLOAT_EQ(a.loudLevel, -100.0f);
    EXPECT_FLOAT_EQ(a.loudShare, 1.0f);
    for (int k = 0; k < a.cellCount; ++k)
        EXPECT_EQ(a.cellClass[k], 2);
    EXPECT_FLOAT_EQ(a.crestLow, 0.0f);
    EXPECT_FLOAT_EQ(a.crestHigh, 0.0f);
    for (int i = 0; i < 21; ++i)
    {
        EXPECT_FLOAT_EQ(a.detectorLevels[i], -240.0f);
        EXPECT_FLOAT_EQ(a.detectorLevelsHigh[i], -240.0f);
    }
    EXPECT_EQ(a.ringCount, 0);
    EXPECT_FALSE(a.kickValid);
    EXPECT_TRUE(a.isSound());
}

// Flat tops at the peak: a run needs three samples.
TEST(Analyse, ClipRuns)
{
    struct Case
    {
        int leftRun, rightRun, runs;
        double firstTime;
    };
    for (const Case& k : { Case { 2, 0, 0, -1.0 }, Case { 3, 0, 1, 1.0 }, Case { 7, 0, 1, 1.0 }, Case { 3, 4, 2, 1.0 },
                           Case { 0, 5, 1, 1.0 } })
    {
        Capture c = t::silence(48000.0, 4.0);
        t::addNoise(c, 0.2, 7);
        // Runs at 0.9 start at 1.0 s (left) and 1.0 s (right) ... within noise
        // well under the peak.
        for (int i = 0; i < k.leftRun; ++i)
            c.left[48000 + static_cast<size_t>(i)] = 0.9f;
        for (int i = 0; i < k.rightRun; ++i)
            c.right[48000 + static_cast<size_t>(i)] = -0.9f;
        if (k.leftRun == 0 && k.rightRun == 0)
            c.left[1000] = 0.9f;
        // A single sample at the peak elsewhere never counts.
        c.left[150000] = 0.9f;
        const Analysis a = lt::analyse(c, false);
        EXPECT_EQ(a.clipRuns, k.runs) << k.leftRun << "/" << k.rightRun;
        EXPECT_NEAR(a.firstClipTime, k.firstTime, 1e-6) << k.leftRun << "/" << k.rightRun;
        EXPECT_NEAR(a.samplePeak, 20.0 * std::log10(0.9), 1e-4);
    }
}

// Stray peaks: 50 ms blocks 4 dB or more over the 99th percentile, strongest
// first, none within 1 s of a kept one.
TEST(Analyse, StrayPeaks)
{
    struct Case
    {
        double gapSeconds;
        int kept;
    };
    for (const Case& k : { Case { 0.9, 1 }, Case { 1.0, 2 }, Case { 3.0, 2 } })
    {
        Capture c = t::silence(48000.0, 20.0);
        t::addNoise(c, 0.05, 3);
        const size_t first = 100 * 2400 + 1200; // centre of block 100 (5.025 s)
        const auto second = first + static_cast<size_t>(k.gapSeconds * 48000.0 + 0.5);
        c.left[first] = 0.5f;
        c.right[second] = 0.8f;
        const Analysis a = lt::analyse(c, false);
        ASSERT_EQ(a.strayPeakCount, k.kept) << k.gapSeconds;
        // The stronger one comes first, at its block centre.
        EXPECT_NEAR(a.strayPeaks[0].time, (second / 2400 + 0.5) * 0.05, 1e-4);
        EXPECT_GT(a.strayPeaks[0].db, 20.0f);
        if (k.kept == 2)
        {
            EXPECT_NEAR(a.strayPeaks[1].time, 5.025, 1e-4);
            EXPECT_NEAR(a.strayPeaks[0].db - a.strayPeaks[1].db, 20.0 * std::log10(0.8 / 0.5), 1e-3);
        }
    }
}

// EBU Tech 3341 (integrated loudness of 1 kHz stereo sine programmes) and
// Tech 3342 (loudness range) minimum-requirement cases.
TEST(Analyse, EbuLoudnessCases)
{
    struct Case
    {
        const char* name;
        Capture capture;
        double integrated, range;
    };
    const Case cases[] = {
        { "3341 #1", sections({ { 20, -23 } }), -23.0, -1 },
        { "3341 #2", sections({ { 20, -33 } }), -33.0, -1 },
        { "3341 #3", sections({ { 10, -36 }, { 60, -23 }, { 10, -36 } }), -23.0, -1 },
        { "3341 #4", sections({ { 10, -72 }, { 10, -36 }, { 60, -23 }, { 10, -36 }, { 10, -72 } }), -23.0, -1 },
        { "3341 #5", sections({ { 20.1, -26 }, { 20.1, -20 }, { 20.1, -26 } }), -23.0, -1 },
        { "3342 #1", sections({ { 20, -20 }, { 20, -30 } }), -100, 10.0 },
        { "3342 #2", sections({ { 20, -20 }, { 20, -15 } }), -100, 5.0 },
        { "3342 #3", sections({ { 20, -40 }, { 20, -20 } }), -100, 20.0 },
        { "3342 #4", sections({ { 20, -50 }, { 20, -35 }, { 20, -20 }, { 20, -35 }, { 20, -50 } }), -100, 15.0 },
    };
    // The programmes are long: measure them side by side.
    std::vector<std::future<Analysis>> results;
    for (const Case& k : cases)
        results.push_back(std::async(std::launch::async, [&k] { return lt::analyse(k.capture, false); }));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& k = cases[i];
        const Analysis a = results[i].get();
        ASSERT_TRUE(a.valid) << k.name;
        if (k.integrated > -100.0)
        {
            EXPECT_NEAR(a.integrated, k.integrated, 0.1) << k.name;
        }
        if (k.range >= 0.0)
        {
            EXPECT_NEAR(a.loudnessRange, k.range, 1.0) << k.name;
        }
    }
}

// The short-term figures start with the first full 3 s window: a burst in the
// first second is only seen through that window.
TEST(Analyse, ShortTermStartsAtTheFirstFullWindow)
{
    Capture c = t::silence(48000.0, 8.0);
    t::addSine(c, 1000.0, dbToAmp(-10.0), true, true, 0.0, 1.0);
    t::addSine(c, 1000.0, dbToAmp(-40.0), true, true, 1.0, 8.0);
    const Analysis a = lt::analyse(c, false);
    // Window of blocks 0..29: 10 blocks at -10 dBFS and 20 at -40 dBFS.
    const double loud = std::pow(10.0, -1.0), quiet = std::pow(10.0, -4.0);
    const double expected = 10.0 * std::log10((10.0 * loud + 20.0 * quiet) / 30.0);
    // A 1 kHz stereo sine reads its level in dBFS as LUFS.
    EXPECT_NEAR(a.maxShortTerm, expected, 0.05);
    EXPECT_GT(a.maxMomentary, -10.5f);
}

// Excerpt windows on long captures (8 kHz keeps them cheap: everything here
// works on 100 ms blocks). Each case: loud parts {from, to, dBFS} over a
// -40 dBFS bed, and where the first and second windows must lie.
TEST(Analyse, ExcerptWindows)
{
    struct Part
    {
        double from, to, db;
    };
    struct Case
    {
        const char* name;
        double seconds;
        std::vector<Part> parts;
        double firstLo, firstHi; // range of the first window's start
        double secondLo, secondHi; // range of the second's start; secondLo < 0: none
    };
    const Case cases[] = {
        { "short track is its own excerpt", 20.0, { { 0, 20, -12 } }, 0.0, 0.0, -1, -1 },
        { "170 s: no second window", 170.0, { { 10, 160, -12 } }, 10.0, 130.0, -1, -1 },
        { "400 s, one 40 s loud part", 400.0, { { 200, 240, -12 } }, 200.0, 210.0, -1, -1 },
        { "400 s, two loud parts far apart", 400.0, { { 40, 80, -10 }, { 300, 330, -12 } }, 40.0, 50.0, 300.0, 315.0 },
    };
    for (const Case& k : cases)
    {
        Capture c = t::silence(8000.0, k.seconds);
        t::addSine(c, 440.0, dbToAmp(-40.0));
        for (const Part& p : k.parts)
            t::addSine(c, 440.0, dbToAmp(p.db) - dbToAmp(-40.0), true, true, p.from, p.to);
        const Analysis a = lt::analyse(c, false);
        ASSERT_TRUE(a.valid) << k.name;
        EXPECT_NEAR(a.excerptLength, std::min(k.seconds, 30.0), 1e-3) << k.name;
        EXPECT_GE(a.excerptStart, k.firstLo - 1e-3) << k.name;
        EXPECT_LE(a.excerptStart, k.firstHi + 1e-3) << k.name;
        if (k.secondLo < 0.0)
        {
            EXPECT_FLOAT_EQ(a.excerpt2Length, 0.0f) << k.name;
            EXPECT_FLOAT_EQ(a.excerpt2Start, 0.0f) << k.name;
        }
        else
        {
            EXPECT_NEAR(a.excerpt2Length, 15.0, 1e-3) << k.name;
            EXPECT_GE(a.excerpt2Start, k.secondLo) << k.name;
            EXPECT_LE(a.excerpt2Start, k.secondHi) << k.name;
        }
        // Cells of one second each (the track is under 1024 s).
        EXPECT_EQ(a.cellCount, static_cast<int>(std::ceil(k.seconds)));
    }
}

// A sine of amplitude a on a bin centre inside a band reads 20 log10(a) there.
TEST(Analyse, BandLevelOfASine)
{
    struct Case
    {
        int band;
        int bin; // 8192-point bin at 48 kHz
        double amplitude;
    };
    for (const Case& k : { Case { 7, 17, 0.5 }, Case { 17, 171, 0.25 }, Case { 17, 171, 0.01 }, Case { 24, 853, 0.1 } })
    {
        Capture c = t::silence(48000.0, 4.0);
        t::addSine(c, t::binHz(k.bin, 8192, 48000.0), k.amplitude);
        const Analysis a = lt::analyse(c, false);
        ASSERT_TRUE(a.valid);
        EXPECT_NEAR(a.bandLevel[k.band], 20.0 * std::log10(k.amplitude), 0.05) << k.band;
        // Identical channels: no side at all.
        EXPECT_NEAR(a.sideOverMid[k.band], -240.0 - a.bandLevel[k.band], 0.05);
        EXPECT_FLOAT_EQ(a.bandCorrelation[k.band], 1.0f);
    }
}

// Correlation per band and over 3 s windows follows how the channels relate.
TEST(Analyse, StereoCorrelation)
{
    struct Case
    {
        const char* name;
        int relation; // 0 identical, 1 inverted, 2 independent
        double bandCorr, corrMin;
        double tolerance;
    };
    for (const Case& k : { Case { "identical", 0, 1.0, 1.0, 1e-5 }, Case { "inverted", 1, -1.0, -1.0, 1e-5 },
                           Case { "independent", 2, 0.0, 0.0, 0.1 } })
    {
        Capture c = t::silence(48000.0, 8.0);
        t::addNoise(c, 0.3, 11, k.relation != 2);
        if (k.relation == 1)
            for (auto& x : c.right)
                x = -x;
        const Analysis a = lt::analyse(c, false);
        ASSERT_TRUE(a.valid) << k.name;
        for (int j = 10; j < 31; ++j)
            EXPECT_NEAR(a.bandCorrelation[j], k.bandCorr, k.tolerance) << k.name << " band " << j;
        EXPECT_NEAR(a.corrMin, k.corrMin, k.tolerance) << k.name;
        // No side at all reads far under the mid; no mid at all reads -60.
        const double soh[] = { -150.0, -60.0, 0.0 };
        if (k.relation == 0)
        {
            EXPECT_LT(a.sideOverMidHigh, soh[0]);
        }
        else
        {
            EXPECT_NEAR(a.sideOverMidHigh, soh[k.relation], 0.2) << k.name;
        }
    }
}

// Rings: a steady narrow tone in noise is one ring; a tone with its octave is
// a note; a tone that moves is not steady; a tone in the side lives there.
TEST(Analyse, Rings)
{
    const double fs = 48000.0;
    const double f1k = t::binHz(171, 8192, fs); // 1001.95 Hz, on a bin centre
    struct Case
    {
        const char* name;
        int kind;
        int rings;
    };
    for (const Case& k : { Case { "steady tone", 0, 1 }, Case { "side tone", 1, 1 }, Case { "tone with octave", 2, 0 },
                           Case { "moving tone", 3, 0 }, Case { "two tones", 4, 2 } })
    {
        Capture c = t::silence(fs, 8.0);
        t::addNoise(c, 0.1, 5, true);
        switch (k.kind)
        {
            case 0:
                t::addSine(c, f1k, 0.1);
                break;
            case 1:
                t::addSine(c, f1k, 0.1, true, false);
                t::addSine(c, f1k, -0.1, false, true);
                break;
            case 2:
                t::addSine(c, f1k, 0.1);
                t::addSine(c, 2.0 * f1k, 0.05);
                break;
            case 3:
                // A line that steps a semitone up for 0.3 s of every second:
                // narrow in the long-term spectrum, unsteady in pitch.
                for (int s = 0; s < 8; ++s)
                {
                    t::addSine(c, 1000.0, 0.1, true, true, s, s + 0.7);
                    t::addSine(c, 1059.46, 0.1, true, true, s + 0.7, s + 1.0);
                }
                break;
            case 4:
                t::addSine(c, f1k, 0.1);
                t::addSine(c, t::binHz(563, 8192, fs), 0.2);
                break;
        }
        const Analysis a = lt::analyse(c, false);
        ASSERT_TRUE(a.valid) << k.name;
        EXPECT_EQ(a.ringsFound, k.rings) << k.name;
        EXPECT_EQ(a.ringCount, k.rings) << k.name;
        if (k.kind <= 1)
        {
            EXPECT_NEAR(a.rings[0].hz, f1k, 1.0) << k.name;
            EXPECT_FLOAT_EQ(a.rings[0].q, 16.0f) << k.name;
            EXPECT_EQ(a.rings[0].side, k.kind) << k.name;
            EXPECT_GT(a.rings[0].presence, 0.9f) << k.name;
            EXPECT_GT(a.rings[0].excess, 7.0f) << k.name;
        }
        if (k.kind == 4)
        {
            EXPECT_GE(a.rings[0].excess, a.rings[1].excess);
            EXPECT_FLOAT_EQ(a.rings[2].q, 8.0f) << "unused entries keep their defaults";
        }
    }
}

// A file whose band ends (a 22.05 kHz export's low-pass, a codec's cut): a
// faint steady line just under the edge is no ring, though half of its
// surroundings are the empty band above. The same line in full-band noise,
// and a true ring in the band-limited file, show what the detector still
// finds.
TEST(Analyse, NoRingAtTheBandEdge)
{
    const double fs = 22050.0;
    // Windowed-sinc low-pass: flat to about 9.4 kHz, more than 70 dB down
    // from 9.7 kHz.
    const auto lowPass = [](Capture& c, double cutHz) {
        constexpr int taps = 511;
        std::vector<double> h(taps);
        const double fc = cutHz / c.sampleRate;
        for (int n = 0; n < taps; ++n)
        {
            const double m = n - (taps - 1) / 2.0;
            const double sinc = m == 0.0 ? 2.0 * fc : std::sin(2.0 * M_PI * fc * m) / (M_PI * m);
            const double w = 0.42 - 0.5 * std::cos(2.0 * M_PI * n / (taps - 1)) + 0.08 * std::cos(4.0 * M_PI * n / (taps - 1));
            h[static_cast<size_t>(n)] = sinc * w;
        }
        for (auto* ch : { &c.left, &c.right })
        {
            const std::vector<float> x = *ch;
            for (size_t i = 0; i < x.size(); ++i)
            {
                double acc = 0.0;
                for (size_t n = 0; n < h.size() && n <= i; ++n)
                    acc += h[n] * x[i - n];
                (*ch)[i] = static_cast<float>(acc);
            }
        }
    };
    struct Case
    {
        const char* name;
        bool limited;
        double hz, amplitude;
        int rings;
    };
    for (const Case& k : { Case { "noise under a 9.55 kHz cut", true, 9300.0, 0.0, 0 },
                           Case { "faint line under the cut", true, 9300.0, 0.003, 0 },
                           Case { "same line, full band", false, 9300.0, 0.003, 0 },
                           Case { "ring well inside a cut band", true, 3000.0, 0.1, 1 } })
    {
        Capture c = t::silence(fs, 8.0);
        t::addNoise(c, 0.1, 5, true);
        if (k.limited)
            lowPass(c, 9550.0);
        t::addSine(c, k.hz, k.amplitude);
        const lt::Analysis a = lt::analyse(c, false);
        ASSERT_TRUE(a.valid) << k.name;
        EXPECT_EQ(a.ringsFound, k.rings) << k.name;
        if (k.rings == 1)
            EXPECT_NEAR(a.rings[0].hz, k.hz, 3.0) << k.name;
    }
}

// A four-on-the-floor kick: the tempo is found when the capture brings none,
// and the kick is steady with its pitch; a kick every third beat is not.
TEST(Analyse, TempoAndKick)
{
    struct Case
    {
        const char* name;
        float captureTempo;
        int every;
        bool valid;
        double tempo;
    };
    for (const Case& k : { Case { "estimated", 0.0f, 1, true, 124.0 }, Case { "given", 128.0f, 1, true, 128.0 },
                           Case { "every third beat", 124.0f, 3, false, 124.0 } })
    {
        Capture c = t::silence(44100.0, 20.0);
        c.tempo = k.captureTempo;
        t::addKicks(c, k.captureTempo == 128.0f ? 128.0 : 124.0, 55.0, 0.8, k.every);
        t::addNoise(c, 0.003, 9);
        const Analysis a = lt::analyse(c, false);
        ASSERT_TRUE(a.valid) << k.name;
        EXPECT_EQ(a.tempoFound, k.captureTempo <= 0.0f) << k.name;
        EXPECT_NEAR(a.tempo, k.tempo, k.captureTempo > 0.0f ? 0.0 : 1.0) << k.name;
        EXPECT_EQ(a.kickValid, k.valid) << k.name << " hits " << a.kickHits;
        if (k.valid)
        {
            const double beats = 20.0 * k.tempo / 60.0;
            EXPECT_GT(a.kickHits, beats * 0.8) << k.name;
            EXPECT_LE(a.kickHits, beats + 1) << k.name;
            EXPECT_NEAR(a.kickHz, 55.0, 4.0) << k.name;
            EXPECT_GT(a.kickDecay, 0.0f);
            EXPECT_LT(a.kickDecay, 1.0f);
            EXPECT_GT(a.kickProminence, 10.0f);
        }
        else
        {
            EXPECT_FLOAT_EQ(a.kickHz, 0.0f);
            EXPECT_FLOAT_EQ(a.kickDecay, 0.0f);
            EXPECT_FLOAT_EQ(a.kickProminence, 0.0f);
            EXPECT_FLOAT_EQ(a.kickBoxiness, 0.0f);
        }
    }
}

// The matched Butterworth sections follow the analog magnitude.
TEST(AnalysisDsp, CascadeFollowsButterworth)
{
    struct Case
    {
        bool highPass;
        double fc;
        int orderCode, order;
        double fs;
    };
    for (const Case& k : { Case { true, 28.0, 2, 4, 48000.0 }, Case { false, 200.0, 3, 8, 48000.0 },
                           Case { true, 35.0, 2, 4, 1000.0 }, Case { false, 120.0, 2, 4, 1002.27 } })
    {
        for (double ratio : { 0.5, 0.8, 1.0, 1.25, 2.0 })
        {
            lt::Cascade cas;
            cas.set(k.highPass, k.fc, k.orderCode, k.fs);
            const double f = k.fc * ratio;
            const double w = 2.0 * kPi * f / k.fs;
            std::complex<double> h = 1.0;
            const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
            for (int i = 0; i < cas.count; ++i)
            {
                const auto& s = cas.section[i];
                h *= (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
            }
            const double x = k.highPass ? k.fc / f : f / k.fc;
            const double analog = -10.0 * std::log10(1.0 + std::pow(x, 2.0 * k.order));
            // Matched designs stay close to the analog response (a little
            // below it near Nyquist for the low-passes).
            EXPECT_NEAR(20.0 * std::log10(std::abs(h)), analog, 0.4) << k.highPass << " " << k.fc << " x" << ratio;
        }
    }
}

// Crests read 0 dB for a sine in its own path; the fast detector reads a
// constant level for a steady DC signal, and the high-passed one removes it.
TEST(AnalysisDsp, CrestsAndDetector)
{
    const double fs = 48000.0;
    for (double f : { 50.0, 2000.0 })
    {
        Capture c = t::silence(fs, 2.0);
        t::addSine(c, f, 0.5);
        float low = -1.0f, high = -1.0f;
        lt::crests(c.left.data(), c.right.data(), static_cast<int>(c.left.size()), fs, low, high);
        EXPECT_NEAR(f < 150.0 ? low : high, 0.0, 0.1) << f;
    }
    Capture dc = t::silence(fs, 1.0);
    for (auto* ch : { &dc.left, &dc.right })
        std::fill(ch->begin(), ch->end(), 0.5f);
    const auto full = lt::detectorDist(dc.left.data(), dc.right.data(), static_cast<int>(dc.left.size()), fs, 0.0f);
    for (float v : full)
        EXPECT_NEAR(v, 10.0 * std::log10(2.0 * 0.25), 0.05);
    const auto high = lt::detectorDist(dc.left.data(), dc.right.data(), static_cast<int>(dc.left.size()), fs, 100.0f);
    EXPECT_LT(high[10], -60.0f);
}

// Non-finite samples (a broken float file or upstream plug-in) are measured
// as silence instead of poisoning the record.
TEST(Analyse, NonFiniteSamplesAreSilence)
{
    Capture c = t::silence(48000.0, 4.0);
    t::addNoise(c, 0.2, 2);
    c.left[1000] = std::numeric_limits<float>::quiet_NaN();
    c.right[90000] = std::numeric_limits<float>::infinity();
    const Analysis a = lt::analyse(c, false);
    EXPECT_TRUE(a.valid);
    EXPECT_TRUE(a.isSound());
    EXPECT_LT(a.samplePeak, 0.0f);
}

// Samples that are not sound (not a number, infinite, or so far beyond full
// scale that no audio holds them: a broken float file or plug-in) measure as
// silence: the record equals that of the capture with those samples at 0 and
// holds only finite values. The overs of a hot float file are sound.
TEST(Analyse, DamagedSamplesMeasureAsSilence)
{
    Capture clean = t::silence(48000.0, 4.0);
    t::addNoise(clean, 0.2, 5);
    t::addSine(clean, 1001.95, 0.1);
    const size_t at[] = { 1000, 47999, 90000, 150001 };
    Capture zeroed = clean;
    for (size_t i : at)
        zeroed.left[i] = zeroed.right[i + 7] = 0.0f;
    const Analysis reference = lt::analyse(zeroed, false);
    ASSERT_TRUE(reference.valid);
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1e19f, 1e30f,
                       std::numeric_limits<float>::max() })
    {
        Capture c = clean;
        for (size_t i : at)
        {
            c.left[i] = bad;
            c.right[i + 7] = -bad;
        }
        const Analysis a = lt::analyse(c, false);
        EXPECT_TRUE(a.isSound()) << bad;
        EXPECT_EQ(std::memcmp(&a, &reference, sizeof(Analysis)), 0) << bad;
    }
    Capture hot = clean;
    hot.left[1000] = 16.0f;
    EXPECT_NEAR(lt::analyse(hot, false).samplePeak, 20.0 * std::log10(16.0), 0.01);
}

// A capture whose loudness stays under the absolute gate (-70 LUFS) is not a
// valid analysis; just above it is.
TEST(Analyse, NothingAboveTheAbsoluteGateIsNotValid)
{
    struct Case
    {
        double dbfs; // peak of a 1 kHz sine in both channels: about the same in LUFS
        bool valid;
    };
    for (const auto& k : { Case { -120.0, false }, Case { -75.0, false }, Case { -71.0, false }, Case { -68.0, true },
                           Case { -50.0, true } })
    {
        const Analysis a = lt::analyse(sections({ { 5.0, k.dbfs } }), false);
        EXPECT_EQ(a.valid, k.valid) << k.dbfs << " dBFS, integrated " << a.integrated;
        if (k.valid)
        {
            EXPECT_NEAR(a.integrated, k.dbfs, 0.1);
        }
    }
}

// The true peak is measured from the first sample: a click anywhere, also in
// the first 32 samples, reads a true peak at or above its sample peak.
TEST(Analyse, TruePeakFromTheFirstSample)
{
    for (int at : { 0, 1, 15, 31, 32, 33, 4799, 4800, 100000 })
    {
        Capture c = t::silence(48000.0, 4.0);
        t::addNoise(c, 0.01, 3);
        c.left[static_cast<size_t>(at)] = 0.9f;
        const Analysis a = lt::analyse(c, false);
        ASSERT_TRUE(a.valid);
        EXPECT_NEAR(a.samplePeak, 20.0 * std::log10(0.9), 1e-4) << at;
        EXPECT_GE(a.truePeak, a.samplePeak) << "click at sample " << at;
        EXPECT_NEAR(a.peakTime, at / 48000.0, 1e-6) << at;
    }
}

// Several analyses may run at once on different captures.
TEST(Analyse, ConcurrentCallsAgree)
{
    Capture c = t::silence(48000.0, 5.0);
    t::addNoise(c, 0.2, 4);
    t::addSine(c, 1001.95, 0.1);
    const Analysis ref = lt::analyse(c, false);
    std::vector<Analysis> results(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&c, &results, i] { results[i] = lt::analyse(c, false); });
    for (auto& th : threads)
        th.join();
    for (const auto& r : results)
        EXPECT_EQ(std::memcmp(&r, &ref, sizeof(Analysis)), 0);
}

// The phases run side by side fill the same record, byte for byte, as one
// after another: a mix with a kick, a loud pushed-over mix with clipped tops,
// one with long quiet passages, and a mono-sum stereo sine at 44.1 kHz.
TEST(Analyse, PhasesSideBySideMatchOneAfterAnother)
{
    struct Case
    {
        const char* name;
        Capture capture;
    };
    std::vector<Case> cases;
    {
        t::MixOptions o;
        o.seconds = 40.0;
        cases.push_back({ "synthetic mix", t::syntheticMix(o) });
        o.gainDb = 8.0f;
        o.seed = 7;
        Capture loud = t::syntheticMix(o);
        for (auto* ch : { &loud.left, &loud.right })
            for (float& x : *ch)
                x = std::clamp(x, -1.0f, 1.0f);
        cases.push_back({ "pushed into clipping", std::move(loud) });
    }
    cases.push_back({ "long quiet passages", sections({ { 6.0, -50.0 }, { 8.0, -12.0 }, { 20.0, -60.0 }, { 5.0, -20.0 } }) });
    {
        Capture c = t::silence(44100.0, 9.0);
        t::addSine(c, 61.0, 0.4);
        t::addNoise(c, 0.05, 11);
        cases.push_back({ "44.1 kHz", std::move(c) });
    }
    for (const auto& c : cases)
    {
        const Analysis serial = lt::analyse(c.capture, false, {}, 1);
        const Analysis together = lt::analyse(c.capture, false, {}, 0);
        ASSERT_TRUE(serial.valid) << c.name;
        EXPECT_EQ(std::memcmp(&serial, &together, sizeof(Analysis)), 0) << c.name;
    }
}

// Why a capture too short to measure is refused: its length as a true
// comparison with the least a measurement needs. A few samples short of 3
// seconds read "3.0 seconds" in tenths, which is no reason: it reads "just
// under 3 seconds"; lengths whose tenths are under 3 read as they are.
TEST(WhyNotMeasured, ALengthShortOfTheLeastReadsShorter)
{
    struct Case
    {
        double rate;
        size_t frames;
        const char* length;
    };
    const Case cases[] = {
        { 48000.0, 143999, "just under 3 seconds" },
        { 48000.0, 142000, "just under 3 seconds" }, // 2.958 s
        { 44100.0, 132299, "just under 3 seconds" },
        { 48000.0, 140000, "2.9 seconds" },
        { 48000.0, 96000, "2.0 seconds" },
        { 48000.0, 2000, "under a tenth of a second" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.frames) + " at " + std::to_string(c.rate));
        Capture cap;
        cap.sampleRate = c.rate;
        cap.left.assign(c.frames, 0.25f);
        cap.right = cap.left;
        ASSERT_FALSE(lt::longEnoughToMeasure(cap.left.size(), c.rate));
        EXPECT_EQ(lt::whyNotMeasured(cap, Analysis {}),
                  "it lasts " + juce::String(c.length) + ", and a measurement needs at least 3 seconds");
    }
    EXPECT_TRUE(lt::longEnoughToMeasure(144000, 48000.0)) << "exactly 3 seconds is enough";
}
