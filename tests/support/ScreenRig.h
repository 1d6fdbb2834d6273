#pragma once
// The LCD screen on a real processor for UI tests: the processor made and
// prepared at 48 kHz with blocks of 512, the screen over it at its size on
// the face (904 x 476) and painted headless. The glass is off unless asked
// for, so that a test reads the colours as drawn. A test's own rig extends it
// with the page it shows and the gestures it makes.

#include "plugin/PluginProcessor.h"
#include "ui/screen/Screen.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace lt::test
{

struct ScreenRig
{
    enum class Glass
    {
        off,
        on
    };

    explicit ScreenRig(Glass glass = Glass::off);
    // Over a processor the test made (and prepared) itself.
    explicit ScreenRig(std::unique_ptr<LumentraceProcessor> given, Glass glass = Glass::off);

    // The screen painted into an image of its size.
    juce::Image paint();

    std::unique_ptr<LumentraceProcessor> proc;
    std::unique_ptr<lt::ui::Screen> screen; // made after the processor, gone before it
};

// The mix checks the worker makes beside a solve (lt::diagnose on the
// measured mix), put into the assistant's results as the worker would (left
// alone without a measured mix), and the change counter raised.
void addMixChecks(LumentraceProcessor& proc);

// Measures of a painted screen.

// Pixels of an area whose colour lies within tol (the sum of the three
// channels' differences) of c.
int pixelsNear(const juce::Image& img, juce::Colour c, juce::Rectangle<float> area, int tol = 30);
// Pixels of an area brighter than a luminance (0..255): text and traces.
int brightPixels(const juce::Image& img, juce::Rectangle<float> area, float luminance);
// How amber an area looks: red minus blue, averaged (0 for an empty area).
float amberness(const juce::Image& img, juce::Rectangle<int> area);

} // namespace lt::test
