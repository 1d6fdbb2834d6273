#pragma once
// The chain in force. The findings describe the plan as solved; once a module
// is switched or a knob moved, what plays is another chain. A move whose
// module is off is not applied; a move set by hand is described as it stands;
// and the figures come from the master checked again as it plays now, or the
// lines wait for that check. Reads the guide's inputs (parameters, the plan's
// values, the whole-track check).

#include "explain/GuideBuild.h"

#include <vector>

namespace lt::guide
{

// The landing the loudness line and the Limiter's line quote is of the chain
// before a change: a verification no longer in force, or the plan's estimate
// with the chain moved off the plan.
bool landingOfAnotherChain(const Build& b);

// The findings as the chain in force has them, and what the guide reads of
// that chain.
struct InForce
{
    std::vector<Finding> findings; // as the chain in force has them
    std::vector<bool> applied;     // the finding's module is switched on
    std::vector<float> ringAfter;  // as Build::ringAfter
    std::vector<float> ringBefore; // as Build::ringBefore
    std::vector<bool> ringLeast;   // as Build::ringLeast
    bool offPlan = false;
    bool rechecked = false;
    // The diagnosis as it reads with the moves of switched-off modules taken
    // away (what the master takes of a fix is then nothing); empty when every
    // move plays.
    std::vector<Issue> withoutOff;
};

// The findings as the chain in force has them, with what the whole-track
// check says of each.
InForce chainInForce(const GuideInput& in, const std::vector<Finding>& findings, const Analysis* analysis);

// The finding lines as the chain in force makes them; runs before problems
// and issues join them.
void followChain(Build& b, const std::vector<Finding>& solved);

// Whose change the figures of the master before it are marked with: "before
// the halving" (the self-check's) or "before your change".
juce::String beforeWords(const GuideInput& in);

// While a new master is on its way, the lines of the plan in place describe
// the master before that change: what each move did is marked so, its check
// waits for the new master's (CHECKING), and no figure of that master reads
// as the one in place. Runs after followChain, before problems join lines.
void planBeforeTheChange(Build& b);

} // namespace lt::guide
