/*
 * Turns a typed name into a saved preset and a message for the help window. askPresetName opens a
 * modal dialog and returns at once; when it is answered, its callback passes the button's result
 * and the text to presetNameChosen. That calls saveTypedPreset for Save alone and shows the
 * message it returns, unless the name was blank. The dialog's starting name is read from the
 * assistant under its results lock.
 */
#include "ui/PresetSave.h"

#include "ui/Panel.h"

#include "analysis/Decode.h"
#include "analysis/Standards.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>

namespace lt::ui
{

juce::String presetNameStart(const juce::String& presetName, int genre, int style)
{
    if (presetName.isNotEmpty())
        return presetName;
    // Both indices are clamped to their tables, so a genre of -1 reads entry 0 and not memory
    // before the array.
    return juce::String(lt::kGenreNames[std::clamp(genre, 0, lt::kNumGenres - 1)]) + " "
           + lt::kStyleNames[std::clamp(style, 0, lt::kNumStyles - 1)];
}

juce::String presetNameStart(LumentraceProcessor& p)
{
    juce::String name;
    int genre = 0, style = 0;
    {
        // The three values are copied together under the lock, which is released before the text
        // is built.
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        name = p.assistant.presetName;
        genre = p.assistant.settings.genre;
        style = p.assistant.settings.style;
    }
    return presetNameStart(name, genre, style);
}

PresetSaveMessage saveTypedPreset(LumentraceProcessor& p, const juce::String& typed)
{
    if (typed.trim().isEmpty())
        return {};
    // As the preset keeps it: no control character, no bidirectional control
    // (a name of nothing else is refused as one of slashes is).
    const juce::String raw = lt::typedNameText(typed).trim();
    juce::String whyNot;
    const bool saved = p.assistant.savePreset(raw, &whyNot);
    const juce::String folder = lt::Assistant::presetFolder().getFullPathName();
    if (saved)
        return { true, "PRESET", "saved", "\"" + raw + "\" is in " + folder + "." };
    // The reason the save gives (a full disk, a read-only folder, a folder in
    // the file's place...); the folder when it gives none.
    return { true, "PRESET", "not saved", whyNot.isNotEmpty() ? whyNot : "Could not write to " + folder + "." };
}

//==============================================================================
void Panel::askPresetName()
{
    auto* window = new juce::AlertWindow("Save preset",
                                         "The whole master: settings, order, genre, style, recipes and loudness target.",
                                         juce::MessageBoxIconType::NoIcon, this);
    window->addTextEditor("name", presetNameStart(processor), "Name:");
    window->addButton("Save", 1, juce::KeyPress(juce::KeyPress::returnKey));
    window->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    // The panel may be gone by the time the dialog is answered; this pointer is then null and the
    // answer is dropped.
    juce::Component::SafePointer<Panel> safe(this);
    // The closing true makes JUCE delete the window after this callback has run, so its text field
    // can still be read here.
    window->enterModalState(true, juce::ModalCallbackFunction::create([safe, window](int result) {
                                if (safe == nullptr)
                                    return;
                                const auto* editor = window->getTextEditor("name");
                                safe->presetNameChosen(result, editor != nullptr ? editor->getText() : juce::String());
                            }),
                            true);
}

void Panel::presetNameChosen(int result, const juce::String& typed)
{
    if (result != 1)
        return;
    const auto message = saveTypedPreset(processor, typed);
    if (message.shown)
        setHelp(message.title, message.value, message.text);
}

} // namespace lt::ui
