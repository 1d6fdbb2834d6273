#pragma once
// Runs one problem kind of the finder on hand-made records: edges with fixed
// values and texts, per-second series set by the test, and a 40 s track whose
// analysis has a middle intro (0-10 s), a loud drop (10-30 s) and a middle
// outro (30-40 s).

#include "explain/ProblemParts.h"
#include "support/ProblemFixtures.h"

#include <algorithm>

namespace lt::test
{

struct FinderRig
{
    static constexpr int kSeconds = 40;

    Insight insight;
    Analysis analysis;
    SolveSettings settings = settingsFor(1);
    InsightOptions options;
    Plan plan;
    bool withPlan = true;
    float confidence = 1.0f;

    finder::Edge mudEdge = high(), boomEdge = high(), kickEdge = low(), leadEdge = low(), presenceEdge = high(),
                 spikeMidEdge = high(), spikeHighEdge = high(), squashEdge = lowAt(6.0f, 3.0f),
                 spreadEdge = high(), sideEdge = high(), phaseEdge = phase();

    std::vector<float> boomSeries, kickSeries, mudSeries, leadSeries, presenceSeries, spikeMidSeries,
        spikeHighSeries, squashSeries, correlationSeries, phaseSeries, antiPhaseSeries;

    static finder::Edge high()
    {
        finder::Edge e;
        e.watch = 3.0f;
        e.fix = 6.0f;
        e.high = true;
        e.trust = 0.85f;
        e.basis = "released Deep House (59 tracks)";
        e.typical = "typical 0.0 to 3.0, median 1.0";
        return e;
    }
    static finder::Edge lowAt(float watch, float fix)
    {
        finder::Edge e = high();
        e.watch = watch;
        e.fix = fix;
        e.high = false;
        e.typical = "typical 6.0 to 12.0, median 9.0";
        return e;
    }
    static finder::Edge low() { return lowAt(0.0f, -3.0f); }
    static finder::Edge phase()
    {
        finder::Edge e = lowAt(0.2f, -0.1f);
        e.typical = "typical 0.20 to 0.90, median 0.50";
        return e;
    }

    FinderRig()
    {
        insight.valid = true;
        InsightSecond s;
        s.cellClass = static_cast<std::uint8_t>(CellClass::loud);
        s.cellLoudness = -10.0f;
        s.level = -20.0f;
        for (auto& part : s.bandLevels)
            std::fill(std::begin(part), std::end(part), -40.0f);
        std::fill(std::begin(s.centreShare), std::end(s.centreShare), 0.9f);
        for (int t = 0; t < kSeconds; ++t)
        {
            s.time = static_cast<float>(t);
            insight.seconds.push_back(s);
        }
        for (bool& m : insight.measured)
            m = true;
        insight.boomHz = 63.0f;
        insight.kickBandHz = 50.0f;
        insight.leadBand[0] = 891.0f;
        insight.leadBand[1] = 1122.0f;
        shares(0.6f, 0.15f, 0.25f);

        analysis = plainAnalysis(static_cast<float>(kSeconds));
        for (int i = 0; i < kSeconds; ++i)
            analysis.cellClass[i] =
                static_cast<std::uint8_t>(i >= 10 && i < 30 ? CellClass::loud : CellClass::middle);

        for (auto* v : { &boomSeries, &kickSeries, &mudSeries, &leadSeries, &presenceSeries, &spikeMidSeries,
                         &spikeHighSeries, &squashSeries, &phaseSeries, &antiPhaseSeries })
            v->assign(kSeconds, 0.0f);
        correlationSeries.assign(kSeconds, 1.0f);
    }

    // The same held centre, held side and hits shares in every region; the
    // hits are split 4 : 1 between centre and side.
    void shares(float centre, float side, float hits)
    {
        for (auto& row : insight.regionShare)
        {
            row[centreHeldPart] = centre;
            row[sideHeldPart] = side;
            row[centreHitPart] = 0.8f * hits;
            row[sideHitPart] = 0.2f * hits;
        }
    }

    static void fill(std::vector<float>& series, int from, int to, float value)
    {
        for (int t = from; t < to; ++t)
            series[static_cast<size_t>(t)] = value;
    }

    // Runs one kind and gives the report it appended to.
    ProblemReport run(void (*kind)(finder::Finder&))
    {
        ProblemReport report;
        report.valid = true;
        finder::Finder f(insight, analysis, settings, options, withPlan ? &plan : nullptr, report);
        f.genre = std::clamp(settings.genre, 0, kNumGenres - 1);
        f.genreName = kGenreNames[f.genre];
        f.confidence = confidence;
        for (const auto& s : insight.seconds)
            if (s.cellClass != 0 && s.level > -80.0f)
                ++f.heardSeconds;
        f.H = static_cast<float>(std::max(f.heardSeconds, 1));
        f.contextWord = options.context == 1 ? "club" : options.context == 2 ? "headphones" : "both";
        f.mudEdge = mudEdge;
        f.boomEdge = boomEdge;
        f.kickEdge = kickEdge;
        f.leadEdge = leadEdge;
        f.presenceEdge = presenceEdge;
        f.spikeMidEdge = spikeMidEdge;
        f.spikeHighEdge = spikeHighEdge;
        f.squashEdge = squashEdge;
        f.spreadEdge = spreadEdge;
        f.sideEdge = sideEdge;
        f.phaseEdge = phaseEdge;
        f.boomSeries = boomSeries;
        f.kickSeries = kickSeries;
        f.mudSeries = mudSeries;
        f.leadSeries = leadSeries;
        f.presenceSeries = presenceSeries;
        f.spikeMidSeries = spikeMidSeries;
        f.spikeHighSeries = spikeHighSeries;
        f.squashSeries = squashSeries;
        f.correlationSeries = correlationSeries;
        f.phaseSeries = phaseSeries;
        f.antiPhaseSeries = antiPhaseSeries;
        // The rig's edges carry no style: the mix's own grading is the same.
        f.mudMixSeries = mudSeries;
        f.presenceMixSeries = presenceSeries;
        kind(f);
        return report;
    }
};

} // namespace lt::test
