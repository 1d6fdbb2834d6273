#pragma once
// The loudness decision in plain sentences, the generic plan used before
// anything has been measured, and the small text helpers they share.

#include "solver/Plan.h"

#include <vector>

namespace lt
{

// The GAIN at its +24 dB end stop with the master landing 0.5 LU or more
// under the target: held short of it by the GAIN's range, not by a choice.
inline bool gainAtEndStop(float gain, float targetLufs, float landedLufs)
{
    return gain >= 23.9f && targetLufs - landedLufs >= 0.5f;
}

// Why the clipper takes more than its style's amount (was -> now, dB): what
// was raised, why, and what it does.
juce::String clipperRaisedText(float was, float now);

// The loudness finding of a gain result; sourceLufs is the input mix's
// integrated loudness.
Finding loudnessFinding(const LiP& li, const GainResult& result, const SolveSettings& settings, float sourceLufs);

// Replaces the loudness lines of a note list (every note with loud set) with
// a fresh set for this gain result.
void loudnessNotes(std::vector<Note>& notes, const LiP& li, const GainResult& result, const SolveSettings& settings,
                   float sourceLufs);

// What going past a HOLD QUALITY stop would do, after "going further would ":
// "take 3.1 dB of average limiting on the loud parts, over the 2.5 dB the
// style allows".
juce::String holdStopText(HoldStop by, float value, float bound);

// The Limiter's settings in one line ("release 168 ms, adaptive 80 %, ...").
juce::String limiterLine(const LiP& li);

// The Limiter's explanation while it is on: the GAIN in force (li.gain), where
// it lands the master (landedLufs; -70 or lower: the target is named instead)
// and, when HOLD QUALITY held it back, how far under the target, then its
// character from the genre and the style. The solve writes it from the
// excerpt's landing; the assistant writes it again whenever the GAIN or the
// landing in force changes (a gain job, a whole-track verification).
juce::String limiterExplanation(const LiP& li, float landedLufs, bool heldBack, float targetLufs,
                                const SolveSettings& settings);

// The move a finding's correction makes, as the parameters hold it now:
// "Broad bell +1.0 dB at 160 Hz, Q 0.8", "Dynamic cut up to -2.5 dB at 1.20
// kHz, Q 8.0", "Mono below 112 Hz", "Gentle low-pass at 19.0 kHz". Empty for
// a Repair band that is off and for the kinds whose move is not one setting
// of these (subsonic, the dynamics, colour, loudness).
juce::String moveText(Kind kind, int slot, const AllP& p);

// A signed dB figure: "+6.3 dB", "0.0 dB", "-2.0 dB".
juce::String dbs(float db);

// A number with one decimal ("-9.0"); never "-0.0".
juce::String fmt1(float v);

// A true peak in dBTP with one decimal ("-1.0"), except that a peak over the
// ceiling never reads as the ceiling or under it: it then takes two decimals
// rounded up ("-0.99" for -0.994 against a -1.0 dBTP ceiling).
juce::String truePeakText(float peakDb, float ceilingDb);

// The text with its first character in upper case.
juce::String upperFirst(const juce::String& s);

// The recipe names of the set bits, lower case, joined with ", ".
juce::String recipeList(unsigned mask);

// The plan applied before anything has been measured: only the Limiter (and
// the Sculptor when the user has it on), at a gain estimated from the level
// playing now.
Plan genericPlan(const SolveSettings& settings);

} // namespace lt
