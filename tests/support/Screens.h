#pragma once
// Paints components headless into images and PNG files under build/screens/,
// and makes the mouse events a host's window would deliver, for UI tests and
// benchmarks.

#include <juce_gui_basics/juce_gui_basics.h>

namespace lt::test
{

// The folder the screenshots go to (build/screens), created on first use.
juce::File screensDir();

// The component painted into an image at the given scale (no display needed).
juce::Image paintToImage(juce::Component& c, float scale = 1.0f);

// Writes the image as build/screens/<name>.png (name may hold sub-folders) and
// returns the file.
juce::File saveScreen(const juce::Image& image, const juce::String& name);
inline juce::File paintScreen(juce::Component& c, const juce::String& name, float scale = 1.0f)
{
    return saveScreen(paintToImage(c, scale), name);
}

// Mean luminance (0..255) of the opaque part of an image area: every pixel
// weighted by its alpha; 0 for a fully transparent area.
float meanLuminance(const juce::Image& image, juce::Rectangle<int> area);
inline float meanLuminance(const juce::Image& image)
{
    return meanLuminance(image, image.getBounds());
}
// Mean alpha (0..1) of an image.
float meanAlpha(const juce::Image& image);

// A mouse event on c at pos, the button having gone down at downPos.
juce::MouseEvent mouseEvent(juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos,
                            juce::ModifierKeys mods = {}, int clicks = 1);
inline juce::MouseWheelDetails wheel(float dy)
{
    juce::MouseWheelDetails d;
    d.deltaX = 0.0f;
    d.deltaY = dy;
    d.isReversed = false;
    d.isSmooth = false;
    d.isInertial = false;
    return d;
}

} // namespace lt::test
