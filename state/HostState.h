#pragma once
// The host state: the block the host keeps in its project for each instance.
// The parameter tree "PARAMS" with one child "LUMENTRACE" holding the
// assistant state (format version 3; versions 1 and 2 are still read).

#include "analysis/Analysis.h"
#include "analysis/Insight.h"
#include "solver/Plan.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace lt
{

class Assistant;

inline constexpr int kStateVersion = 3;

// Replaces dest with the host state of the parameter tree apvts and the
// assistant p (binary XML); after a damaged state was restored, with that
// state's bytes as they came, for as long as nothing has changed since. Any
// thread.
void writeHostState(juce::AudioProcessorValueTreeState& apvts, Assistant& p, juce::MemoryBlock& dest);

// Restores a host state written by this or an earlier version. A block that
// is no state of ours changes nothing. A damaged one (the XML gate refuses
// it: cut short, garbled, or holding more than this program ever writes)
// restores what stands whole before the damage, keeps its bytes for the next
// saves and a copy in the user's data folder (state/DamagedState.h), and says
// so first among the notes. Damaged values are read leniently; records whose
// figures no measurement gives are left out with a note (state/Figures.h).
// Any thread.
void readHostState(juce::AudioProcessorValueTreeState& apvts, Assistant& p, const void* data, int size);

// The part of the writer that runs under the results lock (the caller holds
// it): the assistant's settings, references, mix, analysis, findings and
// notes go into node (the analysis and a heard mix's measurement as place
// holders), and those records, the check of a heard mix's master, the
// snapshot slots, active slot, preset name and basis are copied into the
// returned record for the rest of the writer.
struct SnapsCopy
{
    bool hasAnalysis = false;  // the record, encoded after the lock is released
    Analysis analysis;
    // A mix heard through LISTEN: its per-second measurement and the check of
    // its master, encoded after the lock is released.
    bool hasInsight = false;
    Insight insight;
    bool hasVerified = false;
    VerifyResult verified;
    bool verifyPending = false;
    juce::ValueTree slots[4];
    int active = -1;
    juce::String preset;
    bool basisValid = false;
    juce::ValueTree basis;
};
SnapsCopy writeAssistantLocked(const Assistant& p, juce::ValueTree& node);

} // namespace lt
