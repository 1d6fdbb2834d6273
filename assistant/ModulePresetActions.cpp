// Module presets on the assistant's side: previewing one, applying a computed
// result to the module's parameters, the per-module preset mark with its
// " (edited)" label, and undo.

#include "assistant/ModulePresetActions.h"
#include "presets/Catalogue.h"

#include "assistant/PlanMemory.h"
#include "assistant/Assistant.h"

#include <cmath>

namespace
{
// The text with its first character in lower case.
juce::String lowerFirst(const juce::String& s)
{
    if (s.isEmpty())
        return s;
    // Only the first character changes, so that the notes can follow a colon: "Cut at 300 Hz"
    // becomes "cut at 300 Hz".
    return juce::String::charToString(juce::CharacterFunctions::toLowerCase(s[0])) + s.substring(1);
}

} // namespace

// Two values are the same for a preset when they differ by less than 1e-6, or
// when the host holds them as the same normalised value (within 1e-7, the
// step below which no change is sent): values read back from the host carry
// its rounding, most of all on logarithmic ranges.
bool lt::Assistant::sameForHost(const juce::String& id, float a, float b) const
{
    // The plain comparison comes first and needs no parameter. An id the host does not know is
    // therefore the same only within this distance and counts as different otherwise.
    if (std::abs(a - b) < 0.000001f)
        return true;
    auto* p = paramHost.parameter(id);
    return p != nullptr && std::abs(p->convertTo0to1(a) - p->convertTo0to1(b)) < 1e-7f;
}

// Computes what the preset would set from the present parameters and writes nothing.
// chooseModulePreset passes the result on to finishModulePreset, which does the writing.
lt::PresetResult lt::Assistant::previewModulePreset(int module, int index) const
{
    lt::AllP current;
    readParams(current);
    lt::Analysis a;
    lt::ProblemReport report;
    // Below zero stands for no verified reading, which keeps it apart from a limiter measured at 0
    // dB of reduction.
    float busiest = -1.0f;
    {
        // The lock covers the copies only. The preset is computed from them afterwards, so other
        // threads do not wait for it.
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        if (analysisValid.load())
            a = analysis;
        report = problems;
        if (verifyShownValid)
            busiest = verifyShown.limitP95;
    }
    const lt::SolveSettings s = currentSettings();

    lt::PresetContext context;
    // The context holds pointers to locals of this function, so it must not outlive the call
    // below. Without a valid analysis the pointer is null.
    context.analysis = a.valid ? &a : nullptr;
    context.capture = nullptr; // a preview never renders the track
    context.settings = &s;
    context.problems = &report;
    context.limiterBusiestGr = busiest;
    return lt::applyModulePreset(current, module, index, context);
}

// Works from three sets of values: before, which the preset was computed from, the preset's
// result, and what the parameters hold now. The last may have moved on since before was taken, so
// it decides what undo returns to. The writes come first, then the mark and the note, then the
// generation count.
void lt::Assistant::finishModulePreset(int module, int index, const lt::AllP& before,
                                             const lt::PresetResult& result, const juce::String& name)
{
    if (module < 0 || module >= lt::kNumModules)
        return;
    lt::AllP current;
    readParams(current);
    const lt::ParamMap oldValues = lt::captureParams(before);
    const lt::ParamMap newValues = lt::captureParams(result.params);
    const lt::ParamMap nowValues = lt::captureParams(current);

    PresetMark mark;
    mark.index = index;
    mark.name = name;
    std::vector<std::pair<juce::String, float>> writes;
    for (const auto& id : lt::moduleParamIds(module))
    {
        const auto o = oldValues.find(id), n = newValues.find(id), c = nowValues.find(id);
        // A parameter missing from any of the three maps is neither written nor recorded.
        if (o == oldValues.end() || n == newValues.end() || c == nowValues.end())
            continue;
        // Both comparisons must agree before a parameter is skipped. With 2 before, 2 in the
        // result and 3 now, the value has moved since, so 2 is written and undo gives back 3.
        if (sameForHost(id, n->second, o->second) && sameForHost(id, n->second, c->second))
            continue; // the preset does not touch it
        mark.before[id] = c->second;
        mark.after[id] = n->second;
        writes.emplace_back(id, n->second);
    }
    // Done with resultsLock free, as writeParamValue asserts.
    for (const auto& [id, value] : writes)
        writeParamValue(id, value);

    juce::String text;
    // The two special indices do not point into the module's list, so they are tested first. An
    // index that fits nowhere adds no opening sentence.
    if (index == lt::kUserPresetIndex)
        text << "Your preset \"" << name << "\" for " << lt::kModName[module] << ".";
    else if (index == lt::kFixPresetIndex)
        text << "ANALYSIS fix for \"" << name << "\".";
    else if (const auto& list = lt::modulePresets(module); index >= 0 && index < static_cast<int>(list.size()))
        text << list[static_cast<size_t>(index)].info;
    if (result.bands.isNotEmpty())
    {
        if (index == lt::kFixPresetIndex)
            text << " " << result.bands;
        else
            text << " Set: " << result.bands << ".";
    }
    if (result.notes.isNotEmpty())
        text << " For this track: " << lowerFirst(result.notes);
    // Shown only while there is no analysis; once one exists, applying the preset again is not
    // suggested even if levels were estimated.
    if (result.estimated && !analysisValid.load())
        text << " Open the mix (or LISTEN), then apply it again to fit it to the track.";
    // Fitted wins over estimated when a result carries both flags.
    const juce::String status = result.fitted      ? "fitted to the track"
                                : result.estimated ? "levels estimated"
                                                   : "applied";
    {
        // Mark, title and status change under one lock, so a reader that takes it never sees the
        // mark of one preset with the note of another.
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        presetMarks[module] = mark;
        presetNoteTitle = text;
        presetNoteText = status;
    }
    // Raised last, so whoever notices the new count finds the new mark and note already stored.
    presetGen.fetch_add(1);
}

// The result may be one of the special indices, so check it against the list's size before using
// it to look up a preset. A module out of range gives -1.
int lt::Assistant::modulePresetIndex(int module) const
{
    if (module < 0 || module >= lt::kNumModules)
        return -1;
    const lt::ResultsLock::ScopedLockType lock(resultsLock);
    return presetMarks[module].index;
}

juce::String lt::Assistant::modulePresetLabel(int module) const
{
    if (module < 0 || module >= lt::kNumModules)
        return {};
    PresetMark mark;
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        mark = presetMarks[module];
    }
    // Special marks carry their own name and skip the range check below; their index must never
    // reach the list.
    const bool special = mark.index == lt::kUserPresetIndex || mark.index == lt::kFixPresetIndex;
    const auto& list = lt::modulePresets(module);
    if (!special && (mark.index < 0 || mark.index >= static_cast<int>(list.size())))
        return {};

    lt::AllP current;
    readParams(current);
    const lt::ParamMap now = lt::captureParams(current);
    bool edited = false;
    // The mark records only what the preset changed, so moving another parameter of the module
    // does not count as an edit. Moving a recorded one back to its value removes the label again,
    // as this is worked out afresh on every call.
    for (const auto& [id, recorded] : mark.after)
        if (const auto it = now.find(id); it != now.end() && lt::changedFrom(id.toRawUTF8(), it->second, recorded))
            edited = true;

    juce::String label = special ? mark.name : juce::String(list[static_cast<size_t>(mark.index)].name);
    if (edited)
        label << " (edited)";
    return label;
}

// Puts back the values found when the preset was applied, over any edits made to those parameters
// since. With 3 before the preset, 2 from it and 5 by hand, undo writes 3. It does nothing while a
// fit is running.
void lt::Assistant::undoModulePreset(int module)
{
    if (module < 0 || module >= lt::kNumModules || presetFitting.load())
        return;
    PresetMark mark;
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        mark = presetMarks[module];
        // Taken and cleared under the same lock, so a second undo finds an empty map and writes
        // nothing.
        presetMarks[module] = PresetMark {};
        presetNoteTitle.clear();
    }
    for (const auto& [id, value] : mark.before)
        writeParamValue(id, value);
    presetGen.fetch_add(1);
}

// Returns true when the fit was handed to the worker and the result is still to come. False means
// either that the preset was applied at once or that the request was refused.
bool lt::Assistant::chooseModulePreset(int module, int index)
{
    if (module < 0 || module >= lt::kNumModules || index < 0
        || index >= static_cast<int>(lt::modulePresets(module).size()) || presetFitting.load())
        return false;
    lt::AllP current;
    readParams(current);
    const bool needsAudio = lt::defs(module)[static_cast<size_t>(index)].needsAudio();
    // If the capture is absent or the engine is busy with a job, a preset that needs audio is
    // still applied, by the preview path without the track.
    if (needsAudio && haveCapture.load() && engine.jobState.load() == lt::Engine::jobIdle)
    {
        // From here until it is cleared, another choice, an undo and putBackModule all return
        // without acting, so they cannot change the parameters under the fit.
        presetFitting.store(true);
        {
            const lt::ResultsLock::ScopedLockType lock(resultsLock);
            presetFitModule = module;
            presetFitIndex = index;
            presetFitParams = current;
        }
        cancel.store(true);
        // Raised after the request's fields are stored and before the worker is woken, so the
        // worker finds a complete request behind the flag.
        reqPresetFit.store(true);
        wakeWorker();
        presetGen.fetch_add(1);
        return true;
    }
    // The name stays empty because a listed preset takes its text from the list by index.
    finishModulePreset(module, index, current, previewModulePreset(module, index), {});
    return false;
}
