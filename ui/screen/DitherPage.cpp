// The Dither page: the dither noise per third octave, flat and noise-shaped,
// on its own dB scale, the total noise level, the explanation and the notes.

#include "ui/screen/ModulePages.h"
#include "ui/screen/Screen.h"

#include "ui/Look.h"

#include <algorithm>
#include <cmath>

namespace lt::ui
{

// Turns a bit depth and a sample rate into the dither page's noise curves and texts, then draws
// them. A level is built up in dB: the base of the chosen depth, the share of it that falls near a
// frequency, and the shaping filter's gain where shaping applies. pageDither samples these sums
// across the plot and places them with ditherY, which the grid labels use too, so curves and scale
// stay aligned. Here bits 0 gives about -96.3 dB and any other value about -144.5 dB.
double ditherBaseDb(int bits) noexcept
{
    return 20.0 * std::log10(std::pow(2.0, bits == 0 ? -16.0 : -24.0));
}

// The band taken is a fixed fraction of hz, so the level rises 3 dB per doubling. At a working
// rate of 48000 with bits 0, 1000 Hz gives 10 * log10(0.00965), about -20.2 dB, and with the base
// about -116.5 dB. hz must be above zero for a finite result.
double ditherFlatDb(double hz, double sampleRate, int bits) noexcept
{
    const double sr = curveRate(sampleRate);
    return 10.0 * std::log10(0.2316 * hz / (sr / 2.0)) + ditherBaseDb(bits);
}

// Evaluates 1 - 1.623z^-1 + 0.982z^-2 - 0.109z^-3 on the unit circle. At 0 Hz the terms sum to
// 0.25, about -12 dB; at half the rate they would sum to 3.714, about +11.4 dB.
double ditherShapingDb(double hz, double sampleRate) noexcept
{
    const double sr = curveRate(sampleRate);
    const double w = 2.0 * juce::MathConstants<double>::pi * std::min(0.499 * sr, hz) / sr;
    const double re = 1.0 - 1.623 * std::cos(w) + 0.982 * std::cos(2.0 * w) - 0.109 * std::cos(3.0 * w);
    const double im = 1.623 * std::sin(w) - 0.982 * std::sin(2.0 * w) + 0.109 * std::sin(3.0 * w);
    // The sum is already a squared magnitude, hence 10 and not 20; the floor keeps log10 away from
    // zero.
    return 10.0 * std::log10(std::max(re * re + im * im, 1e-20));
}

// -80 dB sits on the top edge and -180 dB on the bottom; levels beyond are held there. -116.5 dB
// lands 36.5 % of the way down.
float ditherY(juce::Rectangle<float> plot, double db) noexcept
{
    return static_cast<float>(plot.getY() + plot.getHeight() * std::clamp((-80.0 - db) / 100.0, 0.0, 1.0));
}

juce::String ditherRightText(int bits, int shape, double sampleRate)
{
    const double sr = curveRate(sampleRate);
    juce::String t = juce::String(bits == 0 ? "16" : "24") + "-bit TPDF";
    if (shape == 1)
        t << (sr < 50000.0 ? ", noise-shaped" : ", shaping only at 44.1 / 48 kHz");
    return t;
}

juce::String ditherTotalLine(int bits, bool on)
{
    return "total noise " + juce::String(ditherBaseDb(bits), 1) + " dBFS RMS (flat)"
           + (on ? juce::String() : juce::String("   - DITHER is off"));
}

void Screen::pageDither(juce::Graphics& g)
{
    const lt::DiP& di = params.di;
    const double sr = curveRate(readings.sampleRate);
    const bool shapingHere = sr < 50000.0;
    drawFrame(g, "DITHER", ditherRightText(di.bits, di.shape, readings.sampleRate));
    drawFreqGrid(g, false, 15.0f);
    g.setColour(ink::screen);
    // Wipes the margin left of the plot before the dB labels go in, so nothing drawn there earlier
    // shows through them.
    g.fillRect(plot.getX() - 42.0f, plot.getY() - 2.0f, 40.0f, plot.getHeight() + 4.0f);
    g.setFont(monoFont(9.6f));
    for (int L = -80; L >= -180; L -= 20)
    {
        const float y = ditherY(plot, L);
        g.setColour(ink::grid);
        g.fillRect(plot.getX(), y, plot.getWidth(), 1.0f);
        g.setColour(ink::lcdDim);
        g.drawText(juce::String(L), juce::Rectangle<float>(plot.getX() - 40.0f, y - 6.0f, 34.0f, 12.0f),
                   juce::Justification::centredRight, false);
    }
    juce::Path flat, shaped;
    for (int i = 0; i < 200; ++i)
    {
        // Dividing by 199, not 200, puts the last point exactly on the right edge.
        const float x = plot.getX() + plot.getWidth() * static_cast<float>(i) / 199.0f;
        const double f = freqAt(plot, x);
        const double lf = ditherFlatDb(f, sr, di.bits);
        const double ls = shapingHere ? lf + ditherShapingDb(f, sr) : lf;
        if (i == 0)
        {
            flat.startNewSubPath(x, ditherY(plot, lf));
            shaped.startNewSubPath(x, ditherY(plot, ls));
        }
        else
        {
            flat.lineTo(x, ditherY(plot, lf));
            shaped.lineTo(x, ditherY(plot, ls));
        }
    }
    g.setColour(ink::traceDim);
    g.strokePath(flat, juce::PathStrokeType(1.4f));
    if (shapingHere)
    {
        // With shaping not selected its curve stays visible at about 35 % opacity, as a preview.
        g.setColour(di.shape == 1 ? ink::curve : ink::curve.withAlpha(static_cast<juce::uint8>(0x59)));
        g.strokePath(shaped, juce::PathStrokeType(2.0f));
    }

    const float lx = plot.getX() + 8.0f, ly = plot.getY() + 6.0f;
    g.setColour(ink::screen.withAlpha(static_cast<juce::uint8>(0xd9)));
    g.fillRect(lx - 4.0f, ly - 2.0f, 368.0f, 20.0f);
    g.setFont(helvetica("Bold", 9.6f));
    g.setColour(ink::traceDim);
    g.fillRect(lx, ly + 7.0f, 14.0f, 2.0f);
    g.setColour(ink::lcd.withAlpha(static_cast<juce::uint8>(0xd9)));
    g.drawText("FLAT", juce::Rectangle<float>(lx + 18.0f, ly, 342.0f, 16.0f), juce::Justification::centredLeft,
               false);
    g.setColour(ink::curve);
    g.fillRect(lx + 64.0f, ly + 7.0f, 14.0f, 2.0f);
    g.setColour(ink::lcd.withAlpha(static_cast<juce::uint8>(0xd9)));
    g.drawText("SHAPED  (noise per 1/3 octave, dBFS)", juce::Rectangle<float>(lx + 82.0f, ly, 278.0f, 16.0f),
               juce::Justification::centredLeft, false);

    g.setColour(ink::lcd);
    g.setFont(monoFont(11.0f));
    g.drawText(ditherTotalLine(di.bits, params.on[8]),
               juce::Rectangle<float>(strip.getX(), strip.getY(), strip.getWidth(), 16.0f),
               juce::Justification::centredLeft, false);
    g.setColour(ink::lcdDim);
    g.setFont(helvetica("Medium", 10.4f));
    drawLines(g, "Dither turns the rounding to fewer bits into a steady, quiet hiss instead of distortion on fades "
                     "and reverb tails. Use it once, at the very end: for a 16-bit file switch it on here and leave "
                     "your DAW's export dither off. Shaping lowers the hiss around 1-6 kHz, where hearing is most "
                     "sensitive, and moves it above 10 kHz. Digital silence stays silent.",
              juce::Rectangle<float>(strip.getX(), strip.getY() + 22.0f, strip.getWidth(),
                                     std::max(strip.getHeight() - 22.0f, 0.0f)),
              juce::Justification::topLeft, 5);
    drawNotes(g, column, 8);
}

} // namespace lt::ui
