#pragma once
// What the CONTROLS section's eight knobs and two untitled windows control on
// each module page and band: one table, as data.

#include <juce_core/juce_core.h>

#include <array>

namespace lt::ui
{

struct Binding
{
    // Slots 0..7 are the knobs a0..a7, slot 8 is winA, slot 9 winB; an empty id binds nothing.
    std::array<juce::String, 10> ids;
    // The names on the band keys, left to right; empty when the page has no bands.
    juce::StringArray bands;
};

// The binding of a module page (0..8) and band; the band is limited to the
// module's bands. Any other module binds nothing.
Binding bindingFor(int module, int band);

// "CHANNEL" -> "Channel", "BAND 3" -> "Band 3", "HP" -> "Hp".
juce::String capitalised(const juce::String& label);

} // namespace lt::ui
