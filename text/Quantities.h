#pragma once
// One text form per kind of quantity (frequency, time, level, loudness),
// used by the parameter texts, the solver's notes, the guide, every page and
// the reports, so that one value never reads two ways. The floor under every
// other: it reads nothing of the program.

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

// The span most released tracks of a kind sit in, the one form every page and
// report prints it in: "typical -1.5 to +1.5 dB", "typical -23.0 to -14.0 dB".
// A span around a centre that is not the figure's own zero says so after it
// (" around the Ambient estimate"); that is the caller's to add.
juce::String typicalRangeText(float lo, float hi, const juce::String& unit);
juce::String typicalRangeText(float lo, float hi, const juce::String& unit, bool signedValues);

// The most limiting on the loud parts and when, in song time: "max 3.4 at
// 1:27"; without a time when it is 0.05 dB or less ("max 0.0"). Beside an
// average, the average is named too (see averageLimitingText).
juce::String limitingMostText(float mostDb, float songSeconds);

// The average limiting on the loud parts, named: "1.3 dB average limiting".
juce::String averageLimitingText(float averageDb);

// A share or a match as a whole percentage (halves to even), one blank
// before the sign: "51 %".
juce::String percentText(float fraction);

// A number with a fixed count of decimals: nearest decimal, exact halves to even.
juce::String fixed(double value, int decimals);

// Whether a level in dB stands past an edge as one decimal shows them both
// (high: above it; else below it). A level that reads as its edge is not past it.
bool pastAsShown(float level, float edge, bool high);

} // namespace lt
