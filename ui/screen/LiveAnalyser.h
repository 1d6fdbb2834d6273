#pragma once
// The screen's live analysis of the processed output, run once per panel
// tick on the message thread: a 160-band spectrum that rises at once and
// falls by 0.6 dB per tick, side against mid per band, long-term third-octave
// levels and a stereo scope. It reads the engine's output ring while the
// audio thread writes it (a block may mix two chunks; fine for a display).

#include "analysis/Standards.h"
#include "engine/dsp/Fft.h"

#include <array>
#include <atomic>
#include <complex>
#include <cstdint>
#include <vector>

namespace lt::ui
{

// The engine's output ring as the analyser reads it: 32768 samples per
// channel and a write counter (a 32-bit unsigned count stored with release
// after each chunk; the sample index is the count AND 0x7fff).
struct OutputRing
{
    static constexpr int kSize = 32768;
    const std::atomic<float>* left = nullptr;
    const std::atomic<float>* right = nullptr;
    const std::atomic<int>* pos = nullptr;
};

class LiveAnalyser
{
public:
    static constexpr int kN = 8192;
    static constexpr int kBins = kN / 2 + 1;
    static constexpr int kDisplayBands = 160;
    static constexpr int kScope = 2048;
    // A one-pole average of the power with a time constant of 90 ticks.
    static constexpr float kLongTermCoef = 0.011049628f;

    LiveAnalyser();

    // One tick at sample rate sr for the page shown (its id decides which
    // parts run). A rate that is not positive and finite does nothing.
    void run(const OutputRing& ring, double sampleRate, int page);

    // Centre of display band j: 20 x 1000^(j / 159) Hz.
    static double displayCentre(int j) noexcept;

    // Results, read by the pages.
    float spectrum[kDisplayBands];
    float sideMinusMid[kDisplayBands];
    float longTerm[lt::kNumBands] {};
    bool longTermStarted = false;
    float scopeL[kScope] {};
    float scopeR[kScope] {};

private:
    // sum of weight x power over the bins of [a, b] (fractional bins).
    static double bandSum(const float* power, double a, double b) noexcept;
    static float levelOf(double sum) noexcept;

    lt::dsp::RealFft fft { kN };
    std::vector<float> window, blockL, blockR, fftMid, fftSide;
    std::vector<std::complex<float>> specMid, specSide;
    std::vector<float> powerMid, powerSide, power;
};

} // namespace lt::ui
