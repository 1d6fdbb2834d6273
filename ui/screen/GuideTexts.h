#pragma once
// What the guide page says and how its controls move, as plain functions of
// plain records: the help text of each item state, the AMOUNT slider's law
// and the HEAR band of a line. The page and its mouse draw and act from these.

#include "explain/Guide.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace lt::ui
{

// The hover text of a guide item's state.
juce::String stateHelp(int state);

// Plain words for the measuring terms a text uses ("P10 to P90", "PSR",
// "crest", "HOLD QUALITY", "From (on the loudest part)"): one sentence per
// term found, in a fixed order, joined by spaces ("" when it uses none).
// The hover text of a guide line or a module line carries them.
juce::String wordsHelp(const juce::String& text);

// Entries of a list as one sentence: each without the full stops it ends in,
// joined by the separator, one full stop at the end ("Low end: none; Muddy
// kick: not judged.").
juce::String listSentence(const juce::StringArray& entries, const juce::String& separator);

// HOW SURE of a problem's line: its certainty in words, and what it was
// judged against (the genre's figure for the problem's measure, by its source).
juce::String sureText(float sure, const lt::FigureSource& against);

// The AMOUNT a pointer at x sets on a slider hit area: 0 to 1.5 across the
// track (2 px inside each end), exactly 1 within 0.04 of it, else the nearest
// 0.05.
float sliderAmount(juce::Rectangle<float> slider, float x) noexcept;

// An AMOUNT as a whole percentage (nearest, so 0.35 reads 35).
int amountPercent(float amount) noexcept;

// The audition band HEAR plays for a line from hz to hzHi: the geometric
// centre with Q = centre / width held to 0.7..8 when the line is a band (hzHi
// above 1.05 hz), else hz with Q 6.
struct HearBand
{
    float hz = 0.0f;
    float q = 6.0f;
};
HearBand hearBand(float hz, float hzHi) noexcept;

// Whether the audition band plays that centre now.
inline bool hearing(float auditionHz, float centre) noexcept
{
    return std::abs(auditionHz - centre) < 0.5f;
}

} // namespace lt::ui
