#pragma once
// A saved state the host hands back damaged (cut short, garbled, or holding
// more than this program ever writes). The restore keeps what stands whole
// before the damage; these are the rest of what the user is owed: a copy of
// the bytes as they came, kept in the user's data folder, and the note that
// says what was restored, what was not and why.

#include "params/SafeXml.h"

#include <juce_core/juce_core.h>

#include <cstddef>

namespace lt
{

// The most bytes of a damaged state kept, in memory to hand back to the host
// and as a copy on disk. The reader reads 16 MB; this keeps a state grown
// some way past that as it came.
inline constexpr std::size_t kMaxKeptStateBytes = std::size_t { 64 } << 20;

// The folder of the copies: <app data>/Damaged states.
juce::File damagedStateFolder();

// The copy's file name: the project's mix file name (any text from the
// state: only a cleaned name is taken from it, never a path; "session" when
// it gives none) and a hash of the bytes, so the same damaged state is kept
// once however often it is opened.
juce::String damagedStateFileName(const juce::String& mixPath, const void* data, std::size_t size);

struct KeptCopy
{
    juce::File file;      // the copy, when there is one
    juce::String whyNot;  // why there is none
};

// Writes the copy (at most kMaxKeptStateBytes), or finds it written already.
KeptCopy keepDamagedCopy(const void* data, std::size_t size, const juce::String& mixPath);

// What a restore of a damaged state did, for its note.
struct DamagedRestore
{
    int parameters = 0;      // host parameters restored from it
    bool assistant = false;  // its assistant state stood whole and was restored
    bool kept = false;       // saves hand its bytes back until something changes
    std::size_t bytes = 0;   // the block's size
};

// The note: what is damaged, what was restored and what was not, and where
// the state's bytes are kept.
juce::String damagedStateNote(const XmlSalvage& salvage, const DamagedRestore& restore, const KeptCopy& copy);

// The parameter values of a readable state that no knob takes (not a
// number, or outside the knob's range): they open at the nearest value the
// knob takes, or at its default, and the state is kept as it came, as a
// damaged one is.
struct ValuesOutOfRange
{
    int count = 0;
    juce::StringArray names; // the parameters' names, in the state's order
};

// The note: how many values, whose, what they open at and where the state's
// bytes are kept.
juce::String outOfRangeStateNote(const ValuesOutOfRange& values, const KeptCopy& copy);

} // namespace lt
