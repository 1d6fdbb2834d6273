#pragma once
// Small signal routines of the whole-track analysis: a matched Butterworth
// cascade, the third-octave band edges, the periodic Hann window, the
// low/high crest split, the fast detector's level distribution, and which
// samples are sound.

#include "engine/dsp/Filters.h"

#include <array>
#include <cmath>
#include <vector>

namespace lt
{

// Largest sample magnitude the measurements take as sound: 180 dB over full
// scale, far beyond the overs of any float file (even one scaled to 24-bit
// integers). A sample beyond it, or one that is not a number, is damage from
// a broken file or plug-in and is measured as silence; such values would
// also overflow the spectra's single-precision powers.
inline constexpr float kLargestSample = 1.0e9f;

// x when it is sound, else 0.
inline float soundSample(float x) noexcept
{
    return std::abs(x) <= kLargestSample ? x : 0.0f;
}

// A channel's steady offset (its mean, a DC offset), to take out before
// reading how its peaks stand over its level: an offset raises every peak and
// every level by a steady amount that is no part of the music's dynamics, so
// those figures are read as a high-pass leaves the track. 0 under 1e-3
// (-60 dBFS), where it moves them by less than a hundredth of a dB.
double offsetOf(const float* x, size_t n);

// Butterworth low- or high-pass as matched second-order sections (transposed
// direct form II, double precision).
struct Cascade
{
    dsp::BQ section[4];
    dsp::BQState state[4];
    int count = 0;

    // orderCode 3: four sections (8th order); anything else: two (4th order).
    // Zeroes the states.
    void set(bool highPass, double fc, int orderCode, double fs) noexcept;

    double process(double x) noexcept
    {
        for (int i = 0; i < count; ++i)
            x = dsp::runBQ(section[i], state[i], x);
        return x;
    }

    void reset() noexcept
    {
        for (auto& s : state)
            s = {};
    }
};

// Third-octave band `band` of kBandHz in the bins of a spectrum of frameSize
// points at rate fs: its edges (centre x 0.8909 and x 1.1225, taken in single
// precision) in bins, and the bins that overlap them, first..last (none when
// last < first; bin 0 never belongs to a band).
struct BandEdges
{
    double lo = 0.0, hi = 0.0;
    int first = 1, last = 0;

    // Share (0..1) of the width of bin k that lies between the edges.
    double share(int k) const noexcept
    {
        return std::clamp(std::min(hi, k + 0.5) - std::max(lo, k - 0.5), 0.0, 1.0);
    }
};

// fs must be positive and finite.
BandEdges bandEdges(int band, int frameSize, double fs) noexcept;

// Periodic Hann window of n points; n <= 0 gives an empty list.
std::vector<float> hann(int n);

// Median crest (dB, a sine reads 0) of the part below and above
// min(150 Hz, 0.49 fs), over 50 ms blocks within 30 dB of the loudest.
void crests(const float* left, const float* right, int n, double fs, float& low, float& high);

// Percentiles 0, 5, .., 100 (nearest rank) of a fast peak detector's level
// over 10 ms steps; highPassHz > 0 first high-passes both channels.
std::array<float, 21> detectorDist(const float* left, const float* right, int n, double fs, float highPassHz);

} // namespace lt
