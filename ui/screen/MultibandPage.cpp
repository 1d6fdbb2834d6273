// The Multiband page: the live spectrum split at the two crossovers, each
// band's gain reduction hanging from the top, its name, ratio and reduction,
// the settings rows and the notes.

#include "ui/screen/ModulePages.h"
#include "ui/screen/Screen.h"

#include "ui/Look.h"

#include "text/Quantities.h"

#include <algorithm>

namespace lt::ui
{
namespace
{
const char* const kMbNames[3] = { "LOW", "MID", "HIGH" };
}

// The reading holds reduction as a positive dB figure, so it is negated for display: 3 dB of
// reduction goes to signedDbText as -3.
juce::String mbFigure(float ratio, float gr)
{
    // A ratio within 0.001 of 1:1 counts as no compression, so only the ratio is shown, and it is
    // drawn as exactly 1.
    if (ratio <= 1.001f)
        return valueText("mb_lo_rat", 1.0f);
    return valueText("mb_lo_rat", ratio) + "  " + lt::signedDbText(-gr);
}

juce::String mbRow(int band, const lt::MbBand& b)
{
    // Padding the name to five characters keeps the columns of the three rows aligned, because the
    // page draws them in a monospaced font. The clamp guards only the name lookup.
    return padRight(kMbNames[std::clamp(band, 0, 2)], 5) + " thr " + valueText("mb_lo_thr", b.thr) + "  "
           + valueText("mb_lo_rat", b.rat) + "  att " + valueText("mb_lo_att", b.att) + "  rel "
           + valueText("mb_lo_rel", b.rel) + "  gain " + valueText("mb_lo_g", b.g);
}

float mbBarHeight(float gr, float plotHeight) noexcept
{
    // Full scale is 12 dB and reaches half the plot. On a plot 200 high, 6 dB gives 200 * 0.5 *
    // 0.5 = 50, and 12 dB or more stays at 100. A negative reading gives no bar.
    return plotHeight * 0.5f * std::clamp(gr / 12.0f, 0.0f, 1.0f);
}

void Screen::pageMultiband(juce::Graphics& g)
{
    drawFrame(g, "MULTIBAND", "Linkwitz-Riley, phase-coherent");
    drawFreqGrid(g, false, 15.0f);
    juce::Path line;
    drawSpectrumLine(g, &line);
    // The fill closes a copy along the plot's bottom edge. The line itself stays open, so the
    // stroke below does not outline the bottom and sides.
    juce::Path area(line);
    area.lineTo(plot.getRight(), plot.getBottom());
    area.lineTo(plot.getX(), plot.getBottom());
    area.closeSubPath();
    g.setColour(ink::traceDim.withAlpha(static_cast<juce::uint8>(0x1a)));
    g.fillPath(area);
    g.setColour(ink::traceDim);
    g.strokePath(line, juce::PathStrokeType(1.0f));

    const lt::MbP& mb = params.mb;
    // Four edges bound three bands: band k runs from e[k] to e[k + 1]. The widths stay positive
    // only while x1 lies below x2.
    const float e[4] = { plot.getX(), freqX(plot, mb.x1), freqX(plot, mb.x2), plot.getRight() };
    for (int k = 0; k < 3; ++k)
    {
        const float gr = readings.mbGr[k];
        const float wk = e[k + 1] - e[k];
        g.setColour(ink::cut.withAlpha(static_cast<juce::uint8>(0x66)));
        g.fillRect(e[k] + 2.0f, plot.getY(), wk - 4.0f, mbBarHeight(gr, plot.getHeight()));
        const bool selected = k == selectedBand;
        if (selected)
        {
            g.setColour(ink::curve.withAlpha(static_cast<juce::uint8>(0x14)));
            g.fillRect(e[k], plot.getY(), wk, plot.getHeight());
        }
        g.setColour(selected ? ink::lcdAmber : ink::lcd);
        g.setFont(helvetica("Bold", 10.4f));
        g.drawText(kMbNames[k], juce::Rectangle<float>(e[k], plot.getBottom() - 34.0f, wk, 14.0f),
                   juce::Justification::centred, false);
        g.setColour(ink::lcdDim);
        g.setFont(monoFont(9.6f));
        g.drawText(mbFigure(mb.band[k].rat, gr), juce::Rectangle<float>(e[k], plot.getBottom() - 22.0f, wk, 12.0f),
                   juce::Justification::centred, false);
    }
    // The crossover lines are drawn after the loop, so neither the bars nor the selected band's
    // tint covers them.
    g.setColour(ink::curve);
    g.fillRect(e[1], plot.getY(), 1.5f, plot.getHeight());
    g.fillRect(e[2], plot.getY(), 1.5f, plot.getHeight());

    g.setFont(monoFont(10.4f));
    for (int k = 0; k < 3; ++k)
    {
        g.setColour(k == selectedBand ? ink::lcdAmber : ink::lcd.withAlpha(static_cast<juce::uint8>(0xcc)));
        g.drawText(mbRow(k, mb.band[k]),
                   juce::Rectangle<float>(strip.getX(), strip.getY() + 16.0f * static_cast<float>(k), strip.getWidth(),
                                          14.0f),
                   juce::Justification::centredLeft, false);
    }
    drawNotes(g, column, 3);
}

} // namespace lt::ui
