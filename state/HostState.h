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
// assistant p (binary XML). Any thread.
void writeHostState(juce::AudioProcessorValueTreeState& apvts, Assistant& p, juce::MemoryBlock& dest);

// Restores a host state written by this or an earlier version. A block that
// is no state of ours changes nothing; one that holds more than this program
// ever writes (too many attributes, attribute names or character references
// for the XML gate) changes nothing but a note that says so; damaged values
// are read leniently. Any thread.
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
