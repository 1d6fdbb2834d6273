#pragma once
// The loud excerpt the solver renders instead of the whole track.

#include "analysis/Capture.h"

namespace lt
{

struct Analysis;

namespace detail
{
// The excerpt of a capture for windows given in seconds: the first window,
// joined to the second (if any) with a short linear crossfade. A full copy
// when the windows do not leave more than a second of the capture over.
Capture excerptOfWindows(const Capture& capture, float start, float length, float start2, float length2);
} // namespace detail

} // namespace lt
