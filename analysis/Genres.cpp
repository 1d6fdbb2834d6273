#include "analysis/Genres.h"

#include "analysis/Analysis.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lt
{

// The tables in analysis/data are the output, checked in, of the genre
// statistics checker's C++ writer run over its data files (standards.csv,
// insight.csv). A float literal in an int word fails to compile here.
#define LT_I(v) v
#define LT_F(v) v
const StandardRow kStandards[kNumGenres] = {
#include "analysis/data/kstandards.inc"
};
#undef LT_I
#undef LT_F

const InsightStd kInsightStd[kNumGenres][kInsightStdRows] = {
#include "analysis/data/kinsightstd.inc"
};

namespace
{
struct Measure
{
    float value, p10, p50, p90, weight;
};

void addMeasure(std::vector<Measure>& list, float value, const float* pct, float weight)
{
    list.push_back({ value, pct[0], pct[2], pct[4], weight });
}

// The insight records the match weighs, with their weights.
constexpr struct
{
    int metric;
    float weight;
} kInsightMeasures[] = { { 0, 0.8f }, { 8, 0.8f }, { 13, 0.5f }, { 12, 0.5f }, { 5, 0.5f }, { 7, 0.5f } };
} // namespace

GenreMatch closestGenreOf(const Analysis& a, bool insightValid, const float* insightMetric,
                          const bool* insightMeasured)
{
    return closestGenreIn(kStandards, kInsightStd, a, insightValid, insightMetric, insightMeasured);
}

GenreMatch closestGenreIn(const StandardRow* standards, const InsightStd (*insightStd)[kInsightStdRows],
                          const Analysis& a, bool insightValid, const float* insightMetric,
                          const bool* insightMeasured)
{
    GenreMatch out;
    if (!a.valid)
        return out;

    double scores[kNumGenres] {};
    bool takes[kNumGenres] {};
    double total = 0.0;
    std::vector<Measure> list;
    for (int g = 0; g < kNumGenres; ++g)
    {
        const StandardRow& row = standards[g];
        if (!row.hasOwnRow())
            continue;
        takes[g] = true;
        list.clear();
        addMeasure(list, a.regionLevel[0], row.region[0], 0.6f);
        for (int r = 1; r < 6; ++r)
            addMeasure(list, a.regionLevel[r], row.region[r], 1.0f);
        addMeasure(list, a.sideOverMidHigh, row.pct(StandardMetric::sideOverMidHigh), 0.7f);
        addMeasure(list, a.loudShare, row.pct(StandardMetric::loudShare), 0.4f);
        addMeasure(list, a.loudnessRange, row.pct(StandardMetric::loudnessRange), 0.3f);
        if (a.kickValid)
        {
            addMeasure(list, a.kickDecay, row.pct(StandardMetric::kickDecay), 0.6f);
            addMeasure(list, a.kickProminence, row.pct(StandardMetric::kickProminence), 0.5f);
        }
        addMeasure(list, a.kickValid ? 1.0f : 0.0f, row.pct(StandardMetric::kickValid), 0.5f);
        if (insightValid && insightMetric != nullptr && insightMeasured != nullptr)
        {
            for (const auto& im : kInsightMeasures)
            {
                const InsightStd& s = insightStd[g][im.metric];
                if (insightMeasured[im.metric] && s.ownFigure())
                    list.push_back({ insightMetric[im.metric], s.p10, s.p50, s.p90, im.weight });
            }
        }

        double num = 0.0, den = 0.0;
        for (const Measure& m : list)
        {
            const float z = (m.value - m.p50) / std::max((m.p90 - m.p10) / 2.56f, 0.3f);
            num += m.weight * std::min(z * z, 9.0f);
            den += m.weight;
        }
        const double d = den > 0.0 ? num / den : 1e9;
        scores[g] = std::exp(-1.5 * d);
        total += scores[g];
    }
    if (!(total > 0.0))
        return out;

    for (int g = 0; g < kNumGenres; ++g)
        out.genreMatch[g] = static_cast<float>(scores[g] / total);
    for (int g = 0; g < kNumGenres; ++g)
    {
        if (!takes[g])
            continue;
        if (out.closestGenre < 0 || out.genreMatch[g] > out.genreMatch[out.closestGenre])
        {
            out.secondGenre = out.closestGenre;
            out.closestGenre = g;
        }
        else if (out.secondGenre < 0 || out.genreMatch[g] > out.genreMatch[out.secondGenre])
        {
            out.secondGenre = g;
        }
    }
    out.closestMatch = out.genreMatch[out.closestGenre];
    out.secondMatch = out.secondGenre >= 0 ? out.genreMatch[out.secondGenre] : 0.0f;
    return out;
}

namespace
{
constexpr int kReleasedTracks = 25;

int clampedGenre(int genre)
{
    return std::clamp(genre, 0, kNumGenres - 1);
}

FigureSource sourceOf(int genre, bool released, int tracks)
{
    FigureSource s;
    s.genre = clampedGenre(genre);
    s.released = released;
    s.tracks = released ? tracks : 0;
    return s;
}

// The rows and insight records the closest-genre match weighs (closestGenreIn).
constexpr StandardMetric kMatchRows[] = { StandardMetric::sideOverMidHigh, StandardMetric::loudShare,
                                          StandardMetric::loudnessRange,   StandardMetric::kickDecay,
                                          StandardMetric::kickProminence,  StandardMetric::kickValid };
} // namespace

juce::String FigureSource::name() const
{
    return kGenreNames[clampedGenre(genre)];
}

juce::String FigureSource::words() const
{
    return released ? "released " + name() : "the " + name() + " estimate";
}

juce::String FigureSource::wordsWithCount() const
{
    return released ? words() + " (" + juce::String(tracks) + " tracks)" : words();
}

juce::String FigureSource::saying() const
{
    return words() + (released ? " measures" : " is");
}

FigureSource metricSource(int genre, StandardMetric m, const StandardRow* row)
{
    const int g = clampedGenre(genre);
    const StandardRow& r = row != nullptr ? *row : kStandards[g];
    return sourceOf(g, !r.isEstimate(m), r.metricTracks[static_cast<int>(m)]);
}

FigureSource bothSources(const FigureSource& a, const FigureSource& b)
{
    return sourceOf(a.genre, a.released && b.released, std::min(a.tracks, b.tracks));
}

FigureSource tonalSource(int genre, const StandardRow* row)
{
    const int g = clampedGenre(genre);
    const StandardRow& r = row != nullptr ? *row : kStandards[g];
    return sourceOf(g, r.tonalTracks >= kReleasedTracks, r.tonalTracks);
}

FigureSource insightSource(int genre, int insightMetric)
{
    const int g = clampedGenre(genre);
    return insightSource(g, kInsightStd[g][std::clamp(insightMetric, 0, kInsightStdRows - 1)]);
}

FigureSource insightSource(int genre, const InsightStd& record)
{
    return sourceOf(genre, !record.isEstimate(), record.tracks);
}

FigureSource finderSource(int genre)
{
    FigureSource s = insightSource(genre, 0);
    for (int m = 1; m < kInsightStdRows; ++m)
        s = bothSources(s, insightSource(genre, m));
    return s;
}

FigureSource matchSource(int genre)
{
    FigureSource s = tonalSource(genre);
    for (const StandardMetric m : kMatchRows)
        s = bothSources(s, metricSource(genre, m));
    for (const auto& im : kInsightMeasures)
        s = bothSources(s, insightSource(genre, im.metric));
    return s;
}

juce::String noteName(float hz)
{
    if (!(hz > 0.0f) || !std::isfinite(hz))
        return {};
    static const char* const kNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const double m = std::round(12.0 * std::log2(static_cast<double>(hz) / 440.0) + 69.0);
    const auto mi = static_cast<long long>(m);
    const long long octave = static_cast<long long>(std::floor(m / 12.0)) - 1;
    return juce::String(kNames[((mi % 12) + 12) % 12]) + juce::String(octave);
}

} // namespace lt
