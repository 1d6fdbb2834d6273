#pragma once
// Shared text helpers: one text form per kind of quantity (frequency, time,
// level, loudness), used by every page, the guide, the notes and the reports,
// so that one value never reads two ways; and the region names.

#include <juce_core/juce_core.h>

namespace lt
{

// Frequency as text: "12.0 kHz", "2.50 kHz", "440 Hz", "20.0 Hz".
juce::String formatHz(float hz);

// A band between two frequencies: "20-30 Hz", "500 Hz - 2.00 kHz", "2.50-4.00 kHz".
// Ends that share a unit share its form too (the upper end's: "20-30 Hz", never
// "20.0 Hz - 30 Hz") and the unit is written once.
juce::String hzRangeText(float lo, float hi);

// Time as minutes and two-digit seconds ("1:05"); empty for a negative time.
juce::String timeText(float seconds);

// A short time in ms: one decimal under 9.95 ms, whole milliseconds from there
// (halves to the even neighbour): "1.5 ms", "98 ms".
juce::String msText(float ms);

// A number with one decimal, never "-0.0": "-9.0", "0.0", "12.5".
juce::String oneDecimalText(float v);

// A whole number, halves to the even neighbour: "98", "-3".
juce::String wholeText(float v);

// A level change in dB, signed: "+2.0 dB", "0.0 dB", "-3.1 dB" ("+" from 0.05 up,
// never "-0.0").
juce::String signedDbText(float db);

// A level or an amount in dB as it stands: "-18.0 dB", "3.1 dB".
juce::String dbText(float db);

// Integrated, short-term or momentary loudness: "-13.0 LUFS".
juce::String lufsText(float lufs);

// A true peak: "-1.0 dBTP".
juce::String dbtpText(float dbtp);

// A figure as its unit prints it, without the unit: a change or distance in
// dB signed ("+2.2", "0.0", "-3.1"), LUFS, LU, dBTP and other units with one
// decimal, a frequency as formatHz's number, no unit with two decimals.
juce::String numberText(float x, const juce::String& unit);

// The same with its unit, one blank apart: "+2.2 dB", "-13.0 LUFS", "250 Hz",
// "0.55" (no unit).
juce::String valueText(float x, const juce::String& unit);

// A range of one quantity, the one form every page prints: both ends as
// numberText, " to " between them, the unit once: "-2.2 to +2.2 dB",
// "-13.4 to -10.9 LUFS", "0.17 to 0.77". With signedValues false a dB range
// of a level or a ratio prints plain: "8.0 to 11.0 dB".
juce::String rangeText(float lo, float hi, const juce::String& unit);
juce::String rangeText(float lo, float hi, const juce::String& unit, bool signedValues);

// The most limiting on the loud parts and when, in song time: "max 3.4 at
// 1:27"; without a time when it is 0.05 dB or less ("max 0.0"). Beside an
// average, the average is named too (see averageLimitingText).
juce::String limitingMostText(float mostDb, float songSeconds);

// The average limiting on the loud parts, named: "1.3 dB average limiting".
juce::String averageLimitingText(float averageDb);

// A share or a match as a whole percentage (halves to even), one blank
// before the sign: "51 %".
juce::String percentText(float fraction);

// Display names of the six tonal regions, in region order.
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

// A ring that may be a note of the music rather than a resonance: low (under
// 500 Hz, where the bass and drones sit), there in at least half of the loud
// parts and in tune (within 15 cents of a note of A = 440 Hz).
bool ringMayBeNote(float hz, float presence);

// What precedes a notch for such a ring.
inline constexpr const char* kListenFirst =
    "Listen first: it may be a note of the music (the bass or a drone) rather than a resonance; if it is, leave it. ";

inline constexpr const char* kRegionNames[6] = { "SUB", "BASS", "LOW MID", "MID", "PRESENCE", "AIR" };

// A tonal region as a sentence names it, in words and by its frequencies:
// "the mids, 500 Hz - 2.00 kHz" (the panel's short names read as the mid and
// side channels in a sentence); `leading` capitalises it to open a sentence.
juce::String regionWords(int region, bool leading = false);

// The same region in words alone: "the mids".
juce::String regionName(int region);

// A number with a fixed count of decimals: nearest decimal, exact halves to even.
juce::String fixed(double value, int decimals);

// Whether a level in dB stands past an edge as one decimal shows them both
// (high: above it; else below it). A level that reads as its edge is not past it.
bool pastAsShown(float level, float edge, bool high);

} // namespace lt
