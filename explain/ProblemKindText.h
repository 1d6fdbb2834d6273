#pragma once
// The words and small measures the problem kinds share: levels, shares and
// figures as their texts print them, the evidence's reference to released
// tracks, where a kind's runs lie and how much they weigh, and a fresh
// problem of a kind.

#include "explain/ProblemParts.h"
#include "explain/Words.h"
#include "text/Quantities.h"

#include <algorithm>
#include <cmath>

namespace lt::finder::kinds
{

// A signed one-decimal level: "+2.3 dB", "0.0 dB", "-1.3 dB".
inline juce::String db1(float v)
{
    if (std::abs(v) < 0.05f)
        v = 0.0f;
    return (v > 0.0f ? "+" : "") + fixed(v, 1) + " dB";
}

// A share as a whole percent, halves to even: "43 %".
inline juce::String percentText(float share)
{
    return juce::String(juce::roundToInt(static_cast<double>(share) * 100.0)) + " %";
}

// A value with one decimal, a minus sign leading negative values.
inline juce::String one(float v)
{
    return fixed(v, 1);
}

inline juce::String two(float v)
{
    return fixed(v, 2);
}

// The evidence's reference to the released tracks: "(basis: typical)".
inline juce::String against(const Edge& e)
{
    return "(" + e.basis + ": " + e.typical + ")";
}

inline juce::String whereOf(const Finder& f, const Runs& runs)
{
    return runs.spans.empty() ? juce::String("most of the track")
                              : spansText(f.analysis, runs.spans, f.settings.songStart);
}

inline float runWeight(const Finder& f, const Runs& r)
{
    return 0.6f * r.mean * std::min(r.seconds / (0.25f * f.H) + 0.2f, 1.0f);
}

inline Problem fresh(int kind, int row)
{
    Problem p;
    p.kind = kind;
    p.row = row;
    return p;
}

} // namespace lt::finder::kinds
