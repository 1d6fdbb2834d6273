#pragma once
// The third-octave bands every band array in the system uses: the analysis
// measures in them and the Sculptor shapes in them.

namespace lt
{

inline constexpr int kNumBands = 31;

// Third-octave band centres; every band array in the system uses this order.
inline constexpr float kBandHz[kNumBands] = { 20,   25,   31.5f, 40,   50,   63,   80,    100,   125,   160,  200,
                                              250,  315,  400,   500,  630,  800,  1000,  1250,  1600,  2000, 2500,
                                              3150, 4000, 5000,  6300, 8000, 10000, 12500, 16000, 20000 };

} // namespace lt
