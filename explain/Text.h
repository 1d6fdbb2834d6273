#pragma once
// Shared text helpers for frequencies, times and region names.

#include <juce_core/juce_core.h>

namespace lt
{

// Frequency as text: "12.0 kHz", "2.50 kHz", "440 Hz", "20.0 Hz".
juce::String formatHz(float hz);

// Time as minutes and two-digit seconds ("1:05"); empty for a negative time.
juce::String timeText(float seconds);

// Display names of the six tonal regions, in region order.
inline constexpr const char* kRegionNames[6] = { "SUB", "BASS", "LOW MID", "MID", "PRESENCE", "AIR" };

// A number with a fixed count of decimals: nearest decimal, exact halves to even.
juce::String fixed(double value, int decimals);

} // namespace lt
