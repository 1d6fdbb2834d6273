#pragma once
// The fixed loudness targets and the rules that match a target choice to the
// loudness-target knob.

#include "analysis/Genres.h"
#include "solver/Plan.h"

#include <algorithm>
#include <cmath>

namespace lt
{

struct Target
{
    const char* label; // menu text
    const char* name;  // short name
    float lufs;
    float unused;
};

inline constexpr int kNumTargets = 6;
inline constexpr Target kTargets[kNumTargets] = {
    { "Streaming  -14 LUFS", "Streaming", -14.0f, -1.0f },     { "Apple Music  -16 LUFS", "Apple Music", -16.0f, -1.0f },
    { "Balanced  -11 LUFS", "Balanced", -11.0f, -1.0f },       { "Club  -9 LUFS", "Club", -9.0f, -1.0f },
    { "Loud club  -7 LUFS", "Loud club", -7.0f, -1.0f },       { "Vinyl  -12 LUFS", "Vinyl", -12.0f, -1.0f },
};

// Target choices beyond the fixed rows.
inline constexpr int kTargetReferences = 6, kTargetCustom = 7, kTargetGenre = 8;

// The loudness level of a genre (index held to 0..8).
inline float genreLevel(int genre) noexcept
{
    return kStandards[clampGenre(genre)].targetLufs;
}

// The references' loudness as the target choice uses it: one decimal, halves away from zero.
inline float oneDecimal(float v) noexcept
{
    return std::round(v * 10.0f) / 10.0f;
}

// The references' level as a loudness target: one decimal, held to -24..-5 LUFS.
inline float referenceLevel(float refLufs) noexcept
{
    return std::clamp(oneDecimal(refLufs), -24.0f, -5.0f);
}

// The row shown for a target choice c with the knob at t: c itself while the
// knob sits within 0.05 LU of the choice's level, otherwise custom.
inline int matchTarget(int c, float t, int genre, bool hasRef, float refLufs) noexcept
{
    const auto near = [t](float level) { return std::abs(t - level) < 0.05f; };
    if (c >= 0 && c < kNumTargets)
        return near(kTargets[c].lufs) ? c : kTargetCustom;
    if (c == kTargetGenre)
        return near(genreLevel(genre)) ? kTargetGenre : kTargetCustom;
    if (c == kTargetReferences)
        return hasRef && near(referenceLevel(refLufs)) ? kTargetReferences : kTargetCustom;
    return kTargetCustom;
}

} // namespace lt
