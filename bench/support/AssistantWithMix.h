#pragma once
// A processor holding the benchmarks' long mix as measured (and, when asked,
// verified), with a kick and two low peaks for the Sculptor's ranges.

#include "support/ProcessorHarness.h"
#include "WanderingMix.h"

#include <memory>

namespace lt::bench
{

// The benchmarks' long mix, with a kick and two low peaks for the Sculptor's ranges.
inline lt::Analysis measuredLooking(int seconds)
{
    lt::Analysis a = lt::bench::cellAnalysis(seconds);
    a.kickValid = true;
    a.kickHz = 55.0f;
    a.lowPeakCount = 2;
    a.lowPeakHz[0] = 48.0f;
    a.lowPeakHz[1] = 62.0f;
    return a;
}

inline lt::Insight wandering(int seconds)
{
    lt::Insight in = lt::bench::wanderingInsight(seconds, 7, 4.0f);
    in.leadBand[0] = 900.0f;
    in.leadBand[1] = 3500.0f;
    return in;
}

inline std::unique_ptr<LumentraceProcessor> assistantWithMix(int seconds, bool verified)
{
    auto p = lt::test::makeProcessor();
    const auto a = measuredLooking(seconds);
    const auto in = wandering(seconds);
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        p->assistant.settings = lt::test::settingsFor(kWanderGenre);
        p->assistant.analysis = a;
        p->assistant.insight = in;
        p->assistant.scLeadBand[0] = in.leadBand[0];
        p->assistant.scLeadBand[1] = in.leadBand[1];
        p->assistant.landing.landedLufs = -9.4f;
        p->assistant.landing.targetLufs = -9.0f;
        if (verified)
        {
            p->assistant.verifyShown.ok = true;
            p->assistant.verifyShown.analysis = a;
            p->assistant.verifyShown.insight = in;
            p->assistant.verifyShownValid = true;
        }
    }
    p->assistant.analysisValid.store(true);
    p->assistant.insightValid.store(true);
    p->assistant.insightGen.fetch_add(1);
    return p;
}

} // namespace lt::bench
