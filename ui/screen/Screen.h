#pragma once
// The LCD screen: one page at a time (the nine module pages, the guide, the
// full picture, the analysis, the streaming-reference help and the presets).
// On every panel tick `refresh` takes the screen's copies of the assistant's
// results (ScreenCopies), runs the live analyser of the output (LiveAnalyser),
// rebuilds the page's draggable nodes and repaints. The panel writes `page`,
// `selectedBand`, `selectedFinding`, `dragNode` and `dropMode`; the screen
// reaches the panel only through its callbacks.

#include "ui/screen/LiveAnalyser.h"
#include "ui/screen/ScreenCopies.h"
#include "ui/screen/ScreenGeometry.h"

#include "engine/dsp/Meters.h"

#include "ui/screen/GlassCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class LumentraceProcessor;

namespace lt::ui
{

// Page ids: 0 to 8 the module pages, -1 the guide (and every id not listed),
// 96 the full picture, 97 analysis, 98 the streaming-reference help, 99 presets.
using Page = int;
inline constexpr Page kPageGuide = -1, kPageFull = 96, kPageAnalysis = 97, kPageLearnRef = 98, kPagePresets = 99;

// A file drag over the panel: 0 none, 1 the drop opens the mix, 2 it adds references.
using DropMode = int;

// A text laid out in one font and colour, left-justified and word-wrapped to a width.
juce::TextLayout layoutText(const juce::String& text, const juce::Font& font, juce::Colour colour, float width);

class Screen : public juce::Component, public ScreenCopies, public LiveAnalyser
{
public:
    using Node = ScreenNode;

    explicit Screen(LumentraceProcessor& p);
    ~Screen() override;

    // The per-tick update; called first on every panel tick.
    void refresh();

    void resized() override;
    void paint(juce::Graphics& g) override;

    // The drawing kit shared by the pages.
    void collectNodes();
    void drawFrame(juce::Graphics& g, const juce::String& title, const juce::String& right);
    void drawFreqGrid(juce::Graphics& g, bool bipolar, float range);
    void drawNotes(juce::Graphics& g, juce::Rectangle<float> area, int module, bool flag = false);
    void history(juce::Graphics& g, const lt::dsp::MeterRing& ring, juce::Rectangle<float> area, float lo, float hi,
                 juce::Colour colour, bool downward, bool fill);
    juce::Path eqPath(const lt::EqP& eq, int channel) const;

    // Which page a page id draws: its own for 0..8 and 96..99, else the guide (-1).
    static Page pageDrawn(Page page) noexcept;
    // A node's radius and line width on a page.
    static juce::Point<float> nodeStyle(Page page, int id, int selectedBand) noexcept;
    // The drop overlay's title and sub-text for a drop mode (empty for 0).
    static juce::StringArray dropTexts(DropMode mode);
    // The top of each paragraph of the streaming-reference help at a screen width.
    static std::vector<float> learnRefTops(float screenWidth);

    LumentraceProcessor* processor = nullptr;
    juce::Image glass;

    Page page = kPageGuide;
    int selectedBand = 0;
    DropMode dropMode = 0;
    int dragNode = -1;
    int hoverNode = -1;

    juce::Rectangle<float> plot { 46.0f, 34.0f, 600.0f, 296.0f };
    juce::Rectangle<float> column { 674.0f, 30.0f, 216.0f, 436.0f };
    juce::Rectangle<float> strip { 14.0f, 358.0f, 634.0f, 108.0f };
    juce::Rectangle<float> titleArea { 14.0f, 6.0f, 876.0f, 18.0f };
    juce::Rectangle<float> headerChip;
    juce::Rectangle<float> openMixFileArea;

    std::vector<Node> nodes;

    // The page the last paint drew (for tests and benchmarks).
    Page drawnPage = -2;

    std::function<void(const juce::String&, const juce::String&)> onHelp;
    std::function<void()> onHelpEnd;
    std::function<void(int)> onSelectBand;
    std::function<void(Page)> onShowPage;
    std::function<void()> onSavePreset;
    std::function<void(int)> onSelectFinding;
    std::function<void(int, juce::Rectangle<int>)> onModulePresets;
    std::function<void()> onOpenMix;
    std::function<void(int)> onFixProblem;
    std::function<void()> onAddReference;
    std::function<void(int, int)> onSelectGuideItem;

private:
    void drawPage(juce::Graphics& g);
    void drawFrameOnly(juce::Graphics& g, Page which);
    void drawDropOverlay(juce::Graphics& g);
    void pageLearnRef(juce::Graphics& g);
    void drawNodes(juce::Graphics& g);
    void drawGlass(juce::Graphics& g);

    GlassCache glassCache;
};

} // namespace lt::ui
