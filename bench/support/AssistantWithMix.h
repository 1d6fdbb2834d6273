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
        const lt::ResultsLock::ScopedLockType lock(p->resultsLock);
        p->settings = lt::test::settingsFor(kWanderGenre);
        p->analysis = a;
        p->insight = in;
        p->scLeadBand[0] = in.leadBand[0];
        p->scLeadBand[1] = in.leadBand[1];
        p->planLandedLufs = -9.4f;
        p->planTargetLufs = -9.0f;
        if (verified)
        {
            p->verifyShown.ok = true;
            p->verifyShown.analysis = a;
            p->verifyShown.insight = in;
            p->verifyShownValid = true;
        }
    }
    p->analysisValid.store(true);
    p->insightValid.store(true);
    p->insightGen.fetch_add(1);
    return p;
}

} // namespace lt::bench
