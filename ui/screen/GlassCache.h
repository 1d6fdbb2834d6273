#pragma once
// A glass overlay scaled to its component once per size (and per picture),
// so a paint blends it at 1:1 instead of resampling the double-size picture
// on every tick.

#include <juce_graphics/juce_graphics.h>

namespace lt::ui
{

class GlassCache
{
public:
    // The picture scaled to w x h (x by w / its width, y by h / its height).
    const juce::Image& at(const juce::Image& picture, int w, int h)
    {
        if (picture != source || w != scaled.getWidth() || h != scaled.getHeight())
        {
            source = picture;
            scaled = picture.rescaled(std::max(w, 1), std::max(h, 1), juce::Graphics::highResamplingQuality);
        }
        return scaled;
    }

private:
    juce::Image source, scaled;
};

} // namespace lt::ui
