#pragma once
// Everything the screen and the readout read of the processor, in one place:
// the copies under the results lock or through the accessors that take it,
// the meters, rings and switches as atomics, the clock and the sample rate.

#include "ui/screen/LiveAnalyser.h"
#include "ui/screen/ReadoutCells.h"
#include "ui/screen/ScreenCopies.h"

#include <juce_core/juce_core.h>

class LumentraceProcessor;

namespace lt::ui
{

// The feed ScreenCopies takes its copies from (see ScreenCopies.h).
struct ProcessorFeed
{
    LumentraceProcessor& p;

    void readParams(lt::AllP& out);
    int changeGen() const;
    int problemsGen() const;
    int verifyGen() const;
    int presetGen() const;
    bool verifyPending() const;
    void copyHeadlineAndNotes(juce::String& headline, std::vector<lt::Note>& notes);
    void copyFindings(std::vector<lt::Finding>& out);
    void copyIssues(std::vector<lt::Issue>& out);
    void copyReferences(std::vector<lt::Reference>& out);
    void copyAnalysis(lt::Analysis& out);
    void copyProblems(lt::ProblemReport& out);
    bool verified(lt::VerifyResult& out);
    lt::Guide guide();
    void copyPlanValues(lt::ParamMap& out);
    float rawValue(const char* id) const;
};

// The readings of one readout refresh. The assistant settings come through
// currentSettings() (a copy under the results lock).
ReadoutInputs readoutInputs(LumentraceProcessor& p);

OutputRing outputRing(const LumentraceProcessor& p);
double sampleRateOf(const LumentraceProcessor& p);
juce::uint32 clockNow(const LumentraceProcessor& p);
float rawParam(const LumentraceProcessor& p, const char* id);
bool presetFitting(const LumentraceProcessor& p);
juce::String presetLabel(const LumentraceProcessor& p, int module);

} // namespace lt::ui
