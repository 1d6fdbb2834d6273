#pragma once
// The landing in force as stored in a tree (the host state, a snapshot, a
// whole-master preset): one "landing" list of nine numbers, GAIN, landed and
// target loudness, held back, what held it (0 none, 1 average, 2 loudest,
// 3 peaks) with its value and bound, corrected, verified; a tenth, whose GAIN
// it is (1 kept from the chain before a change, 2 moved by hand), only where
// no check aimed it.

#include "assistant/Verification.h"

#include <juce_core/juce_core.h>

namespace lt
{

inline constexpr int kLandingValues = 9;

juce::String landingText(const Landing& landing);

// What a stored "landing" text holds.
enum class StoredLanding
{
    absent,   // no text: a tree written before the landing was kept
    refused,  // not nine numbers (or ten), or figures no landing has (soundLanding)
    accepted
};

// Reads a stored landing into out; out is the empty landing unless accepted.
StoredLanding readStoredLanding(const juce::String& text, Landing& out);

// True when every figure is one a master and the plan it belongs to can have:
// finite, the GAIN within its knob, the loudness within what a master holds
// (-100 for none), the target one the LOUDNESS knob holds (or none when not
// held back), held back only short of that target and with stop figures a
// search reports, corrected only by a verification.
bool soundLanding(const Landing& landing);

// The note for a refused landing, in the words of the XML gate's refusals;
// whose: "the saved state of this session", "snapshot A", "preset 'Night'".
juce::String refusedLandingNote(const juce::String& whose);

} // namespace lt
