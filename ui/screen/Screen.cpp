/*
 * Keeps the screen's picture of the processor current and paints it. refresh copies the
 * processor's state and the page's readings into members, rebuilds the draggable nodes and asks
 * for a repaint; paint then lays down background, page, nodes and glass in that order. The page
 * number passes through pageDrawn, so an unknown one falls back to the guide, and drawPage picks
 * the drawing method. Those methods share the frame, grid, notes and history helpers, and place
 * everything by the rectangles that resized sets, so resized has to run first.
 */
#include "ui/screen/Screen.h"

#include "ui/Look.h"
#include "ui/screen/FullPicture.h"
#include "ui/screen/LearnRefHelp.h"
#include "ui/screen/ProcessorFeed.h"

#include "presets/ModulePresets.h"
#include "solver/SolveStages.h"

#include <algorithm>
#include <cmath>

namespace lt::ui
{
namespace
{
// The cast picks JUCE's 0 to 255 overload of withAlpha; a plain int would be ambiguous between
// that one and the float one running from 0 to 1.
juce::Colour alpha(juce::Colour c, int a)
{
    return c.withAlpha(static_cast<juce::uint8>(a));
}

// A module's note on a finding quotes the figures of the guide's line for
// it (the master checked again on the whole track where it was), in the
// guide's own words: one finding, one set of figures on every page. Any
// other note, or one the guide has no figures for, prints as it came.
juce::String noteText(const lt::Note& note, const std::vector<lt::Finding>& findings, const lt::Guide& guide)
{
    if (note.mod < 0)
        return note.text;
    for (size_t i = 0; i < findings.size(); ++i)
    {
        const lt::Finding& f = findings[i];
        if (f.mod != note.mod || !f.hasBefore || !f.hasAfter)
            continue;
        // The guide is asked by the finding's index, so findings and guide must come from the same
        // analysis for the figures to match.
        const lt::GuideItem* line = guideLineOf(guide, static_cast<int>(i));
        // The note counts as this finding's only when its text equals the finding's own sentence
        // exactly, so the comparison has to use f with its figures still in place.
        if (line == nullptr || !line->hasValues || line->compare.trim().isEmpty() || note.text != lt::findingLine(f))
            continue;
        // The flags are cleared on a copy, so that the guide's figures can follow the sentence in
        // place of the finding's own.
        lt::Finding bare = f;
        bare.hasBefore = bare.hasAfter = false;
        juce::String figures = line->compare.trim();
        figures = figures.substring(0, 1).toUpperCase() + figures.substring(1);
        if (!figures.endsWithChar('.'))
            figures << ".";
        return lt::findingLine(bare) + " " + figures;
    }
    return note.text;
}

juce::Colour toneColour(NodeTone t)
{
    return t == NodeTone::dim ? ink::lcdDim : (t == NodeTone::side ? ink::side : ink::curve);
}

} // namespace

juce::TextLayout layoutText(const juce::String& text, const juce::Font& font, juce::Colour colour, float width,
                            int maxLines, bool* cut)
{
    return layoutRuns({ { text, font, colour } }, width, maxLines, cut);
}

Screen::Screen(LumentraceProcessor& p) : processor(&p)
{
    // paint fills a rounded rectangle and leaves the corners uncovered, so JUCE must draw the
    // parent behind them.
    setOpaque(false);
    glass = asset("screen_glass");
}

Screen::~Screen()
{
    // Parameter gestures left open by a drag must be closed before the screen goes, or the host
    // would still see the control as held.
    endDragGestures();
}

// The layout is in fixed pixels; only the title area follows the width. Strip and column both end
// at y = 466, and the 28 px between plot and column hold the dividing rule at its middle.
void Screen::resized()
{
    plot = { 46.0f, 34.0f, 600.0f, 296.0f };
    column = { 674.0f, 30.0f, 216.0f, 436.0f };
    strip = { 14.0f, 358.0f, 634.0f, 108.0f };
    titleArea = { 14.0f, 6.0f, static_cast<float>(getWidth()) - 28.0f, 18.0f };
}

void Screen::refresh()
{
    if (processor == nullptr)
        return;
    // A drag whose node was dropped or whose page went away ends its gestures.
    if (!dragGestureIds.isEmpty() && (dragNode < 0 || pageDrawn(page) != dragPage))
        dragNode = -1;
    ProcessorFeed feed { *processor };
    take(feed, clockNow(*processor));
    followRefusal();
    readPage(*processor, page, readings);
    run(outputRing(*processor), sampleRateOf(*processor), page);
    collectNodes();
    repaint();
}

// Keeps the last refusal's sentence until the assistant has been idle and then starts work again.
// If the count goes from 3 to 4 the line is fetched; the run still busy leaves it up, the first
// idle refresh arms refusalIdleSince, and the next busy one clears it.
void Screen::followRefusal()
{
    const int gen = refusalCountOf(*processor);
    if (refusalGenSeen < 0)
        refusalGenSeen = gen; // refusals before this screen existed are not news
    if (gen != refusalGenSeen)
    {
        refusalGenSeen = gen;
        refusalLine = lastRefusalSentence(*processor);
        refusalIdleSince = false;
        // Returning here leaves the idle test to the next refresh, so a new line is not judged in
        // the refresh that fetched it.
        return;
    }
    if (refusalLine.isEmpty())
        return;
    const bool busy = assistantBusy(*processor);
    if (!busy)
        refusalIdleSince = true;
    else if (refusalIdleSince)
        refusalLine.clear();
}

// Nodes carry a tone and not a colour from pageNodes; the ink is filled in here, before drawNodes
// uses it.
void Screen::collectNodes()
{
    nodes = pageNodes(page, params, plot);
    for (auto& n : nodes)
        n.colour = toneColour(n.tone);
}

// The unsigned cast turns a negative page into a huge number, so one upper bound rejects it too:
// -1 becomes the guide.
Page Screen::pageDrawn(Page p) noexcept
{
    const auto u = static_cast<unsigned>(p);
    return (u <= 8u || (u >= 96u && u <= 99u)) ? p : kPageGuide;
}

// Packs two unrelated numbers into a point: x is the node's radius and y its outline width. Only
// pages 0 and 1 enlarge the selected node.
juce::Point<float> Screen::nodeStyle(Page p, int id, int selected) noexcept
{
    return ((p == 0 || p == 1) && id == selected) ? juce::Point<float>(8.0f, 2.0f) : juce::Point<float>(6.5f, 1.4f);
}

// An empty list means there is no overlay to draw; otherwise there are exactly two texts, heading
// and detail, which drawDropOverlay reads by index.
juce::StringArray Screen::dropTexts(DropMode mode)
{
    if (mode == 0)
        return {};
    if (mode == 1)
        return { "DROP THE EXPORTED MIX",
                 "the premaster: the mixdown with the master-bus effects off (WAV, AIFF, FLAC or MP3)" };
    return { "DROP A REFERENCE TRACK", "a released track to sit beside: only its measurements are kept" };
}

// Gives the top of each help paragraph by repeating pageLearnRef's layout: start at 34, a 48 px
// margin, the 11.4 font and a 9 px gap. A change to one of these there must be made here as well,
// or the tops drift from the drawn text. The colour has no effect on the height.
std::vector<float> Screen::learnRefTops(float screenWidth)
{
    const float w = std::max(screenWidth - 48.0f, 0.0f);
    std::vector<float> tops;
    float y = 34.0f;
    for (const char* text : learnRefHelp().paragraphs)
    {
        tops.push_back(y);
        y += layoutText(text, helvetica("Medium", 11.4f), ink::lcd, w).getHeight() + 9.0f;
    }
    return tops;
}

//==============================================================================
void Screen::paint(juce::Graphics& g)
{
    g.setColour(ink::screen);
    g.fillRoundedRectangle(0.0f, 0.0f, static_cast<float>(getWidth()), static_cast<float>(getHeight()), 6.0f);
    drawPage(g);
    drawNodes(g);
    // The glass goes last so that it lies over the nodes as well as the page.
    drawGlass(g);
}

void Screen::drawPage(juce::Graphics& g)
{
    const Page which = pageDrawn(page);
    // Records the page really drawn, which differs from page when that held an unknown number.
    drawnPage = which;
    if (which == kPageLearnRef)
        pageLearnRef(g);
    else if (which == kPageGuide)
        pageGuide(g);
    else if (which == kPageAnalysis)
        pageAnalysis(g);
    else if (which == kPageFull)
        pageFull(g);
    else if (which >= 0 && which < lt::kNumModules)
        drawModulePage(g, which);
    else if (which == kPagePresets && processor != nullptr)
        pagePresets(g);
    else
        drawFrameOnly(g, which);
}

void Screen::drawModulePage(juce::Graphics& g, Page which)
{
    switch (which)
    {
        case 0: pageRepair(g); return;
        case 1: pageEq(g); return;
        case 2: pageSculptor(g); return;
        case 3: pageMultiband(g); return;
        case 4: pageSaturation(g); return;
        case 5: pageStereo(g); return;
        case 6: pageClipper(g); return;
        case 7: pageLimiter(g); return;
        // The default is module 8, since drawPage lets in only numbers from 0 up to the module
        // count.
        default: pageDither(g); return;
    }
}

// Pages whose drawing is still to come show their frame, so the title line
// is there from the start.
void Screen::drawFrameOnly(juce::Graphics& g, Page which)
{
    switch (which)
    {
        case kPagePresets: drawFrame(g, "PRESETS", {}); return;
        default: drawFrame(g, "GUIDE", {}); return;
    }
}

void Screen::drawDropOverlay(juce::Graphics& g)
{
    const auto texts = dropTexts(dropMode);
    if (texts.isEmpty())
        return;
    const float W = static_cast<float>(getWidth()), H = static_cast<float>(getHeight());
    g.setColour(alpha(ink::screen, 0xe6));
    g.fillRoundedRectangle(12.0f, 12.0f, std::max(W - 24.0f, 0.0f), std::max(H - 24.0f, 0.0f), 6.0f);
    g.setColour(ink::lcdAmber);
    g.drawRoundedRectangle(20.0f, 20.0f, std::max(W - 40.0f, 0.0f), std::max(H - 40.0f, 0.0f), 6.0f, 1.5f);
    g.setFont(helvetica("Bold", 18.0f));
    g.drawText(texts[0], juce::Rectangle<float>(0.0f, 0.0f, W, std::max(H - 40.0f, 0.0f)),
               juce::Justification::centred, false);
    g.setColour(ink::lcd);
    g.setFont(helvetica("Medium", 12.0f));
    // The same height as the heading's rectangle but 40 px lower, so the centred detail line falls
    // 40 px beneath the heading.
    g.drawText(texts[1], juce::Rectangle<float>(0.0f, 40.0f, W, std::max(H - 40.0f, 0.0f)),
               juce::Justification::centred, false);
}

void Screen::pageLearnRef(juce::Graphics& g)
{
    const LearnRefHelp& help = learnRefHelp();
    drawFrame(g, help.title, help.right);
    const float w = std::max(static_cast<float>(getWidth()) - 48.0f, 0.0f);
    float y = 34.0f;
    const juce::Font font = helvetica("Medium", 11.4f);
    for (const char* text : help.paragraphs)
    {
        const juce::String paragraph(text);
        const juce::Colour colour = isDimParagraph(paragraph) ? alpha(ink::lcd, 0xbf) : ink::lcd;
        const juce::TextLayout layout = layoutText(paragraph, font, colour, w);
        layout.draw(g, { 24.0f, y, w, layout.getHeight() });
        // Heights are added up as in learnRefTops, and the two must stay in step.
        y += layout.getHeight() + 9.0f;
    }
}

void Screen::drawNodes(juce::Graphics& g)
{
    for (const Node& n : nodes)
    {
        const auto style = nodeStyle(page, n.id, selectedBand);
        const float r = style.x, t = style.y;
        const juce::Rectangle<float> e(n.pos.x - r, n.pos.y - r, 2.0f * r, 2.0f * r);
        g.setColour(ink::screen);
        // Filling with the screen's own colour hides the curve behind the node and keeps its label
        // readable.
        g.fillEllipse(e);
        g.setColour(n.colour);
        g.drawEllipse(e, t);
        g.setFont(helvetica("Bold", 8.6f));
        g.drawText(n.label, juce::Rectangle<float>(n.pos.x - 12.0f, n.pos.y - 6.0f, 24.0f, 12.0f),
                   juce::Justification::centred, false);
    }
}

void Screen::drawGlass(juce::Graphics& g)
{
    if (!glass.isValid() || glass.getWidth() < 1 || glass.getHeight() < 1 || g.getClipBounds().isEmpty())
        return;
    g.drawImageAt(glassCache.at(glass, getWidth(), getHeight()), 0, 0);
}

//==============================================================================
void Screen::drawFrame(juce::Graphics& g, const juce::String& title, const juce::String& right)
{
    const juce::Font titleFont = helvetica("Bold", 11.6f);
    g.setColour(ink::lcd);
    g.setFont(titleFont);
    drawTracked(g, title, titleArea, juce::Justification::centredLeft, 0.06f);

    // Cleared before the test below, so a page without a preset chip leaves an empty rectangle and
    // not the previous page's chip.
    headerChip = {};
    if (page >= 0 && page < lt::kNumModules && processor != nullptr && !lt::modulePresets(page).empty())
    {
        const bool fitting = presetFitting(*processor);
        const juce::String label = presetLabel(*processor, page);
        const juce::String text = presetChipText(fitting, label);
        const bool showsLabel = presetChipShowsLabel(fitting, label);
        const juce::Font chipFont = showsLabel ? monoFont(10.0f) : helvetica("Bold", 9.8f);
        headerChip = presetChipArea(titleArea, textWidth(titleFont, title), title.length(), textWidth(chipFont, text),
                                    text.length(), showsLabel);
        const auto& c = headerChip;
        g.setColour(alpha(ink::lcdAmber, fitting ? 0x38 : 0x1a));
        g.fillRoundedRectangle(c, 3.0f);
        g.setColour(alpha(ink::lcdAmber, 0xb2));
        // The half-pixel inset keeps the 1 px outline inside the chip's filled area.
        g.drawRoundedRectangle(c.getX() + 0.5f, c.getY() + 0.5f, std::max(c.getWidth() - 1.0f, 0.0f),
                               std::max(c.getHeight() - 1.0f, 0.0f), 3.0f, 1.0f);
        g.setColour(ink::lcdAmber);
        g.setFont(chipFont);
        // The text starts 9 px in and leaves 20 px at the right for the triangle. In a chip 100 px
        // wide the text may run from 9 to 80 and the triangle spans 85 to 93.
        const juce::Rectangle<float> textArea(c.getX() + 9.0f, c.getY(),
                                              std::max(std::max(c.getWidth() - 9.0f, 0.0f) - 20.0f, 0.0f),
                                              c.getHeight());
        if (showsLabel)
            drawFitted(g, text, textArea, juce::Justification::centredLeft);
        else
            drawTracked(g, text, textArea, juce::Justification::centredLeft, 0.08f);
        const float cx = c.getX() + c.getWidth() - 11.0f, cy = c.getY() + c.getHeight() / 2.0f;
        juce::Path tri;
        tri.addTriangle(cx - 4.0f, cy - 2.0f, cx + 4.0f, cy - 2.0f, cx, cy + 3.0f);
        g.fillPath(tri);
    }

    g.setColour(ink::lcdDim);
    g.setFont(monoFont(10.0f));
    g.drawText(right, titleArea, juce::Justification::centredRight, false);

    // The rule between plot and column. The guide and the learn-reference help
    // have neither: the rule would cut through the guide's steps and glance
    // panel and through the help's paragraphs, which run the screen's width.
    if (const Page drawn = pageDrawn(page); drawn != kPageGuide && drawn != kPageLearnRef)
    {
        g.setColour(ink::grid);
        g.fillRect(column.getX() - 14.0f, column.getY(), 1.0f, column.getHeight());
    }
}

// Draws the frequency lines, then the level lines. With bipolar set they come from
// gridLevels(range) around a stronger zero line; without it range is ignored and six lines run
// from 0 to -90 dB, each 18 dB step taking a fifth of the height.
void Screen::drawFreqGrid(juce::Graphics& g, bool bipolar, float range)
{
    g.setColour(ink::grid);
    // These lines carry no label and leave out the frequencies of the labelled list below, which
    // are drawn stronger.
    for (int hz : { 30, 40, 60, 70, 80, 90, 300, 400, 600, 700, 800, 900, 3000, 4000, 6000, 7000, 8000, 9000 })
        g.fillRect(freqX(plot, hz), plot.getY(), 1.0f, plot.getHeight());

    const juce::Font labelFont = monoFont(9.6f);
    g.setFont(labelFont);
    for (int hz : { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 })
    {
        const float x = freqX(plot, hz);
        g.setColour(ink::gridStrong);
        g.fillRect(x, plot.getY(), 1.0f, plot.getHeight());
        g.setColour(ink::lcdDim);
        g.drawText(freqLabel(hz), juce::Rectangle<float>(x - 20.0f, plot.getBottom() + 4.0f, 40.0f, 12.0f),
                   juce::Justification::centred, false);
    }

    auto line = [&](float y, juce::Colour c, const juce::String& label) {
        g.setColour(c);
        g.fillRect(plot.getX(), y, plot.getWidth(), 1.0f);
        g.setColour(ink::lcdDim);
        g.drawText(label, juce::Rectangle<float>(plot.getX() - 40.0f, y - 6.0f, 34.0f, 12.0f),
                   juce::Justification::centredRight, false);
    };
    if (bipolar)
    {
        for (float d : gridLevels(range))
            line(levelY(plot, d, range), std::abs(d) < 0.01f ? ink::gridStrong : ink::grid, gridLabel(d));
    }
    else
    {
        const char* labels[6] = { "0", "-18", "-36", "-54", "-72", "-90" };
        for (int k = 0; k < 6; ++k)
            line(plot.getY() + plot.getHeight() * 0.2f * static_cast<float>(k), ink::grid, labels[k]);
    }
}

// Fills the area from the top with the rebuild message, the module's own line and then its notes.
// The local draw moves y down after each text and returns false once one did not fit, at which
// point the whole method stops, so nothing later can slip into a small gap left over.
void Screen::drawNotes(juce::Graphics& g, juce::Rectangle<float> area, int module, bool)
{
    float y = area.getY();
    const juce::Font font = helvetica("Medium", 10.4f);
    // A note that does not fit shows the lines that do, the last ending in an
    // ellipsis; the notes after it are left out.
    auto draw = [&](const juce::String& text, juce::Colour colour) {
        juce::TextLayout layout = layoutText(text, font, colour, area.getWidth());
        const int lines = layout.getNumLines();
        if (y + layout.getHeight() > area.getBottom())
        {
            const float lineH = lines > 0 ? layout.getHeight() / static_cast<float>(lines) : font.getHeight();
            // Room is counted in whole lines: a text of 3 lines and 39 px with 30 px left has
            // lines of 13 px, so 2 are shown. With less than one line left nothing is drawn.
            const int room = static_cast<int>((area.getBottom() - y) / std::max(lineH, 1.0f));
            if (room >= 1)
            {
                layout = layoutText(text, font, colour, area.getWidth(), room);
                layout.draw(g, { area.getX(), y, area.getWidth(), layout.getHeight() });
            }
            return false;
        }
        layout.draw(g, { area.getX(), y, area.getWidth(), layout.getHeight() });
        y += layout.getHeight() + 5.0f;
        return true;
    };
    // While a new master is on its way, the module's lines and notes are the
    // master's before that change: said so first, and drawn dim.
    const bool before = moment.rebuilding && module >= 0 && module < lt::kNumModules;
    // The message is laid out only when before is true, because && stops early; if it does not
    // fit, the lines it speaks of are left out too.
    if (before
        && !draw("The master is being built again after "
                     + juce::String(moment.byLumentrace() ? "the halving" : "your change")
                     + (moment.byLumentrace() ? " Lumentrace made itself" : "")
                     + ": the lines below are the master's before it.",
                 ink::lcdAmber))
        return;
    if (module >= 0 && module < lt::kNumModules)
    {
        const juce::String& line = guide.modules[module].line;
        if (line.isNotEmpty())
        {
            // The module's on switch is read straight from the processor; without a processor the
            // module counts as off.
            const bool on = processor != nullptr
                            && rawParam(*processor, (juce::String(lt::kModCode[module]) + "_on").toRawUTF8()) > 0.5f;
            if (!draw(whyLine(line, on), before ? ink::lcdDim : ink::lcdAmber))
                return;
        }
    }
    for (const auto& note : notes)
        if (note.mod == module && !draw(noteText(note, findings, guide), before ? ink::lcdDim : ink::lcd))
            return;
}

// Plots a meter ring's values as a line across the area, clamped to lo and hi. hi must be above
// lo, since their difference is a divisor. With downward set, lo lies at the top: for a range of 0
// to 12, a value of 3 is drawn a quarter of the way down.
void Screen::history(juce::Graphics& g, const lt::dsp::MeterRing& ring, juce::Rectangle<float> area, float lo,
                     float hi, juce::Colour colour, bool downward, bool fill)
{
    const auto values = ring.read();
    juce::Path path;
    for (int i = 0; i < lt::dsp::MeterRing::kSize; ++i)
    {
        float v = values[static_cast<size_t>(i)];
        // std::clamp lets NaN through, which would put an invalid point in the path, so non-finite
        // values are drawn at lo.
        if (!std::isfinite(v))
            v = lo;
        const float t = (std::clamp(v, lo, hi) - lo) / (hi - lo);
        // The divisor 399 puts the last of 400 values on the right edge, so it has to change
        // together with kSize.
        const float x = area.getX() + area.getWidth() * static_cast<float>(i) / 399.0f;
        const float y = downward ? area.getY() + area.getHeight() * t : area.getBottom() - area.getHeight() * t;
        if (i == 0)
            path.startNewSubPath(x, y);
        else
            path.lineTo(x, y);
    }
    if (fill)
    {
        // The fill closes a copy down to the lo edge; closing path itself would make the stroke
        // below run along the sides and the base.
        juce::Path shape(path);
        const float base = downward ? area.getY() : area.getBottom();
        shape.lineTo(area.getRight(), base);
        shape.lineTo(area.getX(), base);
        shape.closeSubPath();
        g.setColour(alpha(colour, 0x38));
        g.fillPath(shape);
    }
    g.setColour(colour);
    g.strokePath(path, juce::PathStrokeType(1.2f));
}

juce::Path Screen::eqPath(const lt::EqP& eq, int channel) const
{
    return pathThrough(eqCurve(eq, readings.sampleRate, channel, plot));
}

} // namespace lt::ui
