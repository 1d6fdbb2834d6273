// The full picture's two lists behind their tabs: WHAT THE MASTER DID (the
// solver's findings with their AMOUNT sliders) and FOR YOUR MIX (the mix
// checks with what to fix and a HEAR key per band); the AMOUNT a slider
// gives; and the page's mouse.

#include "ui/screen/AnalysisPage.h"
#include "ui/screen/FullPicture.h"

#include "ui/Look.h"
#include "ui/screen/ProcessorFeed.h"
#include "ui/screen/Screen.h"

#include "analysis/Standards.h"
#include "text/Quantities.h"

#include <cmath>

namespace lt::ui
{
namespace
{
// Draws the two tabbed lists of the full picture and handles the mouse for the whole page. Drawing
// and input are tied together by rectangles: drawLists rebuilds the tab, key and row hit areas as
// it lays out the rows, and overviewMouse and setAmountAt look them up afterwards, so they reflect
// the last paint. The figures of a finding come from rowFigures and its standing from rowStateOf,
// for both the row and its help text, which keeps the two in agreement. A slider change goes to
// the local finding and to the processor.
juce::Colour alpha(juce::Colour c, int a)
{
    return c.withAlpha(static_cast<juce::uint8>(a));
}

juce::String arrow()
{
    return juce::String(juce::CharPointer_UTF8(" \xe2\x86\x92 "));
}

// Tests the numeric value of the kind, so reordering the enum would change which findings show a
// range. An empty or reversed range is refused as well.
bool hasTypicalRange(const lt::Finding& f)
{
    const int k = static_cast<int>(f.kind);
    return k >= 1 && k <= 6 && f.rangeLo < f.rangeHi;
}

// The figures a finding's row quotes: the guide's line's, or its own.
struct RowFigures
{
    // False means before and after must not be quoted, whatever they hold.
    bool shown = false;
    float before = 0.0f, after = 0.0f, lo = 0.0f, hi = 0.0f;
    bool range = false;
    juce::String unit;
};

// A guide line takes over completely: if it has no values the finding's own are not used in their
// place, so the row can't show figures that differ from the guide's. The range needs both the
// finding's kind to allow one and the line to carry a proper one.
RowFigures rowFigures(const lt::Finding& f, const lt::GuideItem* line)
{
    RowFigures r;
    r.unit = f.unit;
    r.range = hasTypicalRange(f);
    if (line != nullptr)
    {
        r.shown = line->hasValues;
        r.before = line->mixValue;
        r.after = line->masterValue;
        r.range = r.range && line->hasRange && line->rangeLo < line->rangeHi;
        r.lo = line->rangeLo;
        r.hi = line->rangeHi;
        return r;
    }
    r.shown = f.hasBefore && f.hasAfter;
    r.before = f.before;
    r.after = f.after;
    r.lo = f.rangeLo;
    r.hi = f.rangeHi;
    return r;
}

} // namespace

// Returns a pointer into guide.items, or null. Use it at once: changing that list may leave it
// dangling.
const lt::GuideItem* guideLineOf(const lt::Guide& guide, int finding)
{
    for (const auto& item : guide.items)
        if (item.findingIndex == finding)
            return &item;
    return nullptr;
}

// An item with an empty mixFix is passed over, so the search goes on and may end at the issue's
// own advice. An index outside the issues gives an empty string.
juce::String mixFixOf(const lt::Guide& guide, const std::vector<lt::Issue>& issues, int issue)
{
    for (const auto& item : guide.items)
        if (item.issueIndex == issue && item.mixFix.isNotEmpty())
            return item.mixFix;
    return issue >= 0 && issue < static_cast<int>(issues.size()) ? issues[static_cast<size_t>(issue)].fix
                                                                   : juce::String();
}

juce::String findingValues(const lt::Finding& f, const lt::GuideItem* line)
{
    const RowFigures r = rowFigures(f, line);
    // With no figures to quote, the guide's comparison text stands in, or nothing if there is no
    // guide line.
    if (!r.shown)
        return line != nullptr ? line->compare : juce::String();
    juce::String s = lt::valueText(r.before, r.unit) + arrow() + lt::valueText(r.after, r.unit);
    if (r.range)
        s << "  (" << lt::typicalRangeText(r.lo, r.hi, r.unit) << ")";
    return s;
}

juce::String findingWhere(const lt::Finding& f, float targetLufs)
{
    if (f.kind == lt::Kind::loudness)
        return lt::lufsText(targetLufs) + " target";
    if (f.hz > 0.0f)
        return f.hzHi > f.hz * 1.05f ? lt::hzRangeText(f.hz, f.hzHi) : lt::formatHz(f.hz);
    return {};
}

// Issues of severity 0 are drawn in the list but not counted, so the number on the tab can be
// lower than the number of rows.
int judgedIssues(const std::vector<lt::Issue>& issues)
{
    int n = 0;
    for (const auto& i : issues)
        if (!i.skipped && i.severity > 0)
            ++n;
    return n;
}

namespace
{
// How a finding's row stands: its module off (it does not play), what it
// says the master before a change did (marked so), its limit in force.
struct RowState
{
    // The module's switch is off, so the row is dimmed and offers no slider.
    bool off = false;
    // The texts describe the master as it was before a change.
    bool before = false;
    // The limit is worth pointing out now; not simply a copy of the finding's own flag.
    bool capped = false;
};

RowState rowStateOf(const lt::Finding& f, const LumentraceProcessor* processor, const FaceMoment& moment,
                    bool verifyStale)
{
    RowState r;
    // The range test on mod must come before it indexes onIds. A finding that belongs to no
    // module, or a page without a processor, is never marked off.
    r.off = processor != nullptr && f.mod >= 0 && f.mod < lt::kNumModules
            && rawParam(*processor, lt::VisitIds::onIds[f.mod]) <= 0.5f;
    // Every move while a new master is on its way; the loudness the check
    // measured while the chain is checked again.
    r.before = moment.rebuilding || (f.kind == lt::Kind::loudness && verifyStale);
    // Depends on off and before, so it has to be worked out last. A correction that is switched
    // off, taken out or out of date doesn't claim to have reached its limit.
    r.capped = f.capped && !r.off && !f.dropped && !r.before;
    return r;
}

// Joins the reason, the action and, where there are figures, the values into one text. It takes
// the same state as the row, so an outdated action carries the same lead-in in both places.
juce::String findingHelp(const lt::Finding& f, const lt::GuideItem* line, const RowState& state,
                         const FaceMoment& moment)
{
    juce::String s = f.why + " " + (state.before ? beforeChangeWords(moment) + ": " + f.did : f.did) + ".";
    const RowFigures r = rowFigures(f, line);
    if (r.shown)
        s << " " << lt::figureLabel(f) << ": " << lt::valueText(r.before, r.unit) << " before, "
          << lt::valueText(r.after, r.unit) << " after.";
    if (state.capped)
        s << " Its limit stopped it: the rest is in FOR YOUR MIX.";
    return s;
}

juce::String amountHelp(float a)
{
    return juce::String(static_cast<int>(std::lround(a * 100.0f)))
           + " %: 100 is the solver's own choice, 0 takes this correction out, 150 pushes it (inside its limit). It "
             "re-solves when you let go.";
}
} // namespace

// The rectangle passed in places the tabs; the rows use listsArea, which pageFull must have set
// first. Each paint lays out the visible list from the top and records its hit areas and its
// height.
void Screen::drawLists(juce::Graphics& g, juce::Rectangle<float> r)
{
    // Tabs.
    const juce::Font tabFont = helvetica("Bold", 10.4f);
    const juce::String labels[2] = { "WHAT THE MASTER DID (" + juce::String(static_cast<int>(findings.size())) + ")",
                                     "FOR YOUR MIX (" + juce::String(judgedIssues(issues)) + ")" };
    const float w1 = textWidth(tabFont, labels[0]) + 22.0f, w2 = textWidth(tabFont, labels[1]) + 22.0f;
    masterTab = { r.getX(), r.getY(), w1, 18.0f };
    mixTab = { r.getX() + w1 + 6.0f, r.getY(), w2, 18.0f };
    // A value other than 1 counts as the first list, which also keeps it a valid index into
    // listScroll and listContentHeight.
    const int shown = listShown == 1 ? 1 : 0;
    for (int t = 0; t < 2; ++t)
    {
        const auto& tab = t == 0 ? masterTab : mixTab;
        g.setColour(t == shown ? alpha(ink::lcdAmber, 0x24) : alpha(ink::grid, 0x80));
        g.fillRoundedRectangle(tab, 3.0f);
        g.setColour(t == shown ? ink::lcdAmber : ink::lcdDim);
        g.setFont(tabFont);
        drawTracked(g, labels[t], tab, juce::Justification::centred, 0.06f);
    }

    // Old hit areas go before new ones are added; otherwise rows of the other list, or from before
    // a scroll, would still answer the mouse.
    rowHits.clear();
    openMixFileArea = {};
    g.saveState();
    // Rows scrolled partly out of view are cut off here. Their hit rectangles are not, which is
    // why the mouse code checks listsArea before it looks at rows.
    g.reduceClipRegion(listsArea.toNearestInt());
    // The 8 px taken off the width leave room for the scroll bar at the right edge.
    const float x = listsArea.getX(), W = listsArea.getWidth() - 8.0f;
    float y = listsArea.getY() - listScroll[shown];
    const bool measured = processor != nullptr && mixMeasured(*processor);
    const int stage = processor != nullptr ? workStageOf(*processor) : 0;
    // The key to open a mix is offered when none has been measured and the worker is idle.
    // Otherwise its area stays empty, so it can't be clicked.
    auto offerKey = [&](float top) {
        if (measured || stage != 0)
            return;
        openMixFileArea = { x, top, 220.0f, 26.0f };
        drawOpenMixKey(g, openMixFileArea);
    };
    // Chooses its words by whether a mix has been measured: an empty list then means nothing was
    // found, and before that it means nothing has been heard yet.
    auto emptyList = [&](const char* whenMeasured, const char* before) {
        const juce::TextLayout layout =
            layoutText(measured ? whenMeasured : before, helvetica("Medium", 11.0f), alpha(ink::lcd, 0xd9), W);
        layout.draw(g, { x, y + 6.0f, W, layout.getHeight() });
        offerKey(y + layout.getHeight() + 18.0f);
    };

    if (moment.otherPlan && (shown == 0 ? findings.empty() : issues.empty()))
    {
        // The mix before is no longer the one held: its lists are not shown,
        // and the new one's come with its own master.
        const juce::TextLayout layout = layoutText(
            shown == 0 ? "A new mix is being measured and mastered: what the master does to it shows here once it is "
                         "built."
                       : "A new mix is being measured and mastered: what to fix in it shows here once the master is "
                         "built.",
            helvetica("Medium", 11.0f), alpha(ink::lcd, 0xd9), W);
        layout.draw(g, { x, y + 6.0f, W, layout.getHeight() });
        y += layout.getHeight() + 6.0f;
    }
    else if (shown == 0 && findings.empty())
        emptyList("Nothing changed: the mix sits inside the ranges and LISTEN found nothing to correct.",
                  "Open the exported mix (master effects off) with the button below, drop it on this screen, or press "
                  "LISTEN and play the track from the start.\n\nUntil then the READOUT runs LIVE: the meters since the "
                  "last reset.");
    else if (shown == 1 && issues.empty())
        emptyList("Nothing to fix in the mix: every check is inside the genre's typical ranges.",
                  "The mix is checked once it has been heard: open the exported mix, drop it on the screen, or LISTEN "
                  "to the track.");
    else if (shown == 0)
    {
        const float target = processor != nullptr ? rawParam(*processor, "tgt_lufs") : 0.0f;
        for (size_t i = 0; i < findings.size(); ++i)
        {
            const lt::Finding& f = findings[i];
            // The rightmost 118 px of a row's third line are kept for the slider or the words that
            // replace it.
            const float cx = x + W - 118.0f;
            RowHit hit;
            hit.row = { x, y, W, 44.0f };
            hit.index = static_cast<int>(i);
            if (static_cast<int>(i) == selectedFinding)
            {
                g.setColour(alpha(ink::lcdAmber, 0x1a));
                g.fillRect(x - 2.0f, y - 1.0f, std::max(W + 4.0f, 0.0f), 46.0f);
                g.setColour(ink::lcdAmber);
                g.fillRect(x - 2.0f, y + 3.0f, 2.0f, 38.0f);
            }
            // A move whose module is switched off is not what plays; what the
            // master before a change did is marked so, dim; neither reaches a
            // limit of the master's.
            const RowState state = rowStateOf(f, processor, moment, verifyStale);
            const bool off = state.off, before = state.before, capped = state.capped;
            const juce::Colour titleColour = f.dropped || off ? ink::lcdDim : ink::lcd;
            g.setColour(titleColour);
            g.setFont(helvetica("Bold", 10.6f));
            drawFitted(g, f.title, juce::Rectangle<float>(x + 4.0f, y, std::max(W - 4.0f, 0.0f), 14.0f),
                       juce::Justification::centredLeft);

            g.setColour(ink::lcdDim);
            g.setFont(monoFont(9.0f));
            drawFitted(g, findingWhere(f, target), juce::Rectangle<float>(x, y, W, 14.0f), juce::Justification::centredRight);

            // The limit note is right-aligned on the same line as the action, so 120 px are taken
            // from the action's width to keep them apart.
            const float c = capped ? 120.0f : 0.0f;
            g.setColour(before ? ink::lcdDim : titleColour.withAlpha(static_cast<juce::uint8>(0xcc)));
            g.setFont(helvetica("Medium", 9.8f));
            drawFitted(g, before ? beforeChangeWords(moment) + ": " + f.did : f.did,
                       juce::Rectangle<float>(x + 4.0f, y + 14.0f, std::max(W - 4.0f - c, 0.0f), 13.0f),
                       juce::Justification::centredLeft);
            if (capped)
            {
                g.setColour(ink::lcdAmber);
                g.setFont(helvetica("Medium", 9.4f));
                g.drawText(juce::String(juce::CharPointer_UTF8("limit reached \xe2\x86\x92 FOR YOUR MIX")),
                           juce::Rectangle<float>(x + 4.0f, y + 14.0f, W - 4.0f, 13.0f),
                           juce::Justification::centredRight, false);
            }

            const juce::Font valueFont = monoFont(9.2f);
            g.setColour(capped ? ink::lcdAmber : alpha(before || off ? ink::lcdDim : ink::lcd, 0xbf));
            g.setFont(valueFont);
            drawFitted(g, findingValues(f, guideLineOf(guide, static_cast<int>(i))),
                       juce::Rectangle<float>(x + 4.0f, y + 28.0f, std::max(W - 4.0f - 118.0f, 0.0f), 13.0f),
                       juce::Justification::centredLeft);

            const juce::Rectangle<float> right(cx, y + 28.0f, 118.0f, 13.0f);
            // The order decides what the row offers: a dropped or switched-off correction gets
            // plain words, one set by hand gets the restore area, and the rest get a slider,
            // except loudness. Areas not set here stay empty and so can't be hit.
            if (f.dropped || off)
            {
                g.setColour(ink::lcdDim);
                g.setFont(valueFont);
                g.drawText(f.dropped ? "taken out" : "module off", right, juce::Justification::centredLeft, false);
            }
            else if (f.handSet)
            {
                g.setColour(ink::lcdAmber);
                g.setFont(helvetica("Medium", 9.6f));
                g.drawText(juce::String(juce::CharPointer_UTF8("set by hand \xc2\xb7 restore")), right,
                           juce::Justification::centredLeft, false);
                hit.setByHand = right;
            }
            else if (f.kind != lt::Kind::loudness)
            {
                // Larger than the visible 84 by 7 bar, by 2 px at either end and 4 px above and
                // below, to make it easier to grab.
                hit.amount = { cx - 2.0f, y + 27.0f, 88.0f, 15.0f };
                g.setColour(ink::grid);
                g.fillRect(cx, y + 31.0f, 84.0f, 7.0f);
                g.setColour(ink::gridStrong);
                // The tick marks 100 %. The bar's 84 px stand for 1.5, so 1.0 lies at 56 px, and
                // the 1 px line is centred there.
                g.fillRect(cx + 55.5f, y + 29.0f, 1.0f, 11.0f);
                const float a = std::clamp(f.amount, 0.0f, 1.5f);
                // Within half a percent of 1.0 counts as untouched and is drawn in the neutral
                // colour.
                const juce::Colour level = std::abs(a - 1.0f) < 0.005f ? alpha(ink::lcd, 0xb2) : ink::lcdAmber;
                g.setColour(level);
                // An amount of 0.75 fills 42 of the 84 px.
                g.fillRect(cx, y + 31.0f, std::max(a * 84.0f / 1.5f, 0.0f), 7.0f);
                g.setFont(valueFont);
                g.drawText(juce::String(static_cast<int>(std::lround(a * 100.0f))) + " %",
                           juce::Rectangle<float>(cx + 88.0f, y + 28.0f, 34.0f, 13.0f), juce::Justification::centredLeft,
                           false);
            }
            g.setColour(ink::grid);
            g.fillRect(x, y + 45.5f, W, 1.0f);
            rowHits.push_back(hit);
            // Rows have a fixed pitch of 48 px: 44 for the content, then the rule and a gap.
            y += 48.0f;
        }
        offerKey(y + 10.0f);
    }
    else
    {
        const float playing = processor != nullptr ? auditionHzOf(*processor) : 0.0f;
        bool headed = false;
        for (size_t i = 0; i < issues.size(); ++i)
        {
            const lt::Issue& is = issues[i];
            // Checks that were not made get one shared heading, at the first of them, and no hit
            // area, so they give neither help nor a HEAR key. The grouping under that heading
            // relies on the order of the issues.
            if (is.skipped)
            {
                if (!headed)
                {
                    g.setColour(ink::lcdDim);
                    g.setFont(helvetica("Bold", 9.4f));
                    drawTracked(g, "NOT CHECKED", { x, y + 6.0f, W, 12.0f }, juce::Justification::centredLeft, 0.1f);
                    y += 22.0f;
                    headed = true;
                }
                const juce::TextLayout layout =
                    layoutText(is.title + ": " + is.evidence, helvetica("Medium", 9.6f), ink::lcdDim, W - 6.0f);
                layout.draw(g, { x + 4.0f, y, W - 6.0f, layout.getHeight() });
                y += layout.getHeight() + 5.0f;
                continue;
            }
            RowHit hit;
            hit.index = static_cast<int>(i);
            // The free right edge of the title line. A HEAR key moves it 46 px to the left, so the
            // time stands beside the key, or at the edge if there is none.
            float R = x + W;
            g.setColour(is.severity > 1 ? ink::cut : (is.severity == 1 ? ink::lcdAmber : ink::lcdDim));
            g.fillEllipse(x + 2.0f, y + 4.0f, 6.0f, 6.0f);
            g.setColour(ink::lcd);
            g.setFont(helvetica("Bold", 10.6f));
            drawFitted(g, is.title, juce::Rectangle<float>(x + 14.0f, y, std::max(W - 14.0f, 0.0f), 14.0f),
                       juce::Justification::centredLeft);
            if (is.hz > 0.0f)
            {
                hit.hear = { R - 40.0f, y, 40.0f, 14.0f };
                // Lit by comparing what is playing with the frequency hearBand gives, not with the
                // issue's own hz; the click handler compares the same way, so a lit key is one
                // that a click turns off.
                const bool lit = hearing(playing, hearBand(is.hz, is.hzHi).hz);
                const juce::Rectangle<float> key(R - 39.0f, y + 1.0f, 38.0f, 12.0f);
                if (lit)
                {
                    g.setColour(alpha(ink::lcdAmber, 0x33));
                    g.fillRoundedRectangle(key, 3.0f);
                }
                g.setColour(lit ? ink::lcdAmber : ink::gridStrong);
                g.drawRoundedRectangle(key, 3.0f, 1.0f);
                g.setColour(lit ? ink::lcdAmber : alpha(ink::lcd, 0xcc));
                g.setFont(helvetica("Bold", 8.8f));
                g.drawText("HEAR", key, juce::Justification::centred, false);
                R -= 46.0f;
            }
            // A negative time means the issue has no single moment to point at.
            if (is.time >= 0.0f)
            {
                g.setColour(ink::lcdDim);
                g.setFont(monoFont(9.2f));
                // In song time, as the issue's own words give it.
                const float song = processor != nullptr ? settingsOf(*processor).songStart : 0.0f;
                g.drawText(lt::timeText(is.time + song), juce::Rectangle<float>(R - 44.0f, y, 40.0f, 14.0f),
                           juce::Justification::centredRight, false);
            }
            // Both texts wrap to the width, so the row's height isn't known until they are laid
            // out.
            const juce::TextLayout evidence =
                layoutText(is.evidence, helvetica("Medium", 9.8f), alpha(ink::lcd, 0xd1), W - 14.0f);
            evidence.draw(g, { x + 14.0f, y + 16.0f, W - 14.0f, evidence.getHeight() });
            const float h1 = evidence.getHeight();
            const juce::TextLayout fix = layoutText(mixFixOf(guide, issues, static_cast<int>(i)),
                                                    helvetica("Medium", 9.8f), alpha(ink::curve, 0xeb), W - 14.0f);
            fix.draw(g, { x + 14.0f, y + 16.0f + h1 + 2.0f, W - 14.0f, fix.getHeight() });
            // With 24 px of evidence and 12 px of advice the row takes 16 + 24 + 2 + 12 + 6 = 60
            // px. The hit row is set from this, after the drawing.
            const float next = y + 16.0f + h1 + 2.0f + fix.getHeight() + 6.0f;
            hit.row = { x, y, W, next - y };
            g.setColour(ink::grid);
            g.fillRect(x, next - 3.0f, W, 1.0f);
            rowHits.push_back(hit);
            y = next;
        }
    }

    // y began at the list's top minus the scroll, so adding the scroll back gives a height that
    // doesn't depend on the scroll position.
    listContentHeight[shown] = y + listScroll[shown] - listsArea.getY();
    // Ends the clip to the list before the scroll bar is drawn.
    g.restoreState();
    const float content = listContentHeight[shown];
    if (content > listsArea.getHeight())
    {
        g.setColour(ink::gridStrong);
        // Thumb length and offset use the same proportion. A 300 px view of 600 px content gives a
        // 150 px thumb, and a scroll of 150 puts it 75 px down.
        g.fillRoundedRectangle(listsArea.getRight() - 3.0f,
                               listsArea.getY() + listsArea.getHeight() * listScroll[shown] / content, 3.0f,
                               listsArea.getHeight() * listsArea.getHeight() / content, 1.5f);
    }
}

// Sets a finding's amount from a pointer x. It needs the slider rectangle of the last paint, so a
// row without a slider, or one no longer listed, is left alone.
void Screen::setAmountAt(int index, float px)
{
    if (index < 0 || index >= static_cast<int>(findings.size()))
        return;
    const RowHit* hit = nullptr;
    for (const RowHit& h : rowHits)
        if (h.index == index && h.amount.getWidth() > 0.0f && h.amount.getHeight() > 0.0f)
        {
            hit = &h;
            break;
        }
    if (hit == nullptr)
        return;
    const float a = sliderAmount(hit->amount, px);
    lt::Finding& f = findings[static_cast<size_t>(index)];
    // The local copy changes first, so the repaint shows the new value without waiting for the
    // processor, which is told by kind and slot rather than by list index.
    f.amount = a;
    if (processor != nullptr)
        setAmountOf(*processor, f.kind, f.slot, a);
    if (onHelp)
        onHelp("AMOUNT  " + f.title.toUpperCase(), amountHelp(a));
    repaint();
}

// Type 0 is a move, 1 a press, 2 a drag, 3 a release and 4 a double-click. The return value says
// whether the page used the event. Areas are tested from the specific to the general, and the
// first that contains the point takes it, even if that event does nothing there.
bool Screen::overviewMouse(const juce::MouseEvent& e, int type)
{
    const juce::Point<float> p = e.position;
    if (type == 3)
    {
        amountDrag = -1;
        return false;
    }
    if (type == 2)
    {
        // A drag counts when it began on a slider. It then follows x alone, so the pointer may
        // leave the bar without letting go of it.
        if (amountDrag < 0)
            return false;
        setAmountAt(amountDrag, p.x);
        return true;
    }
    if (type != 0 && type != 1 && type != 4)
        return false;

    const bool move = type == 0, press = type == 1;
    auto cursor = [this](juce::MouseCursor::StandardCursorType c) { setMouseCursor(c); };
    auto help = [this](const juce::String& title, const juce::String& text) {
        if (onHelp)
            onHelp(title, text);
    };
    using C = juce::MouseCursor;

    // This key lies in the list's area, so it has to be tested before the list.
    if (openMixFileArea.contains(p))
    {
        cursor(C::PointingHandCursor);
        if (move)
            help("OPEN THE MIX", "Choose the exported mix (the premaster: master-bus effects off). The file panel has a "
                                 "search field at the top right, and lists your recent folders. WAV, AIFF, FLAC, MP3 "
                                 "or AAC.");
        else if (press && onOpenMix)
            onOpenMix();
        return true;
    }
    if (masterTab.contains(p) || mixTab.contains(p))
    {
        const bool master = masterTab.contains(p);
        cursor(C::PointingHandCursor);
        if (move)
            help(master ? "WHAT THE MASTER DID" : "FOR YOUR MIX",
                 master ? "What the master changed (already applied), where, why, measured before and after, and how "
                          "much (AMOUNT). The GUIDE has the same with the problems over time."
                        : "What is better fixed in the mixdown, with the numbers and one thing to do. HEAR plays only "
                          "that frequency band.");
        else if (press)
        {
            listShown = master ? 0 : 1;
            repaint();
        }
        return true;
    }
    // A press opens page 1, the equaliser.
    if (balanceArea.contains(p))
    {
        cursor(C::PointingHandCursor);
        if (move)
        {
            const int genre = processor != nullptr ? settingsOf(*processor).genre : 0;
            help("TONAL BALANCE", "Six regions of the mix (hollow) and the master (solid) against " + tonalAgainst(genre)
                                      + "; the line is its median. Click for the EQ.");
        }
        else if (press && onShowPage)
            onShowPage(1);
        return true;
    }
    if (trackArea.contains(p))
    {
        cursor(C::NormalCursor);
        if (move)
            help("THE TRACK", "Short-term loudness of the mix (dim) and the master (bright) against the target, loud "
                              "parts shaded; under it the limiter's work, a second at a time. Red marks: stray peaks "
                              "of the mix, and where the limiter works hardest.");
        return true;
    }
    if (!listsArea.contains(p))
        return false;

    const int shown = listShown == 1 ? 1 : 0;
    const int size = shown == 0 ? static_cast<int>(findings.size()) : static_cast<int>(issues.size());
    for (const RowHit& h : rowHits)
    {
        // The hit areas date from the last paint, and the lists may have become shorter since.
        // This test keeps an old index from reaching past the end.
        if (h.index < 0 || h.index >= size)
            continue;
        if (shown == 0)
        {
            lt::Finding& f = findings[static_cast<size_t>(h.index)];
            // The slider and the restore words lie inside the row's rectangle, so both are tested
            // before it; otherwise a click on them would select the row.
            if (!h.amount.isEmpty() && h.amount.contains(p))
            {
                cursor(C::LeftRightResizeCursor);
                if (move)
                    help("AMOUNT  " + f.title.toUpperCase(),
                         juce::String(static_cast<int>(std::lround(f.amount * 100.0f)))
                             + " %. Drag or scroll; double-click for 100 %, the solver's own choice. 0 takes this "
                               "correction out.");
                else if (press)
                {
                    // Remembers the row by index, so the drag events that follow reach the same
                    // finding until the release resets it to -1.
                    amountDrag = h.index;
                    setAmountAt(h.index, p.x);
                }
                else
                {
                    // A double-click goes back to 1.0, with the same two steps as a drag: the
                    // local finding, then the processor.
                    f.amount = 1.0f;
                    if (processor != nullptr)
                        setAmountOf(*processor, f.kind, f.slot, 1.0f);
                    repaint();
                }
                return true;
            }
            if (!h.setByHand.isEmpty() && h.setByHand.contains(p))
            {
                cursor(C::PointingHandCursor);
                if (move)
                    help("SET BY HAND", "A control this correction owns was moved by hand, so LISTEN keeps your value. "
                                        "Click to put back what LISTEN set.");
                else if (press && processor != nullptr)
                    restoreFindingOf(*processor, h.index);
                return true;
            }
            if (h.row.contains(p))
            {
                cursor(C::PointingHandCursor);
                if (press)
                {
                    // A second press on the selected row clears the selection; listeners are then
                    // given -1.
                    selectedFinding = selectedFinding == h.index ? -1 : h.index;
                    if (onSelectFinding)
                        onSelectFinding(selectedFinding);
                    repaint();
                }
                if (move || press)
                    help(f.title.toUpperCase(), findingHelp(f, guideLineOf(guide, h.index),
                                                            rowStateOf(f, processor, moment, verifyStale), moment));
                return true;
            }
        }
        else
        {
            const lt::Issue& is = issues[static_cast<size_t>(h.index)];
            if (!h.hear.isEmpty() && h.hear.contains(p))
            {
                cursor(C::PointingHandCursor);
                const HearBand band = hearBand(is.hz, is.hzHi);
                const juce::String ending =
                    " of the master, so you can hear what this check is about. Monitoring only; click again to stop.";
                // The range is named when the issue has an upper frequency, otherwise the single
                // frequency of the band.
                if (move)
                    help("HEAR", is.hzHi > is.hz ? "Plays only " + lt::hzRangeText(is.hz, is.hzHi) + ending
                                                 : "Plays only " + lt::formatHz(band.hz) + ending);
                else if (press)
                {
                    // Works as a switch: if this band is already playing, a frequency of 0 is sent
                    // to stop it. Pressing another issue's key changes straight to that band.
                    if (processor != nullptr)
                        setAudition(*processor, band.q,
                                    hearing(auditionHzOf(*processor), band.hz) ? 0.0f : band.hz);
                    repaint();
                }
                return true;
            }
            if (h.row.contains(p))
            {
                cursor(C::NormalCursor);
                if (move || press)
                    help(is.title.toUpperCase(), is.evidence + " " + mixFixOf(guide, issues, h.index));
                return true;
            }
        }
    }
    // Gaps between rows, and an empty list, still count as used, with the cursor set back to
    // normal.
    cursor(C::NormalCursor);
    return true;
}

} // namespace lt::ui
