#pragma once
// A finding's measurement taken again on whole-track analyses. Once the chain
// in force is no longer the solved plan (a module switched, a knob moved),
// the excerpt figures a finding was solved with describe another chain; the
// master checked again on the whole track and the whole mix give the figures
// of the chain that plays, measured as the solver measures its excerpt.

#include "analysis/Analysis.h"
#include "solver/Plan.h"

namespace lt
{

struct Recheck
{
    bool ok = false;      // the kind is measured on a whole-track analysis
    float before = 0.0f;  // the mix
    float after = 0.0f;   // the master checked again
    float rangeLo = 0.0f; // what the measurement is judged against
    float rangeHi = 0.0f;
    // A ring the master's check no longer finds: under the ring detection's
    // 6 dB over its surroundings, so after holds no figure.
    bool ringGone = false;
    // A ring the check no longer finds although the cut playing on it is too
    // shallow to take it under the 7 dB line: after is the least height the
    // cut leaves it (the mix's height less the cut's full depth).
    bool ringLeast = false;
};

// The least height (dB over its surroundings) a cut of at most maxCutDb
// leaves a ring that stood `before` dB, when that stays over the 7 dB a
// ring starts at; -1 when the cut can take it under the line.
float ringLeastLeft(float before, float maxCutDb);

// The strongest ring the analysis's ring detection found within a sixth of
// an octave of hz, its excess over its surroundings in dB; -1 when it found
// none there. The one measurement of a ring: the mix's finding, the solve's
// trial of its cut on the loudest part and the check of the master all read it.
float ringExcessNear(const Analysis& a, float hz);

// The band a tonal finding (low end to top end) is measured at on the mix:
// the one of its row whose figure is the one its reason quotes.
int toneBandOf(const Finding& f, const Analysis& mix, const SolveSettings& settings);

// The measurement of f's kind on mix (before) and master (after); not ok for
// the kinds no analysis carries (colour, drum peaks) or when either analysis
// is not valid. Tonal kinds are measured at the band of their row that stands
// furthest from the tone target on the mix; the other kinds keep f's range.
Recheck recheckFinding(const Finding& f, const Analysis& mix, const Analysis& master, const SolveSettings& settings);

} // namespace lt
