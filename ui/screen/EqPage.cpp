// The Eq page: the response curves on a +-15 dB plot, the output's long-term
// balance against the genre's median (or the references) inside the genre's
// typical spread, the legend, one line per band and the notes.

#include "ui/screen/ModulePages.h"
#include "ui/screen/Screen.h"

#include "ui/Look.h"

#include "analysis/Genres.h"
#include "text/Quantities.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lt::ui
{

// Works out and draws the equaliser page: the response curves, and how the output's long-term
// balance differs from a target. eqTargets picks a target per band, eqOutputAgainstTarget removes
// the overall level difference, and pageEq draws the result over a band whose half-width comes
// from eqSpread, all on the same 15 dB scale. Bands are indexed alike in the level, target and
// standards arrays, so these must keep the same order. The text rows use a separate index, 0 to 6,
// shared by eqBandLine and selectedBand.
juce::String eqRightText(int phase, int fftSize, int block, double sampleRate)
{
    if (phase != 1)
        return "natural phase, magnitude-matched, no latency";
    // An unknown rate must leave here, since the latency below divides by it.
    if (!rateKnown(sampleRate))
        return "linear phase, -- ms latency";
    // The delay is one block plus half the FFT, in samples. A block of 512 with an FFT of 8192
    // gives 4608 samples: 96 ms at 48000, 104.49 ms at 44100.
    const double ms = static_cast<double>(block + fftSize / 2) * 1000.0 / sampleRate;
    // Six significant digits at most, no trailing zeros (96, 104.49).
    char text[32];
    std::snprintf(text, sizeof(text), "%g", ms);
    return "linear phase, " + juce::String(text) + " ms latency";
}

// Row order is high-pass, low shelf, three bells, high shelf, low-pass. An index outside 0 to 5
// falls to the low-pass row, so callers should stay within 0 to 6.
juce::String eqBandLine(const lt::EqP& eq, int i)
{
    auto slope = [](int s) { return s == 0 ? 6 : (s == 1 ? 12 : (s == 2 ? 24 : 48)); };
    // The three bells share the first bell's parameter ids for formatting; the values themselves
    // come from index k.
    auto bell = [&](int k) {
        return juce::String(k + 1) + "   " + lt::formatHz(eq.bf[k]) + "  " + valueText("eq_b1_g", eq.bg[k]) + "  Q "
               + valueText("eq_b1_q", eq.bq[k]);
    };
    switch (i)
    {
        case 0:
            return "HP  " + (eq.hp_on ? lt::formatHz(eq.hp_f) + "  " + juce::String(slope(eq.hp_sl)) + " dB/oct"
                                      : juce::String("off"));
        case 1: return "LS  " + lt::formatHz(eq.ls_f) + "  " + valueText("eq_ls_g", eq.ls_g);
        case 2:
        case 3:
        case 4: return bell(i - 2);
        case 5: return "HS  " + lt::formatHz(eq.hs_f) + "  " + valueText("eq_hs_g", eq.hs_g);
        default:
            return "LP  " + (eq.lp_on ? lt::formatHz(eq.lp_f) + "  " + juce::String(slope(eq.lp_sl)) + " dB/oct"
                                      : juce::String("off"));
    }
}

// A band counts when its mode is 2 and its gain is more than 0.01 dB from zero; a flat band would
// add nothing to see. The high-pass and low-pass filters have no say here.
bool eqSideCurveShown(const lt::EqP& eq)
{
    if (std::abs(eq.ls_g) > 0.01f && eq.ls_ms == 2)
        return true;
    for (int k = 0; k < 3; ++k)
        if (std::abs(eq.bg[k]) > 0.01f && eq.bm[k] == 2)
            return true;
    return std::abs(eq.hs_g) > 0.01f && eq.hs_ms == 2;
}

void eqTargets(const PageReadings& r, float out[lt::kNumBands])
{
    const lt::StandardRow& row = lt::kStandards[std::clamp(r.genre, 0, lt::kNumGenres - 1)];
    for (int i = 0; i < lt::kNumBands; ++i)
    {
        // A reference tone replaces the genre's median outright, so the style and recipe
        // adjustments below don't touch it.
        if (r.useRef && r.hasRef)
        {
            out[i] = r.refTone[i];
            continue;
        }
        const double f = lt::kBandHz[i];
        double t = row.band[i][2];
        if (r.style == 3 && i <= 6)
            t += 0.5;
        else if (r.style == 2 && i >= 19 && i <= 24)
            t += 0.5;
        else if (r.style == 1 && i >= 24)
            t += -0.5 * (std::log2(f / 1000.0) - 2.0);
        // Adds to the style's tilt rather than replacing it. Both are zero at 4 kHz and grow with
        // each octave above: at 16 kHz style 1 gives -1.0 dB and this bit -0.8 dB, together -1.8
        // dB.
        if ((r.recipes & 0x10u) != 0 && i >= 24)
            t += -0.4 * (std::log2(f / 1000.0) - 2.0);
        out[i] = static_cast<float>(t);
    }
}

// Compares shape, not loudness: the mean difference over bands 7 to 25 is taken off every band. An
// output 10 dB above its target throughout therefore comes out as zero everywhere. The outer bands
// are left out of the mean but still get the correction.
void eqOutputAgainstTarget(const float* longTerm, const float* targets, float out[lt::kNumBands])
{
    double offset = 0.0;
    for (int i = 7; i <= 25; ++i)
        offset += static_cast<double>(longTerm[i]) - targets[i];
    // Bands 7 to 25 inclusive make 19; change this divisor together with the loop's bounds.
    offset /= 19.0;
    for (int i = 0; i < lt::kNumBands; ++i)
        out[i] = static_cast<float>(static_cast<double>(longTerm[i]) - targets[i] - offset);
}

// Half the distance between the entries on either side of the median, held to 1.5 to 4.5 dB so the
// band stays visible yet inside the plot. A distance of 6 dB gives 3; one of 2 dB gives 1, raised
// to 1.5.
float eqSpread(int genre, int band) noexcept
{
    const auto& b = lt::kStandards[std::clamp(genre, 0, lt::kNumGenres - 1)].band[band];
    return std::clamp((b[3] - b[1]) / 2.0f, 1.5f, 4.5f);
}

void Screen::pageEq(juce::Graphics& g)
{
    const lt::EqP& eq = params.eq;
    drawFrame(g, "EQ", eqRightText(eq.phase, readings.lpFftSize, readings.lpBlock, readings.sampleRate));
    drawFreqGrid(g, true, 15.0f);

    const juce::PathStrokeType::JointStyle mitre = juce::PathStrokeType::mitered;
    const auto butt = juce::PathStrokeType::butt;
    // Without a started measurement, or with output at or below -60, the balance would describe
    // silence, so both the spread and the trace are skipped.
    if (longTermStarted && readings.outShortTerm > -60.0f)
    {
        float targets[lt::kNumBands], d[lt::kNumBands];
        eqTargets(readings, targets);
        eqOutputAgainstTarget(longTerm, targets, d);
        juce::Path spread;
        for (int i = 1; i <= 29; ++i)
        {
            const juce::Point<float> p(freqX(plot, lt::kBandHz[i]), levelY(plot, eqSpread(readings.genre, i), 15.0f));
            if (i == 1)
                spread.startNewSubPath(p);
            else
                spread.lineTo(p);
        }
        // Returns from right to left along the negative edge, so closing the path encloses one
        // area around 0 dB. The first and last bands are left out, as in the trace below.
        for (int i = 29; i >= 1; --i)
            spread.lineTo(freqX(plot, lt::kBandHz[i]), levelY(plot, -eqSpread(readings.genre, i), 15.0f));
        spread.closeSubPath();
        g.setColour(ink::lcd.withAlpha(static_cast<juce::uint8>(0x12)));
        g.fillPath(spread);
        juce::Path out;
        for (int i = 1; i <= 29; ++i)
        {
            const juce::Point<float> p(freqX(plot, lt::kBandHz[i]), levelY(plot, d[i], 15.0f));
            if (i == 1)
                out.startNewSubPath(p);
            else
                out.lineTo(p);
        }
        g.setColour(ink::trace.withAlpha(static_cast<juce::uint8>(0x8c)));
        g.strokePath(out, juce::PathStrokeType(1.4f, mitre, butt));
    }
    if (eqSideCurveShown(eq))
    {
        g.setColour(ink::side);
        g.strokePath(eqPath(eq, 1), juce::PathStrokeType(1.6f, mitre, butt));
    }
    // The curve is drawn even while the module is off, in a dim colour, so settings can still be
    // read.
    g.setColour(params.on[1] ? ink::curve : ink::lcdDim);
    g.strokePath(eqPath(eq, 0), juce::PathStrokeType(2.2f, mitre, butt));

    const juce::Point<float> p(plot.getX() + 8.0f, plot.getY() + 6.0f);
    // The legend comes after the curves, on a mostly opaque backing, to stay readable where they
    // cross it.
    g.setColour(ink::screen.withAlpha(static_cast<juce::uint8>(0xd9)));
    g.fillRect(p.x - 4.0f, p.y - 2.0f, 338.0f, 20.0f);
    g.setFont(helvetica("Bold", 9.6f));
    g.setColour(ink::curve);
    g.fillRect(p.x, p.y + 7.0f, 14.0f, 2.0f);
    g.setColour(ink::lcd.withAlpha(static_cast<juce::uint8>(0xd9)));
    g.drawText("EQ", juce::Rectangle<float>(p.x + 18.0f, p.y, 312.0f, 16.0f), juce::Justification::centredLeft,
               false);
    g.setColour(ink::trace.withAlpha(static_cast<juce::uint8>(0x8c)));
    g.fillRect(p.x + 50.0f, p.y + 7.0f, 14.0f, 2.0f);
    g.setColour(ink::lcd.withAlpha(static_cast<juce::uint8>(0xd9)));
    g.drawText(juce::String("OUTPUT AGAINST ") + (readings.useRef ? "REFERENCE" : "GENRE TARGET"),
               juce::Rectangle<float>(p.x + 68.0f, p.y, 262.0f, 16.0f), juce::Justification::centredLeft, false);

    g.setFont(monoFont(10.0f));
    for (int i = 0; i < 7; ++i)
    {
        g.setColour(selectedBand == i ? ink::lcdAmber : ink::lcd.withAlpha(static_cast<juce::uint8>(0xcc)));
        g.drawText(eqBandLine(eq, i),
                   juce::Rectangle<float>(strip.getX(), strip.getY() + 13.0f * static_cast<float>(i), strip.getWidth(),
                                          13.0f),
                   juce::Justification::centredLeft, false);
    }
    g.setColour(ink::lcdDim);
    g.setFont(helvetica("Medium", 10.0f));
    g.drawText("Drag a node: across for frequency, up and down for gain. Double-click to zero it.",
               juce::Rectangle<float>(strip.getX(), strip.getBottom() - 12.0f, strip.getWidth(), 12.0f),
               juce::Justification::centredLeft, false);
    drawNotes(g, column, 1);
}

} // namespace lt::ui
