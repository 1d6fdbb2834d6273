// The solve as a whole (stage order, texts, notes, timing lines, fitted mode)
// and the stages that measure their settings on audio (ring thresholds, the
// repair delta, multiband thresholds, the clipper ceiling) and the renders a
// solve keeps for reuse, on short captures.

#include "analysis/Analyse.h"
#include "analysis/Genres.h"
#include "solver/Gain.h"
#include "solver/Render.h"
#include "solver/Solve.h"
#include "solver/SolveStages.h"
#include "solver/Texts.h"
#include "support/Programme.h"
#include "support/SyntheticMix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <regex>

namespace lt
{
namespace
{

// A valid whole-mix analysis without audio behind it.
Analysis syntheticAnalysis()
{
    Analysis a;
    a.valid = true;
    a.integrated = -13.0f;
    a.truePeak = -1.5f;
    a.plr = 11.5f;
    a.crestLow = 8.0f;
    a.tempo = 124.0f;
    SolveSettings house;
    float t[kNumBands];
    toneTarget(house, t);
    for (int i = 0; i < kNumBands; ++i)
    {
        a.bandLevel[i] = t[i] - 20.0f;
        a.bandP50[i] = a.bandLevel[i] - 3.0f;
        a.bandP90[i] = a.bandLevel[i] + 4.0f;
        a.bandP98[i] = a.bandLevel[i] + 6.0f;
        a.sideOverMid[i] = -30.0f;
        a.bandCorrelation[i] = 0.7f;
    }
    a.bandLevel[12] += 12.0f;                            // low mids too loud
    a.bandLevel[13] += 6.0f;
    a.sideOverMid[4] = -4.0f;                            // bass in the side, 4 dB under the mid
    a.ringCount = 1;
    a.rings[0] = { 2500.0f, 14.0f, 0.6f, 10.0f, 0 };     // one ring
    return a;
}

std::vector<juce::String> stageLines(const juce::String& err)
{
    std::vector<juce::String> names;
    const std::regex line(R"(^  \[ *-?[0-9]+ ms\] (.+)$)");
    for (const auto& l : juce::StringArray::fromLines(err))
    {
        if (l.isEmpty())
            continue;
        std::smatch m;
        const std::string s = l.toStdString();
        EXPECT_TRUE(std::regex_match(s, m, line)) << s;
        if (m.size() == 2)
            names.push_back(juce::String(m[1].str()));
    }
    return names;
}

//==============================================================================
TEST(Solve, InvalidAnalysisGivesTheGenericPlan)
{
    SolveSettings s;
    s.genre = 2;
    s.playingLufs = -20.0f;
    s.recipes = Recipe::warmth;
    Analysis invalid;
    const Capture none;
    const Plan plan = solve(invalid, &none, s);
    const Plan generic = genericPlan(s);
    EXPECT_FALSE(plan.listened);
    EXPECT_EQ(plan.targetLine, "Limiter only, not listened yet");
    EXPECT_EQ(plan.findings, generic.findings);
    EXPECT_EQ(plan.notes, generic.notes);
    EXPECT_EQ(plan.moduleWhy, generic.moduleWhy);
    EXPECT_FLOAT_EQ(plan.params.li.gain, generic.params.li.gain);
}

TEST(Solve, WithoutAudioTheNotesFollowTheFindings)
{
    SolveSettings s;
    s.genre = 0;
    s.style = 3;
    s.targetLufs = -8.5f;
    s.recipes = Recipe::morePunch;
    const Analysis a = syntheticAnalysis();
    const Plan plan = solve(a, nullptr, s);

    EXPECT_EQ(plan.targetLine, "House / Dense / -8.5 LUFS");
    EXPECT_TRUE(plan.listened);
    EXPECT_FALSE(plan.hadAudio);
    EXPECT_FALSE(plan.fitted);
    EXPECT_FLOAT_EQ(plan.planInLufs, -13.0f);
    EXPECT_TRUE(plan.params.on[7]);
    EXPECT_FALSE(plan.params.on[8]);

    // Exactly one loudness finding, and it is the last; estimated without audio.
    ASSERT_FALSE(plan.findings.empty());
    int loud = 0;
    for (const auto& f : plan.findings)
        loud += f.kind == Kind::loudness ? 1 : 0;
    EXPECT_EQ(loud, 1);
    EXPECT_EQ(plan.findings.back().kind, Kind::loudness);
    EXPECT_TRUE(plan.findings.back().did.endsWith(" (estimated from the saved analysis: listen again for exact values)"));
    EXPECT_FLOAT_EQ(plan.params.li.gain, plan.findings.back().applied);

    // The notes: one line per other finding in order, the opening recipe note,
    // the Dither line, then the loudness lines.
    std::vector<Finding> others;
    for (const auto& f : plan.findings)
        if (f.kind != Kind::loudness)
            others.push_back(f);
    ASSERT_GE(plan.notes.size(), others.size() + 4);
    for (size_t i = 0; i < others.size(); ++i)
    {
        const Note& n = plan.notes[i];
        EXPECT_EQ(n.mod, others[i].mod);
        EXPECT_FALSE(n.loud);
        EXPECT_EQ(n.text, others[i].title + ": " + others[i].did + ". " + others[i].why);
        EXPECT_FALSE(n.text.contains(" -> "));
    }
    const size_t k = others.size();
    EXPECT_EQ(plan.notes[k].mod, -1);
    EXPECT_EQ(plan.notes[k].text, "Recipes: more punch.");
    EXPECT_EQ(plan.notes[k + 1].mod, 8);
    EXPECT_TRUE(plan.notes[k + 1].text.startsWith("Export 24-bit with DITHER off."));
    for (size_t i = k + 2; i < plan.notes.size(); ++i)
        EXPECT_TRUE(plan.notes[i].loud);
    EXPECT_TRUE(plan.notes[k + 2].text.startsWith("Loudness: "));

    // The stages ran from the whole-mix analysis: the ring, the low mids, the
    // side bass, glue, colour, clipper.
    auto has = [&](Kind kind) {
        return std::any_of(plan.findings.begin(), plan.findings.end(), [&](const Finding& f) { return f.kind == kind; });
    };
    for (Kind kind : { Kind::ring, Kind::lowmid, Kind::stereobass, Kind::glue, Kind::colour, Kind::peaks })
        EXPECT_TRUE(has(kind)) << static_cast<int>(kind);
    for (int m : { 0, 1, 3, 4, 5, 6, 7 })
        EXPECT_TRUE(plan.moduleWhy[static_cast<size_t>(m)].isNotEmpty()) << m;
    EXPECT_TRUE(plan.moduleWhy[2].isEmpty());
    EXPECT_TRUE(plan.moduleWhy[8].isEmpty());
}

TEST(Solve, AnEmptyOrBrokenSourceSolvesFromTheAnalysisAlone)
{
    const Analysis a = syntheticAnalysis();
    Capture empty;
    Capture uneven;
    uneven.left.assign(48000 * 4, 0.1f);
    uneven.right.assign(48000 * 2, 0.1f);
    for (const Capture* source : { &empty, &uneven })
    {
        const Plan plan = solve(a, source, SolveSettings {});
        EXPECT_FALSE(plan.hadAudio);
        EXPECT_TRUE(plan.listened);
        for (const auto& f : plan.findings)
            EXPECT_FALSE(f.hasAfter) << f.title;
    }
}

TEST(Solve, FittedModeKeepsTheBasis)
{
    SolveSettings s;
    s.fitted = true;
    s.basisName = "Warm tape";
    s.params.on[2] = true;
    s.params.sc.amount = 80.0f;
    s.params.on[4] = true;
    s.params.sa.drive = 5.0f;
    s.params.li.rel = 400.0f;
    s.sculptorOn = false;
    s.sculptor.amount = 10.0f;
    s.sculptorTail.tol[3] = 2.5f;
    const Analysis a = syntheticAnalysis();

    Plan plan = solve(a, nullptr, s);
    EXPECT_TRUE(plan.fitted);
    bool opening = false;
    for (const auto& n : plan.notes)
        if (n.text
            == "Fitted Warm tape to this track: its modules, order and character are kept; EQ corrections, thresholds "
               "and gain are solved here.")
            opening = true;
    EXPECT_TRUE(opening);
    EXPECT_TRUE(plan.params.on[2]);
    EXPECT_FLOAT_EQ(plan.params.sc.amount, 80.0f);
    EXPECT_FLOAT_EQ(plan.params.scCurve.tol[3], 2.5f);
    EXPECT_TRUE(plan.params.on[4]);
    EXPECT_FLOAT_EQ(plan.params.sa.drive, 5.0f);
    // The basis has Repair, Eq, Multiband, Stereo, Clipper and the Limiter off.
    for (int m : { 0, 1, 3, 5, 6, 7 })
        EXPECT_FALSE(plan.params.on[m]) << m;
    EXPECT_FLOAT_EQ(plan.params.li.rel, 400.0f);
    ASSERT_EQ(plan.findings.back().kind, Kind::loudness);
    EXPECT_EQ(plan.findings.back().did, "Limiter kept off: GAIN does nothing while it is off");
    EXPECT_EQ(plan.findings.back().why, "Part of Warm tape, kept by the fit.");
    EXPECT_EQ(plan.moduleWhy[7], "Off in Warm tape, kept off by the fit.");
    for (const auto& n : plan.notes)
        EXPECT_FALSE(n.loud); // no loudness lines while the Limiter is off

    s.amKnown = true;
    s.params.on[7] = true;
    plan = solve(a, nullptr, s);
    EXPECT_TRUE(plan.params.on[7]);
    EXPECT_FLOAT_EQ(plan.params.li.rel, 400.0f);
    opening = false;
    for (const auto& n : plan.notes)
        opening = opening || n.text.endsWith("gain are solved here, aiming for the amounts it was working at.");
    EXPECT_TRUE(opening);

    // Fresh mode takes the current Sculptor instead.
    s.fitted = false;
    plan = solve(a, nullptr, s);
    EXPECT_FALSE(plan.params.on[2]);
    EXPECT_FLOAT_EQ(plan.params.sc.amount, 10.0f);
}

TEST(Solve, StageTimingLinesWithoutAudio)
{
    const bool was = profOn;
    profOn = true;
    testing::internal::CaptureStderr();
    solve(syntheticAnalysis(), nullptr, SolveSettings {});
    const juce::String err = testing::internal::GetCapturedStderr();
    profOn = was;
    const std::vector<juce::String> expected = { "excerpt", "repair",     "eq",       "stereo",  "render to mb",
                                                 "multiband", "clipper", "loudness", "halving" };
    EXPECT_EQ(stageLines(err), expected);

    testing::internal::CaptureStderr();
    solve(syntheticAnalysis(), nullptr, SolveSettings {});
    EXPECT_TRUE(testing::internal::GetCapturedStderr().empty() || was);
}

//==============================================================================
// A short mix solved with audio (its loud excerpt is the whole capture), one
// test so that it is solved once: the timing lines, the analysis reused, the
// before and after values, and HOLD QUALITY raising the clipper.
namespace
{
// A six-second mix, short enough to be its own loudest part.
Capture shortMix()
{
    test::MixOptions o;
    o.seconds = 6.0;
    o.gainDb = -12.0f;
    return test::syntheticMix(o);
}
} // namespace

TEST(ShortMix, SolvedWithAudio)
{
    const Capture capture = shortMix();
    const Analysis analysis = analyse(capture, false);
    ASSERT_TRUE(analysis.valid);
    SolveSettings settings;
    settings.genre = 0;
    settings.style = 3;          // Dense: glue, harsh top, colour, clipper
    settings.targetLufs = -6.5f; // louder than the style allows
    const bool was = profOn;
    profOn = true;
    testing::internal::CaptureStderr();
    const Plan plan = solve(analysis, &capture, settings);
    const juce::String err = testing::internal::GetCapturedStderr();
    profOn = was;

    // Twelve timing lines in stage order.
    const std::vector<juce::String> expected = { "excerpt",  "repair",        "eq",
                                                 "stereo",   "render to mb",  "multiband",
                                                 "clipper",  "loudness",      "render + analyse out",
                                                 "halving",  "figure credit", "modules" };
    EXPECT_EQ(stageLines(err), expected);

    // The whole capture is the excerpt and is not analysed again; the
    // measured findings carry before and after values from the renders.
    EXPECT_TRUE(plan.hadAudio);
    EXPECT_EQ(plan.planInLufs, analysis.integrated);
    for (const auto& f : plan.findings)
    {
        if (f.kind != Kind::colour)
        {
            EXPECT_TRUE(f.hasBefore && f.hasAfter) << f.title;
        }
    }
    // The notes print the figures, each under the name of what it measures.
    bool measuredLine = false;
    for (const auto& n : plan.notes)
    {
        measuredLine = measuredLine || n.text.contains(" -> ");
        EXPECT_FALSE(n.text.contains("Measured")) << n.text;
    }
    EXPECT_TRUE(measuredLine);

    // The loud target needs more limiting than Dense allows: the clipper is
    // raised to 1.5 x its base, then HOLD QUALITY stops the gain short.
    const Finding* peaks = nullptr;
    int loud = 0;
    for (const auto& f : plan.findings)
    {
        if (f.kind == Kind::peaks)
            peaks = &f;
        loud += f.kind == Kind::loudness ? 1 : 0;
    }
    ASSERT_NE(peaks, nullptr);
    EXPECT_NEAR(peaks->applied, 1.5f * 1.4f * 1.5f, 1e-5f);
    // What was raised, why, and what it does, in the producer's words.
    EXPECT_TRUE(peaks->why.endsWith(" Raised from about 2.1 to 3.1 dB, as HOLD QUALITY is on: at this target the "
                                    "limiter alone would limit harder than the style allows, so the clipper shaves "
                                    "more off the loudest peaks before it."))
        << peaks->why;
    EXPECT_TRUE(plan.params.on[6]);
    EXPECT_EQ(loud, 1);
    EXPECT_EQ(plan.findings.back().kind, Kind::loudness);
    EXPECT_TRUE(plan.heldBack);
    EXPECT_LT(plan.landedLufs, settings.targetLufs);
    EXPECT_LE(plan.landedTruePeak, settings.ceiling + 0.05f);
    EXPECT_TRUE(plan.findings.back().capped);
    EXPECT_TRUE(plan.moduleWhy[7].contains("because HOLD QUALITY stopped"));
}

// A mix short enough to be its own loudest part: a tonal finding's reason and
// its Measured value are figures of one span, so they quote one figure, in
// rows the Repair cuts touch (the booming note under the low end, the held
// band in the presence) as in the others.
TEST(ShortMix, TheReasonQuotesTheFigureMeasured)
{
    const Capture capture = shortMix();
    const Analysis analysis = analyse(capture, false);
    ASSERT_TRUE(analysis.valid);
    SolveSettings settings;
    settings.targetLufs = -14.0f;
    const Plan plan = solve(analysis, &capture, settings);
    int tonal = 0;
    bool repaired = false;
    for (const auto& f : plan.findings)
    {
        repaired = repaired || (f.kind == Kind::ring && std::abs(f.applied) > 0.5f);
        if (static_cast<int>(f.kind) < static_cast<int>(Kind::low) || static_cast<int>(f.kind) > static_cast<int>(Kind::air))
            continue;
        ++tonal;
        ASSERT_TRUE(f.hasBefore) << f.title;
        // The reason opens with its figure: "5.1 dB above ...", "12.5 dB more energy ...".
        EXPECT_NEAR(f.why.getFloatValue(), std::abs(f.before), 0.051f) << f.title << ": " << f.why << " / before "
                                                                       << f.before;
        EXPECT_NEAR(f.measured, f.before, 0.05f) << f.title;
    }
    EXPECT_GE(tonal, 3);
    EXPECT_TRUE(repaired);
}

// A mix whose only low-end fault is a DC offset: the high-pass finding is
// measured as the DC level on the mix and on the master, which the high-pass
// takes out.
TEST(ShortMix, ADcOffsetIsMeasuredAsItsLevel)
{
    Capture capture = shortMix();
    for (auto* ch : { &capture.left, &capture.right })
        for (float& x : *ch)
            x += 0.05f; // -26.0 dBFS
    const Analysis analysis = analyse(capture, false);
    ASSERT_TRUE(analysis.valid);
    ASSERT_NEAR(analysis.dcLeft, -26.0f, 0.5f);
    SolveSettings settings;
    settings.targetLufs = -14.0f;
    const Plan plan = solve(analysis, &capture, settings);
    const Finding* hp = nullptr;
    for (const auto& f : plan.findings)
        if (f.kind == Kind::subsonic)
            hp = &f;
    ASSERT_NE(hp, nullptr);
    ASSERT_TRUE(isDcFinding(*hp)) << hp->why;
    EXPECT_EQ(hp->title, "DC offset");
    EXPECT_NEAR(hp->measured, -26.0f, 0.5f);
    ASSERT_TRUE(hp->hasBefore && hp->hasAfter);
    EXPECT_NEAR(hp->before, -26.0f, 0.5f);
    EXPECT_LT(hp->after, -60.0f);
}

//==============================================================================
// Stages that measure on audio.

// Noise with a steady 1 kHz tone, in both channels.
Capture toneInNoise(double seconds, float toneAmp)
{
    Capture c;
    const auto n = static_cast<size_t>(seconds * c.sampleRate);
    c.left.resize(n);
    c.right.resize(n);
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.0f, 0.03f);
    for (size_t i = 0; i < n; ++i)
    {
        const float tone = toneAmp * static_cast<float>(std::sin(6.283185307179586 * 1000.0 * static_cast<double>(i) / c.sampleRate));
        c.left[i] = tone + noise(rng);
        c.right[i] = tone + noise(rng);
    }
    return c;
}

struct AudioRig
{
    Analysis full;
    Analysis work;
    SolveSettings s;
    Plan plan;
    Capture excerpt;
    Ctx ctx;

    Ctx& c()
    {
        full.valid = true;
        work = full;
        ctx.full = &full;
        ctx.work = &work;
        ctx.excerpt = &excerpt;
        ctx.settings = &s;
        ctx.profile = &kProfiles[clampGenre(s.genre)];
        ctx.plan = &plan;
        ctx.toneRef = toneRefOf(s);
        return ctx;
    }
};

float repairCut(const Capture& c, const RpBand& band, float thr)
{
    AllP p;
    p.on[0] = true;
    p.rp[0] = band;
    p.rp[0].thr = thr;
    std::vector<float> l, r;
    RenderStats stats;
    render(p, c.left.data(), c.right.data(), static_cast<int>(c.left.size()), c.sampleRate, l, r, stats, 0, 1);
    return stats.repairAvg[0];
}

TEST(AudioStages, RingThresholdMeetsTheTargetCut)
{
    AudioRig r;
    r.excerpt = toneInNoise(4.0, 0.2f);
    r.full.ringCount = 1;
    r.full.rings[0] = { 1000.0f, 14.0f, 0.9f, 12.0f, 0 }; // want 4 dB: target average cut 2.4 dB
    repairStage(r.c());
    const RpBand& band = r.plan.params.rp[0];
    ASSERT_TRUE(band.on);
    EXPECT_FLOAT_EQ(band.d, -4.0f);
    EXPECT_FLOAT_EQ(band.thr * 2.0f, std::round(band.thr * 2.0f));
    EXPECT_GE(band.thr, -60.0f);
    EXPECT_LE(band.thr, 0.0f);
    // The threshold sits where the cut crosses the target, to 0.5 dB.
    EXPECT_GT(repairCut(r.excerpt, band, band.thr - 0.5f), 2.4f);
    EXPECT_LT(repairCut(r.excerpt, band, band.thr + 0.5f), 2.4f);
    // The text reports the average cut achieved at that threshold.
    const float achieved = repairCut(r.excerpt, band, band.thr);
    EXPECT_TRUE(r.plan.findings[0].did.endsWith(": about " + dbs(-achieved) + " on average"))
        << r.plan.findings[0].did;

    // The repair delta: the cut shows in the 1 kHz band, nowhere far from it.
    measureRepairDelta(r.ctx);
    for (int i = 0; i < kNumBands; ++i)
        EXPECT_LE(r.ctx.repairDelta[i], 0.0f);
    EXPECT_LT(r.ctx.repairDelta[17], -0.5f);
    EXPECT_GT(r.ctx.repairDelta[5], -0.1f);
    EXPECT_GT(r.ctx.repairDelta[28], -0.1f);

    // Repair off: no delta.
    r.plan.params.on[0] = false;
    measureRepairDelta(r.ctx);
    EXPECT_FLOAT_EQ(r.ctx.repairDelta[17], 0.0f);
}

TEST(AudioStages, MultibandThresholdSearch)
{
    // Loud low noise for the low band.
    std::vector<float> l(48000 * 3), rr(48000 * 3);
    std::mt19937 rng(9);
    std::normal_distribution<float> noise(0.0f, 0.25f);
    float lp = 0.0f;
    for (size_t i = 0; i < l.size(); ++i)
    {
        lp += 0.02f * (noise(rng) - lp);
        l[i] = rr[i] = 30.0f * lp; // about -3 dBFS RMS
    }
    AudioRig r;
    r.plan.params.mb.band[0].rat = 3.0f;
    Ctx& ctx = r.c();
    thresholdSearch(ctx, l, rr, 0, 2.0f);
    const float thr = r.plan.params.mb.band[0].thr;
    EXPECT_FLOAT_EQ(thr * 2.0f, std::round(thr * 2.0f));
    auto reduction = [&](float t) {
        MbP q = r.plan.params.mb;
        q.band[0].thr = t;
        return simulateMb(q, 0, l, rr, 48000.0);
    };
    EXPECT_GT(reduction(thr - 0.5f), 2.0f);
    EXPECT_LT(reduction(thr + 0.5f), 2.0f);

    // The simulation measures what the renderer's Multiband does.
    AllP p;
    p.on[3] = true;
    p.mb = r.plan.params.mb;
    std::vector<float> ol, orr;
    RenderStats stats;
    render(p, l.data(), rr.data(), static_cast<int>(l.size()), 48000.0, ol, orr, stats, 3, 4);
    EXPECT_NEAR(simulateMb(p.mb, 0, l, rr, 48000.0), stats.mbAvg[0], 0.05f);

    // A target of 0 with reduction at every probe walks the threshold up to 0.
    thresholdSearch(ctx, l, rr, 0, 0.0f);
    EXPECT_FLOAT_EQ(r.plan.params.mb.band[0].thr, 0.0f);

    // Nothing to compress: every probe reads 0, the search walks down to -60.
    EXPECT_FLOAT_EQ(simulateMb(p.mb, 0, {}, {}, 48000.0), 0.0f);
    thresholdSearch(ctx, {}, {}, 2, 1.0f);
    EXPECT_FLOAT_EQ(r.plan.params.mb.band[2].thr, -60.0f);
}

TEST(AudioStages, ClipperCeilingTouchesFewSamples)
{
    // Kick-like bursts over a bed: the loudest peaks stand well over the rest.
    const int n = 48000 * 3;
    std::vector<float> l(static_cast<size_t>(n)), rr(static_cast<size_t>(n));
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    for (int i = 0; i < n; ++i)
    {
        const double t = std::fmod(i / 48000.0, 0.5);
        const float kick = static_cast<float>(0.9 * std::exp(-t * 25.0) * std::sin(6.283185307179586 * 55.0 * t));
        l[static_cast<size_t>(i)] = kick + noise(rng);
        rr[static_cast<size_t>(i)] = kick + noise(rng);
    }
    AudioRig r;
    r.s.genre = 2;
    r.s.style = 2;
    Ctx& ctx = r.c();
    ChainAudio preDynamics; // modules 0..2 off: the bursts themselves
    preDynamics.to = 3;
    preDynamics.sampleRate = 48000.0;
    preDynamics.left = l;
    preDynamics.right = rr;
    solveClipper(ctx, preDynamics, 2.0f, {});
    ASSERT_TRUE(r.plan.params.on[6]);

    AllP none;
    std::vector<float> ol, orr;
    RenderStats in;
    render(none, l.data(), rr.data(), n, 48000.0, ol, orr, in, 3, 6); // modules 3..5 are off: the clipper input
    const float start = std::round((in.truePeak - 2.0f) * 10.0f) / 10.0f;
    const float ceil = r.plan.params.cl.ceil;
    const float steps = (ceil - start) / 0.25f;
    EXPECT_NEAR(steps, std::round(steps), 1e-3f);
    EXPECT_GE(steps, -1e-3f);
    auto share = [&](float c) {
        AllP p = r.plan.params;
        p.cl.ceil = c;
        std::vector<float> a, b;
        RenderStats s;
        render(p, l.data(), rr.data(), n, 48000.0, a, b, s, 6, 7);
        return s.clipAvg;
    };
    EXPECT_LE(share(ceil), 0.004f);
    if (steps > 0.5f)
    {
        EXPECT_GT(share(ceil - 0.25f), 0.004f);
    }

    const Finding* f = &r.plan.findings.back();
    EXPECT_EQ(f->kind, Kind::peaks);
    EXPECT_TRUE(f->hasBefore && f->hasAfter);
    EXPECT_NEAR(f->before, crestOf(l, rr), 1e-3f);
    EXPECT_LT(f->after, f->before);
}

//==============================================================================
// The renders a solve keeps must be exactly what a fresh render gives, and a
// change to any module they went through must render again.
TEST(KeptRenders, EqualFreshRendersAndRenderAgainAfterAChange)
{
    const Capture ex = test::programme(2.0, 48000.0, 0.2f, 3, true);
    const int n = static_cast<int>(ex.left.size());
    AllP p;
    p.on[1] = p.on[3] = p.on[4] = p.on[5] = p.on[6] = p.on[7] = true;
    p.eq.bg[1] = 2.0f;
    p.mb.band[0].rat = 2.0f;
    p.mb.band[0].thr = -30.0f;
    p.sa.drive = 4.0f;
    p.st.wh = 120.0f;
    p.cl.ceil = -4.0f;

    struct Step
    {
        const char* name;
        int to;
        std::function<void(AllP&)> change;
        long renders; // renders the request makes
    };
    const Step steps[] = {
        { "the chain up to the Multiband", 3, [](AllP&) {}, 1 },
        { "carried on from it to the Limiter", 7, [](AllP&) {}, 1 },
        { "the same again", 7, [](AllP&) {}, 0 },
        { "a Limiter change leaves the chain before it", 7, [](AllP& q) { q.li.gain = 5.0f; }, 0 },
        { "a module that is off does not count", 7, [](AllP& q) { q.rp[0].d = -6.0f; }, 0 },
        { "a Saturation change carries on from the Multiband", 7, [](AllP& q) { q.sa.drive = 6.0f; }, 1 },
        { "an Eq change renders from the excerpt", 7, [](AllP& q) { q.eq.bg[1] = -1.0f; }, 1 },
        { "a module switched on renders again", 7,
          [](AllP& q) {
              q.on[0] = true;
              q.rp[2].on = true;
          },
          1 },
        { "through the Limiter", 8, [](AllP&) {}, 1 },
    };
    ChainRenders renders;
    auto& work = detail::solverWork();
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.change(p);
        const long before = work.renders.load();
        const ChainAudio& kept = renders.through(ex, p, step.to, 48000.0);
        EXPECT_EQ(work.renders.load() - before, step.renders);

        std::vector<float> l, r;
        RenderStats fresh;
        render(p, ex.left.data(), ex.right.data(), n, 48000.0, l, r, fresh, 0, step.to);
        EXPECT_EQ(kept.left, l);
        EXPECT_EQ(kept.right, r);
        EXPECT_EQ(truePeakOf(kept), fresh.truePeak);
    }

    // The gain search on the kept chain before the Limiter is the search on
    // the excerpt, and its final audio is the chain through the Limiter.
    SolveSettings s;
    s.targetLufs = -9.0f;
    s.style = 3;
    const ChainAudio& pre = renders.through(ex, p, 7, 48000.0);
    GainLanding landed;
    const float noHint = std::numeric_limits<float>::quiet_NaN();
    const GainResult on = solveGainOn(p, pre.left.data(), pre.right.data(), n, 48000.0, truePeakOf(pre), s, true,
                                      noHint, &landed);
    const GainResult direct = solveGain(p, &ex, s, true, -100.0f, -100.0f, noHint);
    EXPECT_EQ(on.gain, direct.gain);
    EXPECT_EQ(on.landedLufs, direct.landedLufs);
    EXPECT_EQ(on.landedTruePeak, direct.landedTruePeak);
    EXPECT_EQ(on.limitAvg, direct.limitAvg);
    EXPECT_EQ(on.limitP95, direct.limitP95);
    EXPECT_EQ(on.psrLow, direct.psrLow);
    EXPECT_EQ(on.heldBack, direct.heldBack);
    EXPECT_EQ(on.overAllowance, direct.overAllowance);
    EXPECT_EQ(landed.settings.li.gain, on.gain);
    std::vector<float> l, r;
    RenderStats fresh;
    render(landed.settings, ex.left.data(), ex.right.data(), n, 48000.0, l, r, fresh, 0, 8);
    EXPECT_EQ(landed.left, l);
    EXPECT_EQ(landed.right, r);
}

} // namespace
} // namespace lt
