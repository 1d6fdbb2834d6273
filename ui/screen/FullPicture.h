#pragma once
// The arithmetic of the full picture apart from its drawing: the title
// line's work text, the tonal balance (caption, scale, the live balance and
// the master's colour), the track timeline's mappings and curves, and the
// AMOUNT a slider position gives.

#include "analysis/Analysis.h"
#include "explain/Diagnose.h"
#include "explain/Guide.h"
#include "solver/Plan.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>

namespace lt::ui
{

// The right-hand text of the title line for the worker's stage.
juce::String workStageText(int stage, float progress, float heardSeconds, const juce::String& headline);

// What the tonal balance is drawn against, by its source: "what released
// Deep House measures (lit: half its tracks lie there)" or "the Ambient
// estimate (lit: its typical middle half)".
juce::String tonalAgainst(int genre);

// The tonal balance of a genre (its index held to the genres there are):
// the caption, whether its statistics are an estimate (fewer than 25 tracks).
struct BalanceGenre
{
    int index = 0;
    bool estimated = false;
    juce::String caption;
};
BalanceGenre balanceGenre(int genre);

// Where a value sits on a region's column: the median on the middle line,
// the half height covering at least 6 dB; beyond the scale it is held on the
// chart's edge. pct holds P10, P25, P50, P75, P90.
float balanceY(float v, const float* pct, float chartTop, float chartHeight);

// The master's mark colour: inside the typical half (P25..P75) or outside.
juce::Colour masterMarkColour(float v, const float* pct);

// The live balance of the six regions from the 31 long-term band levels,
// each against the mean of the bands from 100 Hz to 6.3 kHz.
void liveBalance(const float* longTerm, float out[6]);

// Whether THE TRACK shows the analysed track (else the live minute).
bool analysedView(const lt::Analysis& mix, bool verifyValid);
// Its title for the analysed track.
juce::String trackTitle(const lt::Analysis& mix);

// A loudness on the timeline's graph: -36 LUFS at the bottom, 0 at the top.
inline float loudnessY(juce::Rectangle<float> g, float lufs)
{
    return g.getY() + g.getHeight() - g.getHeight() * std::clamp((lufs + 36.0f) / 36.0f, 0.0f, 1.0f);
}

// A loudness curve with gaps: a value below -42 LUFS breaks it, the next
// value at or above starts a new piece.
template <class XOf, class ValueOf>
juce::Path gappedCurve(int count, XOf&& xOf, ValueOf&& valueOf, juce::Rectangle<float> graph)
{
    juce::Path path;
    bool open = false;
    for (int i = 0; i < count; ++i)
    {
        const float v = valueOf(i);
        if (!(v >= -42.0f))
        {
            open = false;
            continue;
        }
        const juce::Point<float> p(xOf(i), loudnessY(graph, v));
        if (open)
            path.lineTo(p);
        else
            path.startNewSubPath(p);
        open = true;
    }
    return path;
}

// The depth of gain reduction in the limiter strip, held to its scale.
inline float stripY(float top, float depth, float reductionDb, float scaleDb)
{
    return top + depth * std::clamp(reductionDb >= 0.0f ? reductionDb : 0.0f, 0.0f, scaleDb) / scaleDb;
}

// The left edge of the limiter marker's 90 px label: right of the marker,
// or left of it near the graph's right edge.
inline float markerLabelX(juce::Rectangle<float> graph, float markerX)
{
    return std::min(graph.getRight() - 90.0f, markerX + 3.0f);
}

// A finding's texts in the list: where it acted (the loudness target for the
// loudness finding, else its frequency or band), and its values line (before
// and after, with the genre's typical range for the tonal kinds). The values
// are the guide's line for the finding when there is one, the record both
// pages read (the master checked again on the whole track, or no figure while
// it is checked), else the finding's own.
juce::String findingWhere(const lt::Finding& f, float targetLufs);
juce::String findingValues(const lt::Finding& f, const lt::GuideItem* line);
// The guide's line for finding i (null when the guide has none).
const lt::GuideItem* guideLineOf(const lt::Guide& guide, int finding);

// What a mix check asks of the mix, as the guide's line for it asks it (the
// band and the amount the line's figures give), or the check's own advice
// where the guide has no line for it.
juce::String mixFixOf(const lt::Guide& guide, const std::vector<lt::Issue>& issues, int issue);
// The FOR YOUR MIX tab's count: checks made and judged above a note.
int judgedIssues(const std::vector<lt::Issue>& issues);

} // namespace lt::ui
