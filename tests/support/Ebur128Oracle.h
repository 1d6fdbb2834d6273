#pragma once
// libebur128 as an independent measurement of loudness and true peak (tests only).

#include <cstddef>

namespace lt::test
{

// Gated integrated loudness (BS.1770) of a stereo signal, LUFS.
double ebuIntegrated(const float* left, const float* right, std::size_t n, unsigned sampleRate);

// Largest true peak of either channel (4x oversampled at 48 kHz and below), dBTP.
double ebuTruePeakDb(const float* left, const float* right, std::size_t n, unsigned sampleRate);

} // namespace lt::test
