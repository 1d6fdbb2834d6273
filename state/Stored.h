#pragma once
// Lenient readers and fixed writers for the values of stored trees (host
// state, snapshots, preset files). Stored trees come from host projects and
// files that may be damaged: every reader here gives a usable value for any
// text, never a non-finite number, and never an index outside its table.

#include "params/Params.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace lt::stored
{

// A number read from a stored value: a finite double, or 0 for a text that is
// no number (a non-finite value counts as no number).
double toNumber(const juce::var& v);

// A number read from a stored value as it stands, possibly not finite; 0 for
// a text that is no number.
double rawNumber(const juce::var& v);

// An int from a stored value: the number truncated toward zero and held to the
// int range; 0 for a text that is no number.
int toInt(const juce::var& v);

// Readers by key: a missing key gives def; a present one is read as above.
double readDouble(const juce::ValueTree& t, const juce::Identifier& key, double def);
float readFloat(const juce::ValueTree& t, const juce::Identifier& key, float def);
int readInt(const juce::ValueTree& t, const juce::Identifier& key, int def);
int readInt(const juce::ValueTree& t, const juce::Identifier& key, int def, int lo, int hi);
bool readBool(const juce::ValueTree& t, const juce::Identifier& key, bool def);
juce::String readText(const juce::ValueTree& t, const juce::Identifier& key, const juce::String& def = {});

// The leading decimal integer of a text (blanks around it allowed), held to
// the int range; 0 when the text does not begin with one.
int leadingInt(const juce::String& text);

// Numbers in fixed-point notation with a fixed count of decimals, joined by
// "," without blanks; a value rounding to zero keeps its minus sign.
juce::String formatList(const float* values, int count, int decimals);

// Pieces of a "," list: an empty text has none.
int pieceCount(const juce::String& text);

// Reads a "," list piece by piece: piece k goes to out[k]; pieces beyond count
// are ignored and elements without a piece keep their value. A piece that is
// no number reads as 0.
void readList(const juce::String& text, float* out, int count);

// Reads a chain order stored by this or an earlier format (nine, eight or
// seven pieces); false, with out undefined, when it is no valid order.
bool parseOrder(const juce::String& text, int out[9]);

// The chain order as "0,1,2,3,4,5,6,7,8".
juce::String orderText(const int order[9]);

// A module index stored by a writer of the given format version, in today's
// numbering (nine modules). Negative stays -1; the result is -1 or 0..8.
int convertMod(int stored, int version);

// The module index of a stored "NOTE" ("mod", default -1) in today's numbering.
int noteMod(const juce::ValueTree& note, int version);

} // namespace lt::stored
