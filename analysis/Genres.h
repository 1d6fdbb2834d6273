#pragma once
// Statistics of released tracks per genre, the closest-genre match and note
// names.

#include "analysis/Standards.h"

#include <juce_core/juce_core.h>

#include <concepts>
#include <cstdint>

namespace lt
{

struct Analysis;
struct Insight;

// Metric rows of kStandards. Rows 3, 5, 7, 8, 10, 12, 14, 16, 22 and 24-27 are
// carried with the same layout (loudLevel over integrated, samplePeak,
// loudLoudness, crest, psrLow, corrMin, balance, kickHz, the strongest
// low-end peak, subsonicPeak, crestLow, crestHigh, loudJump); nothing reads them.
enum class StandardMetric : int
{
    integrated = 0,
    loudnessRange = 1,
    loudestPart = 2, // maxShortTerm - integrated
    truePeak = 4,
    loudRms = 6,
    plr = 9,
    monoLoss = 11,
    sideOverMidHigh = 13,
    bassSide = 15, // largest sideOverMid of bands 2..8, floored at -60
    kickDecay = 17,
    kickProminence = 18,
    kickBoxiness = 19,
    ringCount = 20,
    ringExcess = 21, // excess of the strongest ring, 0 when none
    loudShare = 23,
    kickValid = 28
};

inline constexpr int kNumStandardMetrics = 29;
// Rows of kInsightStd: one per lt::InsightMetric.
inline constexpr int kInsightStdRows = 14;

// Source of a statistic.
inline constexpr int kMeasured = 0, kEstimate = 1, kRoughEstimate = 2;

// One genre's row of kStandards: 391 32-bit words, in word order
// 0 tracks, 1 loudness target, 2..30 tracks per metric, 31..59 source per
// metric, 60..204 P10..P90 per metric, 205 tonal tracks, 206..235 P10..P90
// per region (dB), 236..390 P10..P90 per band (dB relative to the mean of
// bands 7..25).
struct StandardRow
{
    std::int32_t tracks;
    float targetLufs;
    std::int32_t metricTracks[kNumStandardMetrics];
    std::int32_t source[kNumStandardMetrics];
    float metric[kNumStandardMetrics][5];
    std::int32_t tonalTracks;
    float region[6][5];
    float band[kNumBands][5];

    // A metric is an estimate when its source is not measured or fewer than
    // 25 tracks stand behind it: the face says so and names no track count.
    bool isEstimate(StandardMetric m) const noexcept
    {
        const int i = static_cast<int>(m);
        return source[i] != kMeasured || metricTracks[i] < 25;
    }
    // P10, P25, P50, P75, P90 of a metric.
    const float* pct(StandardMetric m) const noexcept { return metric[static_cast<int>(m)]; }
    // The genre's statistics are measured when both track counts reach 25.
    bool isMeasured() const noexcept { return tracks >= 25 && tonalTracks >= 25; }
    // The genre has a row of its own: its loudness was measured on 25 released
    // tracks or more, and its other figures were worked out for it alone
    // (the other genres share figures pooled from these).
    bool hasOwnRow() const noexcept { return tracks >= 25; }
    // A metric the judgements take as the genre's own figure: measured on 25
    // tracks or more, or estimated for a genre with a row of its own; never a
    // rough estimate. The face still shows such an estimate as one.
    bool ownFigure(StandardMetric m) const noexcept
    {
        const int i = static_cast<int>(m);
        if (source[i] == kMeasured)
            return metricTracks[i] >= 25;
        return source[i] == kEstimate && hasOwnRow();
    }
};
static_assert(sizeof(StandardRow) == 391 * 4);

// One record of kInsightStd.
struct InsightStd
{
    float p10, p25, p50, p75, p90;
    std::int32_t tracks;
    // 0 measured, 1 estimated for this genre's own row, 2 pooled from the
    // genres with rows of their own.
    std::int32_t source;

    // The genre's own figure (measured, or estimated for it alone).
    bool ownFigure() const noexcept { return source == kMeasured || source == kEstimate; }
    // As StandardRow::isEstimate: not measured, or fewer than 25 tracks behind it.
    bool isEstimate() const noexcept { return source != kMeasured || tracks < 25; }
};

extern const StandardRow kStandards[kNumGenres];
extern const InsightStd kInsightStd[kNumGenres][kInsightStdRows];

// Where figures of a genre come from: measured on released tracks (and on
// how many) or estimated. Every text that speaks of a genre's figures takes
// its words from here, so an estimate is never called released or measured.
struct FigureSource
{
    int genre = 0;         // index into kGenreNames
    bool released = false; // measured on 25 released tracks or more
    int tracks = 0;        // how many, when released; 0 for an estimate

    // "Ambient".
    juce::String name() const;
    // The figures as a noun: "released Ambient" or "the Ambient estimate".
    juce::String words() const;
    // The same with the track count: "released Ambient (30 tracks)" or "the Ambient estimate".
    juce::String wordsWithCount() const;
    // The figures and what they show: "released Ambient measures" or "the Ambient estimate is".
    juce::String saying() const;
};

// One metric of a genre's statistics (row: the genre's row of kStandards
// unless given).
FigureSource metricSource(int genre, StandardMetric m, const StandardRow* row = nullptr);
// Both figures at once (the loudest part's range is the loudness's shifted by
// another row): released only when both are, on the fewer tracks.
FigureSource bothSources(const FigureSource& a, const FigureSource& b);
// The tonal balance: the six regions and the 31 bands.
FigureSource tonalSource(int genre, const StandardRow* row = nullptr);
// One record of kInsightStd (an lt::InsightMetric), or a record given for the genre.
FigureSource insightSource(int genre, int insightMetric);
FigureSource insightSource(int genre, const InsightStd& record);
// Every insight record of the genre: what the problem finder judges by.
FigureSource finderSource(int genre);
// Every figure the closest-genre match weighs: the tonal balance, the rows
// and the insight records of closestGenreIn.
FigureSource matchSource(int genre);

// Which genre's statistics a measured mix resembles most.
struct GenreMatch
{
    int closestGenre = -1;
    int secondGenre = -1;
    float closestMatch = 0.0f;
    float secondMatch = 0.0f;
    float genreMatch[kNumGenres] {};
};

// The comparison behind closestGenre, from the insight's three parts.
GenreMatch closestGenreOf(const Analysis& analysis, bool insightValid, const float* insightMetric,
                          const bool* insightMeasured);

// The same comparison against the given statistics of kNumGenres genres
// instead of the shipped tables.
GenreMatch closestGenreIn(const StandardRow* standards, const InsightStd (*insightStd)[kInsightStdRows],
                          const Analysis& analysis, bool insightValid, const float* insightMetric,
                          const bool* insightMeasured);

// Compares the whole-track measures and, when the insight is valid, its
// measured metrics with the statistics of every genre that has measured
// tracks (a template only so this header needs no complete Insight).
template <typename I>
    requires std::same_as<I, Insight>
GenreMatch closestGenre(const I& insight, const Analysis& analysis)
{
    return closestGenreOf(analysis, insight.valid, insight.metric, insight.measured);
}

// The nearest equal-tempered note with its octave ("A4" for 440 Hz); empty
// for 0 Hz or below.
juce::String noteName(float hz);

} // namespace lt
