// The Stereo page: a vector scope of the output (mid up, side across), the
// side against the mid across frequency with the mono region and the width
// crossovers, the correlation and width line and the notes.

#include "ui/screen/ModulePages.h"
#include "ui/screen/Screen.h"

#include "ui/Look.h"

#include "text/Quantities.h"

#include <algorithm>
#include <cmath>

namespace lt::ui
{

// The 20.5 Hz threshold is the same one pageStereo uses to shade the mono region, so the text and
// the shading switch together; exactly 20.5 still reads "off".
juce::String stereoRightText(float mono)
{
    return "mono below " + (mono > 20.5f ? lt::formatHz(mono) : juce::String("off"));
}

juce::String stereoLine(float correlation, const lt::StP& st)
{
    return "correlation " + juce::String(correlation, 2) + "   width low " + valueText("st_wl", st.wl) + "  mid "
           + valueText("st_wm", st.wm) + "  high " + valueText("st_wh", st.wh);
}

float scopeScale(const float* l, const float* r, int n, float side) noexcept
{
    double e = 0.0;
    for (int i = 0; i < n; ++i)
        e += static_cast<double>(l[i]) * l[i] + static_cast<double>(r[i]) * r[i];
    const double rms = std::sqrt(e / std::max(n, 1));
    // The floor avoids a division by zero on silence or an empty block, and lets signals below it
    // shrink towards the centre.
    return static_cast<float>(0.3 * side / std::max(rms, 1e-4));
}

// Rotates left and right into side (x) and mid (y). The 0.7071 factor keeps the distance from the
// centre unchanged, which scopeScale relies on. Each axis is clamped separately, so peaks pile up
// on the edges of a square, not on the circle.
juce::Point<float> scopeDot(float l, float r, float scale, float side) noexcept
{
    const float half = std::max(side / 2.0f, 1e-6f);
    return { std::clamp(0.7071f * (l - r) * scale / half, -1.0f, 1.0f),
             std::clamp(0.7071f * (l + r) * scale / half, -1.0f, 1.0f) };
}

void Screen::pageStereo(juce::Graphics& g)
{
    const lt::StP& st = params.st;
    drawFrame(g, "STEREO", stereoRightText(st.mono));
    // The scope is a square as tall as the plot; the frequency graph gets the width left over.
    const float S = plot.getHeight();
    const float cx = plot.getX() + S / 2.0f, cy = plot.getY() + S / 2.0f;
    g.setColour(ink::grid);
    g.drawEllipse(plot.getX() + 2.0f, plot.getY() + 2.0f, std::max(S - 4.0f, 0.0f), std::max(S - 4.0f, 0.0f), 1.0f);
    g.drawLine(cx, plot.getY(), cx, plot.getY() + S, 1.0f);
    g.drawLine(plot.getX(), cy, plot.getX() + S, cy, 1.0f);

    const float scale = scopeScale(scopeL, scopeR, kScope, S);
    g.setColour(ink::trace.withAlpha(static_cast<juce::uint8>(0x59)));
    juce::RectangleList<float> dots;
    dots.ensureStorageAllocated(kScope / 2);
    for (int n = 0; n < kScope; n += 2)
    {
        const auto d = scopeDot(scopeL[n], scopeR[n], scale, S);
        // Mid is subtracted because screen y grows downwards.
        dots.addWithoutMerging({ cx + S * d.x / 2.0f, cy - S * d.y / 2.0f, 1.2f, 1.2f });
    }
    g.fillRectList(dots);
    g.setColour(ink::lcdDim);
    g.setFont(helvetica("Bold", 9.0f));
    g.drawText("M", juce::Rectangle<float>(cx + 4.0f, plot.getY() + 2.0f, 12.0f, 12.0f),
               juce::Justification::centredLeft, false);
    g.drawText("S", juce::Rectangle<float>(plot.getX() + S - 14.0f, cy + 2.0f, 12.0f, 12.0f),
               juce::Justification::centredLeft, false);

    const float ax = plot.getX() + S + 24.0f, aw = plot.getWidth() - S - 24.0f;
    // The top edge is +6 dB and the bottom -36 dB, so 0 dB sits one seventh of the way down.
    auto yv = [&](float v) { return plot.getY() + plot.getHeight() * std::clamp((6.0f - v) / 42.0f, 0.0f, 1.0f); };
    // Three decades from 20 Hz to 20 kHz on a log axis: 200 Hz lands a third of the way across.
    // The inner floor keeps the logarithm finite at zero.
    auto xa = [&](float f) {
        return ax + aw * std::clamp(std::log10(std::max(f, 1e-3f) / 20.0f) / 3.0f, 0.0f, 1.0f);
    };
    g.setColour(ink::grid);
    g.drawRect(juce::Rectangle<float>(ax, plot.getY(), aw, plot.getHeight()), 1.0f);
    const char* labels[3] = { "0", "-12", "-24" };
    // Each seventh is 6 dB, so rows 1, 3 and 5 match yv at 0, -12 and -24, and j / 2 gives label
    // 0, 1 or 2.
    for (int j : { 1, 3, 5 })
    {
        const float y = plot.getY() + plot.getHeight() * static_cast<float>(j) / 7.0f;
        g.setColour(ink::grid);
        g.fillRect(ax, y, aw, 1.0f);
        g.setColour(ink::lcdDim);
        g.setFont(monoFont(9.0f));
        g.drawText(labels[j / 2], juce::Rectangle<float>(ax + aw - 30.0f, y - 12.0f, 28.0f, 11.0f),
                   juce::Justification::centredRight, false);
    }
    juce::Path curve;
    for (int i = 0; i < kDisplayBands; ++i)
    {
        // Points are spaced evenly by index, not through xa, so they line up with the crossover
        // lines only if the bands are log spaced over the same range.
        const juce::Point<float> p(ax + aw * static_cast<float>(i) / 159.0f, yv(sideMinusMid[i]));
        if (i == 0)
            curve.startNewSubPath(p);
        else
            curve.lineTo(p);
    }
    g.setColour(ink::side);
    g.strokePath(curve, juce::PathStrokeType(1.6f));
    if (st.mono > 20.5f)
    {
        // Drawn after the curve, with low alpha so the trace shows through.
        g.setColour(ink::curve.withAlpha(static_cast<juce::uint8>(0x26)));
        g.fillRect(ax, plot.getY(), xa(st.mono) - ax, plot.getHeight());
    }
    g.setColour(ink::curve);
    g.fillRect(xa(st.x1), plot.getY(), 1.0f, plot.getHeight());
    g.fillRect(xa(st.x2), plot.getY(), 1.0f, plot.getHeight());
    g.setColour(ink::lcd);
    g.setFont(helvetica("Bold", 9.6f));
    g.drawText("SIDE AGAINST MID, dB",
               juce::Rectangle<float>(ax + 6.0f, plot.getY() + 6.0f, std::max(aw - 12.0f, 0.0f),
                                      std::max(plot.getHeight() - 12.0f, 0.0f)),
               juce::Justification::topLeft, false);

    // Below zero the side outweighs the mid, so the line changes colour.
    g.setColour(readings.correlation < 0.0f ? ink::cut : ink::lcd);
    g.setFont(monoFont(10.4f));
    g.drawText(stereoLine(readings.correlation, st),
               juce::Rectangle<float>(strip.getX(), strip.getY(), strip.getWidth(), 14.0f),
               juce::Justification::centredLeft, false);
    drawNotes(g, column, 5);
}

} // namespace lt::ui
