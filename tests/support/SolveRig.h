#pragma once
// A solve context over a synthetic whole-mix analysis, without audio, for
// tests that drive the solver's stages one by one.

#include "analysis/Genres.h"
#include "solver/SolveStages.h"

namespace lt::test
{

// The region levels of a spectrum, as the analysis forms them: the mean of
// each region's band levels over the mean of 100 Hz to 6.3 kHz.
inline void regionsOf(const float band[kNumBands], float region[6])
{
    double ref = 0.0;
    for (int i = 7; i <= 25; ++i)
        ref += band[i];
    ref /= 19.0;
    for (int r = 0; r < 6; ++r)
    {
        double sum = 0.0;
        for (int i = kRegionBands[r][0]; i <= kRegionBands[r][1]; ++i)
            sum += band[i];
        region[r] = static_cast<float>(sum / (kRegionBands[r][1] - kRegionBands[r][0] + 1) - ref);
    }
}

struct SolveRig
{
    Analysis full;
    Analysis work;
    SolveSettings s;
    Plan plan;
    Ctx ctx;

    SolveRig() { full.valid = true; }

    // The context for one stage; the excerpt's analysis starts as the whole
    // mix's, its regions measured from its bands as the analysis measures them.
    Ctx& c()
    {
        fillRegionLevels(full);
        work = full;
        ctx.full = &full;
        ctx.work = &work;
        ctx.excerpt = nullptr;
        ctx.settings = &s;
        ctx.profile = &kProfiles[clampGenre(s.genre)];
        ctx.plan = &plan;
        ctx.toneRef = toneRefOf(s);
        return ctx;
    }

    const Finding* find(Kind k) const
    {
        for (const auto& f : plan.findings)
            if (f.kind == k)
                return &f;
        return nullptr;
    }

    int count(Kind k) const
    {
        int n = 0;
        for (const auto& f : plan.findings)
            n += f.kind == k ? 1 : 0;
        return n;
    }
};

} // namespace lt::test
