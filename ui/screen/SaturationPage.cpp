// The Saturation page: the transfer curve at the present drive, a marker at
// the present level, the harmonics a sine at that level would get, the
// settings line and the notes.

#include "ui/screen/ModulePages.h"
#include "ui/screen/Screen.h"

#include "ui/Look.h"

#include "text/Quantities.h"

#include <algorithm>
#include <cmath>

namespace lt::ui
{

// The three curves pass through zero with slope 1, so quiet signals come out unchanged. Types 0
// and 1 are lopsided and add even harmonics; the last is symmetric and adds odd ones only.
double saturationShape(int type, double u) noexcept
{
    if (type == 0)
    {
        // The 0.12 offset makes the curve lopsided; subtracting t0 brings it back through zero,
        // and 1 - t0 * t0 is tanh's slope at the offset, so dividing by it restores unit slope.
        const double t0 = std::tanh(0.12);
        return (std::tanh(u + 0.12) - t0) / (1.0 - t0 * t0);
    }
    if (type == 1)
    {
        const double t = std::tanh(u);
        return t + 0.18 * t * t;
    }
    // This tends to 1 for large u; u = 1 gives 1 / cbrt(2) = 0.79.
    return u / std::cbrt(1.0 + std::abs(u) * std::abs(u) * std::abs(u));
}

// Turns the drive in dB into the factor before the shaper: 0 dB gives 0.5 and 20 dB gives 5.
double saturationDriveK(float driveDb) noexcept
{
    return 0.5 * std::pow(10.0, static_cast<double>(driveDb) / 20.0);
}

// Converts dB to amplitude, capped at 4, which is about +12 dB.
double saturationLevelA(float levelDb) noexcept
{
    return std::min(std::pow(10.0, static_cast<double>(levelDb) / 20.0), 4.0);
}

// Shapes one period of a sine of amplitude a and correlates it with sines and cosines of harmonics
// 1 to 7. out gets each in dB relative to the fundamental, so out[1] is 0 unless the fundamental
// all but vanishes; out[0] is just a filler that keeps index and harmonic number equal.
void saturationHarmonics(int type, double a, double out[8])
{
    const double pi = juce::MathConstants<double>::pi;
    double v[256];
    for (int n = 0; n < 256; ++n)
        v[n] = saturationShape(type, a * std::sin(2.0 * pi * n / 256.0));
    double m[8] = {};
    for (int h = 1; h <= 7; ++h)
    {
        double c = 0.0, d = 0.0;
        for (int n = 0; n < 256; ++n)
        {
            // Dividing by 128, half the sample count, makes the sum an amplitude; hypot then
            // removes the dependence on phase.
            c += v[n] * std::cos(h * 2.0 * pi * n / 256.0) / 128.0;
            d += v[n] * std::sin(h * 2.0 * pi * n / 256.0) / 128.0;
        }
        m[h] = std::hypot(c, d);
    }
    const double F = std::max(m[1], 1e-9);
    out[0] = 0.0;
    for (int h = 1; h <= 7; ++h)
        out[h] = 20.0 * std::log10(std::max(m[h] / F, 1e-12));
}

juce::String saturationHarmonicLabel(double db)
{
    // The negated comparison also sends NaN to the floor label, where a plain less-than would let
    // it through to the number.
    if (!(db >= kHarmonicFloorDb))
        return "<" + juce::String(static_cast<int>(kHarmonicFloorDb));
    return lt::wholeText(static_cast<float>(db));
}

juce::String saturationLine(const lt::SaP& sa)
{
    return "drive " + valueText("sa_drive", sa.drive) + "   tone " + valueText("sa_tone", sa.tone) + "   "
           + (sa.x <= 20.5f ? juce::String("full band") : "clean below " + lt::formatHz(sa.x)) + "   mix "
           + valueText("sa_mix", sa.mix);
}

void Screen::pageSaturation(juce::Graphics& g)
{
    static const char* const tn[3] = { "TAPE", "TUBE", "TRANSFORMER" };
    const lt::SaP& sa = params.sa;
    drawFrame(g, "SATURATION", juce::String(tn[std::clamp(sa.type, 0, 2)]) + ", oversampled, level-matched");
    const float bx = plot.getX() + 10.0f, by = plot.getY() + 6.0f;
    g.setColour(ink::grid);
    g.drawRect(juce::Rectangle<float>(bx, by, 280.0f, 280.0f), 1.0f);
    g.fillRect(bx + 140.0f, by, 1.0f, 280.0f);
    g.fillRect(bx, by + 140.0f, 280.0f, 1.0f);
    g.setColour(ink::gridStrong);
    g.drawLine(bx, by + 280.0f, bx + 280.0f, by, 1.0f);

    const double k = saturationDriveK(sa.drive);
    juce::Path curve;
    for (int j = 0; j <= 200; ++j)
    {
        const double x = -1.0 + j / 100.0;
        // Dividing by k undoes the drive's gain, so the curve hugs the diagonal at low level and
        // bends away as it saturates. With type 2 and k = 1, x = 1 gives 0.79, about 29 px below
        // the top corner.
        const double y = std::clamp(saturationShape(sa.type, k * x) / k, -1.2, 1.2);
        const juce::Point<float> p(static_cast<float>(bx + 140.0 * (x + 1.0)),
                                   static_cast<float>(by + 280.0 - 140.0 * (y + 1.0)));
        if (j == 0)
            curve.startNewSubPath(p);
        else
            curve.lineTo(p);
    }
    g.setColour(ink::curve);
    g.strokePath(curve, juce::PathStrokeType(2.0f));

    const double a = saturationLevelA(readings.saturationDb);
    g.setColour(ink::lcdAmber.withAlpha(static_cast<juce::uint8>(0x80)));
    // a is the level at the shaper's input while the x axis is the level before the drive, hence a
    // / k. With k = 0.5, a = 0.25 sits halfway along the positive side; louder levels stop at the
    // right edge.
    g.fillRect(static_cast<float>(bx + 140.0 + 140.0 * std::min(a / k, 1.0) - 1.0), by, 2.0f, 280.0f);

    double levels[8];
    saturationHarmonics(sa.type, a, levels);
    const float hw = plot.getRight() - (bx + 280.0f) - 50.0f;
    // With the 600 px plot hw is 260 and a slot about 37 px. Harmonics 2 to 7 fill six of the
    // seven slots.
    const float c = hw / 7.0f;
    g.setColour(ink::lcd);
    g.setFont(helvetica("Bold", 10.0f));
    g.drawText("HARMONICS AT THE CURRENT LEVEL", juce::Rectangle<float>(bx + 320.0f, by, hw, 14.0f),
               juce::Justification::centredLeft, false);
    for (int h = 2; h <= 7; ++h)
    {
        const float L = static_cast<float>(levels[h]);
        // The bar spans 80 dB up from the floor in 240 px, so 20 dB above the floor is 60 px high.
        const float bh = 240.0f * std::clamp((L - static_cast<float>(kHarmonicFloorDb)) / 80.0f, 0.0f, 1.0f);
        const float x = bx + 320.0f + c * static_cast<float>(h - 2);
        g.setColour(h % 2 == 1 ? ink::side : ink::curve);
        g.fillRect(x, by + 262.0f - bh, 0.6f * c, bh);
        g.setColour(ink::lcdDim);
        g.setFont(monoFont(9.6f));
        g.drawText("H" + juce::String(h), juce::Rectangle<float>(x - 4.0f, by + 266.0f, 0.6f * c + 8.0f, 12.0f),
                   juce::Justification::centred, false);
        g.drawText(saturationHarmonicLabel(levels[h]),
                   juce::Rectangle<float>(x - 6.0f, by + 249.0f - bh, 0.6f * c + 12.0f, 12.0f),
                   juce::Justification::centred, false);
    }
    g.setColour(ink::lcd);
    g.setFont(monoFont(10.4f));
    g.drawText(saturationLine(sa), juce::Rectangle<float>(strip.getX(), strip.getY(), strip.getWidth(), 14.0f),
               juce::Justification::centredLeft, false);
    drawNotes(g, column, 4);
}

} // namespace lt::ui
