/*
 * Draws the row of level cells with their scale bars and the two texts beneath, and sends help for
 * the cell under the pointer. refresh gathers the processor's readings, has computeReadout turn
 * them into texts and figures, and passes these to show, which stores them and asks for a repaint.
 * Painting uses only what show stored, never the processor. paintCell also notes which cells had
 * to cut their second figures, and mouseMove relies on that note, so the help reflects the last
 * paint.
 */
#include "ui/screen/Readout.h"

#include "ui/Look.h"
#include "ui/screen/ProcessorFeed.h"

#include <algorithm>
#include <cmath>

namespace lt::ui
{
namespace
{
bool isOut(const ReadoutCell& c)
{
    // With a zone of -10 to -8, a value of -7 is out and -12 is out too, unless the cell is
    // upperOnly, where being low is fine. The limits themselves count as inside.
    return c.hasValue && ((c.value < c.zoneLo && !c.upperOnly) || c.value > c.zoneHi);
}

bool isTruePeak(const ReadoutCell& c)
{
    // Recognised by its title, so rewording the title would turn this cell amber outside its zone
    // like the others.
    return c.title == "TRUE PEAK";
}

// The bar's padded ends.
void barEnds(const ReadoutCell& c, float& lo, float& hi)
{
    // A scale from -12 to -8 gets 4 * 0.22 + 0.3 = 1.18 on each side, so the bar runs from -13.18
    // to -6.82. Even a scale of no width gets 0.41 a side, which keeps the division in barX away
    // from zero.
    const float pad = std::max(c.scaleHi - c.scaleLo, 0.5f) * 0.22f + 0.3f;
    lo = c.scaleLo - pad;
    hi = c.scaleHi + pad;
}

// The second line's figures, their label and value glued ("crest 8.1"), so a
// line break falls only between two of them.
juce::String pairedFigures(const juce::String& text)
{
    juce::StringArray pairs;
    juce::String rest = text;
    while (rest.isNotEmpty())
    {
        // Two spaces part the figures, one space stays inside a figure. Longer gaps leave spaces
        // that trim takes off, or empty pieces that are dropped after the loop.
        const int gap = rest.indexOf("  ");
        pairs.add((gap < 0 ? rest : rest.substring(0, gap)).trim());
        rest = gap < 0 ? juce::String() : rest.substring(gap + 2);
    }
    pairs.removeEmptyStrings();
    // The no-break space holds label and value together; the two plain spaces put back between
    // pairs are where a line may break.
    for (auto& p : pairs)
        p = p.replaceCharacter(' ', static_cast<juce::juce_wchar>(0x00a0));
    return pairs.joinIntoString("  ");
}
} // namespace

Readout::Readout(LumentraceProcessor& p) : processor(&p)
{
    // The rounded corners leave part of the area unpainted, so the component behind has to be
    // drawn there.
    setOpaque(false);
    glass = asset("readout_glass");
    for (auto& c : cells)
        c.valueText = "--";
}

Readout::~Readout() = default;

void Readout::refresh()
{
    // Without a processor the cells keep what show last gave them.
    if (processor != nullptr)
        show(computeReadout(readoutInputs(*processor)));
}

void Readout::show(const ReadoutTexts& t)
{
    for (int i = 0; i < kReadoutCells; ++i)
        cells[i] = t.cells[i];
    sourceLine = t.sourceLine;
    genreLine = t.genreLine;
    streamingLine = t.streamingLine;
    equalLine = t.equalLine;
    repaint();
}

juce::Colour Readout::valueColour(const Cell& c)
{
    // The order of the tests decides: a missing or previous value is dim even if marked bad, and
    // bad beats out of zone. A true peak that is out of its zone but not bad keeps the normal
    // colour.
    if (!c.hasValue || c.previous)
        return ink::lcdDim;
    if (c.bad)
        return ink::cut;
    if (isOut(c))
        return isTruePeak(c) ? ink::lcd : ink::lcdAmber;
    return ink::lcd;
}

juce::Colour Readout::verdictColour(const Cell& c)
{
    // Follows the same order as valueColour, so a change to one belongs in the other too, or value
    // and verdict would disagree. The normal colour is at about 75 % here.
    if (!c.hasValue || c.previous)
        return ink::lcdDim;
    if (c.bad)
        return ink::cut;
    if (isOut(c))
        return isTruePeak(c) ? ink::lcd.withAlpha(static_cast<juce::uint8>(0xbf)) : ink::lcdAmber;
    return ink::lcd.withAlpha(static_cast<juce::uint8>(0xbf));
}

juce::Colour Readout::zoneColour(const Cell& c)
{
    return ink::lcd.withAlpha(static_cast<juce::uint8>(c.estimate ? 0x29 : 0x4c));
}

juce::Colour Readout::markColour(const Cell& c)
{
    // The mark is drawn over the target line, so where both fall on the same figure it takes the
    // target's colour instead of hiding it under the dim one.
    return (!std::isnan(c.target) && c.mark == c.target) ? ink::curve : ink::lcdDim;
}

float Readout::barX(const Cell& c, float v, float left, float innerW)
{
    float lo = 0.0f, hi = 0.0f;
    barEnds(c, lo, hi);
    // With ends of -13.18 and -6.82, a value of -10 lands in the middle of the bar. Values past an
    // end are held at that end.
    return left + innerW * std::clamp((v - lo) / (hi - lo), 0.0f, 1.0f);
}

int Readout::beyondBar(const Cell& c)
{
    float lo = 0.0f, hi = 0.0f;
    barEnds(c, lo, hi);
    // Uses the same ends as barX, so the arrow appears just where barX had to hold the value back.
    return c.value < lo ? -1 : (c.value > hi ? 1 : 0);
}

int Readout::cellAt(juce::Point<float> pos) const noexcept
{
    // Rows and columns match the hover patch and the cell positions in paintCell and must move
    // with them. A border between two cells belongs to the right one.
    if (!(pos.y >= 4.0f && pos.y < 64.0f))
        return -1;
    const float w = cellWidth();
    for (int i = 0; i < kReadoutCells; ++i)
        if (pos.x >= 8.0f + w * static_cast<float>(i) && pos.x < 8.0f + w * static_cast<float>(i + 1))
            return i;
    return -1;
}

void Readout::paintCell(juce::Graphics& g, int i)
{
    const Cell& c = cells[i];
    const float cellW = cellWidth();
    const float x = 8.0f + cellW * static_cast<float>(i);
    const float innerW = std::max(cellW - 16.0f, 0.0f);
    const float left = x + 8.0f;

    if (i > 0)
    {
        g.setColour(ink::grid);
        g.fillRect(x - 1.0f, 6.0f, 1.0f, 56.0f);
    }
    if (i == hovered)
    {
        g.setColour(ink::lcdAmber.withAlpha(static_cast<juce::uint8>(0x0f)));
        g.fillRect(x + 4.0f, 4.0f, innerW + 8.0f, 60.0f);
    }

    g.setColour(ink::lcdDim);
    g.setFont(helvetica("Bold", 8.8f));
    drawTracked(g, c.title, { left, 4.0f, innerW, 11.0f }, juce::Justification::centredLeft, 0.1f);

    const juce::Colour valueC = valueColour(c);
    const juce::Font valueFont = monoFont(17.0f);
    g.setColour(valueC);
    g.setFont(valueFont);
    g.drawText(c.valueText, juce::Rectangle<float>(left, 15.0f, innerW, 20.0f), juce::Justification::centredLeft, false);
    const float valueW = textWidth(valueFont, c.valueText);

    g.setColour(ink::lcdDim);
    g.setFont(monoFont(8.8f));
    // Remembers whether drawLines failed to fit the figures in two lines beside the value, for the
    // help in mouseMove.
    inputCut[i] = !drawLines(g, pairedFigures(c.inputText),
              juce::Rectangle<float>(left + valueW + 6.0f, 15.0f, std::max(innerW - valueW - 6.0f, 0.0f), 22.0f),
              juce::Justification::centredLeft, 2);

    // Scale bar.
    auto X = [&](float v) { return barX(c, v, left, innerW); };
    g.setColour(ink::grid);
    g.fillRect(left, 43.0f, innerW, 1.0f);
    g.setColour(ink::gridStrong);
    g.fillRect(X(c.scaleLo), 42.0f, X(c.scaleHi) - X(c.scaleLo), 3.0f);
    g.setColour(zoneColour(c));
    // At least one pixel wide, so a zone whose limits are equal still shows.
    g.fillRect(X(c.zoneLo), 40.0f, std::max(X(c.zoneHi) - X(c.zoneLo), 1.0f), 7.0f);
    if (!std::isnan(c.target))
    {
        g.setColour(ink::curve);
        g.fillRect(X(c.target) - 0.5f, 37.0f, 1.0f, 13.0f);
    }
    if (!std::isnan(c.mark))
    {
        g.setColour(markColour(c));
        g.fillRect(X(c.mark) - 0.5f, 37.0f, 1.0f, 13.0f);
    }
    if (!std::isnan(c.reference))
    {
        const float r = X(c.reference);
        juce::Path diamond;
        diamond.addQuadrilateral(r, 36.0f, r + 3.0f, 39.0f, r, 42.0f, r - 3.0f, 39.0f);
        g.setColour(ink::side);
        g.fillPath(diamond);
    }
    if (c.hasValue)
    {
        const float v = X(c.value);
        g.setColour(valueC);
        g.fillRect(v - 1.5f, 38.0f, 3.0f, 11.0f);
        if (const int s = beyondBar(c); s != 0)
        {
            const float sf = static_cast<float>(s);
            juce::Path tri;
            // The sign mirrors the triangle: for 1 its tip is 6 to the right of the marker, for -1
            // it is 6 to the left.
            tri.addTriangle(v + 6.0f * sf, 43.5f, v + sf, 39.0f, v + sf, 48.0f);
            g.fillPath(tri);
        }
    }

    g.setColour(verdictColour(c));
    g.setFont(helvetica("Medium", 9.4f));
    drawFitted(g, c.verdict + (c.estimate && c.hasValue && !c.previous ? " (est.)" : ""),
               juce::Rectangle<float>(left, 50.0f, innerW, 12.0f), juce::Justification::centredLeft);
}

void Readout::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    g.setColour(ink::screen);
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 5.0f);

    for (int i = 0; i < kReadoutCells; ++i)
        paintCell(g, i);

    g.setColour(ink::grid);
    g.fillRect(16.0f, h - 22.0f, w - 32.0f, 1.0f);

    const juce::String source = sourceLine + "   " + genreLine;
    const juce::Font sourceFont = monoFont(9.6f);
    // The right-hand text takes its width first and the left one gets the rest: at a width of 600
    // and tw of 200, that is 600 - 32 - 200 - 12 = 356.
    const float tw = std::min(textWidth(sourceFont, source) + 4.0f, w - 32.0f);
    // The colour hangs on the word in the text, so the wording of sourceLine must keep it.
    g.setColour(sourceLine.contains("VERIFIED") ? ink::lcd : ink::lcdAmber);
    g.setFont(sourceFont);
    g.drawText(source, juce::Rectangle<float>(w - 16.0f - tw, h - 19.0f, tw, 14.0f), juce::Justification::centredRight,
               false);

    const bool equal = equalLine.isNotEmpty();
    g.setColour(equal ? ink::lcdAmber : ink::lcd.withAlpha(static_cast<juce::uint8>(0xcc)));
    g.setFont(helvetica("Medium", 9.8f));
    drawFitted(g, equal ? equalLine : streamingLine,
               juce::Rectangle<float>(16.0f, h - 19.0f, std::max(w - 32.0f - tw - 12.0f, 0.0f), 14.0f),
               juce::Justification::centredLeft);

    // Drawn last, over the cells and the texts; without a usable image the readout appears without
    // it.
    if (glass.isValid() && glass.getWidth() >= 1 && glass.getHeight() >= 1)
        g.drawImageAt(glassCache.at(glass, getWidth(), getHeight()), 0, 0);
}

void Readout::mouseMove(const juce::MouseEvent& e)
{
    const int cell = cellAt(e.position);
    // Repaints only when the cell changes, while the help below is sent on every move and so picks
    // up figures that were refreshed meanwhile.
    if (cell != hovered)
    {
        hovered = cell;
        repaint();
    }
    if (!onHelp)
        return;
    if (cell < 0)
    {
        // Of the streaming line only the part after the first three spaces is used; without such a
        // gap nothing is added.
        onHelp("READOUT", sourceLine,
               "The master's levels against the genre's figures: large the master, small the input. "
                   + genreLine + ". " + streamingLine.fromFirstOccurrenceOf("   ", false, false));
        return;
    }
    const Cell& c = cells[cell];
    // Figures the cell had to cut short are read here whole.
    onHelp(c.title, c.valueText + (c.verdict.isNotEmpty() ? "  " + c.verdict : juce::String()),
           inputCut[cell] ? c.inputText + ". " + c.help : c.help);
}

void Readout::mouseExit(const juce::MouseEvent&)
{
    hovered = -1;
    repaint();
    if (onHelpEnd)
        onHelpEnd();
}

} // namespace lt::ui
