// The solver's stages one by one, on synthetic analysis records (no audio):
// ring cuts, mono bass and widths, multiband glue and harsh top, colour, the
// clipper amount and ceiling, the EQ fit, the halving check and the module
// explanations.

#include "analysis/Genres.h"
#include "analysis/LowEnd.h"
#include "solver/Recheck.h"
#include "solver/SolveStages.h"
#include "solver/Texts.h"
#include "support/SolveRig.h"
#include "text/Quantities.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lt
{
namespace
{

// A solve context over a synthetic whole-mix analysis, without audio.
struct Rig : test::SolveRig
{
    Rig()
    {
        full.integrated = -14.0f;
        full.truePeak = -2.0f;
        full.plr = 12.0f;
        full.tempo = 120.0f;
        for (int i = 0; i < kNumBands; ++i)
        {
            full.bandLevel[i] = -30.0f;
            full.bandP50[i] = -35.0f;
            full.bandP90[i] = -28.0f;
            full.bandP98[i] = -25.0f;
            full.sideOverMid[i] = -40.0f;
            full.bandCorrelation[i] = 0.8f;
        }
    }
};

constexpr const char* kLeftAlone = "Left alone: AMOUNT at 0 %";

//==============================================================================
// Repair stage

TEST(RepairStage, RingDepthsThresholdsAndTexts)
{
    struct Case
    {
        float excess, amount;
        bool on;
        float d, remaining;
        bool capped;
        const char* did;
    };
    // Without audio the average cut is 0.6 x the depth; the threshold comes from
    // the 90th-percentile level of the band nearest the ring (2.5 kHz: band 21).
    const Case cases[] = {
        { 12.0f, 1.0f, true, -3.0f, 0.0f, false, "Dynamic cut up to -3.0 dB at 2.50 kHz, Q 9.0: about -1.8 dB on average" },
        { 20.0f, 1.0f, true, -4.0f, 3.0f, true, "Dynamic cut up to -4.0 dB at 2.50 kHz, Q 9.0: about -2.4 dB on average" },
        { 20.0f, 1.5f, true, -6.0f, 1.0f, false, "Dynamic cut up to -6.0 dB at 2.50 kHz, Q 9.0: about -3.6 dB on average" },
        { 6.4f, 1.0f, false, -0.3f, 0.0f, false, "Too small to cut" },
        // At the 7 dB line, as printed, a ring stands over nothing; just over it, it is cut.
        { 7.04f, 1.0f, false, -0.3f, 0.0f, false, "Too small to cut" },
        { 7.06f, 1.0f, true, -0.5f, 0.0f, false, "Dynamic cut up to -0.5 dB at 2.50 kHz, Q 9.0: about -0.3 dB on average" },
        { 12.0f, 0.0f, false, -0.3f, 3.0f, false, kLeftAlone },
        { 12.0f, -0.2f, false, -0.3f, 3.0f, false, kLeftAlone },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(testing::Message() << "excess " << k.excess << " amount " << k.amount);
        Rig r;
        r.full.ringCount = 1;
        r.full.rings[0] = { 2500.0f, k.excess, 0.55f, 9.0f, 0 };
        r.full.bandP90[21] = -20.3f;
        r.s.ringAmounts[0] = k.amount;
        repairStage(r.c());

        ASSERT_EQ(r.plan.findings.size(), 1u);
        const Finding& f = r.plan.findings[0];
        const RpBand& b = r.plan.params.rp[0];
        EXPECT_EQ(f.kind, Kind::ring);
        EXPECT_EQ(f.mod, 0);
        EXPECT_EQ(f.title, "Ring 2.50 kHz (D#7)");
        EXPECT_EQ(f.why, "Stands " + fmt1(k.excess) + " dB above its surroundings in 55 % of the loud parts.");
        EXPECT_EQ(f.did, k.did);
        EXPECT_EQ(b.on, k.on);
        EXPECT_EQ(r.plan.params.on[0], k.on);
        EXPECT_FLOAT_EQ(b.d, k.d);
        EXPECT_FLOAT_EQ(b.f, 2500.0f);
        EXPECT_FLOAT_EQ(b.q, 9.0f);
        EXPECT_EQ(b.ms, 0);
        EXPECT_EQ(f.capped, k.capped);
        EXPECT_NEAR(f.remaining, k.remaining, 1e-5f);
        EXPECT_FLOAT_EQ(f.applied, k.on ? k.d : 0.0f);
        EXPECT_EQ(f.params[0], "rp_1_on");
        EXPECT_FLOAT_EQ(b.thr, k.on ? -23.5f : -30.0f); // (-20.3 - 3) to 0.5 dB; the default when off
        EXPECT_FLOAT_EQ(f.hz, 2500.0f);
        EXPECT_FLOAT_EQ(f.measured, k.excess);
        EXPECT_FLOAT_EQ(f.rangeHi, 7.0f); // 7.0 dB, as printed, stands at the line: no ring
    }
}

// A low line in tune and there most of the time may be the music's own note:
// at up to the full amount the master leaves it; a raised amount cuts it, and
// a line out of tune or seldom there is cut as a ring.
TEST(RepairStage, MayBeANoteOfTheMusic)
{
    struct Case
    {
        float hz, presence, amount;
        bool on;
    };
    const Case cases[] = {
        { 196.0f, 0.8f, 1.0f, false }, // G3
        { 195.0f, 0.53f, 1.0f, false }, // 9 cents under G3
        { 196.0f, 0.8f, 1.5f, true },
        { 203.0f, 0.8f, 1.0f, true },  // between G3 and G#3
        { 196.0f, 0.45f, 1.0f, true }, // there in under half the loud parts
        { 880.0f, 0.8f, 1.0f, true },  // above the bass and drones
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.hz << " Hz, presence " << k.presence << ", amount " << k.amount);
        Rig r;
        r.full.ringCount = 1;
        r.full.rings[0] = { k.hz, 16.4f, k.presence, 10.0f, 0 };
        r.s.ringAmounts[0] = k.amount;
        repairStage(r.c());
        ASSERT_EQ(r.plan.findings.size(), 1u);
        const Finding& f = r.plan.findings[0];
        EXPECT_EQ(r.plan.params.rp[0].on, k.on);
        EXPECT_EQ(r.plan.params.on[0], k.on);
        if (!k.on)
        {
            EXPECT_EQ(f.did, "Left alone, as it may be a note of the music (the bass or a drone); to cut it anyway, "
                             "raise this ring's AMOUNT past 100 %");
            EXPECT_FLOAT_EQ(f.applied, 0.0f);
        }
    }
}

TEST(RepairStage, SixBandsAtMostSideRingsAndClampedQ)
{
    Rig r;
    r.full.ringCount = 8;
    for (int i = 0; i < 8; ++i)
        r.full.rings[i] = { 200.0f * static_cast<float>(i + 1), 20.0f - static_cast<float>(i), 0.5f, 20.0f, i == 1 ? 1 : 0 };
    repairStage(r.c());
    EXPECT_EQ(r.count(Kind::ring), 6); // the seventh and eighth rings are ignored
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_TRUE(r.plan.params.rp[i].on);
        EXPECT_FLOAT_EQ(r.plan.params.rp[i].q, 16.0f);
        EXPECT_EQ(r.plan.findings[static_cast<size_t>(i)].slot, i);
    }
    EXPECT_EQ(r.plan.params.rp[1].ms, 2);
    EXPECT_TRUE(r.plan.findings[1].why.endsWith(", mostly in the side."));
    EXPECT_TRUE(r.plan.findings[1].did.contains(", side only: "));

    // Fewer rings: the other bands keep their defaults and stay off.
    Rig few;
    few.full.ringCount = 2;
    few.full.rings[0] = { 1000.0f, 15.0f, 0.5f, 8.0f, 0 };
    few.full.rings[1] = { 3000.0f, 14.0f, 0.5f, 0.5f, 0 };
    few.plan.params.rp[4].on = true; // whatever the plan held is reset
    repairStage(few.c());
    EXPECT_FLOAT_EQ(few.plan.params.rp[1].q, 1.0f);
    for (int b = 2; b < 6; ++b)
    {
        const RpBand def = rpDefault(b);
        EXPECT_FALSE(few.plan.params.rp[b].on);
        EXPECT_FLOAT_EQ(few.plan.params.rp[b].f, def.f);
        EXPECT_FLOAT_EQ(few.plan.params.rp[b].thr, def.thr);
    }

    // Fitted to a basis without Repair: off, no findings.
    Rig fit;
    fit.full.ringCount = 1;
    fit.full.rings[0] = { 1000.0f, 15.0f, 0.5f, 8.0f, 0 };
    fit.s.fitted = true;
    fit.plan.params.on[0] = true;
    repairStage(fit.c());
    EXPECT_FALSE(fit.plan.params.on[0]);
    EXPECT_TRUE(fit.plan.findings.empty());
}

//==============================================================================
// Stereo stage

TEST(StereoStage, MonoBassFromTheScanRecipesAndAmount)
{
    struct Case
    {
        const char* name;
        int genre;
        unsigned recipes;
        bool vinylTarget;
        int sideBand;      // band with bass in the side, -1 for none
        float side;        // its side against the mid, dB
        float amount;
        float mono;        // expected mono-below frequency
        const char* why;   // expected reason, empty for no finding
    };
    // A side 5 dB under the mid moves the bass, and its mono sum keeps 1 of
    // 1 + 10^-0.5 of its level, 1.2 dB under; one 12 dB under it is the
    // width of a normal stereo mix.
    const char* const moves = "Side -5.0 dB against the mid at 50 Hz: bass that moves between the speakers and loses "
                              "1.2 dB in mono there.";
    const Case cases[] = {
        { "nothing to fix", 0, 0, false, -1, 0.0f, 1.0f, 20.0f, "" },
        { "side at 50 Hz", 0, 0, false, 4, -5.0f, 1.0f, 120.0f, moves },
        { "half the amount", 0, 0, false, 4, -5.0f, 0.5f, 70.0f, moves },
        { "amount 1.5 on 120 Hz", 0, 0, false, 4, -5.0f, 1.5f, 150.0f, moves },
        { "side at 50 Hz 12 dB under the mid: a normal stereo bass", 0, 0, false, 4, -12.0f, 1.0f, 20.0f, "" },
        { "side at 50 Hz just under the edge", 0, 0, false, 4, -8.0f, 1.0f, 20.0f, "" },
        { "more side than mid at 50 Hz", 0, 0, false, 4, 3.0f, 1.0f, 120.0f,
          "Side 3.0 dB against the mid at 50 Hz: more side than mid, so the bass cancels in mono (4.8 dB under its "
          "stereo level there)." },
        { "side at 200 Hz only: no bass there", 0, 0, false, 10, -5.0f, 1.5f, 20.0f, "" },
        { "cleaner low end", 2, Recipe::cleanerLowEnd, false, -1, 0.0f, 1.0f, 150.0f, "For the cleaner low end recipe." },
        { "stereo clarity", 2, Recipe::stereoClarity, false, -1, 0.0f, 1.0f, 150.0f, "For the stereo clarity recipe." },
        { "vinyl prep", 0, Recipe::vinylPrep, false, 4, -5.0f, 1.0f, 150.0f,
          "Vinyl: the cutting lathe should not have to deal with stereo bass." },
        { "vinyl target", 7, 0, true, -1, 0.0f, 1.0f, 150.0f,
          "Vinyl: the cutting lathe should not have to deal with stereo bass." },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        Rig r;
        r.s.genre = k.genre;
        r.s.recipes = k.recipes;
        r.s.vinylTarget = k.vinylTarget;
        r.s.amounts[static_cast<int>(Kind::stereobass)] = k.amount;
        if (k.sideBand >= 0)
        {
            r.full.sideOverMid[k.sideBand] = k.side;
            r.full.bandLevel[k.sideBand] = r.full.bandLevel[17] - 5.0f;
        }
        // A wide band that is too quiet does not count.
        r.full.sideOverMid[3] = -3.0f;
        r.full.bandLevel[3] = r.full.bandLevel[17] - 7.0f;
        stereoStage(r.c());

        EXPECT_FLOAT_EQ(r.plan.params.st.mono, k.mono);
        const Finding* f = r.find(Kind::stereobass);
        ASSERT_EQ(f != nullptr, juce::String(k.why).isNotEmpty());
        if (f == nullptr)
        {
            EXPECT_FALSE(r.plan.params.on[5]);
            continue;
        }
        EXPECT_EQ(f->why, k.why);
        EXPECT_FLOAT_EQ(f->applied, k.mono);
        EXPECT_EQ(f->did, "Mono below " + formatHz(k.mono));
        EXPECT_TRUE(r.plan.params.on[5]);
        EXPECT_FLOAT_EQ(f->rangeLo, -60.0f);
        // The range ends where the bass starts to move for the genre.
        EXPECT_FLOAT_EQ(f->rangeHi, bassSideEdge(kStandards[k.genre]));
        // The measure is the figure the reason quotes: the side of the bands
        // where the bass moves, not of the quiet wide band beside them. With
        // no such band (a recipe's or vinyl's mono), the largest side level of
        // 31.5 to 125 Hz.
        EXPECT_FLOAT_EQ(f->measured, k.sideBand >= 0 ? k.side : -3.0f);
    }

    Rig zero;
    zero.full.sideOverMid[4] = -5.0f;
    zero.s.amounts[static_cast<int>(Kind::stereobass)] = 0.0f;
    stereoStage(zero.c());
    ASSERT_NE(zero.find(Kind::stereobass), nullptr);
    EXPECT_EQ(zero.find(Kind::stereobass)->did, kLeftAlone);
    EXPECT_FLOAT_EQ(zero.plan.params.st.mono, 20.0f);
    EXPECT_FALSE(zero.plan.params.on[5]);
}

// Checked again on the whole track, the stereo bass line measures mix and
// master at the bands where the mix's bass moves, the figure its reason
// quotes, not at a quiet band with more side beside them nor at the pads
// above the bass.
TEST(StereoStage, CheckedAgainWhereTheMixsBassMoves)
{
    Analysis mix;
    mix.valid = true;
    for (int b = 0; b < kNumBands; ++b)
    {
        mix.bandLevel[b] = -20.0f;
        mix.sideOverMid[b] = -40.0f;
    }
    mix.sideOverMid[7] = -6.0f;  // 100 Hz, loud: moves
    mix.sideOverMid[3] = -3.0f;  // 40 Hz, too quiet to count
    mix.bandLevel[3] = -27.0f;
    mix.sideOverMid[11] = -1.0f; // 250 Hz, pads over the bass
    Analysis master = mix;
    master.sideOverMid[7] = -32.0f;

    Finding f;
    f.kind = Kind::stereobass;
    f.rangeLo = -60.0f;
    f.rangeHi = kBassSideMovesDb;
    const Recheck r = recheckFinding(f, mix, master, SolveSettings {});
    ASSERT_TRUE(r.ok);
    EXPECT_FLOAT_EQ(r.before, -6.0f);
    EXPECT_FLOAT_EQ(r.after, -32.0f);

    // Where the bass moves nowhere, the largest side of 31.5 to 125 Hz.
    mix.sideOverMid[7] = -40.0f;
    const Recheck still = recheckFinding(f, mix, mix, SolveSettings {});
    EXPECT_FLOAT_EQ(still.before, -3.0f);
}

// The mono frequency sits just over the highest band where the side is the
// bass: the kick's and the bass's fundamentals (31.5-125 Hz) where the low
// end has its energy. Wide pads and reverbs over a mono bass, or a wide band
// far under the low end's level, leave the image alone; a bass wide from top
// to bottom is made mono over its fundamentals, not up to 250 Hz. Levels and
// sides per band from 31.5 to 250 Hz, shaped after real mixes.
TEST(StereoStage, MonoFrequencyFromWhereTheSideOfTheBassStops)
{
    struct Case
    {
        const char* name;
        int genre;
        float level[10]; // 31.5 40 50 63 80 100 125 160 200 250 Hz, dB against the loudest
        float side[10];  // side against the mid, dB
        float mono;      // expected mono-below frequency; 20 for no finding
        const char* label;
    };
    const Case cases[] = {
        { "mono bass under wide pads", 0, { -31, -27, -23, -15, -5, 0, -2, -3, -5, -5 },
          { -21, -24, -27, -34, -40, -41, -39, -13, -3, 0 }, 20.0f, "" },
        { "wide from top to bottom", 0, { -24, -25, -22, -4, 0, -2, -2, -2, -3, -7 },
          { -3, -3, -2, -2, -4, -3, -4, -3, -2, -3 }, 140.0f, "Side against the mid in the bass at 63-125 Hz" },
        { "the bass moves at 80-100 Hz", 0, { -21, -18, 0, -1, -5, -3, -2, 0, -1, -4 },
          { -13, -10, -17, -20, -6, -7, -16, -24, -30, -25 }, 120.0f,
          "Side against the mid in the bass at 80-100 Hz" },
        // Side 12-13 dB under the mid is the width of a normal stereo mix.
        { "a touch of width at 80-100 Hz", 0, { -21, -18, 0, -1, -5, -3, -2, 0, -1, -4 },
          { -13, -10, -17, -20, -12, -13, -16, -24, -30, -25 }, 20.0f, "" },
        { "wide only where the low end is quiet", 0, { -6, -3, 0, -1, -6, -5, -9, -10, -10, -8 },
          { -19, -20, -21, -18, -18, -22, -14, -15, -15, -13 }, 20.0f, "" },
        { "Techno's own mono frequency", 2, { -10, -4, 0, -1, -3, -3, -5, -8, -9, -9 },
          { -8, -6, -7, -7.5f, -20, -22, -25, -10, -6, -4 }, 150.0f, "Side against the mid in the bass at 40-63 Hz" },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        Rig r;
        r.s.genre = k.genre;
        for (int i = 0; i < 10; ++i)
        {
            r.full.bandLevel[2 + i] = -20.0f + k.level[i];
            r.full.sideOverMid[2 + i] = k.side[i];
        }
        r.full.bandLevel[17] = -24.0f;
        stereoStage(r.c());
        EXPECT_FLOAT_EQ(r.plan.params.st.mono, k.mono);
        const Finding* f = r.find(Kind::stereobass);
        ASSERT_EQ(f != nullptr, k.mono > 20.0f);
        if (f == nullptr)
            continue;
        EXPECT_EQ(figureLabel(*f), k.label);
        // The figure is the most side of the bands the label names.
        float most = -60.0f;
        for (int i = 0; i < kNumBands; ++i)
            if (kBandHz[i] >= f->hz && kBandHz[i] <= f->hzHi)
                most = std::max(most, r.full.sideOverMid[i]);
        EXPECT_FLOAT_EQ(f->measured, most);
    }
}

// A tonal finding checked again is measured at the band its reason names,
// also where the solve chose that band with the Repair's cuts counted in and
// the mix as it came stands furthest out at another band of the row.
TEST(StereoStage, ATonalFindingIsCheckedAgainAtTheBandItsReasonNames)
{
    SolveSettings settings;
    float tone[kNumBands];
    toneTarget(settings, tone);
    Analysis mix;
    mix.valid = true;
    std::copy(tone, tone + kNumBands, mix.bandLevel);
    mix.bandLevel[17] += 4.0f; // 1 kHz, the band the reason names
    mix.bandLevel[20] -= 6.0f; // 2 kHz, further out on the mix as it came
    Analysis master = mix;
    master.bandLevel[17] -= 3.0f;

    static constexpr float kNoDelta[kNumBands] = {};
    const EqShape own = eqShape(settings, mix, kNoDelta);
    ASSERT_EQ(toneSpot(*toneRowOf(Kind::mid), settings, mix, kNoDelta).band, 20);
    Finding f;
    f.kind = Kind::mid;
    f.measured = own.s[17];
    const Recheck r = recheckFinding(f, mix, master, settings);
    ASSERT_TRUE(r.ok);
    EXPECT_FLOAT_EQ(r.before, own.s[17]);
    EXPECT_GT(r.before, 0.0f);
    EXPECT_FLOAT_EQ(r.after, eqShape(settings, master, kNoDelta).s[17]);
    EXPECT_LT(r.after, r.before);
}

// A high-pass there only for a DC offset is measured as the DC level when it
// is checked again, as the solve measured it, not as energy under 30 Hz.
TEST(StereoStage, ADcOffsetIsCheckedAgainAsItsLevel)
{
    Analysis mix;
    mix.valid = true;
    mix.dcLeft = -38.8f;
    mix.dcRight = -52.0f;
    mix.subsonicPeak = 0.4f;
    Analysis master = mix;
    master.dcLeft = -110.0f;
    master.dcRight = -104.0f;
    Finding dc;
    dc.kind = Kind::subsonic;
    dc.unit = "dBFS";
    dc.rangeLo = -120.0f;
    dc.rangeHi = -50.0f;
    const Recheck r = recheckFinding(dc, mix, master, SolveSettings {});
    ASSERT_TRUE(r.ok);
    EXPECT_FLOAT_EQ(r.before, -38.8f);
    EXPECT_FLOAT_EQ(r.after, -104.0f);

    Finding rumble = dc;
    rumble.unit = "dB";
    rumble.rangeLo = 0.0f;
    rumble.rangeHi = 1.0f;
    EXPECT_FLOAT_EQ(recheckFinding(rumble, mix, master, SolveSettings {}).before, 0.4f);
}

TEST(StereoStage, WidthsOfMidsAndHighs)
{
    struct Case
    {
        const char* name;
        float mids, highs;
        unsigned recipes;
        float amount;
        float wm, wh;
        const char* why;
        const char* did;
    };
    const Case cases[] = {
        { "in phase", 0.8f, 0.8f, 0, 1.0f, 100, 100, "", "" },
        // A correlation a little under 0 is a wide part, not one that cancels:
        // in mono it keeps (1 - 0.10) / 2 of its level, 3.5 dB under.
        { "mids very wide", -0.1f, 0.8f, 0, 1.0f, 85, 100,
          "Mids are very wide on average (correlation -0.10): in mono they drop 3.5 dB, where centred parts keep "
          "their level.",
          "Width mids 85 %" },
        { "half amount rounds away from zero", -0.1f, 0.8f, 0, 0.5f, 93, 100,
          "Mids are very wide on average (correlation -0.10): in mono they drop 3.5 dB, where centred parts keep "
          "their level.",
          "Width mids 93 %" },
        // Under -0.3 the sides cancel: (1 - 0.45) / 2 of the level, 5.6 dB under.
        { "mids out of phase", -0.45f, 0.8f, 0, 1.0f, 85, 100,
          "Mids are out of phase on average (correlation -0.45): in mono they cancel, 5.6 dB under their stereo "
          "level.",
          "Width mids 85 %" },
        { "clarity narrows very wide mids, widens correlated highs", 0.1f, 0.5f, Recipe::stereoClarity, 1.0f, 90, 110,
          "Mids are very wide (correlation 0.10). The stereo clarity recipe: the highs' correlation (0.50) leaves "
          "room to widen.",
          "Width mids 90 %, highs 110 %" },
        { "vinyl narrows wide highs", 0.8f, 0.2f, Recipe::vinylPrep, 1.0f, 100, 90,
          "Highs are very wide (correlation 0.20).", "Width highs 90 %" },
        { "amount 0", -0.3f, 0.8f, 0, 0.0f, 100, 100,
          "Mids are very wide on average (correlation -0.30): in mono they drop 4.6 dB, where centred parts keep "
          "their level.",
          kLeftAlone },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        Rig r;
        r.s.recipes = k.recipes;
        r.s.amounts[static_cast<int>(Kind::width)] = k.amount;
        for (int i = 11; i <= 21; ++i)
            r.full.bandCorrelation[i] = k.mids;
        for (int i = 22; i <= 28; ++i)
            r.full.bandCorrelation[i] = k.highs;
        stereoStage(r.c());
        EXPECT_FLOAT_EQ(r.plan.params.st.wm, k.wm);
        EXPECT_FLOAT_EQ(r.plan.params.st.wh, k.wh);
        const Finding* f = r.find(Kind::width);
        ASSERT_EQ(f != nullptr, juce::String(k.why).isNotEmpty());
        if (f != nullptr)
        {
            EXPECT_EQ(f->why, k.why);
            EXPECT_EQ(f->did, k.did);
            EXPECT_FLOAT_EQ(f->measured, std::min(k.mids, k.highs));
        }
        const bool vinylMono = (k.recipes & Recipe::vinylPrep) != 0;
        EXPECT_EQ(r.plan.params.on[5], k.wm != 100 || k.wh != 100 || vinylMono);
    }
}

TEST(StereoStage, FittedKeepsTheBasisImage)
{
    Rig off;
    off.s.fitted = true;
    off.full.sideOverMid[4] = -5.0f;
    stereoStage(off.c());
    EXPECT_FALSE(off.plan.params.on[5]);
    EXPECT_TRUE(off.plan.findings.empty());

    Rig on;
    on.s.fitted = true;
    on.s.basisName = "Club";
    on.s.params.on[5] = true;
    on.s.params.st.mono = 60.0f;
    on.s.params.st.wh = 130.0f;
    on.s.recipes = Recipe::vinylPrep; // recipes play no part in fitted mode
    on.full.sideOverMid[4] = -5.0f;
    on.full.bandCorrelation[12] = -1.0f;
    stereoStage(on.c());
    EXPECT_TRUE(on.plan.params.on[5]);
    EXPECT_FLOAT_EQ(on.plan.params.st.mono, 120.0f);
    EXPECT_FLOAT_EQ(on.plan.params.st.wh, 130.0f);
    ASSERT_NE(on.find(Kind::stereobass), nullptr);
    EXPECT_TRUE(on.find(Kind::stereobass)->why.endsWith(" The rest of Club's image is kept."));
    EXPECT_EQ(on.find(Kind::width), nullptr);

    // A basis already mono that high gets no finding and keeps its value.
    Rig high;
    high.s.fitted = true;
    high.s.params.on[5] = true;
    high.s.params.st.mono = 119.5f;
    high.full.sideOverMid[4] = -5.0f;
    stereoStage(high.c());
    EXPECT_EQ(high.find(Kind::stereobass), nullptr);
    EXPECT_FLOAT_EQ(high.plan.params.st.mono, 119.5f);
}

//==============================================================================
// Multiband stage (without audio the thresholds come from the band statistics)

TEST(MultibandStage, GlueAndHarshTopPerStyleAndRecipes)
{
    struct Case
    {
        const char* name;
        int genre, style;
        unsigned recipes;
        float glueAmount;
        bool glue;        // a glue finding
        float glueTarget;
        float ratio;
        bool harsh;       // a harsh finding
        bool on;
    };
    const Case cases[] = {
        { "Techno punchy", 2, 2, 0, 1.0f, true, 1.0f, 2.0f, false, true },
        { "Techno dense", 2, 3, 0, 1.0f, true, 1.3f, 2.5f, true, true },
        { "Techno dense, loud and dense", 2, 3, Recipe::loudAndDense, 1.0f, true, 1.69f, 2.5f, true, true },
        { "Ambient dense: no glue in the profile", 7, 3, 0, 1.0f, false, 0, 1, true, true },
        { "clean: nothing", 0, 0, 0, 1.0f, false, 0, 1, false, false },
        { "clean with cleaner low end", 7, 0, Recipe::cleanerLowEnd, 1.0f, true, 0.6f, 2.0f, false, true },
        { "keep dynamics wins", 2, 3, Recipe::keepDynamics, 1.0f, false, 0, 1, false, false },
        { "tiny glue target", 0, 2, 0, 0.05f, true, 0.04f, 1.0f, false, false },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        Rig r;
        r.s.genre = k.genre;
        r.s.style = k.style;
        r.s.recipes = k.recipes;
        r.s.amounts[static_cast<int>(Kind::glue)] = k.glueAmount;
        r.full.crestLow = 9.5f;
        r.full.bandP90[6] = -17.2f;
        r.full.bandP90[27] = -40.0f;
        for (int i = 25; i <= 28; ++i)
            r.full.bandP98[i] = r.full.bandP50[i] + 15.0f; // the top spikes 5 dB more than the rest (10 dB)
        Ctx& ctx = r.c();
        solveMultiband(ctx, {}, {});
        const MbP& mb = r.plan.params.mb;
        EXPECT_EQ(r.plan.params.on[3], k.on);
        EXPECT_FLOAT_EQ(mb.x2, 6000.0f);

        const Finding* g = r.find(Kind::glue);
        ASSERT_EQ(g != nullptr, k.glue);
        if (g != nullptr)
        {
            EXPECT_NEAR(g->applied, k.glueTarget, 1e-5f);
            EXPECT_FLOAT_EQ(g->measured, 9.5f);
            // What it aims at; whether it held them steadier is the measurement's to say.
            EXPECT_EQ(g->why, ctx.styleWhy() + " Its low band works on kick and bass together.");
            EXPECT_FLOAT_EQ(mb.band[0].rat, k.ratio);
            if (k.glueTarget < 0.05f)
                EXPECT_EQ(g->did, kLeftAlone);
            else
            {
                EXPECT_FLOAT_EQ(mb.band[0].thr, -20.0f); // -17.2 - 3 to 0.5 dB
                EXPECT_FLOAT_EQ(mb.band[0].rel, 250.0f);
                EXPECT_EQ(g->did, "Low band below " + formatHz(mb.x1) + " at " + fmt1(k.ratio) + ":1, 30 / 250 ms, about "
                                      + fmt1(k.glueTarget) + " dB");
            }
        }
        const Finding* h = r.find(Kind::harsh);
        ASSERT_EQ(h != nullptr, k.harsh);
        if (h != nullptr)
        {
            EXPECT_NEAR(h->measured, 5.0f, 1e-4f);
            EXPECT_NEAR(h->applied, 0.6f, 1e-6f);
            EXPECT_FLOAT_EQ(mb.band[2].rat, 2.0f);
            EXPECT_FLOAT_EQ(mb.band[2].att, 1.5f);
            EXPECT_FLOAT_EQ(mb.band[2].rel, 70.0f);
            EXPECT_FLOAT_EQ(mb.band[2].thr, -43.0f);
            EXPECT_EQ(h->did, "High band 2:1, fast, only on the peaks, about 0.6 dB");
            EXPECT_EQ(h->why, "The top above 6.00 kHz spikes 5.0 dB more than the rest of the "
                              "spectrum (hats, cymbals). "
                                  + ctx.styleWhy());
        }
        for (int b = 0; b < 3; ++b)
            EXPECT_FLOAT_EQ(mb.band[b].g, 0.0f);
    }
}

TEST(MultibandStage, NoGlueOnALowEndAlreadySquashed)
{
    // House's low ends start at a crest under 150 Hz of 1.2 dB (P10): a mix
    // under it is squashed there already, and the style's glue stays out.
    struct Case
    {
        float crest;
        bool glued;
        const char* did;
    };
    const Case cases[] = {
        { 0.9f, false,
          "Left out: the low end is already squashed (under 150 Hz its peaks stand 0.9 dB over the average level "
          "across the whole mix, under the 1.2 dB the House estimate starts at for nine tracks in ten): gluing it would flatten kick "
          "and bass further" },
        { 1.3f, true, "Low band below 120 Hz at 2.0:1, 30 / 250 ms, about 0.8 dB" },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.crest);
        Rig r;
        r.s.genre = 0;
        r.s.style = 2;
        r.full.crestLow = k.crest;
        r.full.bandP90[6] = -17.2f;
        Ctx& ctx = r.c();
        solveMultiband(ctx, {}, {});
        const Finding* g = r.find(Kind::glue);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->did, k.did);
        EXPECT_EQ(g->dropped, !k.glued);
        EXPECT_EQ(r.plan.params.on[3], k.glued);
        EXPECT_EQ(r.plan.params.mb.band[0].rat > 1.001f, k.glued);
        EXPECT_EQ(g->applied > 0.05f, k.glued);
    }
}

TEST(MultibandStage, GlueThatPushesTheToneOutIsEasedOrLeftOut)
{
    // A House mix on its Punchy target but for the bands up to 50 Hz and from
    // 63 to 125 Hz, glued at 120 Hz, with what the credit measured the
    // Multiband doing on the loudest part: the glue's level cost (dB) on
    // each of those two spans.
    struct Case
    {
        const char* name;
        float subOffset, lowOffset; // the mix up to 50 Hz and at 63-125 Hz against the target, dB
        float subCost, lowCost;     // the glue's level change there (none above 125 Hz)
        bool changed;
        float makeUp;
        bool out;
        const char* did;
    };
    const char* glued = "Low band below 120 Hz at 2.0:1, 30 / 250 ms, about 0.8 dB";
    const Case cases[] = {
        // The glue took 1.0 dB off the low end: the make-up gives 1.0 dB back.
        { "thin low end: the make-up gives the level back", -6.0f, -6.0f, -1.0f, -1.0f, true, 1.0f, false,
          "Low band below 120 Hz at 2.0:1, 30 / 250 ms, about 0.8 dB, with +1.0 dB make-up gain: on its own the glue "
          "would push the low end around 40 Hz further below its typical range (0.9 dB on the loudest part)" },
        { "thin low end, the glue under the step", -6.0f, -6.0f, -0.3f, -0.3f, false, 0.0f, false, glued },
        { "low end on target: the glue does no harm", 0.0f, 0.0f, -1.0f, -1.0f, false, 0.0f, false, glued },
        // A thin bass under a sub too loud: the glue takes level off the bass
        // alone, and a make-up would lift the sub with it.
        { "thin bass under a sub too loud: no make-up serves both", 12.0f, -10.0f, 0.0f, -1.5f, true, 0.0f, true,
          "Left out: it would push the bass further below its typical range (0.7 dB on the loudest part), and make-up "
          "gain to give that back would push the sub further above its typical range" },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        Rig r;
        r.s.genre = 0;
        r.s.style = 2;
        float target[kNumBands];
        toneTarget(r.s, target);
        for (int i = 0; i < kNumBands; ++i)
            r.full.bandLevel[i] = -30.0f + target[i]
                                  + (kBandHz[i] <= 50.0f ? k.subOffset : (kBandHz[i] <= 125.0f ? k.lowOffset : 0.0f));
        Ctx& ctx = r.c();
        Plan& plan = r.plan;
        plan.params.on[3] = true;
        plan.params.mb.x1 = 120.0f;
        plan.params.mb.band[0].rat = 2.0f;
        Finding glue = ctx.make(Kind::glue, 3, "Low-end glue", 0);
        glue.applied = 0.8f;
        glue.did = glued;
        plan.findings.push_back(glue);
        plan.credit.valid = true;
        for (int i = 0; i < kNumBands; ++i)
            plan.credit.band[3][i] = kBandHz[i] <= 50.0f ? k.subCost : (kBandHz[i] <= 100.0f ? k.lowCost : 0.0f);

        EXPECT_EQ(glueAgainstTheTone(ctx), k.changed);
        const Finding& g = plan.findings[0];
        EXPECT_EQ(g.did, k.did);
        EXPECT_EQ(g.dropped, k.out);
        EXPECT_NEAR(plan.params.mb.band[0].g, k.makeUp, 1e-6f);
        EXPECT_EQ(plan.params.on[3], !k.out);
        EXPECT_EQ(plan.params.mb.band[0].rat > 1.001f, !k.out);
    }
}

// The style's colour, level-matched, still tilts the tone: where what the
// credit measured it doing pushes a figure of the tonal picture out by the
// step it is left out, with the figure it would push named; under the step,
// or on a tone inside its ranges, it stays.
TEST(ColourStage, AColourThatPushesTheToneOutIsLeftOut)
{
    struct Case
    {
        const char* name;
        float offset; // the mix from 5 to 8 kHz against the target, dB
        float cost;   // the saturation's level change there on the loudest part
        bool out;
    };
    const Case cases[] = {
        { "a weak presence the colour takes 1.5 dB more off", -6.0f, -1.5f, true },
        { "a weak presence, the colour under the step", -6.0f, -0.3f, false },
        { "a presence on target: the colour does no harm", 0.0f, -1.5f, false },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        Rig r;
        r.s.genre = 0;
        r.s.style = 2;
        float target[kNumBands];
        toneTarget(r.s, target);
        for (int i = 0; i < kNumBands; ++i)
            r.full.bandLevel[i] = -30.0f + target[i] + (kBandHz[i] >= 5000.0f && kBandHz[i] <= 8000.0f ? k.offset : 0.0f);
        Ctx& ctx = r.c();
        Plan& plan = r.plan;
        plan.params.on[4] = true;
        Finding colour = ctx.make(Kind::colour, 4, "Colour", 0);
        colour.applied = 1.5f;
        colour.did = "Transformer at 1.5 dB drive";
        plan.findings.push_back(colour);
        plan.credit.valid = true;
        for (int i = 0; i < kNumBands; ++i)
            plan.credit.band[4][i] = kBandHz[i] >= 5000.0f && kBandHz[i] <= 8000.0f ? k.cost : 0.0f;

        EXPECT_EQ(colourAgainstTheTone(ctx), k.out);
        const Finding& c = plan.findings[0];
        EXPECT_EQ(c.dropped, k.out);
        EXPECT_EQ(plan.params.on[4], !k.out);
        if (k.out)
            EXPECT_TRUE(c.did.startsWith("Left out: it would push ")) << c.did;
        else
            EXPECT_EQ(c.did, "Transformer at 1.5 dB drive");
    }
}

TEST(MultibandStage, CrossoverReleaseAndHarshThreshold)
{
    // The low crossover follows the Stereo mono frequency, else the genre's,
    // held to 90..160 Hz; the release is half a beat held to 80..300 ms.
    struct Case
    {
        float mono;
        int genre;
        float tempo;
        float x1, rel;
    };
    const Case cases[] = {
        { 20.0f, 2, 120.0f, 150.0f, 250.0f }, { 200.0f, 2, 90.0f, 160.0f, 300.0f },
        { 60.0f, 2, 240.0f, 90.0f, 125.0f },  { 20.0f, 7, 400.0f, 90.0f, 80.0f },
    };
    for (const auto& k : cases)
    {
        Rig r;
        r.s.genre = k.genre;
        r.s.style = 2;
        r.s.recipes = Recipe::cleanerLowEnd;
        r.full.tempo = k.tempo;
        r.plan.params.st.mono = k.mono;
        solveMultiband(r.c(), {}, {});
        EXPECT_FLOAT_EQ(r.plan.params.mb.x1, k.x1);
        EXPECT_FLOAT_EQ(r.plan.params.mb.band[0].rel, k.rel);
    }

    // Tame harshness compares the spikes with 2 dB (instead of 4) and aims higher.
    Rig t;
    t.s.recipes = Recipe::tameHarshness;
    for (int i = 25; i <= 28; ++i)
        t.full.bandP98[i] = t.full.bandP50[i] + 13.0f; // 3 dB over the rest
    solveMultiband(t.c(), {}, {});
    ASSERT_NE(t.find(Kind::harsh), nullptr);
    EXPECT_FLOAT_EQ(t.find(Kind::harsh)->rangeHi, 2.0f);
    EXPECT_NEAR(t.find(Kind::harsh)->applied, 0.8f, 1e-6f);

    Rig d; // Dense without the recipe: 3 dB is not enough
    d.s.style = 3;
    for (int i = 25; i <= 28; ++i)
        d.full.bandP98[i] = d.full.bandP50[i] + 13.0f;
    solveMultiband(d.c(), {}, {});
    EXPECT_EQ(d.find(Kind::harsh), nullptr);
}

TEST(MultibandStage, FittedReSolvesOnlyActiveBands)
{
    Rig r;
    r.s.fitted = true;
    r.s.basisName = "Glue bus";
    r.s.params.on[3] = true;
    r.s.params.mb.x1 = 200.0f;
    r.s.params.mb.band[0].rat = 3.0f;
    r.s.params.mb.band[1].rat = 1.0f;
    r.s.params.mb.band[2].rat = 1.5f;
    r.s.amKnown = true;
    r.s.amMb[0] = 2.0f;
    r.s.amMb[2] = 0.01f; // too small to aim for: the default target stands
    r.full.bandP90[6] = -10.0f;
    r.full.bandP90[27] = -31.2f;
    solveMultiband(r.c(), {}, {});
    const MbP& mb = r.plan.params.mb;
    EXPECT_TRUE(r.plan.params.on[3]);
    EXPECT_FLOAT_EQ(mb.x1, 200.0f);
    EXPECT_FLOAT_EQ(mb.band[0].thr, -13.0f);
    EXPECT_FLOAT_EQ(mb.band[1].thr, -20.0f); // not re-solved
    EXPECT_FLOAT_EQ(mb.band[2].thr, -34.0f);
    ASSERT_EQ(r.plan.findings.size(), 1u);
    const Finding& f = r.plan.findings[0];
    EXPECT_EQ(f.title, "Multiband");
    EXPECT_EQ(f.did, "Low band 3.0:1 for about 2.0 dB, high band 1.5:1 for about 0.6 dB");
    EXPECT_EQ(f.why, "Part of Glue bus, kept by the fit; thresholds solved for this track.");
    EXPECT_EQ(f.params.size(), 6 + 5 + 4);
    EXPECT_EQ(f.params[6], "mb_hi_thr");
    EXPECT_EQ(f.params[14], "mb_mi_rel");

    Rig off;
    off.s.fitted = true;
    off.s.style = 3;
    solveMultiband(off.c(), {}, {});
    EXPECT_FALSE(off.plan.params.on[3]);
    EXPECT_TRUE(off.plan.findings.empty());
}

//==============================================================================
// Colour

TEST(ColourStage, TypeDriveAndTextsPerGenreStyleAndRecipes)
{
    struct Case
    {
        const char* name;
        int genre, style;
        unsigned recipes;
        float plr, amount;
        bool finding, on;
        float drive;
        const char* did;
        const char* asks; // what FOUND says the style asks of the saturation
    };
    const Case cases[] = {
        { "Techno punchy", 2, 2, 0, 12, 1, true, true, 2.0f, "Transformer at 2.0 dB drive, level-matched, clean below 90 Hz",
          " Punchy asks for transformer saturation at the genre's usual drive (2.0 dB), with everything below 90 Hz left "
          "clean so the kick and the sub keep their attack." },
        { "Ambient dense", 7, 3, 0, 12, 1, true, true, 2.0f, "Tape at 2.0 dB drive, level-matched",
          " Dense asks for tape saturation at 1.4 times the genre's usual drive (1.5 dB), for a thicker, more even "
          "sound." },
        { "clean", 0, 0, 0, 12, 1, false, false, 0, "", "" },
        { "House warm, already dense", 0, 1, 0, 7, 1, true, true, 1.5f, "Tape at 1.5 dB drive, level-matched",
          " Warm asks for tape saturation at 1.2 times the genre's usual drive (2.0 dB), at least 2 dB, with its tone "
          "turned down to round off the top." },
        { "Electronica dense: parallel tube", 5, 3, 0, 12, 1, true, true, 3.0f,
          "Tube at 3.0 dB drive, level-matched, 70 % parallel",
          " Dense asks for tube saturation at 1.4 times the genre's usual drive (2.0 dB), blended in parallel, for a "
          "thicker, more even sound." },
        { "warmth recipe on clean", 0, 0, Recipe::warmth, 12, 1, true, true, 2.5f, "Tape at 2.5 dB drive, level-matched",
          "" },
        { "keep dynamics on a dense mix", 0, 2, Recipe::keepDynamics, 7, 1, false, false, 0, "", "" },
        { "cleaner low end on House warm", 0, 1, Recipe::cleanerLowEnd, 12, 1, true, true, 2.5f,
          "Tape at 2.5 dB drive, level-matched, clean below 90 Hz",
          " Warm asks for tape saturation at 1.2 times the genre's usual drive (2.0 dB), at least 2 dB, with its tone "
          "turned down to round off the top." },
        { "amount 0", 0, 2, 0, 12, 0, true, false, 0.0f, kLeftAlone,
          " Punchy asks for transformer saturation at the genre's usual drive (2.0 dB), with everything below 90 Hz left "
          "clean so the kick and the sub keep their attack." },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        Rig r;
        r.s.genre = k.genre;
        r.s.style = k.style;
        r.s.recipes = k.recipes;
        r.full.plr = k.plr;
        r.s.amounts[static_cast<int>(Kind::colour)] = k.amount;
        Ctx& ctx = r.c();
        colourStage(ctx);
        EXPECT_EQ(r.plan.params.on[4], k.on);
        const Finding* f = r.find(Kind::colour);
        ASSERT_EQ(f != nullptr, k.finding);
        if (f == nullptr)
            continue;
        EXPECT_FLOAT_EQ(f->applied, k.drive);
        EXPECT_FLOAT_EQ(r.plan.params.sa.drive, k.drive);
        EXPECT_EQ(f->did, k.did);
        EXPECT_EQ(f->why, ctx.styleWhy() + k.asks
                              + (k.plr < 8 ? " Less drive than the style asks for: the mix is already dense." : ""));
    }

    Rig tone; // tone per style and recipe
    tone.s.style = 1;
    tone.s.recipes = Recipe::tameHarshness;
    colourStage(tone.c());
    EXPECT_FLOAT_EQ(tone.plan.params.sa.tone, -25.0f);
    EXPECT_EQ(tone.plan.params.sa.type, 0);

    Rig fit;
    fit.s.fitted = true;
    fit.s.basisName = "Crunch";
    fit.s.params.on[4] = true;
    fit.s.params.sa.type = 7; // out of range: named by the clamped type
    fit.s.params.sa.drive = 4.3f;
    colourStage(fit.c());
    EXPECT_TRUE(fit.plan.params.on[4]);
    ASSERT_EQ(fit.plan.findings.size(), 1u);
    EXPECT_EQ(fit.plan.findings[0].did, "Transformer at 4.3 dB drive");
    EXPECT_EQ(fit.plan.findings[0].why, "Part of Crunch, kept by the fit.");
}

//==============================================================================
// Clipper amount and clipper solver

TEST(ClipperStage, BaseAmountPerModeGenreStyleRecipesAndTarget)
{
    struct Case
    {
        const char* name;
        int genre, style;
        unsigned recipes;
        float target;
        float base;
    };
    const Case cases[] = {
        { "Techno punchy", 2, 2, 0, -9.0f, 2.0f },
        { "House warm", 0, 1, 0, -9.0f, 1.05f },
        { "House dense", 0, 3, 0, -9.0f, 2.1f },
        { "House clean", 0, 0, 0, -9.0f, 0.0f },
        { "House clean, more punch", 0, 0, Recipe::morePunch, -9.0f, 1.8f },
        { "House clean, loud and dense", 0, 0, Recipe::loudAndDense, -9.0f, 2.1f },
        { "House punchy, both", 0, 2, Recipe::morePunch | Recipe::loudAndDense, -9.0f, 2.52f },
        { "target -12", 2, 2, 0, -12.0f, 0.0f },
        { "target -11.5", 2, 2, 0, -11.5f, 2.0f },
        { "Ambient has none", 7, 3, 0, -9.0f, 0.0f },
        { "vinyl prep", 2, 2, Recipe::vinylPrep, -9.0f, 0.0f },
        { "keep dynamics", 2, 2, Recipe::keepDynamics, -9.0f, 0.0f },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        Rig r;
        r.s.genre = k.genre;
        r.s.style = k.style;
        r.s.recipes = k.recipes;
        r.s.targetLufs = k.target;
        EXPECT_NEAR(clipperBase(r.c()), k.base, 1e-5f);
    }

    Rig fit;
    fit.s.fitted = true;
    fit.s.genre = 7;
    fit.s.targetLufs = -14.0f; // the target does not matter in fitted mode
    EXPECT_FLOAT_EQ(clipperBase(fit.c()), 0.0f);
    fit.s.params.on[6] = true;
    EXPECT_FLOAT_EQ(clipperBase(fit.c()), 1.0f); // max(clipAmount 0, 1)
    fit.s.amKnown = true;
    fit.s.amClip = 2.5f;
    EXPECT_FLOAT_EQ(clipperBase(fit.c()), 2.5f);
}

TEST(ClipperStage, CeilingWithoutAudioAndTheOneFinding)
{
    Rig r;
    r.s.genre = 2;
    r.s.style = 2;
    r.s.recipes = Recipe::tameHarshness;
    r.full.truePeak = -0.3f;
    Ctx& ctx = r.c();
    solveClipper(ctx, {}, 2.0f, {});
    EXPECT_TRUE(r.plan.params.on[6]);
    EXPECT_FLOAT_EQ(r.plan.params.cl.ceil, -2.3f);
    EXPECT_FLOAT_EQ(r.plan.params.cl.soft, 60.0f);
    ASSERT_EQ(r.count(Kind::peaks), 1);
    const Finding* f = r.find(Kind::peaks);
    EXPECT_EQ(f->did, "Clipper takes about 2.0 dB off the loudest peaks");
    EXPECT_EQ(f->why, "A loud target (-9.0 LUFS): shaving the loudest drum peaks before the limiter lets the limiter "
                      "work less on them. "
                          + ctx.styleWhy());
    EXPECT_FALSE(f->hasBefore);

    // The loudness stage's second call replaces the finding.
    const juce::String raised = clipperRaisedText(2.0f, 3.0f);
    solveClipper(ctx, {}, 3.0f, raised);
    ASSERT_EQ(r.count(Kind::peaks), 1);
    EXPECT_TRUE(r.find(Kind::peaks)->why.endsWith(raised));
    EXPECT_FLOAT_EQ(r.plan.params.cl.ceil, -3.3f);

    // Far below: clamped to -24 dB.
    Rig low;
    low.s.genre = 2;
    low.s.style = 2;
    low.full.truePeak = -30.0f;
    solveClipper(low.c(), {}, 1.0f, {});
    EXPECT_FLOAT_EQ(low.plan.params.cl.ceil, -24.0f);

    // AMOUNT 0 on a wanted clipper: finding left alone, clipper off, ceiling untouched.
    Rig zero;
    zero.s.genre = 2;
    zero.s.style = 2;
    zero.plan.params.cl.ceil = -5.0f;
    solveClipper(zero.c(), {}, 0.0f, {});
    EXPECT_FALSE(zero.plan.params.on[6]);
    ASSERT_EQ(zero.count(Kind::peaks), 1);
    EXPECT_EQ(zero.find(Kind::peaks)->did, kLeftAlone);
    EXPECT_FLOAT_EQ(zero.plan.params.cl.ceil, -5.0f);

    // Not wanted: no finding; fitted mode copies the basis' clipper.
    Rig clean;
    clean.plan.findings.push_back(clean.c().make(Kind::peaks, 6, "Drum peaks", 0));
    solveClipper(clean.c(), {}, 2.0f, {});
    EXPECT_EQ(clean.count(Kind::peaks), 0);
    EXPECT_FALSE(clean.plan.params.on[6]);

    Rig fit;
    fit.s.fitted = true;
    fit.s.basisName = "Loud";
    fit.s.params.cl = { -4.0f, 75.0f, 2.0f };
    solveClipper(fit.c(), {}, 2.0f, {});
    EXPECT_FALSE(fit.plan.params.on[6]);
    EXPECT_FLOAT_EQ(fit.plan.params.cl.ceil, -4.0f);
    EXPECT_FLOAT_EQ(fit.plan.params.cl.soft, 75.0f);
    fit.s.params.on[6] = true;
    solveClipper(fit.c(), {}, 2.0f, {});
    EXPECT_TRUE(fit.plan.params.on[6]);
    EXPECT_FLOAT_EQ(fit.plan.params.cl.drive, 2.0f);
    EXPECT_EQ(fit.find(Kind::peaks)->why, "Part of Loud, kept by the fit.");
}

TEST(ClipperStage, CrestOfTwoChannels)
{
    EXPECT_FLOAT_EQ(crestOf({}, {}), 0.0f);
    EXPECT_FLOAT_EQ(crestOf({ 0.0f, 0.0f }, { 0.0f, 0.0f }), 0.0f);
    // A square wave of amplitude 0.5: peak equals RMS.
    EXPECT_NEAR(crestOf({ 0.5f, -0.5f, 0.5f, -0.5f }, { -0.5f, 0.5f, -0.5f, 0.5f }), 0.0f, 1e-5f);
    // One full-scale sample among silence in one channel of four samples:
    // mean square 1/8, crest 9.03 dB.
    EXPECT_NEAR(crestOf({ 1.0f, 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f, 0.0f }), 10.0f * std::log10(8.0f), 1e-4f);
}

//==============================================================================
// Halving

// What a move earns: its own figure with it against without it, the range -2..2.
TEST(Halving, AMoveEarnsItsPlaceByTheStepItBrings)
{
    Finding f;
    f.kind = Kind::top;
    f.rangeLo = -2.0f;
    f.rangeHi = 2.0f;
    struct Case
    {
        const char* name;
        float with, without;
        bool earns;
    };
    const Case cases[] = {
        { "0.5 dB nearer", 3.5f, 4.0f, true },
        { "0.4 dB nearer", 3.6f, 4.0f, false },
        { "into the range from 0.3 dB out", 1.9f, 2.3f, true },
        { "0.2 dB nearer from 0.3 dB out, still out", 2.1f, 2.3f, false },
        { "inside without it", 0.5f, 1.5f, false },
        { "further out", 4.5f, 4.0f, false },
        { "past the range, as far out the other way", -4.0f, 4.0f, false },
        { "from below into it", -1.0f, -3.0f, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(earnsItsPlace(f, c.with, c.without), c.earns) << c.name;
}

TEST(Halving, AMoveThatDoesNotEarnItsPlaceIsTakenOut)
{
    // A top shelf cut for a top 3.0 dB above a range of -2..2 (the whole
    // mix's figure), what the chain measured with it (after) and without it,
    // and, once halved, with half of it.
    struct Case
    {
        const char* name;
        float after, without, half; // half: the after value with half of it (when halved)
        int measurements;
        bool out;
        float gain;
        const char* did;
    };
    const Case cases[] = {
        { "earns its place", 1.5f, 3.4f, 0.0f, 0, false, -2.0f, "High shelf -2.0 dB at 10.0 kHz" },
        // The kept move: no nearer the range than without it.
        { "no nearer than without it", 3.8f, 3.9f, 0.0f, 1, true, 0.0f,
          "Taken out: it moved the level against the typical balance only 0.1 dB toward the range (3.8 with it, "
          "3.9 without it), less than the 0.5 dB a listener hears, so it is left to the mix" },
        { "further out than without it", 3.8f, 3.5f, 0.0f, 1, true, 0.0f,
          "Taken out: it moved the level against the typical balance further from the range (3.8 with it, 3.5 "
          "without it)" },
        { "inside without it", 1.0f, 1.5f, 0.0f, 1, true, 0.0f,
          "Taken out: without it the level against the typical balance already sits inside the range (1.0 with it, "
          "1.5 without it)" },
        // The rest of the chain pulled the top up; the move held back 1.2 dB of it.
        { "kept, the chain pulled it away", 3.8f, 5.0f, 0.0f, 0, false, -2.0f,
          "High shelf -2.0 dB at 10.0 kHz (kept: without it, the master's other moves would pull the level against "
          "the typical balance further from the range; over the whole track, it reads 3.8 with it, 5.0 without it)" },
        // Past the range: halved, and half of it lands inside.
        { "past the range, half earns", -3.0f, 3.0f, 0.5f, 1, false, -1.0f,
          "High shelf -1.0 dB at 10.0 kHz (halved: the full amount moved the level against the typical balance the "
          "wrong way, 3.0 -> -3.0)" },
        // Past the range, and half of it is no nearer: taken out after all.
        { "past the range, half does not earn", -3.0f, 2.3f, -2.5f, 2, true, 0.0f,
          "Taken out: the full amount pushed the level against the typical balance past the range, and half of it "
          "still moved it further from the range (-3.0 with it, -2.5 with half of it, 2.3 without it)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        Ctx& ctx = r.c();
        Plan& plan = r.plan;
        plan.params.eq.hs_g = -2.0f;
        plan.params.eq.hs_f = 10000.0f;
        plan.params.on[1] = true;

        Finding top = ctx.make(Kind::top, 1, "Top end", 0);
        top.applied = -2.0f;
        top.did = "High shelf -2.0 dB at 10.0 kHz";
        top.why = "Too bright.";
        top.rangeLo = -2.0f;
        top.rangeHi = 2.0f;
        top.measured = top.before = 3.0f; // the loudest part is the whole track here
        top.after = c.after;
        top.hasBefore = top.hasAfter = true;
        plan.findings.push_back(top);
        // Colour and glue are never judged.
        Finding colour = ctx.make(Kind::colour, 4, "Colour", 0);
        colour.before = 0.0f;
        colour.after = 9.0f;
        colour.hasBefore = colour.hasAfter = true;
        plan.findings.push_back(colour);

        int measurements = 0;
        halvingCheck(
            ctx,
            [&] {
                ++measurements;
                plan.findings[0].after = measurements == 1 && c.half != 0.0f ? c.half : c.without;
            },
            [&](std::vector<float>& without) {
                ASSERT_EQ(without.size(), 2u);
                without[0] = c.without;
            });
        // Nothing moved the figures since: the final plan reads as judged.
        keptMovesSayWhy(plan, { plan.findings[0].after, plan.findings[1].after });
        EXPECT_EQ(measurements, c.measurements);
        const Finding& t = plan.findings[0];
        EXPECT_EQ(t.dropped, c.out);
        EXPECT_FLOAT_EQ(plan.params.eq.hs_g, c.gain);
        EXPECT_FLOAT_EQ(t.applied, c.gain);
        EXPECT_EQ(t.did, c.did);
        EXPECT_EQ(plan.findings[1].did, juce::String()); // colour untouched
    }
}

// An EQ move of the plan with its figure before and after, against a range of
// -2 to +2 dB (the whole mix's figure is the one before).
void addTonalMove(Ctx& ctx, Kind kind, float applied, const char* did, float before, float after)
{
    Finding f = ctx.make(kind, 1, "Tone", 0);
    f.applied = applied;
    f.did = did;
    f.rangeLo = -2.0f;
    f.rangeHi = 2.0f;
    f.unit = "dB";
    f.measured = f.before = before;
    f.after = after;
    f.hasBefore = f.hasAfter = true;
    ctx.plan->findings.push_back(f);
}

// A move kept on the first measurement is judged again once a move beside it
// was taken out: the top shelf, which brought its figure into the range from
// 0.2 dB outside, leaves it 0.1 dB outside once the presence cut beside it
// goes, only 0.3 dB nearer than without it; it goes too, and the plan is
// measured once more.
TEST(Halving, AKeptMoveIsJudgedAgainOnceAMoveBesideItGoes)
{
    Rig r;
    Ctx& ctx = r.c();
    Plan& plan = r.plan;
    plan.params.on[1] = true;
    plan.params.eq.hs_g = -1.0f;
    plan.params.eq.hs_f = 10000.0f;
    plan.params.eq.bg[2] = -2.0f;
    plan.params.eq.bf[2] = 4000.0f;
    addTonalMove(ctx, Kind::top, -1.0f, "High shelf -1.0 dB at 10.0 kHz", 2.2f, 1.9f);
    addTonalMove(ctx, Kind::presence, -2.0f, "Broad bell -2.0 dB at 4.00 kHz, Q 0.8", 3.0f, 2.9f);

    int measurements = 0;
    halvingCheck(
        ctx,
        [&] {
            ++measurements;
            plan.findings[0].after = plan.findings[0].dropped ? 2.4f : 2.1f;
            plan.findings[1].after = 3.0f;
        },
        [&](std::vector<float>& without) {
            without[0] = 2.2f;
            without[1] = 3.0f;
        });
    EXPECT_EQ(measurements, 2);
    EXPECT_TRUE(plan.findings[1].dropped);
    EXPECT_TRUE(plan.findings[0].dropped);
    EXPECT_FLOAT_EQ(plan.params.eq.hs_g, 0.0f);
    EXPECT_EQ(plan.findings[0].did,
              "Taken out: it moved the level against the typical balance only 0.3 dB toward the range (2.1 dB with "
              "it, 2.4 dB without it), less than the 0.5 dB a listener hears, so it is left to the mix");
}

// Each move taken out moves the figures of those kept beside it, so the
// check measures and judges again until every move kept earns its place:
// the presence cut goes on the first pass, the top shelf once the presence
// is gone, and the mids cut once the top shelf is gone too (without it the
// mids would now sit inside the range).
TEST(Halving, TheCheckJudgesAgainUntilEveryMoveKeptEarnsItsPlace)
{
    Rig r;
    Ctx& ctx = r.c();
    Plan& plan = r.plan;
    plan.params.on[1] = true;
    plan.params.eq.hs_g = -1.0f;
    plan.params.eq.hs_f = 10000.0f;
    plan.params.eq.bg[1] = -1.5f;
    plan.params.eq.bf[1] = 1000.0f;
    plan.params.eq.bg[2] = -2.0f;
    plan.params.eq.bf[2] = 4000.0f;
    addTonalMove(ctx, Kind::top, -1.0f, "High shelf -1.0 dB at 10.0 kHz", 2.2f, 1.9f);
    addTonalMove(ctx, Kind::mid, -1.5f, "Broad bell -1.5 dB at 1.00 kHz, Q 0.7", 2.4f, 1.5f);
    addTonalMove(ctx, Kind::presence, -2.0f, "Broad bell -2.0 dB at 4.00 kHz, Q 0.8", 3.0f, 2.9f);

    int measurements = 0;
    halvingCheck(
        ctx,
        [&] {
            ++measurements;
            plan.findings[0].after = plan.findings[2].dropped ? 2.1f : 1.9f;
            plan.findings[1].after = plan.findings[0].dropped ? 1.0f : 1.5f;
            plan.findings[2].after = 3.0f;
        },
        [&](std::vector<float>& without) {
            without[0] = 2.2f;
            without[1] = 2.4f;
            without[2] = 3.0f;
        });
    // Once after the presence went, once after the top, once after the mids.
    EXPECT_EQ(measurements, 3);
    for (const auto& f : plan.findings)
        EXPECT_TRUE(f.dropped) << f.did;
    EXPECT_FLOAT_EQ(plan.params.eq.bg[1], 0.0f);
    EXPECT_EQ(plan.findings[1].did,
              "Taken out: without it the level against the typical balance already sits inside the range (1.0 dB "
              "with it, 1.9 dB without it)");
}

// A module left out after the check moves the figures of the moves it kept:
// each kept move's figure without it moves as its figure with it did, and the
// words quote the plan as it plays. A ring's figure without its cut is the
// excerpt's own, which no module moves.
TEST(Halving, AKeptMoveQuotesItsFiguresAsThePlanFinallyPlays)
{
    Rig r;
    Ctx& ctx = r.c();
    Plan& plan = r.plan;
    plan.params.on[1] = true;
    plan.params.eq.hs_g = -2.0f;
    plan.params.eq.hs_f = 10000.0f;
    Finding top = ctx.make(Kind::top, 1, "Top end", 0);
    top.applied = -2.0f;
    top.did = "High shelf -2.0 dB at 10.0 kHz";
    top.rangeLo = -2.0f;
    top.rangeHi = 2.0f;
    top.measured = top.before = 3.0f;
    top.after = 3.8f;
    top.hasBefore = top.hasAfter = true;
    plan.findings.push_back(top);
    halvingCheck(ctx, [] {}, [](std::vector<float>& without) { without[0] = 5.0f; });
    ASSERT_FALSE(plan.findings[0].dropped);
    ASSERT_FLOAT_EQ(plan.findings[0].without, 5.0f);

    // The colour left out since: the top reads 0.3 higher with the shelf.
    const std::vector<float> judged { plan.findings[0].after };
    plan.findings[0].after = 4.1f;
    keptMovesSayWhy(plan, judged);
    EXPECT_NEAR(plan.findings[0].without, 5.3f, 1e-4f);
    EXPECT_EQ(plan.findings[0].did,
              "High shelf -2.0 dB at 10.0 kHz (kept: without it, the master's other moves would pull the level "
              "against the typical balance further from the range; over the whole track, it reads 4.1 with it, 5.3 "
              "without it)");
}

TEST(Halving, ARingJustOverTheLineIsJudgedByWhatItsCutMoves)
{
    // Rings as the Repair stage files them, then judged on what the chain
    // measured on the loudest part with the cut (0: the detection finds no
    // ring there) against the excerpt's own height without it. A height of
    // 7.1 dB rings (7.0 dB stands at the line): a cut that takes it to
    // nothing earns its place, and no text calls a ring the detection did
    // not find a height of 0.0 dB.
    struct Case
    {
        const char* name;
        float excess, after;
        bool out;
        const char* did; // the start of the text when taken out
    };
    const Case cases[] = {
        { "7.1 dB to nothing", 7.1f, 0.0f, false, "" },
        { "9.0 dB to nothing", 9.0f, 0.0f, false, "" },
        // A move that changed nothing did not move it: no "only 0.0 dB".
        { "7.1 dB left as it was", 7.1f, 7.1f, true,
          "Taken out: it did not move the ring's height over its surroundings toward the range (7.1 dB with it, "
          "7.1 dB without it), so it is left to the mix" },
        { "9.0 dB to 8.8 dB", 9.0f, 8.8f, true,
          "Taken out: it moved the ring's height over its surroundings only 0.2 dB toward the range (8.8 dB with "
          "it, 9.0 dB without it)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.full.ringCount = 1;
        r.full.rings[0] = { 2500.0f, c.excess, 0.55f, 9.0f, 0 };
        repairStage(r.c());
        ASSERT_EQ(r.plan.findings.size(), 1u);
        ASSERT_TRUE(r.plan.params.rp[0].on);
        Finding& f = r.plan.findings[0];
        f.before = c.excess;
        f.after = c.after;
        f.hasBefore = f.hasAfter = true;
        halvingCheck(r.c(), [] {}, [](std::vector<float>&) {});
        EXPECT_EQ(f.dropped, c.out);
        EXPECT_EQ(r.plan.params.rp[0].on, !c.out);
        if (c.out)
            EXPECT_TRUE(f.did.startsWith(c.did)) << f.did;
        EXPECT_FALSE(f.did.contains("0.0 dB with it")) << f.did;
        EXPECT_FALSE(f.did.contains("only 0.0 dB")) << f.did;
        EXPECT_FALSE(f.did.contains("already sits inside")) << f.did;
    }
    // A ring the detection no longer finds reads so in the plan's notes.
    Finding gone;
    gone.kind = Kind::ring;
    gone.unit = "dB";
    gone.title = "Ring 2.50 kHz (D#7)";
    gone.did = "Dynamic cut up to -0.5 dB at 2.50 kHz, Q 9.0";
    gone.before = 7.0f;
    gone.after = 0.0f;
    gone.hasBefore = gone.hasAfter = true;
    EXPECT_TRUE(findingLine(gone).endsWith("7.0 dB before the chain; after it the detection no longer picks the ring "
                                           "out there."))
        << findingLine(gone);
    EXPECT_FALSE(findingLine(gone).contains("  ")) << findingLine(gone);
}

// A ring the whole mix shows but the loudest part does not, before the chain:
// there the cut has nothing to take down, so the loudest part showing no ring
// after the chain is no sign that it helped (the whole mix's height is
// another span's figure), and the cut goes back to the mix. Its words say
// whether the whole mix's line is a ring or a held note, and why: low, long
// and in tune reads as a note (cut only with its AMOUNT raised past 100 %).
TEST(Halving, ARingTheLoudestPartDoesNotShowEarnsNoPlaceThere)
{
    const std::string unseen = "Taken out: on the loudest part, where the move was judged, no ring stands with it or "
                               "without it, so nothing shows the cut helps. ";
    struct Case
    {
        const char* name;
        float hz, presence, amount;
        bool shown; // the loudest part shows the ring before the chain
        std::string did; // when taken out
    };
    const Case cases[] = {
        { "shown on the loudest part, gone after the chain", 2500.0f, 0.9f, 1.0f, true, {} },
        { "not shown on the loudest part, high", 2500.0f, 0.9f, 1.0f, false,
          unseen + "It is a ring of the mix, not a held note (it stands above 500 Hz, over the notes the bass and "
                   "drones hold): it stands in 90 % of the loud parts of the whole mix, only the loudest part does "
                   "not show it, so it is left to the mix to notch" },
        { "not shown on the loudest part, low and out of tune", 230.0f, 0.85f, 1.0f, false,
          unseen + "It is a ring of the mix, not a held note (it is 23 cents off the nearest note (A#3)): it stands "
                   "in 85 % of the loud parts of the whole mix, only the loudest part does not show it, so it is "
                   "left to the mix to notch" },
        { "not shown on the loudest part, low, long and in tune", 220.0f, 0.9f, 1.5f, false,
          unseen + "Low, in tune (A3) and there in 90 % of the loud parts, it is a held note of the music (the bass "
                   "or a drone) rather than a ring: it is left to the mix, to be cut there only if it sticks out" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.full.ringCount = 1;
        r.full.rings[0] = { c.hz, 8.3f, c.presence, 9.0f, 0 };
        r.s.ringAmounts[0] = c.amount;
        Ctx& ctx = r.c();
        repairStage(ctx);
        ASSERT_EQ(r.plan.findings.size(), 1u);
        ASSERT_TRUE(r.plan.params.rp[0].on);
        if (!c.shown)
            r.work.ringCount = 0;
        Finding& f = r.plan.findings[0];
        f.before = 8.3f; // the loudest part's height, or the whole mix's where it shows none
        f.after = 0.0f;  // the loudest part after the chain shows no ring
        f.hasBefore = f.hasAfter = true;
        halvingCheck(ctx, [] {}, [](std::vector<float>&) {});
        const bool out = !c.did.empty();
        EXPECT_EQ(f.dropped, out);
        EXPECT_EQ(r.plan.params.rp[0].on, !out);
        if (out)
        {
            EXPECT_EQ(f.did.toStdString(), c.did);
        }
    }
}

TEST(Halving, RingsAndTheMovingBassAreJudgedAgainstTheExcerptsOwnFigure)
{
    // Without a measurement of their own, a ring and the mono filter are
    // judged against the excerpt's figure: a cut that took the ring 2 dB down
    // stays; a mono filter that left the side where it was goes, and with
    // every Repair band out the Repair is switched off.
    Rig r;
    Ctx& ctx = r.c();
    // The loudest part shows both rings at the heights their figures start from.
    r.work.ringCount = 2;
    r.work.rings[0] = { 3150.0f, 12.0f, 0.9f, 9.0f, 0 };
    r.work.rings[1] = { 800.0f, 9.0f, 0.9f, 9.0f, 0 };
    Plan& plan = r.plan;
    plan.params.on[0] = true;
    plan.params.rp[2] = { true, 3150.0f, 9.0f, -4.0f, -28.0f, 1 };
    plan.params.rp[3] = { true, 800.0f, 9.0f, -3.0f, -28.0f, 0 };
    plan.params.on[5] = true;
    plan.params.st.mono = 145.0f;
    Finding ring = ctx.make(Kind::ring, 0, "Ring", 2);
    ring.hz = 3150.0f;
    ring.applied = -4.0f;
    ring.measured = ring.before = 12.0f;
    ring.after = 10.0f;
    Finding small = ctx.make(Kind::ring, 0, "Ring", 3);
    small.hz = 800.0f;
    small.applied = -3.0f;
    small.measured = small.before = 9.0f;
    small.after = 8.8f;
    Finding bass = ctx.make(Kind::stereobass, 5, "Stereo bass", 0);
    bass.applied = 145.0f;
    bass.measured = bass.before = -10.0f;
    bass.after = -9.7f;
    // A mono filter set by a recipe for a bass already centred is no figure's move.
    Finding recipe = bass;
    recipe.measured = recipe.before = -30.0f;
    recipe.after = -30.0f;
    for (Finding* f : { &ring, &small, &bass, &recipe })
    {
        f->rangeLo = f->kind == Kind::ring ? 0.0f : -60.0f;
        f->rangeHi = f->kind == Kind::ring ? 7.0f : -15.0f;
        f->unit = "dB";
        f->hasBefore = f->hasAfter = true;
        plan.findings.push_back(*f);
    }
    int measurements = 0;
    halvingCheck(ctx, [&] { ++measurements; }, [](std::vector<float>&) {});
    EXPECT_EQ(measurements, 1);
    EXPECT_FALSE(plan.findings[0].dropped);
    EXPECT_TRUE(plan.findings[1].dropped);
    EXPECT_TRUE(plan.findings[2].dropped);
    EXPECT_FALSE(plan.findings[3].dropped);
    EXPECT_TRUE(plan.params.rp[2].on);
    EXPECT_FALSE(plan.params.rp[3].on);
    EXPECT_FLOAT_EQ(plan.params.st.mono, 20.0f);
    EXPECT_TRUE(plan.params.on[0]);
    EXPECT_EQ(plan.findings[2].did,
              "Taken out: it moved the side against the mid in the bass further from the range (-9.7 dB with it, "
              "-10.0 dB without it)");

    // A ring's excess and the moving bass's side are only ever too much:
    // under their range is as good as inside it, so a cut that takes them
    // further down is no move pushed past its range, and nothing is judged.
    Rig under;
    Ctx& c2 = under.c();
    under.plan.params.on[0] = true;
    under.plan.params.rp[2] = { true, 3150.0f, 9.0f, -4.0f, -28.0f, 1 };
    under.plan.params.on[5] = true;
    under.plan.params.st.mono = 145.0f;
    Finding quietRing = c2.make(Kind::ring, 0, "Ring", 2);
    quietRing.applied = -4.0f;
    quietRing.measured = quietRing.before = -1.0f;
    quietRing.after = -2.0f;
    quietRing.rangeLo = 0.0f;
    quietRing.rangeHi = 7.0f;
    Finding monoBass = c2.make(Kind::stereobass, 5, "Stereo bass", 0);
    monoBass.applied = 145.0f;
    monoBass.measured = monoBass.before = -70.0f;
    monoBass.after = -72.0f;
    monoBass.rangeLo = -60.0f;
    monoBass.rangeHi = -15.0f;
    for (Finding* f : { &quietRing, &monoBass })
    {
        f->unit = "dB";
        f->hasBefore = f->hasAfter = true;
        under.plan.findings.push_back(*f);
    }
    int underCalls = 0;
    halvingCheck(c2, [&] { ++underCalls; }, [&](std::vector<float>&) { ++underCalls; });
    EXPECT_EQ(underCalls, 0);
    EXPECT_FALSE(under.plan.findings[0].dropped);
    EXPECT_FALSE(under.plan.findings[1].dropped);
    EXPECT_TRUE(under.plan.params.rp[2].on);
    EXPECT_FLOAT_EQ(under.plan.params.st.mono, 145.0f);

    // Nothing a figure asked for: no measurement at all.
    Rig fine;
    Ctx& c3 = fine.c();
    fine.plan.findings.push_back(c3.make(Kind::low, 1, "Low end", 0));
    int calls = 0;
    halvingCheck(c3, [&] { ++calls; }, [&](std::vector<float>&) { ++calls; });
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace lt

namespace lt
{
// A note's figures say what they measure, and of which span when it is not
// the one its reason quotes; a kind without figures prints none.
TEST(FindingLine, FiguresSayWhatTheyMeasure)
{
    struct Case
    {
        const char* name;
        Kind kind;
        const char* unit;
        float measured, before, after, rangeLo, rangeHi;
        const char* ends; // the line's last sentence
    };
    const Case cases[] = {
        { "drum peaks", Kind::peaks, "dB", 23.6f, 23.6f, 22.2f, 0.0f, 0.0f,
          " Loudest peak over the average level: 23.6 -> 22.2 dB." },
        { "a DC offset", Kind::subsonic, "dBFS", -48.6f, -47.4f, -67.4f, -120.0f, -50.0f,
          " DC level on the loudest part: -47.4 -> -67.4 dBFS." },
        { "energy close to the bass", Kind::subsonic, "dB", -6.0f, -6.0f, -12.0f, -60.0f, -8.0f,
          " Level under 30 Hz against 50-63 Hz: -6.0 -> -12.0 dB." },
        { "a ring", Kind::ring, "dB", 14.7f, 5.7f, 4.5f, 0.0f, 7.0f,
          " Ring's height over its surroundings on the loudest part: 5.7 -> 4.5 dB." },
        // A ring the detection no longer picks out is no height of 0.0 dB.
        { "a ring gone from the loudest part", Kind::ring, "dB", 8.3f, 8.6f, 0.0f, 0.0f, 7.0f,
          " Ring's height over its surroundings on the loudest part: 8.6 dB before the chain; after it the "
          "detection no longer picks the ring out there." },
        { "a ring the loudest part does not show", Kind::ring, "dB", 8.3f, 8.3f, 0.0f, 0.0f, 7.0f,
          " Ring's height over its surroundings: 8.3 dB on the whole mix; the loudest part after the chain does "
          "not show the ring." },
        { "a ring of the whole mix, then of the loudest part", Kind::ring, "dB", 8.6f, 8.6f, 7.4f, 0.0f, 7.0f,
          " Ring's height over its surroundings: 8.6 dB on the whole mix, 7.4 dB on the loudest part after the "
          "chain." },
        { "the low mids", Kind::lowmid, "dB", 4.6f, 4.8f, 3.6f, -1.5f, 1.5f,
          " Level against the typical balance on the loudest part: 4.8 -> 3.6 dB." },
        { "the moving bass", Kind::stereobass, "dB", -5.4f, -5.4f, -11.6f, -60.0f, -15.0f,
          " Side against the mid in the bass: -5.4 -> -11.6 dB." },
        // A correlation to a hundredth, as its guide line prints it.
        { "the stereo width", Kind::width, "", -0.1f, -0.1f, 0.0f, 0.0f, 1.0f, " Correlation: -0.10 -> 0.00." },
        { "the glue", Kind::glue, "dB", 5.3f, 5.3f, 4.2f, 0.0f, 0.0f,
          " Peaks over the average level under 150 Hz: 5.3 -> 4.2 dB." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Finding f;
        f.kind = c.kind;
        f.title = "Title";
        f.did = "Did";
        f.why = "Why.";
        f.unit = c.unit;
        f.measured = c.measured;
        f.before = c.before;
        f.after = c.after;
        f.rangeLo = c.rangeLo;
        f.rangeHi = c.rangeHi;
        f.hasBefore = f.hasAfter = true;
        EXPECT_EQ(findingLine(f), "Title: Did. Why." + juce::String(c.ends));
    }
    Finding colour;
    colour.kind = Kind::colour;
    colour.title = "Colour";
    colour.did = "Transformer at 2.0 dB drive";
    colour.why = "Style: Punchy.";
    EXPECT_EQ(findingLine(colour), "Colour: Transformer at 2.0 dB drive. Style: Punchy.");
}
} // namespace lt
