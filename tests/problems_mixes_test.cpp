// The problem finder through the real analysis and insight, on synthetic
// mixes made here: each fault is judged against the same mix without it.

#include "analysis/Analyse.h"
#include "analysis/Insight.h"
#include "explain/Problems.h"
#include "support/ProblemFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <random>

using namespace lt;

namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr int kGenre = 1; // Deep House: measured statistics

// Default values give the plain mix, so a test sets just the fields for the fault it needs and
// leaves the rest of the sound alone.
struct Faults
{
    double seconds = 60.0;
    bool whole = true;           // a file read to its end; false: part of a longer track heard
    float lowMidPadDb = -46.0f;  // a held 250-400 Hz pad at this level, dB
    bool lowMidPadInSide = false;
    bool boomingNote = false;    // one 63 Hz bass note much louder than the others
    bool presenceBand = false;   // held noise at 2-5 kHz
    float burstHz = 0.0f;        // short bursts of noise around this frequency on every off-beat
    bool antiPhaseMids = false;  // L = -R at 0.5-2 kHz
    bool padsOnly = false;       // nothing but a steady chord of pads
};

// A second-order band-pass on a running signal.
struct BandPass
{
    // Coefficients are stored already divided by a0; the x1 coefficient of this filter is zero and
    // so left out. x1, x2, y1 and y2 hold the last two inputs and outputs, so each running signal
    // needs its own instance, called once per sample in order.
    double b0 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    // Gain is 1 at hz and falls on both sides, more steeply the higher q is. hz must lie between 0
    // and sr / 2, and q must not be zero because alpha divides by it.
    BandPass(double hz, double q, double sr)
    {
        const double w = kTwoPi * hz / sr, alpha = std::sin(w) / (2.0 * q), a0 = 1.0 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2.0 * std::cos(w) / a0;
        a2 = (1.0 - alpha) / a0;
    }
    double operator()(double x)
    {
        // The output must be worked out before the history moves, and the older value is
        // overwritten first: setting x1 before x2 would lose a sample.
        const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// A 124 BPM mix: kick on every beat, a held bass line of one note per beat,
// hats, a soft centred chord at 500 Hz - 1 kHz and a quiet low-mid pad; a
// break without drums and bass in the middle.
Capture makeMix(const Faults& f)
{
    const double sr = 44100.0;
    const auto n = static_cast<size_t>(f.seconds * sr);
    Capture c;
    c.sampleRate = sr;
    c.tempo = 124.0f;
    c.whole = f.whole;
    c.left.assign(n, 0.0f);
    c.right.assign(n, 0.0f);
    // The fixed seed repeats the same noise on every run, so measured figures do not wander
    // between runs of one build.
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    const double beat = 60.0 / 124.0;
    const double bassHz[4] = { 77.8, 80.0, 82.4, 84.8 };
    double bassPhase = 0.0, chordPhase[3] = {}, padPhase[4] = {};
    const double chordHz[3] = { 523.25, 659.26, 987.77 };
    const double padHz[4] = { 261.63, 311.13, 349.23, 392.0 };
    // Filters are used in pairs, one feeding the other, for steeper sides than a single stage
    // gives. Both stages keep their own history, so neither can stand in for the other.
    BandPass presence(3200.0, 0.8, sr), presence2(3200.0, 0.8, sr);
    // The 1000 Hz fallback only gives the filters a usable centre; with burstHz at 0 they are
    // never called.
    BandPass burst(f.burstHz > 0 ? f.burstHz : 1000.0, 2.0, sr), burst2(f.burstHz > 0 ? f.burstHz : 1000.0, 2.0, sr);
    BandPass anti(1000.0, 0.7, sr), anti2(1000.0, 0.7, sr);
    BandPass hatHp(9000.0, 0.7, sr);

    // This branch returns early, so of the other fields only seconds and whole still have an
    // effect.
    if (f.padsOnly)
    {
        // Tones that repeat exactly every 1024 samples, so every analysis
        // frame of the insight inside a section sees the same sound; the
        // sections (softer intro and break) change level on those steps.
        const int partials[6] = { 6, 7, 9, 12, 15, 23 };
        for (size_t i = 0; i < n; ++i)
        {
            // Start time of the 1024-sample block that holds i, so the level can change only
            // between blocks. The 15 s step, for example, falls at sample 661504 (646 * 1024), a
            // few samples after 15 s exactly.
            const double block = static_cast<double>(i / 1024) * 1024.0 / sr;
            const double level = block < 15.0 ? 0.3 : block >= 35.0 && block < 42.0 ? 0.5 : 1.0;
            double v = 0.0;
            for (int k : partials)
                v += std::sin(kTwoPi * k * static_cast<double>(i % 1024) / 1024.0);
            // Six partials at 0.05 each keep the peak at or below 0.3. Both channels are
            // identical.
            c.left[i] = c.right[i] = static_cast<float>(0.05 * level * v);
        }
        return c;
    }
    for (size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / sr;
        const double pos = t / f.seconds;
        // The break scales with the length: 27 to 33 s of a 60 s mix, 13.5 to 16.5 s of a 30 s
        // one. Only kick and bass stop; the other layers and the added faults play on.
        const bool breakdown = pos > 0.45 && pos < 0.55;
        const double inBeat = std::fmod(t, beat);

        double kick = 0.0;
        // The sine's argument is the integral of a falling pitch, 45 + 75 * exp(-30 t) Hz: 120 Hz
        // at the hit, settling towards 45 Hz. The level drops to 1/e every 40 ms.
        if (!breakdown)
            kick = 1.0 * std::exp(-inBeat * 25.0)
                 * std::sin(kTwoPi * (45.0 * inBeat + 75.0 / 30.0 * (1.0 - std::exp(-inBeat * 30.0))));

        // Bass: one note per beat, starting on the off-beat.
        const int step = static_cast<int>((t + beat * 0.5) / beat);
        // Every fourth note booms, taking the place of the 82.4 Hz one. step changes half-way
        // between kicks, so the first such note lasts from beat 1.5 to beat 2.5, about 0.73 to
        // 1.21 s.
        const bool boomNote = f.boomingNote && step % 4 == 2;
        const double hz = boomNote ? 63.0 : bassHz[step % 4];
        // Phase is accumulated instead of computed from t, so a change of note bends the wave
        // without a jump; a jump would click and add energy far above the bass. The fmod keeps the
        // argument small.
        bassPhase = std::fmod(bassPhase + kTwoPi * hz / sr, kTwoPi);
        // The booming note reaches 0.15 * 3.2 = 0.48, about 10 dB over its neighbours.
        const double bass = (breakdown ? 0.0 : 0.15) * (boomNote ? 3.2 : 1.0) * std::sin(bassPhase);

        const double white = uni(rng);
        // Time since the last off-beat: zero half a beat after each kick. Hats and bursts both
        // take their timing from it.
        const double offBeat = std::fmod(t + beat * 0.5, beat);
        const double hat = (0.02 + 0.02 * std::exp(-offBeat * 12.0)) * hatHp(white) + 0.004 * white;

        double chord = 0.0;
        for (int k = 0; k < 3; ++k)
        {
            chordPhase[k] = std::fmod(chordPhase[k] + kTwoPi * chordHz[k] / sr, kTwoPi);
            chord += std::sin(chordPhase[k]);
        }
        // A slow swell with a 4 s period moves the chord between 0.6 and 1.0 of its full level.
        chord *= 0.03 * (0.8 + 0.2 * std::sin(kTwoPi * t / 4.0));

        double padL = 0.0, padR = 0.0;
        {
            double pad = 0.0;
            for (int k = 0; k < 4; ++k)
            {
                padPhase[k] = std::fmod(padPhase[k] + kTwoPi * padHz[k] / sr, kTwoPi);
                pad += std::sin(padPhase[k]);
            }
            // The level is per tone: -46 dB gives a factor of about 0.005, and the raised -36 dB
            // about 0.016.
            pad *= std::pow(10.0, f.lowMidPadDb / 20.0);
            padL = pad;
            // With the sign flipped in one channel the pad cancels in the sum of left and right,
            // which leaves it wholly in the side.
            padR = f.lowMidPadInSide ? -pad : pad;
        }

        double presenceNoise = 0.0;
        // Noise for a fault comes from the same generator as the hats, so switching one on also
        // shifts the hats' random sequence. Such a mix matches the plain one in character, not
        // sample for sample.
        if (f.presenceBand)
            presenceNoise = 0.3 * presence2(presence(uni(rng)));

        double bursts = 0.0;
        if (f.burstHz > 0.0f)
        {
            // The filters run on every sample and only their output is gated, so they are already
            // ringing when the 20 ms window opens.
            const double b = burst2(burst(uni(rng)));
            bursts = offBeat < 0.02 ? 2.5 * b : 0.0;
        }

        double antiPhase = 0.0;
        // Added to the left and subtracted from the right below, so this layer cancels in mono
        // while the centred layers stay in phase.
        if (f.antiPhaseMids)
            antiPhase = 0.1 * anti2(anti(uni(rng)));

        const double mid = kick + bass + hat + chord + presenceNoise + bursts;
        c.left[i] = static_cast<float>(0.5 * (mid + padL + antiPhase));
        c.right[i] = static_cast<float>(0.5 * (mid + padR - antiPhase));
    }
    return c;
}

// Keeps the measurements next to the report, so a test can compare a finding with the metrics it
// came from.
struct Heard
{
    Analysis analysis;
    Insight insight;
    ProblemReport report;
};

Heard hear(const Faults& f)
{
    // Each stage feeds the next: the insight needs the analysis, and the report needs both. The
    // settings stay on kGenre, whose statistics the tests compare with.
    Heard h;
    const Capture c = makeMix(f);
    h.analysis = analyse(c, false);
    h.insight = measureInsight(c, h.analysis, {}, 2);
    h.report = findProblems(h.insight, h.analysis, test::settingsFor(kGenre), {}, nullptr);
    // Setting the variable to any value prints every report; a metric marked (-) was not measured.
    if (std::getenv("LT_PRINT_REPORTS") != nullptr)
    {
        std::cout << "---- " << h.report.summary << "\n";
        for (const auto& p : h.report.problems)
            std::cout << p.kind << " " << p.title << " | " << p.evidence << " | src " << p.source << " ms "
                      << p.sculptor.ms << "\n";
        for (const auto& n : h.report.notes)
            std::cout << "note: " << n << "\n";
        for (int m = 0; m < 14; ++m)
            std::cout << m << ":" << h.insight.metric[m] << (h.insight.measured[m] ? "" : "(-)") << " ";
        std::cout << "\n";
    }
    return h;
}

const Heard& plain()
{
    // Built on the first call and then shared by later tests in the same process, since making and
    // measuring a mix is repeated work. It is const, so no test can alter it for another.
    static const Heard h = hear({});
    return h;
}
} // namespace

TEST(ProblemMixes, ThePlainMixHasNoneOfTheFaults)
{
    const ProblemReport& r = plain().report;
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.timeline.size(), plain().insight.seconds.size());
    for (const int kind : { ProblemKind::mud, ProblemKind::bassBoom, ProblemKind::harsh, ProblemKind::sharpHits,
                            ProblemKind::phase })
        EXPECT_EQ(test::countKind(r, kind), 0) << kind;
    EXPECT_FALSE(r.notes.contains("Kick against bass: no steady kick hits were found in the loud parts."));
    EXPECT_TRUE(r.notes.isEmpty());
}

// A held centred pad at 250-400 Hz raised 10 dB: mud from the held centre;
// the same pad in the side: mud from the side, and the Sculptor on the side.
TEST(ProblemMixes, ALoudLowMidPadIsMud)
{
    // Checked first so that a finding below can be put down to the raised pad; the other fault
    // tests open the same way.
    ASSERT_EQ(test::countKind(plain().report, ProblemKind::mud), 0);
    const InsightStd& st = kInsightStd[kGenre][InsightMetric::mud];

    Faults centre;
    centre.lowMidPadDb += 10.0f;
    const Heard c = hear(centre);
    const Problem* mud = test::findKind(c.report, ProblemKind::mud);
    ASSERT_NE(mud, nullptr);
    EXPECT_EQ(mud->source, 1);
    EXPECT_EQ(mud->sculptor.ms, 0);
    EXPECT_EQ(mud->metric, InsightMetric::mud);
    EXPECT_EQ(mud->typicalLo, st.p10);
    EXPECT_EQ(mud->typicalHi, st.p90);
    EXPECT_GT(mud->measured, mud->edge);
    EXPECT_GT(mud->measured, plain().insight.metric[InsightMetric::mud] + 5.0f);

    // Copied from the centred case, so the level stays at -36 dB and only the pad's placement
    // differs.
    Faults side = centre;
    side.lowMidPadInSide = true;
    const Heard s = hear(side);
    const Problem* sideMud = test::findKind(s.report, ProblemKind::mud);
    ASSERT_NE(sideMud, nullptr);
    EXPECT_EQ(sideMud->source, 3);
    EXPECT_EQ(sideMud->sculptor.ms, 2);
}

TEST(ProblemMixes, OneLoudBassNoteBooms)
{
    ASSERT_EQ(test::countKind(plain().report, ProblemKind::bassBoom), 0);
    Faults f;
    f.boomingNote = true;
    const Heard h = hear(f);
    const Problem* boom = test::findKind(h.report, ProblemKind::bassBoom);
    ASSERT_NE(boom, nullptr);
    // The title pins both the measured pitch and its nearest note: B1 is about 61.7 Hz and C2
    // about 65.4 Hz, so 63 Hz rounds to B1.
    EXPECT_EQ(boom->title, juce::String("Bass note booms (63 Hz, around B1)"));
    EXPECT_EQ(boom->typicalHi, kInsightStd[kGenre][InsightMetric::bassBoom].p90);
    EXPECT_GT(boom->measured, boom->edge);
}

TEST(ProblemMixes, AHeldPresenceBandIsHarsh)
{
    ASSERT_EQ(test::countKind(plain().report, ProblemKind::harsh), 0);
    Faults f;
    f.presenceBand = true;
    const Heard h = hear(f);
    const Problem* harsh = test::findKind(h.report, ProblemKind::harsh);
    ASSERT_NE(harsh, nullptr);
    EXPECT_EQ(harsh->typicalHi, kInsightStd[kGenre][InsightMetric::presenceLoud].p90);
    EXPECT_GT(harsh->measured, harsh->edge);
}

TEST(ProblemMixes, BurstsAreSharpHitsInTheirRow)
{
    ASSERT_EQ(test::countKind(plain().report, ProblemKind::sharpHits), 0);
    struct Case
    {
        float hz;
        int row, metric;
    };
    // The same kind of fault must land in a different row and metric depending on its frequency. A
    // missing finding ends the whole test, so the 8 kHz case then does not run.
    for (const Case& c : { Case { 3000.0f, MapRow::presence, InsightMetric::spikeMid },
                           Case { 8000.0f, MapRow::top, InsightMetric::spikeHigh } })
    {
        Faults f;
        f.burstHz = c.hz;
        const Heard h = hear(f);
        const Problem* hits = test::findKind(h.report, ProblemKind::sharpHits);
        ASSERT_NE(hits, nullptr) << c.hz;
        EXPECT_EQ(hits->row, c.row) << c.hz;
        EXPECT_EQ(hits->metric, c.metric) << c.hz;
        EXPECT_EQ(hits->typicalHi, kInsightStd[kGenre][c.metric].p90) << c.hz;
        EXPECT_GT(hits->measured, hits->edge) << c.hz;
    }
}

TEST(ProblemMixes, OppositeChannelsInTheMidsAreOutOfPhase)
{
    ASSERT_EQ(test::countKind(plain().report, ProblemKind::phase), 0);
    Faults f;
    f.antiPhaseMids = true;
    const Heard h = hear(f);
    const Problem* phase = test::findKind(h.report, ProblemKind::phase);
    ASSERT_NE(phase, nullptr);
    // Only the start of the title is fixed; what follows the bracket is left open.
    EXPECT_TRUE(phase->title.startsWith("Out of phase (")) << phase->title;
    EXPECT_EQ(phase->row, MapRow::stereo);
}

TEST(ProblemMixes, AShortCaptureSaysHowMuchWasHeard)
{
    // contains() compares whole entries, so this text must match the note exactly, including the
    // 30 taken from f.seconds.
    const juce::String note = "Only 30 s heard: what happens later in the track is not judged.";
    EXPECT_FALSE(plain().report.notes.contains(note));
    Faults f;
    f.seconds = 30.0;
    f.whole = false;
    const Heard h = hear(f);
    EXPECT_TRUE(h.report.notes.contains(note)) << h.report.notes.joinIntoString(" / ");
    EXPECT_EQ(h.report.timeline.size(), h.insight.seconds.size());

    // A whole file of 30 s is the whole track: nothing later to judge.
    f.whole = true;
    const Heard whole = hear(f);
    EXPECT_FALSE(whole.report.notes.contains(note)) << whole.report.notes.joinIntoString(" / ");
}

TEST(ProblemMixes, PadsWithoutAKickLeaveTheKickUnjudged)
{
    const juce::String note = "Kick against bass: no steady kick hits were found in the loud parts.";
    EXPECT_FALSE(plain().report.notes.contains(note));
    Faults f;
    f.padsOnly = true;
    const Heard h = hear(f);
    ASSERT_TRUE(h.report.valid);
    EXPECT_TRUE(h.report.notes.contains(note)) << h.report.notes.joinIntoString(" / ");
    // With no kick to judge, the report must say so in a note and not claim that the kick is
    // buried.
    EXPECT_EQ(test::countKind(h.report, ProblemKind::kickBuried), 0);
}
