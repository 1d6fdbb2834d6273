#pragma once
// The Dither: quantises both channels to 16 or 24 bits with triangular dither,
// optionally shapes the requantisation noise, and outputs digital silence once
// the input has been silent for 50 ms.

#include "engine/dsp/Module.h"
#include "params/Params.h"

#include <cstdint>

namespace lt::dsp
{

class Dither : public Module
{
public:
    ~Dither() override = default;

    void prepare(double sampleRate, int maxBlock) override;
    // Clears the silence count and the feedback errors; the dither sequence continues.
    void reset() override;
    void process(float* left, float* right, int n) override;

    // meter (inherited): the word length, 16 or 24.
    DiP params;
    double errL[3] = { 0.0, 0.0, 0.0 }; // last feedback errors, newest first
    double errR[3] = { 0.0, 0.0, 0.0 };
    std::uint64_t rngState = 24301; // 48-bit linear congruential generator, never reseeded
    int silentRun = 0;
    double sampleRate = 48000.0;

private:
    // Next uniform number in [0, 1) from the generator.
    inline double draw() noexcept
    {
        rngState = (rngState * 25214903917ull + 11ull) & ((std::uint64_t { 1 } << 48) - 1);
        return static_cast<double>(rngState >> 16) * (1.0 / 4294967296.0);
    }
    inline float quantise(float x, double* err, double q, bool shaped) noexcept;
};

} // namespace lt::dsp
