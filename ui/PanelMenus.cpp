/*
 * Builds the panel's popup menus as plain lists of entries from the values passed in, and picks
 * and words the preset suggestions shown in one of them. Small local builders make headers, items,
 * separators and submenus; the menu functions string these together in display order. What ties a
 * chosen row to a preset, reference or recent file is its id: a fixed base plus an index into the
 * list the menu was built from. That list has to keep its order until the choice has been handled.
 */
#include "ui/PanelMenus.h"

#include "analysis/Decode.h"
#include "analysis/Standards.h"
#include "params/Params.h"
#include "solver/Plan.h"
#include "text/Quantities.h"

#include <algorithm>

namespace lt::ui
{
namespace
{
MenuEntry header(const juce::String& text)
{
    MenuEntry e;
    e.text = text;
    e.header = true;
    return e;
}

MenuEntry item(int id, const juce::String& text, bool enabled = true, bool ticked = false)
{
    MenuEntry e;
    e.id = id;
    e.text = text;
    e.enabled = enabled;
    e.ticked = ticked;
    return e;
}

MenuEntry separator()
{
    MenuEntry e;
    e.separator = true;
    return e;
}

// Sets no id: the title just opens the list, and findEntry looks inside it instead of matching it.
MenuEntry submenu(const juce::String& title, std::vector<MenuEntry> entries)
{
    MenuEntry e;
    e.text = title;
    e.submenu = std::move(entries);
    return e;
}
} // namespace

// Depth first, in display order, so the earliest of several entries sharing an id wins. The
// pointer refers into the caller's vector and is good only while that menu lives unchanged.
const MenuEntry* findEntry(const std::vector<MenuEntry>& menu, int id)
{
    for (const auto& e : menu)
    {
        if (!e.submenu.empty())
        {
            if (const auto* inner = findEntry(e.submenu, id))
                return inner;
        }
        else if (!e.header && !e.separator && e.id == id)
            return &e;
    }
    return nullptr;
}

std::vector<MenuEntry> listenMenu(const juce::String& basisName, int genre, int style, bool genreByHand)
{
    // Unless the GENRE was chosen by hand, a fresh build takes the genre the
    // mix measures closest to: the item says so instead of naming the genre
    // shown now.
    const juce::String genreText = genreByHand ? juce::String(lt::kGenreNames[lt::clampGenre(genre)])
                                               : juce::String("the genre it hears");
    // The genre and the style are both brought into range before they index their name tables, so
    // an out-of-range setting still gives a readable line.
    return { header("LISTEN"),
             item(1, "Fit " + basisName + " to what it hears"),
             item(2, "Build fresh for " + genreText + " / " + lt::kStyleNames[juce::jlimit(0, lt::kNumStyles - 1, style)]),
             separator(),
             item(3, "Open a mix file instead...") };
}

std::vector<MenuEntry> referenceMenu(const std::vector<lt::Reference>& references)
{
    const int n = static_cast<int>(references.size());
    std::vector<MenuEntry> menu { header("REFERENCES  (" + juce::String(n) + " of 8): measured, never processed"),
                                  item(1, "Add a reference file...") };
    std::vector<MenuEntry> sources;
    // The offset from 10 is the source index itself: id 11 stands for kRefSourceNames[1].
    for (int s = 0; s < 3; ++s)
        sources.push_back(item(10 + s, lt::kRefSourceNames[s]));
    menu.push_back(submenu("Play one through your DAW, from", std::move(sources)));
    menu.push_back(item(2, "How to play Spotify or YouTube into your DAW..."));
    if (n > 0)
    {
        std::vector<MenuEntry> remove;
        // Each id is 100 plus the place in the references as passed: with two of them the ids are
        // 100 and 101, and removing the first makes the old 101 stale.
        for (int i = 0; i < n; ++i)
        {
            const auto& r = references[static_cast<size_t>(i)];
            // The first value is shown as a loudness only when the reference's level is trusted;
            // otherwise the row says so instead of giving a number.
            const juce::String level = r.levelTrusted ? lt::fixed(r.values[0], 1) + " LUFS" : juce::String("level not used");
            remove.push_back(item(100 + i, r.name + "  (" + level + ")"));
        }
        menu.push_back(separator());
        menu.push_back(submenu("Remove", std::move(remove)));
    }
    return menu;
}

std::vector<MenuEntry> mixMenu(const juce::StringArray& recents, const juce::String& mixFile, bool mixExists)
{
    std::vector<MenuEntry> menu { header("YOUR MIX: the track to master"),
                                  item(1, "Open your mix (the exported premaster)...") };
    if (!recents.isEmpty())
    {
        menu.push_back(header("RECENT"));
        // At most ten rows, so the recent ids run from 100 to 109 however long the stored list is.
        for (int k = 0; k < std::min(recents.size(), 10); ++k)
        {
            const juce::File f(recents[k]);
            // The parent folder tells apart files with the same name. The tick compares the whole
            // stored path, so a namesake in another folder stays unticked.
            menu.push_back(item(100 + k, lt::fileDisplayName(f) + "      " + lt::fileDisplayName(f.getParentDirectory()), true,
                                recents[k] == mixFile));
        }
    }
    menu.push_back(separator());
    // Whether the file exists is the caller's word; the disk is not asked here.
    if (mixFile.isNotEmpty() && mixExists)
        menu.push_back(item(2, "Show " + lt::fileDisplayName(juce::File(mixFile)) + " in the file manager"));
    if (!recents.isEmpty())
        menu.push_back(item(3, "Clear the recent list"));
    return menu;
}

//==============================================================================
juce::String suggestionNote(const juce::String& fitNotes)
{
    // With no ";" the whole text is kept. "Tames the lows.; gentle" becomes "Tames the lows".
    auto note = fitNotes.upToFirstOccurrenceOf(";", false, false);
    // Takes off a run of full stops, not just one. A note made of nothing else ends up empty, and
    // suggestionText then shows the name alone.
    while (note.endsWithChar('.'))
        note = note.dropLastCharacters(1);
    return note;
}

juce::String suggestionText(const juce::String& name, const juce::String& note)
{
    if (note.isEmpty())
        return name;
    // A note of exactly 90 characters is kept whole; one of 120 becomes 88 characters and three
    // dots.
    return name + "   -   " + (note.length() > 90 ? note.substring(0, 88) + "..." : note);
}

std::vector<int> suggestedPresets(const std::vector<float>& need)
{
    std::vector<int> picked;
    // The test is strict, so a need of exactly 0.75 is left out. A NaN fails it too, which keeps
    // the sort below on values it can order.
    for (int i = 0; i < static_cast<int>(need.size()); ++i)
        if (need[static_cast<size_t>(i)] > 0.75f)
            picked.push_back(i);
    // Stable, so presets with equal need keep their catalogue order: needs of 0.9, 0.5, 0.9 and
    // 1.2 give the indices 3, 0, 2.
    std::stable_sort(picked.begin(), picked.end(), [&need](int a, int b) {
        return need[static_cast<size_t>(a)] > need[static_cast<size_t>(b)];
    });
    // Cut after sorting; cutting earlier would keep the first four found instead of the four
    // highest.
    if (picked.size() > 4)
        picked.resize(4);
    return picked;
}

// The id ranges stay apart as long as the catalogue has at most 999 presets and the user list at
// most 1000: index 998 gives id 999, just below undo, and user preset 999 gives 2999, just below
// save.
std::vector<MenuEntry> modulePresetMenu(const PresetMenuInputs& in)
{
    std::vector<MenuEntry> menu;
    // An unknown module gives an entirely empty menu, without even a header. The check has to come
    // before the catalogue and the name table are indexed.
    if (in.module < 0 || in.module >= lt::kNumModules)
        return menu;
    const auto& catalogue = lt::modulePresets(in.module);
    const juce::String moduleName = lt::kModName[in.module];
    // While a preset is being fitted, undo, applying and saving are greyed out; the Trash submenu
    // and the folder item stay enabled.
    const bool free = !in.busy;
    menu.push_back(header(moduleName + " PRESETS"
                          + (in.analysed ? ": each one is fitted to your mix when applied"
                                         : ": open your mix and they fit themselves to it")));
    if (in.undoName.isNotEmpty())
    {
        menu.push_back(item(1000, "Undo \"" + in.undoName + "\"", free));
        menu.push_back(separator());
    }

    if (in.analysed)
    {
        const auto picked = suggestedPresets(in.need);
        if (!picked.empty())
        {
            menu.push_back(header("SUGGESTED FOR THIS TRACK"));
            for (const int index : picked)
            {
                // The needs come from the caller and may outnumber the catalogue, so an index past
                // its end is skipped.
                if (index >= static_cast<int>(catalogue.size()))
                    continue;
                // The notes may be fewer than the needs; a preset without one is listed by its
                // name alone.
                const auto note = index < in.notes.size() ? in.notes[index] : juce::String();
                // The same id as the preset's row in the full list below, so either row means the
                // same choice and both are ticked when it is current.
                menu.push_back(item(index + 1, suggestionText(catalogue[static_cast<size_t>(index)].name, note), free,
                                    index == in.current));
            }
        }
    }

    juce::String group;
    for (int index = 0; index < static_cast<int>(catalogue.size()); ++index)
    {
        const auto& preset = catalogue[static_cast<size_t>(index)];
        // A heading appears whenever the group changes, so presets of one group must be neighbours
        // in the catalogue or their heading repeats. The test for index 0 gives the first preset a
        // heading even if its group is empty and equals the initial value.
        if (index == 0 || group != preset.group)
        {
            group = preset.group;
            menu.push_back(header(group.toUpperCase()));
        }
        menu.push_back(item(index + 1, preset.name, free, index == in.current));
    }

    menu.push_back(header("YOUR PRESETS"));
    // The tick needs both the user preset marker and a matching shown name, so a catalogue preset
    // of the same name does not tick a user row.
    for (int i = 0; i < in.userNames.size(); ++i)
        menu.push_back(item(2000 + i, lt::shownName(in.userNames[i]), free,
                            in.current == lt::kUserPresetIndex && lt::shownName(in.userNames[i]) == in.currentUserName));
    menu.push_back(item(3000, "Save the current settings as...", free));
    if (!in.userNames.isEmpty())
    {
        std::vector<MenuEntry> trash;
        // The index is the same as in the 2000 range: 2003 applies the preset that 4003 moves to
        // the Trash.
        for (int i = 0; i < in.userNames.size(); ++i)
            trash.push_back(item(4000 + i, lt::shownName(in.userNames[i])));
        menu.push_back(submenu("Move to the Trash", std::move(trash)));
    }
    menu.push_back(item(3001, "Show the folder in the file manager"));
    return menu;
}

juce::StringArray deleteOutcomeHelp(const juce::String& name, lt::DeleteOutcome outcome)
{
    const auto title = lt::shownName(name).toUpperCase();
    switch (outcome)
    {
        case lt::DeleteOutcome::movedToTrash:
            return { title, "moved to the Trash", "Your preset is in the Trash; put it back from there if you need it." };
        case lt::DeleteOutcome::deleted:
            return { title, "deleted",
                     "The Trash could not take it, so the file was removed for good; it cannot be put back." };
        case lt::DeleteOutcome::failed:
            return { title, "not deleted", "The file could be neither moved to the Trash nor removed; it is still there." };
        case lt::DeleteOutcome::nothingToDelete:
            // Leaves the switch for the empty array below. A juce::StringArray gives an empty
            // string for an index past its end, so title, value and text all read as empty.
            break;
    }
    return {};
}

} // namespace lt::ui
