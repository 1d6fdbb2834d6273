#pragma once
// The whole-track measurement of a capture.

#include "analysis/Analysis.h"
#include "analysis/Capture.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace lt
{

// Measures a capture. progress, when set, is called with the fraction done
// at 0.15, 0.3, 0.55, 0.65, 0.8 and 1.0; false at any point but the last
// abandons the work and returns a default record. callerFlag is only stored.
// A capture shorter than 3 s, with channels of different lengths, or at a
// rate below kLowestSampleRate gives a record that is not valid. Its phases
// run side by side on a few threads (progress is called on the calling
// thread); threads 1 runs them one after another on the calling thread, with
// the same record. Calls on different captures may run at the same time.
// spanOf, when set to the capture this one was rendered from (same length and
// rate), makes the long-term spectrum, the band distributions and the kick
// measure the parts that are loud in spanOf, and gives the sections spanOf's
// classes (quiet, middle, loud): a master measured over the very stretches
// its mix was, so that a chain levelling the sections does not move a figure
// by choosing other parts of the song.
Analysis analyse(const Capture& capture, bool callerFlag, const std::function<bool(float)>& progress = {},
                 int threads = 0, const Capture* spanOf = nullptr);

// Why the analysis of a capture read from a file is not valid, as the end of
// a sentence ("it is silent"): too short, silent, or too quiet to measure.
juce::String whyNotMeasured(const Capture& capture, const Analysis& a);

// Whether a capture of this many samples per channel at this rate is long
// enough to measure (3 seconds).
bool longEnoughToMeasure(size_t samples, double fs);

} // namespace lt
