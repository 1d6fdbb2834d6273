// Gathers the guide's inputs from copies of the assistant state and builds
// the guide with no lock held.

#include "assistant/GuideInputs.h"

#include "assistant/Assistant.h"
#include "explain/Guide.h"

#include <cmath>

namespace lt
{

bool sculptorFixInForce(bool sculptorOn, const ScP& now, const ScP& fix) noexcept
{
    if (!sculptorOn)
        return false;
    if (now.mode != fix.mode || now.target != fix.target || now.focus != fix.focus || now.process != fix.process
        || now.ms != fix.ms)
        return false;
    const auto near = [](float a, float b, float tol) { return std::abs(a - b) <= tol; };
    const auto octave = [](float hz) { return std::log2(std::max(hz, 1.0f)); };
    return near(now.amount, fix.amount, 0.5f) && near(now.speed, fix.speed, 0.5f) && near(now.tone, fix.tone, 0.5f)
           && near(now.smooth, fix.smooth, 0.5f) && near(now.preeq, fix.preeq, 0.5f)
           && near(now.enhance, fix.enhance, 0.05f) && near(now.max, fix.max, 0.05f)
           && near(octave(now.lo), octave(fix.lo), 0.02f) && near(octave(now.hi), octave(fix.hi), 0.02f);
}

} // namespace lt

void lt::Assistant::gatherGuideSources(lt::GuideSources& out) const
{
    bool shownValid = false, heard = false;
    // A mix on its way: nothing of the one it replaces is its. A mix stored
    // whose own plan is still to come: the plan in place (its findings,
    // issues, module lines and notes) is the mix's before.
    const bool mixArriving = newMixOnItsWay();
    bool otherPlan = mixArriving;
    {
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        otherPlan = otherPlan || planMixGen != mixGen;
        if (!otherPlan)
        {
            out.findings = findings;
            out.issues = issues;
            for (int m = 0; m < lt::kNumModules; ++m)
                out.moduleWhy[m] = moduleWhy[m];
            out.credit = toneCredit;
        }
        if (!mixArriving)
        {
            out.mixProblems = problems;
            out.masterProblems = masterProblems;
            out.mixInsight = insight;
            out.analysis = analysis;
        }
        heard = mixFile.isEmpty();
        shownValid = verifyShownValid && !mixArriving;
        if (shownValid)
            out.verify = verifyShown;
    }
    readParams(out.params);

    auto& in = out.input;
    in = lt::GuideInput {};
    in.heardMix = heard;
    in.findings = &out.findings;
    in.issues = &out.issues;
    in.mixProblems = &out.mixProblems;
    in.masterProblems = &out.masterProblems;
    const bool haveInsight = insightValid.load(std::memory_order_acquire) && !mixArriving;
    in.masterInsight = shownValid && out.verify.insight.valid ? &out.verify.insight : nullptr;
    in.mixInsight = haveInsight ? &out.mixInsight : nullptr;
    in.analysis = analysisValid.load(std::memory_order_acquire) && !mixArriving ? &out.analysis : nullptr;
    in.verify = shownValid ? &out.verify : nullptr;
    in.moduleWhy = out.moduleWhy;
    in.params = &out.params;
    in.credit = out.credit.valid ? &out.credit : nullptr;
    in.settings = currentSettings();

    ScFix fix;
    {
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        fix = scFix;
    }
    // The Sculptor's fix plays whatever the mix: who set it stays true.
    if (fix.valid)
    {
        lt::AllP now;
        readParams(now);
        in.fixApplied = lt::sculptorFixInForce(now.on[2], now.sc, fix.sculptor);
        in.fixAuto = fix.autoSet;
        in.fixKind = fix.kind;
        in.fixRow = fix.row;
        in.fixTitle = fix.title;
        in.fixTurned = fix.turned;
    }

    // A new master on its way (a re-solve, a gain search) replaces the chain
    // verified: its check is still to come, and the one shown is not of it.
    const bool replacing = newMasterOnItsWay();
    in.masterOnItsWay = replacing && !otherPlan;
    in.selfChange = selfChangeOnItsWay().active;
    in.mixArriving = mixArriving;
    in.masterPending = haveCapture.load(std::memory_order_acquire) && haveInsight
                       && (!shownValid || verifyPending.load(std::memory_order_acquire) || replacing
                           || workStage.load(std::memory_order_acquire) == workVerifying
                           || reqVerify.load(std::memory_order_acquire) || !out.verify.insight.valid);

    {
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        if (!otherPlan)
        {
            out.selfNotes = selfNotes;
            out.planValues = planValues;
        }
        in.landingVerified = landing.verified && !otherPlan;
    }
    in.selfNotes = &out.selfNotes;
    in.planValues = &out.planValues;
    // The verification shown is of the chain playing now, not of one before a change.
    in.verifyInForce = shownValid && !verifyPending.load(std::memory_order_acquire) && !replacing
                       && chainHash() == verifiedHash;
}

lt::Guide lt::Assistant::guide() const
{
    lt::GuideSources sources;
    gatherGuideSources(sources);
    return lt::buildGuide(sources.input);
}
