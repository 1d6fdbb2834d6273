#pragma once
// The geometry the LCD's module pages share: one frequency law for every
// plot, the level law of the EQ and Repair plots, the grid's steps and
// labels, the draggable nodes of the Repair, Eq and Multiband pages, the EQ's
// response curve, and the texts of the title line's preset chip and of a
// module's WHY line. No drawing here: the screen paints from these.

#include "params/Params.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace lt::ui
{

// How a node is coloured: dimmed (inactive), side channel, or the curve colour.
enum class NodeTone : int
{
    dim = 0,
    side = 1,
    curve = 2
};

// A draggable point of a module page's plot.
struct ScreenNode
{
    juce::Point<float> pos;    // centre, in screen coordinates
    int id = 0;                // Eq band 0..6, Repair ring 0..5, Multiband crossover 10 and 11
    juce::String label;
    NodeTone tone = NodeTone::curve;
    juce::Colour colour;       // filled in by the screen from tone
};

inline constexpr const char* kEqNodeNames[7] = { "HP", "LS", "1", "2", "3", "HS", "LP" };
// Each Eq node's frequency and gain parameter (no gain for the two filters).
inline constexpr const char* kEqF[7] = { "eq_hp_f", "eq_ls_f", "eq_b1_f", "eq_b2_f", "eq_b3_f", "eq_hs_f", "eq_lp_f" };
inline constexpr const char* kEqG[7] = { "", "eq_ls_g", "eq_b1_g", "eq_b2_g", "eq_b3_g", "eq_hs_g", "" };

// A parameter's value as its knob, its help line and the host write it
// ("98 ms", "+2.0 dB", "2.0 : 1"); the number alone for an id the table lacks.
juce::String valueText(const char* id, float value);

// A node drag's pointer on a plot: the frequency across it (20 Hz to 20 kHz,
// held at the ends outside the plot) and the lift from its middle (+1 at the
// top edge, -1 at the bottom, not limited).
float dragFrequency(juce::Rectangle<float> plot, float x) noexcept;
float dragLift(juce::Rectangle<float> plot, float y) noexcept;
// A value rounded to the nearest tenth, halves away from zero.
float roundTenth(float v) noexcept;

// x of frequency f on a plot: 20 Hz at the left edge, 20 kHz at the right,
// a third of the width per decade; 0 Hz and anything under 20 Hz on the left.
float freqX(juce::Rectangle<float> plot, double hz) noexcept;

// y of a level v on a bipolar plot of +-range dB, clamped to 1.05 x range.
float levelY(juce::Rectangle<float> plot, float v, float range) noexcept;

// y of a spectrum level (0 dB at the top, -90 dB and below at the bottom).
float spectrumY(juce::Rectangle<float> plot, float db) noexcept;

// The horizontal lines of a bipolar grid of +-range dB, bottom first.
std::vector<float> gridLevels(float range);
// A grid line's label: "+" before positive values, then the value truncated.
juce::String gridLabel(float d);
// A major frequency line's label: "20" .. "500", then "1k" .. "20k".
juce::String freqLabel(int hz);

// The nodes of a page (Repair 0, Eq 1, Multiband 3; none elsewhere).
std::vector<ScreenNode> pageNodes(int page, const lt::AllP& params, juce::Rectangle<float> plot);

// The EQ's response in dB at 240 points across the plot, for channel 0 (the
// stereo and mid bands) or 1 (stereo and side), as positions on the plot. A
// rate that is not positive and finite is taken as 48 kHz.
std::vector<juce::Point<float>> eqCurve(const lt::EqP& eq, double sampleRate, int channel,
                                        juce::Rectangle<float> plot);

// A line through the points in order.
juce::Path pathThrough(const std::vector<juce::Point<float>>& points);

// The title line's preset chip: its text, and whether it shows a preset's label.
juce::String presetChipText(bool fitting, const juce::String& label);
bool presetChipShowsLabel(bool fitting, const juce::String& label);
// Its rectangle from the title's drawn width and length and the chip text's width.
juce::Rectangle<float> presetChipArea(juce::Rectangle<float> titleArea, float titleWidth, int titleLength,
                                      float textWidth, int textLength, bool showsLabel);

// A module's WHY line from the guide's line for it (the part after ": ").
juce::String whyLine(const juce::String& guideLine, bool moduleOn);

} // namespace lt::ui
