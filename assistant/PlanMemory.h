#pragma once
// The one rule by which the assistant decides that a value was changed
// against a recorded one (a planned value, a preset's value).

#include "params/Params.h"

#include <juce_core/juce_core.h>

namespace lt
{

// 0.0001 x max(max - min, 1) of the parameter's range; 0.0001 for an unknown id.
float changeTolerance(const char* id) noexcept;

// True when now and recorded differ by more than the parameter's tolerance
// (a difference exactly at the tolerance is no change).
bool changedFrom(const char* id, float now, float recorded) noexcept;

} // namespace lt
