#pragma once
// The scales printed under the two needle meters: their ticks and red zones,
// in the meters' own units (the needles' angle laws place them).

namespace lt::ui
{

struct MeterTick
{
    float value;
    const char* label; // null: an unlabelled tick
};

// Gain reduction in dB.
inline constexpr int kNumGrTicks = 10;
inline constexpr MeterTick kGrTicks[kNumGrTicks] = { { 0, "0" }, { 1, "1" },       { 2, "2" },   { 3, "3" },
                                                     { 4, "4" }, { 6, "6" },       { 8, nullptr }, { 10, "10" },
                                                     { 15, nullptr }, { 20, "20" } };

// Loudness against the target in LU. The labels carry no sign; the ticks
// above 0 print red.
inline constexpr int kNumLuTicks = 11;
inline constexpr MeterTick kLuTicks[kNumLuTicks] = { { -20, "20" }, { -10, "10" },   { -7, "7" }, { -5, "5" },
                                                     { -3, "3" },   { -2, nullptr }, { -1, "1" }, { 0, "0" },
                                                     { 1, "1" },    { 2, "2" },      { 3, "3" } };

// The red arcs in scale values: gain reduction from its 20 dB end to the 6 dB
// tick, loudness from the 0 LU tick to its +3 end.
struct ScaleSpan
{
    float from, to;
};
inline constexpr ScaleSpan kGrRedZone { 20.0f, 6.0f };
inline constexpr ScaleSpan kLuRedZone { 0.0f, 3.0f };

} // namespace lt::ui
