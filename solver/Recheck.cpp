#include "solver/Recheck.h"

#include "solver/SolveStages.h"

#include <cmath>

namespace lt
{
float ringExcessNear(const Analysis& a, float hz)
{
    float best = -1.0f;
    if (!(hz > 0.0f))
        return best;
    const int n = std::min<int>(a.ringCount, Analysis::kMaxRings);
    for (int i = 0; i < n; ++i)
    {
        const Resonance& r = a.rings[i];
        if (r.hz > 0.0f && std::abs(std::log2(r.hz / hz)) <= 1.0f / 6.0f)
            best = std::max(best, r.excess);
    }
    return best;
}

float ringLeastLeft(float before, float maxCutDb)
{
    const float least = std::round((before - std::max(maxCutDb, 0.0f)) * 10.0f) / 10.0f;
    return std::isfinite(least) && least > kRingRangeHiDb ? least : -1.0f;
}

int toneBandOf(const Finding& f, const Analysis& mix, const SolveSettings& settings)
{
    // The band the finding's reason names: the one of its row whose figure on
    // the mix is the one the reason quotes (the solve chose it with the
    // Repair's cuts counted in); else the band the row is judged by on the
    // mix as it came.
    static constexpr float kNoDelta[kNumBands] = {};
    const ToneRow& row = *toneRowOf(f.kind);
    int band = toneSpot(row, settings, mix, kNoDelta).band;
    const EqShape own = eqShape(settings, mix, kNoDelta);
    float nearest = 0.05f;
    for (int i = 0; i < kNumBands; ++i)
        if (kBandHz[i] >= row.lowHz && kBandHz[i] <= row.highHz && std::abs(own.s[i] - f.measured) < nearest)
        {
            nearest = std::abs(own.s[i] - f.measured);
            band = i;
        }
    return band;
}

Recheck recheckFinding(const Finding& f, const Analysis& mix, const Analysis& master, const SolveSettings& settings)
{
    Recheck r;
    if (!mix.valid || !master.valid)
        return r;
    r.ok = true;
    r.rangeLo = f.rangeLo;
    r.rangeHi = f.rangeHi;
    switch (f.kind)
    {
        case Kind::low:
        case Kind::lowmid:
        case Kind::mid:
        case Kind::presence:
        case Kind::top:
        {
            static constexpr float kNoDelta[kNumBands] = {};
            const int band = toneBandOf(f, mix, settings);
            const EqShape own = eqShape(settings, mix, kNoDelta);
            r.before = own.s[band];
            r.after = eqShape(settings, master, kNoDelta).s[band];
            r.rangeLo = -own.tol[band];
            r.rangeHi = own.tol[band];
            break;
        }
        case Kind::ring:
        {
            const float before = ringExcessNear(mix, f.hz);
            const float after = ringExcessNear(master, f.hz);
            r.before = before >= 0.0f ? before : f.before;
            r.after = std::max(after, 0.0f);
            r.ringGone = after < 0.0f;
            if (r.ringGone)
            {
                // The detection's silence proves nothing the cut cannot do:
                // a ring it no longer picks out stands at least as high as
                // the cut's full depth leaves it.
                const float least = ringLeastLeft(r.before, -std::min(f.applied, 0.0f));
                if (least > 0.0f)
                {
                    r.after = least;
                    r.ringGone = false;
                    r.ringLeast = true;
                }
            }
            break;
        }
        default:
            r.ok = plainFigure(f, mix, mix, settings, r.before) && plainFigure(f, master, mix, settings, r.after);
            break;
    }
    return r;
}

} // namespace lt
