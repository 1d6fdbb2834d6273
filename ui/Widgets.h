#pragma once
// The face's widgets: knobs and choice windows bound to host parameters (or to
// three callbacks of the panel), picture keys, needle meters and lamps.
// Message thread only.

#include "ui/Look.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace lt::ui
{

// ------------------------------------------------------------ value controls
class ParamWidget : public juce::Component
{
public:
    ParamWidget() = default;
    ~ParamWidget() override;

    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;

    // Binds the widget to a host parameter, or unbinds it with null. An open
    // change gesture is ended first.
    void setParam(juce::RangedAudioParameter* p);
    // Makes the index the current choice: one complete gesture on the parameter
    // (or a step inside an open one), or the panel's onChoice.
    void setChoice(int index);

    // The current choice, derived from the parameter's value or currentChoice.
    int currentIndex() const;
    // The parameter's number of steps, 0 without a parameter.
    int steps() const;
    // Switches and short lists (2 to 15 steps) move in steps; everything else is continuous.
    bool stepped() const;

    juce::String id;
    juce::String title;
    std::function<void(ParamWidget&)> onHover;
    juce::StringArray choices;
    std::function<void()> onLeave;
    int choiceCount = 0;
    std::function<int()> currentChoice;
    std::function<void(int)> onChoice;
    juce::RangedAudioParameter* param = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    float value = 0.0f;
    bool dragging = false;

protected:
    void hover();
    void endOpenGesture();
    // Sends a normalised value inside the open gesture, or as a complete one.
    void sendNormalised(float v);
};

class FilmKnob : public ParamWidget
{
public:
    FilmKnob() = default;
    ~FilmKnob() override;

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint(juce::Graphics&) override;

    // The film frame shown now: 0 at the minimum, 30 upright, 60 at the maximum.
    int frame() const;

    juce::Image film;
    int size = 46;
    float dragStartValue = 0.0f;
    int dragStartIndex = 0;
    float wheelAccumulator = 0.0f;
};

// One entry of a pop-up list, as data: the real list is built from these, and
// tests read them without a display.
struct MenuEntry
{
    int id = 0; // the result the list returns for it; 0 for a header
    juce::String text;
    bool enabled = true;
    bool ticked = false;
    bool header = false;
    bool separator = false;
    std::vector<MenuEntry> submenu {}; // not empty: text is the submenu's title
};

class ChoiceWindow : public ParamWidget
{
public:
    ChoiceWindow() = default;
    ~ChoiceWindow() override;

    void mouseDown(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint(juce::Graphics&) override;

    // The text the window shows: "caption: value" or the value alone.
    juce::String faceText() const;
    // The list the window opens: one entry per choice, the current one ticked.
    std::vector<MenuEntry> listEntries() const;
    // What the list's result does: 0 (dismissed) nothing, otherwise that choice.
    void listResult(int result);

    juce::String caption;
    juce::StringArray shortNames;
    float wheelAccumulator = 0.0f;
};

// Turns a list given as data into a pop-up menu.
juce::PopupMenu toPopupMenu(const std::vector<MenuEntry>& entries);

// ------------------------------------------------------------ keys, meters and lamps
class Key : public juce::Component
{
public:
    Key(const juce::String& image, const juce::String& label, juce::Colour colour);
    ~Key() override;

    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

    // The label's ink: the label colour with its alpha scaled by 0xE6 / 0xFF, so
    // a dimmed colour (an empty snapshot slot's 0x59) stays dimmer on the key.
    juce::Colour labelInk() const;

    std::function<void(const juce::MouseEvent&)> onDown;
    std::function<void(const juce::MouseEvent&)> onUp;
    std::function<void()> onEnter;
    std::function<void()> onExit;
    juce::String label;
    float fontSize = 9.4f;
    juce::String imageName;
    juce::Image upImage, downImage, litImage;
    juce::Colour labelColour;
    bool pressed = false;
    bool lit = false;
};

// Needle angles in degrees, clockwise from straight up, shared with the printed scales.
float grAngle(float reductionDb);  // gain reduction: 0 dB at +42, 20 dB at -42
float luAngle(float lu);           // loudness against the target: -20 LU at -42, +3 LU at +42
float clampNeedle(float degrees);  // -45 .. +45

class NeedleMeter : public juce::Component
{
public:
    NeedleMeter();
    ~NeedleMeter() override;

    void paint(juce::Graphics&) override;

    // One 33 ms panel tick of the needle's spring and damper towards `target`;
    // repaints (and returns true) only when it moved more than 0.05 degrees
    // since the last repaint.
    bool advance();

    juce::Image glass;
    float angle = 0.0f;
    float velocity = 0.0f;
    float target = 0.0f;
    float drawnAngle = 1000.0f;
};

class Lamp : public juce::Component
{
public:
    Lamp();
    ~Lamp() override;

    void paint(juce::Graphics&) override;

    juce::Image onImage;
    juce::Image offImage;
    float level = 0.0f;
};

} // namespace lt::ui
