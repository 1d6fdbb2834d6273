// The guide's text helpers: separators, capitals, bands, module names, a
// figure from mix to master, and clauses and sentences joined so that one
// mark ends each part.

#include "explain/GuideText.h"

#include "text/Quantities.h"

#include <algorithm>

namespace lt::guide
{

const juce::String& arrow()
{
    // A function-local static is built on the first call and lives until the program ends, so the
    // returned reference stays valid. Writing the character as escaped bytes keeps it independent
    // of the source file's encoding.
    static const juce::String s = juce::String::fromUTF8(" \xE2\x86\x92 "); // " → "
    return s;
}

const juce::String& dot()
{
    static const juce::String s = juce::String::fromUTF8(" \xC2\xB7 "); // " · "
    return s;
}

juce::String lowerFirst(const juce::String& s)
{
    return s.isEmpty() ? s : juce::String::charToString(s[0]).toLowerCase() + s.substring(1);
}

juce::String upperFirst(const juce::String& s)
{
    return s.isEmpty() ? s : juce::String::charToString(s[0]).toUpperCase() + s.substring(1);
}

juce::String hzRange(float lo, float hi)
{
    // Negated so that a NaN edge counts as no band, just as zero and negative ones do.
    if (!(lo > 0.0f))
        return {};
    // A band of 100 to 104 Hz prints as one frequency, 100 to 120 Hz as a range. An upper edge at
    // or below the lower one also ends in the single frequency.
    if (static_cast<double>(hi) > 1.05 * static_cast<double>(lo))
        return hzRangeText(lo, hi);
    return formatHz(lo);
}

juce::String modName(int mod)
{
    return kModName[std::clamp(mod, 0, kNumModules - 1)];
}

juce::String mixToMaster(float mix, float master, const juce::String& unit, const juce::String& span)
{
    // The word is added for a figure without a unit, unless the span already says it, so it is not
    // printed twice.
    const juce::String name = unit.isEmpty() && !span.containsIgnoreCase("correlation") ? "correlation" : "";
    juce::String lead;
    if (span.isNotEmpty())
        lead = span + (name.isNotEmpty() ? ", " + name : juce::String()) + ": mix ";
    else
        lead = name.isNotEmpty() ? "Correlation: mix " : "Mix ";
    return lead + guideNumber(mix, unit) + arrow() + "master " + guideNumber(master, unit);
}

juce::String withClause(const juce::String& text, const juce::String& clause)
{
    if (clause.isEmpty())
        return text;
    if (text.isEmpty())
        return clause;
    // "A." and "b" give "A. B", while "A" and "b" give "A; b".
    return text.endsWithChar('.') ? text + " " + upperFirst(clause) : text + "; " + clause;
}

juce::String clauses(const juce::StringArray& parts)
{
    juce::String out;
    // Empty parts drop out, and the first part with text is taken unchanged because there is
    // nothing before it yet.
    for (const auto& p : parts)
        out = withClause(out, p);
    return out;
}

juce::String withSentence(const juce::String& text, const juce::String& sentence)
{
    if (sentence.isEmpty())
        return text;
    if (text.isEmpty())
        return sentence;
    // Unlike withClause, this leaves the sentence's first letter as it comes, so the caller
    // supplies the capital.
    return text + (text.endsWithChar('.') ? " " : ". ") + sentence;
}

juce::String creditDb(float x)
{
    return (x > 0.0f ? "+" : "") + fixed(x, 1) + " dB";
}

juce::String problemWhere(const Problem& p)
{
    if (!(p.loHz > 0.0f))
        return p.where;
    const juce::String range = hzRange(p.loHz, p.hiHz);
    return p.where.isEmpty() ? range : p.where + dot() + range;
}

float firstNumber(const juce::String& s)
{
    // Parsing stops where the number ends, so "3.5 dB" gives 3.5.
    return s.trimStart().getFloatValue();
}

} // namespace lt::guide

namespace lt
{

juce::String guideNumber(float x, const juce::String& unit)
{
    return valueText(x, unit);
}

} // namespace lt
