#pragma once
// The synthetic mix (kick, booming bass note, harsh held band, pad, side
// bass), 40 s, measured once per test program: its analysis and insight.

#include "analysis/Analyse.h"
#include "analysis/Insight.h"
#include "support/SyntheticMix.h"

namespace lt::test
{

struct MeasuredMix
{
    Analysis analysis;
    Insight insight;
};

inline const MeasuredMix& measuredMix()
{
    static const MeasuredMix m = []
    {
        MixOptions o;
        o.seconds = 40.0;
        const auto cap = syntheticMix(o);
        MeasuredMix r;
        r.analysis = analyse(cap, false);
        r.insight = measureInsight(cap, r.analysis);
        return r;
    }();
    return m;
}

} // namespace lt::test
