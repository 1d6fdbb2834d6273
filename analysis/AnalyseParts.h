#pragma once
// What the phases of the whole-track analysis share (used by Analyse.cpp,
// Spectrum.cpp, Rings.cpp and Kick.cpp only).

#include "analysis/Analysis.h"
#include "analysis/Capture.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace lt::analysis
{

// Loudness of a mean K-weighted energy.
inline float loudnessOf(double z) noexcept
{
    return z > 1e-20 ? static_cast<float>(-0.691 + 10.0 * std::log10(z)) : -100.0f;
}

// The 100 ms blocks of the scan and their classes.
struct Blocks
{
    int N = 1;     // samples per block
    int B = 0;     // full blocks
    std::vector<double> kE, kM, sumL2, sumR2, sumLR;
    std::vector<float> truePeak; // linear, per block
    std::vector<std::uint8_t> cls;
    int loudCount = 0;

    bool loud(long long block) const noexcept
    {
        const long long b = block < B ? block : B - 1;
        return cls[static_cast<size_t>(b)] == static_cast<std::uint8_t>(CellClass::loud);
    }
};

// Frame positions of a spectral pass: frames whose centre block is loud, every
// frame when the loud blocks hold fewer than frameSize samples, and every
// frame again when the loud ones give none.
std::vector<long long> chooseFrames(long long n, int frameSize, const Blocks& blocks);

// Long-term spectrum, bands, regions, stereo, low-end peaks and rings.
// False when no frame fits in the capture.
bool measureSpectrum(const Capture& capture, const Blocks& blocks, Analysis& a);

// Short-frame band percentiles (bandP50, bandP90, bandP98).
void measureBandPercentiles(const Capture& capture, const Blocks& blocks, Analysis& a);

// Tempo (when the capture brings none) and the kick.
void measureKick(const Capture& capture, const Blocks& blocks, Analysis& a);

// Peak drop of the excerpt windows under a 28 Hz high-pass.
void measureSubsonic(const Capture& capture, Analysis& a);

// Finds narrow steady resonances in the long-term frames.
class RingDetector
{
public:
    RingDetector(int frameSize, double binHz);
    ~RingDetector();
    RingDetector(const RingDetector&) = delete;
    RingDetector& operator=(const RingDetector&) = delete;

    // One used frame at sample position pos: spectrum = |mid|^2 + |side|^2
    // per bin, with the mid and side powers.
    void addFrame(long long pos, const float* spectrum, const float* midPower, const float* sidePower);
    // After the last frame: tests the candidates against the long-term
    // spectrum t and stores the rings.
    void finish(const std::vector<float>& t, Analysis& a);

private:
    struct Impl;
    Impl* impl;
};

} // namespace lt::analysis
