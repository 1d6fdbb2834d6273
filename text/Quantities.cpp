/*
 * Turns measured values into display text without keeping any state. A formatter first picks a
 * form from the value's size or its unit string, then rounds, then joins number and unit. The
 * cut-offs between forms sit at the point where rounding would carry into the next form, so they
 * belong together with the decimal counts. Texts for a unit given as a string split number from
 * unit, which lets a range print the unit once.
 */
#include "text/Quantities.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lt
{

// Texts with decimals get their rounding here, so a change moves the frequency, level and ratio
// texts together.
juce::String fixed(double value, int decimals)
{
    return juce::String(value, decimals);
}

namespace
{
// The forms of a frequency text, in the order formatHz tests them.
enum class HzForm
{
    tenthsKhz, // 12.0 kHz
    hundredthsKhz, // 2.50 kHz
    tenthsHz, // 20.0 Hz
    wholeHz // 440 Hz
};

// The limits are half a last digit below the round numbers. 9995 Hz would read 10.00 kHz with two
// decimals, so it already takes one and reads 10.0 kHz; 999.5 Hz reads 1.00 kHz instead of 1000
// Hz, and 29.95 Hz reads 30 Hz.
HzForm hzForm(float hz)
{
    if (hz >= 9995.0f)
        return HzForm::tenthsKhz;
    if (hz >= 999.5f)
        return HzForm::hundredthsKhz;
    if (hz < 29.95f)
        return HzForm::tenthsHz;
    return HzForm::wholeHz;
}

bool inKhz(HzForm f)
{
    return f == HzForm::tenthsKhz || f == HzForm::hundredthsKhz;
}

// The number of a frequency text in a given form, without its unit.
juce::String hzNumber(float hz, HzForm form)
{
    switch (form)
    {
        case HzForm::tenthsKhz: return fixed(static_cast<double>(hz / 1000.0f), 1);
        case HzForm::hundredthsKhz: return fixed(static_cast<double>(hz / 1000.0f), 2);
        case HzForm::tenthsHz: return fixed(static_cast<double>(hz), 1);
        case HzForm::wholeHz: break;
    }
    return juce::String(juce::roundToInt(static_cast<double>(hz)));
}
} // namespace

juce::String formatHz(float hz)
{
    const HzForm form = hzForm(hz);
    return hzNumber(hz, form) + (inKhz(form) ? " kHz" : " Hz");
}

juce::String hzRangeText(float lo, float hi)
{
    const HzForm a = hzForm(lo), b = hzForm(hi);
    // Ends with different units cannot share one, so each keeps its own form: 500 and 2000 give
    // "500 Hz - 2.00 kHz".
    if (inKhz(a) != inKhz(b))
        return formatHz(lo) + " - " + formatHz(hi);
    // The upper end's form serves both numbers: 8000 and 12000 give "8.0-12.0 kHz", although 8000
    // alone reads 8.00 kHz.
    return hzNumber(lo, b) + "-" + hzNumber(hi, b) + (inKhz(b) ? " kHz" : " Hz");
}

juce::String timeText(float seconds)
{
    // A negative time marks a missing one; an infinite one has no clock text either.
    if (!(seconds >= 0.0f) || !std::isfinite(seconds))
        return {};
    // Rounding comes before the split into minutes and seconds: 59.6 becomes 60 and reads "1:00",
    // where rounding the rest afterwards would give "0:60".
    const double s = std::round(static_cast<double>(seconds));
    const double rest = std::fmod(s, 60.0);
    juce::String minutes;
    // The limit lies just under the largest 64-bit integer, so the cast below stays in range.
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

juce::String wholeText(float v)
{
    const double r = std::nearbyint(static_cast<double>(v));
    // Written as a negated comparison so that NaN, like infinity, also takes this branch and never
    // reaches the integer cast.
    if (!(std::abs(r) < 9.0e18))
        return fixed(static_cast<double>(v), 0);
    // An integer has no negative zero, so -0.3 reads "0".
    const auto n = static_cast<long long>(r);
    return juce::String(n == 0 ? 0LL : n);
}

juce::String msText(float ms)
{
    // From 9.95 on, one decimal would read "10.0", so whole milliseconds take over there.
    return (ms < 9.95f ? oneDecimalText(ms) : wholeText(ms)) + " ms";
}

bool pastAsShown(float level, float edge, bool high)
{
    const double l = fixed(static_cast<double>(level), 1).getDoubleValue();
    const double e = fixed(static_cast<double>(edge), 1).getDoubleValue();
    return high ? l > e : l < e;
}

juce::String oneDecimalText(float v)
{
    const juce::String s = fixed(static_cast<double>(v), 1);
    return s == "-0.0" ? juce::String("0.0") : s;
}

juce::String signedDbText(float db)
{
    const bool plus = db > 0.049f;
    const float shown = std::abs(db) < 0.05f ? 0.0f : db;
    return juce::String(plus ? "+" : "") + oneDecimalText(shown) + " dB";
}

juce::String dbText(float db)
{
    return oneDecimalText(db) + " dB";
}

juce::String lufsText(float lufs)
{
    return oneDecimalText(lufs) + " LUFS";
}

juce::String dbtpText(float dbtp)
{
    return oneDecimalText(dbtp) + " dBTP";
}

namespace
{
juce::String plainNumber(float x, const juce::String& unit)
{
    // Cuts formatHz's text at its last blank; unitAfter takes the other half, so number and unit
    // come from the same choice of form.
    if (unit == "Hz")
        return formatHz(x).upToLastOccurrenceOf(" ", false, false);
    if (unit.isEmpty())
        return fixed(static_cast<double>(x), 2);
    return oneDecimalText(x);
}

// A figure's sign follows the figure as shown: one that reads 0.0 has none.
juce::String signedNumber(float x)
{
    const juce::String shown = oneDecimalText(std::abs(x) < 0.05f ? 0.0f : x);
    return (x > 0.0f && shown != "0.0" ? "+" : "") + shown;
}

juce::String unitAfter(float x, const juce::String& unit)
{
    if (unit == "Hz")
        return formatHz(x).fromLastOccurrenceOf(" ", true, false);
    return unit.isEmpty() ? juce::String() : " " + unit;
}
} // namespace

juce::String numberText(float x, const juce::String& unit)
{
    // Only the exact unit "dB" is signed; "dBTP" and "LUFS" print plain.
    return unit == "dB" ? signedNumber(x) : plainNumber(x, unit);
}

juce::String valueText(float x, const juce::String& unit)
{
    return numberText(x, unit) + unitAfter(x, unit);
}

juce::String rangeText(float lo, float hi, const juce::String& unit)
{
    return rangeText(lo, hi, unit, unit == "dB");
}

juce::String rangeText(float lo, float hi, const juce::String& unit, bool signedValues)
{
    // Frequencies leave here with their own hyphenated form, and signedValues has no effect on
    // them.
    if (unit == "Hz")
        return hzRangeText(lo, hi);
    auto number = [&](float x) { return signedValues ? signedNumber(x) : plainNumber(x, unit); };
    return number(lo) + " to " + number(hi) + unitAfter(hi, unit);
}

juce::String typicalRangeText(float lo, float hi, const juce::String& unit)
{
    return "typical " + rangeText(lo, hi, unit);
}

juce::String typicalRangeText(float lo, float hi, const juce::String& unit, bool signedValues)
{
    return "typical " + rangeText(lo, hi, unit, signedValues);
}

juce::String limitingMostText(float mostDb, float songSeconds)
{
    return "max " + oneDecimalText(mostDb) + (mostDb > 0.05f ? " at " + timeText(songSeconds) : juce::String());
}

juce::String averageLimitingText(float averageDb)
{
    return dbText(averageDb) + " average limiting";
}

juce::String percentText(float fraction)
{
    // The fraction is not clamped, so 1.2 reads "120 %"; 0.125 gives 12.5 and reads "12 %".
    return juce::String(juce::roundToInt(static_cast<double>(fraction) * 100.0)) + " %";
}

} // namespace lt
