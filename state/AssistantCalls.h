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

// The reference list changed: the tone and loudness targets follow it, and
// whether references exist decides reference use. Called without the results
// lock (the worker's refresh takes it).
inline void referencesChanged(LumentraceProcessor& p)
{
    p.refreshReferenceTarget();
}

// A loaded preset is fitted to the measured mix: the settings now in force
// (the preset, named by its basis) become the fit, and a new solve starts.
// Called without the results lock.
inline void fitToMeasuredMix(LumentraceProcessor& p)
{
    p.armFit();
    p.requestSolve();
}

} // namespace lt::state
