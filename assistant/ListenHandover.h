#pragma once
// Turning an ended LISTEN capture into the heard mix: the leading digital
// silence is cut and one sentence says why and where the capture stopped.

#include "analysis/Capture.h"

#include <juce_core/juce_core.h>

namespace lt
{

// A sample counts as signal from this magnitude on.
inline constexpr float kCaptureSilence = 0.000001f;

// Drops the samples before the first one at or above the silence threshold
// in either channel. A capture silent throughout is left as it is.
void trimLeadingSilence(Capture& capture);

// Why the capture stopped: reason 1 transport stopped, 2 transport jumped,
// 3 five seconds of silence, 4 the length limit; anything else counts as
// stopped by hand. stopSeconds is the length the audio thread recorded,
// heardSeconds the length handed over after the trim.
juce::String listenStopSentence(int reason, float stopSeconds, double heardSeconds);

} // namespace lt
