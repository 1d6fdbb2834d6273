#pragma once
// The loud excerpt the solver renders instead of the whole track.

#include "analysis/Analysis.h"
#include "analysis/Capture.h"

namespace lt
{

// The loudest part of a capture as the analysis found it: its first window,
// joined to its second window (if any) with a short linear crossfade. A full
// copy of the capture when the windows leave no more than a second over.
Capture excerptOf(const Capture& capture, const Analysis& analysis);

} // namespace lt
