// The analysis page: the map of the mix over time (seven rows, loud sections
// shaded), its loudness, the report's summary and notes, the genres it sounds
// closest to, the finder's options and the list of problems; and its mouse.

#include "ui/screen/AnalysisPage.h"

#include "ui/Look.h"
#include "ui/screen/ProcessorFeed.h"
#include "ui/screen/Screen.h"

#include "analysis/Genres.h"
#include "text/Quantities.h"

#include <algorithm>
#include <cmath>

namespace lt::ui
{

// Any value that fails the 0.2 test, NaN included, gives the transparent colour, which
// pageAnalysis skips by testing for alpha 0.
juce::Colour mapCellColour(float v)
{
    if (!(v >= 0.2f))
        return juce::Colours::transparentBlack;
    // The opacity has two slopes with a step at 0.5: just under it the formula nears 0.24, at 0.5
    // it gives 0.35, and at 0.75, where the colour turns red, it gives 0.65.
    float a = v < 0.5f ? (v - 0.2f) * 0.8f : 0.35f + (v - 0.5f) * 1.2f;
    // The lower limit keeps weak cells visible: 0.2 would come out as 0, so values from 0.2 up to
    // 0.35 share an opacity of 0.12. A value of 1 reaches 0.95, and higher ones stay there.
    a = std::clamp(a, 0.12f, 0.95f);
    const juce::Colour c = v >= 0.75f ? ink::cut : ink::lcdAmber;
    return c.withAlpha(static_cast<juce::uint8>(std::lround(a * 255.0f)));
}

// Scales column edges to seconds and takes the peak in between. The result has one entry per
// requested column even for an empty timeline or a bad row, so the caller can index it without
// checking.
std::vector<float> mapColumns(const std::vector<std::array<float, lt::MapRow::count>>& timeline, int row,
                              int columns)
{
    std::vector<float> out(static_cast<size_t>(std::max(columns, 0)), 0.0f);
    const int S = static_cast<int>(timeline.size());
    if (S == 0 || row < 0 || row >= lt::MapRow::count || columns <= 0)
        return out;
    const float w = static_cast<float>(columns);
    for (int j = 0; j < columns; ++j)
    {
        const int s0 = static_cast<int>(static_cast<float>(j) / w * static_cast<float>(S));
        // The end is at least one second past the start, so a short track repeats seconds instead
        // of leaving gaps: with 10 seconds over 470 columns, column 0 would cover 0 to 0 and is
        // widened to 0 to 1. With 940 seconds it covers 0 and 1. The outer limit S keeps the reads
        // inside the timeline.
        const int s1 = std::min(std::max(static_cast<int>(static_cast<float>(j + 1) / w * static_cast<float>(S)), s0 + 1), S);
        float v = 0.0f;
        for (int s = s0; s < s1; ++s)
        {
            const float x = timeline[static_cast<size_t>(s)][static_cast<size_t>(row)];
            // Starting from 0 and comparing with > means negative and NaN values leave the column
            // at 0.
            if (x > v)
                v = x;
        }
        out[static_cast<size_t>(j)] = v;
    }
    return out;
}

int mapTimeStep(int seconds)
{
    return seconds < 241 ? 30 : (seconds < 601 ? 60 : 120);
}

// Steps from 0 while the mark is not past the end: 250 seconds use a step of 60 and give 0, 60,
// 120, 180 and 240. A length of 0 gives the single mark 0, a negative one gives none.
std::vector<int> mapTimeMarks(int seconds)
{
    std::vector<int> marks;
    const int step = mapTimeStep(seconds);
    for (int t = 0; static_cast<float>(t) <= static_cast<float>(seconds) + 0.1f; t += step)
        marks.push_back(t);
    return marks;
}

// Walks the problems in report order and returns an index into report.problems, the same numbering
// that selectedProblem and the list's hit areas use.
int mapPick(const lt::ProblemReport& report, int row, float t)
{
    int best = -1;
    for (size_t k = 0; k < report.problems.size(); ++k)
    {
        const lt::Problem& p = report.problems[k];
        if (p.row != row)
            continue;
        // A problem without spans counts as present for the whole track, so it qualifies at any
        // time. With spans, one is enough: a span from 10 to 12 answers clicks from 8 to 14
        // seconds.
        bool qualifies = p.spans.empty();
        for (const lt::Span& s : p.spans)
            qualifies = qualifies || (s.start - 2.0f <= t && t <= s.end + 2.0f);
        // Testing best < 0 first matters, because the comparison after it would otherwise index
        // the list with -1.
        if (qualifies && (best < 0 || p.score > report.problems[static_cast<size_t>(best)].score))
            best = static_cast<int>(k);
    }
    return best;
}

float scrollToShow(float offset, float contentHeight, float listHeight)
{
    const float b = offset - 10.0f;
    if (b < 0.0f)
        return 0.0f;
    // With an offset of 200, content of 500 and a list of 436, the wanted scroll of 190 is cut to
    // 64, the last position that still fills the list. Content shorter than the list gives 0.
    return std::min(b, std::max(contentHeight - listHeight, 0.0f));
}

namespace
{
// Takes opacity as 0 to 255. The cast selects JUCE's byte overload of withAlpha; the float
// overload expects 0 to 1. Values outside a byte would wrap, so callers must keep within it.
juce::Colour alpha(juce::Colour c, int a)
{
    return c.withAlpha(static_cast<juce::uint8>(a));
}

const juce::String& dot()
{
    // The separator is beyond ASCII, so its bytes are passed explicitly as UTF-8. The static
    // string is built on the first call and shared afterwards.
    static const juce::String s(juce::CharPointer_UTF8(" \xc2\xb7 "));
    return s;
}

const juce::String& wideDot()
{
    static const juce::String s(juce::CharPointer_UTF8("  \xc2\xb7  "));
    return s;
}

// A paragraph drawn at (x, y); returns its height.
float paragraph(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour, float x,
                float y, float width)
{
    const juce::TextLayout layout = layoutText(text, font, colour, width);
    layout.draw(g, { x, y, width, layout.getHeight() });
    return layout.getHeight();
}

// One option key: its label, the option group it sets, the value it stands for and its hover help.
// Group 5 is the sensitivity and group 6 the playback context; analysisMouse tells them apart by
// testing for 5.
struct ChipRow
{
    const char* text;
    int group;
    int value;
    const char* help;
};

// The row drawing code reads exactly three entries from this table and from the next one, so
// adding or removing a key means changing that loop too.
const ChipRow kSensitivityChips[] = {
    { "GENTLE", 5, 0, "Only what lies well past the genre's outer edge (its 90th percentile)." },
    { "NORMAL", 5, 1, "What lies past the genre's outer edge (its 90th percentile)." },
    { "PICKY", 5, 2, "Anything past the genre's typical middle half: for a final polish." },
};
const ChipRow kPlayedOnChips[] = {
    { "CLUB + STREAMING", 6, 0, "Judged for both: the low end and mono for clubs, the top end for headphones." },
    { "CLUB SYSTEM", 6, 1, "A big system: the low end, the kick and mono count more, the top end a little less." },
    { "HEADPHONES", 6, 2,
      "Headphones, phones and streaming: harshness and the top end count more, the sub less." },
};

} // namespace

// Draws the key only. The caller decides where it goes and stores the same rectangle in
// openMixFileArea, which makes it clickable.
void Screen::drawOpenMixKey(juce::Graphics& g, juce::Rectangle<float> k)
{
    g.setColour(alpha(ink::lcdAmber, 0x1f));
    g.fillRoundedRectangle(k, 3.0f);
    g.setColour(alpha(ink::lcdAmber, 0xcc));
    // The half pixel inset keeps the 1 px outline inside the filled shape.
    g.drawRoundedRectangle(k.getX() + 0.5f, k.getY() + 0.5f, k.getWidth() - 1.0f, k.getHeight() - 1.0f, 3.0f, 1.0f);
    g.setColour(ink::lcdAmber);
    g.setFont(helvetica("Bold", 10.4f));
    drawTracked(g, "OPEN THE MIX FILE...", k, juce::Justification::centred, 0.08f);
}

// Paints the page and, as it goes, records what analysisMouse needs: the map, list and key
// rectangles, the chips, one hit entry per listed problem and the content height. Mouse handling
// therefore works on the layout of the last paint, so anything moved here moves its click area
// too.
void Screen::pageAnalysis(juce::Graphics& g)
{
    const FinderOptions options = processor != nullptr ? finderOptions(*processor) : FinderOptions {};
    const lt::SolveSettings settings = processor != nullptr ? settingsOf(*processor) : lt::SolveSettings {};
    // Genre and style index name tables below, so out of range settings are pulled to the nearest
    // valid entry first.
    const int genre = std::clamp(settings.genre, 0, lt::kNumGenres - 1);
    const int style = std::clamp(settings.style, 0, lt::kNumStyles - 1);
    const juce::String genreName = lt::kGenreNames[genre];
    const lt::FigureSource judgedBy = lt::finderSource(genre);

    drawFrame(g, "ANALYSIS", genreName + dot() + lt::kStyleNames[style] + dot() + "judged against "
                                 + (judgedBy.released ? juce::String("released music") : juce::String("its estimate")));

    g.setColour(ink::screen);
    g.fillRect(column.getX() - 15.0f, column.getY(), 2.0f, column.getHeight());
    mapArea = { 98.0f, 34.0f, 470.0f, 133.0f };
    loudnessArea = { 98.0f, 185.0f, 470.0f, 40.0f };
    analysisListArea = { 590.0f, 30.0f, 300.0f, 436.0f };
    const auto map = mapArea, loud = loudnessArea, list = analysisListArea;
    g.setColour(ink::grid);
    g.fillRect(list.getX() - 8.0f, list.getY(), 1.0f, list.getHeight());

    // The hit areas are rebuilt on each paint. Without clearing, old entries would pile up and
    // answer clicks where nothing is drawn; the empty rectangle contains no point, so the open key
    // is off until it is drawn below.
    chips.clear();
    probHits.clear();
    openMixFileArea = {};

    const int S = static_cast<int>(problems.timeline.size());
    // At least 1, so that the time mapping does not divide by zero when there is no timeline.
    const float N = static_cast<float>(std::max(S, 1));
    // Maps seconds since the start of the timeline to an x inside the map, holding times beyond
    // either end at its edges. With 235 seconds, a second is 2 px wide and 100 s lands at 98 + 200
    // = 298.
    auto tx = [&](float t) { return map.getX() + map.getWidth() * std::clamp(t / N, 0.0f, 1.0f); };
    const bool report = problems.valid && S > 0;
    // The count is limited to the capacity of the per cell arrays, since the loops below index
    // them with it.
    const int cells = std::clamp(static_cast<int>(analysis.cellCount), 0, lt::Analysis::kMaxCells);

    if (report)
    {
        // Loud sections.
        g.setColour(alpha(ink::lcd, 0x09));
        for (int i = 0; i < cells; ++i)
            if (analysis.cellClass[i] == 2)
            {
                const float x0 = tx(static_cast<float>(i) * analysis.cellSeconds);
                // The right edge is the start of the next cell, so neighbouring loud cells join
                // without a gap. The minimum width of 1 px below keeps a cell visible on very long
                // tracks.
                const float x1 = tx(static_cast<float>(i + 1) * analysis.cellSeconds);
                g.fillRect(x0, map.getY(), std::max(x1 - x0, 1.0f), map.getHeight());
            }

        // The seven rows.
        const float h7 = map.getHeight() / 7.0f;
        // One column per pixel: the map is 470 wide, so each value becomes a strip 1 px wide. Rows
        // are 133 / 7 = 19 px high, and the strips are 15 px after a 2 px margin above and below.
        const int columns = static_cast<int>(map.getWidth());
        for (int r = 0; r < lt::MapRow::count; ++r)
        {
            const float yr = map.getY() + static_cast<float>(r) * h7;
            g.setColour(ink::lcdDim);
            g.setFont(helvetica("Bold", 8.4f));
            drawTracked(g, kMapRowNames[r], { 14.0f, yr, 78.0f, h7 }, juce::Justification::centredLeft, 0.06f);
            g.setColour(ink::grid);
            g.fillRect(map.getX(), yr + h7 - 1.0f, map.getWidth(), 1.0f);
            const auto values = mapColumns(problems.timeline, r, columns);
            for (int j = 0; j < columns; ++j)
            {
                const juce::Colour c = mapCellColour(values[static_cast<size_t>(j)]);
                if (c.getAlpha() == 0)
                    continue;
                g.setColour(c);
                g.fillRect(map.getX() + static_cast<float>(j), yr + 2.0f, 1.0f, h7 - 4.0f);
            }
        }

        // The selected problem's times.
        if (selectedProblem >= 0 && selectedProblem < static_cast<int>(problems.problems.size()))
        {
            const lt::Problem& p = problems.problems[static_cast<size_t>(selectedProblem)];
            if (p.row >= 0 && p.row < lt::MapRow::count)
            {
                const float yr = map.getY() + static_cast<float>(p.row) * h7;
                // No spans means the problem applies to the whole track, so the full row is
                // outlined, just as mapPick accepts a click anywhere in that row.
                if (p.spans.empty())
                {
                    g.setColour(ink::lcdAmber);
                    g.drawRect(juce::Rectangle<float>(map.getX(), yr, map.getWidth(), h7), 1.4f);
                }
                for (const lt::Span& s : p.spans)
                {
                    const float x0 = tx(s.start);
                    // Spans narrower than 2 px are widened to stay visible.
                    const float w = std::max(tx(s.end), x0 + 2.0f) - x0;
                    g.setColour(ink::lcdAmber);
                    g.drawRect(juce::Rectangle<float>(x0, yr, w, h7), 1.4f);
                    g.setColour(alpha(ink::lcdAmber, 0x1a));
                    // The tint runs from the top of the map to the bottom of the loudness strip,
                    // so the same moment can be read in both.
                    g.fillRect(x0, map.getY(), w, loud.getBottom() - map.getY());
                }
            }
        }

        // Time axis, labelled in song time (a capture that began mid-song).
        g.setColour(ink::lcdDim);
        g.setFont(monoFont(9.0f));
        // Marks are placed by timeline second and labelled with the song start added: with a start
        // of 60, the mark at 30 is labelled as 90 seconds.
        for (const int t : mapTimeMarks(S))
            g.drawText(lt::timeText(static_cast<float>(t) + settings.songStart),
                       juce::Rectangle<float>(tx(static_cast<float>(t)) - 20.0f, map.getBottom() + 3.0f, 40.0f, 11.0f),
                       juce::Justification::centred, false);

        // Loudness.
        g.setColour(ink::lcdDim);
        g.setFont(helvetica("Bold", 8.4f));
        drawTracked(g, "LOUDNESS", { 14.0f, loud.getY(), 78.0f, 12.0f }, juce::Justification::centredLeft, 0.06f);
        g.setColour(ink::grid);
        g.drawRect(loud, 1.0f);
        if (cells >= 1)
        {
            // The starting values are deliberately the wrong way round so that the first cell
            // above -70 replaces hi. Quieter cells are left out of the range but are still drawn,
            // held at the floor.
            float lo = 0.0f, hi = -100.0f;
            for (int k = 0; k < cells; ++k)
                if (analysis.cellLoudness[k] > -70.0f)
                {
                    lo = std::min(lo, analysis.cellLoudness[k]);
                    hi = std::max(hi, analysis.cellLoudness[k]);
                }
            // The strip shows at most 30 below the loudest cell: with cells from -50 to -8 the
            // floor is -38, and anything under it runs along the bottom.
            const float floor = std::max(lo, hi - 30.0f);
            hi = std::max(hi, floor); // nothing above -70: every cell on the floor
            juce::Path line;
            for (int k = 0; k < cells; ++k)
            {
                const float v = std::min(std::max(analysis.cellLoudness[k], floor), hi);
                // Each value is placed at the middle of its cell, hence the added half.
                const float x = tx((static_cast<float>(k) + 0.5f) * analysis.cellSeconds);
                const float y = loud.getBottom() - 2.0f
                                - (loud.getHeight() - 4.0f) * (v - floor) / std::max(hi - floor, 1.0f);
                if (k == 0)
                    line.startNewSubPath(x, y);
                else
                    line.lineTo(x, y);
            }
            g.setColour(alpha(ink::trace, 0xcc));
            g.strokePath(line, juce::PathStrokeType(1.2f));
        }

        // Summary and notes.
        float y = loud.getBottom() + 12.0f;
        y += paragraph(g, problems.summary, helvetica("Bold", 10.6f), ink::lcd, 14.0f, y, 560.0f) + 6.0f;
        const juce::Font noteFont = helvetica("Medium", 9.6f);
        for (const auto& note : problems.notes)
        {
            const juce::TextLayout layout = layoutText(note, noteFont, ink::lcdDim, 560.0f);
            // Each note is measured before it is drawn, and the first that would pass 372 ends the
            // list, because the genre line starts at 378. Later notes are dropped even if they are
            // shorter.
            if (y + layout.getHeight() > 372.0f)
                break;
            layout.draw(g, { 14.0f, y, 560.0f, layout.getHeight() });
            y += layout.getHeight() + 3.0f;
        }

        // Closest genres.
        g.setColour(ink::lcdDim);
        g.setFont(helvetica("Bold", 8.4f));
        drawTracked(g, "SOUNDS CLOSEST TO", { 14.0f, 378.0f, 160.0f, 12.0f }, juce::Justification::centredLeft,
                    0.08f);
        float x = 134.0f;
        const juce::Font mono9 = monoFont(9.0f);
        for (int k = 0; k < lt::kNumGenres; ++k)
        {
            const float match = problems.genreMatch[k];
            // Written as a negated test so that NaN is skipped along with zero and negative
            // matches.
            if (!(match > 0.0f))
                continue;
            const juce::String text = juce::String(lt::kGenreNames[k]) + " " + lt::percentText(match);
            const float w = textWidth(mono9, text) + 10.0f;
            // The genres not picked fade with their match, never under 4.5 : 1.
            const juce::Colour c = k == genre ? ink::lcdAmber
                                              : alpha(ink::lcd, static_cast<int>(std::lround(
                                                                    std::clamp(0.6f + 0.4f * match, 0.0f, 1.0f) * 255.0f)));
            g.setColour(c);
            g.setFont(mono9);
            g.drawText(text, juce::Rectangle<float>(x, 378.0f, w, 12.0f), juce::Justification::centredLeft, false);
            // The bar under the name is as long as the match: a match of 1 spans the entry less 8
            // px, 0.5 half of that.
            g.fillRect(x, 390.0f, match * (w - 8.0f), 2.0f);
            x += w + 4.0f;
        }
    }
    else
    {
        // Without a usable report the page explains why, testing in this order: work in progress
        // with its percentage, a mix that was measured but has to be opened or played again, and
        // nothing measured yet.
        const int stage = processor != nullptr ? workStageOf(*processor) : 0;
        const bool measured = processor != nullptr && mixMeasured(*processor);
        juce::String text;
        if (stage != 0)
            text = "Measuring the track: the held and hit parts of the centre and the side, second by second... "
                   + juce::String(static_cast<int>(std::lround((processor != nullptr ? progressOf(*processor) : 0.0f)
                                                               * 100.0f)))
                   + " %";
        else if (measured)
            text = "The analysis needs the track itself: open the mix again (the window under LISTEN), or LISTEN and "
                   "play it, and it runs on the whole track.";
        else
            text = "Open the exported mix (the window under LISTEN), drop it on the screen, or LISTEN and play the "
                   "track. The analysis then splits it into what is held and what hits, in the centre and in the "
                   "side, every second, and judges each part against "
                   + judgedBy.words() + ": mud, masking, harshness, dynamics, stereo.";
        const float h = paragraph(g, text, helvetica("Medium", 11.4f), alpha(ink::lcd, 0xd9), 14.0f, 60.0f, 540.0f);
        // The open key is offered only in the last of the three cases. In the others
        // openMixFileArea stays empty, so analysisMouse finds nothing to click there.
        if (stage == 0 && !measured)
        {
            openMixFileArea = { 14.0f, 60.0f + h + 14.0f, 220.0f, 26.0f };
            drawOpenMixKey(g, openMixFileArea);
        }
    }

    // The finder's options and the legend.
    {
        // Returns where the first chip goes: 14 + 84 = 98, which lines the chips up with the left
        // edge of the map.
        auto caption = [&](const char* text, float x, float y) {
            g.setColour(ink::lcdDim);
            g.setFont(helvetica("Bold", 8.6f));
            drawTracked(g, text, { x, y, 84.0f, 15.0f }, juce::Justification::centredLeft, 0.08f);
            return x + 84.0f;
        };
        // Draws a caption and its three chips and stores each rectangle with its group, value and
        // help, so the picture and the click area cannot drift apart. The chip whose value equals
        // the current option is lit. These rows are drawn with or without a report.
        auto row = [&](const char* text, const ChipRow* rows, int current, float y) {
            float x = caption(text, 14.0f, y);
            for (int i = 0; i < 3; ++i)
            {
                const ChipRow& c = rows[i];
                const float w = optionChipWidth(c.text);
                const juce::Rectangle<float> area(x, y, w, 15.0f);
                drawChip(g, area, c.text, current == c.value);
                chips.push_back({ area, c.group, c.value, c.help });
                x += w + 4.0f;
            }
        };
        row("SENSITIVITY", kSensitivityChips, options.sensitivity, 404.0f);
        row("PLAYED ON", kPlayedOnChips, options.context, 426.0f);
        g.setColour(ink::lcdDim);
        g.setFont(helvetica("Medium", 9.2f));
        drawFitted(g, "Amber: past the typical range of the genre. Red: well past it. Click a cell or a problem.",
                   juce::Rectangle<float>(14.0f, 448.0f, 560.0f, 12.0f), juce::Justification::centredLeft);
    }

    // The problem list.
    g.saveState();
    // Rows partly or wholly scrolled out of the list must not paint over the rest of the page. The
    // clip lasts until restoreState at the end.
    g.reduceClipRegion(list.toNearestInt());
    // Subtracting the scroll moves the whole list up. From here y is the running bottom of the
    // content, and each block advances it by what it really used.
    float y = list.getY() - analysisScroll;
    const float w = list.getWidth() - 6.0f;
    if (report && problems.problems.empty())
    {
        paragraph(g,
                  "Over time, nothing stands out against " + judgedBy.words()
                      + " at this sensitivity. Try PICKY for a final polish.",
                  helvetica("Medium", 11.0f), alpha(ink::lcd, 0xd9), list.getX(), y + 6.0f, w);
    }
    else if (report)
    {
        const float playing = processor != nullptr ? auditionHzOf(*processor) : 0.0f;
        for (size_t k = 0; k < problems.problems.size(); ++k)
        {
            const lt::Problem& p = problems.problems[k];
            const float top = y;
            // Its hear and fix areas are set further down only when those keys are drawn, which
            // happens for the selected problem alone.
            ProbHit hit;
            hit.index = static_cast<int>(k);

            const juce::Colour badge = p.severity >= 2 ? ink::cut : (p.severity == 1 ? ink::lcdAmber : ink::side);
            const juce::Rectangle<float> badgeArea(list.getX(), top + 2.0f, 40.0f, 12.0f);
            g.setColour(alpha(badge, 0x2e));
            g.fillRoundedRectangle(badgeArea, 2.0f);
            g.setColour(badge);
            g.setFont(helvetica("Bold", 8.0f));
            drawTracked(g, p.severity >= 2 ? "FIX" : (p.severity == 1 ? "WATCH" : "NOTE"), badgeArea,
                        juce::Justification::centred, 0.06f);

            const bool selected = static_cast<int>(k) == selectedProblem;
            g.setColour(selected ? ink::lcdAmber : ink::lcd);
            g.setFont(helvetica("Bold", 10.4f));
            drawFitted(g, p.title, juce::Rectangle<float>(list.getX() + 46.0f, y, w - 46.0f, 15.0f),
                       juce::Justification::centredLeft);
            y += 16.0f;

            g.setColour(ink::lcdDim);
            g.setFont(monoFont(8.8f));
            juce::String second = p.where;
            if (second.isNotEmpty())
                second << wideDot();
            second << juce::String(static_cast<int>(std::lround(p.sure * 100.0f))) << " % sure";
            drawFitted(g, second, juce::Rectangle<float>(list.getX() + 46.0f, y, w - 46.0f, 12.0f),
                       juce::Justification::centredLeft);
            y += 14.0f;

            if (selected)
            {
                // The text is held by reference, so the table must not outlive the strings it is
                // built from. An entry with a label gets it put in front of its text; the first
                // two have none.
                struct Detail
                {
                    const char* label;
                    const juce::String& text;
                    juce::Colour colour;
                };
                const Detail details[] = { { nullptr, p.evidence, alpha(ink::lcd, 0xe0) },
                                           { nullptr, p.why, ink::lcdDim },
                                           { "IN THE MIX:", p.fix, alpha(ink::curve, 0xf2) },
                                           { "IN THE MASTER:", p.moduleLine, alpha(ink::side, 0xf2) } };
                const juce::Font detailFont = helvetica("Medium", 9.8f);
                for (const Detail& d : details)
                {
                    // Empty parts are skipped entirely, so they leave no blank line or lone label.
                    if (d.text.isEmpty())
                        continue;
                    const juce::String text = d.label != nullptr ? juce::String(d.label) + "  " + d.text : d.text;
                    y += paragraph(g, text, detailFont, d.colour, list.getX() + 4.0f, y, w - 4.0f) + 4.0f;
                }

                float x = list.getX() + 4.0f;
                bool keys = false;
                if (p.loHz > 0.0f)
                {
                    hit.hear = { x, y, 44.0f, 16.0f };
                    // The key is lit when the band now playing is the one hearBand gives for this
                    // problem. The click handler makes the same comparison, so a lit key is one
                    // that a click will stop.
                    drawChip(g, hit.hear, "HEAR", hearing(playing, hearBand(p.loHz, p.hiHz).hz));
                    x += 50.0f;
                    keys = true;
                }
                if (p.canFix)
                {
                    const juce::Font keyFont = helvetica("Bold", 8.8f);
                    // The letter spacing of 0.08 at size 8.8 adds 0.704 px per character, which
                    // the plain text width does not include; 18 px of padding are added on top. A
                    // ten letter action thus gets 7.04 px for spacing.
                    const float kw = textWidth(keyFont, p.action) + 0.704f * static_cast<float>(p.action.length()) + 18.0f;
                    hit.fix = { x, y, kw, 16.0f };
                    g.setColour(alpha(ink::lcdAmber, 0x33));
                    g.fillRoundedRectangle(hit.fix, 3.0f);
                    g.setColour(ink::lcdAmber);
                    g.drawRoundedRectangle(x + 0.5f, y + 0.5f, kw - 1.0f, 15.0f, 3.0f, 1.0f);
                    g.setFont(keyFont);
                    drawTracked(g, p.action, hit.fix, juce::Justification::centred, 0.08f);
                    keys = true;
                }
                // Both keys share one line, so the height is added once: 16 px of key and 4 px of
                // gap.
                if (keys)
                    y += 20.0f;
                g.setColour(ink::lcdAmber);
                g.fillRect(list.getX() - 4.0f, top + 2.0f, 2.0f, y - top - 4.0f);
            }
            // The row area covers the whole block, its keys included. That is why analysisMouse
            // has to test fix and hear before the row.
            hit.row = { list.getX(), top, w, y - top };

            g.setColour(ink::grid);
            g.fillRect(list.getX(), y + 2.0f, w, 1.0f);
            y += 6.0f;
            probHits.push_back(hit);
        }
    }
    // Adding the scroll back and taking off the list's top gives a height independent of
    // scrolling: y ending at 430 with a scroll of 100 and a top of 30 makes 500. It is 0 when no
    // problems are listed.
    analysisContentHeight = (report && !problems.problems.empty()) ? y + analysisScroll - list.getY() : 0.0f;
    g.restoreState();
}

// Handles hovering (type 0: hand cursor and help text) and clicks (type 1: the action itself);
// other types are left alone. Returns true when the event hit something here. Both paths test the
// areas stored by pageAnalysis.
bool Screen::analysisMouse(const juce::MouseEvent& e, int type)
{
    const juce::Point<float> p = e.position;
    const auto hand = [this] { setMouseCursor(juce::MouseCursor::PointingHandCursor); };
    const int S = static_cast<int>(problems.timeline.size());
    const int count = static_cast<int>(problems.problems.size());
    const float h7 = mapArea.getHeight() / 7.0f;
    // Gives the row under the pointer, held to 0 to 6 so it can index the labels even outside the
    // map: 60 px below the top is 60 / 19, row 3. A map area without height gives row 0 instead of
    // a division by zero.
    const int mapRow = h7 > 0.0f ? std::clamp(static_cast<int>((p.y - mapArea.getY()) / h7), 0, 6) : 0;

    if (type == 0)
    {
        for (const Chip& c : chips)
            if (c.area.contains(p))
            {
                hand();
                if (onHelp)
                    onHelp(c.group == 5 ? "SENSITIVITY" : "PLAYED ON", c.help);
                return true;
            }
        for (const ProbHit& h : probHits)
        {
            if (h.fix.contains(p))
            {
                hand();
                // The hit entries date from the last paint, so the index is checked against the
                // present list before the problem is read.
                if (onHelp && h.index >= 0 && h.index < count)
                {
                    const lt::Problem& pr = problems.problems[static_cast<size_t>(h.index)];
                    onHelp(pr.action, pr.moduleLine + " Undo it from SCULPTOR's PRESETS.");
                }
                return true;
            }
            if (h.hear.contains(p))
            {
                hand();
                if (onHelp)
                    onHelp("HEAR", "Plays only the band this problem lives in, so you can hear it. Click again to stop.");
                return true;
            }
            if (h.row.contains(p))
            {
                hand();
                if (onHelp)
                    onHelp("PROBLEM", "Click to open it: what was measured, why it matters here, what to do in the "
                                      "mix, and what the master can do.");
                return true;
            }
        }
        if (onHelp && mapArea.contains(p))
        {
            // Turns the pointer's position into a whole second, held inside the timeline because a
            // pointer near the right edge could round up to S.
            const int s = std::clamp(static_cast<int>((p.x - mapArea.getX()) / mapArea.getWidth() * static_cast<float>(S)),
                                     0, std::max(S - 1, 0));
            const float v = S > 0 ? problems.timeline[static_cast<size_t>(s)][static_cast<size_t>(mapRow)] : 0.0f;
            // The steps at 0.5 and 0.75 are those of mapCellColour. A faint cell between 0.2 and
            // 0.5 is shaded on the map but still reads as inside the range.
            const char* text = v >= 0.75f  ? "Well past the genre's typical range here."
                               : v >= 0.5f ? "Past the genre's typical range here."
                                           : "Inside the genre's typical range.";
            const float song = processor != nullptr ? settingsOf(*processor).songStart : 0.0f;
            onHelp(juce::String(kMapRowNames[mapRow]) + "  " + lt::timeText(static_cast<float>(s) + song), text);
            hand();
            return true;
        }
        if (openMixFileArea.contains(p))
        {
            hand();
            return true;
        }
        return false;
    }

    if (type != 1)
        return false;

    if (openMixFileArea.contains(p))
    {
        if (onOpenMix)
            onOpenMix();
        return true;
    }
    for (const Chip& c : chips)
        if (c.area.contains(p))
        {
            if (processor != nullptr)
            {
                // Starts from the current options and replaces one field, so choosing a
                // sensitivity keeps the playback choice and the other way round.
                FinderOptions o = finderOptions(*processor);
                if (c.group == 5)
                    o.sensitivity = c.value;
                else
                    o.context = c.value;
                setFinderOptions(*processor, o);
            }
            problemsSeen = -1;
            refresh();
            return true;
        }
    for (const ProbHit& h : probHits)
    {
        if (h.fix.contains(p))
        {
            if (onFixProblem)
                onFixProblem(h.index);
            return true;
        }
        if (h.hear.contains(p) && h.index >= 0 && h.index < count)
        {
            const lt::Problem& pr = problems.problems[static_cast<size_t>(h.index)];
            const HearBand band = hearBand(pr.loHz, pr.hiHz);
            // Works as a switch: if this problem's band is already playing, a frequency of 0 stops
            // it; otherwise this band takes over from whatever was playing.
            if (processor != nullptr)
                setAudition(*processor, band.q, hearing(auditionHzOf(*processor), band.hz) ? 0.0f : band.hz);
            repaint();
            return true;
        }
        if (h.row.contains(p))
        {
            // Clicking the open problem closes it, and clicking another moves the selection, so at
            // most one is open at a time.
            selectedProblem = selectedProblem == h.index ? -1 : h.index;
            repaint();
            return true;
        }
    }
    if (mapArea.contains(p))
    {
        if (S == 0)
            return false;
        if (count == 0)
        {
            repaint();
            return true;
        }
        // Seconds from the start of the timeline, without the song start, because that is what the
        // spans are compared in. At x = 298 with 235 seconds, 200 / 470 * 235 gives 100.
        const float t = (p.x - mapArea.getX()) / mapArea.getWidth() * static_cast<float>(S);
        const int winner = mapPick(problems, mapRow, t);
        if (winner >= 0)
        {
            selectedProblem = winner;
            float offset = 0.0f;
            for (const ProbHit& h : probHits)
                if (h.index == winner)
                    offset = h.row.getY() + analysisScroll - analysisListArea.getY();
            analysisScroll = scrollToShow(offset, analysisContentHeight, analysisListArea.getHeight());
        }
        repaint();
        return true;
    }
    return false;
}

} // namespace lt::ui
