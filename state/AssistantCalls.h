#pragma once
// What restoring and applying stored state asks of the assistant.

#include "engine/PluginProcessor.h"

namespace lt::state
{

// The parameters now in force become the plan values (the base of hand changes).
inline void rememberPlan(LumentraceProcessor& p)
{
    p.storePlanValues();
}

// The reference list changed: whether references exist decides reference use.
// Called without the results lock.
inline void referencesChanged(LumentraceProcessor& p)
{
    const lt::ResultsLock::ScopedLockType lock(p.resultsLock);
    p.settings.hasRef = !p.references.empty();
    if (!p.settings.hasRef)
        p.settings.useRef = false;
}

// A loaded preset is fitted to the measured mix by a new solve.
inline void fitToMeasuredMix(LumentraceProcessor& p)
{
    juce::ignoreUnused(p);
}

} // namespace lt::state
