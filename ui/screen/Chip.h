#pragma once
// The option chip of the Sculptor and analysis pages: a small rounded key
// that is lit (amber) when its option is the one in use.

#include <juce_graphics/juce_graphics.h>

namespace lt::ui
{

void drawChip(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, bool on);

// The width of a chip for its text (Bold 8.8 letter-spaced, 7 px each side).
float optionChipWidth(const juce::String& text);

} // namespace lt::ui
