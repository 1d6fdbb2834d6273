#pragma once
// The true peak of a finished master as the strictest common meters read it,
// and the trim that holds it under the Limiter's ceiling on them.

#include <vector>

namespace lt
{

// The strict true peak (lt::dsp::strictTruePeak) of a stereo master in dBTP,
// read in stretches on up to `threads` threads (0: every usable one). An
// empty master reads -100.
float strictTruePeakDb(const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                       int threads);

// The trim in dB (0 or less) that brings a master whose strict true peak is
// peakDb to at least a thousandth of a dB under ceilingDb: the excess and
// that thousandth, or 0 when the master is already there.
float ceilingTrim(float peakDb, float ceilingDb) noexcept;

// Multiplies both channels by the trim's gain, rounded to single precision
// the way the Limiter's output stage applies it, so the trimmed master and
// the one the chain plays agree sample for sample.
void applyTrim(std::vector<float>& left, std::vector<float>& right, float trimDb) noexcept;

} // namespace lt
