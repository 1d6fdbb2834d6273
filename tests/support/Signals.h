#pragma once
// Synthetic test signals for the measurements.

#include "analysis/Capture.h"

#include <cstdint>
#include <vector>

namespace lt::test
{

// A capture of n samples per channel at rate fs, both channels silent.
Capture silence(double fs, double seconds);

// Adds a sine of amplitude a (peak) at f Hz to the chosen channels,
// optionally only from t0 to t1 seconds (t1 < 0: to the end).
void addSine(Capture& c, double f, double a, bool left = true, bool right = true, double t0 = 0.0, double t1 = -1.0,
             double phase = 0.0);

// Adds uniform white noise of the given peak amplitude; independent channels
// unless same is set.
void addNoise(Capture& c, double amplitude, std::uint32_t seed, bool same = false, double t0 = 0.0, double t1 = -1.0);

// Multiplies the channels by a gain in dB from t0 to t1 seconds.
void scaleDb(Capture& c, double db, double t0, double t1);

// A synthetic kick (pitch falling from f0 + sweep to f0, exponential decay)
// added at every beat of the tempo whose index modulo every is 0.
void addKicks(Capture& c, double bpm, double f0, double amplitude, int every = 1, double start = 0.0, double end = -1.0);

// Frequency of FFT bin k for a frame of z points.
inline double binHz(int k, int z, double fs)
{
    return k * fs / z;
}

} // namespace lt::test
