// The Sculptor page: the balance against the target's zone band by band, what
// it does to the mid and the side now, the action region (LOW to HIGH) and the
// focused element's bands; the option chips, three status lines and the
// column that explains the mode or the element and lists what was heard.

#include "ui/screen/Chip.h"
#include "ui/screen/ModulePages.h"
#include "ui/screen/Screen.h"

#include "ui/Look.h"

#include "analysis/Genres.h"
#include "engine/dsp/Sculptor.h"
#include "text/Quantities.h"

#include <algorithm>
#include <cmath>

namespace lt::ui
{
namespace
{
// The text goes through CharPointer_UTF8 because a plain char string given to juce::String is
// expected to be ASCII. It is built once, on the first call.
const juce::String& dot()
{
    static const juce::String s(juce::CharPointer_UTF8("\xc2\xb7"));
    return s;
}

// A row of captions and chips drawn from a pen that moves right with each
// item; each chip is recorded for the page's mouse handler.
struct PenRow
{
    float x = 0.0f, y = 0.0f;
    // Not owned, and without a null check in chip(), so it must point at a list before the first
    // chip is drawn.
    std::vector<Screen::Chip>* chips = nullptr;

    void caption(juce::Graphics& g, const juce::String& text)
    {
        const juce::Font font = helvetica("Bold", 8.6f);
        // The 0.688 is the extra space per letter, 0.08 of the 8.6 font height, and matches the
        // tracking passed to drawTracked() below. The last 6 pixels are the gap to the next item.
        const float w = textWidth(font, text) + 0.688f * static_cast<float>(text.length()) + 6.0f;
        g.setColour(ink::lcdDim);
        g.setFont(font);
        drawTracked(g, text, { x, y, w, 15.0f }, juce::Justification::centredLeft, 0.08f);
        x += w;
    }
    void chip(juce::Graphics& g, const juce::String& text, int group, int value, bool on, const juce::String& help)
    {
        const float w = optionChipWidth(text);
        const juce::Rectangle<float> area(x, y, w, 15.0f);
        drawChip(g, area, text, on);
        // The area stored is the one just drawn, so a click hits exactly what is seen. The group
        // and value stored here decide what sculptorMouse() sets on a press.
        chips->push_back({ area, group, value, help });
        x += w + 4.0f;
    }
};

// A signed one-decimal value: 0.0 under 0.05 in size, "+" above 0.
juce::String signedOne(float v)
{
    // Without this test a small value such as -0.03 would be written with a sign although it
    // rounds to zero.
    if (std::abs(v) < 0.05f)
        return "0.0";
    return (v > 0.0f ? "+" : "") + juce::String(v, 1);
}
} // namespace

// The first label belongs to the lower edge and the second to the upper, whichever parameter holds
// them. With sc.lo at 5000 and sc.hi at 200, the first joins the name of sc_hi to 200 Hz. Both ids
// must be in the parameter table, as the result of findSpec() is used directly.
std::array<juce::String, 2> sculptorHandleLabels(const lt::ScP& sc)
{
    const bool reversed = sc.lo > sc.hi;
    const float lo = std::min(sc.lo, sc.hi), hi = std::max(sc.lo, sc.hi);
    const char* const loKnob = reversed ? "sc_hi" : "sc_lo";
    const char* const hiKnob = reversed ? "sc_lo" : "sc_hi";
    return { juce::String(lt::findSpec(loKnob)->label) + " " + lt::formatHz(lo),
             juce::String(lt::findSpec(hiKnob)->label) + " " + lt::formatHz(hi) };
}

float sculptorHandleWidth(const juce::Font& font, const juce::String& label)
{
    return std::ceil(textWidth(font, label)) + 8.0f;
}

// The full height of the lower graph in dB: a maximum of 6 with an enhance of 3 gives 9. The
// clamps hold it between 1 and 18, so pageSculptor() can divide by it.
float sculptorScale(float maxDb, float enhance) noexcept
{
    return std::clamp(maxDb, 1.0f, 12.0f) + std::clamp(enhance, 0.0f, 6.0f);
}

juce::String sculptorLevelLabel(float v)
{
    if (std::abs(v) < 0.05f)
        return "0";
    // The value is rounded to one decimal first and then cut at the point, so 7.5 reads "+7" while
    // 7.96 becomes 8.0 and reads "+8".
    const juce::String s = juce::String(v, 1);
    return (v > 0.0f ? "+" : "") + s.upToFirstOccurrenceOf(".", false, false);
}

juce::String sculptorStatusOne(const lt::ScP& sc, bool on, int genre, bool noCurve, bool learning)
{
    juce::String t = sc.mode > 0 ? "CUT" : "SHAPE";
    t << " toward ";
    if (sc.target == 2)
        t << "the track's own long-term balance";
    else if (sc.target == 1)
        t << "the references";
    else
        t << lt::tonalSource(genre).words();
    if (noCurve)
        t << " (no " << (sc.target == 1 ? "reference" : "curve") << " yet: following the track)";
    // Learning is mentioned only while the module is on and the track's own balance is what it
    // follows, either by choice (target 2) or because there is no curve to use.
    if ((sc.target == 2 || noCurve) && on && learning)
        t << ", learning the balance";
    t << " " << dot() << " amount " << juce::roundToInt(sc.amount) << " %";
    // An amount of half a percent or less would round to 0 %, so the phrase is left out; the tone
    // below is treated the same way, by its size.
    if (sc.preeq > 0.5f)
        t << ", pre-EQ " << juce::roundToInt(sc.preeq) << " %";
    if (std::abs(sc.tone) > 0.5f)
        t << ", tone " << (sc.tone > 0.0f ? "brighter " : "darker ") << juce::roundToInt(std::abs(sc.tone)) << " %";
    return t;
}

juce::String sculptorStatusTwo(const lt::ScP& sc, bool on, const PageReadings& r)
{
    if (!on)
        return "Off. Switch it on in the CHAIN, or pick a preset or an element.";
    // Held between 1 and kNumBands, so a bandCount of 0 or one that is too large cannot lead the
    // loop outside the band tables.
    const int n = std::clamp(std::max(r.bandCount, 1), 1, lt::kNumBands);
    int strongest = -1;
    float best = 0.0f, p = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        // Each band is represented by the larger of its two gains in size, with its sign kept, and
        // mid wins a tie. A band with -1.2 mid and +2.0 side counts as +2.0 and, if it is the
        // strongest, is marked "(side)" below. Between equal bands the lower one stays.
        const float v = std::abs(r.gainMid[i]) >= std::abs(r.gainSide[i]) ? r.gainMid[i] : r.gainSide[i];
        if (strongest < 0 || std::abs(v) > best)
        {
            strongest = i;
            best = std::abs(v);
            p = v;
        }
    }
    juce::String t;
    if (strongest < 0 || std::abs(p) < 0.1f)
        t = "Resting: the mix is inside the target's zone.";
    else
    {
        t << "Now: " << lt::signedDbText(p) << " at " << lt::formatHz(lt::kBandHz[strongest]);
        if (std::abs(r.gainSide[strongest]) > std::abs(r.gainMid[strongest]))
            t << " (side)";
    }
    // The focus counts from 1, with 0 meaning no element, so the table is read at focus - 1.
    if (sc.focus >= 1 && sc.focus <= lt::kNumElements)
        t << "   " << dot() << "   " << lt::kElements[sc.focus - 1].code << " "
          << juce::roundToInt(r.activity * 100.0f) << " % active";
    return t;
}

juce::String sculptorStatusThree(const lt::ScP& sc)
{
    if (sc.lo > sc.hi)
        return "LOW is set above HIGH: SCULPTOR acts between the two, from " + lt::formatHz(sc.hi) + " to "
               + lt::formatHz(sc.lo) + ".";
    return "Drag LOW and HIGH across the screen for the action region. The keys under the knobs bring one element "
           "forward.";
}

juce::String sculptorHeard(const lt::ScCurve& c, bool mixMeasured)
{
    juce::StringArray lines;
    // The frequency shown is the lower end of the found range times 1.3: a range starting at 50 Hz
    // reads as 65 Hz.
    if (c.hint[0])
        lines.add("Kick: " + lt::formatHz(c.hintLo[0] * 1.3f) + " fundamental");
    if (c.hint[1])
        lines.add("Bass notes: " + lt::hzRangeText(c.hintLo[1], c.hintHi[1]));
    if (c.hint[2])
        lines.add("Lead: " + lt::hzRangeText(c.hintLo[2], c.hintHi[2]));
    // An empty list has two meanings, told apart by mixMeasured: the mix was measured and nothing
    // stood out, or there has been nothing to measure yet.
    if (lines.isEmpty())
        return mixMeasured ? "Nothing found in this mix: no steady kick, bass notes or lead stood out, so the "
                             "element bands are the usual ones."
                           : "Nothing yet: open the mix or LISTEN, and the element bands follow what is in it.";
    return lines.joinIntoString("\n");
}

// Lists the bands to draw for an element, one for each of its moves and in the same order; a focus
// outside the table gives none. The first is the element's own band, and pageSculptor() relies on
// that position for its stronger tint.
std::vector<SculptorBand> sculptorBands(int focus, const lt::ScCurve& c)
{
    std::vector<SculptorBand> out;
    if (focus < 1 || focus > lt::kNumElements)
        return out;
    const int e = focus - 1;
    const lt::Element& el = lt::kElements[e];
    for (int m = 0; m < el.moveCount; ++m)
    {
        const auto& mv = el.moves[m];
        // A positive weight is a lift; zero or less counts as a dip, which decides both the label
        // and the colour.
        SculptorBand b { mv.loHz, mv.hiHz, {}, mv.weight > 0.0f };
        // What was found in the mix replaces the range of the first move alone; the other moves
        // keep the table's frequencies.
        if (m == 0 && c.hint[e])
        {
            b.lo = c.hintLo[e];
            b.hi = c.hintHi[e];
        }
        b.label = m == 0 ? juce::String(el.code) : juce::String(b.lift ? "LIFT" : "DIP");
        // SIDE is added to any move on channel 2, but MID only after the first, so a first band on
        // the mid shows the plain element code.
        if (mv.channel == 2)
            b.label << " SIDE";
        else if (mv.channel == 1 && m != 0)
            b.label << " MID";
        out.push_back(b);
    }
    return out;
}

int sculptorBandAt(double hz) noexcept
{
    int best = 0;
    double bestD = 1e300;
    for (int b = 0; b < lt::kNumBands; ++b)
    {
        // The distance is measured in octaves, so it is even across the logarithmic plot. The
        // floor of 1e-9 keeps the division and the logarithm finite when hz is zero or negative,
        // and the answer is then band 0.
        const double d = std::abs(std::log2(lt::kBandHz[b] / std::max(hz, 1e-9)));
        // Within a millionth of an octave counts as a tie: the lower band wins.
        if (d < bestD - 1e-6)
        {
            best = b;
            bestD = d;
        }
    }
    return best;
}

juce::String sculptorBandHelp(const PageReadings& r, int b)
{
    return "balance " + signedOne(r.balance[b]) + " dB, target " + signedOne(r.target[b]) + " "
           + juce::String(juce::CharPointer_UTF8("\xc2\xb1")) + " " + juce::String(r.width[b], 1) + ", now "
           + signedOne(r.gainMid[b]) + " mid / " + signedOne(r.gainSide[b]) + " side";
}

// Besides painting, this records the geometry the pointer code needs: the chips are rebuilt here
// on each paint and sculptorMouse() tests against them. The drawing order matters, since the
// shading covers the grid and the element bands while the labels, handles and curves must stay
// above it.
void Screen::pageSculptor(juce::Graphics& g)
{
    const lt::ScP& sc = params.sc;
    const bool on = params.on[2];
    drawFrame(g, "SCULPTOR", juce::String(juce::CharPointer_UTF8("31 bands \xc2\xb7 minimum phase \xc2\xb7 no latency")));
    // The upper graph takes the top 60 % of the plot and the lower one the last 32 %, with 8 %
    // free between them. On a plot 200 pixels high that is 120, 64 and a gap of 16.
    sculptorTop = { plot.getX(), plot.getY(), plot.getWidth(), std::max(0.6f * plot.getHeight(), 0.0f) };
    sculptorBottom = { plot.getX(), plot.getY() + 0.68f * plot.getHeight(), plot.getWidth(),
                       std::max(plot.getHeight() - 0.68f * plot.getHeight(), 0.0f) };
    const auto& top = sculptorTop;
    const auto& bottom = sculptorBottom;
    const float R = sculptorScale(sc.max, sc.enhance);
    auto x = [&](double f) { return freqX(plot, f); };
    // The upper graph spans 24 dB either way, so +12 dB lies a quarter of its height above the
    // middle. The limit of 1.05 lets a large value pass the edge by a little instead of running
    // into the other graph.
    auto yT = [&](float v) { return top.getY() + top.getHeight() / 2.0f - std::clamp(v / 24.0f, -1.05f, 1.05f) * top.getHeight() / 2.0f; };
    auto yB = [&](float v) {
        return bottom.getY() + bottom.getHeight() / 2.0f
               - std::clamp(v / R, -1.05f, 1.05f) * bottom.getHeight() / 2.0f;
    };
    const int n = std::clamp(std::max(readings.bandCount, 1), 1, lt::kNumBands);

    // Frequency lines and labels, then the two graphs' level lines.
    g.setColour(ink::grid);
    for (int hz : { 30, 40, 60, 70, 80, 90, 300, 400, 600, 700, 800, 900, 3000, 4000, 6000, 7000, 8000, 9000 })
        g.fillRect(x(hz), plot.getY(), 1.0f, plot.getHeight());
    g.setFont(monoFont(9.6f));
    for (int hz : { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 })
    {
        g.setColour(ink::gridStrong);
        g.fillRect(x(hz), plot.getY(), 1.0f, plot.getHeight());
        g.setColour(ink::lcdDim);
        g.drawText(freqLabel(hz), juce::Rectangle<float>(x(hz) - 20.0f, plot.getBottom() + 4.0f, 40.0f, 12.0f),
                   juce::Justification::centred, false);
    }
    auto levelLine = [&](juce::Rectangle<float> area, float y, float v) {
        // The zero line is drawn stronger; the small tolerance avoids an exact comparison of
        // floats.
        g.setColour(std::abs(v) < 0.01f ? ink::gridStrong : ink::grid);
        g.fillRect(area.getX(), y, area.getWidth(), 1.0f);
        g.setColour(ink::lcdDim);
        g.drawText(sculptorLevelLabel(v), juce::Rectangle<float>(plot.getX() - 40.0f, y - 6.0f, 34.0f, 12.0f),
                   juce::Justification::centredRight, false);
    };
    for (float v : { -18.0f, -12.0f, -6.0f, 0.0f, 6.0f, 12.0f, 18.0f })
        levelLine(top, yT(v), v);
    // The lower graph's scale changes with the settings, so it is labelled at its two ends and at
    // zero instead of at fixed steps.
    for (float v : { -R, 0.0f, R })
        levelLine(bottom, yB(v), v);

    // The focused element's bands (the first where it was found in the mix),
    // drawn last to first.
    const lt::ScCurve& curve = params.scCurve;
    const auto bands = sculptorBands(sc.focus, curve);
    // Going backwards puts the element's own band, index 0, on top of the others, and it also gets
    // the stronger tint.
    for (int m = static_cast<int>(bands.size()) - 1; m >= 0; --m)
    {
        const SculptorBand& b = bands[static_cast<size_t>(m)];
        const juce::Colour base = b.lift ? ink::curve : ink::cut;
        g.setColour(base.withAlpha(static_cast<juce::uint8>(m == 0 ? 0x1a : 0x0f)));
        g.fillRect(x(b.lo), plot.getY(), x(b.hi) - x(b.lo), plot.getHeight());
    }

    // The action region and its handles. Each handle is labelled with the knob
    // that holds its edge, so with the edges reversed (LOW above HIGH) the
    // left handle reads HIGH.
    const float lo = std::min(sc.lo, sc.hi), hi = std::max(sc.lo, sc.hi);
    // The parts outside the action region are dimmed by laying the background colour over them,
    // which is why this comes after the grid and the bands.
    g.setColour(ink::screen.withAlpha(static_cast<juce::uint8>(0x8c)));
    g.fillRect(plot.getX(), plot.getY(), x(lo) - plot.getX(), plot.getHeight());
    g.fillRect(x(hi), plot.getY(), plot.getRight() - x(hi), plot.getHeight());
    const auto labels = sculptorHandleLabels(sc);
    const juce::Font handleFont = monoFont(8.8f);
    const float wLo = sculptorHandleWidth(handleFont, labels[0]), wHi = sculptorHandleWidth(handleFont, labels[1]);
    // Both labels lie inside the region, the left one starting at its line and the right one
    // ending at its own. If they do not fit side by side with 4 pixels between them, the right one
    // moves down by 15: two labels 60 wide need 124 pixels.
    const float drop = x(hi) - x(lo) >= wLo + wHi + 4.0f ? 0.0f : 15.0f;
    rangeBoxes[0] = { x(lo), plot.getY() - 1.0f, wLo, 13.0f };
    rangeBoxes[1] = { x(hi) - wHi, plot.getY() - 1.0f + drop, wHi, 13.0f };
    // The upper graph's caption: in the middle, or beside the handles' labels
    // where they would cover it (its own width, so it fits between them), or
    // under them when no place on its line is free.
    {
        const juce::Font captionFont = helvetica("Bold", 8.6f);
        const juce::String caption = "BALANCE AGAINST THE TARGET";
        // Measured with the same extra spacing of 0.08 that drawTracked() uses, as a plain width
        // would be too small and the overlap tests below would miss letters.
        const float w = std::ceil(textWidth(captionFont.withExtraKerningFactor(0.08f), caption)) + 4.0f;
        const juce::Rectangle<float> middle(top.getCentreX() - w / 2.0f, top.getY() + 2.0f, w, 11.0f);
        // The middle of the free space between the two handle labels, used as the last choice on
        // each height.
        const float between = (rangeBoxes[0].getRight() + std::min(rangeBoxes[1].getX(), plot.getRight())) / 2.0f;
        juce::Rectangle<float> at = middle;
        bool found = false;
        // Four places are tried on the caption's own line and then again 30 pixels lower, which is
        // below a right label that was moved down: that one ends 27 pixels under the plot's top,
        // and the caption then starts at 32.
        for (const float down : { 0.0f, 30.0f })
            for (const auto& place : { middle, middle.withX(top.getX() + 6.0f), middle.withRightX(top.getRight() - 6.0f),
                                       middle.withCentre({ between, middle.getCentreY() }) })
            {
                const auto r = place.translated(0.0f, down);
                // The first place that lies inside the upper graph and touches neither label is
                // kept; the found flag makes the remaining rounds do nothing. If none fits, the
                // caption stays in the middle.
                if (found || !top.contains(r) || r.intersects(rangeBoxes[0]) || r.intersects(rangeBoxes[1]))
                    continue;
                at = r;
                found = true;
            }
        g.setColour(ink::lcdDim);
        g.setFont(captionFont);
        drawTracked(g, caption, at, juce::Justification::centred, 0.08f);
        // The lower graph's caption, like this one over the shading: it names
        // the graph, not a place outside the action region.
        drawTracked(g, "WHAT IT DOES NOW", { bottom.getX() + 6.0f, bottom.getY() + 1.0f, 200.0f, 11.0f },
                    juce::Justification::centredLeft, 0.08f);
    }
    // The element bands' labels, over the shading and the lines: in their
    // band's colour on a plate of the background, stacked where two meet.
    {
        const juce::Font labelFont = helvetica("Bold", 8.4f);
        g.setFont(labelFont);
        std::vector<juce::Rectangle<float>> placed;
        for (size_t m = 0; m < bands.size(); ++m)
        {
            const SculptorBand& b = bands[m];
            const float w = std::ceil(textWidth(labelFont, b.label)) + 6.0f;
            // Each label starts centred on its band, just above the lower edge of the upper graph.
            juce::Rectangle<float> r((x(b.lo) + x(b.hi)) / 2.0f - w / 2.0f, plot.getY() + top.getHeight() - 14.0f, w,
                                     12.0f);
            // A label that meets an earlier one is put 13 pixels above it, its own height of 12
            // plus 1. The search then runs again, because the new place may touch another label.
            // Every move goes upwards, so the loop comes to an end.
            for (bool moved = true; moved;)
            {
                moved = false;
                for (const auto& other : placed)
                    if (other.intersects(r))
                    {
                        r.setY(other.getY() - 13.0f);
                        moved = true;
                    }
            }
            placed.push_back(r);
            g.setColour(ink::screen.withAlpha(static_cast<juce::uint8>(0xd9)));
            g.fillRoundedRectangle(r, 2.0f);
            g.setColour(b.lift ? ink::curve : ink::cut);
            g.drawText(b.label, r, juce::Justification::centred, false);
        }
    }
    for (int which = 0; which < 2; ++which)
    {
        // The line runs from the plot's top to its bottom, but not through its own label.
        const juce::Rectangle<float> box = rangeBoxes[which];
        const float lineX = which == 0 ? x(lo) : x(hi);
        // The handle being dragged is amber. rangeHandle uses the same numbers as this loop, 0 for
        // the lower edge and 1 for the upper.
        const juce::Colour c = rangeHandle == which ? ink::lcdAmber : ink::lcd.withAlpha(static_cast<juce::uint8>(0x99));
        g.setColour(c);
        // The line is drawn in two pieces, above and below the label. The max turns a piece of
        // negative height into an empty one, as happens above the left label, which starts 1 pixel
        // over the plot's top.
        g.fillRect(lineX - 0.5f, plot.getY(), 1.0f, std::max(box.getY() - plot.getY(), 0.0f));
        g.fillRect(lineX - 0.5f, box.getBottom(), 1.0f, std::max(plot.getBottom() - box.getBottom(), 0.0f));
        g.fillRoundedRectangle(box, 2.0f);
        g.setColour(ink::screen);
        g.setFont(handleFont);
        g.drawText(labels[which], box, juce::Justification::centred, false);
    }

    // The upper graph's curves.
    if (n > 1)
    {
        // Builds a line over the bands from 1 to n - 1; band 0 is left out of these curves but
        // still has its bars in the lower graph. That is why at least two bands are needed here.
        auto pathOf = [&](auto value) {
            juce::Path p;
            for (int j = 1; j < n; ++j)
            {
                const juce::Point<float> pt(x(lt::kBandHz[j]), yT(value(j)));
                if (j == 1)
                    p.startNewSubPath(pt);
                else
                    p.lineTo(pt);
            }
            return p;
        };
        // The zone is one closed shape: its upper edge, target plus width, runs from left to
        // right, then its lower edge, target minus width, comes back from right to left. Going the
        // same way twice would make the outline cross itself.
        juce::Path zone = pathOf([&](int j) { return readings.target[j] + readings.width[j]; });
        for (int j = n - 1; j >= 1; --j)
            zone.lineTo(x(lt::kBandHz[j]), yT(readings.target[j] - readings.width[j]));
        zone.closeSubPath();
        g.setColour(ink::lcd.withAlpha(static_cast<juce::uint8>(0x12)));
        g.fillPath(zone);
        g.setColour(ink::lcd.withAlpha(static_cast<juce::uint8>(0x80)));
        g.strokePath(pathOf([&](int j) { return readings.target[j]; }), juce::PathStrokeType(1.2f));
        juce::Path dashed;
        const float dashes[2] = { 3.0f, 3.0f };
        // createDashedStroke() writes the outline of the dashes into the path, so the result is
        // filled below and not stroked.
        juce::PathStrokeType(1.0f).createDashedStroke(dashed, pathOf([&](int j) { return readings.longTermBalance[j]; }),
                                                      dashes, 2);
        g.setColour(ink::traceDim);
        g.fillPath(dashed);
        if (on)
        {
            g.setColour(ink::trace.withAlpha(static_cast<juce::uint8>(0xe6)));
            g.strokePath(pathOf([&](int j) { return readings.balance[j]; }), juce::PathStrokeType(1.4f));
        }
    }

    // The gain bars of the lower graph.
    const float barW = std::max(0.3f * plot.getWidth() * std::log10(25.0f / 20.0f) / 3.0f, 2.0f);
    const float y0 = yB(0.0f);
    for (int i = 0; i < n; ++i)
    {
        const float bx = x(lt::kBandHz[i]);
        const float gm = on ? readings.gainMid[i] : 0.0f, gs = on ? readings.gainSide[i] : 0.0f;
        auto bar = [&](float gain, juce::Colour c, float left) {
            // A gain under 0.05 dB is drawn faint, and the bar is at least 1 pixel high, so a
            // resting band still shows where it is.
            g.setColour(c.withAlpha(static_cast<juce::uint8>(std::abs(gain) >= 0.05f ? 0xd9 : 0x40)));
            g.fillRect(left, std::min(y0, yB(gain)), barW, std::max(std::abs(yB(gain) - y0), 1.0f));
        };
        // The mid bar lies left of the band's frequency and the side bar right of it, with a tenth
        // of a bar's width between them.
        bar(gm, ink::curve, bx - 1.05f * barW);
        bar(gs, ink::side, bx + 0.05f * barW);
    }

    // Chips and status lines.
    chips.clear();
    PenRow row { strip.getX(), strip.getY() + 2.0f, &chips };
    const juce::String pm(juce::CharPointer_UTF8("\xc2\xb1"));
    row.caption(g, "PROCESS");
    row.chip(g, "ALL", 1, 0, sc.process == 0, "Follows everything, hits and held sound alike.");
    row.chip(g, "SUSTAIN", 1, 1, sc.process == 1,
             "Follows the held sound and ignores the hits: the drums pass untouched (mud, boomy notes, pads).");
    row.chip(g, "HITS", 1, 2, sc.process == 2,
             "Acts only on the hits, and only cuts: sharp hats, claps and transient harshness.");
    row.x += 8.0f;
    row.caption(g, "CHANNEL");
    row.chip(g, "STEREO", 2, 0, sc.ms == 0, "Changes mid and side together.");
    row.chip(g, "MID", 2, 1, sc.ms == 1, "Changes the centre only (kick, bass, lead, vocal).");
    row.chip(g, "SIDE", 2, 2, sc.ms == 2, "Changes the side only (pads, reverbs, wide hats).");
    row.x = strip.getX();
    row.y += 20.0f;
    row.caption(g, "RANGE");
    // A chip is lit when the setting is within half a dB of it, so 6.4 lights the 6 and 7.5 lights
    // none.
    for (int v : { 3, 6, 9, 12 })
        row.chip(g, pm + juce::String(v), 3, v, std::abs(sc.max - static_cast<float>(v)) < 0.5f,
                 "The most it may cut (lifts are held to half of it).");
    row.x += 8.0f;
    row.caption(g, "LISTEN");
    row.chip(g, "DELTA", 4, 1, readings.sculptorListen == 1,
             "Plays only what SCULPTOR adds and removes. Monitoring only, never printed.");
    row.chip(g, "SOLO", 4, 2, readings.sculptorListen == 2,
             "Plays the action region (LOW to HIGH) alone, after SCULPTOR. Monitoring only.");
    float y = row.y + 22.0f;

    g.setColour(ink::lcd.withAlpha(static_cast<juce::uint8>(0xd9)));
    g.setFont(helvetica("Medium", 10.0f));
    drawFitted(g, sculptorStatusOne(sc, on, readings.genre, readings.noCurve, readings.learning),
               juce::Rectangle<float>(strip.getX(), y, strip.getWidth(), 13.0f), juce::Justification::centredLeft);
    y += 14.0f;
    g.setColour(on ? ink::curve : ink::lcdDim);
    drawFitted(g, sculptorStatusTwo(sc, on, readings), juce::Rectangle<float>(strip.getX(), y, strip.getWidth(), 13.0f),
               juce::Justification::centredLeft);
    y += 14.0f;
    g.setColour(ink::lcdDim);
    g.setFont(helvetica("Medium", 9.4f));
    drawFitted(g, sculptorStatusThree(sc),
               juce::Rectangle<float>(strip.getX(), y, strip.getWidth(), 12.0f), juce::Justification::centredLeft);

    // The column.
    float top0 = column.getY(), h = column.getHeight();
    auto paragraph = [&](const juce::String& text, const juce::Font& font, juce::Colour colour) {
        const juce::TextLayout layout = layoutText(text, font, colour, column.getWidth());
        // A paragraph that does not fit is skipped whole and moves nothing, so a shorter one after
        // it may still find room.
        if (top0 + layout.getHeight() > column.getBottom())
            return;
        layout.draw(g, { column.getX(), top0, column.getWidth(), layout.getHeight() });
        const float step = std::min(h, layout.getHeight() + 6.0f);
        top0 += step;
        h -= step;
    };
    // Without a focused element the column explains the mode; with one it shows the element's
    // name, its strength and its description.
    if (sc.focus < 1 || sc.focus > lt::kNumElements)
        paragraph(sc.mode == 1 ? "CUT takes away only: the moments a band rises over its neighbours (SENSITIVITY) or "
                                 "over the target's zone."
                               : "SHAPE pulls the balance back into the target's zone as the music moves: cuts what "
                                 "rises over it, lifts what drops under it.",
                  helvetica("Medium", 10.2f), ink::lcd.withAlpha(static_cast<juce::uint8>(0xd9)));
    else
    {
        const lt::Element& el = lt::kElements[sc.focus - 1];
        paragraph("FOCUS: " + juce::String(el.name).toUpperCase() + "  " + valueText("sc_enhance", sc.enhance),
                  helvetica("Bold", 10.4f), ink::curve);
        paragraph(el.description, helvetica("Medium", 10.2f), ink::lcd.withAlpha(static_cast<juce::uint8>(0xd9)));
    }
    {
        const float step = std::min(h, 2.0f);
        top0 += step;
        h -= step;
    }
    // The heading takes 13 pixels, or what is left if that is less.
    const float c = std::min(h, 13.0f);
    g.setColour(ink::lcdDim);
    g.setFont(helvetica("Bold", 9.4f));
    drawTracked(g, "HEARD IN THIS MIX", { column.getX(), top0, column.getWidth(), c }, juce::Justification::centredLeft,
                0.1f);
    {
        const float step = c + std::min(h - c, 2.0f);
        top0 += step;
        h -= step;
    }
    paragraph(sculptorHeard(curve, analysis.valid), monoFont(9.4f), ink::lcd.withAlpha(static_cast<juce::uint8>(0xcc)));
    // The notes get whatever height the paragraphs above have left, which can be zero.
    drawNotes(g, { column.getX(), top0, column.getWidth(), h }, 2);
}

} // namespace lt::ui
