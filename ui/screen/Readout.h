#pragma once
// The level strip under the help window: eight cells (the master's value, a
// second line, a verdict against released tracks of the genre and a scale
// bar), the source and genre line and one bottom line, filled from the
// processor on every panel tick.

#include "ui/screen/ReadoutCells.h"

#include "ui/screen/GlassCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class LumentraceProcessor;

namespace lt::ui
{

class Readout : public juce::Component
{
public:
    using Cell = ReadoutCell;

    explicit Readout(LumentraceProcessor& p);
    ~Readout() override;

    // Fills the cells from the processor and repaints; called right after
    // the screen's refresh on every panel tick.
    void refresh();
    // Takes one refresh's texts and repaints.
    void show(const ReadoutTexts& texts);

    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;

    float cellWidth() const noexcept { return (static_cast<float>(getWidth()) - 16.0f) / 8.0f; }
    // The cell under a point, -1 outside the cells (the margins, y outside 4..63).
    int cellAt(juce::Point<float> pos) const noexcept;

    // The colours a cell draws its value (and marker) and its verdict in.
    static juce::Colour valueColour(const Cell& c);
    static juce::Colour verdictColour(const Cell& c);
    static juce::Colour zoneColour(const Cell& c);
    static juce::Colour markColour(const Cell& c);
    // Where value v sits on a cell's bar that starts at left and is innerW wide.
    static float barX(const Cell& c, float v, float left, float innerW);
    // Whether the value lies beyond the padded bar: -1 below, +1 above, 0 on it.
    static int beyondBar(const Cell& c);

    LumentraceProcessor* processor = nullptr;
    std::function<void(const juce::String&, const juce::String&, const juce::String&)> onHelp;
    std::function<void()> onHelpEnd;
    juce::Image glass;
    Cell cells[kReadoutCells];
    juce::String sourceLine, genreLine, streamingLine, equalLine;
    int hovered = -1;
    // Whether the last paint had to cut a cell's second line short.
    bool inputCut[kReadoutCells] = {};

private:
    void paintCell(juce::Graphics& g, int i);

    GlassCache glassCache;
};

} // namespace lt::ui
