// The Clipper page: how much was shaved off the peaks over the last four
// seconds, a caption, the explanation and the notes.

#include "ui/screen/ModulePages.h"
#include "ui/screen/Screen.h"

#include "ui/Look.h"

#include <algorithm>
#include <cmath>

namespace lt::ui
{

juce::String clipperRightText(float ceil)
{
    return "oversampled soft clip, ceiling " + valueText("cl_ceil", ceil) + ", before the limiter";
}

// The upper 60 % of the plot holds the history and its caption, and the explanation starts 14 px
// below. The factor 0.6 is repeated in each rectangle, so a change has to be made in all of them.
void Screen::pageClipper(juce::Graphics& g)
{
    drawFrame(g, "CLIPPER", clipperRightText(params.cl.ceil));
    const juce::Rectangle<float> hb(plot.getX(), plot.getY(), plot.getWidth(), 0.6f * plot.getHeight());
    g.setColour(ink::grid);
    g.drawRect(hb, 1.0f);
    // Without a depth history the frame and caption still appear, around an empty box. The 0 to 6
    // range here has to agree with the one the caption states.
    if (readings.clipDepth != nullptr)
        history(g, *readings.clipDepth, hb, 0.0f, 6.0f, ink::cut, true, true);
    g.setColour(ink::lcd);
    g.setFont(helvetica("Bold", 10.0f));
    g.drawText("SHAVED OFF THE PEAKS, 0 to 6 dB, last 4 s",
               juce::Rectangle<float>(plot.getX() + 6.0f, plot.getY() + 6.0f, std::max(plot.getWidth() - 12.0f, 0.0f),
                                      std::max(0.6f * plot.getHeight() - 12.0f, 0.0f)),
               juce::Justification::bottomLeft, false);
    g.setColour(ink::lcdDim);
    g.setFont(helvetica("Medium", 10.4f));
    drawLines(g, "On loud targets a clipper takes the few drum peaks that stand above the rest before the limiter "
                     "sees them. A short clip on a transient is usually less audible than the limiter pulling the "
                     "whole mix down for it.",
              juce::Rectangle<float>(plot.getX(), plot.getY() + 0.6f * plot.getHeight() + 14.0f, plot.getWidth(), 60.0f),
              juce::Justification::topLeft, 3);
    drawNotes(g, column, 6);
}

} // namespace lt::ui
