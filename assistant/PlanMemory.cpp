// Plan memory, findings and AMOUNT: what the assistant last wrote, putting
// findings back, and the AMOUNT scales the solver multiplies its corrections by.

#include "assistant/PlanMemory.h"

#include "assistant/Assistant.h"
#include "presets/ModulePresets.h"

#include <algorithm>
#include <cmath>

//==============================================================================
bool lt::Assistant::writeParamValue(const juce::String& id, float value)
{
    // A host may take its own lock in the parameter callback: never call it
    // while another thread could be waiting here for the results.
    jassert(!resultsLock.isHeldByCurrentThread());
    auto* p = paramHost.parameter(id);
    // An id the host does not know writes nothing and reports false; the callers here ignore that
    // and go on with the next parameter.
    if (p == nullptr)
        return false;
    // Callers pass the value in the parameter's own units; the host is given its place in the
    // range from 0 to 1.
    setParamNormalised(*p, p->convertTo0to1(value));
    return true;
}

void lt::Assistant::storePlanValues()
{
    lt::AllP now;
    readParams(now);
    lt::ParamMap fresh = lt::captureParams(now);
    const lt::ResultsLock::ScopedLockType lock(resultsLock);
    // The values are read before the lock and only swapped under it. The old map ends up in fresh,
    // which is declared before the lock and so is freed after its release.
    planValues.swap(fresh);
}

// Returns one finding's parameters to the values of the last plan. The index is checked under the
// lock, since the list may have changed after the caller read it; one out of range does nothing.
void lt::Assistant::restoreFinding(int index)
{
    std::vector<std::pair<juce::String, float>> writes;
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        if (index < 0 || index >= static_cast<int>(findings.size()))
            return;
        auto& f = findings[static_cast<size_t>(index)];
        for (const auto& id : f.params)
            if (const auto it = planValues.find(id); it != planValues.end())
                writes.emplace_back(id, it->second);
        // The finding follows the plan again. The reference f is valid only inside this block,
        // while the lock keeps the list in place.
        f.handSet = false;
    }
    // Written from the copy, after the lock is released.
    for (const auto& [id, value] : writes)
        writeParamValue(id, value);
    changeGen.fetch_add(1);
}

void lt::Assistant::copyFindings(std::vector<lt::Finding>& out) const
{
    const lt::ResultsLock::ScopedLockType lock(resultsLock);
    if (&out != &findings)
        out = findings;
}

void lt::Assistant::setAmount(lt::Kind kind, int slot, float amount)
{
    const int k = static_cast<int>(kind);
    // Loudness has no amount to scale. NaN is refused here because it compares false with every
    // limit and could pass through a clamp.
    if (kind == lt::Kind::loudness || k < 0 || k >= lt::kNumKinds || std::isnan(amount))
        return;
    const float a = lt::clampAmount(amount);
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        selfChange = SelfChange {}; // the self-check marks its own once it has set them all
        // Rings have an amount for each of six slots, 0 to 5. The other kinds share one per kind,
        // and slot is ignored for them.
        if (kind == lt::Kind::ring)
        {
            settings.ringAmounts[std::clamp(slot, 0, 5)] = a;
            // The findings carry their own copy of the amount, updated here so that they show the
            // new figure before another solve replaces them.
            for (auto& f : findings)
                if (f.kind == lt::Kind::ring && f.slot == slot)
                    f.amount = a;
        }
        else
        {
            settings.amounts[k] = a;
            for (auto& f : findings)
                if (f.kind == kind)
                    f.amount = a;
        }
    }
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        amountEpoch = stateEpoch;
    }
    // A clock reading of 0 is stored as 1, so a stamp set here is never 0.
    amountStamp = std::max<juce::uint32>(clockMs(), 1u);
    changeGen.fetch_add(1);
}

// Does for a whole module what restoreFinding does for one finding. Parameters the plan holds no
// value for keep what they have, and nothing happens while a preset fit is running.
void lt::Assistant::putBackModule(int module)
{
    if (module < 0 || module >= lt::kNumModules || presetFitting.load())
        return;
    lt::ParamMap planned;
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        planned = planValues;
    }
    const juce::StringArray ids = lt::moduleParamIds(module);
    for (const auto& id : ids)
        if (const auto it = planned.find(id); it != planned.end())
            writeParamValue(id, it->second);
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        // The module now holds the plan's values, so the preset's label goes, and a later undo has
        // nothing to write back.
        presetMarks[module] = PresetMark {};
        for (auto& f : findings)
        {
            // Without this, a finding with no parameters would pass the test below, as no id could
            // fail it.
            if (f.params.isEmpty())
                continue;
            bool inside = true;
            // Every parameter has to belong to this module. A finding with one id here and one in
            // another module is only partly put back, so it stays marked as set by hand.
            for (const auto& id : f.params)
                inside = inside && ids.contains(id);
            if (inside)
                f.handSet = false;
        }
    }
    changeGen.fetch_add(1);
    presetGen.fetch_add(1);
}
