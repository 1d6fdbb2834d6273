#pragma once
// What a stored tree may hold. A host state or a preset file can come from a
// damaged or hostile project: thousands of repeated children, unknown ones,
// megabytes of text that the writer would escape into several times its
// size. Reading keeps only what the format defines, within the counts this
// system ever writes, so the work of a restore is bounded per kind of child
// and whatever restores saves back well within the reader's own size limit
// (and restores again to the same values).

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace lt
{

inline constexpr int kMaxStoredReferences = 8;
inline constexpr int kMaxStoredSnapshots = 4;
inline constexpr int kMaxStoredNotes = 64;
inline constexpr int kMaxStoredFindings = 64;
inline constexpr int kMaxStoredIssues = 64;
// Free text (names, notes, titles, explanations, paths) one restore keeps in
// all, and in any one text, counted as the writer writes it: a character it
// escapes counts the length of its escape ("&#10;" for a newline counts 5). So
// a restored state saves back with at most this much text, whose character
// references stay within two thirds of the XML gate's bounds on them
// (params/SafeXml.h). The program's own texts are far shorter: a note or an
// explanation is a few hundred characters, a path at most 4096 bytes.
inline constexpr int kStoredTextBudget = 1 << 18;
inline constexpr int kMaxStoredTextLength = 1 << 15;
// Longest mix path kept, in UTF-8 bytes: no file system has longer paths
// (Linux allows 4096 bytes, macOS 1024). A longer one is cut to this.
inline constexpr int kMaxStoredPathBytes = 4096;
// Longest other value a snapshot keeps as stored (numbers and short lists;
// the writer's longest is under 100 characters). A longer one is left out
// and reads as missing.
inline constexpr int kMaxStoredValueChars = 128;

// The length of a text as the XML writer writes it in an attribute value:
// characters other than ASCII letters, digits and a few signs become
// references ("&amp;", "&quot;", "&#10;", "&#8364;").
int writtenLength(const juce::String& text);

// The free texts of one restore against kStoredTextBudget and
// kMaxStoredTextLength: take() notes each text's written length as it is
// read; when they are over the budget in all, or one is longer than a text
// may be, longestKept() is the one written length every text is then cut to
// (-1: nothing to cut).
class TextBudget
{
public:
    juce::String take(const juce::String& text);
    int longestKept() const;

private:
    std::vector<int> lengths;
};

// The readers below take each element's attributes out of it as they read it
// (one pass over the framework's list of them), so an element is read once.

// The host state as the format defines it, from its checked XML: the
// parameter tree (type paramsType) with one "PARAM" (id and value) per
// parameter of the table, the first of each id, and the first "LUMENTRACE"
// child held to its children: the last eight references; the first notes,
// findings and issues within their counts; one self-note per key; the first
// Sculptor fix, the first check of a heard master ("VERIFIED") and "SNAPS"
// with the last snapshot of each slot and the last basis. Anything else is
// left out.
juce::ValueTree boundedHostState(juce::XmlElement& root, const juce::Identifier& paramsType);

// A "SNAP" element (a snapshot slot, or a whole-master preset's snapshot) as
// the format defines it: its known properties, the parameter values "P" (the
// table's ids), and notes, findings, issues, self-notes and the Sculptor fix
// as above.
juce::ValueTree boundedSnap(juce::XmlElement& snap, TextBudget& budget);

// Cuts every free text of t and its children to its longest beginning of at
// most `longest` written length.
void cutTexts(juce::ValueTree& t, int longest);

} // namespace lt
