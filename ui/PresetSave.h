#pragma once
// Saving the whole master as a preset file under a typed name: the dialog's
// starting text and what a typed name leads to. The dialog itself is the
// Panel's (askPresetName).

#include <juce_core/juce_core.h>

class LumentraceProcessor;

namespace lt::ui
{

// The name the dialog starts with: the current preset's, else the genre and
// the style ("Techno Punchy").
juce::String presetNameStart(const juce::String& presetName, int genre, int style);
juce::String presetNameStart(LumentraceProcessor& p);

// What the help window says after Save.
struct PresetSaveMessage
{
    bool shown = false; // false: a blank name, nothing happened
    juce::String title, value, text;
};

// Saves the whole master under the typed name (blank: nothing at all).
PresetSaveMessage saveTypedPreset(LumentraceProcessor& p, const juce::String& typed);

} // namespace lt::ui
