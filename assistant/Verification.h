#pragma once
// The sentence a whole-track verification writes into the loudness finding,
// and the landing in force it is written from.

#include "analysis/Analysis.h"
#include "solver/Plan.h"

namespace lt
{

// Whose GAIN a landing a check measured plays at: one aimed for the chain
// checked (by a solve, a gain search or a whole-track check), one kept from
// the chain before a change (a module switched, a knob moved: a change is
// checked at the GAIN in force, not aimed again), or one moved by hand.
enum class GainOrigin : int
{
    aimed = 0,
    kept = 1,
    hand = 2
};

// Where the master lands with the GAIN in force, and what that GAIN came
// from: the applied plan's or gain job's figures on the excerpt, then the
// whole-track landing of every verification adopted. The loudness finding and
// notes, the Limiter's explanation, the problem report and the diagnosis's
// held-back line are written from it, so they quote the values in force.
struct Landing
{
    float gain = 0.0f;                 // the GAIN (li_gain) it belongs to, dB
    float landedLufs = -100.0f;        // integrated loudness with that GAIN
    float targetLufs = -100.0f;        // the target it aimed at
    bool heldBack = false;             // HOLD QUALITY stopped it short of the target
    HoldStop stopBy = HoldStop::none;  // what stopped it: the measure, its value, the style's bound
    float stopValue = 0.0f;
    float stopBound = 0.0f;
    bool corrected = false;            // a whole-track verification moved the excerpt's GAIN to this one
    bool verified = false;             // landedLufs was measured on the whole track
    GainOrigin origin = GainOrigin::aimed; // whose GAIN it is (not aimed: neither held nor corrected)

    bool operator==(const Landing&) const = default;

    // The landing as a plan's three loudness figures (what the problem
    // finder and the diagnosis read).
    Plan asPlan() const;
};

// The landing of a plan as applied with GAIN gain (the plan's own landing,
// measured on the excerpt).
Landing planLanding(const Plan& plan, float gain);

// The landing of a gain job's result.
Landing gainLanding(const GainResult& result);

// The landing a verification measured, given the one whose GAIN was last
// aimed (before). A verification that aimed the GAIN itself (it corrected it
// or held it back) says so; one that verified that GAIN again on the chain it
// was aimed for (sameChain: a session reopened, a change undone) keeps what
// it came from, and stays held back while it lands short of the target; a
// GAIN moved by hand since, or kept for a chain changed since, came from
// neither, and says whose it is (origin).
Landing verifiedLanding(const Landing& before, const VerifyResult& verify, float targetLufs, bool sameChain = true);

// Whether a landing, as its figures print, stands off its target (by a
// printed tenth of a LU or more).
bool offTarget(float landedLufs, float targetLufs);

// The headroom a DC offset on the master takes under the ceiling, dB: the
// level its music can swing to on the side of the offset, against the
// ceiling; 0 without an offset.
float offsetHeadroomDb(const Analysis& master, float ceilingDb);

// wholeTrack: the whole track was heard (else "everything heard" is named).
// origin: whose GAIN the master plays at. mix (may be null): the mix's
// measurement, for what holds a master down that is no louder than it.
juce::String verifiedSentence(const VerifyResult& verify, const SolveSettings& settings, bool wholeTrack,
                              GainOrigin origin = GainOrigin::aimed, const Analysis* mix = nullptr);

} // namespace lt
