#pragma once
// Two quick spectral measurements of a capture for the solver: third-octave
// band levels and how far narrow peaks stand above their surroundings. Both
// use one long-term spectrum over every frame (hop of half a frame).

#include "analysis/Capture.h"

namespace lt
{

// One level in dB per kBandHz band (31 values); -100 everywhere when the
// capture is shorter than one frame or its sample rate is not a positive number.
void bandLevels(const Capture& capture, float* out);

// For each of the n frequencies, the peak's power in dB over the logarithmic
// mean of the surrounding whole tone; 0 when the capture is shorter than one
// frame or its sample rate is not a positive number. n may be 0.
void excessAt(const Capture& capture, const float* hz, int n, float* out);

} // namespace lt
