// What the module pages share: the rate their curves use, the dB text, the
// padding of table columns and the frequency under a point of the plot.

#include "ui/screen/ModulePages.h"

#include <algorithm>
#include <cmath>

namespace lt::ui
{

double curveRate(double sampleRate) noexcept
{
    return rateKnown(sampleRate) ? sampleRate : 48000.0;
}

juce::String padRight(const juce::String& s, int n)
{
    return s.length() >= n ? s : s + juce::String::repeatedString(" ", n - s.length());
}

double freqAt(juce::Rectangle<float> plot, float x) noexcept
{
    const double t = (static_cast<double>(x) - plot.getX()) / std::max(static_cast<double>(plot.getWidth()), 1e-9);
    return t < 0.0 ? 20.0 : 20.0 * std::pow(1000.0, std::min(t, 1.0));
}

} // namespace lt::ui
