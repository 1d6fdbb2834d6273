#pragma once
// The sentence a whole-track verification writes into the loudness finding,
// and the landing in force it is written from.

#include "solver/Plan.h"

namespace lt
{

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

// The landing a verification measured, given the one in force before it. A
// verification that aimed the GAIN itself (it corrected it or held it back)
// says so; one that verified the GAIN in force again (a chain changed by hand,
// a session reopened) keeps what that GAIN came from, and stays held back
// while it lands short of the target; a GAIN moved by hand since came from
// neither.
Landing verifiedLanding(const Landing& before, const VerifyResult& verify, float targetLufs);

// wholeTrack: the whole track was heard (else "everything heard" is named).
juce::String verifiedSentence(const VerifyResult& verify, const SolveSettings& settings, bool wholeTrack);

} // namespace lt
