// The solver's EQ notes through a whole solve: the reason and the measured
// figure of a tonal move speak of the same thing. The mix is noise shaped
// band by band, so its tone is known exactly: the 6.3 to 12.5 kHz bands sit
// well above the genre's median while 16 kHz sits far below it.

#include "analysis/Analyse.h"
#include "analysis/Genres.h"
#include "engine/dsp/Fft.h"
#include "solver/Solve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

namespace lt
{
namespace
{

// Stationary noise whose third-octave band powers follow level (dB, relative),
// the same in both channels: random phases, each band's power spread evenly
// over the FFT bins nearest its centre.
Capture shapedNoise(const float level[kNumBands], double rate, int order)
{
    const int n = 1 << order;
    std::vector<std::complex<float>> bins(static_cast<size_t>(n / 2 + 1));
    std::vector<int> bandOf(bins.size(), -1);
    int count[kNumBands] = {};
    for (size_t k = 1; k < bins.size(); ++k)
    {
        const double hz = static_cast<double>(k) * rate / n;
        if (hz < 17.8 || hz > 22400.0)
            continue;
        int best = 0;
        for (int b = 1; b < kNumBands; ++b)
            if (std::abs(std::log2(hz / kBandHz[b])) < std::abs(std::log2(hz / kBandHz[best])))
                best = b;
        bandOf[k] = best;
        ++count[best];
    }
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> phase(0.0f, 6.2831853f);
    for (size_t k = 1; k < bins.size(); ++k)
        if (const int b = bandOf[k]; b >= 0 && count[b] > 0)
        {
            const float mag = std::sqrt(std::pow(10.0f, level[b] / 10.0f) / static_cast<float>(count[b]));
            bins[k] = std::polar(mag, phase(rng));
        }
    std::vector<float> out(static_cast<size_t>(n));
    dsp::RealFft fft(n);
    fft.inverse(bins.data(), out.data());
    float peak = 0.0f;
    for (float x : out)
        peak = std::max(peak, std::abs(x));
    Capture c;
    c.sampleRate = rate;
    c.tempo = 124.0f;
    c.left.resize(out.size());
    for (size_t i = 0; i < out.size(); ++i)
        c.left[i] = out[i] * (0.3f / peak); // peaks near -10 dBFS
    c.right = c.left;
    return c;
}

// The signed figure of a note's reason ("4.2 dB above ..." is +4.2, "... below
// ..." is -4.2) and its measured before figure, named as what it measures.
bool reasonAndFigure(const juce::String& note, float& reason, float& before)
{
    const int named = note.indexOf(" Level against the typical balance");
    const int colon = named < 0 ? -1 : note.indexOf(named, ": ");
    const int above = note.indexOf(" dB above ");
    const int below = note.indexOf(" dB below ");
    const int at = above >= 0 ? above : below;
    if (colon < 0 || at < 0)
        return false;
    const int start = note.substring(0, at).lastIndexOfChar(' ') + 1;
    reason = note.substring(start, at).getFloatValue() * (above >= 0 ? 1.0f : -1.0f);
    before = note.substring(colon + 2).upToFirstOccurrenceOf(" ", false, false).getFloatValue();
    return true;
}

TEST(SolverNotes, AnEqNotesReasonAndMeasuredFigureShareOneBasis)
{
    constexpr int kTechno = 2;
    const StandardRow& row = kStandards[kTechno];
    float level[kNumBands];
    for (int b = 0; b < kNumBands; ++b)
        level[b] = row.band[b][2];
    for (int b = 25; b <= 28; ++b)
        level[b] += 6.0f; // the top's region well above the median ...
    level[29] -= 16.0f;   // ... and 16 kHz far below it
    level[30] -= 16.0f;
    const Capture mix = shapedNoise(level, 48000.0, 20);
    const Analysis a = analyse(mix, true);
    ASSERT_TRUE(a.valid);

    SolveSettings s;
    s.genre = kTechno;
    s.style = 0;
    s.targetLufs = -12.0f;
    const Plan plan = solve(a, &mix, s);

    int checked = 0;
    bool top = false;
    for (const auto& note : plan.notes)
    {
        for (const char* title : { "Low end: ", "Low mids: ", "Mids: ", "Presence: ", "Top end: " })
        {
            if (!note.text.startsWith(title))
                continue;
            float reason = 0.0f, before = 0.0f;
            ASSERT_TRUE(reasonAndFigure(note.text, reason, before)) << note.text;
            // The same band on the same scale: the loud excerpt may differ
            // from the whole mix a little, never in direction.
            EXPECT_EQ(reason > 0.0f, before > 0.0f) << note.text;
            EXPECT_NEAR(before, reason, 1.0f) << note.text;
            ++checked;
            top = top || note.text.startsWith("Top end: ");
        }
    }
    EXPECT_TRUE(top) << "the top end got no note";
    EXPECT_GT(checked, 0);
}

} // namespace
} // namespace lt
