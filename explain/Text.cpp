#include "explain/Text.h"

#include <cmath>
#include <cstdio>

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
    // A negative time marks a missing one; an infinite one has no clock text either.
    if (!(seconds >= 0.0f) || !std::isfinite(seconds))
        return {};
    const double s = std::round(static_cast<double>(seconds));
    const double rest = std::fmod(s, 60.0);
    juce::String minutes;
    if (s < 9.0e18)
    {
        minutes = juce::String(static_cast<long long>(s) / 60);
    }
    else
    {
        // Beyond every integer type (a float reaches 3.4e38): the minutes in
        // double precision, still written as digits.
        char text[64];
        std::snprintf(text, sizeof(text), "%.0f", (s - rest) / 60.0);
        minutes = text;
    }
    return minutes + ":" + juce::String(static_cast<int>(rest)).paddedLeft('0', 2);
}

} // namespace lt
