#pragma once
// The LCD screen as the panel drives it: the page shown, the band, finding,
// node and drop state the panel writes, and the callbacks through which the
// screen asks the panel to act. Its pages are drawn by the screen's own code.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class LumentraceProcessor;

namespace lt::ui
{

// Page ids: 0 to 8 the module pages, -1 the guide, 97 analysis, 99 presets.
using Page = int;

// A file drag over the panel: 0 none, 1 the drop opens the mix, 2 it adds references.
using DropMode = int;

class Screen : public juce::Component
{
public:
    explicit Screen(LumentraceProcessor& p);
    ~Screen() override;

    // Brings the screen's copies of the processor's state up to date; called
    // first on every panel tick.
    void refresh();

    LumentraceProcessor* processor = nullptr;
    juce::Image glass;
    Page page = -1;
    int selectedBand = 0;
    int selectedFinding = -1;
    int dragNode = -1;
    DropMode dropMode = 0;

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
};

} // namespace lt::ui
