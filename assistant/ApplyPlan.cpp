// Timer stages that bring the worker's plans and gains to the host
// parameters, keeping what the user set by hand.

#include "assistant/Assistant.h"
#include "assistant/ChainIdentity.h"
#include "assistant/GuideInputs.h"
#include "analysis/Standards.h"
#include "solver/Texts.h"

#include <algorithm>

#include <cstring>

namespace
{
// Parameters a plan never changes: the input gain, the loudness target, the
// whole Sculptor, the Dither and the EQ's phase mode.
bool planLeavesAlone(const char* id)
{
    return std::strcmp(id, "in") == 0 || std::strcmp(id, "tgt_lufs") == 0 || std::strcmp(id, "eq_phase") == 0
           || std::strncmp(id, "sc_", 3) == 0 || std::strncmp(id, "di_", 3) == 0;
}

void keepCurrent(lt::AllP& values, const lt::AllP& cur)
{
    lt::AllP from = cur;
    juce::StringArray ids;
    lt::visitParams(from,
                    [&ids](const char* id, auto&)
                    {
                        if (planLeavesAlone(id))
                            ids.add(id);
                    });
    lt::copyParams(values, cur, ids);
}
} // namespace

void lt::Assistant::showPlanTexts(const lt::Plan& p)
{
    jassert(resultsLock.isHeldByCurrentThread());
    headline = p.targetLine;
    notes = referenceReadNotes;
    notes.insert(notes.end(), p.notes.begin(), p.notes.end());
    // What was read or heard of the mix stays above its plan's notes, after
    // the references that could not be read.
    if (mixReadNote.isNotEmpty())
        notes.insert(notes.begin() + static_cast<std::ptrdiff_t>(referenceReadNotes.size()),
                     lt::Note { -1, mixReadNote, false });
    postedReadNote = mixReadNote;
    findings = p.findings;
    for (int m = 0; m < lt::kNumModules; ++m)
        moduleWhy[m] = p.moduleWhy[static_cast<size_t>(m)];
    toneCredit = p.credit;
}

void lt::Assistant::requestWholeTrackVerify()
{
    if (!haveCapture.load(std::memory_order_acquire))
        return;
    cancel.store(false);
    verifyWholeTrack.store(true);
    verifyHash = chainHash();
    reqVerify.store(true, std::memory_order_release);
    wakeWorker();
}

void lt::Assistant::applyPlanResult(juce::uint32 now)
{
    lt::Plan next;
    {
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        next = plan;
    }
    lt::AllP cur;
    readParams(cur);

    // A new finding of the same kind and slot as one the user adjusted keeps
    // the user's values for every parameter it controls.
    {
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        for (auto& nf : next.findings)
            for (const auto& of : findings)
                if (of.handSet && of.kind == nf.kind && of.slot == nf.slot)
                {
                    lt::copyParams(next.params, cur, nf.params);
                    nf.handSet = true;
                }
    }

    lt::AllP values = next.params;
    keepCurrent(values, cur);
    // The Sculptor the assistant set itself, turned down or out by the solve
    // where it worked against a figure: the plan's AMOUNT and switch play.
    if (next.sculptorTurned.isNotEmpty())
    {
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        if (scFix.valid && scFix.autoSet && lt::sculptorFixInForce(cur.on[2], cur.sc, scFix.sculptor))
        {
            values.on[2] = next.params.on[2];
            values.sc.amount = next.params.sc.amount;
            scFix.sculptor.amount = values.sc.amount;
            scFix.turned = next.sculptorTurned;
        }
    }
    writeParams(values);

    int order[lt::kNumModules];
    std::copy(lt::kDefaultOrder, lt::kDefaultOrder + lt::kNumModules, order);
    if (next.fitted && engine.validOrder(fitOrder))
        std::copy(fitOrder, fitOrder + lt::kNumModules, order);
    engine.pendingOrder.store(engine.packOrder(order), std::memory_order_release);

    {
        // The worker reads the fit and the host state's writer the basis.
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        fitArmed = false;
        basis.valid = false;
        engine.activeSnap.store(-1, std::memory_order_release);
    }

    engine.resetPlayingStatistics();
    meterResetAt = now + 1500;

    const juce::uint64 placed = chainHash();
    lt::AllP placedParams;
    readParams(placedParams);
    {
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        showPlanTexts(next);
        planInLufs = next.planInLufs;
        issues = pendingIssues;
        landing = lt::planLanding(next, values.li.gain);
        aimedLanding = landing;
        aimedChain = lt::gainlessChain(placedParams, engine.pendingOrder.load(std::memory_order_acquire));
        planMixGen = solvedMixKnown ? solvedMixGen : mixGen;
        solvedMixKnown = false;
        // The plan the self-check's AMOUNTs asked for: its check follows.
        if (selfChange.active && !selfChange.placed)
        {
            selfChange.placed = true;
            selfChange.chain = placed;
        }
    }

    if (next.hadAudio && next.landedLufs > -70.0f && next.planInLufs > -70.0f)
    {
        engine.abPlanGainDb.store(next.landedLufs - next.planInLufs, std::memory_order_release);
        engine.abPlanGainKnown.store(true, std::memory_order_release);
    }

    storePlanValues();
    {
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        for (auto& f : findings)
            if (f.params.isEmpty())
                f.handSet = false;
    }
    ++changeGen;
    engine.restartAtStart.store(true, std::memory_order_release);
    requestWholeTrackVerify();
}

void lt::Assistant::applyGainResult(juce::uint32 now)
{
    lt::GainResult g;
    lt::SolveSettings s;
    {
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        g = gainResult;
        s = solveSettings;
    }
    writeParamValue("li_gain", g.gain);

    lt::AllP cur;
    readParams(cur);
    cur.li.gain = g.gain;
    {
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        lt::loudnessNotes(notes, cur.li, g, s, planInLufs);
        const int genre = std::clamp(s.genre, 0, lt::kNumGenres - 1);
        const int style = std::clamp(s.style, 0, lt::kNumStyles - 1);
        headline = juce::String(lt::kGenreNames[genre]) + " / " + lt::kStyleNames[style] + " / "
                   + juce::String(s.targetLufs, 1) + " LUFS";
        findings.erase(std::remove_if(findings.begin(), findings.end(),
                                      [](const lt::Finding& f) { return f.kind == lt::Kind::loudness; }),
                       findings.end());
        findings.push_back(lt::loudnessFinding(cur.li, g, s, planInLufs));
        planValues["li_gain"] = g.gain;
        landing = lt::gainLanding(g);
        aimedLanding = landing;
        aimedChain = lt::gainlessChain(cur, engine.pendingOrder.load(std::memory_order_acquire));
        restateLanding(cur.li, s);
    }
    engine.resetPlayingStatistics();
    meterResetAt = now + 1500;
    ++changeGen;
    engine.restartAtStart.store(true, std::memory_order_release);
    requestWholeTrackVerify();
}
