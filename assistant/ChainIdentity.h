#pragma once
// A 64-bit identity of a parameter set, so that a chain can be recognised
// again (the one a verification was made for, a recalled snapshot).

#include "params/Params.h"

#include <juce_core/juce_core.h>

namespace lt
{

// FNV-1a style fold of all 129 host parameter values in visiting order
// (switches as 0 or 1, choices as their index); the Sculptor target block is
// not part of it.
juce::uint64 hashParams(AllP p);

// Folds a packed chain order (nine 4-bit positions) into a parameter identity.
juce::uint64 foldOrder(juce::uint64 paramsHash, juce::uint64 packedOrder) noexcept;

// The identity of a chain whatever its GAIN: what a GAIN was aimed for (a
// GAIN moved alone leaves it as it was). Never 0.
juce::uint64 gainlessChain(AllP p, juce::uint64 packedOrder);

} // namespace lt
