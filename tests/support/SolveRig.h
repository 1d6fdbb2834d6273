#pragma once
// A solve context over a synthetic whole-mix analysis, without audio, for
// tests that drive the solver's stages one by one.

#include "analysis/Genres.h"
#include "solver/SolveStages.h"

namespace lt::test
{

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
