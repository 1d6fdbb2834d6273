// THE TRACK on the full picture: the analysed mix's short-term loudness and
// the verified master's against the target, the loud sections shaded, the
// limiter's work a second at a time and the mix's stray peaks; or, before an
// analysis, the last minute of playing.

#include "ui/screen/FullPicture.h"

#include "ui/Look.h"
#include "ui/screen/ProcessorFeed.h"
#include "ui/screen/Screen.h"

#include "text/Quantities.h"

#include <cmath>

namespace lt::ui
{
namespace
{
// Paints the loudness-over-time panel in one of two forms. Screen::drawTrack asks analysedView
// whether an analysis can be shown; if not, it passes its rectangle on to drawLiveTimeline, which
// reads the processor's ring histories instead. Both keep a 30-pixel margin on the left for the
// scale, work out S (top) and D (depth) of the limiter strip under the graph, and call drawScale
// for the title, gridlines and target. Later fills cover earlier ones, so shading comes before the
// grid and the curves after it.
juce::Colour alpha(juce::Colour c, int a)
{
    return c.withAlpha(static_cast<juce::uint8>(a));
}

const juce::String& wideDot()
{
    // Built once and shared. The CharPointer_UTF8 wrapper is needed because the two bytes of the
    // middle dot are not ASCII.
    static const juce::String s(juce::CharPointer_UTF8("  \xc2\xb7  "));
    return s;
}

// The title and the loudness scale with the target, both views.
void drawScale(juce::Graphics& g, juce::Rectangle<float> r, juce::Rectangle<float> graph, const juce::String& title,
               float target)
{
    g.setColour(ink::lcdDim);
    g.setFont(helvetica("Bold", 9.4f));
    drawTracked(g, title, { r.getX(), r.getY(), r.getWidth(), 12.0f }, juce::Justification::centredLeft, 0.08f);

    g.setFont(monoFont(9.0f));
    const char* labels[4] = { "-36", "-24", "-12", "0" };
    const float levels[4] = { -36.0f, -24.0f, -12.0f, 0.0f };
    for (int i = 0; i < 4; ++i)
    {
        const float y = loudnessY(graph, levels[i]);
        g.setColour(ink::grid);
        g.fillRect(graph.getX(), y, graph.getWidth(), 1.0f);
        g.setColour(ink::lcdDim);
        g.drawText(labels[i], juce::Rectangle<float>(r.getX(), y - 6.0f, 26.0f, 12.0f),
                   juce::Justification::centredRight, false);
    }
    g.setColour(alpha(ink::curve, 0xb2));
    g.fillRect(graph.getX(), loudnessY(graph, target), graph.getWidth(), 1.0f);
}
} // namespace

bool analysedView(const lt::Analysis& mix, bool verifyValid)
{
    // The mix must be valid in either case; a verified master then suffices even with no mix
    // cells, and the mix's shading and curve simply come out empty.
    return mix.valid && (verifyValid || mix.cellCount >= 1);
}

juce::String trackTitle(const lt::Analysis& mix)
{
    return "THE TRACK" + wideDot() + (mix.whole ? "WHOLE TRACK" : "WHAT WAS HEARD") + wideDot()
           + lt::timeText(mix.duration);
}

void Screen::drawTrack(juce::Graphics& g, juce::Rectangle<float> r)
{
    if (!analysedView(analysis, verifyValid))
    {
        drawLiveTimeline(g, r);
        return;
    }
    // The strip ends 6 pixels above the 12-pixel time row. With a height of 200 the graph spans 18
    // to 134, S is 142, D is 40, the strip ends at 182 and the row starts at 188.
    const juce::Rectangle<float> graph(r.getX() + 30.0f, r.getY() + 18.0f, r.getWidth() - 30.0f, r.getHeight() * 0.58f);
    const float S = graph.getBottom() + 8.0f;
    const float D = r.getBottom() - graph.getBottom() - 26.0f;
    // At least one second, so xOf never divides by zero.
    const float T = std::max(analysis.duration, 1.0f);
    // The axis and the marks name song time (a capture that began mid-song).
    const float song = processor != nullptr ? settingsOf(*processor).songStart : 0.0f;
    // Times past either end are pinned to the graph's edge, so a master longer than the mix cannot
    // run out of the panel.
    auto xOf = [&](float t) { return graph.getX() + graph.getWidth() * std::clamp(t / T, 0.0f, 1.0f); };
    const int cells = std::clamp(static_cast<int>(analysis.cellCount), 0, lt::Analysis::kMaxCells);
    const float target = processor != nullptr ? rawParam(*processor, "tgt_lufs") : -9.0f;

    for (int i = 0; i < cells; ++i)
    {
        // Class 0 stays unshaded; class 2 gets twice the alpha of the other classes (18 against 9
        // of 255).
        if (analysis.cellClass[i] == 0)
            continue;
        const float x0 = xOf(static_cast<float>(i) * analysis.cellSeconds);
        const float x1 = xOf(static_cast<float>(i + 1) * analysis.cellSeconds);
        g.setColour(alpha(ink::lcd, analysis.cellClass[i] == 2 ? 0x12 : 0x09));
        g.fillRect(x0, graph.getY(), x1 - x0 + 0.5f, graph.getHeight());
    }

    drawScale(g, r, graph, trackTitle(analysis), target);

    // Uses each analysis's own cell length but the mix's time axis, so both curves line up by
    // time. Points sit at cell centres: cell 3 of half-second cells lands at 1.75 s.
    auto curve = [&](const lt::Analysis& a, juce::Colour c, float width) {
        const int n = std::clamp(static_cast<int>(a.cellCount), 0, lt::Analysis::kMaxCells);
        const juce::Path path = gappedCurve(
            n, [&](int i) { return xOf((static_cast<float>(i) + 0.5f) * a.cellSeconds); },
            [&](int i) { return a.cellLoudness[i]; }, graph);
        g.setColour(c);
        g.strokePath(path, juce::PathStrokeType(width));
    };
    g.saveState();
    // The clip must be undone by restoreState before the strip is drawn, since the strip lies
    // below the graph.
    g.reduceClipRegion(graph.toNearestInt());
    curve(analysis, ink::traceDim, 1.2f);
    // A master checked for the chain before a change is not drawn as the master.
    const bool master = verifyValid && !verifyStale;
    if (master)
        curve(verify.analysis, ink::trace, 1.8f);
    g.restoreState();

    g.setColour(ink::grid);
    g.fillRect(graph.getX(), S, graph.getWidth(), 1.0f);

    if (master && !verify.limitCurve.empty())
    {
        const auto& lc = verify.limitCurve;
        juce::Path strip;
        strip.startNewSubPath(graph.getX(), S);
        // Entry i covers one second and is plotted at its middle. The 8.0f goes with the "-8"
        // label at the strip's foot, so change both together.
        for (size_t i = 0; i < lc.size(); ++i)
            strip.lineTo(xOf(static_cast<float>(i) + 0.5f), stripY(S, D, lc[i], 8.0f));
        strip.lineTo(xOf(static_cast<float>(lc.size())), S);
        strip.closeSubPath();
        g.setColour(alpha(ink::cut, 0x59));
        g.fillPath(strip);
        g.setColour(ink::cut);
        g.strokePath(strip, juce::PathStrokeType(1.0f));
    }
    if (master && verify.limitMax > 0.05f)
    {
        const float xm = xOf(verify.limitMaxAt);
        g.setColour(ink::cut);
        g.fillRect(xm - 0.5f, S, 1.0f, D);
        g.setFont(monoFont(8.6f));
        // Only the text gets the song offset: a peak at 42 s in a capture starting at 60 s is
        // marked at 42 on the axis and named as 102 s.
        g.drawText(limitingMostText(verify.limitMax, verify.limitMaxAt + song),
                   juce::Rectangle<float>(markerLabelX(graph, xm), S + D - 11.0f, 90.0f, 11.0f),
                   juce::Justification::centredLeft, false);
    }
    g.setColour(ink::lcdDim);
    g.setFont(monoFont(8.6f));
    g.drawText("-8", juce::Rectangle<float>(r.getX(), S + D - 6.0f, 26.0f, 12.0f), juce::Justification::centredRight,
               false);

    g.setColour(ink::cut);
    const int peaks = std::clamp(static_cast<int>(analysis.strayPeakCount), 0, lt::Analysis::kMaxStrayPeaks);
    for (int i = 0; i < peaks; ++i)
    {
        const float xp = xOf(analysis.strayPeaks[i].time);
        juce::Path tri;
        tri.addTriangle(xp - 4.0f, graph.getY(), xp + 4.0f, graph.getY(), xp, graph.getY() + 6.0f);
        g.fillPath(tri);
    }

    g.setColour(ink::lcdDim);
    g.setFont(monoFont(9.0f));
    const float row = r.getBottom() - 12.0f;
    g.drawText(lt::timeText(song), juce::Rectangle<float>(graph.getX(), row, 60.0f, 12.0f),
               juce::Justification::centredLeft, false);
    g.drawText(lt::timeText(song + T / 2.0f), juce::Rectangle<float>(graph.getCentreX() - 30.0f, row, 60.0f, 12.0f),
               juce::Justification::centred, false);
    g.drawText(lt::timeText(song + T), juce::Rectangle<float>(graph.getRight() - 60.0f, row, 60.0f, 12.0f),
               juce::Justification::centredRight, false);
}

void Screen::drawLiveTimeline(juce::Graphics& g, juce::Rectangle<float> r)
{
    const juce::Rectangle<float> graph(r.getX() + 30.0f, r.getY() + 16.0f, r.getWidth() - 30.0f, r.getHeight() * 0.62f);
    const float S = graph.getBottom() + 8.0f;
    const float D = r.getBottom() - graph.getBottom() - 24.0f;
    const float target = processor != nullptr ? rawParam(*processor, "tgt_lufs") : -9.0f;
    // Drawn before the early returns, so the panel still shows its title and scale when there is
    // no processor or history.
    drawScale(g, r, graph, juce::String(juce::CharPointer_UTF8("THE LAST MINUTE  \xc2\xb7  LIVE")), target);
    if (processor == nullptr)
        return;

    const LiveHistories h = liveHistories(*processor);
    // xOf divides by n - 1 and the ring index takes a remainder by n, so fewer than two entries
    // cannot be plotted.
    if (h.size < 2)
        return;
    // The double remainder brings a negative or too large position into 0 to n - 1: with n = 60,
    // -1 becomes 59 and 60 becomes 0.
    const int n = h.size, p = ((h.pos % n) + n) % n;
    auto at = [&](const std::atomic<float>* hist, int i) {
        // Plot index 0 is ring slot p, the left end of the minute, and the last index is the slot
        // just before p. Relaxed loads keep each value whole but promise no order between slots.
        return hist[(i + p) % n].load(std::memory_order_relaxed);
    };
    auto xOf = [&](int i) { return graph.getX() + graph.getWidth() * static_cast<float>(i) / static_cast<float>(n - 1); };

    g.saveState();
    g.reduceClipRegion(graph.toNearestInt());
    g.setColour(ink::traceDim);
    g.strokePath(gappedCurve(n, xOf, [&](int i) { return at(h.inShort, i); }, graph), juce::PathStrokeType(1.2f));
    g.setColour(ink::trace);
    g.strokePath(gappedCurve(n, xOf, [&](int i) { return at(h.outShort, i); }, graph), juce::PathStrokeType(1.8f));
    g.restoreState();

    juce::Path strip;
    strip.startNewSubPath(graph.getX(), S);
    for (int i = 0; i < n; ++i)
    {
        float gr = at(h.limiterGr, i);
        // A NaN or infinite reading counts as no limiting, so it never reaches the path's
        // coordinates.
        if (!std::isfinite(gr))
            gr = 0.0f;
        // Passes 12.0f where drawTrack passes 8.0f, so depths in the two strips are not to be
        // compared directly.
        strip.lineTo(xOf(i), stripY(S, D, gr, 12.0f));
    }
    strip.lineTo(graph.getRight(), S);
    strip.closeSubPath();
    g.setColour(alpha(ink::cut, 0x59));
    g.fillPath(strip);

    g.setColour(ink::lcdDim);
    g.setFont(monoFont(9.0f));
    const float row = r.getBottom() - 12.0f;
    g.drawText("-60 s", juce::Rectangle<float>(graph.getX(), row, 60.0f, 12.0f), juce::Justification::centredLeft, false);
    g.drawText("now", juce::Rectangle<float>(graph.getRight() - 60.0f, row, 60.0f, 12.0f),
               juce::Justification::centredRight, false);
}

} // namespace lt::ui
