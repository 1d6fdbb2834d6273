// The mix's and the master's problem reports, kept current on the message
// thread, and the Sculptor fixes that problems propose.

#include "assistant/ProblemActions.h"

#include "assistant/ModulePresetActions.h"
#include "assistant/Assistant.h"

#include <cmath>

namespace lt
{
namespace
{
constexpr std::uint64_t kKeyStart = 0x14650fb0739d0383ull;
constexpr std::uint64_t kKeyPrime = 0x100000001b3ull;

// The multiplication after the XOR makes the key depend on the order of the calls, so the same
// numbers in other fields give another key.
void mix(std::uint64_t& h, std::int64_t v) noexcept
{
    h ^= static_cast<std::uint64_t>(v);
    h *= kKeyPrime;
}
} // namespace

std::uint64_t problemsKey(const ProblemsInputs& in) noexcept
{
    std::uint64_t h = kKeyStart;
    mix(h, in.genre);
    mix(h, in.style);
    mix(h, in.sensitivity);
    mix(h, in.context);
    mix(h, in.insightGen);
    mix(h, in.heldBack ? 1 : 0);
    // Rounding to tenths keeps tiny movements from starting a new pass: -9.04 and -8.96 both
    // become -90 and are mixed as 910.
    mix(h, static_cast<std::int64_t>(roundHalfAway(in.landedLufs * 10.0f)) + 1000);
    mix(h, static_cast<std::int64_t>(roundHalfAway(in.targetLufs * 10.0f)) + 3000);
    mix(h, static_cast<std::int64_t>(in.verifyGen) + 7);
    mix(h, in.verified ? 3 : 5);
    return h;
}

} // namespace lt

//==============================================================================
void lt::Assistant::refreshProblems(bool force)
{
    if (!insightValid.load())
    {
        bool emptied = false;
        {
            const lt::ResultsLock::ScopedLockType lock(resultsLock);
            // An invalid report is left alone unless forced, so repeated calls without an insight
            // do not keep raising problemsGen.
            if (force || problems.valid)
            {
                problems = lt::ProblemReport {};
                emptied = true;
            }
        }
        if (emptied)
            problemsGen.fetch_add(1);
        return;
    }

    lt::SolveSettings s;
    lt::InsightOptions options;
    lt::Plan plan;
    lt::ProblemsInputs keyed;
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        s = settings;
        s.songStart = heardFrom > 0.0 ? static_cast<float>(heardFrom) : 0.0f;
        options.sensitivity = anaSens;
        options.context = anaCtx;
        plan = landing.asPlan();
        keyed.verified = verifyShownValid;
    }
    keyed.genre = s.genre;
    keyed.style = s.style;
    keyed.sensitivity = options.sensitivity;
    keyed.context = options.context;
    keyed.insightGen = insightGen.load();
    keyed.heldBack = plan.heldBack;
    keyed.landedLufs = plan.landedLufs;
    keyed.targetLufs = plan.targetLufs;
    keyed.verifyGen = verifyGen.load();
    const auto key = lt::problemsKey(keyed);
    // An unchanged key ends the call before the insight and the analysis are copied; force goes
    // past this check.
    if (!force && key == problemsHash)
        return;
    problemsHash = key;

    lt::Insight in;
    // findProblems works on these copies with the lock released, so other threads wait only for
    // the copying. Both are filled again below for the master.
    lt::Analysis an;
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        in = insight;
        an = analysis;
    }
    lt::ProblemReport mixReport = lt::findProblems(in, an, s, options, &plan);

    lt::ProblemReport masterReport;
    bool master = false;
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        // Checked again under the lock, since the verification may have changed while the mix
        // report was being computed. If it no longer holds, masterReport stays empty and replaces
        // the earlier master report.
        if (verifyShownValid && verifyShown.insight.valid)
        {
            in = verifyShown.insight;
            an = verifyShown.analysis;
            master = true;
        }
    }
    if (master)
        masterReport = lt::findProblems(in, an, s, options, &plan);

    {
        // Both reports are stored in one locked section, so a reader holding the lock never sees a
        // mix report and a master report from different passes. The generation is raised after
        // that, so whoever sees the new number finds the new reports in place.
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        problems = std::move(mixReport);
        masterProblems = std::move(masterReport);
    }
    problemsGen.fetch_add(1);
}

void lt::Assistant::copyProblems(lt::ProblemReport& out) const
{
    const lt::ResultsLock::ScopedLockType lock(resultsLock);
    // Passing the problems member itself is allowed and leaves it as it is.
    if (&out != &problems)
        out = problems;
}

//==============================================================================
void lt::Assistant::applyFixSetting(const lt::Problem& problem, bool autoSet)
{
    lt::AllP current;
    readParams(current);
    lt::PresetResult fix;
    // Starting from the current parameters keeps the other modules as they are: only the
    // Sculptor's settings and its switch, on[2], are replaced.
    fix.params = current;
    fix.params.sc = problem.sculptor;
    fix.params.on[2] = true;
    fix.bands = problem.moduleLine;
    // Called before resultsLock is taken, because host parameters must not be written while it is
    // held. kFixPresetIndex is the index by which undoProblemFix later recognises the fix.
    finishModulePreset(2, lt::kFixPresetIndex, current, fix, problem.title);
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        scFix.valid = true;
        scFix.autoSet = autoSet;
        scFix.kind = problem.kind;
        scFix.row = problem.row;
        scFix.title = problem.title;
        scFix.sculptor = problem.sculptor;
        scFix.turned = {};
    }
    changeGen.fetch_add(1);
}

void lt::Assistant::undoProblemFix()
{
    // Undo does nothing while a preset fit is pending; takePresetFit clears the flag once it has
    // finished the preset.
    if (presetFitting.load())
        return;
    bool ownMark = false;
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        const auto& mark = presetMarks[2];
        // The mark serves only if it belongs to a fix and holds earlier values. Otherwise there is
        // nothing of the fix's own to put back, and the Sculptor is just switched off.
        ownMark = mark.index == lt::kFixPresetIndex && !mark.before.empty();
    }
    if (ownMark)
        undoModulePreset(2);
    else
        writeParamValue("sc_on", 0.0f);
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        scFix = ScFix {};
    }
    changeGen.fetch_add(1);
}
