#pragma once
// The guide's text helpers: its separators, capitals, bands, module names,
// a figure from mix to master, and the joining of clauses and sentences.
// Reads nothing but its arguments.

#include "explain/GuideBuild.h"

namespace lt::guide
{

// The two non-ASCII separators, built from UTF-8.
const juce::String& arrow();

// " · ", between the parts of a line's where.
const juce::String& dot();

// The text with its first character in lower case.
juce::String lowerFirst(const juce::String& s);

// The text with its first character in upper case.
juce::String upperFirst(const juce::String& s);

// A band as text: one frequency when the edges are within 5 %, empty without a band.
juce::String hzRange(float lo, float hi);

// A module's name ("EQ"), the index clamped to the nine.
juce::String modName(int mod);

// A figure on the mix and on the master: "Mix +1.0 dB → master +0.4 dB". A
// figure without a unit is a correlation and says so. A span, when given,
// leads: "On the loudest part: mix ...".
juce::String mixToMaster(float mix, float master, const juce::String& unit, const juce::String& span = {});

// A clause after a text: joined with a semicolon, or as a sentence of its
// own after a text that ends with a full stop, so that one mark ends each part.
juce::String withClause(const juce::String& text, const juce::String& clause);

// The parts joined as withClause joins two.
juce::String clauses(const juce::StringArray& parts);

// A sentence after a text that may or may not end with a full stop.
juce::String withSentence(const juce::String& text, const juce::String& sentence);

// " +3.1 dB"-style figure of a credit.
juce::String creditDb(float x);

// The band of a problem added to its where.
juce::String problemWhere(const Problem& p);

// The number a text starts with (0 for none).
float firstNumber(const juce::String& s);

} // namespace lt::guide
