#pragma once
// The guide while it is built: what every room of it shares (the inputs, the
// findings as the chain in force has them, the lines made so far and which
// finding and problem each came from). Included by every file of the guide;
// nothing outside explain/Guide*.cpp reads it.

#include "explain/Guide.h"
#include "solver/Plan.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace lt::guide
{

inline bool isKind(const Finding& f, Kind k)
{
    return f.kind == k;
}

inline bool kindIn(Kind k, std::initializer_list<Kind> list)
{
    return std::find(list.begin(), list.end(), k) != list.end();
}

// Everything the steps share while one guide is built.
struct Build
{
    const GuideInput& in;
    const std::vector<Finding>& findings;
    const std::vector<Issue>& issues;
    const ProblemReport& mix;
    const ProblemReport& master;
    const Analysis* analysis; // null unless valid
    bool hasMaster;
    juce::String genreName;
    std::vector<int> findingLine;
    std::vector<int> problemLine;
    std::vector<GuideItem> lines;
    int loudness = -1; // index of the loudness finding
    // The chain in force: per finding whether its module plays, whether the
    // chain differs from the plan's, and whether the master was checked
    // again as it plays now (the findings then carry that check's figures).
    std::vector<bool> applied;
    std::vector<float> ringAfter; // a ring checked again: its excess on the master, -1 none found, NaN unchecked
    std::vector<float> ringBefore; // that ring's excess on the whole mix, measured as the master's
    bool offPlan = false;
    bool rechecked = false;
    // The diagnosis as it reads with the moves of switched-off modules taken
    // away (what the master takes of a fix is then nothing); empty when every
    // move plays.
    std::vector<Issue> withoutOff;
    // Per finding: its ring the check no longer picks out, at the least
    // height the cut playing on it leaves (ringAfter holds that height).
    std::vector<bool> ringLeast;

    // The applied plan's tonal credit, while the chain is the plan's.
    const ToneCredit* credit() const
    {
        return in.credit != nullptr && in.credit->valid && !offPlan ? in.credit : nullptr;
    }

    bool isApplied(const Finding& f) const
    {
        const auto i = static_cast<size_t>(&f - findings.data());
        return i >= applied.size() || applied[i];
    }

    bool isLoudnessLine(const GuideItem& line) const
    {
        return line.findingIndex >= 0 && line.findingIndex < static_cast<int>(findings.size())
               && findings[static_cast<size_t>(line.findingIndex)].kind == Kind::loudness;
    }
    bool isGenreLine(const GuideItem& line) const
    {
        return line.problemIndex >= 0 && line.problemIndex < static_cast<int>(mix.problems.size())
               && mix.problems[static_cast<size_t>(line.problemIndex)].kind == ProblemKind::genre;
    }
};

} // namespace lt::guide
