#pragma once
// The master audio of the last whole-track verification in this process, for
// a tool that writes what was verified (the assistant harness, and the
// plug-in's "master" host key). Nothing is kept until keeping is switched on;
// the plug-in switches it on only in a scripted run (LT_HOST_KEYS set).

#include "analysis/Capture.h"
#include "params/Params.h"

#include <memory>

namespace lt
{

struct VerifiedMaster
{
    std::shared_ptr<const Capture> audio; // null when none was kept
    AllP params;                          // the settings it was rendered with (DITHER off)
    float trim = 0.0f;                    // the Limiter's output trim it carries, dB
    int order[kNumModules] = { 0, 1, 2, 3, 4, 5, 6, 7, 8 };
};

// From now on each finished verification keeps its master (replacing the one
// before), or, when off, none is kept and the one kept is let go.
void keepVerifiedMasters(bool on);

// The master the last finished verification kept.
VerifiedMaster lastVerifiedMaster();

// Lets the kept master go (keeping stays as it is): for a caller that has
// just moved the chain away from it, so that it is not held through the
// solve and the verification of the chain that replaces it.
void letGoOfVerifiedMaster();

} // namespace lt
