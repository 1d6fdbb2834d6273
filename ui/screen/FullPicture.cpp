// The full picture: the page's frame and the TONAL BALANCE panel, six
// regions of the mix and of the master against released tracks of the genre,
// with the references. THE TRACK and the lists are drawn by their own files.

#include "ui/screen/FullPicture.h"

#include "ui/Look.h"
#include "ui/screen/ProcessorFeed.h"
#include "ui/screen/Screen.h"

#include "analysis/Genres.h"
#include "explain/Words.h"
#include "solver/Plan.h"

#include <cmath>

namespace lt::ui
{
namespace
{
// Draws the full picture page and its tonal balance panel, and holds the arithmetic behind them.
// pageFull first sets the three area rectangles, because the drawing that follows and the page's
// mouse handling both read them, then paints the balance, the track and the lists, with the drop
// overlay last. In drawBalance the levels of the mix, the master and the references go through the
// same balanceY scale per region, so their marks can be compared by height. Without a processor
// the page still draws, from zero defaults.
juce::Colour alpha(juce::Colour c, int a)
{
    return c.withAlpha(static_cast<juce::uint8>(a));
}

juce::String percent(float progress)
{
    return juce::String(static_cast<int>(std::lround(progress * 100.0f))) + " %";
}

// Built once and shared. The bytes go through CharPointer_UTF8 because a plain juce::String
// literal is expected to be ASCII.
const juce::String& wideDot()
{
    static const juce::String s(juce::CharPointer_UTF8("  \xc2\xb7  "));
    return s;
}
} // namespace

juce::String sg(float v)
{
    return lt::numberText(v, "dB");
}

juce::String tonalAgainst(int genre)
{
    const lt::FigureSource tone = lt::tonalSource(genre);
    return tone.released ? "what " + tone.words() + " measures (lit: half its tracks lie there)"
                         : tone.words() + " (lit: its typical middle half)";
}

// Stages 1 to 4 describe running work; any other value, including the 0 used without a processor,
// shows the headline in capitals.
juce::String workStageText(int stage, float progress, float heardSeconds, const juce::String& headline)
{
    switch (stage)
    {
        case 1: return "reading the file " + percent(progress);
        case 2: return "measuring " + percent(progress);
        case 3: return "solving the master";
        // Progress is turned into track time: halfway through 240 heard seconds it reads as 120
        // seconds out of 240.
        case 4: return "checking the whole track " + lt::timeText(heardSeconds * progress) + " / " + lt::timeText(heardSeconds);
        default: return headline.toUpperCase();
    }
}

// The index comes from the source that supplies the figures, which need not equal the genre asked
// for. Use it, not the argument, to look up the standards row, so the caption and the drawn ranges
// agree.
BalanceGenre balanceGenre(int genre)
{
    BalanceGenre b;
    const lt::FigureSource tone = lt::tonalSource(genre);
    b.index = tone.genre;
    b.estimated = !tone.released;
    b.caption = "TONAL BALANCE" + wideDot() + tone.name().toUpperCase()
                + (b.estimated ? wideDot() + "ESTIMATE" : wideDot() + "RELEASED: " + juce::String(tone.tracks) + " TRACKS");
    return b;
}

float balanceY(float v, const float* pct, float chartTop, float chartHeight)
{
    // Half the P10 to P90 distance plus 3 dB of margin, and at least 6 dB so a narrow genre
    // doesn't magnify small differences. With P10 = -4, P50 = 0 and P90 = 4 the half height covers
    // 7 dB, so a value of 3.5 sits halfway between the middle and the top.
    const float s = std::max((pct[4] - pct[0]) / 2.0f + 3.0f, 6.0f);
    const float middle = chartTop + chartHeight / 2.0f;
    float d = (v - pct[2]) / s;
    // An infinite level goes to the edge on its own side; a NaN fails the comparison and goes to
    // the bottom.
    if (!std::isfinite(d))
        d = v > pct[2] ? 1.0f : -1.0f;
    return middle - (chartHeight / 2.0f) * std::clamp(d, -1.0f, 1.0f);
}

// Values exactly on P25 or P75 count as inside.
juce::Colour masterMarkColour(float v, const float* pct)
{
    return (v > pct[3] || v < pct[1]) ? ink::lcdAmber : ink::lcd;
}

// Averages the dB values themselves, not powers. A region averaging -20 against an overall mean of
// -24 comes out as +4, so playback level drops out. Range ends are inclusive, and the last two
// bands, 29 and 30, belong to no region.
void liveBalance(const float* longTerm, float out[6])
{
    auto mean = [longTerm](int a, int b) {
        double sum = 0.0;
        for (int i = a; i <= b; ++i)
            sum += static_cast<double>(longTerm[i]);
        return static_cast<float>(sum / static_cast<double>(b - a + 1));
    };
    const float m = mean(7, 25);
    const int ranges[6][2] = { { 0, 4 }, { 5, 10 }, { 11, 13 }, { 14, 19 }, { 20, 24 }, { 25, 28 } };
    for (int r = 0; r < 6; ++r)
        out[r] = mean(ranges[r][0], ranges[r][1]) - m;
}

void Screen::pageFull(juce::Graphics& g)
{
    const float W = static_cast<float>(getWidth()), H = static_cast<float>(getHeight());
    const int stage = processor != nullptr ? workStageOf(*processor) : 0;
    const float progress = processor != nullptr ? progressOf(*processor) : 0.0f;
    const float heard = processor != nullptr ? heardSecondsOf(*processor) : 0.0f;
    drawFrame(g, "THE FULL PICTURE", workStageText(stage, progress, heard, headline));
    // The frame's column rule would cross the lists: this page has its own.
    g.setColour(ink::screen);
    g.fillRect(column.getX() - 15.0f, column.getY(), 2.0f, column.getHeight());

    balanceArea = { 14.0f, 30.0f, 500.0f, 190.0f };
    // The fixed offsets leave 10 px under the track and the lists; the lists also end 14 px from
    // the right edge.
    trackArea = { 14.0f, 232.0f, 500.0f, H - 242.0f };
    listsArea = { 532.0f, 54.0f, W - 546.0f, H - 64.0f };

    g.setColour(ink::grid);
    g.fillRect(522.0f, 30.0f, 1.0f, H - 40.0f);

    drawBalance(g);
    drawTrack(g, trackArea);
    const float bottom = listsArea.getBottom();
    // The tabs need the space from 30 down to the list's top at 54, so this rectangle starts above
    // listsArea. The limits keep its height from going negative on a very low window.
    drawLists(g, { listsArea.getX(), std::min(30.0f, bottom), listsArea.getWidth(), std::max(bottom - 30.0f, 0.0f) });

    if (dropMode != 0)
        drawDropOverlay(g);
}

void Screen::drawBalance(juce::Graphics& g)
{
    const float x0 = balanceArea.getX(), y0 = balanceArea.getY(), w0 = balanceArea.getWidth(),
                h0 = balanceArea.getHeight();
    const BalanceGenre genre = balanceGenre(processor != nullptr ? settingsOf(*processor).genre : 0);
    const lt::StandardRow& row = lt::kStandards[genre.index];

    g.setColour(ink::lcdDim);
    g.setFont(helvetica("Bold", 9.4f));
    drawTracked(g, genre.caption, { x0, y0, w0, 12.0f }, juce::Justification::centredLeft, 0.08f);

    float master[6] {};
    bool haveMaster = false;
    // A valid check of the whole track wins. While that check is stale neither source is used, so
    // no master mark is shown; the live balance serves before there is a valid check, once output
    // is above -60.
    if (verifyValid && !verifyStale)
    {
        std::copy(verify.analysis.regionLevel, verify.analysis.regionLevel + 6, master);
        haveMaster = true;
    }
    else if (!verifyStale && longTermStarted && processor != nullptr && outputShortTerm(*processor) > -60.0f)
    {
        liveBalance(longTerm, master);
        haveMaster = true;
    }

    const float ct = y0 + 34.0f, ch = h0 - 76.0f, cw = w0 / 6.0f;
    for (int r = 0; r < 6; ++r)
    {
        const float* pct = row.region[r];
        const float xc = x0 + static_cast<float>(r) * cw + cw / 2.0f;
        auto yb = [&](float v) { return balanceY(v, pct, ct, ch); };

        g.setColour(alpha(ink::lcd, 0xd9));
        g.setFont(helvetica("Bold", 9.6f));
        g.drawText(lt::kRegionNames[r], juce::Rectangle<float>(x0 + static_cast<float>(r) * cw, y0 + 18.0f, cw, 14.0f),
                   juce::Justification::centred, false);
        g.setColour(ink::grid);
        g.fillRect(xc - 0.5f, ct, 1.0f, ch);
        g.setColour(ink::gridStrong);
        // Screen y grows downwards, so the higher percentile gives the top edge and the height is
        // low minus high. P10 to P90 is the thin bar, P25 to P75 the wide lit one, fainter for an
        // estimate.
        g.fillRect(xc - 1.5f, yb(pct[4]), 3.0f, yb(pct[0]) - yb(pct[4]));
        g.setColour(alpha(ink::lcd, genre.estimated ? 0x26 : 0x47));
        g.fillRect(xc - 9.0f, yb(pct[3]), 18.0f, yb(pct[1]) - yb(pct[3]));
        g.setColour(ink::gridStrong);
        g.fillRect(xc - 13.0f, yb(pct[2]) - 0.5f, 26.0f, 1.0f);

        float ref = 0.0f;
        if (lt::referenceMean(references, ("region" + juce::String(r)).toRawUTF8(), ref))
        {
            // Set to the right of centre so the diamond remains visible beside the mix and master
            // marks, which reach 15 px out.
            const float xd = xc + 16.0f, y = yb(ref);
            juce::Path diamond;
            diamond.startNewSubPath(xd, y - 4.0f);
            diamond.lineTo(xd + 4.0f, y);
            diamond.lineTo(xd, y + 4.0f);
            diamond.lineTo(xd - 4.0f, y);
            diamond.closeSubPath();
            g.setColour(ink::side);
            g.fillPath(diamond);
        }

        juce::String t;
        if (analysis.valid)
        {
            const float v = analysis.regionLevel[r];
            g.setColour(alpha(ink::trace, 0xcc));
            g.drawRect(juce::Rectangle<float>(xc - 15.0f, yb(v) - 2.0f, 30.0f, 4.0f), 1.0f);
            // The text gives the distance from the median, while the mark is placed by the level
            // itself.
            t = "in " + sg(v - pct[2]);
        }
        if (haveMaster)
        {
            const float v = master[r];
            g.setColour(masterMarkColour(v, pct));
            g.fillRect(xc - 15.0f, yb(v) - 2.0f, 30.0f, 4.0f);
            // The break is added only after an "in" line, so a master without a measured mix
            // starts on the first line.
            if (t.isNotEmpty())
                t << "\n";
            t << "out " << sg(v - pct[2]);
        }
        g.setColour(alpha(ink::lcd, 0xcc));
        g.setFont(monoFont(9.4f));
        drawLines(g, t, juce::Rectangle<float>(x0 + static_cast<float>(r) * cw, ct + ch + 6.0f, cw, 26.0f),
                  juce::Justification::centredTop, 2);
    }

    g.setColour(ink::lcdDim);
    g.setFont(helvetica("Medium", 9.0f));
    drawFitted(g, juce::String(juce::CharPointer_UTF8(
                   "dB against the median (line) \xc2\xb7 lit: typical \xc2\xb7 hollow: the mix \xc2\xb7 solid: the master "
                   "\xc2\xb7 diamond: references \xc2\xb7 click for the EQ")),
               juce::Rectangle<float>(x0, y0 + h0 - 11.0f, w0, 11.0f), juce::Justification::centredLeft);
}

} // namespace lt::ui
