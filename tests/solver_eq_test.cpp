// The EQ solver: the tone target, the levelled and smoothed deviation, the
// regularised least-squares fit of the five tonal bands, AMOUNT, rounding and
// limits, the high and low cuts, and fitted mode.

#include "analysis/Analyse.h"
#include "analysis/Genres.h"
#include "analysis/Verdicts.h"
#include "engine/dsp/Eq.h"
#include "explain/Diagnose.h"
#include "solver/SolveStages.h"
#include "solver/Texts.h"
#include "solver/TonePicture.h"
#include "support/Programme.h"
#include "support/SolveRig.h"
#include "text/Quantities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace lt
{
namespace
{

struct Rig : test::SolveRig
{
    // Band levels on the tone target plus a constant, with deviations added.
    void onTarget(float constant = 7.0f)
    {
        float t[kNumBands];
        toneTarget(s, t);
        for (int i = 0; i < kNumBands; ++i)
            full.bandLevel[i] = t[i] + constant;
    }

    // The context, with the region levels the band levels make, as the
    // analysis forms them (each region's mean over the mean of 100 Hz to
    // 6.3 kHz): the EQ judges its moves against those too.
    Ctx& c()
    {
        test::regionsOf(full.bandLevel, full.regionLevel);
        return test::SolveRig::c();
    }
};

float gainOf(const EqP& eq, int row)
{
    return row == 0 ? eq.ls_g : (row == 4 ? eq.hs_g : eq.bg[row - 1]);
}

// The fit's objective: squared residual of response plus target over bands
// 2..29, plus 0.5 x the squared gains.
double objective(const double basis[5][kNumBands], const float* target, const double* x)
{
    double sum = 0.0;
    for (int n = 2; n <= 29; ++n)
    {
        double r = target[n];
        for (int k = 0; k < 5; ++k)
            r += basis[k][n] * x[k];
        sum += r * r;
    }
    for (int k = 0; k < 5; ++k)
        sum += 0.5 * x[k] * x[k];
    return sum;
}

//==============================================================================
TEST(EqSolver, ToneTargetIsTheGenreMedianWithTilts)
{
    const StandardRow& techno = kStandards[2];
    SolveSettings s;
    s.genre = 2;
    struct Case
    {
        int style;
        unsigned recipes;
        int band;
        float tilt;
    };
    const Case cases[] = {
        { 0, 0, 29, 0.0f },      { 3, 0, 3, 0.5f },        { 3, 0, 7, 0.0f },         { 2, 0, 20, 0.5f },
        { 2, 0, 25, 0.0f },      { 1, 0, 29, -1.0f },      { 1, 0, 23, 0.0f },        { 0, Recipe::warmth, 29, -0.8f },
        { 1, Recipe::warmth, 29, -1.8f }, { 1, 0, 24, -0.5f * std::log2(5000.0f / 4000.0f) },
    };
    for (const auto& k : cases)
    {
        s.style = k.style;
        s.recipes = k.recipes;
        float t[kNumBands];
        toneTarget(s, t);
        EXPECT_NEAR(t[k.band], techno.band[k.band][2] + k.tilt, 1e-4f) << "style " << k.style << " band " << k.band;
    }

    // The reference curve replaces the genre and takes no tilt.
    s.style = 1;
    s.recipes = Recipe::warmth;
    s.useRef = true;
    s.hasRef = true;
    for (int i = 0; i < kNumBands; ++i)
        s.refTone[i] = static_cast<float>(i);
    float t[kNumBands];
    toneTarget(s, t);
    EXPECT_FLOAT_EQ(t[29], 29.0f);
    s.hasRef = false; // asked for, but nothing loaded: the genre again
    toneTarget(s, t);
    EXPECT_NEAR(t[29], techno.band[29][2] - 1.8f, 1e-4f);
}

TEST(EqSolver, SingleBandDeviationLevelledSmoothedAndBeyondTolerance)
{
    Rig r;
    r.onTarget(-3.0f);
    r.full.bandLevel[12] += 6.0f;
    const float none[kNumBands] = {};
    const EqShape shape = eqShape(r.s, r.full, none);
    EXPECT_NEAR(shape.d[12], 6.0f - 6.0f / 19.0f, 1e-4f);
    EXPECT_NEAR(shape.d[3], -6.0f / 19.0f, 1e-4f);
    EXPECT_NEAR(shape.s[12], 2.684f, 1e-3f);
    EXPECT_NEAR(shape.s[11], 1.184f, 1e-3f);
    EXPECT_NEAR(shape.s[13], 1.184f, 1e-3f);
    for (int i = 0; i < kNumBands; ++i)
    {
        const float tol = std::clamp((kStandards[0].band[i][3] - kStandards[0].band[i][1]) * 0.5f, 1.5f, 4.5f);
        EXPECT_FLOAT_EQ(shape.tol[i], tol);
        // Only the band itself lies beyond its tolerance (at least 1.5 dB).
        EXPECT_FLOAT_EQ(shape.e[i], i == 12 ? std::max(shape.s[12] - tol, 0.0f) : 0.0f) << i;
    }

    // The repair delta counts as part of the level; the edge bands never enter.
    float delta[kNumBands] = {};
    delta[12] = -6.0f;
    delta[0] = 40.0f;
    const EqShape repaired = eqShape(r.s, r.full, delta);
    EXPECT_NEAR(repaired.s[12], 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(repaired.e[0], 0.0f);
}

TEST(EqSolver, RecipesTightenTolerancesAndLossyHidesTheTopBand)
{
    Rig r;
    r.onTarget();
    r.full.bandLevel[22] += 5.0f;
    r.full.bandLevel[29] += 12.0f;
    r.full.lossy = true;
    r.s.recipes = Recipe::cleanerLowEnd | Recipe::stereoClarity | Recipe::tameHarshness;
    const float none[kNumBands] = {};
    const EqShape shape = eqShape(r.s, r.full, none);
    auto genreTol = [](int i) {
        return std::clamp((kStandards[0].band[i][3] - kStandards[0].band[i][1]) * 0.5f, 1.5f, 4.5f);
    };
    EXPECT_FLOAT_EQ(shape.tol[4], genreTol(4) * 0.7f);
    EXPECT_FLOAT_EQ(shape.tol[12], genreTol(12) * 0.8f);
    EXPECT_FLOAT_EQ(shape.tol[22], genreTol(22) * 0.7f);  // raised: tightened
    EXPECT_FLOAT_EQ(shape.tol[17], genreTol(17));         // untouched
    EXPECT_TRUE(shape.tighter[0] && shape.tighter[1] && shape.tighter[3]);
    EXPECT_FLOAT_EQ(shape.e[29], 0.0f);

    r.s.recipes = Recipe::tameHarshness;
    r.full.bandLevel[22] -= 10.0f; // now lower than its neighbours: nothing to tighten there
    for (int i = 21; i <= 26; ++i)
        r.full.bandLevel[i] -= 5.0f;
    const EqShape low = eqShape(r.s, r.full, none);
    EXPECT_FALSE(low.tighter[3]);
}

TEST(EqSolver, FitMinimisesItsObjective)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dev(-6.0f, 6.0f);
    EqP eq;
    eq.bf[0] = 400.0f;
    eq.bf[1] = 2000.0f;
    eq.bf[2] = 5000.0f;
    eq.hs_f = 12000.0f;
    double basis[5][kNumBands];
    eqBasis(eq, basis);
    // Row k is the EQ's own response to one band at +1 dB.
    EqP one;
    one.bg[1] = 1.0f;
    one.bf[1] = 2000.0f;
    for (int n = 0; n < kNumBands; ++n)
        EXPECT_NEAR(basis[2][n], dsp::Eq::responseDb(one, kBandHz[n], 48000.0, 0), 1e-9);

    for (int trial = 0; trial < 20; ++trial)
    {
        float target[kNumBands];
        for (float& t : target)
            t = dev(rng);
        bool fixed[5] = {};
        float fixedValue[5] = {};
        if (trial % 2 == 1)
        {
            fixed[trial % 5] = true;
            fixedValue[trial % 5] = dev(rng) * 0.3f;
        }
        double x[5];
        lsFit(basis, target, fixed, fixedValue, x);
        const double best = objective(basis, target, x);
        for (int k = 0; k < 5; ++k)
        {
            if (fixed[k])
            {
                EXPECT_DOUBLE_EQ(x[k], fixedValue[k]);
                continue;
            }
            for (double step : { -0.01, 0.01 })
            {
                double y[5];
                std::copy(x, x + 5, y);
                y[k] += step;
                EXPECT_GT(objective(basis, target, y), best) << "trial " << trial << " band " << k;
            }
        }
        // Bands 0, 1 and 30 never enter the fit.
        float moved[kNumBands];
        std::copy(target, target + kNumBands, moved);
        moved[0] += 50.0f;
        moved[1] -= 50.0f;
        moved[30] += 50.0f;
        double x2[5];
        lsFit(basis, moved, fixed, fixedValue, x2);
        for (int k = 0; k < 5; ++k)
            EXPECT_DOUBLE_EQ(x2[k], x[k]);
    }

    bool all[5] = { true, true, true, true, true };
    const float values[5] = { 1, 2, 3, 4, 5 };
    float target[kNumBands] = {};
    double x[5];
    lsFit(basis, target, all, values, x);
    for (int k = 0; k < 5; ++k)
        EXPECT_DOUBLE_EQ(x[k], values[k]);
}

TEST(EqSolver, OnTargetMixGetsNoChange)
{
    for (float constant : { -20.0f, 0.0f, 13.0f })
    {
        Rig r;
        r.s.genre = 3;
        r.s.style = 2;
        r.onTarget(constant);
        solveEq(r.c());
        const EqP& eq = r.plan.params.eq;
        for (int k = 0; k < 5; ++k)
            EXPECT_FLOAT_EQ(gainOf(eq, k), 0.0f);
        EXPECT_FLOAT_EQ(eq.bf[0], 250.0f);
        EXPECT_FLOAT_EQ(eq.bf[1], 1200.0f);
        EXPECT_FLOAT_EQ(eq.bf[2], 4000.0f);
        EXPECT_FLOAT_EQ(eq.hs_f, 10000.0f);
        EXPECT_TRUE(r.plan.findings.empty());
        EXPECT_FALSE(r.plan.params.on[1]);
    }
}

TEST(EqSolver, GainsRoundLimitAndMakeFindingsConsistently)
{
    // Sweep one deviation through the low mids: whatever the fit asks for, a
    // written gain is 0 or at least 0.4 dB and at most 2 dB, a finding exists
    // exactly when the rounded need or the gain is noticeable, and capped
    // tells whether the fit asked for more than 2.05 dB.
    bool sawSmallNeed = false, sawNoticeableNeed = false, sawCapped = false;
    for (float dev = -12.0f; dev <= 12.0f; dev += 0.1f)
    {
        Rig r;
        r.onTarget();
        r.full.bandLevel[12] += dev;
        r.full.bandLevel[13] += dev * 0.5f;
        Ctx& ctx = r.c();
        solveEq(ctx);
        const EqP& eq = r.plan.params.eq;

        // The need of each row: the fit, a row against its reason's direction at 0.
        const EqShape shape = eqShape(r.s, r.full, ctx.repairDelta);
        double basis[5][kNumBands];
        eqBasis(eq, basis);
        const bool none[5] = {};
        const float zeros[5] = {};
        int dir[5];
        for (int k = 0; k < 5; ++k)
        {
            const ToneSpot spot = toneSpot(kTone[k], r.s, r.full, ctx.repairDelta);
            dir[k] = std::abs(spot.s) <= spot.tol ? 0 : (spot.s > 0.0f ? 1 : -1);
        }
        double x[5];
        lsFit(basis, shape.e, none, zeros, x);
        holdToDirections(x, dir, none);

        for (int k = 0; k < 5; ++k)
        {
            const float g = gainOf(eq, k);
            EXPECT_TRUE(g == 0.0f || (std::abs(g) >= 0.4f - 1e-6f && std::abs(g) <= 2.0f + 1e-6f)) << g;
            EXPECT_NEAR(g * 10.0f, std::round(g * 10.0f), 1e-3f);
            const float need = std::round(std::clamp(static_cast<float>(x[k]), -2.0f, 2.0f) * 10.0f) / 10.0f;
            const Finding* f = r.find(kTone[k].kind);
            EXPECT_EQ(f != nullptr, std::abs(need) >= 0.4f - 1e-6f || std::abs(g) >= 0.05f) << "dev " << dev;
            if (f != nullptr)
            {
                EXPECT_FLOAT_EQ(f->applied, g);
                EXPECT_EQ(f->capped, std::abs(x[k]) > 2.05);
                EXPECT_NEAR(f->remaining, std::max(std::abs(static_cast<float>(x[k])) - std::abs(g), 0.0f), 1e-4f);
                sawCapped = sawCapped || f->capped;
            }
            if (k == 1)
            {
                sawSmallNeed = sawSmallNeed || std::abs(need - 0.3f) < 1e-4f || std::abs(need + 0.3f) < 1e-4f;
                sawNoticeableNeed = sawNoticeableNeed || std::abs(need - 0.4f) < 1e-4f || std::abs(need + 0.4f) < 1e-4f;
            }
        }
        EXPECT_EQ(r.plan.params.on[1], gainOf(eq, 0) != 0 || gainOf(eq, 1) != 0 || gainOf(eq, 2) != 0
                                           || gainOf(eq, 3) != 0 || gainOf(eq, 4) != 0);
    }
    EXPECT_TRUE(sawSmallNeed && sawNoticeableNeed && sawCapped);
}

TEST(EqSolver, FindingTextsAndBellFrequencies)
{
    Rig r;
    r.s.genre = 0;
    r.onTarget();
    r.full.bandLevel[12] += 9.0f; // 315 Hz far too loud
    r.full.bandLevel[28] -= 9.0f; // 12.5 kHz far too quiet
    Ctx& ctx = r.c();
    solveEq(ctx);
    const EqP& eq = r.plan.params.eq;
    EXPECT_FLOAT_EQ(eq.bf[0], 315.0f);
    EXPECT_FLOAT_EQ(eq.bq[0], 0.8f);
    EXPECT_FLOAT_EQ(eq.hs_f, 12000.0f);
    EXPECT_FLOAT_EQ(eq.hs_q, 0.6f);

    const Finding* lm = r.find(Kind::lowmid);
    ASSERT_NE(lm, nullptr);
    EXPECT_EQ(lm->title, "Low mids");
    EXPECT_EQ(lm->mod, 1);
    EXPECT_FLOAT_EQ(lm->hz, 160.0f);
    EXPECT_FLOAT_EQ(lm->hzHi, 630.0f);
    EXPECT_LT(eq.bg[0], 0.0f);
    EXPECT_EQ(lm->did, "Broad bell " + dbs(eq.bg[0]) + " at 315 Hz, Q 0.8");
    const EqShape shape = eqShape(r.s, r.full, ctx.repairDelta);
    EXPECT_EQ(lm->why, fmt1(shape.s[12]) + " dB above the House estimate around 315 Hz (typical -"
                           + fmt1(shape.tol[12]) + " to +" + fmt1(shape.tol[12]) + " dB).");
    EXPECT_FLOAT_EQ(lm->measured, shape.s[12]);
    EXPECT_FLOAT_EQ(lm->rangeHi, shape.tol[12]);

    const Finding* top = r.find(Kind::top);
    ASSERT_NE(top, nullptr);
    EXPECT_GT(eq.hs_g, 0.0f);
    EXPECT_EQ(top->did, "High shelf " + dbs(eq.hs_g) + " at 12.0 kHz");
    EXPECT_TRUE(top->why.contains(" below the House estimate around 12.5 kHz"));

    // Findings come in row order; the EQ is on.
    EXPECT_TRUE(r.plan.params.on[1]);
    for (size_t i = 1; i < r.plan.findings.size(); ++i)
        EXPECT_LT(static_cast<int>(r.plan.findings[i - 1].kind), static_cast<int>(r.plan.findings[i].kind));

    // A recipe that holds the row tighter says so.
    Rig t;
    t.s.recipes = Recipe::stereoClarity;
    t.onTarget();
    t.full.bandLevel[12] += 9.0f;
    solveEq(t.c());
    ASSERT_NE(t.find(Kind::lowmid), nullptr);
    EXPECT_TRUE(t.find(Kind::lowmid)->why.endsWith(" Held tighter for the stereo clarity recipe."));
}

// A tonal move goes the way its own reason points: a region its reason finds
// above the target is only cut, one below only boosted. Fitted together, a
// row could otherwise make up for a neighbour's move (a bell boost under a
// large low shelf cut), against its own reason. Smooth random balances of
// every genre and style, and two shapes of that kind.
TEST(EqSolver, AMoveGoesTheWayItsReasonPoints)
{
    struct Shape
    {
        const char* name;
        int genre;
        std::vector<std::pair<int, float>> bands; // band, dB over the target
    };
    const Shape shapes[] = {
        // A low end far too loud, the low mids a little above their median
        // (a bell there would only make up for the shelf).
        { "low end far up, low mids a little", 4, { { 3, 9.0f }, { 4, 10.0f }, { 5, 10.0f }, { 6, 9.0f }, { 7, 8.0f },
                                                     { 8, 6.0f }, { 9, 3.5f }, { 10, 2.5f } } },
        // A dull top pulling the presence shelf-wards, the presence below its median.
        { "dull top, thin presence", 7, { { 23, -4.0f }, { 24, -5.0f }, { 25, -8.0f }, { 26, -12.0f }, { 27, -14.0f },
                                          { 28, -15.0f }, { 29, -16.0f } } },
    };
    int moves = 0;
    const auto check = [&moves](Rig& r, const juce::String& name) {
        solveEq(r.c());
        for (const auto& f : r.plan.findings)
        {
            if (static_cast<int>(f.kind) < static_cast<int>(Kind::low)
                || static_cast<int>(f.kind) > static_cast<int>(Kind::top) || std::abs(f.applied) < 0.05f)
                continue;
            ++moves;
            EXPECT_LT(f.applied * f.measured, 0.0f) << name << ": " << f.title << " " << f.did << " / " << f.why;
            // A region already inside its typical range stays flat.
            EXPECT_TRUE(f.measured > f.rangeHi || f.measured < f.rangeLo)
                << name << ": " << f.title << " " << f.did << " / " << f.why;
        }
    };
    for (const auto& sh : shapes)
    {
        Rig r;
        r.s.genre = sh.genre;
        r.onTarget();
        for (const auto& [band, db] : sh.bands)
            r.full.bandLevel[band] += db;
        check(r, sh.name);
    }
    std::mt19937 rng(2027);
    std::normal_distribution<float> step(0.0f, 2.2f);
    for (int n = 0; n < 400; ++n)
    {
        Rig r;
        r.s.genre = n % kNumGenres;
        r.s.style = (n / kNumGenres) % kNumStyles;
        r.onTarget();
        float walk = 0.0f;
        for (int i = 0; i < kNumBands; ++i)
        {
            walk = 0.7f * walk + step(rng);
            r.full.bandLevel[i] += walk;
        }
        check(r, "random balance " + juce::String(n));
    }
    EXPECT_GT(moves, 400);
}

TEST(EqSolver, AmountScalesRowsAndRefitsTheOthers)
{
    auto run = [](float lowAmount, float presenceAmount) {
        Rig r;
        r.onTarget();
        for (int i = 4; i <= 7; ++i)
            r.full.bandLevel[i] += 12.0f; // low end far too loud
        for (int i = 22; i <= 24; ++i)
            r.full.bandLevel[i] += 12.0f; // presence far too loud
        for (int i = 25; i <= 30; ++i)
            r.full.bandLevel[i] += 6.0f; // the top raised beside it: the presence cut pushes no other figure out
        r.s.amounts[static_cast<int>(Kind::low)] = lowAmount;
        r.s.amounts[static_cast<int>(Kind::presence)] = presenceAmount;
        solveEq(r.c());
        return r;
    };
    const Rig full = run(1.0f, 1.0f);
    EXPECT_FLOAT_EQ(full.plan.params.eq.ls_g, -2.0f); // limited at AMOUNT 1
    EXPECT_TRUE(full.find(Kind::low)->capped);
    EXPECT_FLOAT_EQ(full.plan.params.eq.bg[2], -2.0f);

    const Rig more = run(1.5f, 1.7f); // 1.7 acts as 1.5
    EXPECT_FLOAT_EQ(more.plan.params.eq.ls_g, -3.0f);
    EXPECT_FLOAT_EQ(more.plan.params.eq.bg[2], -3.0f);
    EXPECT_FLOAT_EQ(more.find(Kind::low)->amount, 1.5f);
    EXPECT_FLOAT_EQ(more.find(Kind::presence)->amount, 1.5f);

    const Rig off = run(0.0f, 1.0f);
    EXPECT_FLOAT_EQ(off.plan.params.eq.ls_g, 0.0f);
    ASSERT_NE(off.find(Kind::low), nullptr);
    EXPECT_EQ(off.find(Kind::low)->did, "Left alone: AMOUNT at 0 %");
    EXPECT_FLOAT_EQ(off.plan.params.eq.bg[2], -2.0f);

    const Rig none = run(-0.2f, 1.0f); // negative acts as 0
    EXPECT_EQ(none.find(Kind::low)->did, "Left alone: AMOUNT at 0 %");
}

TEST(EqSolver, HighCutForSubsonicEnergyAndRecipes)
{
    struct Case
    {
        const char* name;
        unsigned recipes;
        bool vinylTarget;
        float subsonicPeak;
        float lowRiseDb; // level at 20-25 Hz over 50-63 Hz
        float amount;
        bool finding;
        bool on;
        float hz;
        const char* why;
    };
    const Case cases[] = {
        { "nothing low", 0, false, 0.0f, -20.0f, 1.0f, false, false, 0, "" },
        { "cleaner low end", Recipe::cleanerLowEnd, false, 0.0f, -20.0f, 1.0f, true, true, 22.0f,
          "For the cleaner low end recipe." },
        { "vinyl target", 0, true, 0.0f, -20.0f, 1.0f, true, true, 25.0f, "For the vinyl recipe." },
        { "vinyl prep at 1.5", Recipe::vinylPrep, false, 0.0f, -20.0f, 1.5f, true, true, 30.0f, "For the vinyl recipe." },
        { "cleaner at 1.5", Recipe::cleanerLowEnd, false, 0.0f, -20.0f, 1.5f, true, true, 30.0f,
          "For the cleaner low end recipe." },
        { "cleaner at 0.5", Recipe::cleanerLowEnd, false, 0.0f, -20.0f, 0.5f, true, true, 21.0f,
          "For the cleaner low end recipe." },
        { "subsonic peak", 0, false, 2.34f, -20.0f, 1.0f, true, true, 22.0f,
          "Energy under 28 Hz takes 2.3 dB of peak level on the loudest part, and most systems cannot play it." },
        { "rising low end", 0, false, 0.0f, -5.0f, 1.0f, true, true, 22.0f,
          "Energy below 30 Hz is only 5.0 dB under 50-63 Hz: it costs the limiter headroom." },
        // Over 50-63 Hz, as the line's figure (+6.4 dB) reads it, and level with it.
        { "low end over its bass", 0, false, 0.0f, 6.4f, 1.0f, true, true, 22.0f,
          "Energy below 30 Hz stands 6.4 dB over 50-63 Hz: it costs the limiter headroom." },
        { "low end level with its bass", 0, false, 0.0f, 0.02f, 1.0f, true, true, 22.0f,
          "Energy below 30 Hz stands level with 50-63 Hz: it costs the limiter headroom." },
        { "amount 0", Recipe::cleanerLowEnd, false, 0.0f, -20.0f, 0.0f, true, false, 0, "For the cleaner low end recipe." },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        Rig r;
        r.onTarget();
        r.s.recipes = k.recipes;
        r.s.vinylTarget = k.vinylTarget;
        r.s.amounts[static_cast<int>(Kind::subsonic)] = k.amount;
        r.full.subsonicPeak = k.subsonicPeak;
        r.full.bandLevel[4] = r.full.bandLevel[5] = -20.0f;
        r.full.bandLevel[0] = r.full.bandLevel[1] = -20.0f + k.lowRiseDb;
        solveEq(r.c());
        const Finding* f = r.find(Kind::subsonic);
        ASSERT_EQ(f != nullptr, k.finding);
        const EqP& eq = r.plan.params.eq;
        EXPECT_EQ(eq.hp_on, k.on);
        if (f == nullptr)
            continue;
        EXPECT_EQ(f->why, k.why);
        if (k.on)
        {
            EXPECT_FLOAT_EQ(eq.hp_f, k.hz);
            EXPECT_EQ(eq.hp_sl, 2);
            EXPECT_FLOAT_EQ(f->applied, k.hz);
            EXPECT_EQ(f->did, "High-pass at " + formatHz(k.hz) + ", 24 dB/oct");
            EXPECT_TRUE(r.plan.params.on[1]);
        }
        else
            EXPECT_EQ(f->did, "Left alone: AMOUNT at 0 %");
    }
}

// The rumble's line shows the energy its reason names: the peak level taken
// under 28 Hz, or how close the energy under 30 Hz stands to 50-63 Hz, on
// the mix and on a master; a recipe's high-pass alone measures no fault.
TEST(EqSolver, TheRumbleIsMeasuredAsItsReasonMeasuresIt)
{
    struct Case
    {
        const char* name;
        unsigned recipes;
        float subsonicPeak;
        float lowRiseDb;
        float measured, lo, hi;
    };
    const Case cases[] = {
        { "peak level taken", 0, 2.34f, -20.0f, 2.34f, 0.0f, 1.0f },
        { "close to the bass", 0, 0.0f, -5.0f, -5.0f, -60.0f, -8.0f },
        { "a recipe alone", Recipe::cleanerLowEnd, 0.0f, -20.0f, 0.0f, 0.0f, 0.0f },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        Rig r;
        r.onTarget();
        r.s.recipes = k.recipes;
        r.full.subsonicPeak = k.subsonicPeak;
        r.full.bandLevel[4] = r.full.bandLevel[5] = -20.0f;
        r.full.bandLevel[0] = r.full.bandLevel[1] = -20.0f + k.lowRiseDb;
        solveEq(r.c());
        const Finding* f = r.find(Kind::subsonic);
        ASSERT_NE(f, nullptr);
        EXPECT_FLOAT_EQ(f->measured, k.measured);
        EXPECT_FLOAT_EQ(f->rangeLo, k.lo);
        EXPECT_FLOAT_EQ(f->rangeHi, k.hi);
        // A master whose high-pass took 3 dB off the 20-25 Hz bands and the
        // peak level under 28 Hz down to 0.5 dB reads so.
        Analysis master = r.full;
        master.bandLevel[0] -= 3.0f;
        master.bandLevel[1] -= 3.0f;
        master.subsonicPeak = 0.5f;
        float before = 0.0f, after = 0.0f;
        ASSERT_TRUE(plainFigure(*f, r.full, r.full, r.s, before));
        ASSERT_TRUE(plainFigure(*f, master, r.full, r.s, after));
        EXPECT_FLOAT_EQ(before, k.measured);
        EXPECT_FLOAT_EQ(after, k.lowRiseDb > -8.0f && k.subsonicPeak <= 1.0f ? k.lowRiseDb - 3.0f : 0.5f);
    }
}

// One verdict per region, on the bands the track carries: a file cut off
// over 16 kHz by its codec, whose air (6-13 kHz) is past the genre's P90, is
// too bright, not dull: the top row is judged under the cut, on the side the
// region's check gives, and nothing above the cut is fitted.
TEST(EqSolver, ACodecCutIsNotADullTop)
{
    Rig r;
    r.s.genre = 4; // Minimal: measured tonal statistics
    r.onTarget();
    for (int i = 25; i <= 27; ++i)
        r.full.bandLevel[i] += 8.0f;
    r.full.bandLevel[28] += 4.0f;
    r.full.bandLevel[29] -= 6.0f; // half the band over the cut
    r.full.bandLevel[30] = -200.0f;
    r.c();
    ASSERT_GT(r.full.regionLevel[5], kStandards[4].region[5][4]);
    EXPECT_EQ(topBandHad(r.full), 28);
    EXPECT_EQ(regionSide(Kind::top, r.full, r.s), 1);
    const ToneSpot spot = toneSpot(kTone[4], r.s, r.full, r.c().repairDelta);
    EXPECT_LE(spot.band, 28);
    EXPECT_GT(spot.s, 0.0f);
    solveEq(r.c());
    EXPECT_LE(r.plan.params.eq.hs_g, 0.0f);
    if (const Finding* top = r.find(Kind::top))
        EXPECT_TRUE(top->why.contains(" above ")) << top->why;

    const auto issues = diagnose(r.full, Insight {}, r.s, r.plan);
    const auto has = [&issues](IssueId id) {
        return std::any_of(issues.begin(), issues.end(), [id](const Issue& i) { return i.id == id && !i.skipped; });
    };
    EXPECT_TRUE(has(IssueId::tooBright));
    EXPECT_FALSE(has(IssueId::dull));

    // Nothing over 10 kHz at all: the air is not judged (said among the
    // checks not made), and no shelf lifts what is not there.
    Rig empty;
    empty.s.genre = 4;
    empty.onTarget();
    for (int i = 28; i <= 30; ++i)
        empty.full.bandLevel[i] = -240.0f;
    EXPECT_EQ(topBandHad(empty.full), 26);
    solveEq(empty.c());
    EXPECT_LE(empty.plan.params.eq.hs_g, 0.0f);
    const auto air = diagnose(empty.full, Insight {}, empty.s, empty.plan);
    EXPECT_TRUE(std::none_of(air.begin(), air.end(), [](const Issue& i) {
        return !i.skipped && (i.id == IssueId::dull || i.id == IssueId::tooBright);
    }));
    EXPECT_TRUE(std::any_of(air.begin(), air.end(), [](const Issue& i) {
        return i.skipped && i.evidence.contains("nothing above about 10.0 kHz");
    }));

    // A lone held tone standing over a quiet top is no cut: the track carries
    // the bands over it still, however little they hold.
    Rig tone;
    tone.onTarget();
    tone.full.bandLevel[22] += 25.0f;
    for (int i = 23; i <= 30; ++i)
        tone.full.bandLevel[i] -= 20.0f;
    EXPECT_EQ(topBandHad(tone.full), 30);
}

// A low-pass's steady slope empties the top as a cut does (a file from a
// game's soundtrack falls 6 to 9 dB a third of an octave from 4 kHz up, 47 dB
// by 16 kHz): the top is judged up to where the slope starts, so it is no
// dull top, no shelf lifts it and no advice asks to raise it. A mix whose top
// is only dark, or falls steeply over too short a span, is judged as it is.
TEST(EqSolver, ALowPassSlopeIsNotADullTop)
{
    constexpr float kGameFile[] = { 6.5f, 8.7f, 6.0f, 3.2f, 6.9f, 7.2f, 8.1f }; // falls of 4 to 16 kHz
    const auto slope = [](float* bands, int from, const float* falls, int count) {
        float level = bands[from - 1];
        for (int i = 0; i < count; ++i)
            bands[from + i] = level -= falls[i];
    };
    struct Case
    {
        const char* name;
        int from;
        std::vector<float> falls;
        int top;
    };
    const Case cases[] = {
        { "a low-pass from 4 kHz, as the game's file", 23, { std::begin(kGameFile), std::end(kGameFile) }, 22 },
        { "a dark top, 4.5 dB a band from 3.15 kHz", 22, std::vector<float>(8, 4.5f), 30 },
        { "a slope with a rise in it at 10 kHz", 23, { 6.5f, 8.7f, 6.0f, -3.0f, 8.9f, 9.2f, 9.1f }, 30 },
        { "steep, but over four bands only (from 8 kHz)", 26, { 8.0f, 8.0f, 8.0f, 8.0f }, 30 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Analysis a;
        a.valid = true;
        std::fill(std::begin(a.bandLevel), std::end(a.bandLevel), -30.0f);
        slope(a.bandLevel, c.from, c.falls.data(), static_cast<int>(c.falls.size()));
        a.bandLevel[30] = a.bandLevel[29] - 20.0f;
        EXPECT_EQ(topBandHad(a), c.top);
    }

    // The whole judgement on such a file.
    Rig r;
    r.s.genre = 4;
    r.onTarget();
    slope(r.full.bandLevel, 23, kGameFile, 7);
    r.full.bandLevel[30] = r.full.bandLevel[29] - 20.0f;
    r.c();
    EXPECT_EQ(topBandHad(r.full), 22);
    solveEq(r.c());
    EXPECT_LE(r.plan.params.eq.hs_g, 0.0f);
    const auto issues = diagnose(r.full, Insight {}, r.s, r.plan);
    EXPECT_TRUE(std::none_of(issues.begin(), issues.end(), [](const Issue& i) {
        return !i.skipped && (i.id == IssueId::dull || i.id == IssueId::tooBright);
    }));
    EXPECT_TRUE(std::any_of(issues.begin(), issues.end(), [](const Issue& i) {
        return i.skipped && i.evidence.contains("nothing above about 4.00 kHz");
    }));
}

// The low end's verdict: a mix whose bass (60-250 Hz) stands past the
// genre's P90 while it carries almost nothing under 60 Hz is too heavy, not
// thin, and its low shelf does not lift it.
TEST(EqSolver, TheBassRegionSidesTheLowEnd)
{
    Rig r;
    r.s.genre = 4;
    r.onTarget();
    for (int i = 3; i <= 4; ++i)
        r.full.bandLevel[i] -= 30.0f; // 40 and 50 Hz all but empty
    for (int i = 5; i <= 8; ++i)
        r.full.bandLevel[i] += 9.0f;
    r.c();
    ASSERT_GT(r.full.regionLevel[1], kStandards[4].region[1][4]);
    EXPECT_EQ(lowestBandHad(r.full), 5);
    EXPECT_EQ(regionSide(Kind::low, r.full, r.s), 1);
    const ToneSpot spot = toneSpot(kTone[0], r.s, r.full, r.c().repairDelta);
    EXPECT_GT(spot.s, 0.0f);
    solveEq(r.c());
    EXPECT_LE(r.plan.params.eq.ls_g, 0.0f);
    const Finding* low = r.find(Kind::low);
    ASSERT_NE(low, nullptr);
    EXPECT_TRUE(low->why.contains(" above ")) << low->why;
}

// No band belongs to two tonal rows: a figure is quoted under one title.
TEST(EqSolver, NoBandIsJudgedByTwoRows)
{
    for (int i = 0; i < kNumBands; ++i)
    {
        int rows = 0;
        for (const auto& row : kTone)
            rows += kBandHz[i] >= row.lowHz && kBandHz[i] <= row.highHz ? 1 : 0;
        EXPECT_LE(rows, 1) << kBandHz[i];
    }
    // An excess at 160 Hz alone is one finding's, not the low end's and the low mids' both.
    Rig r;
    r.onTarget();
    r.full.bandLevel[9] += 8.0f;
    solveEq(r.c());
    int quoting = 0;
    for (const auto& f : r.plan.findings)
        quoting += f.why.contains("around 160 Hz") ? 1 : 0;
    EXPECT_EQ(quoting, 1);
}

// A DC offset above -50 dB on either channel switches the high-pass on, at
// its lowest setting (10 Hz, 12 dB/oct: a DC filter) when nothing else asks
// for it, with the subsonic finding.
TEST(EqSolver, HighCutTakesOutADcOffset)
{
    struct Case
    {
        const char* name;
        float dcLeft, dcRight;
        unsigned recipes;
        float amount;
        bool on;
        float hz;
        const char* why;
    };
    // In proportion to its size: the headroom it costs is the offset added to
    // a full-scale peak, 20 log10(1 + 10^(dc / 20)): 0.66 dB at -22 dBFS,
    // 0.028 dB at -49.9 dBFS.
    const char* dcWhy22 = "The mix carries a DC offset at -22.0 dBFS, a large one: it costs about 0.7 dB of headroom, "
                          "and where the track is cut or starts from silence it steps by that level, a click or thump "
                          "you can hear. The high-pass takes it out.";
    const Case cases[] = {
        { "left at -22 dB", -22.0f, -120.0f, 0, 1.0f, true, 10.0f, dcWhy22 },
        { "right at -22 dB", -120.0f, -22.0f, 0, 1.0f, true, 10.0f, dcWhy22 },
        { "just above -50 dB", -49.9f, -60.0f, 0, 1.0f, true, 10.0f,
          "The mix carries a DC offset at -49.9 dBFS, a small one: it costs about 0.03 dB of headroom, and where the "
          "track is cut or starts from silence it steps by that level, a faint click at most. The high-pass takes it "
          "out." },
        { "at -50 dB", -50.0f, -50.0f, 0, 1.0f, false, 0.0f, nullptr },
        { "at -70 dB", -70.0f, -80.0f, 0, 1.0f, false, 0.0f, nullptr },
        { "AMOUNT 1.5 keeps the lowest setting", -22.0f, -22.0f, 0, 1.5f, true, 10.0f, dcWhy22 },
        { "AMOUNT 0", -22.0f, -22.0f, 0, 0.0f, false, 0.0f, dcWhy22 },
        { "with the cleaner low end recipe", -22.0f, -30.0f, Recipe::cleanerLowEnd, 1.0f, true, 22.0f,
          "For the cleaner low end recipe. The mix carries a DC offset at -22.0 dBFS, a large one: it costs about "
          "0.7 dB of headroom, and where the track is cut or starts from silence it steps by that level, a click or "
          "thump you can hear. The high-pass takes it out." },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        Rig r;
        r.onTarget();
        r.s.recipes = k.recipes;
        r.s.amounts[static_cast<int>(Kind::subsonic)] = k.amount;
        r.full.subsonicPeak = 0.0f;
        r.full.bandLevel[4] = r.full.bandLevel[5] = -20.0f;
        r.full.bandLevel[0] = r.full.bandLevel[1] = -40.0f;
        r.full.dcLeft = k.dcLeft;
        r.full.dcRight = k.dcRight;
        solveEq(r.c());
        const Finding* f = r.find(Kind::subsonic);
        const EqP& eq = r.plan.params.eq;
        EXPECT_EQ(eq.hp_on, k.on);
        if (k.why == nullptr)
        {
            EXPECT_EQ(f, nullptr);
            continue;
        }
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->why, k.why);
        // There only for the DC offset, the finding is about the DC level,
        // not about rumble under 30 Hz.
        const bool dcOnly = k.recipes == 0;
        EXPECT_EQ(isDcFinding(*f), dcOnly);
        EXPECT_EQ(f->title, dcOnly ? "DC offset" : "Subsonic");
        EXPECT_EQ(f->unit, dcOnly ? "dBFS" : "dB");
        EXPECT_FLOAT_EQ(f->measured, dcOnly ? std::max(k.dcLeft, k.dcRight) : 0.0f);
        EXPECT_EQ(f->hz, dcOnly ? 0.0f : 20.0f);
        if (k.on)
        {
            EXPECT_FLOAT_EQ(eq.hp_f, k.hz);
            // For the offset alone a DC filter, 12 dB/oct; against rumble 24 dB/oct.
            EXPECT_EQ(eq.hp_sl, dcOnly ? 1 : 2);
            EXPECT_EQ(f->did, "High-pass at " + formatHz(k.hz) + (dcOnly ? ", 12 dB/oct" : ", 24 dB/oct"));
            EXPECT_TRUE(r.plan.params.on[1]);
        }
        else
            EXPECT_EQ(f->did, "Left alone: AMOUNT at 0 %");
    }
}

// A measured mix with a large DC offset (+0.31) and rumble under 28 Hz: the
// high-pass finding gives both reasons, not only the rumble.
TEST(EqSolver, DcOffsetIsNamedBesideTheRumble)
{
    Capture mix = test::programme(20.0, 48000.0, 0.25f, 7, true);
    constexpr double pi = 3.14159265358979323846;
    for (size_t i = 0; i < mix.left.size(); ++i)
    {
        const float rumble = static_cast<float>(0.3 * std::sin(2.0 * pi * 18.0 * static_cast<double>(i) / 48000.0));
        mix.left[i] += 0.31f + rumble;
        mix.right[i] += 0.31f + rumble;
    }
    Rig r;
    r.full = analyse(mix, false, {});
    ASSERT_TRUE(r.full.valid);
    ASSERT_GT(r.full.subsonicPeak, 1.0f);
    ASSERT_NEAR(r.full.dcLeft, 20.0f * std::log10(0.31f), 0.2f);
    solveEq(r.c());
    const Finding* f = r.find(Kind::subsonic);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->why, "Energy under 28 Hz takes 7.0 dB of peak level on the loudest part, and most systems cannot "
                      "play it. The mix carries a DC offset at -10.2 dBFS, a large one: it costs about 2.3 dB of "
                      "headroom, and where the track is cut or starts from silence it steps by that level, a click or "
                      "thump you can hear. The high-pass takes it out.");
}

TEST(EqSolver, GentleLowCutForExcessAir)
{
    for (float amount : { 1.0f, 1.2f, 0.0f })
    {
        Rig r;
        r.onTarget();
        r.full.bandLevel[29] += 20.0f;
        r.full.bandLevel[30] += 20.0f;
        r.s.amounts[static_cast<int>(Kind::air)] = amount;
        Ctx& ctx = r.c();
        solveEq(ctx);
        const Finding* f = r.find(Kind::air);
        ASSERT_NE(f, nullptr);
        // The reason quotes the figure its before value is measured as: the
        // 16 kHz band over the target, levelled, not smoothed.
        const EqShape shape = eqShape(r.s, r.full, ctx.repairDelta);
        EXPECT_FLOAT_EQ(f->measured, topDev(r.full, r.s));
        EXPECT_EQ(f->why, fmt1(topDev(r.full, r.s)) + " dB more energy above 16 kHz than the House estimate.");
        EXPECT_FLOAT_EQ(f->rangeHi, shape.tol[29]);
        const EqP& eq = r.plan.params.eq;
        EXPECT_EQ(eq.lp_on, amount > 0.0f);
        if (amount > 0.0f)
        {
            EXPECT_FLOAT_EQ(eq.lp_f, amount > 1.0f ? 18000.0f : 19000.0f);
            EXPECT_EQ(eq.lp_sl, 1);
            EXPECT_EQ(f->did, "Gentle low-pass at " + formatHz(eq.lp_f));
        }
        else
            EXPECT_EQ(f->did, "Left alone: AMOUNT at 0 %");
        // The findings come last: tonal rows, then subsonic, then air.
        EXPECT_EQ(r.plan.findings.back().kind, Kind::air);
    }

    Rig lossy; // a lossy file never gets the low cut
    lossy.onTarget();
    lossy.full.bandLevel[29] += 20.0f;
    lossy.full.lossy = true;
    solveEq(lossy.c());
    EXPECT_EQ(lossy.find(Kind::air), nullptr);
    EXPECT_FALSE(lossy.plan.params.eq.lp_on);
}

TEST(EqSolver, FittedModeKeepsTheBasisCuts)
{
    Rig off;
    off.s.fitted = true;
    off.onTarget();
    off.full.bandLevel[12] += 9.0f;
    solveEq(off.c());
    EXPECT_FALSE(off.plan.params.on[1]);
    EXPECT_TRUE(off.plan.findings.empty());

    Rig on;
    on.s.fitted = true;
    on.s.basisName = "Vinyl cut";
    on.s.params.on[1] = true;
    on.s.params.eq.hp_on = true;
    on.s.params.eq.hp_f = 35.0f;
    on.s.params.eq.hp_sl = 3;
    on.s.params.eq.lp_on = true;
    on.s.params.eq.lp_f = 16000.0f;
    on.s.recipes = Recipe::cleanerLowEnd; // no high cut of its own in fitted mode
    on.onTarget();
    on.full.subsonicPeak = 3.0f;
    solveEq(on.c());
    const EqP& eq = on.plan.params.eq;
    EXPECT_TRUE(on.plan.params.on[1]); // on even with every gain 0
    EXPECT_FLOAT_EQ(eq.hp_f, 35.0f);
    EXPECT_EQ(eq.hp_sl, 3);
    EXPECT_FLOAT_EQ(eq.lp_f, 16000.0f);
    ASSERT_EQ(on.plan.findings.size(), 2u);
    EXPECT_EQ(on.plan.findings[0].did, "High-pass at 35 Hz");
    EXPECT_EQ(on.plan.findings[0].why, "Part of Vinyl cut, kept by the fit.");
    EXPECT_FLOAT_EQ(on.plan.findings[0].measured, 3.0f);
    EXPECT_EQ(on.plan.findings[1].did, "Low-pass at 16.0 kHz");
}

} // namespace
} // namespace lt
