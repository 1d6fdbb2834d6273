#pragma once
// Words the guide, the problems, the diagnosis and the pages share: the names
// of the six tonal regions, and the advice for a ring's notch.

#include "text/Quantities.h"

#include <juce_core/juce_core.h>

namespace lt
{

// The deepest notch advised for one ring, dB: deeper than this a narrow cut
// leaves a hole of its own that is heard.
inline constexpr float kRingNotchMostDb = 12.0f;

// The notch (dB) that takes a ring standing `excess` dB over its
// surroundings level with them: its printed height, at most
// kRingNotchMostDb. A ring is cured once it no longer sticks out, which is
// often less; the advice says so.
float ringNotchDb(float excess);

// The notch advised for a ring, as a clause: "a narrow cut of up to 8.3 dB
// takes it level with its surroundings; listen while you cut and stop where
// it no longer sticks out (often 3-6 dB)".
juce::String ringNotchAdvice(float excess);

// What precedes a notch for a ring that may be a note of the music
// (ringMayBeNote).
inline constexpr const char* kListenFirst =
    "Listen first: it may be a note of the music (the bass or a drone) rather than a resonance; if it is, leave it. ";

// Display names of the six tonal regions, in region order.
inline constexpr const char* kRegionNames[6] = { "SUB", "BASS", "LOW MID", "MID", "PRESENCE", "AIR" };

// A tonal region as a sentence names it, in words and by its frequencies:
// "the mids, 500 Hz - 2.00 kHz" (the panel's short names read as the mid and
// side channels in a sentence); `leading` capitalises it to open a sentence.
juce::String regionWords(int region, bool leading = false);

// The same region in words alone: "the mids".
juce::String regionName(int region);

} // namespace lt
