#pragma once
// The panel's popup menus as data: what each menu lists (headers, ids,
// texts, enabled, ticked, separators and submenus), built from plain inputs
// so that the panel shows them and tests read them the same way. What a
// chosen id does is the panel's (Panel::*MenuResult).

#include "presets/ModulePresets.h"
#include "ui/Widgets.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace lt
{
struct Reference;

// Where a learned reference came from, by the source index a reference capture stores.
inline constexpr const char* kRefSourceNames[3] = { "File or own audio", "Spotify, normalisation off",
                                                    "YouTube or unknown stream" };
} // namespace lt

namespace lt::ui
{

// The audio files the mix and reference choosers offer.
inline constexpr const char* kAudioFilePatterns = "*.wav;*.wave;*.aif;*.aiff;*.flac;*.mp3;*.m4a;*.aac;*.ogg";

// The entry with this id, looked for in submenus too; null when none.
const MenuEntry* findEntry(const std::vector<MenuEntry>& menu, int id);

// LISTEN with something measured: fit to the basis (1), build fresh for the
// genre and style (2), open a mix file (3).
std::vector<MenuEntry> listenMenu(const juce::String& basisName, int genre, int style, bool genreByHand);

// REFERENCE: add a file (1), the streaming help (2), learn by playing from a
// source (10..12), remove a reference (100 + its index).
std::vector<MenuEntry> referenceMenu(const std::vector<lt::Reference>& references);

// YOUR MIX: open (1), the recent mixes (100 + k, the first ten), show the
// mix file (2, only when mixExists), clear the recent list (3).
std::vector<MenuEntry> mixMenu(const juce::StringArray& recents, const juce::String& mixFile, bool mixExists);

//==============================================================================
// A module's presets menu.

struct PresetMenuInputs
{
    int module = 0;
    bool busy = false;            // a preset is being fitted to the track
    bool analysed = false;        // a measured mix: suggestions are offered
    juce::String undoName;        // the last preset's name when it can be undone, else empty
    int current = -1;             // the module's last preset (a catalogue index or lt::kUserPresetIndex)
    juce::String currentUserName; // the user preset's name when current is one (without " (edited)")
    std::vector<float> need;      // per catalogue preset: how strongly the track calls for it (0 for "Start")
    juce::StringArray notes;      // per catalogue preset: the suggestion note
    juce::StringArray userNames;  // the user's presets, as listed
};

// The suggestion note of a fit's notes: up to the first ";", without trailing full stops.
juce::String suggestionNote(const juce::String& fitNotes);
// A suggested item's text: the name, then "   -   " and the note, a note of
// more than 90 characters cut to 88 and "...".
juce::String suggestionText(const juce::String& name, const juce::String& note);
// The catalogue indices to suggest: need above 0.75, the four highest, highest first.
std::vector<int> suggestedPresets(const std::vector<float>& need);

// Ids: catalogue index + 1, 1000 undo, 2000 + i a user preset, 3000 save,
// 3001 show the folder, 4000 + i move a user preset to the Trash.
std::vector<MenuEntry> modulePresetMenu(const PresetMenuInputs& in);

// What the help window says after a user preset was deleted: title, value
// and text; all empty when there was nothing to delete.
juce::StringArray deleteOutcomeHelp(const juce::String& name, lt::DeleteOutcome outcome);

} // namespace lt::ui
