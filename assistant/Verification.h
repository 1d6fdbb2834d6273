#pragma once
// The sentence a whole-track verification writes into the loudness finding.

#include "solver/Plan.h"

namespace lt
{

// wholeTrack: the whole track was heard (else "everything heard" is named).
juce::String verifiedSentence(const VerifyResult& verify, const SolveSettings& settings, bool wholeTrack);

} // namespace lt
