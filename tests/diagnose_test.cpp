// The whole-mix diagnosis on record fixtures: the region checks, every other
// check's edges and texts, and the order of the list.

#include "analysis/LowEnd.h"
#include "explain/Diagnose.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
using lt::Issue;
using lt::IssueId;

constexpr int kDeepHouse = 1;

// A whole, clean Deep House mix: every measure inside the genre's ranges.
lt::Analysis cleanMix()
{
    lt::Analysis a;
    a.valid = true;
    a.whole = true;
    a.duration = 300.0f;
    a.integrated = -12.0f;
    a.truePeak = -1.5f;
    a.peakTime = 42.0f;
    a.plr = 12.0f;
    a.psrLow = 8.0f;
    const float* r = &lt::kStandards[kDeepHouse].region[0][0];
    for (int k = 0; k < 6; ++k)
        a.regionLevel[k] = r[5 * k + 2];
    a.kickValid = true;
    a.kickBoxiness = -10.5f;
    a.kickProminence = 9.5f;
    a.kickDecay = 0.4f;
    for (int b = 0; b < lt::Analysis::kBands; ++b)
    {
        a.sideOverMid[b] = -40.0f;
        a.bandCorrelation[b] = 0.9f;
    }
    a.monoLoss = 0.2f;
    return a;
}

lt::SolveSettings genre(int g)
{
    lt::SolveSettings s;
    s.genre = g;
    return s;
}

std::vector<Issue> run(const lt::Analysis& a, int g = kDeepHouse, const lt::Plan& plan = {})
{
    return lt::diagnose(a, lt::Insight {}, genre(g), plan);
}

const Issue* byId(const std::vector<Issue>& list, IssueId id)
{
    for (const auto& i : list)
        if (i.id == id)
            return &i;
    return nullptr;
}

int countId(const std::vector<Issue>& list, IssueId id)
{
    return static_cast<int>(std::count_if(list.begin(), list.end(), [id](const Issue& i) { return i.id == id; }));
}

lt::Finding finding(lt::Kind kind, float applied)
{
    lt::Finding f;
    f.kind = kind;
    f.applied = applied;
    return f;
}

} // namespace

TEST(Diagnose, CleanMixAndInvalidAnalysisGiveNothing)
{
    EXPECT_TRUE(run(cleanMix()).empty());
    lt::Analysis a = cleanMix();
    a.valid = false;
    a.clipRuns = 9;
    a.balance = 6.0f;
    EXPECT_TRUE(run(a).empty());
}

TEST(Diagnose, WorkedBassRegionCheck)
{
    lt::Analysis a = cleanMix();
    a.regionLevel[1] = 15.31f;

    auto list = run(a);
    ASSERT_EQ(list.size(), 1u);
    const Issue& i = list[0];
    EXPECT_EQ(i.id, IssueId::tooMuchBass);
    EXPECT_EQ(i.title, "Too much bass");
    EXPECT_EQ(i.severity, 2);
    EXPECT_FLOAT_EQ(i.hz, 60.0f);
    EXPECT_FLOAT_EQ(i.hzHi, 250.0f);
    EXPECT_FLOAT_EQ(i.time, -1.0f);
    EXPECT_FALSE(i.skipped);
    EXPECT_EQ(i.evidence, "The bass, 60-250 Hz: +15.3 dB against the 100 Hz - 6.3 kHz average (+5.2 dB against the median); "
                          "the Deep House estimate: typical +6.3 to +12.3 dB.");
    EXPECT_EQ(i.fix, "Lower the kick or the bass by about 3.0 dB.");

    lt::Plan plan;
    plan.findings.push_back(finding(lt::Kind::lowmid, -1.0f));
    plan.findings.push_back(finding(lt::Kind::low, -2.0f));
    plan.findings.push_back(finding(lt::Kind::low, -5.0f)); // only the first of the kind counts
    list = run(a, kDeepHouse, plan);
    ASSERT_EQ(list.size(), 1u);
    // The advice is the mix's own: what the master did is measured on the master.
    EXPECT_EQ(list[0].fix, "Lower the kick or the bass by about 3.0 dB.");
}

TEST(Diagnose, RegionEdgesOfEveryRegionCheck)
{
    struct Case
    {
        int region;
        bool high;
        IssueId id;
        const char* title;
        float lo, hi;
    };
    const Case cases[] = {
        { 0, true, IssueId::tooMuchSub, "Too much sub", 20, 60 },
        { 1, true, IssueId::tooMuchBass, "Too much bass", 60, 250 },
        { 2, true, IssueId::lowMidBuildUp, "Low-mid build-up", 250, 500 },
        { 3, false, IssueId::weakMid, "Weak mids", 500, 2000 },
        { 4, true, IssueId::harsh, "Harsh", 2000, 6000 },
        { 5, false, IssueId::dull, "Dull", 6000, 13000 },
        { 5, true, IssueId::tooBright, "Too bright", 6000, 13000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        const float* p = lt::kStandards[kDeepHouse].region[c.region];
        const float edge = c.high ? p[4] : p[0];
        lt::Analysis a = cleanMix();
        a.regionLevel[c.region] = edge;
        EXPECT_TRUE(run(a).empty());

        // Past the edge by less than the figures show: it reads as the edge.
        a.regionLevel[c.region] = edge + (c.high ? 0.01f : -0.01f);
        EXPECT_TRUE(run(a).empty());

        a.regionLevel[c.region] = edge + (c.high ? 0.1f : -0.1f);
        auto list = run(a);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].id, c.id);
        EXPECT_EQ(list[0].title, c.title);
        EXPECT_EQ(list[0].severity, 1);
        EXPECT_FLOAT_EQ(list[0].hz, c.lo);
        EXPECT_FLOAT_EQ(list[0].hzHi, c.hi);
    }
}

// The words follow whether the tonal balance was measured on released
// tracks; how strongly a region outside it is judged follows whether the
// genre has a row of its own (its figures worked out for it alone).
TEST(Diagnose, PhraseFollowsTheTonalTrackCountSeverityTheOwnRow)
{
    lt::StandardRow row = lt::kStandards[kDeepHouse];
    lt::Analysis a = cleanMix();
    a.regionLevel[4] = row.region[4][4] + 3.0f;
    struct Case
    {
        int tracks, tonalTracks, severity;
        const char* phrase;
    };
    const Case cases[] = {
        { 59, 24, 2, "; the Deep House estimate: typical " },
        { 59, 25, 2, "; released Deep House: typical " },
        { 24, 24, 1, "; the Deep House estimate: typical " },
        { 0, 0, 1, "; the Deep House estimate: typical " },
    };
    for (const auto& c : cases)
    {
        row.tracks = c.tracks;
        row.tonalTracks = c.tonalTracks;
        const auto list = lt::diagnoseAgainst(a, lt::Insight {}, genre(kDeepHouse), {}, row);
        ASSERT_EQ(list.size(), 1u) << c.tracks << " " << c.tonalTracks;
        EXPECT_EQ(list[0].severity, c.severity) << c.tracks << " " << c.tonalTracks;
        EXPECT_TRUE(list[0].evidence.contains(c.phrase)) << list[0].evidence;
    }
}

TEST(Diagnose, DbTextsOfTheEvidence)
{
    // Percentiles chosen to show the sign rule of the evidence's dB texts.
    lt::StandardRow row = lt::kStandards[kDeepHouse];
    row.region[1][0] = 0.049f;
    row.region[1][1] = 0.0495f;
    row.region[1][3] = -0.04f;
    row.region[1][4] = 3.0f;
    lt::Analysis a = cleanMix();
    a.regionLevel[1] = 5.0f;
    auto list = lt::diagnoseAgainst(a, lt::Insight {}, genre(kDeepHouse), {}, row);
    ASSERT_EQ(list.size(), 1u);
    // A figure that reads 0.0 carries no sign, whichever side of 0 it lies.
    EXPECT_EQ(list[0].evidence, "The bass, 60-250 Hz: +5.0 dB against the 100 Hz - 6.3 kHz average (-5.1 dB against the "
                                "median); the Deep House estimate: typical 0.0 to +3.0 dB.");
}

// A region check asks the mix for its own distance to the typical range. The
// master's EQ gain is no measure of what the master did to the region (a bell
// moves a region by less or more than its gain): the guide shows that from the
// master itself, so the advice never says "more" or "nothing more" from it.
// No advice asks for less than the smallest step anyone hears.
TEST(Diagnose, RegionAdviceIsTheMixsOwnDistance)
{
    lt::Analysis a = cleanMix();
    a.regionLevel[2] = 6.0f; // LOW MID over P90 4.89, so 1.11 dB to go (P75 4.04 is not the range printed)
    for (const float applied : { 0.0f, -0.04f, 1.5f, -2.5f })
    {
        lt::Plan plan;
        plan.findings.push_back(finding(lt::Kind::lowmid, applied));
        const auto list = run(a, kDeepHouse, plan);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].fix, "Thin the pads and chords at 250-500 Hz by about 1.1 dB.") << applied;
    }

    // A low-side check measures its distance to P10.
    a = cleanMix();
    a.regionLevel[3] = -3.8f; // MID under P10 -2.51 by 1.29 (P25 -1.84 is not printed)
    for (const float applied : { 0.5f, -0.5f })
    {
        lt::Plan plan;
        plan.findings.push_back(finding(lt::Kind::mid, applied));
        const auto list = run(a, kDeepHouse, plan);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].fix, "Raise the chords and synths (500 Hz - 2 kHz) by about 1.3 dB.") << applied;
    }

    // Past P90 by under half a decibel: no figure smaller than a step anyone
    // hears.
    lt::StandardRow row = lt::kStandards[kDeepHouse];
    row.region[2][3] = 4.0f;
    row.region[2][4] = 4.2f;
    a = cleanMix();
    for (const auto& [level, fix] : { std::pair { 4.3f, "Thin the pads and chords at 250-500 Hz a little: it sits just "
                                                        "past the typical range." },
                                      std::pair { 4.8f, "Thin the pads and chords at 250-500 Hz by about 0.6 dB." } })
    {
        a.regionLevel[2] = level;
        const auto list = lt::diagnoseAgainst(a, lt::Insight {}, genre(kDeepHouse), {}, row);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].fix, fix) << level;
    }
}

TEST(Diagnose, OrderIsJudgedThenSeverityThenCheckOrder)
{
    lt::Analysis a = cleanMix();
    a.whole = false;
    a.duration = 30.0f;
    a.kickValid = false;      // two skipped kick checks
    a.balance = 1.5f;         // lopsided, severity 1
    a.dcLeft = -40.0f;        // DC offset, severity 1
    a.ringCount = 1;          // resonance, severity 2
    a.rings[0] = { 1200.0f, 20.0f, 0.4f, 8.0f, 0 };

    const auto list = run(a);
    const IssueId want[] = { IssueId::resonance, IssueId::lopsided,  IssueId::dcOffset,      IssueId::notWhole,
                             IssueId::mixClips,  IssueId::muddyKick, IssueId::kickBassBlock, IssueId::strayPeaks };
    ASSERT_EQ(list.size(), std::size(want));
    for (size_t k = 0; k < list.size(); ++k)
        EXPECT_EQ(list[k].id, want[k]) << k;
    for (size_t k = 4; k < list.size(); ++k)
    {
        EXPECT_TRUE(list[k].skipped);
        EXPECT_EQ(list[k].severity, 0);
        EXPECT_TRUE(list[k].fix.isEmpty());
        EXPECT_FLOAT_EQ(list[k].time, -1.0f);
    }
    EXPECT_EQ(list[3].severity, 0);
    EXPECT_FALSE(list[3].skipped);
    EXPECT_EQ(list[3].evidence,
              "Heard 30 s. Not checked: mix clips, muddy kick region, kick and bass as one block, stray peaks.");
    EXPECT_EQ(list[3].fix,
              "Drop the exported mix on the screen, or play the track through with LISTEN armed, for every check.");
    EXPECT_EQ(list[5].evidence, "No steady kick found in the loud parts, so the kick checks are not made.");
    EXPECT_EQ(list[6].evidence, "No steady kick found in the loud parts.");
}

TEST(Diagnose, GenreIsClampedBeforeTheTablesAreRead)
{
    lt::Analysis a = cleanMix();
    a.regionLevel[1] = 15.0f;
    a.ringsFound = 9;
    EXPECT_EQ(run(a, -3), run(a, 0));
    EXPECT_EQ(run(a, 12), run(a, 8));
    EXPECT_NE(run(a, 12), run(a, 7));
    const auto list = run(a, 12);
    ASSERT_NE(byId(list, IssueId::manyResonances), nullptr);
    // Breaks / Electro's ring count is an estimate: no released tracks are claimed for it.
    EXPECT_TRUE(byId(list, IssueId::manyResonances)->evidence.contains("(the Breaks / Electro estimate: 2 or fewer"))
        << byId(list, IssueId::manyResonances)->evidence;
    EXPECT_TRUE(byId(run(a, -3), IssueId::tooMuchBass)->evidence.contains("; the House estimate: typical "));
}

//==============================================================================
// The other checks.

TEST(DiagnoseChecks, Clipping)
{
    // A lossy partial hearing with clipping: only the lossy skip, and the
    // whole-track notice lists it.
    lt::Analysis a = cleanMix();
    a.lossy = true;
    a.whole = false;
    a.duration = 100.0f;
    a.clipRuns = 4;
    a.firstClipTime = 12.0f;
    a.truePeak = 0.3f;
    a.strayPeakCount = 1;
    a.strayPeaks[0] = { 20.0f, 3.0f };
    auto list = run(a);
    ASSERT_EQ(countId(list, IssueId::mixClips), 1);
    const Issue* clip = byId(list, IssueId::mixClips);
    EXPECT_TRUE(clip->skipped);
    EXPECT_EQ(clip->evidence, "Not judged on a lossy file: its peaks are not the mix's peaks.");
    ASSERT_NE(byId(list, IssueId::notWhole), nullptr);
    EXPECT_EQ(byId(list, IssueId::notWhole)->evidence, "Heard 100 s. Not checked: mix clips.");

    // Clipping leaves flat tops; peaks over 0 dBFS or 0 dBTP without them are
    // overs nothing clipped (a floating-point file keeps them, or they fall
    // between samples under full scale): a note, never "Mix clips".
    struct Over
    {
        const char* name;
        int runs;
        float samplePeak, truePeak;
        const char* title; // nullptr: no line
        int severity;
    };
    const Over overs[] = {
        { "under 0 dBTP", 0, -0.5f, -0.1f, nullptr, 0 },
        { "flat tops at the peak", 3, -0.1f, 0.0f, "Mix clips", 2 },
        { "a float over, one sample over 0 dBFS", 0, 0.4f, 0.6f, "Peaks over 0 dBFS, not clipped", 0 },
        { "an inter-sample peak over 0 dBTP", 0, -0.1f, 0.1f, "True peak over 0 dBTP", 0 },
    };
    for (const auto& o : overs)
    {
        SCOPED_TRACE(o.name);
        a = cleanMix();
        a.clipRuns = o.runs;
        a.firstClipTime = o.runs > 0 ? 42.0f : -1.0f;
        a.samplePeak = o.samplePeak;
        a.truePeak = o.truePeak;
        list = run(a);
        clip = byId(list, IssueId::mixClips);
        ASSERT_EQ(clip != nullptr, o.title != nullptr);
        if (clip == nullptr)
            continue;
        EXPECT_EQ(clip->title, o.title);
        EXPECT_EQ(clip->severity, o.severity);
        EXPECT_FALSE(clip->skipped);
        EXPECT_FLOAT_EQ(clip->time, 42.0f);
        EXPECT_EQ(clip->fix.contains("nothing after a clip can undo it"), o.runs > 0) << clip->fix;
    }
    a = cleanMix();
    a.samplePeak = 0.4f;
    a.truePeak = 0.6f;
    EXPECT_EQ(byId(run(a), IssueId::mixClips)->evidence,
              "The file peaks at +0.4 dBFS (true peak +0.6 dBTP) with no flat-topped runs: floating-point samples keep "
              "the overs, so nothing is clipped.");

    // Clip runs, heard in part: the duration's halves go to the even neighbour.
    struct Heard
    {
        float seconds;
        const char* phrase;
    };
    for (const Heard h : { Heard { 45.5f, " in the 46 s heard" }, Heard { 44.5f, " in the 44 s heard" } })
    {
        a = cleanMix();
        a.whole = false;
        a.duration = h.seconds;
        a.clipRuns = 3;
        a.firstClipTime = 65.2f;
        a.truePeak = 0.04f;
        a.strayPeakCount = 1;
        a.strayPeaks[0] = { 5.0f, 4.0f };
        list = run(a);
        ASSERT_NE(byId(list, IssueId::mixClips), nullptr);
        EXPECT_EQ(byId(list, IssueId::mixClips)->evidence,
                  juce::String("3 flat-topped runs at the peak level, the first at 1:05; true peak 0.0 dBTP") + h.phrase
                      + ".");
        EXPECT_FLOAT_EQ(byId(list, IssueId::mixClips)->time, 65.2f);
        EXPECT_EQ(byId(list, IssueId::strayPeaks)->evidence,
                  juce::String("A hit at 0:05 peaks 4.0 dB above the level the track's loudest moments reach (its "
                               "top 1 % of peaks)")
                      + h.phrase + ".");
        // No skipped check: the notice says how much was heard and nothing more.
        EXPECT_EQ(byId(list, IssueId::notWhole)->evidence,
                  juce::String("Heard ") + (h.seconds > 45.0f ? "46" : "44") + " s.");
    }

    // A whole file shorter than a minute is the whole track: clipping is
    // judged on it (none here) and nothing is called partial.
    a = cleanMix();
    a.duration = 50.0f;
    list = run(a);
    EXPECT_EQ(byId(list, IssueId::mixClips), nullptr);
    EXPECT_EQ(byId(list, IssueId::notWhole), nullptr);

    // A partial hearing without clipping cannot say there is none.
    a = cleanMix();
    a.whole = false;
    a.duration = 50.0f;
    list = run(a);
    ASSERT_NE(byId(list, IssueId::mixClips), nullptr);
    EXPECT_TRUE(byId(list, IssueId::mixClips)->skipped);
    EXPECT_EQ(byId(list, IssueId::mixClips)->evidence,
              "No clipping in the part heard; the whole track is needed to say there is none.");
}

TEST(DiagnoseChecks, AlreadyLimited)
{
    lt::Analysis a = cleanMix();
    a.plr = 8.0f;
    a.psrLow = 6.0f;
    EXPECT_EQ(byId(run(a), IssueId::alreadyLimited), nullptr);
    a.plr = 7.24f;
    const auto list = run(a);
    ASSERT_NE(byId(list, IssueId::alreadyLimited), nullptr);
    const Issue& i = *byId(list, IssueId::alreadyLimited);
    EXPECT_EQ(i.severity, 2);
    EXPECT_EQ(i.evidence, "Peak to loudness 7.2 dB (released Deep House masters, after limiting: typical 10.7 to 14.8 dB); "
                          "lowest peak to short-term 6.0 dB.");
    a.plr = 9.0f;
    a.psrLow = 5.9f;
    EXPECT_NE(byId(run(a), IssueId::alreadyLimited), nullptr);
}

// A limited mix is read from where its peak to loudness sits against limited
// masters (Breaks / Electro: 7.9 to 11.2 dB), not from one dense stretch: a
// mix with more crest than any such master is no limited mix, and one inside
// their range that already plays as loud as the loudest of them is one.
TEST(DiagnoseChecks, AlreadyLimitedReadsTheCrestTheRightWay)
{
    constexpr int kBreaks = 8;
    struct Case
    {
        const char* name;
        float integrated, truePeak, psrLow;
        const char* evidence; // "" for no issue
    };
    const Case cases[] = {
        // More crest than a limited master; one dense drop pulls psrLow down.
        { "more crest than a master, one dense drop", -10.0f, 1.9f, 4.4f, "" },
        { "a master's crest at a master's loudness", -7.7f, 2.4f, 7.0f,
          "Peak to loudness 10.1 dB (the Breaks / Electro estimate for masters, after limiting: typical 7.9 to 11.2 dB); lowest "
          "peak to short-term 7.0 dB; the mix already plays at -7.7 LUFS, as loud as the loudest quarter of released "
          "Breaks / Electro masters (-8.3 LUFS or louder)." },
        { "a master's crest, quiet, not dense", -16.0f, -5.9f, 7.0f, "" },
        { "a master's crest, quiet, dense", -16.0f, -5.9f, 5.5f,
          "Peak to loudness 10.1 dB (the Breaks / Electro estimate for masters, after limiting: typical 7.9 to 11.2 dB); lowest "
          "peak to short-term 5.5 dB." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        lt::Analysis a = cleanMix();
        a.integrated = c.integrated;
        a.truePeak = c.truePeak;
        a.plr = c.truePeak - c.integrated;
        a.psrLow = c.psrLow;
        const Issue* i = byId(run(a, kBreaks), IssueId::alreadyLimited);
        if (juce::String(c.evidence).isEmpty())
        {
            EXPECT_EQ(i, nullptr) << i->evidence;
            continue;
        }
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->evidence, juce::String(c.evidence));
    }
}

TEST(DiagnoseChecks, SubsonicEnergy)
{
    lt::Analysis a = cleanMix();
    a.subsonicPeak = 2.0f;
    EXPECT_TRUE(run(a).empty());

    a.subsonicPeak = 3.0f;
    auto list = run(a);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, IssueId::tooMuchSub);
    EXPECT_EQ(list[0].title, "Too much sub");
    EXPECT_EQ(list[0].severity, 2);
    EXPECT_FLOAT_EQ(list[0].hz, 20.0f);
    EXPECT_FLOAT_EQ(list[0].hzHi, 30.0f);
    EXPECT_EQ(list[0].evidence, "Energy under 28 Hz takes 3.0 dB of the peak level on the loudest part.");
    EXPECT_EQ(list[0].fix,
              "High-pass the tracks that are not kick or bass at 30 Hz, and check the bass for rumble under 30 Hz.");

    // With the SUB region too high as well, the region's issue takes the sentence.
    a.regionLevel[0] = 7.53f;
    list = run(a);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].severity, 2);
    EXPECT_FLOAT_EQ(list[0].hz, 20.0f);
    EXPECT_FLOAT_EQ(list[0].hzHi, 30.0f);
    EXPECT_TRUE(list[0].evidence.startsWith("The sub, 20-60 Hz: +7.5 dB against"));
    EXPECT_TRUE(list[0].evidence.endsWith("to +6.1 dB. Energy under 28 Hz takes 3.0 dB of the peak level on "
                                          "the loudest part."))
        << list[0].evidence;
    EXPECT_EQ(list[0].fix, "Lower the sub (or high-pass the tracks that are not bass at 30 Hz) by about 1.5 dB.");
}

TEST(DiagnoseChecks, ThinLowEnd)
{
    lt::Analysis a = cleanMix();
    a.regionLevel[0] = -11.02f; // SUB P10 -10.57
    a.regionLevel[1] = 6.32f;   // BASS exactly at P10: not thin
    EXPECT_EQ(byId(run(a), IssueId::thinLowEnd), nullptr);
    a.regionLevel[1] = 3.0f;
    const auto list = run(a);
    ASSERT_NE(byId(list, IssueId::thinLowEnd), nullptr);
    const Issue& i = *byId(list, IssueId::thinLowEnd);
    EXPECT_EQ(i.severity, 1); // the smaller shortfall, 0.45 dB, decides
    EXPECT_FLOAT_EQ(i.hz, 20.0f);
    EXPECT_FLOAT_EQ(i.hzHi, 250.0f);
    EXPECT_EQ(i.evidence, "The sub, 20-60 Hz: -11.0 dB and the bass, 60-250 Hz: +3.0 dB against the 100 Hz - 6.3 kHz "
                          "average; the Deep House estimate bottoms out at -10.6 dB and +6.3 dB for nine tracks in ten.");
    // 0.45 + (8.34 - 6.32)
    EXPECT_EQ(i.fix, "Raise the kick or the bass in the mix by about 2.5 dB; a shelf on the master would lift rumble "
                     "with it.");
}

// Advice names the kick or a lead only when the mix has one: the kick by the
// tempo's steady kick or by kick hits measured over the bass, a lead by the
// insight's lead window. Without them the advice names what is left.
TEST(Diagnose, AdviceNamesOnlyTheElementsFound)
{
    enum Found
    {
        none,
        steadyKick,
        kickHits,
        lead
    };
    struct Case
    {
        const char* what;
        IssueId id;
        Found found;
        const char* fixStart;
    };
    const Case cases[] = {
        { "thin, no kick", IssueId::thinLowEnd, none, "Raise the bass in the mix by about " },
        { "thin, steady kick", IssueId::thinLowEnd, steadyKick, "Raise the kick or the bass in the mix by about " },
        { "thin, kick hits", IssueId::thinLowEnd, kickHits, "Raise the kick or the bass in the mix by about " },
        { "bass, no kick", IssueId::tooMuchBass, none, "Lower the bass by about " },
        { "bass, steady kick", IssueId::tooMuchBass, steadyKick, "Lower the kick or the bass by about " },
        { "mids, no lead", IssueId::weakMid, none, "Raise the chords and synths (500 Hz - 2 kHz) by about " },
        { "mids, a lead", IssueId::weakMid, lead, "Raise the leads and chords (500 Hz - 2 kHz) by about " },
        { "harsh, no lead", IssueId::harsh, none, "Tame the hats and synths at 2-6 kHz by about " },
        { "harsh, a lead", IssueId::harsh, lead, "Tame the hats and leads at 2-6 kHz by about " },
        { "harsh, kick only", IssueId::harsh, steadyKick, "Tame the hats and synths at 2-6 kHz by about " },
        { "stereo, no kick", IssueId::stereoBass, none,
          "Make the bass mono in the mix (and the reverbs on it); the master's mono filter changes its level." },
        { "stereo, kick hits", IssueId::stereoBass, kickHits,
          "Make the bass and kick mono in the mix (and the reverbs on them); the master's mono filter changes their "
          "level." },
        { "sub, no kick", IssueId::tooMuchSub, none, "High-pass the tracks that are not bass at 30 Hz, " },
        { "sub, steady kick", IssueId::tooMuchSub, steadyKick,
          "High-pass the tracks that are not kick or bass at 30 Hz, " },
    };
    for (const auto& c : cases)
    {
        lt::Analysis a = cleanMix();
        a.kickValid = c.found == steadyKick;
        if (c.id == IssueId::thinLowEnd)
        {
            a.regionLevel[0] = -12.0f;
            a.regionLevel[1] = 3.0f;
        }
        else if (c.id == IssueId::tooMuchBass)
            a.regionLevel[1] = 15.31f;
        else if (c.id == IssueId::weakMid)
            a.regionLevel[3] = -3.8f;
        else if (c.id == IssueId::harsh)
            a.regionLevel[4] = 8.0f;
        else if (c.id == IssueId::stereoBass)
            a.sideOverMid[5] = -5.0f;
        else
            a.subsonicPeak = 3.0f;
        lt::Insight in;
        in.valid = true;
        in.measured[lt::InsightMetric::kickOverBass] = c.found == kickHits;
        in.measured[lt::InsightMetric::leadOverRest] = c.found == lead;
        const auto list = lt::diagnose(a, in, genre(kDeepHouse), {});
        const Issue* i = byId(list, c.id);
        ASSERT_NE(i, nullptr) << c.what;
        EXPECT_TRUE(i->fix.startsWith(c.fixStart)) << c.what << ": " << i->fix;
    }

    // An insight not measured yet finds no lead, whatever its flags say.
    lt::Analysis a = cleanMix();
    a.regionLevel[3] = -3.0f;
    lt::Insight stale;
    stale.measured[lt::InsightMetric::leadOverRest] = true;
    const auto list = lt::diagnose(a, stale, genre(kDeepHouse), {});
    const Issue* weak = byId(list, IssueId::weakMid);
    ASSERT_NE(weak, nullptr);
    EXPECT_TRUE(weak->fix.startsWith("Raise the chords and synths")) << weak->fix;
}

// One verdict on the kick feeds every text: a kick found by its hits over the
// bass, with no steady beat for the kick checks, is still a kick, so the
// checks not made do not say there is none, and the advice names it; with
// neither there is no kick anywhere.
TEST(Diagnose, OneVerdictOnTheKickFeedsEveryText)
{
    struct Case
    {
        const char* name;
        bool steady, hits;
    };
    const Case cases[] = { { "kick hits, no steady beat", false, true },
                           { "a steady kick", true, false },
                           { "no kick", false, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        lt::Analysis a = cleanMix();
        a.kickValid = c.steady;
        a.regionLevel[1] = 15.31f;
        lt::Insight in;
        in.valid = true;
        in.measured[lt::InsightMetric::kickOverBass] = c.hits;
        lt::Plan held;
        held.heldBack = true;
        held.landedLufs = -10.0f;
        held.targetLufs = -9.0f;
        const auto list = lt::diagnose(a, in, genre(kDeepHouse), held);
        const bool kick = c.steady || c.hits;
        for (const auto& i : list)
        {
            const juce::String text = i.evidence + " " + i.fix;
            if (!kick && !i.skipped)
                EXPECT_FALSE(text.contains("kick")) << i.title << ": " << text;
            if (i.skipped && (i.id == IssueId::muddyKick || i.id == IssueId::kickBassBlock))
                EXPECT_EQ(text.contains("No steady kick found"), !kick) << i.title << ": " << text;
            if (kick)
                EXPECT_FALSE(text.contains("No kick") || text.contains("No steady kick")) << i.title << ": " << text;
        }
        EXPECT_EQ(byId(list, IssueId::tooMuchBass)->fix.startsWith("Lower the kick or the bass"), kick);
        // The held-back line restated for a later landing reads the same verdict.
        std::vector<Issue> restated = list;
        lt::restateLoudnessHeldBack(restated, held, a, in, genre(kDeepHouse));
        ASSERT_NE(byId(restated, IssueId::loudnessHeldBack), nullptr);
        EXPECT_EQ(*byId(restated, IssueId::loudnessHeldBack), *byId(list, IssueId::loudnessHeldBack));
    }
}

TEST(DiagnoseChecks, KickChecks)
{
    lt::Analysis a = cleanMix();
    a.kickBoxiness = -2.0f;   // P50 -10.5, P75 -8, P90 -5.5
    a.kickProminence = 3.0f;  // limit min(5.5, 6); 3 is within 2 dB of it
    a.kickDecay = 0.74f;
    auto list = run(a);
    ASSERT_NE(byId(list, IssueId::muddyKick), nullptr);
    const Issue& m = *byId(list, IssueId::muddyKick);
    EXPECT_EQ(m.severity, 2);
    EXPECT_FLOAT_EQ(m.hz, 150.0f);
    EXPECT_FLOAT_EQ(m.hzHi, 350.0f);
    EXPECT_EQ(m.evidence, "In the 120 ms after each kick, 150-350 Hz sits at -2.0 dB against the kick's own 40-100 Hz; "
                          "the Deep House estimate has it at -10.5 dB typically (median) and at most -5.5 dB in nine tracks out of ten.");
    // The distance to the range its line prints (P10 to P90).
    EXPECT_EQ(m.fix, "Cut 200-300 Hz on the kick or the bass, whichever fills it (HEAR 150-350 Hz to find it), by about "
                     "3.5 dB.");
    ASSERT_NE(byId(list, IssueId::kickBassBlock), nullptr);
    const Issue& k = *byId(list, IssueId::kickBassBlock);
    EXPECT_EQ(k.severity, 2);
    EXPECT_FLOAT_EQ(k.hz, 35.0f);
    EXPECT_FLOAT_EQ(k.hzHi, 200.0f);
    EXPECT_EQ(k.evidence, "The low end drops only 3.0 dB before the next kick (the Deep House estimate: typical 5.5 to 14.5 dB), "
                          "and each kick takes 74 % of the time to the next kick to fade by 15 dB.");

    a.kickProminence = 3.6f;
    a.kickBoxiness = -3.0f;
    list = run(a);
    EXPECT_EQ(byId(list, IssueId::kickBassBlock)->severity, 1);
    EXPECT_EQ(byId(list, IssueId::muddyKick)->severity, 1);
    // A kick that never fades 15 dB before the next one says so in words,
    // not as "100 % of the beat".
    a.kickDecay = 1.0f;
    EXPECT_EQ(byId(run(a), IssueId::kickBassBlock)->evidence,
              "The low end drops only 3.6 dB before the next kick (the Deep House estimate: typical 5.5 to 14.5 dB), and each "
              "kick is still ringing (less than 15 dB down) when the next one lands.");
    a.kickDecay = 0.6f; // the kick's band falls in time: no block
    EXPECT_EQ(byId(run(a), IssueId::kickBassBlock), nullptr);

    // Hits on the beat whose 150-350 Hz stands 35 dB over their 40-100 Hz have
    // no kick body: nothing asks to cut 40 dB of box out of a kick.
    a.kickBoxiness = 35.1f;
    list = run(a);
    ASSERT_NE(byId(list, IssueId::muddyKick), nullptr);
    EXPECT_TRUE(byId(list, IssueId::muddyKick)->skipped);
    EXPECT_EQ(byId(list, IssueId::muddyKick)->evidence,
              "The hits on the beat carry almost nothing at 40-100 Hz (150-350 Hz stands 35.1 dB over it): no kick "
              "body to judge.");
}

TEST(DiagnoseChecks, OneVerdictOnTheKicksLowMids)
{
    // 150-350 Hz standing over the kick's 40-100 Hz on a mix whose low mids
    // sit under their typical range: the low mids' line asks to raise them,
    // so no line asks to cut 200-300 Hz on the kick or the bass. Low mids
    // inside their range (or above it) leave the kick's check as it was.
    struct Case
    {
        const char* name;
        float lowMids; // the whole mix's figure against a range of -1.6..+1.6 dB
        bool muddy;    // the cut is asked
    };
    const Case cases[] = {
        { "thin low mids", -3.7f, false },
        { "just under the range, as printed", -1.7f, false },
        { "at the range's edge", -1.6f, true },
        { "low mids too strong", 3.0f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        lt::Analysis a = cleanMix();
        a.kickBoxiness = -2.0f; // over the Deep House P90 of -5.5
        lt::Plan plan;
        lt::Finding f;
        f.kind = lt::Kind::lowmid;
        f.title = "Low mids";
        f.measured = f.before = c.lowMids;
        f.rangeLo = -1.6f;
        f.rangeHi = 1.6f;
        plan.findings.push_back(f);
        const auto list = run(a, kDeepHouse, plan);
        const Issue* m = byId(list, IssueId::muddyKick);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->skipped, !c.muddy) << m->evidence;
        if (!c.muddy)
        {
            EXPECT_TRUE(m->fix.isEmpty());
            EXPECT_TRUE(m->evidence.contains("under their typical range")) << m->evidence;
        }
    }
}

TEST(DiagnoseChecks, Resonances)
{
    // House's ring statistics are estimates: the threshold is 12 dB.
    lt::Analysis a = cleanMix();
    a.ringCount = 2;
    a.ringsFound = 2;
    a.rings[0] = { 1200.0f, 13.0f, 0.404f, 7.6f, 1 };
    a.rings[1] = { 440.0f, 11.0f, 0.9f, 8.0f, 0 };
    auto list = run(a, 0);
    ASSERT_EQ(countId(list, IssueId::resonance), 1);
    const Issue& r = *byId(list, IssueId::resonance);
    EXPECT_EQ(r.title, "Resonance at 1.20 kHz");
    EXPECT_EQ(r.severity, 2);
    EXPECT_FLOAT_EQ(r.hz, 1200.0f);
    EXPECT_FLOAT_EQ(r.hzHi, 0.0f);
    EXPECT_EQ(r.evidence, "Rings at 1.20 kHz (D6), there 40 % of the time, 13.0 dB above its surroundings, mostly in "
                          "the side.");
    // The cut named takes the ring level with its surroundings, at most
    // 12 dB; the ear decides where it stops.
    EXPECT_EQ(r.fix, "Find the track with HEAR and notch it there, Q about 8: a narrow cut of up to 12.0 dB (it "
                     "stands 13.0 dB over its surroundings, more than one notch should take); listen while you cut "
                     "and stop where it no longer sticks out (often 3-6 dB).");

    a.rings[0].excess = 30.0f;
    a.rings[0].side = 0;
    list = run(a, 0);
    EXPECT_EQ(byId(list, IssueId::resonance)->fix,
              "Find the track with HEAR and notch it there, Q about 8: a narrow cut of up to 12.0 dB (it stands "
              "30.0 dB over its surroundings, more than one notch should take); listen while you cut and stop where "
              "it no longer sticks out (often 3-6 dB).");
    EXPECT_TRUE(byId(list, IssueId::resonance)->evidence.endsWith(" 30.0 dB above its surroundings."));

    // A low, long, in-tune line may be the music's own note (a bass or a
    // drone): the advice asks to listen before notching it.
    struct NoteCase
    {
        float hz, presence;
        bool listenFirst;
    };
    for (const NoteCase& c : { NoteCase { 196.0f, 0.8f, true },   // G3, there most of the time
                               NoteCase { 195.0f, 0.53f, true },  // 9 cents under G3
                               NoteCase { 203.0f, 0.8f, false },  // between G3 and G#3
                               NoteCase { 196.0f, 0.4f, false },  // there in under half the loud parts
                               NoteCase { 880.0f, 0.9f, false } }) // A5: above the bass and drones
    {
        lt::Analysis n = cleanMix();
        n.ringCount = n.ringsFound = 1;
        n.rings[0] = { c.hz, 16.4f, c.presence, 10.0f, 0 };
        const auto issues = run(n, 0);
        const Issue* ring = byId(issues, IssueId::resonance);
        ASSERT_NE(ring, nullptr) << c.hz;
        EXPECT_EQ(ring->fix.startsWith("Listen first: it may be a note of the music (the bass or a drone) rather than a "
                                       "resonance; if it is, leave it. Find the track with HEAR and notch it there, "
                                       "Q about 10: a narrow cut of up to 12.0 dB"),
                  c.listenFirst)
            << c.hz << " " << ring->fix;
        EXPECT_TRUE(ring->fix.contains("Q about 10: a narrow cut of up to 12.0 dB (it stands 16.4 dB")) << c.hz;
    }

    // Deep House's measured P90 of 12.96 dB raises the threshold.
    a.rings[0].excess = 12.9f;
    EXPECT_EQ(countId(run(a, kDeepHouse), IssueId::resonance), 0);
    EXPECT_EQ(countId(run(a, 0), IssueId::resonance), 1);
    // Rings past the stored count are not read.
    a.ringCount = 0;
    EXPECT_EQ(countId(run(a, 0), IssueId::resonance), 0);
}

TEST(DiagnoseChecks, ManyResonances)
{
    lt::Analysis a = cleanMix();
    a.ringsFound = 6;
    EXPECT_EQ(byId(run(a), IssueId::manyResonances), nullptr);
    a.ringsFound = 7;
    const auto list = run(a);
    ASSERT_NE(byId(list, IssueId::manyResonances), nullptr);
    EXPECT_EQ(byId(list, IssueId::manyResonances)->severity, 1);
    EXPECT_EQ(byId(list, IssueId::manyResonances)->evidence,
              "7 narrow rings found (released Deep House: 2 or fewer for nine in ten); REPAIR takes the six strongest.");
}

TEST(DiagnoseChecks, StereoBass)
{
    lt::Analysis a = cleanMix();
    a.sideOverMid[2] = -80.0f;
    for (int b = 3; b <= 8; ++b)
        a.sideOverMid[b] = -70.0f;
    EXPECT_EQ(byId(run(a), IssueId::stereoBass), nullptr);

    // A bass whose side stays 8 dB or more under its mid is no stereo bass,
    // however wide the genre's released tracks usually are: -12 dB (past the
    // Deep House P75 of -13.5 dB, and its P90 of -10.5 dB) is a normal stereo
    // mix, and at -8 dB the bass does not yet move.
    for (const float side : { -13.5f, -12.0f, -10.0f, -8.0f })
    {
        a.sideOverMid[5] = side;
        EXPECT_EQ(byId(run(a), IssueId::stereoBass), nullptr) << side;
    }
    a.sideOverMid[5] = -6.0f;
    auto list = run(a);
    ASSERT_NE(byId(list, IssueId::stereoBass), nullptr);
    const Issue& i = *byId(list, IssueId::stereoBass);
    EXPECT_EQ(i.severity, 1);
    // Its place is the bands it was judged on: 31.5 to 125 Hz, all carrying the low end here.
    EXPECT_FLOAT_EQ(i.hz, 31.5f);
    EXPECT_FLOAT_EQ(i.hzHi, 125.0f);
    // What the side does, with the loss in mono of that band: the mono sum of
    // a mid M and a side S of -6 dB keeps M of M + S, 1.0 dB under it.
    EXPECT_EQ(i.evidence, "Side -6.0 dB against the mid at 63 Hz over the loud parts: the bass moves between the "
                          "speakers and loses 1.0 dB in mono there (a steady bass keeps its side under -8.0 dB; the "
                          "Deep House estimate: typical -22.0 to -13.5 dB).");
    // The first of equal bands keeps the place; 4 dB past the edge it is strong.
    a.sideOverMid[2] = -3.0f;
    a.sideOverMid[3] = -3.0f;
    list = run(a);
    EXPECT_EQ(byId(list, IssueId::stereoBass)->severity, 2);
    EXPECT_TRUE(byId(list, IssueId::stereoBass)->evidence.startsWith("Side -3.0 dB against the mid at 32 Hz over "));
    // More side than mid: 4.1 dB lost in mono (10 log10(1 + 10^0.2)), more
    // than a wide part loses; from 4.6 dB on (the loss of a part at a
    // correlation of -0.3) the bass cancels in mono: 5.5 dB at +4 dB.
    a.sideOverMid[3] = 2.0f;
    list = run(a);
    EXPECT_TRUE(byId(list, IssueId::stereoBass)->evidence.startsWith(
        "Side 2.0 dB against the mid at 40 Hz over the loud parts: more side than mid: the bass moves between the "
        "speakers and loses 4.1 dB in mono there ("))
        << byId(list, IssueId::stereoBass)->evidence;
    a.sideOverMid[3] = 4.0f;
    list = run(a);
    EXPECT_TRUE(byId(list, IssueId::stereoBass)->evidence.startsWith(
        "Side 4.0 dB against the mid at 40 Hz over the loud parts: more side than mid: the bass cancels in mono, "
        "5.5 dB under its stereo level there ("))
        << byId(list, IssueId::stereoBass)->evidence;
    // An estimated genre starts at -8 dB too.
    a = cleanMix();
    a.sideOverMid[4] = -7.5f;
    list = run(a, 0);
    ASSERT_NE(byId(list, IssueId::stereoBass), nullptr);
    EXPECT_TRUE(byId(list, IssueId::stereoBass)->evidence.contains(
        "(a steady bass keeps its side under -8.0 dB; the House estimate: typical -23.0 to -14.0 dB)"));
    // A genre whose released tracks carry wider low ends starts at their P90.
    const float ambient = lt::kStandards[7].pct(lt::StandardMetric::bassSide)[4];
    ASSERT_GT(ambient, lt::kBassSideMovesDb);
    a.sideOverMid[4] = ambient - 0.5f;
    EXPECT_EQ(byId(run(a, 7), IssueId::stereoBass), nullptr);
    a.sideOverMid[4] = ambient + 0.5f;
    EXPECT_NE(byId(run(a, 7), IssueId::stereoBass), nullptr);

    // Side on bands far under the low end's level (an ambient track whose low
    // end sits at 125 Hz, with wide noise 25 dB and more under it) is not
    // bass: judged where the low end lives, and placed there.
    a = cleanMix();
    for (int b = 2; b <= 8; ++b)
        a.sideOverMid[b] = -2.0f;
    for (int b = 2; b <= 7; ++b)
        a.bandLevel[b] = a.bandLevel[8] - 25.0f;
    a.sideOverMid[8] = -40.0f;
    EXPECT_EQ(byId(run(a), IssueId::stereoBass), nullptr);
    a.sideOverMid[8] = -5.5f;
    list = run(a);
    ASSERT_NE(byId(list, IssueId::stereoBass), nullptr);
    EXPECT_TRUE(byId(list, IssueId::stereoBass)->evidence.startsWith("Side -5.5 dB against the mid at 125 Hz over "));
    EXPECT_FLOAT_EQ(byId(list, IssueId::stereoBass)->hz, 125.0f);
}

// How long the bass's side stands over the edge at the band its figure
// names, from the insight's loud seconds: the quiet ones do not count.
TEST(DiagnoseChecks, StereoBassSaysHowMuchOfTheLoudPartsMoves)
{
    lt::Analysis a = cleanMix();
    a.sideOverMid[5] = -3.0f;
    lt::Insight in;
    in.valid = true;
    lt::InsightSecond s;
    s.level = -20.0f;
    for (auto& part : s.bandLevels)
        std::fill(std::begin(part), std::end(part), -60.0f);
    for (int b = 2; b <= 8; ++b)
    {
        s.bandLevels[lt::centreHeldPart][b] = -20.0f;
        s.bandLevels[lt::sideHeldPart][b] = -30.0f; // 10 dB under the mid
    }
    s.cellClass = static_cast<std::uint8_t>(lt::CellClass::loud);
    in.seconds.assign(20, s);
    for (int t = 0; t < 5; ++t) // a quarter of the loud seconds: side 2 dB under the mid
        for (int b = 2; b <= 8; ++b)
            in.seconds[static_cast<size_t>(t)].bandLevels[lt::sideHeldPart][b] = -22.0f;
    for (int t = 20; t < 30; ++t) // quiet seconds with all side are not the loud parts
    {
        lt::InsightSecond q = in.seconds[0];
        q.cellClass = static_cast<std::uint8_t>(lt::CellClass::quiet);
        in.seconds.push_back(q);
    }
    const auto list = lt::diagnose(a, in, genre(kDeepHouse), lt::Plan {});
    ASSERT_NE(byId(list, IssueId::stereoBass), nullptr);
    EXPECT_TRUE(byId(list, IssueId::stereoBass)->evidence.startsWith(
        "Side -3.0 dB against the mid at 63 Hz over the loud parts (over -8.0 dB in 25 % of the loud seconds): "))
        << byId(list, IssueId::stereoBass)->evidence;
}

TEST(DiagnoseChecks, MonoLossAndPhase)
{
    lt::Analysis a = cleanMix();
    a.bandCorrelation[14] = 0.0f;
    EXPECT_EQ(byId(run(a), IssueId::monoLoss), nullptr);
    // Under 0 by less than the hundredth it prints to: "-0.00" cancels nothing.
    a.bandCorrelation[14] = -0.004f;
    EXPECT_EQ(byId(run(a), IssueId::monoLoss), nullptr);

    // A band whose sides are merely unrelated (a correlation about 0, a
    // little under it, even -0.29) loses 3 dB in mono as any wide part does:
    // it does not cancel, and nothing says it does.
    for (const float c : { -0.01f, -0.1f, -0.29f })
    {
        a.bandCorrelation[14] = c;
        a.sideOverMid[14] = 10.0f * std::log10((1.0f - c) / (1.0f + c));
        EXPECT_EQ(byId(run(a), IssueId::monoLoss), nullptr) << c;
    }

    // Working against each other, its sides cancel: at -0.45 (side 4.2 dB
    // over the mid) the band's mono sum keeps 1 of 1 + 10^0.42, 5.6 dB under,
    // more than the 4.6 dB a region out of phase loses at least.
    a.bandCorrelation[14] = -0.45f;
    a.sideOverMid[14] = 4.2f;
    auto list = run(a);
    ASSERT_NE(byId(list, IssueId::monoLoss), nullptr);
    const Issue& i = *byId(list, IssueId::monoLoss);
    EXPECT_EQ(i.severity, 1);
    EXPECT_FLOAT_EQ(i.hz, 500.0f / 1.26f);
    EXPECT_FLOAT_EQ(i.hzHi, 500.0f * 1.26f);
    // The mix loses 0.20 LU in mono, inside its limit of 0.4: that is no
    // problem to list; the band out of phase is, and the line is about it.
    EXPECT_EQ(i.title, "Out of phase around 500 Hz");
    EXPECT_EQ(i.evidence, "Out of phase around 500 Hz (correlation -0.45 over the loud parts: that band loses 5.6 dB "
                          "in mono): left and right work against each other there, where a merely wide part loses "
                          "3.0 dB at most.");
    EXPECT_EQ(i.fix, "Check the wideners and stereo effects around 500 Hz; flip or narrow the one that cancels.");
    // Past its limit as well, the loss leads.
    a.monoLoss = 1.75f;
    list = run(a);
    EXPECT_EQ(byId(list, IssueId::monoLoss)->title, "Loses level in mono");
    EXPECT_EQ(byId(list, IssueId::monoLoss)->evidence,
              "1.75 LU quieter in mono (the Deep House estimate: up to 0.4); out of phase around 500 Hz "
              "(correlation -0.45 over the loud parts: that band loses 5.6 dB in mono).");

    // A band the track does not carry (over a codec's cut) is never out of
    // phase: its correlation is the noise's.
    a = cleanMix();
    a.bandLevel[30] = -200.0f;
    a.bandCorrelation[30] = -0.4f;
    a.sideOverMid[30] = 3.7f;
    EXPECT_EQ(byId(run(a), IssueId::monoLoss), nullptr);

    // Over the 1.5 LU floor without a band out of phase.
    a = cleanMix();
    a.monoLoss = 1.5f;
    EXPECT_EQ(byId(run(a), IssueId::monoLoss), nullptr);
    a.monoLoss = 1.75f;
    list = run(a);
    ASSERT_NE(byId(list, IssueId::monoLoss), nullptr);
    EXPECT_EQ(byId(list, IssueId::monoLoss)->severity, 2);
    EXPECT_FLOAT_EQ(byId(list, IssueId::monoLoss)->hz, 0.0f);
    EXPECT_EQ(byId(list, IssueId::monoLoss)->evidence, "1.75 LU quieter in mono (the Deep House estimate: up to 0.4).");
    EXPECT_EQ(byId(list, IssueId::monoLoss)->fix, "Narrow the widest tracks or effects; listen with MONO.");
}

TEST(DiagnoseChecks, BalanceAndDc)
{
    struct Case
    {
        float balance;
        int severity; // -1: no issue
        const char* evidence;
    };
    const Case cases[] = {
        { 1.0f, -1, "" },
        { -1.0f, -1, "" },
        { -1.5f, 1, "Right is 1.5 dB louder over the loud parts." },
        { 2.0f, 1, "Left is 2.0 dB louder over the loud parts." },
        { 2.01f, 2, "Left is 2.0 dB louder over the loud parts." },
    };
    for (const auto& c : cases)
    {
        lt::Analysis a = cleanMix();
        a.balance = c.balance;
        const auto list = run(a);
        const Issue* i = byId(list, IssueId::lopsided);
        if (c.severity < 0)
        {
            EXPECT_EQ(i, nullptr) << c.balance;
            continue;
        }
        ASSERT_NE(i, nullptr) << c.balance;
        EXPECT_EQ(i->severity, c.severity);
        EXPECT_EQ(i->title, "Lopsided");
        EXPECT_EQ(i->evidence, c.evidence);
    }

    lt::Analysis a = cleanMix();
    a.dcLeft = -50.0f;
    EXPECT_EQ(byId(run(a), IssueId::dcOffset), nullptr);
    a.dcRight = -43.2167f; // as measured: a level prints with one decimal, as every level does
    const auto list = run(a);
    ASSERT_NE(byId(list, IssueId::dcOffset), nullptr);
    EXPECT_EQ(byId(list, IssueId::dcOffset)->severity, 1);
    EXPECT_EQ(byId(list, IssueId::dcOffset)->evidence, "Mean level -43.2 dBFS on the right channel.");
}

TEST(DiagnoseChecks, StrayPeaks)
{
    lt::Analysis a = cleanMix();
    a.strayPeakCount = 1;
    a.strayPeaks[0] = { 12.0f, 6.0f };
    auto list = run(a);
    ASSERT_NE(byId(list, IssueId::strayPeaks), nullptr);
    EXPECT_EQ(byId(list, IssueId::strayPeaks)->title, "Stray peak");
    EXPECT_EQ(byId(list, IssueId::strayPeaks)->severity, 2);
    EXPECT_FLOAT_EQ(byId(list, IssueId::strayPeaks)->time, 12.0f);
    EXPECT_EQ(byId(list, IssueId::strayPeaks)->fix, "Lower that one hit (or put a clip-gain dip on it): a single peak "
                                                    "costs the whole track loudness at the limiter.");

    a.strayPeakCount = 3;
    a.strayPeaks[0] = { 65.0f, 5.96f };
    a.strayPeaks[1] = { 130.0f, 5.1f };
    a.strayPeaks[2] = { 210.0f, 4.4f };
    a.strayPeaks[3] = { 250.0f, 4.0f }; // past the count
    list = run(a);
    const Issue& i = *byId(list, IssueId::strayPeaks);
    EXPECT_EQ(i.title, "Stray peaks");
    EXPECT_EQ(i.severity, 1);
    EXPECT_FLOAT_EQ(i.time, 65.0f);
    EXPECT_EQ(i.evidence, "3 hits peak above the level the track's loudest moments reach (its top 1 % of peaks): 1:05 "
                          "by 6.0 dB, 2:10 by 5.1 dB, 3:30 by 4.4 dB.");
    a.strayPeaks[0].db = 7.2f;
    EXPECT_EQ(byId(run(a), IssueId::strayPeaks)->evidence,
              "3 hits peak above the level the track's loudest moments reach (its top 1 % of peaks): 1:05 by 7.2 dB, "
              "2:10 by 5.1 dB, 3:30 by 4.4 dB.");
}

TEST(DiagnoseChecks, LoudnessHeldBack)
{
    lt::Plan plan;
    plan.heldBack = true;
    plan.landedLufs = -10.44f;
    plan.targetLufs = -8.0f;

    struct Case
    {
        const char* name;
        void (*set)(lt::Analysis&);
        const char* fix;
    };
    // Without a fault the mix can take out, the cause is in the mix's own
    // figures: the crest where it stands over what masters keep after their
    // limiting, else how much of the track is loud (a crest inside that
    // range is no fault); the kick is named only when one was found.
    const char* crest = "No single fault costs the headroom, and the peaks are no fault either: they stand 12.0 dB "
                        "over the loudness, inside what masters keep (released Deep House masters, after limiting: "
                        "typical 10.7 to 14.8 dB), but 70 % of the track is loud, so more loudness means limiting every hit "
                        "there, past what the style allows. Softer transients or fewer layers in the loud parts buy "
                        "loudness";
    const Case cases[] = {
        { "a crest over what masters keep",
          [](lt::Analysis& a) {
              a.loudShare = 0.7f;
              a.plr = 16.0f;
          },
          "No single fault costs the headroom; the peaks do: they stand 16.0 dB over the loudness (released "
          "Deep House masters, after limiting: typical 10.7 to 14.8 dB) and 70 % of the track is loud, so more loudness means "
          "limiting every hit there. Softer transients or fewer layers in the loud parts buy loudness; so does a "
          "little more space between kick and bass." },
        { "none", [](lt::Analysis& a) { a.loudShare = 0.7f; }, "" },
        { "none, no steady kick", [](lt::Analysis& a) { a.loudShare = 0.7f; a.kickValid = false; }, "" },
        // Overs and a limited mix bus have taken peaks off already: undoing
        // them gives the peaks back, so neither is a cause.
        { "overs and a limited mix are no culprits",
          [](lt::Analysis& a) {
              a.loudShare = 0.7f;
              a.truePeak = 0.2f;
              a.psrLow = 5.0f;
          },
          "" },
        { "stray peaks, and overs that are no culprit",
          [](lt::Analysis& a) {
              a.truePeak = 0.2f;
              a.strayPeakCount = 2;
              a.strayPeaks[0] = { 3.0f, 5.0f };
              a.strayPeaks[1] = { 9.0f, 4.0f };
          },
          "What costs the headroom: stray peaks (above). Fixing it in the mix buys that loudness back." },
        { "a skipped clip check does not count",
          [](lt::Analysis& a) {
              a.lossy = true;
              a.truePeak = 0.2f;
              a.strayPeakCount = 2;
              a.strayPeaks[0] = { 3.0f, 5.0f };
              a.strayPeaks[1] = { 9.0f, 4.0f };
          },
          "What costs the headroom: stray peaks (above). Fixing it in the mix buys that loudness back." },
        { "two rings name one title once, units keep their case",
          [](lt::Analysis& a) {
              a.ringCount = 2;
              a.rings[0] = { 1200.0f, 20.0f, 0.5f, 8.0f, 0 };
              a.rings[1] = { 1200.0f, 19.0f, 0.5f, 8.0f, 0 };
          },
          "What costs the headroom: resonance at 1.20 kHz (above). Fixing it in the mix buys that loudness back." },
        { "at most two, in culprit order",
          [](lt::Analysis& a) {
              a.ringCount = 1;
              a.rings[0] = { 1200.0f, 20.0f, 0.5f, 8.0f, 0 };
              a.plr = 6.0f;
              a.regionLevel[1] = 14.0f;
          },
          "What costs the headroom: too much bass and resonance at 1.20 kHz (above). Fixing them in the mix buys that "
          "loudness back." },
        { "a partial hearing: skipped checks and the whole-track notice after it",
          [](lt::Analysis& a) {
              a.whole = false;
              a.duration = 45.0f;
              a.ringCount = 1;
              a.rings[0] = { 1200.0f, 20.0f, 0.5f, 8.0f, 0 };
          },
          "What costs the headroom: resonance at 1.20 kHz (above). Fixing it in the mix buys that loudness back." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        lt::Analysis a = cleanMix();
        c.set(a);
        const auto list = run(a, kDeepHouse, plan);
        // A landing known only after the diagnosis (a verification) is stated
        // as the diagnosis states it, in its place, and taken out again.
        lt::Plan reached = plan;
        reached.heldBack = false;
        auto restated = run(a, kDeepHouse, reached);
        lt::restateLoudnessHeldBack(restated, plan, a, lt::Insight {}, genre(kDeepHouse));
        EXPECT_EQ(restated, list);
        lt::restateLoudnessHeldBack(restated, reached, a, lt::Insight {}, genre(kDeepHouse));
        EXPECT_EQ(restated, run(a, kDeepHouse, reached));
        ASSERT_NE(byId(list, IssueId::loudnessHeldBack), nullptr);
        const Issue& i = *byId(list, IssueId::loudnessHeldBack);
        EXPECT_EQ(i.severity, 1);
        EXPECT_EQ(i.evidence, "HOLD QUALITY stopped at -10.4 LUFS, 2.4 LU under the target (-8.0): more would take more "
                              "limiting than the style allows.");
        if (*c.fix != 0)
            EXPECT_EQ(i.fix, c.fix);
        else if (a.kickValid)
            EXPECT_EQ(i.fix, juce::String(crest) + "; so does a little more space between kick and bass.");
        else // no kick: the peaks, not the hits
            EXPECT_EQ(i.fix, juce::String(crest).replace("limiting every hit", "limiting every peak") + ".");
    }
    plan.heldBack = false;
    EXPECT_TRUE(run(cleanMix(), kDeepHouse, plan).empty());
}
