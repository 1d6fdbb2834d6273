#pragma once
// Genre and style vocabularies, the third-octave bands and the tonal regions.

#include "params/Bands.h"

namespace lt
{

inline constexpr int kNumGenres = 9;
inline constexpr int kNumStyles = 4;

inline constexpr const char* kGenreNames[kNumGenres] = { "House",   "Deep House",  "Techno", "Dub Techno",      "Minimal",
                                                         "Electronica", "IDM",     "Ambient", "Breaks / Electro" };
inline constexpr const char* kStyleNames[kNumStyles] = { "Clean", "Warm", "Punchy", "Dense" };

// The six tonal regions {low Hz, high Hz}: SUB, BASS, LOW MID, MID, PRESENCE, AIR.
inline constexpr float kRegionEdges[6][2] = { { 20, 60 },    { 60, 250 },    { 250, 500 },
                                              { 500, 2000 }, { 2000, 6000 }, { 6000, 13000 } };
// The whole bands {first, last} that make up each tonal region in the
// measurements; bands 29 and 30 belong to none.
inline constexpr int kRegionBands[6][2] = { { 0, 4 }, { 5, 10 }, { 11, 13 }, { 14, 19 }, { 20, 24 }, { 25, 28 } };

} // namespace lt

#include <algorithm>
#include <vector>

namespace lt
{

// Interpolated percentile of a list already in ascending order: position
// p / 100 x (count - 1), linear between its two neighbours; an empty list
// gives -100.
inline float percentileOfSorted(const std::vector<float>& sorted, float p)
{
    if (sorted.empty())
        return -100.0f;
    const float pos = std::clamp(p, 0.0f, 100.0f) / 100.0f * static_cast<float>(sorted.size() - 1);
    const auto i = static_cast<size_t>(pos);
    if (i + 1 >= sorted.size())
        return sorted[i];
    return sorted[i] + (pos - static_cast<float>(i)) * (sorted[i + 1] - sorted[i]);
}

// The same percentile of a list in any order (its own copy, sorted).
inline float percentileOf(std::vector<float> values, float p)
{
    std::sort(values.begin(), values.end());
    return percentileOfSorted(values, p);
}

// The median of a list: its percentile at 50.
inline float medianOf(std::vector<float> values)
{
    return percentileOf(std::move(values), 50.0f);
}

} // namespace lt
