// The guide's words against their own figures, on small finished results as
// the assistant holds them: a status only where a module of the master acted
// and by a step a listener hears, advice to the party that can act, and
// every line read by the audit of the words.

#include "audit/WordsAudit.h"

#include "explain/Diagnose.h"
#include "solver/SolveStages.h"
#include "text/Quantities.h"

#include <gtest/gtest.h>

namespace
{
using lt::audit::Finished;
namespace GS = lt::GuideState;

// A mix with nothing found but what a test adds, its master checked on the
// whole track.
Finished checked()
{
    Finished f;
    f.name = "fixture";
    f.analysis.valid = true;
    f.analysis.kickValid = true;
    f.analysis.lowPeakCount = 1;
    f.analysis.integrated = -14.0f;
    f.mixInsight.valid = true;
    f.settings.genre = 1;
    f.params.on[7] = true;
    f.params.li.gain = 4.0f;
    f.mixProblems.valid = true;
    f.masterProblems.valid = true;
    f.verified = true;
    f.verify.ok = true;
    f.verify.insight.valid = true;
    f.verify.analysis.valid = true;
    return f;
}

const lt::GuideItem* lineOf(const Finished& f, const juce::String& title)
{
    for (const auto& item : f.guide.items)
        if (item.title == title)
            return &item;
    return nullptr;
}

juce::String verdicts(const Finished& f)
{
    return lt::audit::verdictText(lt::audit::audit(f));
}

// The air region (6-13 kHz) past the genre's P90 on the mix by mixOver dB,
// and past it by masterOver dB on the verified master, its check's line of
// its own.
void airPastP90(Finished& f, float mixOver, float masterOver)
{
    const float* edges = lt::kStandards[f.settings.genre].region[5];
    f.analysis.regionLevel[5] = edges[4] + mixOver;
    f.verify.analysis.regionLevel[5] = edges[4] + masterOver;
    lt::Issue i;
    i.id = lt::IssueId::tooBright;
    i.severity = 1;
    i.title = "Too bright";
    i.hz = 6000.0f;
    i.hzHi = 13000.0f;
    i.evidence = "The air, 6.0-13.0 kHz, over the genre's P90.";
    i.fix = "Lower the hats, cymbals and noise above 6 kHz a little: it sits just past the typical range.";
    f.issues.push_back(i);
}

} // namespace

// "Too bright" 0.4 dB over the genre's P90 on the mix, at it on the master:
// the mix was never out by what a listener hears and the master moved it by
// less than that, so the line is a note that says so, not a fix of the
// master's. A mix a step or more out that the master brings inside is FIXED.
TEST(GuideWords, ARegionLessThanAStepOutIsNoFixOfTheMasters)
{
    struct Case
    {
        const char* name;
        float mixOver, masterOver;
        int state;
    };
    const Case cases[] = {
        { "0.4 dB over, at the edge on the master", 0.4f, 0.0f, GS::note },
        { "0.3 dB over, inside on the master", 0.3f, -0.1f, GS::note },
        { "1.0 dB over, inside on the master", 1.0f, -0.2f, GS::fixed },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Finished f = checked();
        airPastP90(f, c.mixOver, c.masterOver);
        lt::audit::buildGuideOf(f);
        const lt::GuideItem* line = lineOf(f, "Too bright");
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->state, c.state) << line->did;
        if (c.state == GS::note)
        {
            EXPECT_TRUE(line->did.isEmpty()) << line->did;
            EXPECT_TRUE(line->mixFix.startsWith("Nothing to change: on the mix it sits only "
                                                + juce::String(c.mixOver, 1) + " dB past the range"))
                << line->mixFix;
            EXPECT_EQ(line->group, lt::GuideGroup::notes);
        }
        EXPECT_EQ(verdicts(f), "no violations\n");
    }
}

// A loss in mono over its limit that the master brings a step nearer: the
// Stereo's moves in force are what moved it, and DID names them; with no
// stereo move in force the master moved nothing there, and the line is the
// mix's, saying so (never PARTLY with nothing in DID).
TEST(GuideWords, ALossInMonoIsEasedOnlyByAStereoMove)
{
    for (const bool stereo : { true, false })
    {
        SCOPED_TRACE(stereo ? "the Stereo monos the bass" : "no stereo move");
        Finished f = checked();
        const float limit = lt::monoLossLimit(lt::kStandards[f.settings.genre]);
        f.analysis.monoLoss = limit + 1.0f;
        f.verify.analysis.monoLoss = limit + 0.3f;
        if (stereo)
        {
            f.params.on[5] = true;
            f.params.st.mono = 140.0f;
        }
        lt::Issue i;
        i.id = lt::IssueId::monoLoss;
        i.severity = 2;
        i.title = "Loses level in mono";
        i.evidence = "Quieter in mono than the genre's limit.";
        i.fix = "Narrow the widest tracks or effects; listen with MONO.";
        f.issues.push_back(i);
        lt::audit::buildGuideOf(f);
        const lt::GuideItem* line = lineOf(f, "Loses level in mono");
        ASSERT_NE(line, nullptr);
        if (stereo)
        {
            EXPECT_EQ(line->state, GS::partly);
            EXPECT_EQ(line->did, "STEREO: Mono below 140 Hz.");
        }
        else
        {
            EXPECT_EQ(line->state, GS::yourMix);
            EXPECT_TRUE(line->did.isEmpty()) << line->did;
            EXPECT_TRUE(line->compare.endsWith("no move of the master works on the stereo image: that figure moved "
                                               "with the chain's by-products, and the mix still has it."))
                << line->compare;
            EXPECT_EQ(line->mixFix, i.fix);
        }
        EXPECT_EQ(verdicts(f), "no violations\n");
    }
}

// A move the check took out, its figure brought inside its range by the rest
// of the master anyway: nothing is left for the mix, so the line is not under
// NEEDS YOU saying "nothing more to change". A step or more out on the mix it
// is FIXED, by the rest of the master; less than a step out, a note.
TEST(GuideWords, AMoveTakenOutWhoseFigureLandedInsideIsNoLineOfTheMixs)
{
    struct Case
    {
        const char* name;
        float before, after;
        int state;
        const char* mixFix = ""; // how a note's advice starts
    };
    const Case cases[] = {
        { "2.0 dB under, the rest of the master took it to the edge", -2.0f, -1.5f, GS::fixed },
        { "0.1 dB under, inside on the master", -1.6f, -1.4f, GS::note,
          "Nothing to change: on the mix it sits only 0.1 dB past the range" },
        { "inside on the whole track, mix and master", -1.2f, -1.0f, GS::note,
          "Nothing to change: over the whole track it sits inside the typical range" },
        { "2.5 dB under, still outside on the master", -2.5f, -2.4f, GS::yourMix },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Finished f = checked();
        lt::Finding mids;
        mids.kind = lt::Kind::mid;
        mids.mod = 1;
        mids.hz = 700.0f;
        mids.hzHi = 2500.0f;
        mids.unit = "dB";
        mids.measured = mids.before = c.before;
        mids.after = c.after;
        mids.hasBefore = mids.hasAfter = true;
        mids.rangeLo = -1.5f;
        mids.rangeHi = 1.5f;
        mids.dropped = true;
        mids.title = "Mids";
        mids.why = juce::String(-c.before, 1) + " dB below the Deep House median around 800 Hz (typical within 1.5 dB "
                   "of it).";
        mids.did = "Taken out: without it the level against the typical balance already sits inside the range";
        mids.params = lt::paramsOf(mids.kind, 0);
        f.findings.push_back(mids);
        f.params.on[1] = true;
        lt::audit::buildGuideOf(f);
        const lt::GuideItem* line = lineOf(f, "Weak mids");
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->state, c.state);
        EXPECT_FALSE(line->mixFix.startsWith("Nothing more to change in the mix")) << line->mixFix;
        if (c.state == GS::fixed)
            EXPECT_TRUE(line->did.endsWith("; the rest of the master brought it inside the range")) << line->did;
        if (c.state == GS::note)
            EXPECT_TRUE(line->mixFix.startsWith(c.mixFix)) << line->mixFix;
        // "Inside" was the loudest part's reading: outside on the whole
        // track, the line says that too.
        EXPECT_EQ(line->did.contains("over the whole track it still stands outside the range"),
                  c.state == GS::yourMix)
            << line->did;
        EXPECT_EQ(verdicts(f), "no violations\n");
    }
}

namespace
{
// The EQ's low shelf cutting a low end 4 dB over the median: its finding
// (from hz to hzHi, after the cut at `after`) and the shelf in the chain.
void lowShelfCut(Finished& f, float hz, float hzHi, float after, float gain, float shelfHz, const char* around)
{
    lt::Finding low;
    low.kind = lt::Kind::low;
    low.mod = 1;
    low.hz = hz;
    low.hzHi = hzHi;
    low.unit = "dB";
    low.measured = low.before = 4.0f;
    low.after = after;
    low.hasBefore = low.hasAfter = true;
    low.rangeLo = -1.5f;
    low.rangeHi = 1.5f;
    low.applied = gain;
    low.title = "Low end";
    low.why = juce::String("4.0 dB above the Deep House median around ") + around + " (typical within 1.5 dB of it).";
    low.did = "Low shelf " + juce::String(gain, 1) + " dB at " + juce::String(static_cast<int>(shelfHz)) + " Hz";
    low.params = lt::paramsOf(low.kind, 0);
    f.findings.push_back(low);
    f.params.on[1] = true;
    f.params.eq.ls_g = gain;
    f.params.eq.ls_f = shelfHz;
}
} // namespace

// A kick buried under the bass is never lowered with it: beside the kick's
// line, a low end the mix has too much of comes down in the bass alone (the
// sub bass around 40 Hz, not "the kick and the sub bass"), and too much bass
// asks to lower the bass, not "the kick or the bass".
TEST(GuideWords, AKickBuriedUnderTheBassIsNotLoweredWithIt)
{
    for (const bool buried : { true, false })
    {
        SCOPED_TRACE(buried ? "the kick buried under the bass" : "the kick clear of the bass");
        Finished f = checked();
        f.verified = false;
        f.masterProblems.valid = false;
        lowShelfCut(f, 30.0f, 60.0f, 3.5f, -0.5f, 60.0f, "40 Hz");
        lt::Issue bass;
        bass.id = lt::IssueId::tooMuchBass;
        bass.severity = 1;
        bass.title = "Too much bass";
        bass.hz = 60.0f;
        bass.hzHi = 250.0f;
        bass.evidence = "The bass, 60-250 Hz, over the genre's P90.";
        bass.fix = "Lower the kick or the bass by about 0.8 dB.";
        f.issues.push_back(bass);
        lt::Problem kick;
        kick.kind = lt::ProblemKind::kickBuried;
        kick.row = lt::MapRow::kickBass;
        kick.loHz = 40.0f;
        kick.hiHz = 63.0f;
        kick.severity = 2;
        kick.title = "Kick buried under the bass";
        kick.fix = "Sidechain the bass to the kick (2-4 dB, short release).";
        kick.metric = lt::InsightMetric::kickOverBass;
        kick.measured = buried ? -4.6f : 2.0f;
        kick.edge = -1.0f;
        kick.high = false;
        kick.typicalLo = -1.0f;
        kick.typicalHi = 6.0f;
        f.mixProblems.problems.push_back(kick);
        f.mixInsight.measured[lt::InsightMetric::kickOverBass] = true;
        f.mixInsight.metric[lt::InsightMetric::kickOverBass] = kick.measured;
        lt::audit::buildGuideOf(f);
        const lt::GuideItem* lowLine = lineOf(f, "Too much low end");
        ASSERT_NE(lowLine, nullptr);
        const lt::GuideItem* bassLine = lineOf(f, "Too much bass");
        ASSERT_NE(bassLine, nullptr);
        if (buried)
        {
            EXPECT_TRUE(lowLine->mixFix.startsWith("Lower the sub bass at ")) << lowLine->mixFix;
            EXPECT_TRUE(bassLine->mixFix.startsWith("Lower the bass")) << bassLine->mixFix;
        }
        else
        {
            EXPECT_TRUE(lowLine->mixFix.startsWith("Lower the kick and the sub bass at ")) << lowLine->mixFix;
            EXPECT_TRUE(bassLine->mixFix.startsWith("Lower the kick or the bass")) << bassLine->mixFix;
        }
    }
}

namespace
{
// A tonal finding whose figure reads at the band given, on the mix as the
// fixture's analysis has it, a step nearer its range on the master.
lt::Finding toneAt(const Finished& f, lt::Kind kind, int band, float hz, float hzHi, const char* title)
{
    static constexpr float kNoDelta[lt::kNumBands] = {};
    const lt::EqShape shape = lt::eqShape(f.settings, f.analysis, kNoDelta);
    lt::Finding t;
    t.kind = kind;
    t.mod = 1;
    t.hz = hz;
    t.hzHi = hzHi;
    t.unit = "dB";
    t.measured = t.before = shape.s[band];
    t.after = shape.s[band] - 0.6f;
    t.hasBefore = t.hasAfter = true;
    t.rangeLo = -shape.tol[band];
    t.rangeHi = shape.tol[band];
    t.title = title;
    t.why = juce::String(t.measured, 1) + " dB above the Deep House median around " + lt::formatHz(lt::kBandHz[band])
            + " (typical within " + juce::String(t.rangeHi, 1) + " dB of it).";
    return t;
}
} // namespace

// One broad cut serves two lines only where it reaches both: a cut of the
// presence around 6.3 kHz does not reach the air above 16 kHz, so neither
// line points to the other; a cut of the top at 12.5 kHz does, and the air's
// line points to it.
TEST(GuideWords, OneBroadMoveServesOnlyTheLinesItReaches)
{
    for (const bool top : { false, true })
    {
        SCOPED_TRACE(top ? "the top too bright at 12.5 kHz" : "the presence too strong at 6.3 kHz");
        Finished f = checked();
        f.verified = false;
        f.masterProblems.valid = false;
        // The genre's own shape, then 3 dB more around the band and above 16 kHz.
        static constexpr float kNoDelta[lt::kNumBands] = {};
        for (int b = 0; b < lt::kNumBands; ++b)
            f.analysis.bandLevel[b] = -20.0f;
        const lt::EqShape flat = lt::eqShape(f.settings, f.analysis, kNoDelta);
        for (int b = 0; b < lt::kNumBands; ++b)
            f.analysis.bandLevel[b] = -20.0f - flat.s[b];
        const int band = top ? 28 : 25;
        for (int b : { band - 1, band, band + 1 })
            f.analysis.bandLevel[b] += 4.0f;
        f.analysis.bandLevel[29] += 9.0f;
        lt::fillRegionLevels(f.analysis);
        lt::Finding tone = top ? toneAt(f, lt::Kind::top, band, 7000.0f, 16000.0f, "Top")
                               : toneAt(f, lt::Kind::presence, band, 2800.0f, 7000.0f, "Presence");
        tone.applied = -0.5f;
        tone.dropped = true;
        tone.did = "Taken out: it moved the level against the typical balance only 0.2 dB toward the range";
        lt::Finding air = toneAt(f, lt::Kind::air, 29, 16000.0f, 20000.0f, "Air");
        air.applied = 0.0f;
        air.dropped = true;
        air.did = "Taken out: it moved the level against the typical balance only 0.2 dB toward the range";
        f.findings = { tone, air };
        f.params.on[1] = true;
        lt::audit::buildGuideOf(f);
        const lt::GuideItem* toneLine = lineOf(f, top ? "Top too bright" : "Presence too strong");
        const lt::GuideItem* airLine = lineOf(f, "Too much above 16 kHz");
        ASSERT_NE(toneLine, nullptr);
        ASSERT_NE(airLine, nullptr);
        const bool served = toneLine->mixFix.contains("One broad cut") || toneLine->mixFix.contains("Make it one broad")
                            || airLine->mixFix.contains("One broad cut") || airLine->mixFix.contains("Make it one broad");
        EXPECT_EQ(served, top) << toneLine->mixFix << " / " << airLine->mixFix;
        EXPECT_FALSE(airLine->mixFix.contains("Presence too strong")) << airLine->mixFix;
    }
}

// The held-back loudness names what costs the headroom by the line it stands
// on: too much sub joined to the low end's line reads "too much low end",
// as that line is titled, not "too much sub (below)" pointing at no line.
TEST(GuideWords, WhatCostsTheHeadroomIsNamedAsItsLineReads)
{
    Finished f = checked();
    f.verified = false;
    f.masterProblems.valid = false;
    lowShelfCut(f, 35.0f, 160.0f, 3.0f, -1.0f, 90.0f, "50 Hz");
    lt::Issue sub;
    sub.id = lt::IssueId::tooMuchSub;
    sub.severity = 2;
    sub.title = "Too much sub";
    sub.hz = 20.0f;
    sub.hzHi = 60.0f;
    sub.evidence = "The sub, 20-60 Hz, over the genre's P90.";
    sub.fix = "Lower the sub (or high-pass the tracks that are not bass at 30 Hz) by about 2.5 dB.";
    f.issues.push_back(sub);
    lt::Issue held;
    held.id = lt::IssueId::loudnessHeldBack;
    held.severity = 1;
    held.title = "Loudness held back";
    held.evidence = "HOLD QUALITY stopped at -10.8 LUFS, 0.8 LU under the target (-10.0).";
    held.fix = "What costs the headroom: too much sub (above).";
    f.issues.push_back(held);
    lt::audit::buildGuideOf(f);
    const lt::GuideItem* lowLine = lineOf(f, "Too much low end");
    ASSERT_NE(lowLine, nullptr);
    EXPECT_EQ(lowLine->issueIndex, 0);
    const lt::GuideItem* loud = lineOf(f, "Loudness held back");
    ASSERT_NE(loud, nullptr);
    EXPECT_TRUE(loud->mixFix.startsWith("What costs the headroom: too much low end (")) << loud->mixFix;
    EXPECT_FALSE(loud->mixFix.contains("too much sub")) << loud->mixFix;
}
