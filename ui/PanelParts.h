#pragma once
// The face's small components: the help window, the one-line LCD texts, the
// scribbles under the assignable knobs, the needle meters that report a hover
// and the rows of the chain list. None of them reads the processor: the panel
// fills their fields and answers their callbacks. Message thread only.

#include "ui/Widgets.h"

#include <functional>

namespace lt::ui
{

// The three-part hover help at the top of the face: a title, a value line and
// up to three lines of explanation. It draws no background.
class HelpWindow : public juce::Component
{
public:
    HelpWindow();
    ~HelpWindow() override;
    void paint(juce::Graphics&) override;

    juce::String title, value, text;
};

// One line of LCD text that can act as a button.
class LcdText : public juce::Component
{
public:
    LcdText();
    ~LcdText() override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

    std::function<void()> onClick, onEnter, onExit;
    float fontSize = 11.6f;
    bool mono = false;
    juce::Justification justification = juce::Justification::centredLeft;
    juce::String text;
    juce::Colour colour;
};

// The hand-written caption and value under an assignable knob.
class Scribble : public juce::Component
{
public:
    Scribble();
    ~Scribble() override;
    void paint(juce::Graphics&) override;

    juce::String caption, value;
};

// A needle meter that tells its owner when the pointer rests on it.
class HoverMeter : public NeedleMeter
{
public:
    HoverMeter();
    ~HoverMeter() override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;

    std::function<void()> onEnter, onExit;
};

// One row of the chain list: a click opens the module, a drag reorders the
// first seven rows, a right or Control click opens the module's presets.
class ChainStrip : public juce::Component
{
public:
    ChainStrip();
    ~ChainStrip() override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

    int position = 0;
    int module = 0;
    bool on = false;
    bool selected = false;
    bool markAbove = false, markBelow = false;
    juce::String detail;
    std::function<void(int)> onClick;
    std::function<void(int, float)> onDrag, onDrop;
    std::function<void(int)> onMenu;
    std::function<void()> onEnter, onExit;
    bool dragging = false;
    bool menuPress = false;

private:
    float dragDistance(const juce::MouseEvent&) const;
};

} // namespace lt::ui
