#include "explain/Text.h"

#include <cmath>

namespace lt
{

juce::String fixed(double value, int decimals)
{
    return juce::String(value, decimals);
}

juce::String formatHz(float hz)
{
    if (hz >= 9995.0f)
        return fixed(static_cast<double>(hz / 1000.0f), 1) + " kHz";
    if (hz >= 999.5f)
        return fixed(static_cast<double>(hz / 1000.0f), 2) + " kHz";
    if (hz < 29.95f)
        return fixed(static_cast<double>(hz), 1) + " Hz";
    return juce::String(juce::roundToInt(static_cast<double>(hz))) + " Hz";
}

juce::String timeText(float seconds)
{
    if (!(seconds >= 0.0f))
        return {};
    const auto s = static_cast<long long>(std::round(static_cast<double>(seconds)));
    const auto minutes = s / 60;
    const auto rest = s - 60 * minutes;
    return juce::String(minutes) + ":" + juce::String(rest).paddedLeft('0', 2);
}

} // namespace lt
