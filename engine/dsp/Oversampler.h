#pragma once
// The stereo oversampler of the saturating modules: 4x up to 50 kHz, 2x above,
// half-band equiripple FIR stages with integer latency (an allpass fractional
// delay at the base rate rounds it up). The filters are JUCE's maximum-quality
// half-band designs; each stage computes only the non-zero taps, pairs the
// symmetric ones and works out several output samples side by side, each in
// the same order of additions as JUCE's own oversampler, so the output is the
// same to the last bit.

#include <vector>

namespace lt::dsp
{

// One 2x stage for two channels.
struct HalfBandStage
{
    // Designs the filters and sizes every buffer for up to maxIn input samples.
    void prepare(float widthUp, float stopUp, float widthDown, float stopDown, int maxIn);
    void reset() noexcept;
    // in[c][0..n) -> out[c][0..2n)
    void up(const float* const* in, int n) noexcept;
    // out[c][0..2n) -> in[c][0..n), the stage's own oversampled buffer read
    void down(float* const* in, int n) noexcept;
    // Latency at the stage's high rate, in its samples.
    float latency() const noexcept { return 0.5f * static_cast<float>(orderUp + orderDown); }

    std::vector<float> firUp, firDown; // JUCE's coefficients, all of them
    int orderUp = 0, orderDown = 0;
    int historyUp = 0, historyEven = 0, historyOdd = 0; // samples kept between calls
    std::vector<float> out[2];                          // the stage's high-rate samples
    std::vector<float> lineUp[2], lineEven[2], lineOdd[2];
    int maxIn = 0;
};

class Oversampler
{
public:
    // Builds the stages for the rate (4x up to 50 kHz, 2x above) and sizes
    // every buffer for blocks of up to blockMax samples. Allocates.
    void prepare(double sampleRate, int blockMax);
    void reset() noexcept;

    int factor() const noexcept { return factorValue; }
    // Round trip delay at the base rate, in whole samples.
    int latency() const noexcept { return latencySamples; }
    // The largest round trip delay at any rate (it depends on the factor
    // alone). Designs the filters on its first call; never on the audio thread.
    static int largestLatency();

    // Upsamples n (<= blockMax) samples per channel into the oversampled
    // buffers; returns their length, factor() * n.
    int up(const float* left, const float* right, int n) noexcept;
    // The oversampled buffer of channel c (0 or 1), to be edited in place.
    float* oversampled(int c) noexcept;
    // Downsamples factor() * n oversampled samples into left/right (n samples each).
    void down(float* left, float* right, int n) noexcept;

private:
    HalfBandStage stages[2];
    int count = 0;
    int factorValue = 1;
    int latencySamples = 0;
    // The allpass fractional delay at the base rate.
    float compensation = 0.0f; // the fractional delay, 0 when none
    float fraction = 0.0f, alpha = 0.0f;
    int delayWhole = 0;
    float history[2][10] {}; // the newest input at [0]
    float last[2] {};
};

} // namespace lt::dsp
