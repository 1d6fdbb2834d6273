#pragma once
// The Sculptor's target block: the genre target shaped by style and recipes,
// the references' tone, and the ranges of the kick, the bass notes and the
// lead found in this track.

#include "analysis/Analysis.h"
#include "params/Params.h"
#include "solver/Plan.h"

#include <cstdint>

namespace lt
{

// 64-bit key of everything the block is built from (genre, style, recipes,
// the reference tone, the kick, the low-end peaks and the lead band). An
// analysis that is not valid counts as one without kick and peaks.
std::uint64_t scCurveKey(const SolveSettings& settings, const Analysis& analysis, float leadLo, float leadHi) noexcept;

// Builds the block from the same inputs.
ScCurve buildScCurve(const SolveSettings& settings, const Analysis& analysis, float leadLo, float leadHi) noexcept;

} // namespace lt
