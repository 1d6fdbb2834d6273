// The screen's mouse: one front door for every page. Each event goes first to
// the page's own routine where the page has one (the table below), then to
// the work the module pages share: the hover help, the preset chip of the
// title line, the Limiter's HOLD QUALITY key, the draggable nodes of the Eq,
// Repair and Multiband pages, the double-clicks on them, and the wheel.

#include "ui/screen/Screen.h"

#include "ui/Look.h"
#include "ui/screen/ProcessorFeed.h"

#include "analysis/Genres.h"
#include "presets/ModulePresets.h"
#include "text/Quantities.h"

#include <algorithm>
#include <cmath>

namespace lt::ui
{
namespace
{
// A page's own mouse routine: type 0 move, 1 press, 2 drag, 3 release, 4
// double-click; true when it used the event. A page adds its routine as a
// member of Screen and one row here; a page without a row answers "not used".
using PageMouse = bool (Screen::*)(const juce::MouseEvent&, int);
// The routine is a pointer to a member of Screen, so pageMouse() calls it on the screen that
// received the event.
struct PageMouseRow
{
    Page page;
    PageMouse routine;
};
// pageMouse() stops at the first row whose page matches, so a second row for the same page would
// not be reached. Eq, Multiband and the Limiter (1, 3 and 7) have no row; their events go straight
// to the shared chip, key and node work.
const PageMouseRow kPageMouse[] = {
    { 0, &Screen::repairMouse },
    { 2, &Screen::sculptorMouse },
    { kPageGuide, &Screen::guideMouse },
    { kPageAnalysis, &Screen::analysisMouse },
    { kPageFull, &Screen::overviewMouse },
    { kPagePresets, &Screen::presetsMouse },
};

// These numbers are the type argument of the page routines. sculptorMouse() compares with the bare
// 0, 1, 2 and 4, so a value changed here must be changed there as well.
enum MouseType : int
{
    move = 0,
    press = 1,
    drag = 2,
    release = 3,
    doubleClick = 4
};

bool inModulePage(Page p) noexcept
{
    return p >= 0 && p < lt::kNumModules;
}

// Nodes count from 0 and the parameter names from 1: node 2 with "f" gives "rp_3_f".
juce::String repairId(int id, const char* what)
{
    return "rp_" + juce::String(id + 1) + "_" + what;
}

// The gestures a press on node id of page p opens, in order.
juce::StringArray nodeGestureIds(Page p, int id)
{
    // The list has to name the same parameters that dragNodeTo() writes for the node; one left out
    // would be moved without an open gesture. A page without nodes gives an empty list.
    juce::StringArray ids;
    if (p == 1 && id >= 0 && id < 7)
    {
        ids.add(kEqF[id]);
        // The two filters have an empty gain id, so node 0 opens eq_hp_f alone, while node 1 opens
        // eq_ls_f and then eq_ls_g.
        if (kEqG[id][0] != '\0')
            ids.add(kEqG[id]);
    }
    else if (p == 0 && id >= 0 && id < 6)
    {
        ids.add(repairId(id, "f"));
        ids.add(repairId(id, "d"));
    }
    else if (p == 3)
        ids.add(id == 10 ? "mb_x1" : "mb_x2");
    return ids;
}

const char* const kScreenHelp = "What this module is doing now, and why LISTEN set it this way.";
const char* const kGuideScreenHelp = "The five steps and where they stand, every problem found in your mix with what "
                                     "the master did about it and why, what is left for the mix, and why each module "
                                     "is on or off. Click a line for its reasons and its controls.";
// What each of the guide's five steps stands for.
const char* const kStepHelp[5] = {
    "The track Lumentrace masters: open the exported mix, drop it on the screen, or press LISTEN and play it.",
    "The whole track measured: loudness, peaks, tone, dynamics and stereo, against the genre's figures.",
    "The chain solved for the genre, the style and the loudness target, and applied to the knobs.",
    "The master rendered and measured on the whole track, so the figures here are the master's own.",
    "What is left to you: listen with A/B at the same loudness, and go through the lines that need your mix.",
};
} // namespace

// Assignment has a side effect: a negative index also ends the gestures still open on the owner,
// while zero or more is just stored. This is how pressNode() and mouseUp() close a drag by writing
// -1.
DragNode& DragNode::operator=(int index)
{
    value = index;
    if (index < 0)
        owner.endDragGestures();
    return *this;
}

void Screen::endDragGestures()
{
    // The list is copied and emptied before the first gesture is ended, so a call that comes back
    // here meanwhile finds nothing left and ends no gesture twice.
    const juce::StringArray ids = dragGestureIds;
    dragGestureIds.clear();
    if (processor == nullptr)
        return;
    for (const auto& id : ids)
        gesture(*processor, id, false);
}

bool Screen::pageMouse(const juce::MouseEvent& e, int type)
{
    const Page p = pageDrawn(page);
    for (const auto& row : kPageMouse)
        if (row.page == p)
            return (this->*row.routine)(e, type);
    return false;
}

void Screen::help(const juce::String& title, const juce::String& text)
{
    if (onHelp)
        onHelp(title, text);
}

// Gives an index into nodes, or -1. The loop runs on after a match, so where two nodes lie within
// 10 pixels of the pointer the later one in the list wins.
int Screen::nodeAt(juce::Point<float> pos) const
{
    int found = -1;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].pos.getDistanceFrom(pos) < 10.0f)
            found = static_cast<int>(i);
    return found;
}

//==============================================================================
void Screen::mouseMove(const juce::MouseEvent& e)
{
    const Page p = pageDrawn(page);
    const auto pos = e.position;
    if (p == kPagePresets)
    {
        pageMouse(e, move);
        return;
    }
    // The chip is tested before the page's own routine, so on Repair and Sculptor it wins over
    // what the page has under it. mouseDown() keeps the same order, so a press acts on what the
    // hover help described.
    if (inModulePage(p) && headerChip.contains(pos))
    {
        setMouseCursor(juce::MouseCursor::PointingHandCursor);
        const int index = processor != nullptr ? presetIndex(*processor, p) : -1;
        if (index < 0)
            help(juce::String(lt::kModName[p]) + " PRESETS",
                 "Starting points for this module, one job each. Values that depend on the mix's level (thresholds, "
                 "the clipper ceiling) are solved on the track Lumentrace heard. Undo is in the same menu.");
        else
        {
            const auto& list = lt::modulePresets(p);
            // The index comes from the processor and the list from the preset table, so it is
            // checked against the list's size; past the end the info stays empty.
            const juce::String info = index < static_cast<int>(list.size()) ? juce::String(list[static_cast<size_t>(index)].info)
                                                                           : juce::String();
            help("PRESET  " + (processor != nullptr ? presetLabel(*processor, p) : juce::String()).toUpperCase(),
                 info + " Click for the other presets, or to undo it.");
        }
        return;
    }
    if (pageMouse(e, move))
        return;
    if (p == 7 && holdQualityArea.contains(pos))
    {
        setMouseCursor(juce::MouseCursor::PointingHandCursor);
        help("HOLD QUALITY", "On: the loudness stops where the limiting would pass what the style allows on the loud "
                             "parts, and FOR YOUR MIX on THE FULL PICTURE says what in the mix costs the headroom. "
                             "Off: always lands on the target.");
        return;
    }
    // Set before the onHelp test, so the hovered node and the cursor follow the pointer even when
    // nobody listens for help.
    hoverNode = nodeAt(pos);
    setMouseCursor(hoverNode >= 0 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    if (!onHelp)
        return;
    if (p == kPageGuide)
    {
        setMouseCursor(juce::MouseCursor::NormalCursor);
        const int step = guideStepAt(pos);
        // kStepHelp is read with the same index and has five entries, so a sixth step in
        // shownSteps would need a text there too.
        if (step >= 0 && step < static_cast<int>(shownSteps.size()))
        {
            const GuideStep& s = shownSteps[static_cast<size_t>(step)];
            help(juce::String(step + 1) + "  " + s.title, (s.sub.isNotEmpty() ? s.sub + ". " : juce::String())
                                                              + kStepHelp[step]);
        }
        else
            help("GUIDE", kGuideScreenHelp);
        return;
    }
    if (hoverNode >= 0)
    {
        const juce::String title = "NODE " + nodes[static_cast<size_t>(hoverNode)].label;
        if (p == 1)
            help(title, "Drag across for frequency, up and down for gain. Double-click to zero the gain.");
        else if (p == 0)
            help(title, "Drag across for frequency, up and down for the deepest cut. Double-click to switch the band "
                        "on or off.");
        else
            help(title, "Drag across to move this crossover.");
        return;
    }
    help("SCREEN", kScreenHelp);
}

void Screen::mouseExit(const juce::MouseEvent&)
{
    hoverNode = -1;
    if (onHelpEnd)
        onHelpEnd();
}

void Screen::mouseDown(const juce::MouseEvent& e)
{
    const Page p = pageDrawn(page);
    const auto pos = e.position;
    if (p == kPagePresets)
    {
        pageMouse(e, press);
        return;
    }
    if (inModulePage(p) && headerChip.contains(pos))
    {
        // The menu is held back while presetFitting() answers true, but the press counts as used
        // either way. The chip's rectangle goes out in screen coordinates, not in this
        // component's.
        if (onModulePresets && (processor == nullptr || !presetFitting(*processor)))
            onModulePresets(p, localAreaToGlobal(headerChip.toNearestInt()));
        return;
    }
    if (pageMouse(e, press))
        return;
    if (p == 7 && holdQualityArea.contains(pos))
    {
        if (processor != nullptr)
            setHoldQualityOf(*processor, !holdQualityOf(*processor));
        repaint();
        return;
    }
    pressNode(pos);
}

void Screen::pressNode(juce::Point<float> pos)
{
    // This has to come before dragGestureIds is filled below: endDragGestures() closes what the
    // old list names, and overwriting the list first would leave those gestures open.
    dragNode = -1; // ends whatever an earlier press left open
    const int index = nodeAt(pos);
    if (index < 0)
        return;
    dragNode = index;
    // Remembered so that dragNodeTo() ignores the drag if another page is drawn before the button
    // is released; the index would then point into other nodes.
    dragPage = pageDrawn(page);
    const int id = nodes[static_cast<size_t>(index)].id;
    if ((dragPage == 0 || dragPage == 1) && onSelectBand)
        onSelectBand(id);
    dragGestureIds = nodeGestureIds(dragPage, id);
    if (processor != nullptr)
        for (const auto& gid : dragGestureIds)
            gesture(*processor, gid, true);
}

void Screen::mouseDrag(const juce::MouseEvent& e)
{
    const Page p = pageDrawn(page);
    // The guide and the full page stop here even when their routine answers false, so a drag on
    // them does not reach the nodes.
    if (pageMouse(e, drag) || p == kPageGuide || p == kPageFull)
        return;
    dragNodeTo(e.position);
}

void Screen::dragNodeTo(juce::Point<float> pos)
{
    const Page p = pageDrawn(page);
    if (dragNode < 0 || dragNode >= static_cast<int>(nodes.size()) || p != dragPage || processor == nullptr)
        return;
    const int id = nodes[static_cast<size_t>(dragNode)].id;
    const float f = dragFrequency(plot, pos.x);
    const float u = dragLift(plot, pos.y);
    if (p == 1 && id >= 0 && id < 7)
    {
        setPlain(*processor, kEqF[id], f);
        juce::String text = lt::formatHz(f);
        if (kEqG[id][0] != '\0')
        {
            // The top edge is +15 dB and the bottom edge -15 dB, so a pointer halfway between the
            // middle and the top (u = 0.5) gives 7.5 dB. dragLift() has no limit outside the plot,
            // hence the clamp.
            const float g = std::clamp(15.0f * u, -15.0f, 15.0f);
            setPlain(*processor, kEqG[id], roundTenth(g));
            text << "   " << valueText(kEqG[id], roundTenth(g));
        }
        help("BAND " + juce::String(kEqNodeNames[id]), text);
    }
    else if (p == 0 && id >= 0 && id < 6)
    {
        // A Repair node can only cut. The slope is 12 dB from the middle to the bottom edge, held
        // at -9 from u = -0.75 on; u = -0.5 gives -6 dB and the whole upper half gives 0.
        const float d = std::clamp(12.0f * u, -9.0f, 0.0f);
        // The range written is narrower than the plot's, so a pointer at the left edge sets 30 Hz
        // and not 20.
        setPlain(*processor, repairId(id, "f"), std::clamp(f, 30.0f, 16000.0f));
        setPlain(*processor, repairId(id, "d"), roundTenth(d));
        help("BAND " + juce::String(id + 1), lt::formatHz(f) + " " + lt::noteName(f) + "   " + valueText(repairId(id, "d").toRawUTF8(), roundTenth(d)));
    }
    else if (p == 3)
        setPlain(*processor, id == 10 ? "mb_x1" : "mb_x2", f);
    // The values are read back from the processor before the nodes are collected, so the picture
    // follows what is stored and not the raw pointer.
    ProcessorFeed { *processor }.readParams(params);
    collectNodes();
    repaint();
}

void Screen::mouseUp(const juce::MouseEvent& e)
{
    const Page p = pageDrawn(page);
    // The routine's answer is not needed: the write to dragNode below runs on whatever page is
    // drawn, so a press's gestures are closed even if the page changed meanwhile.
    pageMouse(e, release);
    if (p == kPageFull)
        amountDrag = -1;
    if (p == kPageGuide)
        guideAmountDrag = -1;
    dragNode = -1; // ends the press's gestures
}

void Screen::mouseDoubleClick(const juce::MouseEvent& e)
{
    const Page p = pageDrawn(page);
    if (pageMouse(e, doubleClick) || p == kPageGuide || p == kPageFull || p == kPagePresets)
        return;
    doubleClickNodes(e.position);
}

void Screen::doubleClickNodes(juce::Point<float> pos)
{
    const Page p = pageDrawn(page);
    if (processor == nullptr)
        return;
    // On the Eq page ids 1 to 5 are the nodes with a gain parameter; the filters 0 and 6 have an
    // empty id in kEqG and are passed over.
    for (const Node& n : nodes)
    {
        if (n.pos.getDistanceFrom(pos) >= 10.0f)
            continue;
        if (p == 0 && n.id >= 0 && n.id < 6)
        {
            if (flipSwitch(*processor, repairId(n.id, "on")))
                return;
        }
        else if (p == 1 && n.id >= 1 && n.id <= 5)
            setAsGesture(*processor, kEqG[n.id], 0.0f);
    }
}

//==============================================================================
void Screen::wheelAmount(lt::Finding& f, float dy, bool snap)
{
    // Only the sign of dy counts: one event moves the amount by 0.05. With snap the result also
    // lands on a multiple of 0.05, so 0.52 turned up becomes 0.57 and then 0.55; without snap 0.57
    // stays.
    float a = f.amount + (dy > 0.0f ? 0.05f : -0.05f);
    if (snap)
        a = a < 0.0f ? 0.0f : std::round(std::min(a, lt::kAmountMax) * 20.0f) / 20.0f;
    else
        a = std::clamp(a, 0.0f, lt::kAmountMax);
    f.amount = a;
    if (processor != nullptr)
        setAmountOf(*processor, f.kind, f.slot, a);
    repaint();
}

void Screen::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const float dy = wheel.deltaY;
    if (dy == 0.0f) // a sideways swipe moves nothing
        return;
    const Page p = pageDrawn(page);
    const auto pos = e.position;
    const auto nFindings = static_cast<int>(findings.size());
    if (p == kPageFull)
    {
        if (listShown == 0)
            for (const RowHit& r : rowHits)
                if (!r.amount.isEmpty() && r.amount.contains(pos) && r.index >= 0 && r.index < nFindings)
                {
                    wheelAmount(findings[static_cast<size_t>(r.index)], dy, true);
                    return;
                }
        if (listsArea.contains(pos))
        {
            const int k = listShown == 1 ? 1 : 0;
            // One unit of deltaY is 120 pixels, so a dy of 0.25 scrolls back by 30. The max keeps
            // the upper limit at 0 when the content is shorter than the area, because std::clamp
            // needs its limits in order.
            listScroll[k] = std::clamp(listScroll[k] - 120.0f * dy, 0.0f,
                                       std::max(listContentHeight[k] - listsArea.getHeight(), 0.0f));
            repaint();
        }
        return;
    }
    if (p == kPageAnalysis)
    {
        if (analysisListArea.contains(pos))
        {
            analysisScroll = std::clamp(analysisScroll - 120.0f * dy, 0.0f,
                                        std::max(analysisContentHeight - analysisListArea.getHeight() + 20.0f, 0.0f));
            repaint();
        }
        return;
    }
    if (p == kPagePresets)
    {
        // Six names count as one view: ten presets can scroll by 4 rows, six or fewer by none. One
        // wheel event moves one row, however large dy is.
        const int top = std::max(userPresetNames.size(), 6) - 6;
        presetScroll = std::clamp(presetScroll + (dy < 0.0f ? 1 : -1), 0, top);
        repaint();
        return;
    }
    if (p == kPageGuide)
    {
        const auto nItems = static_cast<int>(guide.items.size());
        for (const GuideHit& h : guideHits)
        {
            if (h.amount.isEmpty() || !h.amount.contains(pos) || h.item < 0 || h.item >= nItems)
                continue;
            // An item whose findingIndex lies outside the findings changes no amount; the wheel
            // then scrolls the list instead.
            const int fi = guide.items[static_cast<size_t>(h.item)].findingIndex;
            if (fi >= 0 && fi < nFindings)
            {
                wheelAmount(findings[static_cast<size_t>(fi)], dy, false);
                return;
            }
        }
        if (guideListArea.contains(pos))
        {
            guideScroll = std::clamp(guideScroll - 160.0f * dy, 0.0f,
                                     std::max(guideContentHeight - guideListArea.getHeight(), 0.0f));
            repaint();
        }
    }
}

//==============================================================================
bool Screen::repairMouse(const juce::MouseEvent& e, int type)
{
    // Drags, releases and double-clicks are refused here, so the shared code goes on to move and
    // switch this page's nodes.
    if (type != move && type != press)
        return false;
    const HearHit* hit = nullptr;
    for (const HearHit& h : hearHits)
        if (h.area.contains(e.position))
        {
            hit = &h;
            break;
        }
    if (hit == nullptr)
        return false;
    const int i = static_cast<int>(hit->ring);
    const float hz = (i >= 0 && i < 6) ? params.rp[i].f : 0.0f;
    if (type == press && processor != nullptr)
    {
        float write = hz;
        // A press on the ring that is already sounding stops it by writing 0 Hz. The processor's
        // own frequency is asked as well, so if it went back to 0 by other means, the next press
        // starts the ring again.
        if (i == hearRing && auditionHzOf(*processor) > 0.0f)
        {
            hearRing = -1;
            write = 0.0f;
        }
        else
            hearRing = i;
        const float q = (i >= 0 && i < 6) ? params.rp[i].q : 4.0f;
        // Half the ring's q value, but not below 2: 8 gives 4, and 3 gives 2.
        setAudition(*processor, std::max(q * 0.5f, 2.0f), write);
        repaint();
    }
    else if (type == move)
        help("HEAR BAND " + juce::String(i + 1),
             "Plays only a narrow band at " + lt::formatHz(hz) + " (" + lt::noteName(hz)
                 + "), so you can hear the ring this band is aimed at. Monitoring only; click again to stop.");
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    return true;
}

} // namespace lt::ui
