#pragma once
// The screen's private copies of the assistant's results and the gates that
// decide, once per panel tick, which of them are taken again: the change
// group when changeGen moved (the findings not while an AMOUNT is dragged),
// the problems when problemsGen moved, the analysis and the verification on
// every tick, and the guide with the list of hand changes when a hash of the
// counters moved or 400 ms passed.
//
// The copies come from a feed: the processor's accessors in the plug-in, a
// counting stand-in in tests. A feed offers
//   readParams(AllP&), changeGen(), problemsGen(), verifyGen(), presetGen(),
//   verifyPending(), copyHeadlineAndNotes(String&, vector<Note>&),
//   copyFindings(vector<Finding>&), copyIssues(vector<Issue>&),
//   copyReferences(vector<Reference>&), copyAnalysis(Analysis&),
//   copyProblems(ProblemReport&), verified(VerifyResult&) -> bool,
//   guide() -> Guide, copyPlanValues(ParamMap&), rawValue(const char* id) -> float,
//   moment() -> FaceMoment.

#include "analysis/Analysis.h"
#include "assistant/PlanMemory.h"
#include "explain/Diagnose.h"
#include "explain/Guide.h"
#include "explain/Problems.h"
#include "params/ParamIo.h"
#include "params/Params.h"
#include "solver/Plan.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace lt::ui
{

// One parameter that differs from the applied plan.
struct HandChange
{
    int module = -1;
    juce::String id;
    juce::String name;     // the host name
    juce::String planned;  // value texts
    juce::String now;
};

// The parameters moved away from the plan, in table order, by the same rule
// the assistant uses (lt::changedFrom); the input gain, the loudness target
// and the limiter's gain are the assistant's own and never listed.
template <class RawValue>
std::vector<HandChange> handChangesFrom(const lt::ParamMap& plan, RawValue&& rawValue)
{
    std::vector<HandChange> out;
    if (plan.empty())
        return out;
    for (const lt::ParamSpec& spec : lt::kSpecs)
    {
        if (std::strcmp(spec.id, "in") == 0 || std::strcmp(spec.id, "tgt_lufs") == 0
            || std::strcmp(spec.id, "li_gain") == 0)
            continue;
        const auto it = plan.find(spec.id);
        if (it == plan.end())
            continue;
        int module = -1;
        for (int m = 0; m < lt::kNumModules && module < 0; ++m)
        {
            const size_t n = std::strlen(lt::kModCode[m]);
            if (std::strncmp(spec.id, lt::kModCode[m], n) == 0 && spec.id[n] == '_')
                module = m;
        }
        if (module < 0)
            continue;
        const float now = rawValue(spec.id);
        if (!lt::changedFrom(spec.id, now, it->second))
            continue;
        out.push_back({ module, spec.id, spec.name, lt::formatValue(spec, it->second), lt::formatValue(spec, now) });
    }
    return out;
}

// The guide's gate: the counters folded into one 32-bit number.
inline int guideHashOf(int changeGen, int problemsGen, int verifyGen, int presetGen, bool verifyPending) noexcept
{
    const std::uint32_t h = static_cast<std::uint32_t>(changeGen) * 7919u + static_cast<std::uint32_t>(problemsGen) * 31u
                            + static_cast<std::uint32_t>(verifyGen) * 3u + static_cast<std::uint32_t>(presetGen) * 131u
                            + (verifyPending ? 1u : 0u);
    return static_cast<int>(h);
}

// What the face may show as current on this tick: whether a new mix or a
// new master is on its way, and who made the change on its way.
struct FaceMoment
{
    // A mix on its way (handed over, read, measured) replaces the one held:
    // nothing of the one held is shown, as if none was measured.
    bool mixArriving = false;
    // The plan in place (findings, issues, notes, module lines, the values
    // it set) was made for a mix no longer held, or one on its way replaces it.
    bool otherPlan = false;
    // A new master for the mix held is on its way (a re-solve, a gain search,
    // an AMOUNT or target waiting out its pause): the master verified and the
    // plan in place are the ones before that change.
    bool rebuilding = false;
    // The change on its way is the self-check's: the corrections it halved
    // and the problems of the master they made worse (empty: the user's).
    juce::StringArray selfHalved, selfWorse;
    bool selfTookOut = false;
    bool selfAtHalfAmount = true;

    bool byLumentrace() const noexcept { return !selfHalved.isEmpty(); }
    bool operator==(const FaceMoment&) const = default;
};

// How a figure of the master before the change on its way is marked: "before
// your change", or "before the halving" when the change is the self-check's.
inline juce::String beforeChangeWords(const FaceMoment& m)
{
    return m.byLumentrace() ? "before the halving" : "before your change";
}

struct ScreenCopies
{
    // Copies, read by the pages.
    lt::AllP params;
    juce::String headline;
    std::vector<lt::Note> notes;
    std::vector<lt::Finding> findings;
    std::vector<lt::Issue> issues;
    std::vector<lt::Reference> references;
    lt::Analysis analysis;
    lt::ProblemReport problems;
    lt::VerifyResult verify;
    bool verifyValid = false;  // pages read `verify` only when set
    // The verification shown is of the chain before a change (it is being
    // checked again, or waits for the audio to be, or a new master is on its
    // way): its figures are the previous chain's, never shown as the master's.
    bool verifyStale = false;
    // What may be shown as current (taken first on every tick).
    FaceMoment moment;
    lt::Guide guide;
    std::vector<HandChange> handChanges;

    // Selections the copies may invalidate, and the AMOUNT drag that holds
    // the findings still.
    int selectedFinding = -1;
    int selectedProblem = -1;
    int amountDrag = -1;

    // Gates.
    int changeSeen = -1;
    int problemsSeen = -1;
    int guideHash = -1;
    juce::uint32 guideBuiltAt = 0;

    // One tick's copies (now: the user interface's millisecond clock).
    template <class Feed>
    void take(Feed& feed, juce::uint32 now)
    {
        feed.readParams(params);

        // A mix on its way, or the plan of another mix in place, takes every
        // copy again the tick it begins and the tick it ends.
        const FaceMoment was = moment;
        moment = feed.moment();
        const bool mixTurned = was.mixArriving != moment.mixArriving || was.otherPlan != moment.otherPlan;
        if (mixTurned)
        {
            changeSeen = problemsSeen = guideHash = -1;
            if (moment.otherPlan)
                amountDrag = -1; // the finding held is not the new mix's
        }

        const int change = feed.changeGen();
        if (change != changeSeen)
        {
            changeSeen = change;
            feed.copyHeadlineAndNotes(headline, notes);
            if (amountDrag < 0)
                feed.copyFindings(findings);
            feed.copyIssues(issues);
            feed.copyReferences(references);
            if (moment.otherPlan)
            {
                // Only what is not the plan's: the notes about the files and
                // the listen, none of a module's.
                findings.clear();
                issues.clear();
                std::erase_if(notes, [](const lt::Note& n) { return n.mod >= 0 || n.loud; });
            }
            if (selectedFinding >= static_cast<int>(findings.size()))
                selectedFinding = -1;
        }

        feed.copyAnalysis(analysis);
        if (moment.mixArriving)
            analysis = lt::Analysis {};

        const int problemsNow = feed.problemsGen();
        if (problemsNow != problemsSeen)
        {
            problemsSeen = problemsNow;
            feed.copyProblems(problems);
            if (moment.mixArriving)
                problems = lt::ProblemReport {};
            if (selectedProblem >= static_cast<int>(problems.problems.size()))
                selectedProblem = -1;
        }

        verifyValid = feed.verified(verify) && !moment.mixArriving;
        const bool pending = feed.verifyPending() || moment.rebuilding;
        verifyStale = verifyValid && pending;

        const int hash = guideHashOf(change, problemsNow, feed.verifyGen(), feed.presetGen(), pending);
        if (hash != guideHash || static_cast<juce::uint32>(now - guideBuiltAt) > 400u)
        {
            guideHash = hash;
            guideBuiltAt = now;
            guide = feed.guide();
            lt::ParamMap plan;
            if (!moment.otherPlan)
                feed.copyPlanValues(plan);
            handChanges = handChangesFrom(plan, [&feed](const char* id) { return feed.rawValue(id); });
        }
    }
};

} // namespace lt::ui
