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

// The WCAG 2 contrast ratio of two opaque colours (1 to 21).
double contrastRatio(juce::Colour a, juce::Colour b);

// A painted line and how far its letters stand out from what lies behind
// them, from the colours the code paints with rather than from the letters'
// antialiased edges: the component is painted once without its text and once
// with each letter's stroke box (from its baseline up seven tenths of the
// font's ascent, as wide as the letter) filled with the letter's own fill, so
// every translucent colour, the fills under the text and whatever is painted
// over it afterwards (a shade, the glass) count as they show. Twice more with
// the boxes in opaque white and in opaque black: where the two hardly differ
// (less than a quarter), something painted later covers the text (a node on
// a plot, a drop overlay), and that pixel is not the text's.
struct LineContrast
{
    PaintedLine line;
    double ratio = 1.0; // the median over its shown pixels of the text's contrast against what is behind it
    int pixels = 0;     // its boxes' pixels inside the clip, where no later text's box lies
    int shown = 0;      // of those, the pixels not covered by what is painted over the text
    int visible = 0;    // of the shown pixels, those the text changes at all (0: the text does not show)
};

// Every line of text the component paints, in the order drawn (letters of
// faces the reader cannot name read as '?'), with its contrast.
std::vector<LineContrast> lineContrasts(juce::Component& c);

} // namespace lt::test
