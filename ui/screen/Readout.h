#pragma once
// The level strip under the help window: eight cells and two lines of text
// filled from the processor on every panel tick.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class LumentraceProcessor;

namespace lt::ui
{

class Readout : public juce::Component
{
public:
    explicit Readout(LumentraceProcessor& p);
    ~Readout() override;

    // Fills the cells from the processor; called right after the screen's refresh.
    void refresh();

    LumentraceProcessor* processor = nullptr;
    std::function<void(const juce::String&, const juce::String&, const juce::String&)> onHelp;
    std::function<void()> onHelpEnd;
};

} // namespace lt::ui
