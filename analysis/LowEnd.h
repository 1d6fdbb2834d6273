#pragma once

#include "analysis/Analysis.h"

namespace lt
{

// Whether a band is where the kick and the bass live: one of their
// fundamentals' bands (31.5 to 125 Hz) carrying the low end's energy, within
// 6 dB of the loudest of those bands. Side above them, or on a band far
// quieter, is the bass's harmonics, pads, reverbs or noise, not moving bass.
bool lowEndBand(const Analysis& a, int band) noexcept;

} // namespace lt
