#include "ui/Fit.h"

#include <juce_core/juce_core.h>

namespace lt::ui
{

FitResult fitToDisplay(bool hasDisplay, float userWidth, float userHeight, int w, int h) noexcept
{
    float s = 1.0f;
    if (hasDisplay && w > 0 && h > 0)
    {
        // Room for the host's window frame and the system's bars around the editor.
        const float a = (userWidth - 20.0f) / static_cast<float>(w);
        const float b = (userHeight - 90.0f) / static_cast<float>(h);
        const float m = std::min(a, b);
        s = m < 0.6f ? 0.6f : (m > 1.0f ? 1.0f : m);
    }
    return { s, juce::roundToInt(s * static_cast<float>(w)), juce::roundToInt(s * static_cast<float>(h)) };
}

} // namespace lt::ui
