// The presets page: its texts, menus and folder scan, its drawing and its mouse.

#include "ui/screen/PresetsPage.h"

#include "ui/Look.h"
#include "ui/screen/ProcessorFeed.h"
#include "ui/screen/Screen.h"

#include "analysis/Decode.h"
#include "analysis/Standards.h"
#include "assistant/Looks.h"
#include "solver/Plan.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace lt::ui
{
namespace
{
// JUCE's withAlpha takes either a float from 0 to 1 or a byte. The cast selects the byte form, so
// 0x1f means 31 of 255, about 12 % opaque.
juce::Colour alpha(juce::Colour c, int a)
{
    return c.withAlpha(static_cast<juce::uint8>(a));
}

juce::String oneDecimal(float v)
{
    return juce::String(v, 1);
}

// The text in at most that many lines of r, ending in an ellipsis when cut.
void fitted(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> r, int lines, float)
{
    drawLines(g, text, r, juce::Justification::topLeft, lines);
}
} // namespace

//==============================================================================
int currentLook(int style, unsigned recipes) noexcept
{
    // The current look is worked out from the settings. Both the style and the whole recipe mask
    // must match, so switching one extra recipe on gives -1 unless another look has that exact
    // combination. If two looks were equal, the first would win.
    for (int j = 0; j < lt::kNumLooks; ++j)
        if (lt::kLooks[j].style == style && static_cast<unsigned>(lt::kLooks[j].recipes) == recipes)
            return j;
    return -1;
}

juce::String presetsRightText(const PresetsView& v)
{
    // A valid basis takes precedence over the analysis, so its name is shown even when a mix has
    // been heard.
    if (v.basisValid)
        return "from " + v.basisName;
    return v.analysisValid ? "built by LISTEN" : "not listened yet";
}

juce::String looksCaption(bool analysisValid)
{
    return analysisValid ? "a style and recipes in one click: every module is solved again for your track"
                         : "a style and recipes in one click: set one now, it applies when your mix is heard";
}

juce::String fitText(const juce::String& basisName)
{
    return "Keeps " + basisName
           + ": modules, order and character. Solves EQ corrections, thresholds and gain for this track. A preset "
             "you load is fitted like this when a mix has been heard.";
}

// The plus sign is added by hand because the number's own text carries only a minus: 1.24 reads
// "chain +1.2 dB" and -3 reads "chain -3.0 dB".
juce::String snapLevelText(bool loudnessKnown, float loudness)
{
    if (!loudnessKnown)
        return "level measured once it plays";
    loudness += 0.0f; // no "+-0.0" for a negative zero
    return "chain " + juce::String(loudness >= 0.0f ? "+" : "") + oneDecimal(loudness) + " dB";
}

juce::String snapFooterText(float snapMatchDb)
{
    // An offset of 0.05 dB or less is about what one decimal can no longer show, so the general
    // explanation appears instead of a figure close to zero.
    if (std::abs(snapMatchDb) > 0.05f)
        return "Playing at the first snapshot's loudness: " + juce::String(snapMatchDb > 0.0f ? "+" : "")
               + oneDecimal(snapMatchDb) + " dB (monitoring only).";
    return "Snapshots play at the first one's loudness, so you compare sound, not level. Monitoring only.";
}

juce::String presetCounterText(int scroll, int n)
{
    // When all the names fit there is nothing to scroll, and the text is empty. The scroll counts
    // from 0 and the text from 1: with three names more than kPresetRows, scroll 3 reads "4-n of
    // n", the end being capped at n.
    if (n <= kPresetRows)
        return {};
    return juce::String(scroll + 1) + "-" + juce::String(std::min(scroll + kPresetRows, n)) + " of " + juce::String(n)
           + ", scroll for more";
}

int clampPresetScroll(int scroll, int n) noexcept
{
    // The largest scroll puts the last name on the last row. Raising n to at least kPresetRows
    // makes that limit 0 for a short list; without it the upper bound could fall below the lower
    // one, which std::clamp does not allow.
    return std::clamp(scroll, 0, std::max(n, kPresetRows) - kPresetRows);
}

juce::StringArray scanPresetNames(const juce::File& folder)
{
    juce::StringArray names;
    // A folder that does not exist yet gives an empty list, which the page shows as "None yet".
    if (!folder.isDirectory())
        return names;
    // Each name is cut from its path's bytes: the framework's text functions
    // misread a name that is not valid UTF-8, and a listed name must lead
    // back to its own file (to load it, or to move it to the Trash).
    const std::string extension = ".lumentrace";
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false, "*.lumentrace"))
    {
        const std::string path = f.getFullPathName().toStdString();
        // Everything after the last separator is the file name. Without a separator, rfind gives
        // npos, and adding 1 wraps to 0, which keeps the whole string.
        const std::string name = path.substr(path.rfind(static_cast<char>(juce::File::getSeparatorChar())) + 1);
        // The ending is compared byte for byte, and the name must be longer than it, so a file
        // called just ".lumentrace" is left out. "Warm.lumentrace" has 15 bytes; taking off the 11
        // of the extension leaves "Warm".
        if (name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
            names.add(juce::String(juce::CharPointer_UTF8(name.substr(0, name.size() - extension.size()).c_str())));
    }
    // Natural order compares runs of digits as numbers, so "Mix 2" comes before "Mix 10".
    names.sortNatural();
    return names;
}

HelpText presetsHoverHelp(int kind, int index, const PresetsView& v, const juce::String& folderPath)
{
    // A case whose index is out of range breaks out of the switch and ends at the general text
    // below, as an unknown kind does. Only the snapshot, fit and user preset cases read v, and
    // presetsHover relies on that when it decides whether to fetch a view.
    switch (kind)
    {
        case kHitRecipe:
            if (index >= 0 && index < lt::kNumRecipes)
                return { juce::String(lt::kRecipeNames[index]).toUpperCase(), lt::kRecipeInfo[index] };
            break;
        case kHitSnapshot:
            if (index >= 0 && index < 4)
                return { "SNAPSHOT " + juce::String::charToString(static_cast<juce::juce_wchar>('A' + index)),
                         v.slots[index].stored
                             ? "Click to recall it. Right-click to store the current settings here, or to clear it."
                             : "Empty: click to store the current settings here." };
            break;
        case kHitFit:
            return { "FIT", "Keeps " + v.basisName
                                + " (modules, order, character) and solves its EQ corrections, thresholds and gain "
                                  "for the recording LISTEN already heard." };
        case kHitSaveAs:
            return { "SAVE AS",
                     "Saves the whole master as a preset file: settings, order, genre, style, recipes and target." };
        case kHitFolder: return { "FOLDER", "Opens the preset folder in the file manager: " + folderPath };
        case kHitUserPreset:
            return { "PRESET", v.analysisValid
                                   ? "Click to load it, fitted to your track: its modules, order and character kept, "
                                     "its EQ corrections, thresholds and gain solved for this mix. Right-click to "
                                     "move it to the Trash."
                                   : "Click to load it as saved; open your mix and it fits itself to it. Right-click "
                                     "to move it to the Trash." };
        case kHitDefaultOrder:
            return { "DEFAULT ORDER",
                     "Puts the modules back in the default order. The limiter and dither always come last." };
        case kHitLook:
            if (index >= 0 && index < lt::kNumLooks)
            {
                const auto& look = lt::kLooks[index];
                return { juce::String(look.name).toUpperCase(),
                         juce::String(look.description) + " Style " + lt::kStyleNames[std::clamp(look.style, 0, 3)]
                             + ". It holds no fixed values: every module is solved for the track you opened, so each "
                               "track gets its own master." };
            }
            break;
        default: break;
    }
    return { "PRESETS", "LOOKS and recipes steer how Lumentrace masters your track; snapshots and your presets recall "
                        "a whole master (fitted to the track when one was heard)." };
}

HelpText lookAppliedHelp(int look, bool analysisValid)
{
    // An index outside the table gives an empty title, while the text is still chosen by the
    // analysis state.
    const juce::String name = look >= 0 && look < lt::kNumLooks ? lt::kLooks[look].name : "";
    return { name.toUpperCase(), analysisValid
                                     ? "Re-solving every module for your track; the GUIDE lists what changed and why."
                                     : "Set: it applies when your mix is heard." };
}

MenuItems snapshotMenu(bool stored)
{
    // The ids must stay in step with snapshotMenuResult, which stores on 1 and clears on 2. Zero
    // is not free for an item, as JUCE reports it for a dismissed menu. Clear stays visible but
    // disabled for an empty slot.
    return { { 1, "Store the current settings here", true }, { 2, "Clear", stored } };
}

MenuItems trashMenu(const juce::String& name)
{
    // shownName is used for the label only. The move itself works with the unaltered name, which
    // has to lead back to the file.
    return { { 1, "Move \"" + lt::shownName(name) + "\" to the Trash", true } };
}

//==============================================================================
// The Screen's presets page.

void Screen::pagePresets(juce::Graphics& g)
{
    // Each paint rebuilds the hit list in drawing order, and the mouse methods search that list.
    // An item's index is therefore its place in the drawing order, and hoverHit refers to the same
    // index, so every clickable item must add its hit right after its own hover test.
    presetHits.clear();
    PresetsFeed feed { *processor };
    // One copy of the processor's state serves the whole paint, so the sections draw from the same
    // values and the results lock is taken once here.
    const PresetsView v = feed.view();

    drawFrame(g, "PRESETS", presetsRightText(v));

    // Looks.
    g.setColour(ink::lcdDim);
    g.setFont(helvetica("Bold", 10.0f));
    drawTracked(g, "LOOKS", { 14.0f, 30.0f, 200.0f, 14.0f }, juce::Justification::centredLeft, 0.12f);
    g.setFont(helvetica("Medium", 10.0f));
    drawFitted(g, looksCaption(v.analysisValid), juce::Rectangle<float>(72.0f, 30.0f, 570.0f, 14.0f),
               juce::Justification::centredLeft);

    const int current = currentLook(v.style, v.recipes);
    for (int j = 0; j < lt::kNumLooks; ++j)
    {
        // Two columns, filled row by row: look 3 is in column 1, row 1, at x = 14 + 315 = 329 and
        // y = 50 + 54 = 104. The tile is 301 by 50, which leaves gaps of 14 across and 4 down.
        const float x = 14.0f + static_cast<float>(j % 2) * 315.0f, y = 50.0f + static_cast<float>(j / 2) * 54.0f;
        const juce::Rectangle<float> tile(x, y, 301.0f, 50.0f);
        const bool isCurrent = j == current;
        // The list's size at this point is the index this tile receives when it is pushed below.
        // Testing after the push would light up the wrong tile.
        if (isCurrent || hoverHit == static_cast<int>(presetHits.size()))
        {
            g.setColour(alpha(ink::lcdAmber, isCurrent ? 0x1f : 0x12));
            g.fillRoundedRectangle(tile, 3.0f);
        }
        if (isCurrent)
        {
            g.setColour(ink::lcdAmber);
            g.fillRect(x, y + 4.0f, 2.0f, 42.0f);
        }
        g.setColour(isCurrent ? ink::lcdAmber : ink::lcd);
        g.setFont(helvetica("Bold", 11.0f));
        drawTracked(g, juce::String(lt::kLooks[j].name).toUpperCase(), { x + 10.0f, y + 2.0f, 289.0f, 16.0f },
                    juce::Justification::centredLeft, 0.05f);
        g.setColour(alpha(ink::lcd, isCurrent ? 0xd9 : 0x9e));
        g.setFont(helvetica("Medium", 9.6f));
        fitted(g, lt::kLooks[j].description, { x + 10.0f, y + 18.0f, 289.0f, 31.0f }, 2, 0.95f);
        presetHits.push_back({ tile, kHitLook, j });
    }

    // Recipes.
    g.setColour(ink::lcdDim);
    g.setFont(helvetica("Bold", 10.0f));
    drawTracked(g, "RECIPES", { 14.0f, 270.0f, 200.0f, 14.0f }, juce::Justification::centredLeft, 0.12f);
    g.setFont(helvetica("Medium", 10.0f));
    g.drawText("finer: stack them (point at one for what it does)", juce::Rectangle<float>(84.0f, 270.0f, 400.0f, 14.0f),
               juce::Justification::centredLeft, false);
    for (int j = 0; j < lt::kNumRecipes; ++j)
    {
        // Four chips to a row: recipe 5 is in column 1, row 1, at x = 14 + 157.5 = 171.5 and y =
        // 290 + 22 = 312.
        const float x = 14.0f + static_cast<float>(j % 4) * 157.5f, y = 290.0f + static_cast<float>(j / 4) * 22.0f;
        const juce::Rectangle<float> chip(x, y, 149.5f, 20.0f);
        // Bit j of the mask stands for recipe j. The click handler reads the same bit to toggle
        // it.
        const bool on = (v.recipes >> j) & 1u;
        if (hoverHit == static_cast<int>(presetHits.size()))
        {
            g.setColour(alpha(ink::lcdAmber, 0x14));
            g.fillRoundedRectangle(chip, 3.0f);
        }
        const juce::Colour box = on ? ink::lcdAmber : ink::lcdDim;
        g.setColour(box);
        g.drawRect(juce::Rectangle<float>(x + 4.0f, y + 5.0f, 10.0f, 10.0f), 1.2f);
        if (on)
            g.fillRect(juce::Rectangle<float>(x + 6.5f, y + 7.5f, 5.0f, 5.0f));
        g.setColour(on ? ink::lcdAmber : alpha(ink::lcd, 0xd9));
        g.setFont(helvetica("Medium", 10.0f));
        drawFitted(g, lt::kRecipeNames[j], juce::Rectangle<float>(x + 20.0f, y, 129.5f, 20.0f),
                   juce::Justification::centredLeft);
        presetHits.push_back({ chip, kHitRecipe, j });
    }

    // Fit and order.
    g.setColour(ink::lcdDim);
    g.setFont(helvetica("Bold", 10.0f));
    drawTracked(g, "FIT", { 14.0f, 350.0f, 200.0f, 14.0f }, juce::Justification::centredLeft, 0.12f);
    // Without a heard mix this key is disabled and adds no hit, so the hits that follow move down
    // by one index.
    presetKey(g, { 14.0f, 370.0f, 190.0f, 24.0f }, "FIT TO THE LAST LISTEN", kHitFit, v.analysisValid);
    g.setColour(alpha(ink::lcd, 0xbf));
    g.setFont(helvetica("Medium", 10.2f));
    fitted(g, fitText(v.basisName), { 218.0f, 366.0f, 412.0f, 34.0f }, 2, 1.0f);
    presetKey(g, { 14.0f, 412.0f, 190.0f, 24.0f }, "DEFAULT ORDER", kHitDefaultOrder, true);

    // Snapshots, in the column.
    const float sx = column.getX(), sw = column.getWidth();
    g.setColour(ink::lcdDim);
    g.setFont(helvetica("Bold", 10.0f));
    drawTracked(g, "SNAPSHOTS", { sx, 30.0f, sw, 14.0f }, juce::Justification::centredLeft, 0.12f);
    for (int i = 0; i < 4; ++i)
    {
        const float y = 50.0f + 36.0f * static_cast<float>(i);
        const juce::Rectangle<float> tile(sx, y, sw, 32.0f);
        const auto& slot = v.slots[i];
        // An activeSnap outside 0 to 3 matches no tile, and then none is marked as active.
        const bool active = v.activeSnap == i;
        if (active || hoverHit == static_cast<int>(presetHits.size()))
        {
            g.setColour(alpha(ink::lcdAmber, active ? 0x1f : 0x12));
            g.fillRoundedRectangle(tile, 3.0f);
        }
        g.setColour(active ? ink::lcdAmber : (slot.stored ? ink::lcd : ink::lcdDim));
        g.setFont(helvetica("Bold", 13.0f));
        g.drawText(juce::String::charToString(static_cast<juce::juce_wchar>('A' + i)),
                   juce::Rectangle<float>(sx + 4.0f, y, 18.0f, 32.0f), juce::Justification::centred, false);
        g.setFont(helvetica("Medium", 9.8f));
        // In a column narrower than 28 the text width stops at 0, so the rectangles never get a
        // negative size.
        const float textW = std::max(sw - 28.0f, 0.0f);
        if (slot.stored)
        {
            g.setColour(alpha(ink::lcd, 0xd9));
            drawFitted(g, slot.label, juce::Rectangle<float>(sx + 26.0f, y + 2.0f, textW, 14.0f),
                       juce::Justification::centredLeft);
            g.setColour(ink::lcdDim);
            drawFitted(g, snapLevelText(slot.loudnessKnown, slot.loudness),
                       juce::Rectangle<float>(sx + 26.0f, y + 16.0f, textW, 13.0f), juce::Justification::centredLeft);
        }
        else
        {
            g.setColour(ink::lcdDim);
            g.drawText("empty: click to store", juce::Rectangle<float>(sx + 26.0f, y, textW, 32.0f),
                       juce::Justification::centredLeft, false);
        }
        // Empty slots are clickable too, since a click on one stores the current settings there.
        presetHits.push_back({ tile, kHitSnapshot, i });
    }
    g.setColour(ink::lcdDim);
    g.setFont(helvetica("Medium", 9.8f));
    fitted(g, snapFooterText(v.snapMatchDb), { sx, 196.0f, sw, 28.0f }, 2, 1.0f);

    // Your presets.
    g.setColour(ink::lcdDim);
    g.setFont(helvetica("Bold", 10.0f));
    drawTracked(g, "YOUR PRESETS", { sx, 234.0f, sw, 14.0f }, juce::Justification::centredLeft, 0.12f);
    presetKey(g, { sx, 252.0f, 104.0f, 22.0f }, "SAVE AS", kHitSaveAs, true);
    presetKey(g, { sx + 112.0f, 252.0f, 104.0f, 22.0f }, "FOLDER", kHitFolder, true);

    const juce::uint32 now = clockNow(*processor);
    // The folder is read again only after kPresetScanMs, not at each paint. A time of 0 requests a
    // scan at the next paint, which the click and trash handlers use. The unsigned subtraction
    // stays right when the 32-bit clock wraps: now = 5 and a scan at 0xFFFFFFFB give 10.
    if (presetsScannedAt == 0 || static_cast<juce::uint32>(now - presetsScannedAt) > kPresetScanMs)
    {
        userPresetNames = scanPresetNames(PresetsFeed::presetFolder());
        presetsScannedAt = now;
        // Files may have gone since the last scan, so the scroll is brought back into range before
        // the rows below index the list with it.
        presetScroll = clampPresetScroll(presetScroll, userPresetNames.size());
    }

    const int n = userPresetNames.size();
    // An empty list ends the paint here, so anything drawn further down appears only when there is
    // at least one preset.
    if (n == 0)
    {
        g.setColour(ink::lcdDim);
        g.setFont(helvetica("Medium", 9.8f));
        fitted(g, "None yet. SAVE AS keeps the whole master as a file you can load into any session.",
               { sx, 282.0f, sw, 40.0f }, 3, 1.0f);
        return;
    }
    for (int k = 0; k < kPresetRows && presetScroll + k < n; ++k)
    {
        const juce::String& name = userPresetNames[presetScroll + k];
        const float y = 282.0f + 22.0f * static_cast<float>(k);
        const juce::Rectangle<float> row(sx, y, sw, 20.0f);
        // The unaltered names are compared, not the shown ones, because shownName may change the
        // text.
        const bool isCurrent = name == v.presetName;
        if (isCurrent || hoverHit == static_cast<int>(presetHits.size()))
        {
            g.setColour(alpha(ink::lcdAmber, isCurrent ? 0x1f : 0x12));
            g.fillRoundedRectangle(row, 3.0f);
        }
        g.setColour(isCurrent ? ink::lcdAmber : alpha(ink::lcd, 0xd9));
        g.setFont(helvetica("Medium", 10.4f));
        drawFitted(g, lt::shownName(name), juce::Rectangle<float>(sx + 8.0f, y, std::max(0.0f, sw - 8.0f), 20.0f),
                   juce::Justification::centredLeft);
        // The hit carries the position in the list, not the row on screen: row 2 at scroll 3
        // stores index 5, so a click finds the right name after scrolling.
        presetHits.push_back({ row, kHitUserPreset, presetScroll + k });
    }
    if (n > kPresetRows)
    {
        g.setColour(ink::lcdDim);
        g.setFont(monoFont(9.0f));
        g.drawText(presetCounterText(presetScroll, n), juce::Rectangle<float>(sx, 416.0f, sw, 12.0f),
                   juce::Justification::centredLeft, false);
    }
}

void Screen::presetKey(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, int kind,
                       bool enabled)
{
    // A disabled key adds no hit, so the list's size is then the index of the next item. Without
    // the enabled test, pointing at that next item would light up this key as well.
    const bool hovered = enabled && hoverHit == static_cast<int>(presetHits.size());
    g.setColour(hovered ? alpha(ink::lcdAmber, 0x24) : ink::grid);
    g.fillRoundedRectangle(area, 3.0f);
    // A key that cannot act yet is outlined in the grid's colour and labelled
    // dimmer, at 3 : 1 and more.
    const juce::Colour c = hovered ? ink::lcdAmber : (enabled ? alpha(ink::lcd, 0xb2) : alpha(ink::lcd, 0x7a));
    g.setColour(hovered || enabled ? c : ink::gridStrong);
    g.drawRoundedRectangle(area, 3.0f, 1.0f);
    g.setColour(c);
    g.setFont(helvetica("Bold", 9.6f));
    drawTracked(g, text, area, juce::Justification::centred, 0.1f);
    // Each key has a kind of its own and needs no index, so 0 is stored.
    if (enabled)
        presetHits.push_back({ area, kind, 0 });
}

//==============================================================================
namespace
{
bool inside(juce::Rectangle<float> r, juce::Point<float> p) noexcept
{
    // The left and top edges belong to the area, the right and bottom edges do not, so a point on
    // the border between two adjoining areas matches only one of them.
    return p.x >= r.getX() && p.y >= r.getY() && p.x < r.getRight() && p.y < r.getBottom();
}
} // namespace

int Screen::presetHitAt(juce::Point<float> pos, bool lastWins) const
{
    // Returns the index in the hit list, or -1 when nothing is under the point. Where areas
    // overlap, a click takes the item drawn first (lastWins false) and hovering takes the one
    // drawn last.
    int found = -1;
    for (size_t i = 0; i < presetHits.size(); ++i)
        if (inside(presetHits[i].area, pos))
        {
            found = static_cast<int>(i);
            if (!lastWins)
                break;
        }
    return found;
}

bool Screen::presetsMouse(const juce::MouseEvent& e, int type)
{
    // Type 0 is handled as a move and type 1 as a click. Any other type returns false and changes
    // nothing.
    if (type == 0)
    {
        presetsHover(e.position);
        return true;
    }
    if (type == 1)
    {
        presetsClick(e);
        return true;
    }
    return false;
}

void Screen::presetsClick(const juce::MouseEvent& e)
{
    presetsClickAt(e.position, e.mods.isPopupMenu());
}

bool Screen::presetsClickAt(juce::Point<float> pos, bool popup)
{
    // Returns true once a hit has been acted on, and false when the point is on no item or there
    // is no processor.
    const int h = presetHitAt(pos, false);
    if (h < 0 || processor == nullptr)
        return false;
    // The hit is copied, so the action does not depend on the list, which the next paint clears
    // and fills again.
    const Hit hit = presetHits[static_cast<size_t>(h)];
    PresetsFeed feed { *processor };
    const int i = hit.index;
    switch (hit.kind)
    {
        // Sets the recipe to the opposite of its present state, read fresh from the processor.
        // With a mask of 5 (bits 0 and 2), a click on recipe 2 finds the bit set and switches it
        // off.
        case kHitRecipe: feed.setRecipe(i, ((feed.recipes() >> i) & 1u) == 0); break;
        case kHitSnapshot:
            if (popup)
            {
                // The menu answers later, when the screen may already have been deleted. The
                // SafePointer becomes null in that case, and the answer is dropped.
                juce::Component::SafePointer<Screen> safe(this);
                openPresetMenu(snapshotMenu(feed.snapStored(i)), hit.area, [safe, i](int id) {
                    if (safe != nullptr)
                        safe->snapshotMenuResult(i, id);
                });
            }
            else if (feed.snapStored(i))
                feed.recallSnap(i);
            else
                feed.storeSnap(i);
            break;
        case kHitFit: feed.fitToLastListen(); break;
        case kHitSaveAs:
            if (onSavePreset)
                onSavePreset();
            break;
        case kHitFolder: PresetsFeed::revealPresetFolder(); break;
        case kHitUserPreset:
            // The names may have been scanned again since the hit was made, so the index is
            // checked against the present list.
            if (i >= 0 && i < userPresetNames.size())
            {
                // The menu's callback keeps the name and not the index, because a rescan while the
                // menu is open could put another file at that position.
                const juce::String name = userPresetNames[i];
                if (popup)
                {
                    juce::Component::SafePointer<Screen> safe(this);
                    openPresetMenu(trashMenu(name), hit.area, [safe, name](int id) {
                        if (safe != nullptr)
                            safe->trashMenuResult(name, id);
                    });
                }
                else
                    feed.loadPreset(name);
            }
            break;
        case kHitDefaultOrder: feed.defaultOrder(); break;
        case kHitLook:
        {
            feed.applyLook(i);
            if (onHelp)
            {
                // The help text depends on whether a mix has been heard: either the modules are
                // being solved again, or the look waits for one.
                const auto help = lookAppliedHelp(i, feed.analysisValid());
                onHelp(help.title, help.text);
            }
            break;
        }
        default: break;
    }
    // Requests a folder scan at the next paint, since an action such as SAVE AS may have changed
    // what the folder holds. A menu choice comes after this point, so trashMenuResult makes its
    // own request.
    presetsScannedAt = 0;
    repaint();
    return true;
}

void Screen::presetsHover(juce::Point<float> pos)
{
    const int h = presetHitAt(pos, true);
    // The page is repainted only when the pointer reaches another item or leaves one, not at each
    // movement.
    if (h != hoverHit)
    {
        hoverHit = h;
        repaint();
    }
    setMouseCursor(h >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    if (!onHelp || processor == nullptr)
        return;
    // With nothing under the pointer, an empty Hit takes the place of a real one, so that -1 never
    // indexes the list.
    const Hit hit = h >= 0 ? presetHits[static_cast<size_t>(h)] : Hit {};
    PresetsView v;
    // Only these three kinds have help that reads the view. The others go without it, which avoids
    // taking the results lock and copying the state on each mouse move.
    if (hit.kind == kHitSnapshot || hit.kind == kHitFit || hit.kind == kHitUserPreset)
        v = PresetsFeed { *processor }.view();
    const juce::String folder = hit.kind == kHitFolder ? PresetsFeed::presetFolder().getFullPathName() : juce::String();
    const auto help = presetsHoverHelp(hit.kind, hit.index, v, folder);
    onHelp(help.title, help.text);
}

void Screen::snapshotMenuResult(int slot, int id)
{
    // This runs when the menu answers, not during the click, so the processor is tested again
    // here. Ids other than 1 and 2 do nothing.
    if (processor == nullptr)
        return;
    PresetsFeed feed { *processor };
    if (id == 1)
        feed.storeSnap(slot);
    else if (id == 2)
        feed.clearSnap(slot);
}

void Screen::trashMenuResult(const juce::String& name, int id)
{
    if (id != 1 || processor == nullptr)
        return;
    // The result is not needed: the scan requested below lists what the folder really holds,
    // whether or not the file was moved.
    PresetsFeed { *processor }.trashPreset(name);
    presetsScannedAt = 0;
}

void Screen::openPresetMenu(const MenuItems& items, juce::Rectangle<float> area, std::function<void(int)> result)
{
    const auto at = area.toNearestInt();
    // When showMenu is set it replaces the popup and gets the area in this component's
    // coordinates. The callback is moved into it, so the method must return here and not use
    // result again.
    if (showMenu)
    {
        showMenu(items, at, std::move(result));
        return;
    }
    juce::PopupMenu menu;
    for (const auto& item : items)
        menu.addItem(item.id, item.text, item.enabled);
    // The order of the options matters: withTargetComponent sets the target to the whole
    // component, and withTargetScreenArea then narrows it to the clicked item, in screen
    // coordinates. The call returns before a choice is made, so the lambda owns the callback.
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this).withTargetScreenArea(localAreaToGlobal(at)),
                       [result = std::move(result)](int id) {
                           // JUCE reports 0 when the menu is dismissed without a choice, and the
                           // callback is then not run.
                           if (id != 0)
                               result(id);
                       });
}

} // namespace lt::ui
