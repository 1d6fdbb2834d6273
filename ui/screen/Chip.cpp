/*
 * Draws an option key in its lit or unlit colours and works out how wide it must be, both with the
 * same font and letter spacing.
 */
#include "ui/screen/Chip.h"

#include "ui/Look.h"

#include <algorithm>

namespace lt::ui
{

void drawChip(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, bool on)
{
    g.setColour(on ? ink::lcdAmber.withAlpha(static_cast<juce::uint8>(0x29))
                   : ink::grid.withAlpha(static_cast<juce::uint8>(0x99)));
    g.fillRoundedRectangle(area, 3.0f);
    g.setColour(on ? ink::lcdAmber : ink::gridStrong);
    g.drawRoundedRectangle(area.getX() + 0.5f, area.getY() + 0.5f, std::max(area.getWidth() - 1.0f, 0.0f),
                           std::max(area.getHeight() - 1.0f, 0.0f), 3.0f, 1.0f);
    g.setColour(on ? ink::lcdAmber : ink::lcd.withAlpha(static_cast<juce::uint8>(0xb2)));
    g.setFont(helvetica("Bold", 8.8f));
    drawTracked(g, text, area, juce::Justification::centred, 0.08f);
}

float optionChipWidth(const juce::String& text)
{
    // Tracking of 0.08 at size 8.8 is 0.704 px per character, so these numbers must change
    // together with the font and tracking in drawChip.
    return textWidth(helvetica("Bold", 8.8f), text) + 0.704f * static_cast<float>(text.length()) + 14.0f;
}

} // namespace lt::ui
