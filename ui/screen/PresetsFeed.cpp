// The presets page's reads and calls of the processor, in one place.

#include "ui/screen/PresetsPage.h"

#include "plugin/PluginProcessor.h"
#include "platform/Folders.h"
#include "platform/Reveal.h"
#include "platform/Trash.h"

namespace lt::ui
{

PresetsView PresetsFeed::view() const
{
    PresetsView v;
    v.analysisValid = p.assistant.analysisValid.load(std::memory_order_acquire);
    v.activeSnap = p.engine.activeSnap.load(std::memory_order_acquire);
    v.snapMatchDb = p.engine.snapMatchDb.load(std::memory_order_relaxed);
    // A host's state restore writes all of these on its own thread, under
    // the results lock (recursive: basisName() takes it again).
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    v.basisValid = p.assistant.basis.valid;
    v.basisName = p.assistant.basisName();
    v.style = p.assistant.settings.style;
    v.recipes = p.assistant.settings.recipes;
    for (int i = 0; i < 4; ++i)
    {
        const auto& s = p.engine.snaps[i];
        auto& out = v.slots[i];
        out.stored = s.stored.load(std::memory_order_acquire);
        out.label = s.label;
        out.loudness = s.loudness.load(std::memory_order_relaxed);
        out.loudnessKnown = s.loudnessKnown.load(std::memory_order_acquire);
    }
    v.presetName = p.assistant.presetName;
    return v;
}

unsigned PresetsFeed::recipes() const
{
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    return p.assistant.settings.recipes;
}

bool PresetsFeed::snapStored(int slot) const
{
    return slot >= 0 && slot < 4 && p.engine.snaps[slot].stored.load(std::memory_order_acquire);
}

bool PresetsFeed::analysisValid() const
{
    return p.assistant.analysisValid.load(std::memory_order_acquire);
}

void PresetsFeed::setRecipe(int bit, bool on)
{
    p.assistant.setRecipe(bit, on);
}

void PresetsFeed::storeSnap(int slot)
{
    p.assistant.storeSnap(slot);
}

void PresetsFeed::recallSnap(int slot)
{
    p.assistant.recallSnap(slot);
}

void PresetsFeed::clearSnap(int slot)
{
    p.assistant.clearSnap(slot);
}

void PresetsFeed::fitToLastListen()
{
    p.assistant.fitToLastListen();
}

void PresetsFeed::loadPreset(const juce::String& name)
{
    p.assistant.loadPreset(name);
}

void PresetsFeed::defaultOrder()
{
    p.engine.setOrder(lt::kDefaultOrder);
}

void PresetsFeed::applyLook(int look)
{
    p.assistant.applyLook(look);
}

juce::File PresetsFeed::presetFolder()
{
    return lt::Assistant::presetFolder();
}

bool PresetsFeed::revealPresetFolder()
{
    const auto folder = presetFolder();
    if (!folder.isDirectory() && !folder.createDirectory())
        return false;
    return lt::platform::reveal(folder);
}

bool PresetsFeed::trashPreset(const juce::String& name)
{
    // Any name the listing shows (a hidden one, one that begins with "~");
    // never one that reaches out of the folder.
    const auto file = name.isEmpty() ? juce::File() : lt::platform::fileIn(presetFolder(), name + ".lumentrace");
    if (file == juce::File() || !file.existsAsFile())
        return false;
    // A file that disappeared between the test and the move counts as moved.
    const bool moved = lt::platform::moveToTrash(file) || !file.exists();
    if (!moved)
        return false;
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        if (p.assistant.presetName == name)
            p.assistant.presetName.clear();
    }
    p.assistant.changeGen.fetch_add(1);
    return true;
}

} // namespace lt::ui
