#pragma once
// The text a component paints, read back glyph by glyph while it paints into
// an image: what a user reads on the face, where its lines break and what was
// cut short, without trusting the code that built the strings.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace lt::test
{

// One painted line: the characters of glyphs drawn one after another on one
// baseline (within a few tenths of the font's height), with a blank wherever
// two stood apart by more than an eighth of the font's height. Two runs on
// one baseline far apart (columns) are two lines.
struct PaintedLine
{
    juce::String text;
    juce::Point<float> start; // the first glyph's origin on the baseline, in the component's coordinates
    float right = 0.0f;       // where the last glyph's advance ends
    float height = 0.0f;      // the font's height
    float ascent = 0.0f;      // the font's ascent (the line's box: start.y - ascent, height high)
    juce::Colour colour;      // the fill it was drawn with (opaque colours only)
};

// Paints the component (and its children) once into an image of its size and
// returns the lines of text it drew, in the order drawn. Glyphs outside the
// clip (scrolled away, clipped off) are not read.
std::vector<PaintedLine> paintedLines(juce::Component& c);

// The box a painted line's glyphs stand in.
juce::Rectangle<float> lineBox(const PaintedLine& line);

// All painted lines joined with line breaks.
juce::String paintedText(const std::vector<PaintedLine>& lines);

} // namespace lt::test
