// The assistant's finished result, copied for the audit.

#include "audit/WordsAudit.h"

#include "assistant/Assistant.h"

namespace lt::audit
{

Finished fromAssistant(const Assistant& a, const juce::String& name)
{
    Finished f;
    f.name = name;
    GuideSources src;
    a.gatherGuideSources(src);
    f.findings = src.findings;
    f.issues = src.issues;
    f.mixProblems = src.mixProblems;
    f.masterProblems = src.masterProblems;
    if (src.input.analysis != nullptr)
        f.analysis = src.analysis;
    if (src.input.mixInsight != nullptr)
        f.mixInsight = src.mixInsight;
    f.verified = src.input.verify != nullptr;
    if (f.verified)
        f.verify = src.verify;
    for (int m = 0; m < kNumModules; ++m)
        f.moduleWhy[m] = src.moduleWhy[m];
    f.params = src.params;
    f.settings = src.input.settings;
    f.selfNotes = src.selfNotes;
    f.credit = src.credit;
    // The guide as the screen shows it: built from the same input.
    f.guide = buildGuide(src.input);
    {
        const ResultsLock::ScopedLockType lock(a.resultsLock);
        f.notes = a.notes;
    }
    return f;
}

} // namespace lt::audit
