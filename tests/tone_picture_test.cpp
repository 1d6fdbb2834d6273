// One tonal picture: the EQ's moves are solved against every tonal figure the
// checks judge the mix by (its own rows, the diagnosis' regions, the kick's
// boxiness, the air above 16 kHz, the bands too loud at times); together they
// may not push another one 0.5 dB or more further out of its range, and a
// move held back for it says so.

#include "analysis/Analyse.h"
#include "analysis/Genres.h"
#include "analysis/Verdicts.h"
#include "engine/dsp/Eq.h"
#include "explain/Diagnose.h"
#include "solver/Render.h"
#include "solver/Solve.h"
#include "solver/SolveStages.h"
#include "solver/TonePicture.h"
#include "support/ShapedNoise.h"
#include "support/SolveRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace lt
{
namespace
{

float outside(float x, float lo, float hi)
{
    return x > hi ? x - hi : (x < lo ? lo - x : 0.0f);
}

// The tone target of the settings plus deviations per band.
std::vector<float> balance(const SolveSettings& s, const std::vector<std::pair<int, float>>& deviations)
{
    std::vector<float> level(kNumBands);
    toneTarget(s, level.data());
    for (const auto& [band, db] : deviations)
        level[static_cast<size_t>(band)] += db;
    return level;
}

struct Case
{
    const char* name;
    int genre;
    std::vector<std::pair<int, float>> deviations; // dB over the tone target per band
    std::vector<std::pair<Kind, const char*>> held; // the rows that have to give way, and what their texts name
    bool boxyKick = false;                         // a kick whose 150-350 Hz stands 3 dB over the genre's P90
    std::vector<SolveSettings::LoudBand> loud;     // bands too loud at times
    int lowShelf = 0;  // +1: lifted by more than 1 dB; -1: not lifted; 0: either
    int highShelf = 0; // the same for the high shelf
    float subBelowP90 = 0.0f; // > 0: the sub region set this far under the genre's P90
};

TEST(TonePicture, NoMovePushesAnotherFigureOut)
{
    const std::vector<std::pair<int, float>> thinLowEnd = { { 3, -10.0f }, { 4, -10.0f }, { 5, -10.0f }, { 6, -10.0f },
                                                            { 7, -8.0f }, { 8, -6.0f }, { 9, -3.0f } };
    std::vector<std::pair<int, float>> subAndThin = thinLowEnd;
    subAndThin.insert(subAndThin.end(), { { 0, 40.0f }, { 1, 40.0f } });
    const std::vector<std::pair<int, float>> thinLowMids = { { 10, -6.0f }, { 11, -7.0f }, { 12, -7.0f },
                                                             { 13, -6.0f } };
    const Case cases[] = {
        // The sub far above the genre's P90 (rumble at 20-25 Hz that the fit
        // never sees), the low end above it thin: the region's verdict is too
        // much sub, and no low shelf lifts it further.
        { "sub too loud, low end thin", 0, subAndThin, {}, false, {}, -1 },
        // The sub just inside its range, the low end above it thin: a full
        // low shelf would carry the sub past the genre's P90.
        { "sub at its edge, low end thin", 0, thinLowEnd, { { Kind::low, "push the sub above its typical range" } },
          false, {}, 0, 0, 0.2f },
        // A boxy kick and thin low mids: a bell at 250 Hz adds to the box.
        { "boxy kick, thin low mids", 0, thinLowMids, { { Kind::lowmid, "push the boxy 150-350 Hz after each kick" } },
          true, {} },
        // A bright top whose 16 kHz band the codec took away: the missing
        // band is nothing to lift or to hold a cut for, and the high shelf
        // cuts the 6-13 kHz that is too bright.
        { "bright top cut at 16 kHz", 0, { { 26, 14.0f }, { 27, 14.0f }, { 28, 12.0f }, { 29, -22.0f },
                                           { 30, -30.0f } },
          {}, false, {}, 0, -1 },
        // Mud heard in the intro and thin low mids on average: no lift there.
        { "mud at times, thin low mids", 0, thinLowMids,
          { { Kind::lowmid, "lift 200-500 Hz, where the mix is already too loud at times: mud in the intro" } },
          false, { { 200.0f, 500.0f, "Mud in the intro" } } },
        // Nothing in the way: the low shelf lifts the thin low end in full.
        { "thin low end alone", 0, thinLowEnd, {}, false, {}, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        test::SolveRig r;
        r.s.genre = c.genre;
        r.s.loudBands = c.loud;
        std::vector<float> level = balance(r.s, c.deviations);
        if (c.subBelowP90 > 0.0f)
        {
            // The 20 and 25 Hz bands raised until the sub region stands there.
            float regions[6];
            test::regionsOf(level.data(), regions);
            const float raise = (kStandards[c.genre].region[0][4] - c.subBelowP90 - regions[0])
                                * static_cast<float>(kRegionBands[0][1] - kRegionBands[0][0] + 1) / 2.0f;
            level[0] += raise;
            level[1] += raise;
            test::regionsOf(level.data(), regions);
            ASSERT_NEAR(regions[0], kStandards[c.genre].region[0][4] - c.subBelowP90, 0.15f);
        }
        std::copy(level.begin(), level.end(), r.full.bandLevel);
        test::regionsOf(r.full.bandLevel, r.full.regionLevel);
        const StandardRow& row = kStandards[c.genre];
        const float* box = row.pct(StandardMetric::kickBoxiness);
        r.full.kickValid = c.boxyKick;
        r.full.kickBoxiness = box[4] + 3.0f;
        solveEq(r.c());
        // The five rows as solved, over the mix's band levels.
        EqP eq = r.plan.params.eq;
        eq.hp_on = false;
        eq.lp_on = false;
        float after[kNumBands];
        for (int i = 0; i < kNumBands; ++i)
            after[i] = level[static_cast<size_t>(i)]
                       + static_cast<float>(dsp::Eq::responseDb(eq, kBandHz[i], 48000.0, 0));
        float regions[6];
        test::regionsOf(after, regions);
        for (int g = 0; g < 6; ++g)
        {
            if (!regionHad(g, r.full))
                continue; // a region over the track's cut is not judged
            const float lo = row.region[g][0], hi = row.region[g][4];
            EXPECT_LT(outside(regions[g], lo, hi) - outside(r.full.regionLevel[g], lo, hi), 0.5f)
                << "region " << g << ": " << r.full.regionLevel[g] << " -> " << regions[g] << " against " << lo
                << " to " << hi;
        }
        const auto mean = [](const float* b, float lo, float hi) {
            double sum = 0.0;
            int n = 0;
            for (int i = 0; i < kNumBands; ++i)
                if (kBandHz[i] >= lo && kBandHz[i] <= hi)
                {
                    sum += b[i];
                    ++n;
                }
            return static_cast<float>(sum / n);
        };
        const auto lift = [&](float lo, float hi) {
            return mean(after, lo, hi) - mean(after, 100.0f, 6300.0f)
                   - (mean(level.data(), lo, hi) - mean(level.data(), 100.0f, 6300.0f));
        };
        if (c.boxyKick)
        {
            EXPECT_LT(lift(150.0f, 350.0f) - lift(40.0f, 100.0f), 0.5f) << "the kick's box";
        }
        for (const auto& band : c.loud)
            EXPECT_LT(lift(band.lo, band.hi), 0.5f) << band.title;

        for (const auto& f : r.plan.findings)
        {
            const auto held = std::find_if(c.held.begin(), c.held.end(), [&f](const auto& h) { return h.first == f.kind; });
            if (held != c.held.end())
            {
                EXPECT_TRUE(f.did.contains(juce::String("would ") + held->second)) << f.did;
            }
            else
            {
                EXPECT_FALSE(f.did.contains("would push") || f.did.contains("would lift")) << f.did;
            }
        }
        for (const auto& [kind, words] : c.held)
            EXPECT_NE(r.find(kind), nullptr) << words;
        if (c.lowShelf > 0)
            EXPECT_GT(r.plan.params.eq.ls_g, 1.0f) << "nothing holds the shelf back";
        if (c.lowShelf < 0)
            EXPECT_LE(r.plan.params.eq.ls_g, 0.0f) << "no lift of a sub already too loud";
        if (c.highShelf < 0)
            EXPECT_LT(r.plan.params.eq.hs_g, 0.0f) << "the bright 6-13 kHz is cut";
    }
}

// A bell cut in the low mids reaches down into a thin low end; the low
// shelf beside it made up for that. Once the shelf is taken out (it did not
// earn its place), the bell may no longer push the low end further out: it is
// held again, and says what held it.
TEST(TonePicture, AMoveTakenOutLeavesNoPushItMadeUpFor)
{
    test::SolveRig r;
    r.s.genre = 0;
    const std::vector<float> level = balance(r.s, { { 5, -3.0f }, { 6, -6.0f }, { 7, -5.0f }, { 9, 9.0f },
                                                    { 10, 8.0f }, { 11, 5.0f } });
    std::copy(level.begin(), level.end(), r.full.bandLevel);
    solveEq(r.c());
    ASSERT_GT(r.plan.params.eq.ls_g, 0.9f) << "the fixture lifts its thin low end";
    ASSERT_LT(r.plan.params.eq.bg[0], -0.9f) << "and cuts its low mids";
    const int lowBand = toneSpot(*toneRowOf(Kind::low), r.s, r.full, r.ctx.repairDelta).band;

    // What the rows in force do to the low end's figure (its band and the
    // two beside it), from the EQ's response at the band centres; a cut in
    // the low mids is not made up for by the mean it lowers.
    const auto lowChange = [&](const EqP& rows) {
        EqP eq = rows;
        eq.hp_on = false;
        eq.lp_on = false;
        const auto at = [&](int b) {
            return static_cast<float>(dsp::Eq::responseDb(eq, kBandHz[std::clamp(b, 0, kNumBands - 1)], 48000.0, 0));
        };
        return 0.25f * at(lowBand - 1) + 0.5f * at(lowBand) + 0.25f * at(lowBand + 1);
    };

    Finding* low = nullptr;
    for (auto& f : r.plan.findings)
        if (f.kind == Kind::low)
            low = &f;
    ASSERT_NE(low, nullptr);
    scaleFinding(r.plan, *low, true);
    ASSERT_LE(lowChange(r.plan.params.eq), -0.5f)
        << "without the shelf the bell pushes the low end out: bell " << r.plan.params.eq.bg[0] << " dB at "
        << r.plan.params.eq.bf[0] << " Hz, low band " << kBandHz[lowBand] << " Hz";

    const std::vector<size_t> held = holdEqRowsAgain(r.ctx);
    EXPECT_GT(lowChange(r.plan.params.eq), -0.5f) << "bell " << r.plan.params.eq.bg[0] << " dB";
    const Finding* bell = r.find(Kind::lowmid);
    ASSERT_NE(bell, nullptr);
    EXPECT_TRUE(bell->did.contains("(held there: more would push") || bell->did.startsWith("Taken out: "))
        << bell->did;
    EXPECT_NEAR(bell->applied, r.plan.params.eq.bg[0], 1e-6f);
    // Held lower and still in force, or taken out at 0.
    EXPECT_EQ(held.size(), bell->dropped ? 0u : 1u);
}

// The master as it plays: the low shelf the solve sets may not lift a sub the
// mix already has too much of, measured on the audio the EQ puts out.
TEST(TonePicture, TheSolvedEqLiftsNoSubAlreadyTooLoud)
{
    SolveSettings s;
    s.genre = 0;
    s.targetLufs = -12.0f;
    const std::vector<float> level = balance(s, { { 0, 30.0f }, { 1, 30.0f }, { 3, -10.0f }, { 4, -10.0f },
                                                  { 5, -10.0f }, { 6, -10.0f }, { 7, -8.0f }, { 8, -6.0f },
                                                  { 9, -3.0f } });
    const Capture mix = test::shapedNoise(level.data(), 20.0, 48000.0);
    const Analysis a = analyse(mix, false);
    ASSERT_TRUE(a.valid);
    const float* sub = kStandards[0].region[0];
    ASSERT_GT(a.regionLevel[0], sub[4]) << "the fixture's sub stands above the genre's P90";

    const Plan plan = solve(a, &mix, s);
    const Finding* low = nullptr;
    for (const auto& f : plan.findings)
        if (f.kind == Kind::low)
            low = &f;
    // The region's verdict is too much sub: the thin 40-160 Hz above it is
    // not lifted by a shelf that reaches the sub.
    const juce::String lowDid = low != nullptr ? low->did : juce::String("no low finding");
    EXPECT_LE(plan.params.eq.ls_g, 0.0f) << lowDid;

    // The five tonal rows as solved (the high-pass beside them is a move of its own).
    AllP eqOnly;
    eqOnly.on[1] = true;
    eqOnly.eq = plan.params.eq;
    eqOnly.eq.hp_on = false;
    eqOnly.eq.lp_on = false;
    Capture out = mix;
    RenderStats st;
    render(eqOnly, mix.left.data(), mix.right.data(), static_cast<int>(mix.left.size()), mix.sampleRate, out.left,
           out.right, st, 1, 2);
    const Analysis b = analyse(out, false);
    ASSERT_TRUE(b.valid);
    EXPECT_LT(b.regionLevel[0] - a.regionLevel[0], 0.5f)
        << "sub " << a.regionLevel[0] << " -> " << b.regionLevel[0] << " with " << lowDid;
}

} // namespace
} // namespace lt

namespace lt
{
// The picture judges only what the track carries: on a file cut at 5 kHz, a
// band heard too loud at times above the cut (6-12 kHz, as an empty band's
// frames read) is no figure a move could lift, so no move is held for it and
// no reason names it; one the file carries stays in the picture.
TEST(TonePicture, ABandOverTheFilesCutIsNoFigure)
{
    for (const bool cut : { false, true })
    {
        SCOPED_TRACE(cut ? "cut at 5 kHz" : "full band");
        SolveSettings s;
        s.genre = 0;
        s.loudBands = { { 2000.0f, 5000.0f, "Harsh in the drop" }, { 6300.0f, 12500.0f, "Sharp hats and esses (6-12 kHz)" } };
        Analysis a;
        a.valid = true;
        std::vector<float> level(kNumBands);
        toneTarget(s, level.data());
        for (int b = 0; b < kNumBands; ++b)
            a.bandLevel[b] = level[static_cast<size_t>(b)] - (cut && kBandHz[b] >= 5000.0f ? 60.0f : 0.0f);
        test::regionsOf(a.bandLevel, a.regionLevel);
        const int spot[5] = { 5, 11, 17, 22, 28 };
        bool harsh = false, hats = false;
        for (const auto& f : tonePicture(s, a, spot))
        {
            harsh = harsh || f.name.contains("harsh in the drop");
            hats = hats || f.name.contains("6.30-12.5 kHz") || f.name.contains("sharp hats");
        }
        EXPECT_TRUE(harsh);
        EXPECT_EQ(hats, !cut);
    }
}

} // namespace lt
