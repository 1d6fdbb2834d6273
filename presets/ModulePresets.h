#pragma once
// Module presets: the built-in lists as the menus show them, the clamp to the
// knob ranges, and the user's own presets kept as small XML files.

#include "params/Params.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace lt
{

//==============================================================================
// Built-in presets.

// The menu's view of one built-in preset (texts shared with the full record).
struct ModulePreset
{
    const char* group;
    const char* name;
    const char* info;
};

// A module's built-in presets in list order; empty outside 0..8. Every call for
// a module returns the same list object.
const std::vector<ModulePreset>& modulePresets(int module);

struct Analysis;
struct Capture;
struct SolveSettings;
struct ProblemReport;

// What a fit may know about the track. Every pointer may be null; nothing it
// points to is changed.
struct PresetContext
{
    const Analysis* analysis = nullptr;       // only when valid
    const Capture* capture = nullptr;         // audio to render; null in a preview
    const SolveSettings* settings = nullptr;
    const ProblemReport* problems = nullptr;  // the mix's problem report
    float limiterBusiestGr = -1.0f;           // dB; negative: no figure
};

// A built-in preset applied to a parameter set and fitted to the track.
struct PresetResult
{
    AllP params;              // applied, fitted and clamped
    juce::String bands;       // the placed bands, aimed bands and clipper ceiling, ", "-joined
    juce::String notes;       // the fit notes as one sentence; empty when none
    float need = 0.0f;        // how strongly the track calls for the preset; 0 nothing
    float mbTarget[3] = {};   // multiband gain reduction aimed at per band, dB
    float clipTarget = 0.0f;  // dB the clipper takes off the peaks
    bool fitted = false;      // a value was found by rendering the track
    bool estimated = false;   // a value rendering would find was estimated instead
    bool clamped = false;     // the clamp to the knob ranges moved a value
};

// Applies built-in preset `position` of `module` to a copy of current and
// fits it to the track the context describes. With audio it renders the
// capture on up to six threads, then up to three, all joined before it
// returns. A bad module or position gives current back with nothing set.
PresetResult applyModulePreset(const AllP& current, int module, int position, const PresetContext& context);

//==============================================================================
// Knob ranges.

// Limits every float and choice of p to its parameter's range; switches are
// left alone. A value that is not a finite number takes its parameter's
// default. True when anything moved.
bool clampToKnobs(AllP& p);

//==============================================================================
// User presets: one XML file per preset in a folder per module.

// The preset index that stands for a user preset where a built-in position is expected.
inline constexpr int kUserPresetIndex = 0x100000;

// The folder of a module's presets (index limited to 0..8); not created here.
juce::File userPresetFolder(int module);

// The file-name form of a preset name: trimmed, without the characters file
// names cannot hold, at most 80 characters, and never beginning or ending
// with white space, so the safe form of a safe form is itself.
juce::String safeName(const juce::String& name);

// The parameter ids of a module in visit order, its on-switch included;
// empty outside 0..8.
juce::StringArray moduleParamIds(int module);

// The presets of a module as listed: the names of the "*.xml" files directly
// in its folder, without the extension, in natural order.
juce::StringArray listUserPresets(int module);

// Writes the module's values of p as the preset called name. False when
// nothing was written (bad module, empty safe name, folder or file not
// writable; an existing preset of that name is then left as it was, and
// whyNot, when given, receives the reason).
bool saveUserPreset(const AllP& p, int module, const juce::String& name, juce::String* whyNot = nullptr);

// Reads the preset called name into p (only the module's values the file
// holds), then clamps p to the knob ranges. False, with p unchanged, when the
// file is missing, unreadable, not a preset or for another module.
bool loadUserPreset(AllP& p, int module, const juce::String& name);

// What a delete did, so the menu can tell the user the truth.
enum class DeleteOutcome
{
    nothingToDelete, // no such preset file
    movedToTrash,    // in the Trash, can be put back
    deleted,         // the Trash refused it: removed for good
    failed           // neither worked: the file is still there
};

DeleteOutcome deleteUserPreset(int module, const juce::String& name);

} // namespace lt
