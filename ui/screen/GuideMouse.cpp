// The guide page's mouse: the keys of the empty list, the glance panel, the
// module rows, the PUT BACK keys, and inside the list each item's row, keys
// and AMOUNT slider. It works on the hit areas the last paint recorded.

#include "ui/screen/Screen.h"

#include "ui/screen/FullPicture.h"
#include "ui/screen/GuideTexts.h"
#include "ui/screen/ProcessorFeed.h"

#include "analysis/Standards.h"
#include "text/Quantities.h"

#include <algorithm>

namespace lt::ui
{
namespace
{
// Turns one mouse event on the guide page into a cursor, a help text and, on a press, an action.
// guideMouse takes the event with a type code: 0 hover, 1 press, 2 drag, 3 release, 4
// double-click. Drag and release are settled first through guideAmountDrag; the rest is tested
// area by area, and the first match returns true. List hits point into guide.items, whose
// findingIndex points into findings, so both indices are range-checked before use. Amount changes
// go to the local finding and to the processor.
bool hit(const juce::Rectangle<float>& r, juce::Point<float> pos) noexcept
{
    return !r.isEmpty() && r.contains(pos);
}
} // namespace

// The selection is stored as an item's identity, not its list position, so it still matches after
// the items are reordered. All three indices and the title must agree.
bool Screen::isSelected(const lt::GuideItem& item) const
{
    const auto& s = guideSelection;
    return s.active && item.findingIndex == s.findingIndex && item.problemIndex == s.problemIndex
           && item.issueIndex == s.issueIndex && item.title == s.title;
}

// An index outside the list only clears the selection, with no callback and no repaint. A valid
// one also sets guideRevealSelection and reports the finding and module to the listener.
void Screen::selectGuideItem(int i)
{
    if (i < 0 || i >= static_cast<int>(guide.items.size()))
    {
        guideSelection = {};
        return;
    }
    const lt::GuideItem& item = guide.items[static_cast<size_t>(i)];
    guideSelection = { item.findingIndex, item.problemIndex, item.issueIndex, item.title, true };
    guideRevealSelection = true;
    if (onSelectGuideItem)
        onSelectGuideItem(item.findingIndex, item.module);
    repaint();
}

void Screen::guideSlider(int findingIndex, juce::Rectangle<float> slider, float x)
{
    if (findingIndex < 0 || findingIndex >= static_cast<int>(findings.size()))
        return;
    // The amount is written to the local finding, so the next paint shows it at once, and to the
    // processor, which is addressed by kind and slot rather than by list index.
    lt::Finding& f = findings[static_cast<size_t>(findingIndex)];
    const float a = sliderAmount(slider, x);
    f.amount = a;
    if (processor != nullptr)
        setAmountOf(*processor, f.kind, f.slot, a);
    help("AMOUNT", juce::String(amountPercent(a))
                       + " %: 100 is Lumentrace's own choice, 0 takes this correction out, 150 pushes it (inside its "
                         "limit). It re-solves when you let go, and the master is checked again.");
    repaint();
}

bool Screen::guideMouse(const juce::MouseEvent& e, int type)
{
    const auto pos = e.position;
    const auto nItems = static_cast<int>(guide.items.size());
    const auto nFindings = static_cast<int>(findings.size());

    if (type == 2)
    {
        // Without a slider held, a drag is not handled here.
        if (guideAmountDrag < 0)
            return false;
        // The slider is found again by its finding in the latest recorded hits, so a repaint
        // during the drag may move it. Only pos.x is used, so the pointer may leave the slider. If
        // no hit matches, the drag stays held and nothing changes.
        for (const GuideHit& h : guideHits)
            if (h.item >= 0 && h.item < nItems && !h.amount.isEmpty()
                && guide.items[static_cast<size_t>(h.item)].findingIndex == guideAmountDrag)
                guideSlider(guideAmountDrag, h.amount, pos.x);
        return true;
    }
    if (type == 3)
    {
        // Returns false even when a drag has just ended, so the caller sees the release as
        // unhandled.
        guideAmountDrag = -1;
        return false;
    }

    const bool down = type == 1;
    // Sets the hand cursor for each event that gets here but writes the help on hover only, so a
    // press does not rewrite it.
    auto key = [&](const juce::String& title, const juce::String& text) {
        setMouseCursor(juce::MouseCursor::PointingHandCursor);
        if (type == 0)
            help(title, text);
    };

    if (guideStatusArea.contains(pos) && guideStatusText.isNotEmpty())
    {
        // Where Lumentrace stands, whole, with its measuring terms in plain words.
        setMouseCursor(juce::MouseCursor::NormalCursor);
        const juce::String words = wordsHelp(guideStatusText);
        if (type == 0)
            help("WHERE IT STANDS", guideStatusText + (words.isEmpty() ? juce::String() : " " + words));
        return true;
    }
    if (hit(openMixArea, pos))
    {
        key("OPEN YOUR MIX", "Choose the exported mix (the premaster: master-bus effects off). The panel has a search "
                             "field and your recent folders. Lumentrace then measures it, masters it and checks it, "
                             "step by step.");
        if (down && onOpenMix)
            onOpenMix();
        return true;
    }
    if (hit(addReferenceArea, pos))
    {
        key("ADD A REFERENCE", "Optional. A released track you like: only its measurements are kept (tone, loudness, "
                               "stereo). It is never processed or played through the chain. With TONE on References "
                               "the master's balance aims at it.");
        if (down && onAddReference)
            onAddReference();
        return true;
    }
    if (glanceArea.contains(pos))
    {
        const int genre = processor != nullptr ? settingsOf(*processor).genre : 0;
        key("THE MASTER AT A GLANCE",
            "Six regions of your mix (hollow) and the master (solid) against " + tonalAgainst(genre)
                + ". Green: inside. Click for the full picture: tonal balance and the whole track over time.");
        if (down && onShowPage)
            onShowPage(kPageFull);
        return true;
    }
    // The module number doubles as the page number given to onShowPage. Without a processor the
    // help reads OFF.
    for (int m = 0; m < lt::kNumModules; ++m)
    {
        if (!guideModuleAreas[m].contains(pos))
            continue;
        const bool on = processor != nullptr && moduleOn(*processor, m);
        const juce::String words = wordsHelp(guide.modules[m].line);
        key(juce::String(lt::kModName[m]) + (on ? "  ON" : "  OFF"),
            guide.modules[m].line + (words.isEmpty() ? juce::String() : " " + words) + " Click to open it.");
        if (down && onShowPage)
            onShowPage(m);
        return true;
    }
    for (const PutBackHit& b : putBackHits)
    {
        if (!b.area.contains(pos))
            continue;
        // The clamp serves the label only. The press checks the unclamped number, so a module of
        // -1 would show module 0's name but put nothing back.
        const int m = std::clamp(b.module, 0, lt::kNumModules - 1);
        key("PUT BACK", juce::String(lt::kModName[m])
                            + " returns to what Lumentrace set for this track; your changes there are undone.");
        if (down && processor != nullptr && b.module >= 0 && b.module < lt::kNumModules)
            putBackModuleOf(*processor, b.module);
        return true;
    }
    // Item hits are tried only inside the list area, so a row partly scrolled out of it cannot be
    // clicked beyond its edge.
    if (!guideListArea.contains(pos))
    {
        setMouseCursor(juce::MouseCursor::NormalCursor);
        return false;
    }

    for (const GuideHit& h : guideHits)
    {
        if (h.item < 0 || h.item >= nItems)
            continue;
        const lt::GuideItem& item = guide.items[static_cast<size_t>(h.item)];
        // Null for an item with no finding, such as one that carries only a problem; the slider is
        // then skipped and the takeOut key becomes UNDO.
        lt::Finding* f = item.findingIndex >= 0 && item.findingIndex < nFindings
                             ? &findings[static_cast<size_t>(item.findingIndex)]
                             : nullptr;
        const bool dbl = type == 4;

        // The slider and the keys are tested before h.row, because the row test would otherwise
        // take presses meant for controls lying inside it.
        if (f != nullptr && hit(h.amount, pos))
        {
            setMouseCursor(juce::MouseCursor::LeftRightResizeCursor);
            if (type == 0)
                help("AMOUNT", "How much of this correction the master makes. Drag or scroll; double-click for 100 %, "
                               "Lumentrace's own choice. 0 takes it out.");
            else if (down)
            {
                // A press both grabs the slider and applies the value under the pointer; later
                // drag events find it through this index.
                guideAmountDrag = item.findingIndex;
                guideSlider(item.findingIndex, h.amount, pos.x);
            }
            else if (dbl)
            {
                f->amount = 1.0f;
                if (processor != nullptr)
                    setAmountOf(*processor, f->kind, f->slot, 1.0f);
                repaint();
            }
            return true;
        }
        if (hit(h.setByHand, pos))
        {
            key("SET BY HAND", "You moved a control this correction owns, so Lumentrace keeps your value through every "
                               "re-solve. Click to put back what it set.");
            if (down && processor != nullptr)
                restoreFindingOf(*processor, item.findingIndex);
            return true;
        }
        if (hit(h.takeOut, pos))
        {
            if (f != nullptr)
            {
                // Anything under 1 % counts as out, so 0.004 offers PUT IT BACK. Putting back goes
                // to 100 %, not to the earlier value: 60 % taken out and put back ends at 100 %.
                const bool out = f->amount < 0.01f;
                key(out ? "PUT IT BACK" : "TAKE IT OUT",
                    "Sets this correction's AMOUNT to "
                        + juce::String(out ? "100 % (Lumentrace's choice)" : "0 % (out)")
                        + ": the master re-solves around it and is checked again.");
                if (down)
                {
                    const float a = out ? 1.0f : 0.0f;
                    f->amount = a;
                    if (processor != nullptr)
                        setAmountOf(*processor, f->kind, f->slot, a);
                    repaint();
                }
            }
            else
            {
                key("UNDO", "Takes SCULPTOR's fix out (it goes back to how it was). The master is checked again; the "
                            "line then says what is left.");
                // The call names no item: the processor alone decides what is undone, and the UNDO
                // SCULPTOR key below makes the same call.
                if (down && processor != nullptr)
                    undoProblemFixOf(*processor);
            }
            return true;
        }
        if (hit(h.undoSculptor, pos))
        {
            key("UNDO SCULPTOR", "Takes SCULPTOR's part of this line out (it goes back to how it was); the EQ's part "
                                 "stays. The master is checked again.");
            if (down && processor != nullptr)
                undoProblemFixOf(*processor);
            return true;
        }
        if (hit(h.apply, pos))
        {
            // The help tells what was done, or the comparison when that text is empty.
            key(item.applyLabel, item.did.isNotEmpty() ? item.did : item.compare);
            if (down && item.problemIndex >= 0 && onFixProblem)
                onFixProblem(item.problemIndex);
            return true;
        }
        if (hit(h.hear, pos))
        {
            key("HEAR", "Plays only "
                            + (item.hzHi > 1.05f * item.hz ? lt::hzRangeText(item.hz, item.hzHi) : lt::formatHz(item.hz))
                            + " of the master, so you hear what this line is about. Monitoring only; click again to "
                              "stop.");
            if (down && processor != nullptr)
            {
                const HearBand band = hearBand(item.hz, item.hzHi);
                // Works as a toggle: if the current audition frequency already counts as this
                // band, 0 is sent to stop it, otherwise the band's own frequency.
                setAudition(*processor, band.q, hearing(auditionHzOf(*processor), band.hz) ? 0.0f : band.hz);
                repaint();
            }
            return true;
        }
        if (hit(h.open, pos))
        {
            key("OPEN " + juce::String(lt::kModName[std::clamp(item.module, 0, lt::kNumModules - 1)]),
                "Its page and its knobs, with its PRESETS (fitted to this track) in the page header.");
            if (down && onShowPage)
                onShowPage(item.module);
            return true;
        }
        if (hit(h.row, pos))
        {
            const bool selected = isSelected(item);
            // The measuring terms its lines use, in plain words.
            const juce::String words = wordsHelp(juce::StringArray { item.found, item.did, item.toDo, item.compare,
                                                                    item.why, item.mixFix }
                                                     .joinIntoString(" "));
            key(item.title.toUpperCase(),
                stateHelp(item.state) + (words.isEmpty() ? juce::String() : " " + words)
                    + (selected ? juce::String() : juce::String(" Click for the reasons and the controls.")));
            if (down)
            {
                if (!selected)
                    selectGuideItem(h.item);
                else
                {
                    // A press on the selected row closes it. This is done here, not through
                    // selectGuideItem, because the listener must also hear -1, -1 and the page
                    // must repaint.
                    guideSelection = {};
                    if (onSelectGuideItem)
                        onSelectGuideItem(-1, -1);
                    repaint();
                }
            }
            return true;
        }
    }
    // A gap between rows still counts as handled, since the pointer is inside the list.
    setMouseCursor(juce::MouseCursor::NormalCursor);
    return true;
}

} // namespace lt::ui
