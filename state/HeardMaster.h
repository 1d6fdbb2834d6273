#pragma once
// What the host state keeps of a master made from a LISTEN capture. The audio
// LISTEN heard is not saved with the project (minutes of it would not fit a
// host state), so a reopened project cannot measure it again as it measures an
// opened mix file again: the mix's per-second measurement and the whole-track
// check of its master are kept instead, exactly as they were, so that the
// problems, the guide and the check reopen as they were saved.
//
// Both are stored as the framework's base64 text of a little-endian record of
// 32-bit words (floats as they are, flags and counts as integers), prefixed by
// its byte count. A reader checks the declared count before it decodes
// anything, and takes a record only when every value is one a measurement can
// hold.

#include "analysis/Insight.h"
#include "solver/Plan.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace lt
{

// The most seconds a stored per-second measurement holds: more than any
// capture or file the assistant measures (12 minutes).
inline constexpr int kMaxStoredInsightSeconds = 1024;
// The most points of a stored limiting curve.
inline constexpr int kMaxStoredCurvePoints = 1 << 18;

// The text of a valid measurement (empty for one that is not valid).
juce::String insightText(const Insight& insight);
// Reads a text insightText wrote; false, with out unchanged, for anything
// else, and for figures no measurement gives (soundInsight).
bool readInsightText(const juce::String& text, Insight& out);

// A whole-track check of a master as a "VERIFIED" tree; pending: the chain had
// changed since that check when it was saved.
juce::ValueTree verifiedTree(const VerifyResult& v, bool pending);
// Reads a tree verifiedTree wrote: false, with out unchanged, when its
// analysis or its measurement is missing or damaged, or its figures are none
// a check gives (soundVerified).
bool readVerifiedTree(const juce::ValueTree& tree, VerifyResult& out, bool& pending);

// The attributes of a "VERIFIED" tree.
const juce::StringArray& verifiedTreeNames();

} // namespace lt
