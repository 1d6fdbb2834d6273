#pragma once
// The presets page (page 99): the looks, the recipes, the fit and default
// order keys, the four snapshot slots and the user's whole-master presets.
// The drawing and the mouse routines are the Screen's (PresetsPage.cpp); the
// texts, the menus and the folder scan are plain functions here, and every
// read and call of the processor goes through PresetsFeed.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class LumentraceProcessor;

namespace lt::ui
{

// Kinds of the page's clickable areas (Screen::Hit::kind).
enum PresetHitKind
{
    kHitRecipe = 1,
    kHitSnapshot = 2,
    kHitFit = 3,
    kHitSaveAs = 4,
    kHitFolder = 5,
    kHitUserPreset = 6,
    kHitDefaultOrder = 7,
    kHitLook = 8
};

// Preset rows shown at once.
inline constexpr int kPresetRows = 6;
// Life of the folder listing, ms.
inline constexpr juce::uint32 kPresetScanMs = 1000;

// What the page shows of the processor, copied once per paint.
struct PresetsView
{
    bool analysisValid = false;
    bool basisValid = false;
    juce::String basisName;
    int style = 0;
    unsigned recipes = 0;
    struct Slot
    {
        bool stored = false;
        juce::String label;
        float loudness = 0.0f;
        bool loudnessKnown = false;
    };
    Slot slots[4];
    int activeSnap = -1;
    float snapMatchDb = 0.0f;
    juce::String presetName;
};

// The look whose style and recipe bits are exactly these, or -1.
int currentLook(int style, unsigned recipes) noexcept;

// The title line's right-hand text.
juce::String presetsRightText(const PresetsView& v);
// The caption beside LOOKS.
juce::String looksCaption(bool analysisValid);
// The text beside the FIT key.
juce::String fitText(const juce::String& basisName);
// A stored slot's level line.
juce::String snapLevelText(bool loudnessKnown, float loudness);
// The sentence under the slots.
juce::String snapFooterText(float snapMatchDb);
// "first-last of n, scroll for more", empty when all rows fit.
juce::String presetCounterText(int scroll, int n);
// The first row shown, pulled into 0 .. max(n, rows) - rows.
int clampPresetScroll(int scroll, int n) noexcept;

// The whole-master presets in a folder: the names of its "*.lumentrace"
// files (folders left out), naturally sorted.
juce::StringArray scanPresetNames(const juce::File& folder);

// A help window title and text.
struct HelpText
{
    juce::String title, text;
    bool operator==(const HelpText&) const = default;
};

// The hover help for an area of kind and index (kind 0: none under the pointer).
HelpText presetsHoverHelp(int kind, int index, const PresetsView& v, const juce::String& folderPath);
// What the help says after a look was applied.
HelpText lookAppliedHelp(int look, bool analysisValid);

// A popup menu as data.
struct MenuItem
{
    int id = 0;
    juce::String text;
    bool enabled = true;
    bool operator==(const MenuItem&) const = default;
};
using MenuItems = std::vector<MenuItem>;

// The snapshot slot's menu: 1 store here, 2 clear (only for a stored slot).
MenuItems snapshotMenu(bool stored);
// A preset row's menu: 1 moves the file to the trash.
MenuItems trashMenu(const juce::String& name);

// Shows a menu at an area of the screen and hands the chosen id (0 when
// dismissed) to the result routine. The Screen's default shows the
// framework's popup menu asynchronously; tests put their own in.
using MenuShow = std::function<void(const MenuItems&, juce::Rectangle<int>, std::function<void(int)>)>;

// Every processor read and call of the page.
struct PresetsFeed
{
    LumentraceProcessor& p;

    // One short copy under the results lock.
    PresetsView view() const;
    unsigned recipes() const;
    bool snapStored(int slot) const;
    bool analysisValid() const;

    void setRecipe(int bit, bool on);
    void storeSnap(int slot);
    void recallSnap(int slot);
    void clearSnap(int slot);
    void fitToLastListen();
    void loadPreset(const juce::String& name);
    void defaultOrder();
    void applyLook(int look);

    static juce::File presetFolder();
    // Creates the preset folder when missing and shows it in the file manager.
    static bool revealPresetFolder();
    // Moves a preset file to the trash; when it moved, the preset name is
    // emptied if it was this one and the change counter moves. False (and
    // nothing changed) when there was no such file or the trash refused it.
    bool trashPreset(const juce::String& name);
};

} // namespace lt::ui
