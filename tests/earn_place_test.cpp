// A move earns its place: every tonal move a solve keeps brings its own figure
// at least the smallest audible step nearer its range than the same master
// without it, measured here on the whole mix rendered through the plan with
// and without the move; a move the rest of the chain outweighs says what its
// figure measured without it.

#include "analysis/Analyse.h"
#include "solver/Render.h"
#include "solver/Solve.h"
#include "solver/SolveStages.h"
#include "support/ShapedNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lt
{
namespace
{

Analysis masterOf(const Capture& mix, const AllP& params)
{
    AllP p = params;
    p.on[8] = false;
    Capture out;
    out.sampleRate = mix.sampleRate;
    out.whole = true;
    RenderStats st;
    render(p, mix.left.data(), mix.right.data(), static_cast<int>(mix.left.size()), mix.sampleRate, out.left,
           out.right, st, 0, 8);
    return analyse(out, false);
}

// The EQ record with one tonal row's gain at 0.
EqP withoutRow(EqP eq, Kind k)
{
    switch (k)
    {
        case Kind::low: eq.ls_g = 0.0f; break;
        case Kind::lowmid: eq.bg[0] = 0.0f; break;
        case Kind::mid: eq.bg[1] = 0.0f; break;
        case Kind::presence: eq.bg[2] = 0.0f; break;
        default: eq.hs_g = 0.0f; break;
    }
    return eq;
}

// The band a tonal finding's reason names ("... around 1.25 kHz (typical ...").
int bandNamed(const Finding& f)
{
    const juce::String at = f.why.fromFirstOccurrenceOf(" around ", false, false).upToFirstOccurrenceOf(" (", false, false);
    const float hz = at.getFloatValue() * (at.endsWith("kHz") ? 1000.0f : 1.0f);
    int best = 0;
    for (int i = 1; i < kNumBands; ++i)
        if (std::abs(std::log2(kBandHz[i] / hz)) < std::abs(std::log2(kBandHz[best] / hz)))
            best = i;
    return best;
}

float outside(float x, float lo, float hi)
{
    return x > hi ? x - hi : (x < lo ? lo - x : 0.0f);
}

TEST(EarnsItsPlace, EveryKeptMoveBringsItsFigureTheStepNearer)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, float>> deviations; // dB over the tone target per band
    };
    const Case cases[] = {
        // A low end a little loud: the fit asks for a small low shelf cut
        // that the chain after it all but undoes.
        { "low end a little loud", { { 5, 4.0f }, { 6, 4.5f }, { 7, 4.5f }, { 8, 4.0f } } },
        { "top a little dull", { { 26, -4.0f }, { 27, -4.5f }, { 28, -4.5f }, { 29, -4.0f } } },
        { "mids thin", { { 16, -6.0f }, { 17, -7.0f }, { 18, -7.0f }, { 19, -6.0f } } },
        { "presence strong", { { 22, 6.0f }, { 23, 7.0f }, { 24, 7.0f }, { 25, 6.0f } } },
    };
    static constexpr float kNoDelta[kNumBands] = {};
    int judged = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SolveSettings s;
        s.genre = 0;
        s.style = 2;
        s.targetLufs = -9.0f;
        std::vector<float> level(kNumBands);
        toneTarget(s, level.data());
        for (const auto& [band, db] : c.deviations)
            level[static_cast<size_t>(band)] += db;
        const Capture mix = test::shapedNoise(level.data(), 20.0, 48000.0);
        const Analysis a = analyse(mix, false);
        ASSERT_TRUE(a.valid);
        const Plan plan = solve(a, &mix, s);
        const Analysis with = masterOf(mix, plan.params);
        for (const auto& f : plan.findings)
        {
            const bool tonal = f.kind == Kind::low || f.kind == Kind::lowmid || f.kind == Kind::mid
                               || f.kind == Kind::presence || f.kind == Kind::top;
            if (!tonal || f.dropped || std::abs(f.applied) < 0.05f)
                continue;
            AllP bare = plan.params;
            bare.eq = withoutRow(bare.eq, f.kind);
            const Analysis without = masterOf(mix, bare);
            const int band = bandNamed(f);
            const float w = eqShape(s, with, kNoDelta).s[band], wo = eqShape(s, without, kNoDelta).s[band];
            const float dw = outside(w, f.rangeLo, f.rangeHi), d0 = outside(wo, f.rangeLo, f.rangeHi);
            ++judged;
            EXPECT_TRUE((d0 > 0.0f && d0 - dw >= std::min(0.5f, d0) - 0.1f) || f.did.contains("without it"))
                << f.did << ": " << w << " with it, " << wo << " without it, range " << f.rangeLo << " to "
                << f.rangeHi;
        }
    }
    EXPECT_GT(judged, 0);
}

} // namespace
} // namespace lt
