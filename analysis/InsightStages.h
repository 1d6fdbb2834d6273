#pragma once
// The two stages of measureInsight, open for tests and benchmarks: the
// held/hit separation of every STFT frame into band powers, and everything
// built from those band powers (seconds, event detectors, track metrics).

#include "analysis/Insight.h"

#include <cstddef>
#include <vector>

namespace lt
{

// Frame geometry that follows from a capture's length and sample rate.
struct InsightGeometry
{
    int N = 2048;      // FFT size: 4096 above 60 kHz
    int hop = 1024;    // N / 2
    int F = 0;         // frames: (n - N) / hop + 1 (0 when n < N)
    int maxBin = 0;    // bins above it (about 16.5 kHz) are split half and half
};

InsightGeometry insightGeometry(std::size_t n, double sampleRate);

// Bins of each band: a power spectrum reduces to 31 band powers.
struct BandBins
{
    int first[31] = {};
    int last[31] = {};
    float firstWeight[31] = {};  // share of the first bin inside the band
    float lastWeight[31] = {};   // share of the last bin inside the band
    double scale = 0.0;          // 1 / (0.09375 N^2): a sine of amplitude a in the mid reads a^2
};

BandBins makeBandBins(int N, double sampleRate);

// Band power of the power spectrum P (N / 2 + 1 bins).
double bandPower(const BandBins& bins, int band, const float* P);

// Band powers of one frame, indexed by kBandHz band.
struct FrameBands
{
    float centreHeld[31] = {};
    float centreHit[31] = {};
    float sideHeld[31] = {};
    float sideHit[31] = {};
};

// Separates every frame of the capture on `threads` workers (at least 1).
// Returns an empty vector when a worker failed (out of memory).
std::vector<FrameBands> separateFrames(const Capture& capture, const InsightGeometry& geo, const BandBins& bins,
                                       int threads);

// Everything after the separation: frame levels, kick hits, seconds, bass
// notes and the track metrics. `frames` holds geo.F records. Calls progress
// with 0.85 (false cancels) and 1.0.
Insight insightFromFrames(const Capture& capture, const Analysis& analysis, const InsightGeometry& geo,
                          const std::vector<FrameBands>& frames, const InsightProgress& progress);

} // namespace lt
