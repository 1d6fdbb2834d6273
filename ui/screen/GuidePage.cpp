// The guide page: the frame with genre, style and target, the five steps, the
// status sentence, the to-do list on the left, the master at a glance and the
// module lines on the right, and the drop overlays. It records the hit areas
// its mouse routine (GuideMouse.cpp) tests.

#include "ui/screen/Screen.h"

#include "ui/Look.h"
#include "ui/screen/GuideSteps.h"
#include "ui/screen/GuideTexts.h"
#include "ui/screen/ProcessorFeed.h"

#include "analysis/Standards.h"
#include "explain/Words.h"

#include <algorithm>
#include <cmath>

namespace lt::ui
{
namespace
{
// The cast picks the byte overload of withAlpha, so a runs from 0 to 255 (0xd9 is about 85 %).
// Calls that go to Colour::withAlpha directly with a float use a 0 to 1 scale instead, as the
// module lines in pageGuide do.
juce::Colour alpha(juce::Colour c, int a)
{
    return c.withAlpha(static_cast<juce::uint8>(a));
}

using R = juce::Rectangle<float>;

// Colours are shared between states: yourMix and fromMaster both give ink::cut, partly and
// checking both amber. What separates yourMix from fromMaster on screen is the chip, which
// drawGuideItem fills only for fromMaster. An unknown state falls through to dim.
juce::Colour stateColour(int state)
{
    switch (state)
    {
        case lt::GuideState::fixed: return ink::good;
        case lt::GuideState::partly: return ink::lcdAmber;
        case lt::GuideState::yourMix: return ink::cut;
        case lt::GuideState::available: return ink::side;
        case lt::GuideState::fromMaster: return ink::cut;
        case lt::GuideState::checking: return ink::lcdAmber;
        default: return ink::lcdDim;
    }
}

// The clamp must match the one in drawGuideList, so that an out-of-range group gets its colour,
// name, count and explanation from the same slot.
const juce::Colour& groupColour(int group)
{
    static const juce::Colour colours[lt::GuideGroup::count] = { ink::good, ink::lcdDim, ink::cut, ink::side,
                                                                 ink::lcdDim };
    return colours[std::clamp(group, 0, lt::GuideGroup::count - 1)];
}

// Indexed by group number, so the order has to follow lt::GuideGroup. An empty string means no
// explanation under the heading; drawGuideList reads the first character without a null test, so
// an entry must never be null.
const char* const kGroupInfo[lt::GuideGroup::count] = {
    "Already applied: this is what you hear. Each line says what was measured, what changed, and what the finished "
    "master measures now.",
    "Choices for the genre and style, not problems: how loud, how much colour, how the peaks are held.",
    "What the master cannot (or should not) fix. Change it in the mixdown and open the new export.",
    "The master could do these too. Not applied: each one is a single click, and undoes from the same place.",
    "",
};

float chipWidth(const juce::String& text)
{
    return textWidth(helvetica("Bold", 8.6f), text) + 0.516f * static_cast<float>(text.length()) + 16.0f;
}

// The visible height of the first lines of a layout (all when limit is 0).
float linesHeight(const juce::TextLayout& layout, int limit)
{
    float h = 0.0f;
    const int n = layout.getNumLines();
    for (int i = 0; i < n && (limit <= 0 || i < limit); ++i)
    {
        const auto& line = layout.getLine(i);
        h += line.ascent + line.descent + line.leading;
    }
    return h;
}

// The separator is not plain ASCII, so it is decoded explicitly as UTF-8; it is built once, on the
// first call, and shared by reference.
const juce::String& dot()
{
    static const juce::String s(juce::CharPointer_UTF8(" \xc2\xb7 "));
    return s;
}
} // namespace

// Label and text are two runs of one layout, so a wrapped text continues under its label. Its
// callers pass a maxLines of 0 to get the text whole.
juce::TextLayout Screen::labelled(const juce::String& label, const juce::String& text, juce::Colour c, float width,
                                  int maxLines)
{
    return layoutRuns({ { label + "  ", helvetica("Bold", 8.4f), ink::lcdDim }, { text, helvetica("Medium", 9.9f), c } },
                      width, maxLines);
}

void Screen::chip(juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, juce::Colour c, bool filled)
{
    // A filled chip is nearly opaque and carries its text in the screen colour; a hollow one is a
    // faint tint with the text in c. The outline is inset by half a pixel so that its 1 px stroke
    // stays inside r, which callers also store as the clickable area.
    g.setColour(alpha(c, filled ? 0xd9 : 0x24));
    g.fillRoundedRectangle(r, 3.0f);
    g.setColour(alpha(c, 0xd9));
    g.drawRoundedRectangle(r.getX() + 0.5f, r.getY() + 0.5f, std::max(r.getWidth() - 1.0f, 0.0f),
                           std::max(r.getHeight() - 1.0f, 0.0f), 3.0f, 1.0f);
    g.setColour(filled ? ink::screen : c);
    g.setFont(helvetica("Bold", 8.6f));
    drawTracked(g, text, r, juce::Justification::centred, 0.06f);
}

//==============================================================================
void Screen::pageGuide(juce::Graphics& g)
{
    const float W = static_cast<float>(getWidth()), H = static_cast<float>(getHeight());
    // Without a processor the page still paints, from a default stage. The check's result and the
    // refusal line come from the screen's own members and are added in both cases.
    GuideStage st;
    if (processor != nullptr)
        st = guideStageOf(*processor);
    st.verified = verifyValid;
    st.refusal = refusalLine;
    // A new mix (or a new listen) starts its guide from the top.
    if (st.jobState == 1 || st.workStage == 1 || st.workStage == 2)
        guideScroll = 0.0f;
    if (verifyValid)
    {
        st.verifiedLufs = verify.analysis.integrated;
        st.verifiedPeak = verify.analysis.truePeak;
        // Held short of its target: the loudness finding the check capped.
        for (const auto& f : findings)
            if (f.kind == lt::Kind::loudness && f.capped && f.hasAfter)
            {
                // The loop does not stop at a match, so if several loudness findings qualify,
                // heldLu ends up as the last one's remaining amount.
                st.verifiedHeld = true;
                st.heldLu = f.remaining;
            }
    }
    // drawSteps, drawGuideList and drawGuideItem read shownStage rather than take the stage as an
    // argument, so it has to be complete and stored before any of them is called.
    shownStage = st;
    // The clamped copy is for the table lookups on this page; shownStage keeps the value as it
    // came, so drawGuideItem clamps again.
    const int genre = std::clamp(st.genre, 0, lt::kNumGenres - 1);
    const juce::String genreName = lt::kGenreNames[genre];

    // 1-2. Frame and steps.
    drawFrame(g, "GUIDE", guideHeader(st));
    drawSteps(g, { 14.0f, 30.0f, W - 28.0f, 46.0f });

    // 3. Status sentence with its accent bar.
    const GuideStatus status = guideStatus(st, guide);
    g.setColour(status.colour);
    g.fillRect(14.0f, 84.0f, 3.0f, 32.0f);
    {
        // Three lines at most, the last ending in an ellipsis when cut; the
        // pointer on it gives the sentence whole.
        const juce::TextLayout layout = layoutText(status.text, helvetica("Medium", 11.2f), ink::lcd, W - 40.0f, 3);
        // The text is centred on y = 100, the middle of the accent bar (84 + 32 / 2). A layout 14
        // px high starts at 93; the cap of 38 keeps a tall one between 81 and 119, above the rule
        // at 122.
        const float h = std::min(layout.getHeight(), 38.0f);
        layout.draw(g, { 25.0f, 100.0f - h / 2.0f, W - 39.0f, h });
        guideStatusArea = { 14.0f, 82.0f, W - 28.0f, 38.0f };
        guideStatusText = status.text;
    }

    // 4. The list.
    g.setColour(ink::grid);
    g.fillRect(14.0f, 122.0f, W - 28.0f, 1.0f);
    // The list ends at x = 586, the divider stands at 596 and the right column starts at 606, so
    // each side has a 10 px gutter. The right column's width of W - 620 leaves a 14 px margin at
    // the window's edge, and H - 136 leaves 8 px at the bottom.
    guideListArea = { 14.0f, 128.0f, 572.0f, H - 136.0f };
    g.fillRect(596.0f, 128.0f, 1.0f, H - 136.0f);
    drawGuideList(g, guideListArea);

    // 5. The glance panel.
    glanceArea = { 606.0f, 128.0f, W - 620.0f, 118.0f };
    const R glanceTitle(606.0f, 128.0f, W - 620.0f, 12.0f);
    g.setColour(ink::lcdDim);
    g.setFont(helvetica("Bold", 9.0f));
    drawTracked(g, "THE MASTER AT A GLANCE", glanceTitle, juce::Justification::centredLeft, 0.1f);
    g.setFont(helvetica("Medium", 8.8f));
    g.drawText(juce::String(juce::CharPointer_UTF8("click: the full picture \xe2\x80\xba")), glanceTitle,
               juce::Justification::centredRight, false);

    // 6. Six regions: the mix (hollow) and the master (solid) against the genre (lit).
    const lt::StandardRow& row = genreStats(genre, guideStats);
    const float c = (W - 620.0f) / 6.0f;
    for (int j = 0; j < 6; ++j)
    {
        // Entries 1 and 3 are the lower and upper edge of the lit band. Marks are placed by
        // glanceY from this region's own figures, so a mark is to be read against the band in its
        // own column.
        const float* pc = row.region[j];
        const float x = 606.0f + static_cast<float>(j) * c, cx = x + c / 2.0f;
        auto y = [&](float v) { return glanceY(pc, v); };
        g.setColour(ink::grid);
        g.fillRect(cx - 0.5f, 148.0f, 1.0f, 56.0f);
        // The band is drawn fainter when fewer than 25 tracks stand behind the row's tonal
        // figures.
        g.setColour(alpha(ink::lcd, row.tonalTracks >= 25 ? 0x40 : 0x21));
        g.fillRect(cx - 6.0f, y(pc[3]), 12.0f, y(pc[1]) - y(pc[3]));
        if (analysis.valid)
        {
            g.setColour(alpha(ink::trace, 0xcc));
            g.drawRect(R(cx - 11.0f, y(analysis.regionLevel[j]) - 2.0f, 22.0f, 4.0f), 1.0f);
        }
        if (verifyValid && !verifyStale)
        {
            const float level = verify.analysis.regionLevel[j];
            // Both edges count as inside: a level exactly on pc[1] or pc[3] is still drawn in the
            // good colour.
            g.setColour(level >= pc[1] && level <= pc[3] ? ink::good : ink::lcdAmber);
            g.fillRect(R(cx - 11.0f, y(level) - 2.0f, 22.0f, 4.0f));
        }
        g.setColour(alpha(ink::lcd, 0xcc));
        g.setFont(helvetica("Bold", 8.2f));
        g.drawText(lt::kRegionNames[j], R(x, 206.0f, c, 12.0f), juce::Justification::centred, false);
    }

    // 7-8. Legend and the master's figures.
    g.setColour(ink::lcdDim);
    g.setFont(helvetica("Medium", 8.8f));
    drawFitted(g, "hollow: your mix" + dot() + "solid: the master" + dot() + "lit: typical " + genreName,
               R(606.0f, 220.0f, W - 620.0f, 12.0f), juce::Justification::centredLeft);
    if (verifyValid)
    {
        // The figures of a chain before a change say so, dim, until it is
        // checked again; its marks are not drawn.
        g.setColour(verifyStale ? ink::lcdDim : ink::lcd);
        g.setFont(monoFont(9.4f));
        drawFitted(g, glanceFigures(verify, verifyStale ? beforeChangeWords(moment) : juce::String()),
                   R(606.0f, 233.0f, W - 620.0f, 13.0f),
                   juce::Justification::centredLeft);
    }

    // 9-10. The modules in chain order: why on, why off. While a new master
    // is on its way, the lines are the master's before that change: the
    // heading says so and they are drawn dim.
    const bool before = moment.rebuilding;
    g.setColour(before ? ink::lcdAmber : ink::lcdDim);
    g.setFont(helvetica("Bold", 9.0f));
    drawTracked(g, before ? "MODULES " + beforeChangeWords(moment).toUpperCase() + ": WHY ON, WHY OFF"
                          : juce::String("MODULES: WHY ON, WHY OFF"),
                R(606.0f, 254.0f, W - 620.0f, 12.0f), juce::Justification::centredLeft, 0.1f);
    // Nine rows starting at 272 end no lower than H - 8. With H = 460 a row is (460 - 280) / 9 =
    // 20 px and the last ends at 452; from H = 496 on the height stays at 24. The 9 is written out
    // apart from lt::kNumModules, so the two have to be kept in step.
    const float r = std::min((H - 280.0f) / 9.0f, 24.0f);
    // Areas are emptied first because a module that the order does not yield below is skipped, and
    // would otherwise keep the area of an earlier paint.
    for (auto& area : guideModuleAreas)
        area = {};
    for (int k = 0; k < lt::kNumModules; ++k)
    {
        // k is the place in the chain and m the module found there. The row's height comes from k,
        // but the hit area, name, state and text are stored or looked up by m, so a hit area
        // identifies its module whatever the order. An invalid entry leaves its row blank.
        const int m = chainModuleAt(st.order, k);
        if (m < 0 || m >= lt::kNumModules)
            continue;
        const bool on = st.on[m];
        const float yk = 272.0f + r * static_cast<float>(k);
        guideModuleAreas[m] = { 606.0f, yk, W - 620.0f, r - 2.0f };
        g.setColour(on ? ink::good : ink::gridStrong);
        g.fillEllipse(607.0f, yk + (r - 2.0f) / 2.0f - 3.0f, 6.0f, 6.0f);
        g.setColour(on ? ink::lcd : ink::lcdDim);
        g.setFont(helvetica("Bold", 9.4f));
        drawTracked(g, lt::kModName[m], R(618.0f, yk, 78.0f, r - 2.0f), juce::Justification::centredLeft, 0.05f);
        g.setColour(before ? ink::lcdDim : ink::lcd.withAlpha(on ? 0.85f : 0.6f));
        g.setFont(helvetica("Medium", 9.0f));
        drawLines(g, moduleLineText(guide.modules[m].line), R(698.0f, yk, W - 712.0f, r - 2.0f),
                  juce::Justification::centredLeft, 2);
    }

    // 11. The drop overlay.
    if (dropMode != 0)
    {
        // Painted last so that it covers the whole page; the hit areas recorded above stay as they
        // are underneath.
        g.setColour(alpha(ink::screen, 0xe6));
        g.fillRoundedRectangle(12.0f, 12.0f, std::max(W - 24.0f, 0.0f), std::max(H - 24.0f, 0.0f), 6.0f);
        g.setColour(ink::lcdAmber);
        g.drawRoundedRectangle(20.0f, 20.0f, std::max(W - 40.0f, 0.0f), std::max(H - 40.0f, 0.0f), 6.0f, 1.5f);
        const juce::StringArray texts = guideDropTexts(dropMode);
        g.setFont(helvetica("Bold", 18.0f));
        g.drawText(texts[0], R(0.0f, 0.0f, W, std::max(H - 40.0f, 0.0f)), juce::Justification::centred, false);
        g.setColour(ink::lcd);
        g.setFont(helvetica("Medium", 12.0f));
        // The second line's box has the same height as the first but starts 40 px lower, so its
        // centre is 40 px below: with H = 500 the lines sit at 230 and 270.
        g.drawText(texts[1], R(0.0f, 40.0f, W, std::max(H - 40.0f, 0.0f)), juce::Justification::centred, false);
    }
}

// Draws one box per step and keeps the steps and the area in shownSteps and stepsArea. guideStepAt
// works the boxes out again from stepsArea, so the column arithmetic in both methods has to stay
// the same.
void Screen::drawSteps(juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto steps = guideSteps(shownStage, guide, guideStats);
    shownSteps = steps;
    stepsArea = area;
    const float x0 = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // Five boxes with four gaps of 6 px (24 in all). An area 772 px wide gives boxes of 149.6 px,
    // one starting every 155.6 px.
    const float c = (w - 24.0f) / 5.0f, ym = y + h / 2.0f;
    const juce::uint32 now = processor != nullptr ? clockNow(*processor) : juce::Time::getMillisecondCounter();
    // The phase flips every 450 counts of the clock and is read at paint time, so the ring blinks
    // only as long as the page keeps being repainted.
    const bool blink = ((now / 450u) & 1u) != 0u;
    // One row of the table per step state, used as the index below. The colour serves the ring or
    // tick, the outline and the sub line; outline is the alpha of the border, not a width.
    struct Look
    {
        juce::Colour colour, fill;
        int outline;
    };
    // Waiting, active, done, attention, and done but held (in the HELD colour).
    const Look looks[5] = { { ink::lcdDim, alpha(ink::grid, 0x8c), 0x59 },
                            { ink::lcdAmber, alpha(ink::lcdAmber, 0x14), 0xbf },
                            { ink::good, alpha(ink::grid, 0x8c), 0xbf },
                            { ink::cut, alpha(ink::grid, 0x8c), 0xbf },
                            { ink::lcdAmber, alpha(ink::grid, 0x8c), 0xbf } };
    for (int j = 0; j < 5; ++j)
    {
        const GuideStep& s = steps[static_cast<size_t>(j)];
        const Look& look = looks[std::clamp(s.state, 0, 4)];
        const float x = x0 + static_cast<float>(j) * (c + 6.0f);
        g.setColour(look.fill);
        g.fillRoundedRectangle(x, y, c, h, 4.0f);
        g.setColour(alpha(look.colour, look.outline));
        g.drawRoundedRectangle(x + 0.5f, y + 0.5f, c - 1.0f, h - 1.0f, 4.0f, 1.0f);

        // The two done states show a tick on a filled disc. The others show the step's number,
        // counted from 1, in a ring, and only the active one changes its brightness with the
        // blink.
        if (s.state == 2 || s.state == 4)
        {
            g.setColour(look.colour);
            g.fillEllipse(x + 8.0f, y + 7.0f, 16.0f, 16.0f);
            juce::Path tick;
            tick.startNewSubPath(x + 12.0f, y + 15.0f);
            tick.lineTo(x + 15.0f, y + 18.5f);
            tick.lineTo(x + 20.5f, y + 11.5f);
            g.setColour(ink::screen);
            g.strokePath(tick, juce::PathStrokeType(1.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }
        else
        {
            const juce::Colour ring = s.state == 1 ? alpha(look.colour, blink ? 0xff : 0x59) : look.colour;
            g.setColour(ring);
            g.drawEllipse(x + 8.7f, y + 7.7f, 14.6f, 14.6f, 1.3f);
            g.setFont(helvetica("Bold", 9.0f));
            g.drawText(juce::String(j + 1), R(x + 8.0f, y + 7.0f, 16.0f, 16.0f), juce::Justification::centred, false);
        }
        g.setColour(s.state == 0 ? ink::lcdDim : ink::lcd);
        g.setFont(helvetica("Bold", 10.0f));
        drawTracked(g, s.title, R(x + 31.0f, y + 6.0f, c - 40.0f, 18.0f), juce::Justification::centredLeft, 0.1f);
        g.setColour(s.state == 0 ? ink::lcdDim : look.colour);
        g.setFont(helvetica("Medium", 9.6f));
        drawFitted(g, s.sub, R(x + 9.0f, y + 25.0f, c - 14.0f, 14.0f), juce::Justification::centredLeft);
        // A negative progress means the step has no bar. Zero does draw one, as an empty track.
        if (s.progress >= 0.0f)
        {
            g.setColour(ink::gridStrong);
            g.fillRect(x + 9.0f, y + h - 5.0f, c - 18.0f, 2.0f);
            g.setColour(ink::lcdAmber);
            g.fillRect(x + 9.0f, y + h - 5.0f, (c - 18.0f) * std::clamp(s.progress, 0.0f, 1.0f), 2.0f);
        }
        if (j < 4)
        {
            // a is the middle of the 6 px gap to the next box; the last box has no arrow after it.
            const float a = x + c + 3.0f;
            juce::Path tri;
            tri.addTriangle(a - 2.0f, ym - 4.0f, a - 2.0f, ym + 4.0f, a + 2.5f, ym);
            g.setColour(ink::gridStrong);
            g.fillPath(tri);
        }
    }
}

// The reverse of the layout in drawSteps, answering 0 to 4, or -1 outside the boxes. It relies on
// the area stored by the last paint.
int Screen::guideStepAt(juce::Point<float> pos) const noexcept
{
    if (!stepsArea.contains(pos))
        return -1;
    const float c = (stepsArea.getWidth() - 24.0f) / 5.0f;
    const int j = static_cast<int>((pos.x - stepsArea.getX()) / (c + 6.0f));
    // Dividing by box plus gap also assigns the gap to the box on its left, so the last test
    // rejects it. With boxes of 149.6 px, a pointer 152 px in gives j = 0 but lies past the box,
    // so -1; at 160 px it is in box 1.
    if (j < 0 || j > 4 || pos.x > stepsArea.getX() + static_cast<float>(j) * (c + 6.0f) + c)
        return -1;
    return j;
}

//==============================================================================
void Screen::drawGuideList(juce::Graphics& g, juce::Rectangle<float> area)
{
    // Hit areas are rebuilt on each paint, since scrolling, selection and new text all move them.
    // When the guide is shown, guideHits receives one entry per item in list order, so its
    // positions match those in guide.items.
    guideHits.clear();
    putBackHits.clear();
    openMixArea = {};
    addReferenceArea = {};
    const float x = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float w10 = w - 10.0f;
    // A shorter guide than the last never leaves the list scrolled past its end.
    guideScroll = std::clamp(guideScroll, 0.0f, std::max(guideContentHeight - h, 0.0f));
    g.saveState();
    // Items partly scrolled out would otherwise paint over the status sentence above or the margin
    // below. The clip lasts until the restoreState near the end, so no path between the two may
    // return early.
    g.reduceClipRegion(area.toNearestInt());
    float y = y0 - guideScroll;
    float reveal = 0.0f; // how far the list scrolls for the item a click opened

    if (!shownStage.analysisValid)
    {
        const juce::TextLayout intro = layoutText(
            "Lumentrace masters the track on its own and shows its work. You open the mix; it measures it against "
            "the genre's figures, builds a chain for it, checks the result on the whole track, and lists here every "
            "problem it found, what it changed, why, and what is left for the mix.",
            helvetica("Medium", 11.0f), alpha(ink::lcd, 0xe6), w10);
        intro.draw(g, { x, y + 2.0f, w10, intro.getHeight() });
        y += intro.getHeight() + 14.0f;
        // The two buttons appear only while nothing is running. Otherwise their areas stay empty,
        // as reset above, and cannot be hit.
        if (shownStage.workStage == 0 && shownStage.jobState == 0)
        {
            openMixArea = { x, y, 210.0f, 28.0f };
            g.setColour(alpha(ink::lcdAmber, 0x29));
            g.fillRoundedRectangle(openMixArea, 3.0f);
            g.setColour(ink::lcdAmber);
            g.drawRoundedRectangle(x + 0.5f, y + 0.5f, 209.0f, 27.0f, 3.0f, 1.2f);
            g.setFont(helvetica("Bold", 10.8f));
            drawTracked(g, "OPEN YOUR MIX...", openMixArea, juce::Justification::centred, 0.08f);
            addReferenceArea = { x + 222.0f, y, 230.0f, 28.0f };
            g.setColour(alpha(ink::side, 0x1a));
            g.fillRoundedRectangle(addReferenceArea, 3.0f);
            g.setColour(alpha(ink::side, 0xcc));
            g.drawRoundedRectangle(x + 222.5f, y + 0.5f, 229.0f, 27.0f, 3.0f, 1.0f);
            g.setColour(ink::side);
            g.setFont(helvetica("Bold", 10.0f));
            drawTracked(g, "ADD A REFERENCE (OPTIONAL)...", addReferenceArea, juce::Justification::centred, 0.06f);
            y += 40.0f;
        }
        const struct
        {
            const char* heading;
            juce::Colour colour;
            juce::String text;
        } paragraphs[3] = {
            { "YOUR MIX", ink::lcdAmber,
              "The track you want mastered: the exported mixdown with the master-bus effects off (WAV, AIFF, FLAC or "
              "MP3). It is the only thing Lumentrace processes. You can also press LISTEN and play it from the start "
              "in your DAW." },
            { "A REFERENCE (OPTIONAL)", ink::side,
              "A finished, released track you would like yours to sit beside. It is only measured, never processed: "
              "set TONE to References and the tonal balance (and, if you like, LOUDNESS) aims at it instead of the "
              "genre." },
            { "THE GENRE", ink::lcdDim, shownStage.genreNote },
        };
        for (const auto& p : paragraphs)
        {
            g.setColour(p.colour);
            g.setFont(helvetica("Bold", 9.6f));
            drawTracked(g, p.heading, { x, y, w10, 13.0f }, juce::Justification::centredLeft, 0.1f);
            y += 16.0f;
            const juce::TextLayout t = layoutText(p.text, helvetica("Medium", 10.2f), alpha(ink::lcd, 0xcc), w10);
            t.draw(g, { x, y, w10, t.getHeight() });
            y += t.getHeight() + 10.0f;
        }
    }
    else
    {
        // Counted in a pass of its own because a heading shows its group's total before the items
        // are drawn.
        int perGroup[lt::GuideGroup::count] = {};
        for (const auto& item : guide.items)
            ++perGroup[std::clamp(item.group, 0, lt::GuideGroup::count - 1)];
        int previous = -1000;
        for (size_t i = 0; i < guide.items.size(); ++i)
        {
            const lt::GuideItem& item = guide.items[i];
            // A heading is drawn where the group differs from the item before, so the items have
            // to arrive sorted by group. With groups 0, 0, 2, 0 there would be three headings, and
            // both for group 0 would show (3).
            if (i == 0 || item.group != previous)
            {
                const int gr = std::clamp(item.group, 0, lt::GuideGroup::count - 1);
                // The first heading, still at the scrolled top of the list, gets no extra gap
                // above it.
                if (y > y0 - guideScroll + 1.0f)
                    y += 6.0f;
                g.setColour(groupColour(gr));
                g.setFont(helvetica("Bold", 9.6f));
                drawTracked(g, juce::String(lt::kGuideGroupNames[gr]) + "  (" + juce::String(perGroup[gr]) + ")",
                            { x, y, w10, 13.0f }, juce::Justification::centredLeft, 0.1f);
                y += 15.0f;
                if (kGroupInfo[gr][0] != '\0')
                {
                    const juce::TextLayout t = layoutText(kGroupInfo[gr], helvetica("Medium", 9.4f), ink::lcdDim, w10);
                    t.draw(g, { x, y, w10, t.getHeight() });
                    y += t.getHeight() + 7.0f;
                }
            }
            previous = item.group;
            const int index = static_cast<int>(i);
            // A first pass with draw false only measures. The height is needed before painting to
            // decide on the scroll and on whether the item is visible at all.
            const float hi = drawGuideItem(g, item, index, x + 6.0f, y, w10 - 6.0f, false);
            if (guideRevealSelection && isSelected(item))
            {
                // The item a click opened, brought into view below or above.
                guideRevealSelection = false;
                // Scrolls down just far enough to show the item's bottom, but not past its top.
                // For a list from 128 with height 400, an item at 500 that is 80 high gives
                // min(580 - 528, 372) = 52; one at 200 that is 450 high gives min(122, 72) = 72
                // and so shows its top. An item starting above the list gives a negative value, a
                // fully visible one gives 0.
                reveal = y + hi > y0 + h ? std::min(y + hi - (y0 + h), y - y0) : std::min(y - y0, 0.0f);
            }
            if (y + hi < y0 - 10.0f || y > y0 + h + 10.0f)
            {
                // An item out of view is not painted but still gets an entry, with empty areas, so
                // that the entries after it keep their positions.
                GuideHit empty;
                empty.item = index;
                guideHits.push_back(empty);
            }
            else
                drawGuideItem(g, item, index, x + 6.0f, y, w10 - 6.0f, true);
            y += hi + 2.0f;
        }

        if (!handChanges.empty())
        {
            y += 6.0f;
            g.setColour(ink::lcdAmber);
            g.setFont(helvetica("Bold", 9.6f));
            // The number counts changed values, not modules; the loop below gathers the values of
            // a module into one line.
            drawTracked(g, "YOUR CHANGES  (" + juce::String(static_cast<int>(handChanges.size())) + ")",
                        { x, y, w10, 13.0f }, juce::Justification::centredLeft, 0.1f);
            y += 15.0f;
            const juce::TextLayout t = layoutText(
                "Values you moved (or a preset moved) since Lumentrace built the master. They stay through a "
                "re-solve. PUT BACK returns a module to what Lumentrace set.",
                helvetica("Medium", 9.4f), ink::lcdDim, w10);
            t.draw(g, { x, y, w10, t.getHeight() });
            y += t.getHeight() + 6.0f;
            // Goes by module number rather than by place in the chain, so these lines keep their
            // order when the chain is rearranged.
            for (int m = 0; m < lt::kNumModules; ++m)
            {
                juce::StringArray entries;
                const juce::String modName = lt::kModName[m];
                for (const auto& change : handChanges)
                {
                    if (change.module != m)
                        continue;
                    entries.add(handChangeEntry(change.name, change.planned, change.now, modName));
                }
                if (entries.isEmpty())
                    continue;
                juce::String text = entries.joinIntoString("; ");
                const juce::String preset = processor != nullptr ? presetLabel(*processor, m) : juce::String();
                if (preset.isNotEmpty())
                    text = "preset \"" + preset + "\": " + text;
                const juce::TextLayout line = labelled(modName, text, alpha(ink::lcd, 0xd1), w10 - 96.0f);
                line.draw(g, { x + 6.0f, y, w10 - 96.0f, line.getHeight() });
                // The text ends at x + w10 - 90 and the key begins 6 px further right, because the
                // text was laid out 96 px narrower than the list. The row is at least 17 px high
                // below, so a one-line text still leaves room for the 15 px key.
                const R key(x + w10 - 84.0f, y, 84.0f, 15.0f);
                chip(g, key, "PUT BACK", ink::lcdAmber, false);
                // Stored where the key was drawn, scroll included, and also when that lies outside
                // the clipped list.
                putBackHits.push_back({ key, m });
                y += std::max(line.getHeight(), 17.0f) + 5.0f;
            }
        }

        // Takes y by reference, so each call moves the list on; an empty list takes no room, not
        // even the gap.
        auto list = [&](const char* label, const juce::StringArray& entries, const char* separator, juce::Colour colour) {
            if (entries.isEmpty())
                return;
            y += 6.0f;
            const juce::TextLayout t = labelled(label, listSentence(entries, separator), colour, w10);
            t.draw(g, { x, y, w10, t.getHeight() });
            y += t.getHeight() + 6.0f;
        };
        list("CHECKED AND ALREADY FINE", guide.fine, ", ", alpha(ink::lcd, 0xb2));
        list("NOT CHECKED", guide.notJudged, "; ", ink::lcdDim);

        y += 2.0f;
        const juce::TextLayout genre = labelled("GENRE", shownStage.genreNote, ink::lcdDim, w10);
        genre.draw(g, { x, y, w10, genre.getHeight() });
        y += genre.getHeight() + 6.0f;
    }

    // Takes the scroll back out of y to get the full height. With y0 = 128, a scroll of 100 and a
    // final y of 528 the content is 500 px high. It is known only now, so the clamp at the start
    // of a paint works with the height from the paint before.
    guideContentHeight = y + guideScroll - y0;
    g.restoreState();
    // Dropped even when no item matched, so that a request does not linger and make the list jump
    // in a later paint.
    guideRevealSelection = false;
    // The shift is applied only here because its limit needs the new content height. This paint
    // still shows the old position and the repaint shows the new one; shifts of half a pixel or
    // less are ignored.
    if (std::abs(reveal) > 0.5f)
    {
        guideScroll = std::clamp(guideScroll + reveal, 0.0f, std::max(guideContentHeight - h, 0.0f));
        repaint();
    }
    if (guideScroll > std::max(guideContentHeight - h, 0.0f))
        repaint(); // the next paint holds the list to its new end
    if (h < guideContentHeight)
    {
        g.setColour(ink::gridStrong);
        // Thumb and offset share one scale. With a 400 px view of 800 px of content the thumb is
        // 200 px long; at a scroll of 200 it starts 100 px down, and at the largest scroll, 400,
        // it ends exactly at the bottom.
        g.fillRoundedRectangle(x + w - 3.0f, y0 + h * guideScroll / guideContentHeight, 3.0f,
                               h * h / guideContentHeight, 1.5f);
    }
}

// Lays out one item and returns its height; only with draw set does it paint and add the item's
// GuideHit. Both passes must advance y alike, so each step that takes up height stays outside the
// draw tests, or the items below would shift or overlap.
float Screen::drawGuideItem(juce::Graphics& g, const lt::GuideItem& item, int index, float x, float y, float w,
                            bool draw)
{
    const float y0 = y;
    const bool S = isSelected(item);
    const juce::Colour colour = stateColour(item.state);
    const int nFindings = static_cast<int>(findings.size());
    // F is null when the item belongs to no finding or its index does not fit the current list;
    // what depends on a finding below tests F first.
    const lt::Finding* F = item.findingIndex >= 0 && item.findingIndex < nFindings
                               ? &findings[static_cast<size_t>(item.findingIndex)]
                               : nullptr;
    GuideHit hit;
    hit.item = index;

    // 1. The top line: state chip, title, where. Unselected, each keeps to
    // its row, cut with an ellipsis; selected, the item reads whole: a title
    // too long for the row wraps under itself, and a where that no longer
    // fits beside it takes a row of its own.
    const juce::String chipText = stateChipText(item, findings);
    const float cw = chipWidth(chipText);
    const juce::Font titleFont = helvetica("Bold", 10.8f);
    const float titleX = x + cw + 8.0f, titleW = std::max(w - cw - 8.0f, 1.0f);
    const float tw = textWidth(titleFont, item.title);
    const float whereW = item.where.isEmpty() ? 0.0f : textWidth(monoFont(8.8f), item.where) + 8.0f;
    // With w = 556 and a 60 px chip the title has 488 px. A title of 400 and a where of 120 need
    // 520, so a selected item opens: one title line of at most 15 px plus 13 for the where makes
    // top 28. Unselected, it stays at 15 and is cut.
    const bool opened = S && tw + whereW > titleW;
    juce::TextLayout titleLines;
    float top = 15.0f;
    if (opened)
    {
        titleLines = layoutText(item.title, titleFont, ink::lcd, titleW);
        top = std::max(titleLines.getHeight(), 15.0f) + (item.where.isEmpty() ? 0.0f : 13.0f);
    }
    if (draw)
    {
        if (S)
        {
            g.setColour(alpha(ink::lcdAmber, 0x12));
            g.fillRect(x - 4.0f, y - 3.0f, w + 6.0f, 1.0f);
        }
        chip(g, { x, y, cw, 15.0f }, chipText, colour, item.state == lt::GuideState::fromMaster);
        if (opened)
        {
            const float th = titleLines.getHeight();
            // A title lower than the 15 px chip is centred on it; a taller one starts level with
            // the chip's top and grows downwards.
            titleLines.draw(g, { titleX, y + std::max((15.0f - th) / 2.0f, 0.0f), titleW, th });
            g.setColour(ink::lcdDim);
            g.setFont(monoFont(8.8f));
            g.drawText(item.where, R(titleX, y + std::max(th, 15.0f), titleW, 13.0f),
                       juce::Justification::centredRight, false);
        }
        else
        {
            g.setColour(ink::lcd);
            g.setFont(titleFont);
            drawFitted(g, item.title, R(titleX, y, titleW, 15.0f), juce::Justification::centredLeft);
            g.setColour(ink::lcdDim);
            g.setFont(monoFont(8.8f));
            // Starts 8 px after the title's full width and is right-aligned. If the title already
            // fills the row, the width is held at 0 instead of going negative.
            drawFitted(g, item.where, R(x + cw + 16.0f + tw, y, std::max(w - cw - 16.0f - tw, 0.0f), 15.0f),
                       juce::Justification::centredRight);
        }
    }

    // 2. FOUND, DID, COULD.
    y += top + 4.0f;
    const float tx = x + 4.0f, tw4 = w - 4.0f;
    // Unselected, FOUND keeps two lines and DID and COULD one, each ending in
    // an ellipsis when cut; a click on the item shows them whole.
    auto line = [&](const juce::String& label, const juce::String& text, juce::Colour c, int limit) {
        if (text.isEmpty())
            return;
        const juce::TextLayout t = labelled(label, text, c, tw4, limit);
        // The layout has already been cut to limit, so 0 here sums the lines it still has. y moves
        // on by this sum, in both passes.
        const float vis = linesHeight(t, 0);
        if (draw)
            t.draw(g, { tx, y, tw4, t.getHeight() });
        y += vis + 2.0f;
    };
    line("FOUND", item.found, alpha(ink::lcd, 0xd1), S ? 0 : 2);
    // While a new master is on its way, what a move of the plan in place did
    // is the master's before that change: its line says so, drawn dim.
    const bool before = moment.rebuilding && F != nullptr;
    // Only items with a finding are dimmed during a rebuild; the others keep their normal colour.
    line("DID", item.did, before ? ink::lcdDim : alpha(ink::curve, 0xf2), S ? 0 : 1);
    if ((item.state == lt::GuideState::available || S) && item.toDo.isNotEmpty())
        line("COULD", item.toDo + " (not applied)", alpha(ink::side, 0xe6), S ? 0 : 1);

    // 3. The evidence: the bar and the figures.
    if (item.hasRange || item.compare.isNotEmpty())
    {
        const float bar = item.hasRange ? 120.0f : 0.0f;
        const float textW = std::max(tw4 - bar - 10.0f, 1.0f);
        const juce::TextLayout t = layoutText(item.compare, monoFont(8.8f), alpha(ink::lcd, 0xc7), textW, S ? 0 : 2);
        // At least 12 px, so the 11 px marks of the bar fit even when there is no compare text.
        const float vis = std::max(t.getHeight(), 12.0f);
        if (draw)
        {
            if (item.hasRange)
            {
                // The scale spans the mix value and the range, plus the master's value only when
                // hasValues says there is one.
                float lo = std::min({ item.mixValue, item.rangeLo, item.rangeHi });
                float hi = std::max({ item.mixValue, item.rangeLo, item.rangeHi });
                if (item.hasValues)
                {
                    lo = std::min(lo, item.masterValue);
                    hi = std::max(hi, item.masterValue);
                }
                // Keeps the marks off the ends and the scale from collapsing. For a mix of -20, a
                // range of -16 to -13 and a master of -14 the padding is 1.05, the scale starts at
                // -21.05 and spans 9.1, and the mix lands about 14 px in. If all values equal 3,
                // the floor of 0.6 gives a span of 1.2 with the mark in the middle.
                const float pad = std::max(0.15f * (hi - lo), 0.6f);
                const float left = lo - pad;
                const float span = std::max(hi + pad - left, 0.001f);
                auto X = [&](float v) { return tx + 120.0f * (v - left) / span; };
                g.setColour(ink::gridStrong);
                g.fillRect(tx, y + 5.0f, 120.0f, 1.0f);
                g.setColour(alpha(ink::lcd, 0x38));
                g.fillRect(R(X(item.rangeLo), y + 2.0f, X(item.rangeHi) - X(item.rangeLo), 7.0f));
                if (item.hasValues)
                {
                    g.setColour(alpha(colour, 0x99));
                    g.drawLine(X(item.mixValue), y + 5.5f, X(item.masterValue), y + 5.5f, 1.2f);
                    g.setColour(colour);
                    g.fillRect(R(X(item.masterValue) - 2.0f, y, 4.0f, 11.0f));
                }
                // The hollow mix mark comes last, so it stays visible where it falls on the solid
                // mark of the master.
                g.setColour(alpha(ink::trace, 0xd9));
                g.drawRect(R(X(item.mixValue) - 2.0f, y, 4.0f, 11.0f), 1.0f);
            }
            t.draw(g, { tx + bar + 10.0f, y, textW, t.getHeight() });
        }
        y += vis + 3.0f;
    }

    // 4. The reasons, when selected.
    if (S)
    {
        line("WHY", item.why, alpha(ink::lcd, 0xb8), 0);
        line("IN THE MIX:", item.mixFix, alpha(ink::curve, 0xeb), 0);
        // A negative sure means there is no confidence to report.
        if (item.sure >= 0.0f)
        {
            // Judged against the genre's figure for the problem's measure; a
            // line without its problem claims no source but an estimate.
            const int genre = std::clamp(shownStage.genre, 0, lt::kNumGenres - 1);
            const bool known = item.problemIndex >= 0
                               && item.problemIndex < static_cast<int>(problems.problems.size());
            const int metric = known ? problems.problems[static_cast<size_t>(item.problemIndex)].metric : -1;
            lt::FigureSource against;
            against.genre = genre;
            if (metric >= 0)
                against = lt::insightSource(genre, metric);
            line("HOW SURE", sureText(item.sure, against), ink::lcdDim, 0);
        }
        // The measuring terms its lines use, in plain words.
        line("THE TERMS",
             wordsHelp(juce::StringArray { item.found, item.did, item.toDo, item.compare, item.why, item.mixFix }
                           .joinIntoString(" ")),
             ink::lcdDim, 0);
    }

    // 5. The keys.
    const float ky = y + 1.0f;
    float kx = tx;
    // Set in the measuring pass as well, since it decides whether the row of keys adds its height.
    bool placed = false;
    // Places keys from left to right on a single row that does not wrap. The slot is filled only
    // when drawing, so a key that was not offered keeps an empty area in hit.
    auto key = [&](juce::Rectangle<float>& slot, const juce::String& text, juce::Colour c, bool filled) {
        const R r(kx, ky, chipWidth(text), 15.0f);
        if (draw)
        {
            chip(g, r, text, c, filled);
            slot = r;
        }
        kx += r.getWidth() + 6.0f;
        placed = true;
    };
    if (F != nullptr && S && item.hasAmount && !F->dropped && !F->handSet)
    {
        const float sx = kx + 50.0f, sy = ky + 4.0f;
        if (draw)
        {
            g.setColour(ink::lcdDim);
            g.setFont(helvetica("Bold", 8.4f));
            g.drawText("AMOUNT", R(kx, ky, 48.0f, 15.0f), juce::Justification::centredLeft, false);
            // Reaches 2 px beyond both ends of the 90 px track and is 17 px high against the
            // track's 7, which makes the ends and the thin bar easier to grab.
            hit.amount = { sx - 2.0f, sy - 5.0f, 94.0f, 17.0f };
            // The track stands for 0 to 150 %, so 100 % lies at 60 px, where the 1 px mark is
            // centred (59.5 to 60.5). An amount of 0.75 fills 45 px. The fill is neutral at 100 %,
            // within half a percent, and amber otherwise.
            const float a = std::clamp(F->amount, 0.0f, 1.5f);
            g.setColour(ink::grid);
            g.fillRect(sx, sy, 90.0f, 7.0f);
            g.setColour(ink::gridStrong);
            g.fillRect(sx + 59.5f, sy - 2.0f, 1.0f, 11.0f);
            const juce::Colour fill = std::abs(a - 1.0f) < 0.005f ? alpha(ink::lcd, 0xb2) : ink::lcdAmber;
            g.setColour(fill);
            g.fillRect(sx, sy, 90.0f * a / 1.5f, 7.0f);
            g.setFont(monoFont(9.0f));
            g.drawText(juce::String(amountPercent(a)) + " %", R(sx + 95.0f, ky, 36.0f, 15.0f),
                       juce::Justification::centredLeft, false);
        }
        // Steps past the 90 px track and the percentage, which ends at sx + 131, plus a 5 px gap.
        kx = sx + 136.0f;
        placed = true;
    }
    if (F != nullptr && S)
    {
        // A value set by hand takes precedence: it offers the way back to what the finding set,
        // and then neither the take-out key nor the amount slider is shown.
        if (F->handSet)
            key(hit.setByHand, "PUT BACK WHAT IT SET", ink::lcdAmber, false);
        else if (item.canTakeOut)
            key(hit.takeOut, F->amount < 0.01f ? "PUT IT BACK" : "TAKE IT OUT", ink::lcd, false);
    }
    // An item without a finding uses the same takeOut slot under the label UNDO, so whatever
    // handles the click has to look at the item to tell the two apart.
    if (F == nullptr && S && item.canTakeOut)
        key(hit.takeOut, "UNDO", ink::lcd, false);
    if (S && item.undoSculptor)
        key(hit.undoSculptor, "UNDO SCULPTOR", ink::lcd, false);
    // The one key also offered on an unselected item. It is filled there and hollow once the item
    // is selected and other keys may stand beside it.
    if (item.canApply)
        key(hit.apply, item.applyLabel.isNotEmpty() ? item.applyLabel : juce::String("APPLY"), ink::side, !S);
    if (S && item.hz > 0.0f)
    {
        const HearBand band = hearBand(item.hz, item.hzHi);
        // Compares what the processor is auditioning now with this item's band, so the key lights
        // up only on items whose band is the one being heard.
        const bool plays = processor != nullptr && hearing(auditionHzOf(*processor), band.hz);
        key(hit.hear, plays ? "HEARING" : "HEAR", plays ? ink::lcdAmber : ink::lcd, plays);
    }
    if (S && item.module >= 0 && item.module < lt::kNumModules)
        key(hit.open, "OPEN " + juce::String(lt::kModName[item.module]), ink::lcd, false);
    // The 20 px are the 1 px offset of ky, the 15 px key and 4 px below it.
    if (placed)
        y += 20.0f;
    y += 4.0f;

    // 6. The row, its selection bar and the separator.
    if (draw)
    {
        // Starts 3 px above the item and is as high as the returned height. As the list adds 2 px
        // between items, neighbouring rows do not overlap: this one ends at y0 - 3 plus the
        // height, the next begins 2 px lower.
        hit.row = { x - 4.0f, y0 - 3.0f, w + 6.0f, y - y0 };
        if (S)
        {
            g.setColour(ink::lcdAmber);
            g.fillRect(R(x - 6.0f, y0, 2.0f, std::max(y - y0 - 6.0f, 0.0f)));
        }
        g.setColour(ink::grid);
        g.fillRect(R(x, y - 3.0f, w, 1.0f));
        guideHits.push_back(hit);
    }
    return y - y0;
}

} // namespace lt::ui
