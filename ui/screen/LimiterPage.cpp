// The Limiter page: the last four seconds of its input and output peaks
// against the ceiling, the gain reduction under them, its statistics and
// settings, the adaptive release explained, the HOLD QUALITY key and the notes.

#include "ui/screen/ModulePages.h"
#include "ui/screen/ProcessorFeed.h"
#include "ui/screen/Screen.h"

#include "ui/Look.h"

#include "text/Quantities.h"

#include <algorithm>
#include <cmath>

namespace lt::ui
{

// The delta notice takes precedence over the latency. The latency is the look-ahead plus, unless
// fast is set, ispDelay: 240 and 24 samples at 48 kHz give 5.5 ms, or 5 ms when fast. An unknown
// rate shows dashes, which also keeps a zero rate out of the division.
juce::String limiterRightText(bool delta, int lookSamples, int ispDelay, bool fast, double sampleRate)
{
    if (delta)
        return "DELTA: playing only what the limiter takes away";
    if (!rateKnown(sampleRate))
        return "true peak, 8x detection, -- ms latency";
    const double ms = static_cast<double>(lookSamples + (fast ? 0 : ispDelay)) * 1000.0 / sampleRate;
    return "true peak, 8x detection, " + lt::msText(static_cast<float>(ms)) + " latency";
}

// Average and maximum come from a pass over the ring; neither depends on the order of the values,
// so the write position is not needed. Without a ring both read 0, while the figures for now and
// held still come from the arguments.
juce::String limiterStats(float grNow, const lt::dsp::MeterRing* gr, float held)
{
    double sum = 0.0, mx = 0.0;
    if (gr != nullptr)
        for (const auto& v : gr->values)
        {
            const double x = v.load(std::memory_order_relaxed);
            sum += x;
            mx = std::max(mx, x);
        }
    // The divisor is fixed, so the average holds only for a ring of 400 values. A change of the
    // ring's length or pace must be carried over to this number and to the "last 4 s" text.
    return "now " + lt::dbText(grNow) + "   average " + lt::dbText(static_cast<float>(sum / 400.0)) + "   max "
           + lt::dbText(static_cast<float>(mx)) + "   held " + lt::dbText(held) + "  (last 4 s)";
}

// Values go through valueText with their parameter ids, as the ceiling in the page's legend does,
// so the ceiling reads alike in both places.
juce::String limiterSettings(const lt::LiP& li)
{
    return "gain " + valueText("li_gain", li.gain) + "   ceiling " + valueText("li_ceil", li.ceil) + "   release "
           + valueText("li_rel", li.rel) + "   adaptive " + valueText("li_adapt", li.adapt) + "   look-ahead "
           + valueText("li_look", li.look) + "   link " + valueText("li_link", li.link);
}

// Maps -24 to +12 dB onto the upper 58 % of the plot, with -24 at y0 and +12 at the top. On a plot
// 200 px high starting at 0, a ceiling of -1 dB is 23/36 of the way up 116 px, so y is about 41.9.
// A ceiling outside the range is held at the graph's edge.
float limiterCeilingY(juce::Rectangle<float> plot, float ceil) noexcept
{
    const float h1 = 0.58f * plot.getHeight(), y0 = plot.getY() + h1;
    return y0 - h1 * std::clamp((ceil + 24.0f) / 36.0f, 0.0f, 1.0f);
}

// Paints from back to front: the scale, the input and output traces, the ceiling, the reduction,
// then the legend over them and the texts in the strip below. The numbers come from readings and
// the settings from params, and a missing ring just leaves its trace out.
void Screen::pageLimiter(juce::Graphics& g)
{
    const lt::LiP& li = params.li;
    drawFrame(g, "LIMITER",
              limiterRightText(readings.monitorDelta, readings.lookSamples, readings.ispDelay, readings.fast,
                               readings.sampleRate));
    // The same split as in limiterCeilingY; if the two differ, the ceiling line no longer fits the
    // scale.
    const float h1 = 0.58f * plot.getHeight(), y0 = plot.getY() + h1;
    const juce::Rectangle<float> levels(plot.getX(), plot.getY(), plot.getWidth(), h1);
    // The reduction graph takes what is left under the level graph, less a gap of 18 px.
    const juce::Rectangle<float> grArea(plot.getX(), y0 + 18.0f, plot.getWidth(), plot.getBottom() - y0 - 18.0f);

    g.setFont(monoFont(9.6f));
    // The label's box is centred on the line and ends 6 px left of the plot.
    auto scaleLine = [&](float y, juce::Colour c, const char* label) {
        g.setColour(c);
        g.fillRect(plot.getX(), y, plot.getWidth(), 1.0f);
        g.setColour(ink::lcdDim);
        g.drawText(label, juce::Rectangle<float>(plot.getX() - 40.0f, y - 6.0f, 34.0f, 12.0f),
                   juce::Justification::centredRight, false);
    };
    // The 36 dB range makes a third of the height worth 12 dB. These labels, the limits given to
    // history below and limiterCeilingY must keep to the same range.
    scaleLine(y0, ink::grid, "-24");
    scaleLine(y0 - h1 / 3.0f, ink::grid, "-12");
    scaleLine(y0 - 2.0f * h1 / 3.0f, ink::gridStrong, "0");
    scaleLine(y0 - h1, ink::grid, "+12");

    if (readings.limIn != nullptr)
        history(g, *readings.limIn, levels, -24.0f, 12.0f, ink::traceDim, false, false);
    // Drawn after the input so that the output trace lies on top where the two overlap.
    if (readings.limOut != nullptr)
        history(g, *readings.limOut, levels, -24.0f, 12.0f, ink::trace, false, true);
    g.setColour(ink::curve);
    g.fillRect(plot.getX(), limiterCeilingY(plot, li.ceil), plot.getWidth(), 1.5f);
    g.setColour(ink::grid);
    g.fillRect(plot.getX(), y0 + 18.0f, plot.getWidth(), 1.0f);
    if (readings.limGr != nullptr)
        history(g, *readings.limGr, grArea, 0.0f, 12.0f, ink::cut, true, true);
    g.setColour(ink::lcdDim);
    g.setFont(monoFont(9.6f));
    // Half the height stands for 6 dB and the bottom for 12 dB, matching the 0 to 12 range the
    // reduction is drawn with.
    g.drawText("-6", juce::Rectangle<float>(plot.getX() - 40.0f, grArea.getY() + grArea.getHeight() * 0.5f - 6.0f, 34.0f, 12.0f),
               juce::Justification::centredRight, false);
    g.drawText("-12", juce::Rectangle<float>(plot.getX() - 40.0f, grArea.getBottom() - 6.0f, 34.0f, 12.0f),
               juce::Justification::centredRight, false);

    const float u = plot.getX() + 8.0f, v = plot.getY() + 6.0f;
    // A backing of about 85 % opacity keeps the legend readable where traces run behind it.
    g.setColour(ink::screen.withAlpha(static_cast<juce::uint8>(0xd9)));
    g.fillRect(u - 4.0f, v - 2.0f, 408.0f, 20.0f);
    g.setFont(helvetica("Bold", 9.6f));
    struct Entry
    {
        float dx;
        juce::Colour colour;
        juce::String text;
        float width;
    };
    // The widths make all the text boxes end 400 px right of u, inside the backing: 120 + 18 + 262
    // for OUT, 284 + 18 + 98 for REDUCTION. The boxes overlap, so it is dx alone that keeps the
    // entries apart, and a longer text may need the later ones moved.
    const Entry entries[4] = { { 0.0f, ink::traceDim, "IN (AFTER GAIN)", 382.0f },
                               { 120.0f, ink::trace, "OUT", 262.0f },
                               { 174.0f, ink::curve, "CEILING " + valueText("li_ceil", li.ceil), 208.0f },
                               { 284.0f, ink::cut, "REDUCTION", 98.0f } };
    for (const Entry& e : entries)
    {
        g.setColour(e.colour);
        g.fillRect(u + e.dx, v + 7.0f, 14.0f, 2.0f);
        g.setColour(ink::lcd.withAlpha(static_cast<juce::uint8>(0xd9)));
        g.drawText(e.text, juce::Rectangle<float>(u + e.dx + 18.0f, v, e.width, 16.0f),
                   juce::Justification::centredLeft, false);
    }

    g.setColour(ink::lcd);
    g.setFont(monoFont(12.0f));
    g.drawText(limiterStats(readings.grNow, readings.limGr, readings.releaseNow),
               juce::Rectangle<float>(strip.getX(), strip.getY(), strip.getWidth(), 16.0f),
               juce::Justification::centredLeft, false);
    g.setColour(ink::lcdDim);
    g.setFont(monoFont(10.4f));
    g.drawText(limiterSettings(li), juce::Rectangle<float>(strip.getX(), strip.getY() + 20.0f, strip.getWidth(), 14.0f),
               juce::Justification::centredLeft, false);
    g.setFont(helvetica("Medium", 10.4f));
    // The paragraph leaves 140 px free on the right for the HOLD QUALITY key. The size is held at
    // 0 so that a small strip cannot produce a negative rectangle.
    drawLines(g, "Adaptive release: short peaks let go fast, back to the reduction the music holds; that held part "
                     "lets go slowly, so dense passages do not pump. \"held\" above is that slow part. The TARGET knob sets the "
                     "loudness LISTEN aims for.",
              juce::Rectangle<float>(strip.getX(), strip.getY() + 40.0f, std::max(0.0f, strip.getWidth() - 140.0f),
                                     std::max(0.0f, strip.getHeight() - 40.0f)),
              juce::Justification::topLeft, 4);

    // The key fills the width the paragraph left free. Its rectangle is kept in a member, so it is
    // renewed at each paint and follows the layout. Without a processor the state comes from the
    // readings instead.
    holdQualityArea = { strip.getRight() - 140.0f, strip.getY() + 42.0f, 140.0f, 22.0f };
    // Read at paint, so a click on the key shows at once.
    const bool hold = processor != nullptr ? holdQualityOf(*processor) : readings.holdQuality;
    g.setColour(hold ? ink::lcdAmber.withAlpha(static_cast<juce::uint8>(0x2e)) : ink::grid);
    g.fillRoundedRectangle(holdQualityArea, 3.0f);
    g.setColour(hold ? ink::lcdAmber : ink::lcdDim);
    g.drawRoundedRectangle(holdQualityArea, 3.0f, 1.0f);
    g.setFont(helvetica("Bold", 9.6f));
    drawTracked(g, hold ? "HOLD QUALITY  ON" : "HOLD QUALITY  OFF", holdQualityArea, juce::Justification::centred,
                0.08f);
    drawNotes(g, column, 7);
}

} // namespace lt::ui
