#pragma once
// Whether a Sculptor problem fix is still what the Sculptor plays.

#include "explain/Guide.h"
#include "params/Params.h"

#include <map>

namespace lt
{

// True while the Sculptor is on and its values still match the fix: the
// choices equal, the percentages within 0.5, enhance and max within 0.05,
// and both band edges within 0.02 octave.
bool sculptorFixInForce(bool sculptorOn, const ScP& now, const ScP& fix) noexcept;

// The guide's input with the copies of the assistant state it points into.
struct GuideSources
{
    GuideSources() = default;
    GuideSources(const GuideSources&) = delete;
    GuideSources& operator=(const GuideSources&) = delete;

    std::vector<Finding> findings;
    std::vector<Issue> issues;
    ProblemReport mixProblems, masterProblems;
    Insight mixInsight;
    Analysis analysis;
    VerifyResult verify;
    juce::String moduleWhy[kNumModules];
    AllP params;
    std::map<int, juce::String> selfNotes;
    ParamMap planValues;
    ToneCredit credit;
    GuideInput input;
};

} // namespace lt
