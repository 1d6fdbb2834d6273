// Applying and fitting built-in presets without audio: the frame of the fit
// (bad input, band placement, estimated thresholds and ceiling, texts, flags)
// and the per-module rules against hand-worked tracks.

#include "analysis/Analysis.h"
#include "analysis/Genres.h"
#include "analysis/Standards.h"
#include "explain/Problems.h"
#include "presets/Fit.h"
#include "solver/Plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{

using lt::PresetContext;
using lt::PresetResult;

// A valid analysis whose spectrum lies exactly on the genre's median balance,
// with no rings, no kick, no side in the bass, a plain tempo and a
// peak-to-loudness ratio inside the genre's typical range.
lt::Analysis medianTrack(int genre = 0)
{
    lt::Analysis a;
    a.valid = true;
    const auto& row = lt::kStandards[genre];
    for (int i = 0; i < 31; ++i)
    {
        a.bandLevel[i] = row.band[i][2];
        a.bandP90[i] = -20.0f;
        a.sideOverMid[i] = -40.0f;
        a.bandCorrelation[i] = 0.8f;
    }
    a.ringCount = 0;
    a.kickValid = false;
    a.tempo = 124.0f;
    const float* plr = row.pct(lt::StandardMetric::plr);
    a.plr = 0.5f * (plr[1] + plr[3]);
    a.truePeak = -0.7f;
    a.subsonicPeak = 0.0f;
    return a;
}

lt::Problem problem(int kind, int row = lt::MapRow::mids, int source = -1)
{
    lt::Problem p;
    p.kind = kind;
    p.row = row;
    p.severity = 2;
    p.source = source;
    p.title = "Mud in the Drop";
    p.where = "the drop (1:04-1:36)";
    p.sculptor.amount = 95.0f;
    p.sculptor.enhance = 3.5f;
    p.sculptor.lo = 180.0f;
    p.sculptor.hi = 450.0f;
    return p;
}

lt::ProblemReport reportOf(std::initializer_list<lt::Problem> problems)
{
    lt::ProblemReport r;
    r.valid = true;
    r.problems.assign(problems.begin(), problems.end());
    return r;
}

PresetResult apply(int module, int position, const PresetContext& c = {}, const lt::AllP& current = {})
{
    return lt::applyModulePreset(current, module, position, c);
}

int indexOf(int module, const char* name)
{
    const auto& list = lt::defs(module);
    for (size_t i = 0; i < list.size(); ++i)
        if (std::strcmp(list[i].name, name) == 0)
            return static_cast<int>(i);
    ADD_FAILURE() << "no preset " << name;
    return 0;
}

bool sameParams(lt::AllP a, lt::AllP b)
{
    bool same = true;
    std::vector<float> va, vb;
    lt::visitParams(a, [&](const char*, auto& f) { va.push_back(lt::fieldToFloat(f)); });
    lt::visitParams(b, [&](const char*, auto& f) { vb.push_back(lt::fieldToFloat(f)); });
    same = va == vb;
    return same && a.scCurve == b.scCurve;
}

std::string text(const juce::String& s)
{
    return s.toStdString();
}

} // namespace

//==============================================================================
TEST(PresetFit, BadModuleOrPositionGivesTheParametersBack)
{
    lt::AllP current;
    current.eq.bg[1] = 3.5f;
    current.on[6] = true;
    const lt::Analysis a = medianTrack();
    PresetContext c;
    c.analysis = &a;
    c.limiterBusiestGr = 2.0f;
    struct Case
    {
        int module, position;
    };
    for (const Case k : { Case { 0, -1 }, Case { 0, 10 }, Case { 1, 18 }, Case { 8, 3 }, Case { 9, 0 },
                          Case { -1, 0 }, Case { 6, -1 } })
    {
        const auto r = lt::applyModulePreset(current, k.module, k.position, c);
        EXPECT_TRUE(sameParams(r.params, current)) << k.module << "/" << k.position;
        EXPECT_TRUE(r.bands.isEmpty());
        EXPECT_TRUE(r.notes.isEmpty());
        EXPECT_EQ(r.need, 0.0f);
        EXPECT_EQ(r.clipTarget, 0.0f);
        EXPECT_EQ(r.mbTarget[0] + r.mbTarget[1] + r.mbTarget[2], 0.0f);
        EXPECT_FALSE(r.fitted || r.estimated || r.clamped);
    }
}

TEST(PresetFit, RepairBandPlacement)
{
    const int mud = indexOf(0, "Mud when it piles up (250 Hz)");
    lt::AllP twoOn;
    twoOn.rp[0].on = twoOn.rp[1].on = true;
    auto r = apply(0, mud, {}, twoOn);
    EXPECT_TRUE(r.params.rp[2].on);
    EXPECT_EQ(r.params.rp[2].f, 250.0f);
    EXPECT_EQ(r.params.rp[2].q, 2.0f);
    EXPECT_EQ(r.params.rp[2].d, -3.0f);
    EXPECT_EQ(text(r.bands), "band 3 at 250 Hz");
    EXPECT_TRUE(r.params.on[0]);

    lt::AllP allOn;
    for (auto& b : allOn.rp)
        b.on = true;
    r = apply(0, mud, {}, allOn);
    EXPECT_EQ(text(r.bands), "band 6 at 250 Hz");
    EXPECT_EQ(r.params.rp[5].f, 250.0f);
    for (int b = 0; b < 5; ++b)
        EXPECT_TRUE(r.params.rp[b] == allOn.rp[b]) << b;

    lt::AllP onlyFourFree = allOn;
    onlyFourFree.rp[3].on = false;
    r = apply(0, indexOf(0, "Harsh top, two bands"), {}, onlyFourFree);
    EXPECT_EQ(text(r.bands), "band 4 at 3.20 kHz, band 6 at 8.00 kHz");
    EXPECT_EQ(r.params.rp[3].f, 3200.0f);
    EXPECT_EQ(r.params.rp[5].f, 8000.0f);

    r = apply(0, indexOf(0, "Harsh side (wide hats, reverbs)"));
    EXPECT_EQ(text(r.bands), "band 1 at 6.00 kHz (side)");
    EXPECT_EQ(r.params.rp[0].ms, 2);
}

TEST(PresetFit, RepairThresholdsWithoutAudio)
{
    const int boom = indexOf(0, "Booming bass note (80-120 Hz)");
    // Neither audio nor analysis: -30 dB, estimated.
    auto r = apply(0, boom);
    EXPECT_EQ(r.params.rp[0].thr, -30.0f);
    EXPECT_TRUE(r.estimated);
    EXPECT_FALSE(r.fitted);

    // A capture of exactly two seconds is no audio.
    lt::Capture two;
    two.sampleRate = 44100.0;
    two.left.assign(88200, 0.1f);
    two.right.assign(88200, 0.1f);
    PresetContext c;
    c.capture = &two;
    r = apply(0, boom, c);
    EXPECT_EQ(r.params.rp[0].thr, -30.0f);
    EXPECT_TRUE(r.estimated);
    EXPECT_FALSE(r.fitted);

    // With an analysis: the 90th-percentile level of the nearest band less 3 dB, to 0.5 dB.
    lt::Analysis a = medianTrack();
    a.bandP90[7] = -17.8f; // 100 Hz
    c.analysis = &a;
    r = apply(0, boom, c);
    EXPECT_EQ(r.params.rp[0].thr, -21.0f);
    EXPECT_TRUE(r.estimated);

    // Starting over places nothing and claims nothing.
    r = apply(0, 0, c);
    EXPECT_FALSE(r.fitted);
    EXPECT_FALSE(r.estimated);
    EXPECT_TRUE(r.bands.isEmpty());
}

TEST(PresetFit, MultibandAndClipperWithoutAudio)
{
    // Low band aimed at 2 dB, no analysis: -22 - 2 x 2.
    auto r = apply(3, indexOf(3, "Control the boom"));
    EXPECT_EQ(r.params.mb.band[0].thr, -26.0f);
    EXPECT_EQ(text(r.bands), "low -26.0 dB for about 2.0 dB");
    EXPECT_TRUE(r.estimated);
    EXPECT_FALSE(r.fitted);
    EXPECT_EQ(r.mbTarget[0], 2.0f);
    EXPECT_EQ(r.params.mb.band[1].thr, -20.0f); // not aimed at

    r = apply(3, indexOf(3, "Dense and even (loud masters)"));
    EXPECT_EQ(text(r.bands), "low -26.0 dB for about 2.0 dB, mid -27.0 dB for about 1.5 dB, high -35.0 dB for "
                             "about 1.5 dB");

    // A computed threshold under -50 dB is set and shown as -50 dB.
    lt::Analysis quiet = medianTrack();
    for (auto& v : quiet.bandP90)
        v = -70.0f;
    PresetContext c;
    c.analysis = &quiet;
    r = apply(3, indexOf(3, "Control the boom"), c);
    EXPECT_EQ(r.params.mb.band[0].thr, -50.0f);
    EXPECT_EQ(text(r.bands), "low -50.0 dB for about 2.0 dB");

    // With an analysis: the loudest band of the range, widened by the number of bands.
    lt::Analysis loud = medianTrack();
    for (auto& v : loud.bandP90)
        v = -30.0f;
    loud.bandP90[5] = -12.0f; // 63 Hz, inside 31.5 .. 125 Hz (the band nearest 120 Hz): 7 bands
    c.analysis = &loud;
    r = apply(3, indexOf(3, "Control the boom"), c);
    // -12 + 5 log10(7) - 4 = -11.77 -> -12.0
    EXPECT_EQ(r.params.mb.band[0].thr, -12.0f);
    loud.bandP90[5] = -11.0f; // -10.77 -> -11.0
    EXPECT_EQ(apply(3, indexOf(3, "Control the boom"), c).params.mb.band[0].thr, -11.0f);
    loud.bandP90[5] = -11.5f; // -11.27 -> -11.5
    EXPECT_EQ(apply(3, indexOf(3, "Control the boom"), c).params.mb.band[0].thr, -11.5f);

    // Clipper target 1 dB, no analysis: -1.5 - 1.
    r = apply(6, indexOf(6, "Shave the drum peaks (1 dB)"));
    EXPECT_FLOAT_EQ(r.params.cl.ceil, -2.5f);
    EXPECT_EQ(text(r.bands), "ceiling -2.5 dB, about 1.0 dB under the peaks");
    EXPECT_TRUE(r.estimated);
    EXPECT_EQ(r.clipTarget, 1.0f);
    // With an analysis: its true peak.
    lt::Analysis a = medianTrack();
    a.truePeak = 0.33f;
    c.analysis = &a;
    r = apply(6, indexOf(6, "Loud club (2 dB)"), c);
    EXPECT_FLOAT_EQ(r.params.cl.ceil, -1.7f);
}

TEST(PresetFit, NotesAreOneSentence)
{
    lt::Analysis a = medianTrack();
    a.plr = 30.0f; // more open than any genre
    a.kickValid = true;
    a.kickHz = 52.0f;
    PresetContext c;
    c.analysis = &a;
    lt::AllP current;
    const auto r = apply(4, indexOf(4, "Tape, sub kept clean"), c, current);
    EXPECT_EQ(text(r.notes), "Your mix is more open than most (peak to loudness 30.0 dB): a little more drive; "
                             "clean under 70 Hz, so your kick (52 Hz) stays clean.");
    EXPECT_EQ(r.params.sa.x, 70.0f);
    EXPECT_EQ(r.params.sa.drive, 3.5f); // 3 x 1.2 = 3.6 -> 3.5
    EXPECT_EQ(r.need, 1.0f);

    // No note at all: empty, never a lone period.
    const auto none = apply(1, indexOf(1, "Subsonic rumble only"));
    EXPECT_TRUE(none.notes.isEmpty());
}

TEST(PresetFit, ModulesWithoutMeasuredValuesClaimNothing)
{
    lt::Analysis a = medianTrack();
    a.kickValid = true;
    a.kickHz = 55.0f;
    a.tempo = 132.0f;
    const lt::ProblemReport report = reportOf({ problem(lt::ProblemKind::mud) });
    for (bool withAnalysis : { false, true })
    {
        PresetContext c;
        if (withAnalysis)
        {
            c.analysis = &a;
            c.problems = &report;
        }
        for (int m : { 1, 2, 4, 5, 7, 8 })
            for (int i = 0; i < static_cast<int>(lt::defs(m).size()); ++i)
            {
                const auto r = apply(m, i, c);
                EXPECT_TRUE(r.bands.isEmpty()) << m << "/" << i;
                EXPECT_FALSE(r.fitted) << m << "/" << i;
                EXPECT_FALSE(r.estimated) << m << "/" << i;
                EXPECT_FALSE(r.notes.endsWith("..")) << m << "/" << i;
            }
    }
}

TEST(PresetFit, ValuesPushedOutOfRangeAreClamped)
{
    // The aimed problem's own Sculptor values lie outside the knobs.
    lt::Problem buried = problem(lt::ProblemKind::kickBuried);
    buried.sculptor.enhance = 9.0f;
    const auto report = reportOf({ buried });
    PresetContext c;
    c.problems = &report;
    auto r = apply(2, indexOf(2, "Kick forward (punch)"), c);
    EXPECT_EQ(r.params.sc.enhance, 6.0f);
    EXPECT_TRUE(r.clamped);

    lt::Problem mud = problem(lt::ProblemKind::mud);
    mud.sculptor.lo = 5.0f;
    const auto report2 = reportOf({ mud });
    c.problems = &report2;
    r = apply(2, indexOf(2, "De-mud the drop (150-600 Hz)"), c);
    EXPECT_EQ(r.params.sc.lo, 20.0f);
    EXPECT_TRUE(r.clamped);

    // A value out of range before the preset counts too; a clean fit does not.
    lt::AllP wild;
    wild.in = 40.0f;
    r = apply(8, 0, {}, wild);
    EXPECT_TRUE(r.clamped);
    EXPECT_EQ(r.params.in, 24.0f);
    EXPECT_FALSE(apply(8, 0).clamped);
}

//==============================================================================
// Repair, EQ and Sculptor rules.

TEST(FitRules, RepairFindsTheTracksRing)
{
    const int mud = indexOf(0, "Mud when it piles up (250 Hz)");
    lt::Analysis a = medianTrack();
    a.ringCount = 1;
    a.rings[0].hz = 300.0f;
    a.rings[0].excess = 8.0f;
    a.rings[0].q = 20.0f;
    PresetContext c;
    c.analysis = &a;
    auto r = apply(0, mud, c);
    EXPECT_EQ(r.params.rp[0].f, 300.0f);
    EXPECT_EQ(r.params.rp[0].q, 16.0f);
    EXPECT_FLOAT_EQ(r.params.rp[0].d, -3.9f);
    EXPECT_FLOAT_EQ(r.need, 3.0f);
    EXPECT_EQ(text(r.notes), "A ring at 300 Hz stands 8.0 dB over its surroundings: up to 3.9 dB there.");

    // Outside x 1.33: not taken; nothing else stands out either.
    a.rings[0].hz = 400.0f;
    r = apply(0, mud, c);
    EXPECT_EQ(r.params.rp[0].f, 250.0f);
    EXPECT_FLOAT_EQ(r.params.rp[0].d, -1.8f);
    EXPECT_EQ(text(r.notes),
              "Nothing stands out around 250 Hz in your mix: a lighter cut (up to 1.8 dB), in case your ears disagree.");

    // A ring next to a band the user has on is not eligible, and neither is the
    // third-octave band there: the peak search takes the next best peak.
    a.rings[0].hz = 252.0f;
    a.bandP90[11] = -10.0f; // 250 Hz: 6 dB over its neighbours
    a.bandP90[12] = -12.0f; // 315 Hz: 3 dB over its neighbours
    lt::AllP user;
    user.rp[0].on = true;
    user.rp[0].f = 255.0f;
    r = apply(0, mud, c, user);
    EXPECT_EQ(r.params.rp[1].f, 315.0f);
    EXPECT_FLOAT_EQ(r.params.rp[1].d, -2.8f); // 0.6 x 3 + 1
    EXPECT_FLOAT_EQ(r.need, 1.5f);
    EXPECT_EQ(text(r.notes), "At its loudest your mix peaks at 315 Hz, 3.0 dB over its neighbours: up to 2.8 dB there.");
    // Without the user's band the 250 Hz peak wins.
    r = apply(0, mud, c);
    EXPECT_EQ(r.params.rp[0].f, 252.0f); // the ring itself is eligible now

    // A band wanted at 8 kHz where nothing is found.
    lt::Analysis flat = medianTrack();
    c.analysis = &flat;
    r = apply(0, indexOf(0, "Sibilance and hats (7-9 kHz)"), c);
    EXPECT_EQ(r.params.rp[0].f, 8000.0f);
    EXPECT_FLOAT_EQ(r.params.rp[0].d, -2.4f);
}

TEST(FitRules, GainTexts)
{
    EXPECT_EQ(text(lt::sdb(0.04f)), "0.0 dB");
    EXPECT_EQ(text(lt::sdb(-0.04f)), "0.0 dB");
    EXPECT_EQ(text(lt::sdb(0.06f)), "+0.1 dB");
    EXPECT_EQ(text(lt::sdb(-1.26f)), "-1.3 dB");
    EXPECT_EQ(text(lt::sdb(3.0f)), "+3.0 dB");
    EXPECT_EQ(text(lt::adb(-2.0f)), "2.0 dB");
    EXPECT_EQ(text(lt::adb(0.26f)), "0.3 dB");
}

TEST(FitRules, DeviationOfAMedianTrackIsZero)
{
    lt::Analysis a = medianTrack(3);
    lt::SolveSettings s;
    s.genre = 3;
    PresetContext c;
    c.analysis = &a;
    c.settings = &s;
    float dev[31], spread[31];
    ASSERT_TRUE(lt::deviation(c, dev, spread));
    for (int i = 0; i < 31; ++i)
    {
        EXPECT_NEAR(dev[i], 0.0f, 1e-4f) << i;
        EXPECT_GE(spread[i], 1.5f);
        EXPECT_LE(spread[i], 4.5f);
    }
    // A level offset of the whole track changes nothing.
    for (auto& v : a.bandLevel)
        v += 7.0f;
    ASSERT_TRUE(lt::deviation(c, dev, spread));
    for (int i = 0; i < 31; ++i)
        EXPECT_NEAR(dev[i], 0.0f, 1e-4f) << i;
    // Dense style: the target rises 0.5 dB under 80 Hz, so the track lies under it there.
    s.style = 3;
    ASSERT_TRUE(lt::deviation(c, dev, spread));
    EXPECT_NEAR(dev[3], -0.5f, 1e-4f);
    EXPECT_NEAR(dev[15], 0.0f, 1e-4f);
    // Without an analysis: false, arrays untouched.
    float keep[31];
    std::fill(std::begin(keep), std::end(keep), 9.0f);
    c.analysis = nullptr;
    EXPECT_FALSE(lt::deviation(c, keep, spread));
    EXPECT_EQ(keep[0], 9.0f);
}

TEST(FitRules, EqRules)
{
    // Flat without an analysis: all gains 0 and the note.
    auto r = apply(1, 0);
    EXPECT_EQ(r.params.eq.bg[0] + r.params.eq.bg[1] + r.params.eq.bg[2] + r.params.eq.ls_g + r.params.eq.hs_g, 0.0f);
    EXPECT_EQ(text(r.notes), "No mix heard yet, so the table's values; open the mix and apply it again to fit it.");

    lt::Analysis a = medianTrack();
    PresetContext c;
    c.analysis = &a;
    // Flat with an analysis: nothing to fit, nothing said.
    EXPECT_TRUE(apply(1, 0, c).notes.isEmpty());

    // Air lift: the high shelf looks at 10, 12.5 and (unless lossy) 16 kHz.
    a.bandLevel[29] -= 24.0f; // 16 kHz far under the median: dev 16k -12, 12.5k -6, 10k 0
    r = apply(1, indexOf(1, "Air lift"), c);
    EXPECT_TRUE(r.notes.startsWith("Above 12.0 kHz your mix sits -6.0 dB against the House median: up ")) << r.notes;
    a.lossy = true;
    r = apply(1, indexOf(1, "Air lift"), c);
    EXPECT_TRUE(r.notes.startsWith("Above 12.0 kHz your mix sits -3.0 dB against the House median: up ")) << r.notes;
    EXPECT_EQ(r.params.eq.hs_f, 12000.0f);

    // A bell already in the typical zone: a light cut where the track is fullest.
    lt::Analysis b = medianTrack();
    b.bandLevel[8] += 1.0f; // 125 Hz a touch fuller
    c.analysis = &b;
    r = apply(1, indexOf(1, "Boomy kick or bass (80-120 Hz)"), c);
    EXPECT_FLOAT_EQ(r.params.eq.bg[0], -0.5f);
    EXPECT_EQ(r.params.eq.bf[0], 125.0f);
    EXPECT_EQ(text(r.notes), "Your mix already sits in the typical zone here, so only a light 0.5 dB at 125 Hz, where "
                             "it is fullest.");
    EXPECT_EQ(r.need, 0.0f);

    // A side low shelf when the bass has no side: frequency kept, safety net.
    lt::Analysis centred = medianTrack();
    c.analysis = &centred;
    r = apply(1, indexOf(1, "Side out of the low end"), c);
    EXPECT_EQ(r.params.eq.ls_f, 120.0f);
    EXPECT_EQ(r.params.eq.ls_g, -6.0f);
    EXPECT_EQ(text(r.notes), "Your bass is already centred (no side above -15 dB under 250 Hz): a safety net only.");
    // With side up to 125 Hz: the cut reaches 155 Hz (125 x 1.25 = 156.25 -> 155).
    for (int band = 2; band <= 8; ++band)
        centred.sideOverMid[band] = -6.0f;
    r = apply(1, indexOf(1, "Side out of the low end"), c);
    EXPECT_EQ(r.params.eq.ls_f, 155.0f);
    EXPECT_FLOAT_EQ(r.need, 9.0f);

    // The high-pass stays under the kick; energy under 28 Hz raises the need.
    lt::Analysis kick = medianTrack();
    kick.kickValid = true;
    kick.kickHz = 40.0f;
    kick.subsonicPeak = 2.5f;
    c.analysis = &kick;
    r = apply(1, indexOf(1, "Clean up the low end"), c);
    EXPECT_EQ(r.params.eq.hp_f, 24.0f);
    EXPECT_TRUE(r.notes.contains("high-pass at 24.0 Hz, kept under your kick's fundamental (40 Hz)")) << r.notes;
    EXPECT_TRUE(r.notes.endsWith("energy under 28 Hz costs your mix 2.5 dB of peak level.")) << r.notes;
    EXPECT_GE(r.need, 2.5f);
    // Subsonic rumble only: with an analysis only the high-pass step speaks.
    r = apply(1, indexOf(1, "Subsonic rumble only"), c);
    EXPECT_EQ(r.params.eq.hp_f, 22.0f);
    EXPECT_EQ(text(r.notes), "High-pass at 22.0 Hz, well under your kick (40 Hz); energy under 28 Hz costs your mix "
                             "2.5 dB of peak level.");
}

TEST(FitRules, SculptorRules)
{
    const int kick = indexOf(2, "Kick forward (punch)");
    auto r = apply(2, kick);
    EXPECT_FLOAT_EQ(r.params.sc.enhance, 1.75f);
    EXPECT_EQ(text(r.notes), "Your mix shows no kick buried under the bass, so a lighter setting, in case your ears "
                             "disagree.");
    {
        lt::AllP p;
        p.sc.enhance = 1.2f;
        lt::TrackFit fit;
        lt::fitSculptor(lt::defs(2)[static_cast<size_t>(kick)], p, {}, fit);
        EXPECT_FLOAT_EQ(p.sc.enhance, 1.0f);
    }

    const auto report = reportOf({ problem(lt::ProblemKind::harsh, lt::MapRow::presence, 1),
                                   problem(lt::ProblemKind::mud), problem(lt::ProblemKind::harsh, lt::MapRow::top, 3) });
    PresetContext c;
    c.problems = &report;
    r = apply(2, indexOf(2, "De-mud the drop (150-600 Hz)"), c);
    EXPECT_EQ(r.params.sc.amount, 90.0f);
    EXPECT_EQ(r.params.sc.lo, 180.0f);
    EXPECT_EQ(r.params.sc.hi, 450.0f);
    EXPECT_EQ(r.need, 2.0f);
    EXPECT_EQ(text(r.notes), "ANALYSIS found mud in the drop (the drop (1:04-1:36)): it works on 180-450 Hz.");

    // The first harsh problem sits in the centre: lighter, though a later one is in the side.
    r = apply(2, indexOf(2, "Harsh side only (wide hats, reverbs)"), c);
    EXPECT_FLOAT_EQ(r.params.sc.amount, 42.0f);
    EXPECT_EQ(r.params.sc.lo, 4000.0f);
    EXPECT_TRUE(r.notes.startsWith("Your mix shows no harshness in the side")) << r.notes;

    // An invalid report finds nothing.
    lt::ProblemReport invalid = report;
    invalid.valid = false;
    c.problems = &invalid;
    r = apply(2, indexOf(2, "De-mud the drop (150-600 Hz)"), c);
    EXPECT_FLOAT_EQ(r.params.sc.amount, 42.0f);

    // Resonance smoother with one ring at 3 kHz.
    lt::Analysis a = medianTrack();
    a.ringCount = 1;
    a.rings[0].hz = 3000.0f;
    PresetContext withRing;
    withRing.analysis = &a;
    r = apply(2, indexOf(2, "Resonance smoother"), withRing);
    EXPECT_NEAR(r.params.sc.lo, 2142.9f, 0.05f);
    EXPECT_NEAR(r.params.sc.hi, 4285.7f, 0.05f);
    EXPECT_EQ(r.need, 1.0f);
    EXPECT_EQ(text(r.notes), "1 ring in your mix between 3.00 kHz and 3.00 kHz: it works on 2.14-4.29 kHz.");
    // No ring: lighter. No analysis: untouched.
    a.ringCount = 0;
    r = apply(2, indexOf(2, "Resonance smoother"), withRing);
    EXPECT_FLOAT_EQ(r.params.sc.amount, 36.0f);
    r = apply(2, indexOf(2, "Resonance smoother"));
    EXPECT_FLOAT_EQ(r.params.sc.amount, 60.0f);
    EXPECT_TRUE(r.notes.isEmpty());

    // Chords and pads over held parts that already live in the side.
    const auto side = reportOf({ problem(lt::ProblemKind::sideHeld, lt::MapRow::stereo) });
    c.problems = &side;
    r = apply(2, indexOf(2, "Chords and pads wider"), c);
    EXPECT_FLOAT_EQ(r.params.sc.enhance, 1.0f);

    // Darker on a mix whose top already lies 2 dB under its bottom.
    lt::Analysis dark = medianTrack();
    for (int b = 19; b < 31; ++b)
        dark.bandLevel[b] -= 2.0f;
    PresetContext d;
    d.analysis = &dark;
    r = apply(2, indexOf(2, "Darker and smoother"), d);
    EXPECT_FLOAT_EQ(r.params.sc.tone, -25.0f);
    EXPECT_EQ(text(r.notes), "Your mix already leans dark (-2.0 dB top against bottom, re the genre): half the tilt.");
    r = apply(2, indexOf(2, "Brighter and more open"), d);
    EXPECT_FLOAT_EQ(r.params.sc.tone, 40.0f);
    EXPECT_FLOAT_EQ(r.need, 2.0f);

    // Any other Balance preset on a track on the median: the lighter amount.
    lt::Analysis median = medianTrack();
    d.analysis = &median;
    r = apply(2, indexOf(2, "Gentle genre balance"), d);
    EXPECT_FLOAT_EQ(r.params.sc.amount, 24.0f);
    EXPECT_EQ(text(r.notes), "Your mix strays on average 0.0 dB outside the House zone: a lighter amount.");
}

//==============================================================================
// Multiband to Dither rules.

TEST(FitRules, MultibandRules)
{
    lt::Analysis a = medianTrack();
    a.kickValid = true;
    PresetContext c;
    c.analysis = &a;
    const int steady = indexOf(3, "Steady sub (kick and bass even)");
    const int boom = indexOf(3, "Control the boom");
    struct Case
    {
        float kick;
        int preset;
        float x1;
    };
    for (const auto& k : { Case { 50, steady, 75 }, Case { 50, boom, 90 }, Case { 100, steady, 150 },
                           Case { 100, boom, 160 } })
    {
        a.kickHz = k.kick;
        EXPECT_EQ(apply(3, k.preset, c).params.mb.x1, k.x1) << k.kick << " " << k.preset;
    }
    a.kickValid = false;

    struct Tempo
    {
        float bpm;
        float release;
        bool note;
    };
    for (const auto& t : { Tempo { 128, 145.3125f, true }, Tempo { 126, 147.619f, false }, Tempo { 0, 150, false },
                           Tempo { 124, 150, false } })
    {
        a.tempo = t.bpm;
        const auto r = apply(3, boom, c);
        EXPECT_NEAR(r.params.mb.band[0].rel, t.release, 0.01f) << t.bpm;
        EXPECT_EQ(r.params.mb.band[1].rel, 150.0f); // a flat band keeps its time
        EXPECT_EQ(r.notes.containsIgnoreCase("releases timed to your 128 BPM"), t.note) << r.notes;
    }
    a.tempo = 124.0f;

    // A top-only preset without a report: 0.6 of its targets.
    lt::Def top = lt::defs(3)[static_cast<size_t>(indexOf(3, "Tame harsh highs (hats, cymbals)"))];
    top.mbTarget[2] = 3.0f;
    auto r = lt::applyDef(lt::AllP {}, 3, top, c);
    EXPECT_NEAR(r.mbTarget[2], 1.8f, 1e-6f);
    EXPECT_EQ(text(r.notes), "Your top is not spiky: a lighter touch.");
    const auto spiky = reportOf({ problem(lt::ProblemKind::sharpHits, lt::MapRow::top) });
    c.problems = &spiky;
    r = lt::applyDef(lt::AllP {}, 3, top, c);
    EXPECT_NEAR(r.mbTarget[2], 3.75f, 1e-6f);
    EXPECT_EQ(r.need, 1.0f);
    c.problems = nullptr;

    // All three bands, peak-to-loudness inside the genre's range: no strength note.
    r = apply(3, indexOf(3, "Dense and even (loud masters)"), c);
    EXPECT_TRUE(r.notes.isEmpty()) << r.notes;
    EXPECT_EQ(r.mbTarget[0], 2.0f);
    a.plr = 1.0f;
    r = apply(3, indexOf(3, "Dense and even (loud masters)"), c);
    EXPECT_NEAR(r.mbTarget[0], 1.2f, 1e-6f);
    // House's peak to loudness is an estimate: its range, not released tracks.
    EXPECT_TRUE(r.notes.startsWith("Your mix's peak-to-loudness (1.0 dB) is already denser than the House estimate's "
                                   "typical range"))
        << r.notes;
}

TEST(FitRules, ClipperTargetFollowsTheLimiter)
{
    const int hard = indexOf(6, "Hard and punchy (3 dB)");
    struct Case
    {
        float busiest, target, need;
    };
    for (const auto& k : { Case { 1.2f, 1.0f, 0.0f }, Case { 0.1f, 0.5f, 0.0f }, Case { 4.0f, 3.0f, 3.0f },
                           Case { -1.0f, 3.0f, 0.0f }, Case { -100.0f, 3.0f, 0.0f } })
    {
        PresetContext c;
        c.limiterBusiestGr = k.busiest;
        const auto r = apply(6, hard, c);
        EXPECT_FLOAT_EQ(r.clipTarget, k.target) << k.busiest;
        EXPECT_FLOAT_EQ(r.need, k.need) << k.busiest;
    }
    PresetContext c;
    c.limiterBusiestGr = 1.2f;
    EXPECT_EQ(text(apply(6, hard, c).notes), "The limiter takes only 1.2 dB at its busiest on your master, so clipping "
                                             "more than 1.0 dB would cost more than it buys.");
}

TEST(FitRules, LimiterReleaseByTempo)
{
    const int punch = indexOf(7, "Club punch");
    lt::Analysis a = medianTrack();
    PresetContext c;
    c.analysis = &a;
    lt::AllP slow;
    slow.li.rel = 150.0f;
    a.tempo = 140.0f;
    auto r = apply(7, punch, c, slow);
    EXPECT_EQ(r.params.li.rel, 62.0f);
    EXPECT_EQ(text(r.notes), "Release 62 ms, timed to your 140 BPM (the table's 70 ms is for 124).");
    a.tempo = 122.0f;
    r = apply(7, punch, c, slow);
    EXPECT_EQ(r.params.li.rel, 70.0f);
    EXPECT_EQ(text(r.notes), "Release 70 ms suits your 122 BPM.");
    lt::AllP same;
    same.li.rel = 70.0f;
    EXPECT_TRUE(apply(7, punch, c, same).notes.isEmpty());
    EXPECT_TRUE(apply(7, indexOf(7, "-2 dBTP (loud masters on Spotify)"), c, slow).notes.isEmpty());
    // Tempos in the notes are whole numbers, halves to the even neighbour.
    struct TempoText
    {
        float bpm;
        const char* note;
    };
    for (const auto& t : { TempoText { 127.6f, "Release 68 ms, timed to your 128 BPM (the table's 70 ms is for 124)." },
                           TempoText { 96.5f, "Release 90 ms, timed to your 96 BPM (the table's 70 ms is for 124)." },
                           TempoText { 97.5f, "Release 89 ms, timed to your 98 BPM (the table's 70 ms is for 124)." },
                           TempoText { 122.5f, "Release 70 ms suits your 122 BPM." },
                           TempoText { 123.5f, "Release 70 ms suits your 124 BPM." } })
    {
        a.tempo = t.bpm;
        EXPECT_EQ(text(apply(7, punch, c, slow).notes), t.note) << t.bpm;
    }
    // Within 0.6 .. 1.6 of the table's value at extreme tempi.
    a.tempo = 300.0f;
    EXPECT_EQ(apply(7, punch, c, slow).params.li.rel, 42.0f);

    const auto boomy = reportOf({ problem(lt::ProblemKind::bassBoom, lt::MapRow::kickBass) });
    c.problems = &boomy;
    EXPECT_EQ(apply(7, indexOf(7, "Bass-heavy, no pumping"), c, slow).need, 1.0f);
}

TEST(FitRules, StereoSaturationDither)
{
    lt::Analysis a = medianTrack();
    PresetContext c;
    c.analysis = &a;
    for (int b = 2; b <= 7; ++b) // side up to 100 Hz
        a.sideOverMid[b] = -8.0f;
    auto r = apply(5, indexOf(5, "Mono sub only"), c);
    EXPECT_EQ(r.params.st.mono, 100.0f);
    EXPECT_FLOAT_EQ(r.need, 7.0f);
    for (int b = 2; b <= 9; ++b) // side up to 160 Hz
        a.sideOverMid[b] = -8.0f;
    r = apply(5, indexOf(5, "Mono bass for club and vinyl"), c);
    EXPECT_EQ(r.params.st.mono, 180.0f);
    EXPECT_EQ(text(r.notes), "Your bass has side up to 160 Hz (-8.0 dB): mono under 180 Hz.");

    // Widening over highs that are already wide.
    lt::Analysis wide = medianTrack();
    for (int b = 22; b <= 28; ++b)
        wide.bandCorrelation[b] = 0.25f;
    c.analysis = &wide;
    lt::AllP p;
    p.st.wm = 100.0f;
    p.st.wh = 125.0f;
    p.st.mono = 20.0f;
    lt::TrackFit fit;
    lt::fitStereo(lt::defs(5)[0], p, c, fit);
    EXPECT_FLOAT_EQ(p.st.wh, 110.0f);
    EXPECT_FLOAT_EQ(p.st.wm, 100.0f);
    ASSERT_EQ(fit.notes.size(), 1u);
    EXPECT_EQ(text(fit.notes[0]), "your highs are already wide (correlation 0.25): less than half the widening");

    // Saturation inside the genre's range: drive kept, no drive note.
    lt::Analysis typical = medianTrack();
    c.analysis = &typical;
    r = apply(4, indexOf(4, "Warm tape"), c);
    EXPECT_EQ(r.params.sa.drive, 5.0f);
    EXPECT_TRUE(r.notes.isEmpty());

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(text(apply(8, i).notes), "A delivery setting: the same for every track.");
        EXPECT_EQ(text(apply(8, i, c).notes), "A delivery setting: the same for every track.");
    }
}
