// The guide on hand-made findings, issues, problem reports and insights: the
// frame (counts, headline, order, module status lines, number and band
// texts), the lines from findings, and the lines from problems and issues.

#include "explain/Diagnose.h"
#include "explain/Guide.h"
#include "solver/SolveStages.h"
#include "text/Quantities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <map>

namespace
{
using lt::Finding;
using lt::GuideItem;
using lt::Issue;
using lt::IssueId;
using lt::Kind;
using lt::Problem;
namespace GS = lt::GuideState;
namespace GG = lt::GuideGroup;
namespace GC = lt::GuideCount;
namespace PK = lt::ProblemKind;

// The exact bytes of a text, for the non-ASCII separators.
std::string bytes(const juce::String& s)
{
    return s.toStdString();
}

const std::string kArrow = " \xE2\x86\x92 "; // " → "
const std::string kDot = " \xC2\xB7 ";       // " · "

Finding finding(Kind kind, int mod, float applied, const char* did = "did it")
{
    Finding f;
    f.kind = kind;
    f.mod = mod;
    f.applied = applied;
    f.did = did;
    f.why = "Why the solver moved.";
    f.unit = "dB";
    f.title = "Own title";
    return f;
}

// Measured on the whole track: the reason's figure is the mix's before value.
Finding measuredFinding(Kind kind, int mod, float applied, float before, float after, float lo, float hi)
{
    Finding f = finding(kind, mod, applied);
    f.measured = before;
    f.before = before;
    f.after = after;
    f.hasBefore = f.hasAfter = true;
    f.rangeLo = lo;
    f.rangeHi = hi;
    return f;
}

Finding loudnessFinding(bool capped)
{
    Finding f = finding(Kind::loudness, 7, 6.0f, "GAIN +6.0 dB");
    f.capped = capped;
    f.why = "Loud enough.";
    f.unit = "LUFS";
    return f;
}

Problem problem(int kind, float lo, float hi, const char* title = "A problem")
{
    Problem p;
    p.kind = kind;
    p.row = 1;
    p.severity = 2;
    p.sure = 0.8f;
    p.loHz = lo;
    p.hiHz = hi;
    p.title = title;
    p.where = "the drop (1:04-1:36)";
    p.evidence = "Heard over time.";
    p.why = "It matters.";
    p.fix = "Do this in the mix.";
    p.moduleLine = "SCULPTOR can ease it.";
    p.canFix = true;
    p.action = "APPLY";
    p.spans.push_back({ 64.0f, 96.0f });
    return p;
}

// The Stereo's width of the highs (3.15 to 12.5 kHz) at 85 %, measured as
// the mean correlation of those bands.
Finding narrowedHighs(float before, float after)
{
    Finding f = measuredFinding(Kind::width, 5, 85.0f, before, after, 0.0f, 1.0f);
    f.unit = "";
    f.hz = 3150.0f;
    f.hzHi = 12500.0f;
    return f;
}

// A region out of phase, found on its correlation over the stretches where
// it cancels: here the whole of the rig's few seconds (no stretches).
Problem outOfPhase(float lo, float hi, const char* title, float measured)
{
    Problem p = problem(PK::phase, lo, hi, title);
    p.spans.clear();
    p.measured = measured;
    p.edge = lt::kAntiPhase;
    p.high = false;
    p.typicalLo = lt::kAntiPhase;
    p.typicalHi = 1.0f;
    return p;
}

Issue issue(IssueId id, int severity, const char* title)
{
    Issue i;
    i.id = id;
    i.severity = severity;
    i.title = title;
    i.evidence = "Issue evidence.";
    i.fix = "Issue fix.";
    return i;
}

lt::Insight insightWith(int metric, float value)
{
    lt::Insight in;
    in.valid = true;
    in.metric[metric] = value;
    in.measured[metric] = true;
    return in;
}

// An input that owns its sources.
struct Rig
{
    std::vector<Finding> findings;
    std::vector<Issue> issues;
    lt::ProblemReport mix;
    lt::ProblemReport master;
    lt::Insight masterInsight;
    lt::Insight mixInsight;
    lt::Analysis analysis;
    lt::AllP params;
    juce::String why[lt::kNumModules];
    std::map<int, juce::String> notes;
    lt::GuideInput in;

    Rig()
    {
        mix.valid = true;
        in.settings.genre = 1;
        // The chain plays every module its findings name, unless a test switches one.
        std::fill(std::begin(params.on), std::end(params.on), true);
    }

    // Master data: a valid master report and insight.
    void withMaster()
    {
        master.valid = true;
        masterInsight.valid = true;
        in.masterProblems = &master;
        in.masterInsight = &masterInsight;
    }

    lt::Guide build()
    {
        in.findings = &findings;
        in.issues = &issues;
        in.mixProblems = &mix;
        if (mixInsight.valid)
            in.mixInsight = &mixInsight;
        if (analysis.valid)
            in.analysis = &analysis;
        in.params = &params;
        in.moduleWhy = why;
        in.selfNotes = &notes;
        return lt::buildGuide(in);
    }
};

const GuideItem* lineOf(const lt::Guide& g, const juce::String& title)
{
    for (const auto& item : g.items)
        if (item.title == title)
            return &item;
    return nullptr;
}

const GuideItem* findingLine(const lt::Guide& g, int index)
{
    for (const auto& item : g.items)
        if (item.findingIndex == index)
            return &item;
    return nullptr;
}

} // namespace

//==============================================================================
// The frame.

TEST(Guide, NoSourcesAtAll)
{
    const lt::Guide g = lt::buildGuide({});
    EXPECT_TRUE(g.items.empty());
    for (int c : g.counts)
        EXPECT_EQ(c, 0);
    EXPECT_EQ(g.headline, "Nothing in this mix stands outside the typical ranges of the House estimate.");
    EXPECT_TRUE(g.fine.isEmpty());
    EXPECT_TRUE(g.notJudged.isEmpty());
    const char* rules[lt::kNumModules] = {
        "Used when a narrow ring stands 7 dB over its surroundings through the loud parts: one dynamic cut per ring, "
        "working only while it sounds.",
        "Used when a region of the balance leaves the typical zone of the genre's balance: broad moves, 2 dB at "
        "most.",
        "Used for the worst problem that comes and goes (mud in a breakdown, a harsh lead) when Lumentrace is sure of "
        "it; others are offered.",
        "Used for PUNCHY and DENSE masters (low-end glue) and for spiky tops in DENSE or with TAME HARSHNESS.",
        "Colour from the style: WARM, PUNCHY and DENSE add some, level-matched; CLEAN adds none.",
        "Used when the bass has stereo content (mono below a point) or the mids and highs are out of phase.",
        "Used for loud targets (-11.5 LUFS and louder) in WARM, PUNCHY and DENSE: it shaves the drum peaks first.",
        "Always on: it sets the loudness and holds the true peaks under the ceiling.",
        "Yours: switch it on for a 16-bit export.",
    };
    for (int k = 0; k < lt::kNumModules; ++k)
    {
        EXPECT_FALSE(g.modules[k].on);
        EXPECT_EQ(g.modules[k].line, juce::String("Off. ") + rules[k]) << k;
    }
}

TEST(Guide, GenreNameIsClamped)
{
    lt::GuideInput in;
    in.settings.genre = -1;
    EXPECT_EQ(lt::buildGuide(in).headline,
              "Nothing in this mix stands outside the typical ranges of the House estimate.");
    in.settings.genre = 12;
    EXPECT_EQ(lt::buildGuide(in).headline,
              "Nothing in this mix stands outside the typical ranges of the Breaks / Electro estimate.");
}

TEST(Guide, CountsAndHeadline)
{
    {
        Rig r;
        r.issues.push_back(issue(IssueId::lopsided, 1, "Lopsided"));
        const auto g = r.build();
        EXPECT_EQ(g.headline, "Found 1 issue in the mix. 1 needs the mix.");
        EXPECT_EQ(g.counts[GC::found], 1);
        EXPECT_EQ(g.counts[GC::yourMix], 1);
    }
    {
        Rig r;
        r.issues.push_back(issue(IssueId::lopsided, 1, "Lopsided"));
        r.issues.push_back(issue(IssueId::dcOffset, 1, "DC offset"));
        EXPECT_EQ(r.build().headline, "Found 2 issues in the mix. 2 need the mix.");
    }
    {
        // Two fixed finding lines, one problem being checked, one issue for the mix.
        Rig r;
        r.findings.push_back(measuredFinding(Kind::lowmid, 1, -1.5f, 4.0f, 3.0f, 0.0f, 3.5f));
        r.findings.push_back(measuredFinding(Kind::top, 1, -1.0f, 2.0f, 0.5f, 0.0f, 1.0f));
        r.mix.problems.push_back(problem(PK::leadMasked, 800.0f, 2000.0f));
        r.in.masterPending = true;
        r.issues.push_back(issue(IssueId::lopsided, 2, "Lopsided"));
        const auto g = r.build();
        EXPECT_EQ(g.headline, "Found 4 issues in the mix. The master fixed 2, 1 being checked, 1 needs the mix.");
        const int want[GC::count] = { 4, 2, 0, 1, 0, 0, 0, 1 };
        for (int k = 0; k < GC::count; ++k)
            EXPECT_EQ(g.counts[k], want[k]) << k;
    }
    {
        // Improved and available parts, and the style count.
        Rig r;
        r.findings.push_back(measuredFinding(Kind::top, 1, -1.0f, 3.0f, 2.0f, 0.0f, 1.0f));
        r.findings.back().capped = true;
        r.findings.push_back(finding(Kind::glue, 3, 1.0f));
        r.mix.problems.push_back(problem(PK::leadMasked, 800.0f, 2000.0f));
        const auto g = r.build();
        EXPECT_EQ(g.headline, "Found 2 issues in the mix. Improved 1, 1 more can be applied with one click.");
        EXPECT_EQ(g.counts[GC::style], 1);
    }
}

TEST(Guide, LoudnessAndGenreLinesAreNotCounted)
{
    Rig r;
    r.findings.push_back(loudnessFinding(true));
    Problem genre = problem(PK::genre, 0.0f, 0.0f, "Closer to Minimal");
    genre.spans.clear();
    r.mix.problems.push_back(genre);
    const auto g = r.build();
    ASSERT_EQ(g.items.size(), 2u);
    EXPECT_EQ(g.items[0].state, GS::partly);
    EXPECT_EQ(g.items[0].group, GG::styleAndLoudness);
    EXPECT_EQ(g.items[1].state, GS::available);
    EXPECT_EQ(g.items[1].group, GG::available);
    for (int c : g.counts)
        EXPECT_EQ(c, 0);
    EXPECT_EQ(g.headline, "Nothing in this mix stands outside the typical ranges of the Deep House estimate.");
}

TEST(Guide, ModuleStatusLines)
{
    Rig r;
    r.analysis.valid = true;
    r.why[0] = "On: one cut per ring.";       // switched off by the user
    r.why[1] = "Off: the balance is inside."; // switched on by the user
    r.why[3] = "Off";                         // switched on, no reason given
    r.why[4] = "On: some colour.";            // as the plan had it
    r.why[5] = "";                            // no line
    r.why[7] = "Always on: it sets the loudness.";
    r.params.on[0] = false;
    r.params.on[1] = true;
    r.params.on[2] = false;
    r.params.on[3] = true;
    r.params.on[4] = true;
    r.params.on[5] = true;
    r.params.on[6] = false;
    r.params.on[7] = true;
    r.params.on[8] = false;
    r.mix.problems.push_back(problem(PK::mud, 200.0f, 500.0f));
    r.mix.problems.push_back(problem(PK::harsh, 2000.0f, 5000.0f));
    Problem genre = problem(PK::genre, 0.0f, 0.0f);
    r.mix.problems.push_back(genre);
    auto g = r.build();
    EXPECT_EQ(g.modules[0].line, "Off: switched off by you. Lumentrace had it on for this track.");
    EXPECT_EQ(g.modules[1].line, "On: switched on by you. Lumentrace had it off: the balance is inside.");
    EXPECT_EQ(g.modules[3].line, "On: switched on by you. Lumentrace had it off: ");
    EXPECT_EQ(g.modules[4].line, "On: some colour.");
    EXPECT_EQ(g.modules[5].line, "On.");
    EXPECT_EQ(g.modules[6].line, "Off.");
    EXPECT_EQ(g.modules[7].line, "Always on: it sets the loudness.");
    EXPECT_TRUE(g.modules[7].on);
    EXPECT_EQ(g.modules[8].line,
              "Off: export 24-bit or 32-bit float. For a 16-bit file, switch it on (PRESETS > 16-bit WAV on the DITHER page).");
    EXPECT_EQ(g.modules[2].line, "Off: no problem over time was clear enough to apply without you; 2 can be applied "
                                 "with one click (AVAILABLE).");

    r.params.on[8] = true;
    r.params.on[2] = true;
    g = r.build();
    EXPECT_EQ(g.modules[8].line, "On: for a 16-bit export, dithered once here (leave your DAW's export dither off).");
    EXPECT_EQ(g.modules[2].line,
              "On: set by you (or a preset). Lumentrace keeps SCULPTOR as you set it and renders through it.");
    r.in.fixApplied = true;
    r.in.fixAuto = true;
    r.in.fixTitle = "Muddy low mids";
    r.in.fixKind = PK::mud;
    EXPECT_EQ(r.build().modules[2].line,
              "On: set by Lumentrace for \"Muddy low mids\", the problem over time it was surest it could ease. Undo it "
              "from its line or SCULPTOR's PRESETS.");
    r.in.fixAuto = false;
    EXPECT_EQ(r.build().modules[2].line, "On: the fix for \"Muddy low mids\", applied from its line.");
    // Without a measured mix the plan's lines are not used.
    r.analysis.valid = false;
    g = r.build();
    EXPECT_EQ(g.modules[2].line, "On: the fix for \"Muddy low mids\", applied from its line.");
    EXPECT_TRUE(g.modules[0].line.startsWith("Off. Used when a narrow ring"));
    EXPECT_TRUE(g.modules[1].line.startsWith("On. Used when a region"));
    // While a new mix is on its way, the fix in force is the mix's before:
    // one Lumentrace set is set again (or switched off) once this mix is
    // measured, one the user applied stays.
    r.in.mixArriving = true;
    EXPECT_EQ(r.build().modules[2].line, "On: the fix for \"Muddy low mids\" in the mix before this one, applied from "
                                         "its line. It stays as it is.");
    r.in.fixAuto = true;
    EXPECT_EQ(r.build().modules[2].line, "On: set by Lumentrace for \"Muddy low mids\" in the mix before this one. "
                                         "Once this mix is measured, Lumentrace sets it again for this one, or "
                                         "switches it off.");
    r.in.fixAuto = false;
    r.in.mixArriving = false;

    r.analysis.valid = true;
    r.params.on[2] = false;
    r.mix.problems.clear();
    EXPECT_EQ(r.build().modules[2].line, "Off: no problem over time needs it. It eases problems that come and go (mud "
                                         "in a breakdown, a harsh lead) that one EQ setting cannot.");
}

TEST(Guide, NumberTexts)
{
    struct Case
    {
        float x;
        const char* unit;
        const char* text;
    };
    const Case cases[] = {
        { 0.049f, "dB", "0.0 dB" },  { 0.04f, "dB", "0.0 dB" },   { -0.04f, "dB", "0.0 dB" },
        { 0.06f, "dB", "+0.1 dB" },  { -2.0f, "dB", "-2.0 dB" },  { -9.0f, "LUFS", "-9.0 LUFS" },
        { 1.26f, "LU", "1.3 LU" },   { -1.0f, "dBTP", "-1.0 dBTP" }, { 440.0f, "Hz", "440 Hz" },
        { 2500.0f, "Hz", "2.50 kHz" }, { 0.35f, "", "0.35" },     { -0.5f, "", "-0.50" },
        { 50.0f, "%", "50.0 %" },    { 3.0f, "db", "3.0 db" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(lt::guideNumber(c.x, c.unit), c.text) << c.x << " " << c.unit;
}

TEST(Guide, IssueLinesWhere)
{
    struct Case
    {
        float hz, hzHi, time;
        std::string where;
    };
    const Case cases[] = {
        { 100.0f, 105.0f, -1.0f, "100 Hz" },
        { 100.0f, 106.0f, -1.0f, "100-106 Hz" },
        { 0.0f, 500.0f, -1.0f, "" },
        { 0.0f, 0.0f, 0.0f, "at 0:00" },
        { 200.0f, 500.0f, 65.0f, "200-500 Hz" + kDot + "at 1:05" },
    };
    for (const auto& c : cases)
    {
        Rig r;
        Issue i = issue(IssueId::lopsided, 1, "Lopsided");
        i.hz = c.hz;
        i.hzHi = c.hzHi;
        i.time = c.time;
        r.issues.push_back(i);
        const auto g = r.build();
        ASSERT_EQ(g.items.size(), 1u);
        EXPECT_EQ(bytes(g.items[0].where), c.where);
        EXPECT_EQ(g.items[0].state, GS::yourMix);
        EXPECT_EQ(g.items[0].issueIndex, 0);
        EXPECT_EQ(g.items[0].found, "Issue evidence.");
        EXPECT_EQ(g.items[0].mixFix, "Issue fix.");
        EXPECT_FLOAT_EQ(g.items[0].time, c.time);
    }
    // The whole-track notice has severity 0: a note.
    Rig r;
    r.issues.push_back(issue(IssueId::notWhole, 0, "Whole track not heard"));
    const auto g = r.build();
    ASSERT_EQ(g.items.size(), 1u);
    EXPECT_EQ(g.items[0].state, GS::note);
    EXPECT_EQ(g.items[0].group, GG::notes);
    EXPECT_EQ(g.counts[GC::found], 0);
}

TEST(Guide, OrderIsGroupThenRankThenCreation)
{
    Rig r;
    r.in.masterPending = false;
    // Creation order: fixed finding, style finding, yourMix finding (left alone),
    // partly finding, available problem, checking... (no), issues.
    r.findings.push_back(measuredFinding(Kind::lowmid, 1, -1.5f, 4.0f, 3.0f, 0.0f, 3.5f)); // fixed
    r.findings.push_back(finding(Kind::colour, 4, 1.0f));                                   // style
    r.findings.push_back(measuredFinding(Kind::mid, 1, -1.0f, 3.0f, 2.0f, 0.0f, 1.0f));    // partly (d 1.0 < 2.0)
    r.findings.push_back(measuredFinding(Kind::presence, 1, -1.0f, 3.0f, 0.5f, 0.0f, 1.0f)); // fixed
    r.findings.push_back(loudnessFinding(false));                                           // style, loudness group
    r.mix.problems.push_back(problem(PK::leadMasked, 800.0f, 2000.0f, "Masked lead"));     // available
    Problem own = problem(PK::kickBuried, 40.0f, 120.0f, "Buried kick");
    own.canFix = false;
    r.mix.problems.push_back(own);                                                          // yourMix
    r.issues.push_back(issue(IssueId::notWhole, 0, "Whole track not heard"));               // note
    r.issues.push_back(issue(IssueId::lopsided, 1, "Lopsided"));                            // yourMix
    const auto g = r.build();
    std::vector<std::pair<int, int>> keys;
    juce::StringArray titles;
    for (const auto& item : g.items)
        titles.add(item.title);
    EXPECT_EQ(titles.joinIntoString("|"), "Mids too forward|Muddy low mids|Presence too strong|Colour (saturation)|"
                                          "Loudness|Buried kick|Lopsided|Masked lead|Whole track not heard");
    const int groups[] = { GG::foundFixed, GG::foundFixed, GG::foundFixed, GG::styleAndLoudness, GG::styleAndLoudness,
                           GG::needsYou,   GG::needsYou,   GG::available,  GG::notes };
    ASSERT_EQ(g.items.size(), std::size(groups));
    for (size_t k = 0; k < g.items.size(); ++k)
        EXPECT_EQ(g.items[k].group, groups[k]) << k;
}

//==============================================================================
// Lines from findings.

TEST(GuideFindings, SkippedDecisionsGetNoLine)
{
    Rig r;
    r.findings.push_back(finding(Kind::lowmid, 1, 0.0f, "No change at this AMOUNT"));
    r.findings.push_back(finding(Kind::ring, 0, -3.0f, "Too small to cut"));
    Finding loud = loudnessFinding(true);
    loud.did = "No change at this AMOUNT";
    r.findings.push_back(loud);
    r.findings.push_back(finding(Kind::mid, 1, -1.0f, "Left alone: AMOUNT at 0 %"));
    r.mix.problems.push_back(problem(PK::targetOutOfReach, 0.0f, 0.0f, "Target out of reach"));
    const auto g = r.build();
    ASSERT_EQ(g.items.size(), 1u);
    EXPECT_EQ(g.items[0].findingIndex, 3);
    // The capped loudness finding still drops the target problem.
    EXPECT_EQ(lineOf(g, "Target out of reach"), nullptr);
}

TEST(GuideFindings, TitlesByDirection)
{
    struct Case
    {
        Kind kind;
        float applied;
        bool hasBefore;
        float before, measured;
        const char* title;
    };
    const Case cases[] = {
        { Kind::low, -2.5f, false, 0.0f, 0.0f, "Too much low end" },
        { Kind::low, 2.0f, false, 0.0f, 0.0f, "Thin low end" },
        // Without a move, the figure the reason quotes (the whole mix's)
        // decides, not the loudest part's before value.
        { Kind::low, 0.03f, true, 1.2f, 0.8f, "Too much low end" },
        { Kind::low, 0.03f, true, 1.2f, -0.4f, "Thin low end" },
        { Kind::presence, 0.0f, true, -2.0f, 1.3f, "Presence too strong" },
        { Kind::low, 0.0f, false, 0.0f, -0.5f, "Thin low end" },
        { Kind::lowmid, -1.0f, false, 0.0f, 0.0f, "Muddy low mids" },
        { Kind::mid, 1.0f, false, 0.0f, 0.0f, "Weak mids" },
        { Kind::presence, -1.0f, false, 0.0f, 0.0f, "Presence too strong" },
        { Kind::top, 1.0f, false, 0.0f, 0.0f, "Dull top" },
        { Kind::top, -1.0f, false, 0.0f, 0.0f, "Top too bright" },
        { Kind::air, 1.0f, false, 0.0f, 0.0f, "Too much above 16 kHz" },
        { Kind::ring, -3.0f, false, 0.0f, 0.0f, "Own title" },
        { Kind::stereobass, 120.0f, false, 0.0f, 0.0f, "Bass moving between the speakers" },
        { Kind::peaks, 1.0f, false, 0.0f, 0.0f, "Drum peaks before the limiter" },
    };
    for (const auto& c : cases)
    {
        Rig r;
        Finding f = finding(c.kind, 1, c.applied);
        f.hasBefore = c.hasBefore;
        f.before = c.before;
        f.measured = c.measured;
        r.findings.push_back(f);
        const auto g = r.build();
        ASSERT_EQ(g.items.size(), 1u);
        EXPECT_EQ(g.items[0].title, c.title) << static_cast<int>(c.kind) << " " << c.applied;
    }
}

TEST(GuideFindings, FieldsOfALine)
{
    Rig r;
    Finding f = measuredFinding(Kind::lowmid, 1, -1.5f, 4.0f, 3.0f, 0.0f, 3.5f);
    f.hz = 200.0f;
    f.hzHi = 500.0f;
    f.amount = 0.8f;
    f.handSet = true;
    f.did = "Bell 1 -1.5 dB at 315 Hz";
    r.findings.push_back(f);
    Finding m = finding(Kind::width, 42, 110.0f);
    r.findings.push_back(m);
    const auto g = r.build();
    const GuideItem& line = *findingLine(g, 0);
    EXPECT_EQ(bytes(line.where), "200-500 Hz");
    EXPECT_EQ(line.did, "EQ: Bell 1 -1.5 dB at 315 Hz");
    EXPECT_EQ(line.found, "Why the solver moved.");
    EXPECT_EQ(line.why, "Low mids are where mud lives: too much blurs the kick and bass, too little sounds thin and "
                        "cold.");
    EXPECT_EQ(bytes(line.compare), "Mix +4.0 dB" + kArrow + "master +3.0 dB (typical 0.0 to +3.5 dB around the Deep "
                                   "House estimate)");
    EXPECT_TRUE(line.hasRange && line.hasValues && line.handSet && line.hasAmount && line.canTakeOut);
    EXPECT_FLOAT_EQ(line.amount, 0.8f);
    EXPECT_EQ(line.module, 1);
    EXPECT_EQ(line.state, GS::fixed);
    EXPECT_EQ(line.unit, "dB");
    // A module outside the chain is named MASTER; a width has no drawn range.
    const GuideItem& w = *findingLine(g, 1);
    EXPECT_EQ(w.did, "MASTER: did it");
    EXPECT_FALSE(w.hasRange);
    EXPECT_TRUE(w.compare.isEmpty());
}

TEST(GuideFindings, SelfNoteComesFirstAtHalfAmount)
{
    for (const float amount : { 0.5f, 0.52f })
    {
        Rig r;
        Finding f = finding(Kind::ring, 0, -3.0f);
        f.slot = 3;
        f.amount = amount;
        r.findings.push_back(f);
        r.notes[115] = "Lumentrace halved this itself.";
        r.notes[114] = "Another slot's note.";
        const auto g = r.build();
        const juce::String kindWhy = "A ring that stays through the track makes one frequency stick out on every "
                                     "system. A dynamic cut acts only while it sounds.";
        EXPECT_EQ(g.items[0].why, amount == 0.5f ? "Lumentrace halved this itself. " + kindWhy : kindWhy) << amount;
    }
    // Halved, then taken out by the solve: the line's own words say it is
    // out, and no note says halved beside them.
    Rig r;
    Finding f = finding(Kind::ring, 0, 0.0f);
    f.slot = 3;
    f.amount = 0.5f;
    f.dropped = true;
    f.did = "Taken out: on the loudest part no ring stands with it or without it";
    r.findings.push_back(f);
    r.notes[115] = "Lumentrace halved this itself.";
    const auto g = r.build();
    EXPECT_FALSE(g.items[0].why.contains("halved")) << g.items[0].why;
}

TEST(GuideFindings, CappedLines)
{
    Rig r;
    Finding p = measuredFinding(Kind::presence, 1, -2.0f, 4.0f, 3.0f, 0.0f, 1.0f);
    p.capped = true;
    r.findings.push_back(p);
    r.findings.push_back(loudnessFinding(true));
    const auto g = r.build();
    const GuideItem& pres = *findingLine(g, 0);
    EXPECT_EQ(pres.state, GS::partly);
    EXPECT_EQ(pres.why, "2.8-7 kHz is where hearing is most sensitive: a little too much tires the ear fast, too little "
                        "sounds distant. It stopped at its limit (a master should not do the mix's job in one move); "
                        "the rest is listed for the mix.");
    const GuideItem& loud = *findingLine(g, 1);
    EXPECT_EQ(loud.state, GS::partly);
    EXPECT_EQ(loud.why, "Loud enough to sit next to released tracks in a DJ set; streaming services turn it down to "
                        "their own level anyway.");
    EXPECT_FALSE(loud.hasAmount);
    EXPECT_FALSE(loud.canTakeOut);
    EXPECT_EQ(g.counts[GC::found], 1);
    EXPECT_EQ(g.counts[GC::partly], 1);

    // A capped move taken out, or left at 0, stopped nowhere: its line says
    // nothing of a limit.
    for (const bool dropped : { true, false })
    {
        SCOPED_TRACE(dropped ? "taken out" : "left at 0");
        Rig out;
        Finding q = measuredFinding(Kind::presence, 1, dropped ? 0.0f : -1.0f, 4.0f, 4.1f, 0.0f, 1.0f);
        q.capped = true;
        q.dropped = dropped;
        if (!dropped)
            q.amount = 0.0f;
        out.findings.push_back(q);
        const auto h = out.build();
        EXPECT_FALSE(findingLine(h, 0)->why.contains("stopped at its limit")) << findingLine(h, 0)->why;
    }
}

TEST(GuideFindings, LeftAloneAndDropped)
{
    Rig r;
    Finding a = finding(Kind::lowmid, 1, -1.0f);
    a.amount = 0.005f;
    r.findings.push_back(a);
    // (Its master still outside the range: one the rest of the chain
    // brought inside is no line of the mix's.)
    Finding d = measuredFinding(Kind::top, 12, -1.0f, 2.0f, 1.6f, 0.0f, 1.0f);
    d.dropped = true;
    r.findings.push_back(d);
    const auto g = r.build();
    const GuideItem& alone = *findingLine(g, 0);
    EXPECT_EQ(alone.state, GS::yourMix);
    EXPECT_EQ(alone.did, "EQ: left alone, you set its AMOUNT to 0 %");
    EXPECT_FALSE(alone.canTakeOut);
    const GuideItem& dropped = *findingLine(g, 1);
    EXPECT_EQ(dropped.state, GS::yourMix);
    EXPECT_EQ(dropped.did, "DITHER: tried, then taken out: it moved the level against the typical balance further from "
                           "the range");
    EXPECT_FALSE(dropped.canTakeOut);

    // A correction taken out that was not what moved the measurement: the
    // line says what was measured, as the solver's text does, and blames nothing.
    Rig o;
    Finding e = measuredFinding(Kind::top, 1, 0.0f, 3.0f, 3.5f, -2.0f, 2.0f);
    e.dropped = true;
    e.did = "Taken out: the measurement went from 3.0 dB to 3.4 dB with half of it and to 3.5 dB without it, still "
            "further from the range, so the rest of the chain moved it too";
    o.findings.push_back(e);
    EXPECT_EQ(o.build().items[0].did, "EQ: tried, then taken out: the measurement went from 3.0 dB to 3.4 dB with half "
                                      "of it and to 3.5 dB without it, still further from the range, so the rest of "
                                      "the chain moved it too");
}

// A move taken out, or left at 0, leaves the master's figure as the rest of
// the chain made it: further from the range by the 0.5 dB step, the line says
// the master made it worse; under the step, or nearer, it does not.
TEST(GuideFindings, AMoveTakenOutSaysWhenTheMasterMadeItWorse)
{
    struct Case
    {
        const char* name;
        bool leftAlone; // else taken out
        float before, after;
        bool worse;
    };
    const Case cases[] = {
        { "taken out, top brighter by the step", false, 6.7f, 7.2f, true },
        { "taken out, top brighter under the step", false, 6.7f, 7.1f, false },
        { "taken out, top less bright", false, 6.7f, 6.0f, false },
        { "left at 0, top brighter by the step", true, 6.7f, 7.4f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        Finding f = measuredFinding(Kind::top, 1, c.leftAlone ? -1.0f : 0.0f, c.before, c.after, -1.8f, 1.8f);
        f.dropped = !c.leftAlone;
        if (c.leftAlone)
            f.amount = 0.0f;
        r.findings.push_back(f);
        const lt::Guide g = r.build();
        const GuideItem& line = *findingLine(g, 0);
        EXPECT_EQ(line.state, GS::yourMix);
        EXPECT_EQ(line.compare.endsWith("; the master made it worse."), c.worse) << line.compare;
    }
}

TEST(GuideFindings, MeasurementAndState)
{
    {
        Rig r;
        r.findings.push_back(measuredFinding(Kind::ring, 0, -4.0f, 9.5f, 4.0f, 0.0f, 7.0f));
        const auto g = r.build();
        EXPECT_EQ(bytes(g.items[0].compare),
                  "Mix +9.5 dB" + kArrow + "master +4.0 dB over its surroundings (a ring starts at 7 dB)");
        EXPECT_EQ(g.items[0].state, GS::fixed);
        EXPECT_TRUE(g.items[0].hasRange);
    }
    {
        // A ring measured against a range of its own still draws 0 up to the
        // highest height that is no ring (7.0 dB, as printed, stands at the
        // line) and is judged on its own range.
        Rig r;
        r.findings.push_back(measuredFinding(Kind::ring, 0, -4.0f, 12.0f, 8.0f, 2.0f, 3.0f));
        r.findings.push_back(measuredFinding(Kind::ring, 0, -4.0f, 12.0f, 8.0f, 0.0f, 0.0f));
        const auto g = r.build();
        EXPECT_EQ(g.items[0].state, GS::partly);
        EXPECT_FLOAT_EQ(g.items[0].rangeLo, 0.0f);
        EXPECT_FLOAT_EQ(g.items[0].rangeHi, 7.0f);
        EXPECT_TRUE(bytes(g.items[1].compare).ends_with(" over its surroundings (a ring starts at 7 dB)"));
        EXPECT_FALSE(g.items[1].hasRange);
        EXPECT_FLOAT_EQ(g.items[1].rangeHi, 7.0f);
        EXPECT_EQ(g.items[1].state, GS::fixed);
    }
    struct Case
    {
        float after;
        int state;
    };
    {
        // Figures inside the range show nothing to fix: a ring whose figure
        // rose, or barely moved, under the 7 dB a ring starts at is neither
        // fixed nor the mix's, whatever its move.
        Rig r;
        r.findings.push_back(measuredFinding(Kind::ring, 0, -2.0f, 0.3f, 0.7f, 0.0f, 7.0f));
        r.findings.push_back(measuredFinding(Kind::ring, 0, -2.0f, 0.7f, 0.75f, 0.0f, 7.0f));
        const auto g = r.build();
        EXPECT_EQ(findingLine(g, 0)->state, GS::note);
        EXPECT_EQ(findingLine(g, 1)->state, GS::note);
    }
    {
        // Figures of the loudest part beside a reason quoting the whole mix
        // say which span they are; figures of the whole track need not.
        Rig r;
        Finding part = measuredFinding(Kind::presence, 1, 0.4f, -5.9f, -5.0f, -1.5f, 1.5f);
        part.measured = -3.7f;
        r.findings.push_back(part);
        r.findings.push_back(measuredFinding(Kind::mid, 1, -1.1f, 4.3f, 2.0f, -1.5f, 1.5f));
        const auto g = r.build();
        EXPECT_EQ(bytes(findingLine(g, 0)->compare), "On the loudest part: mix -5.9 dB" + kArrow
                                                         + "master -5.0 dB (typical -1.5 to +1.5 dB around the "
                                                           "Deep House estimate)");
        EXPECT_EQ(bytes(findingLine(g, 1)->compare), "Mix +4.3 dB" + kArrow
                                                         + "master +2.0 dB (typical -1.5 to +1.5 dB around the "
                                                           "Deep House estimate)");
    }
    // Inside the range as printed fixed, nearer partly, no nearer the mix's:
    // a master left further out is never called fixed. A move under the
    // 0.5 dB step is no move: 3.7 is the mix's, not improved. A master that
    // prints +1.2 dB beside a range that prints +1.0 dB is outside it; one
    // that prints +1.0 dB is inside.
    for (const Case c : { Case { 2.0f, GS::partly }, Case { 1.2f, GS::partly }, Case { 1.04f, GS::fixed },
                          Case { 1.06f, GS::partly }, Case { 0.3f, GS::fixed }, Case { 4.5f, GS::yourMix },
                          Case { 4.0f, GS::yourMix }, Case { 3.7f, GS::yourMix }, Case { 3.5f, GS::partly } })
    {
        Rig r;
        r.findings.push_back(measuredFinding(Kind::top, 1, -2.0f, 4.0f, c.after, -1.0f, 1.0f));
        EXPECT_EQ(r.build().items[0].state, c.state) << c.after;
    }
    // As a corpus mix read: weak mids -4.3 dB brought to -1.7 dB against a
    // range printed -1.5 to +1.5 dB are improved, not fixed.
    {
        Rig r;
        r.findings.push_back(measuredFinding(Kind::mid, 1, 1.5f, -4.3f, -1.7f, -1.5f, 1.5f));
        const auto g = r.build();
        EXPECT_TRUE(bytes(g.items[0].compare).starts_with("Mix -4.3 dB" + kArrow + "master -1.7 dB"));
        EXPECT_EQ(g.items[0].state, GS::partly);
    }
}

// The loudest part's figures are said to be so in the note and in the line
// alike, even where the whole mix's figure reads the same by chance: that
// part's after figure is no whole track's. Note and line quote one pair.
TEST(GuideFindings, TheLoudestPartsFiguresNameTheirSpanInTheNoteAndTheLine)
{
    struct Case
    {
        const char* name;
        Kind kind;
        const char* unit;
        float before, after, lo, hi;
        const char* note;    // how the note ends
        std::string compare; // how the line's figures start
    };
    const Case cases[] = {
        { "a level, before as the whole mix's", Kind::presence, "dB", -11.1f, -9.9f, -1.5f, 1.5f,
          "Level against the typical balance on the loudest part: -11.1 -> -9.9 dB.",
          "On the loudest part: mix -11.1 dB" + kArrow + "master -9.9 dB" },
        { "a correlation, to a hundredth", Kind::width, "", -0.04f, 0.12f, 0.0f, 1.0f,
          "Correlation on the loudest part: -0.04 -> 0.12.",
          "On the loudest part, correlation: mix -0.04" + kArrow + "master 0.12" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        Finding f = measuredFinding(c.kind, 1, -1.0f, c.before, c.after, c.lo, c.hi);
        f.unit = c.unit;
        f.loudestPart = true;
        r.findings.push_back(f);
        const auto g = r.build();
        const GuideItem* line = findingLine(g, 0);
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(lt::findingLine(f).endsWith(c.note)) << lt::findingLine(f);
        EXPECT_TRUE(bytes(line->compare).starts_with(c.compare)) << line->compare;
    }
}

// A move is kept for what it did where it was judged (the loudest part): where
// the line's figures show less than the step, the line gives the figures it
// was kept on, with it and without it; where they show the step, or nothing
// was measured without it, it adds nothing.
TEST(GuideFindings, AKeptMoveGivesTheFiguresItWasKeptOn)
{
    struct Case
    {
        const char* name;
        float after;
        bool hasWithout;
        float without;
        const char* added; // what the line adds to the move's text
    };
    const Case cases[] = {
        { "the line moved 0.2 dB", 5.2f, true, 6.2f,
          " (kept: on the loudest part, where the move was judged, this line's figure reads +5.2 dB with it, +6.2 dB "
          "without it; over the whole track, where the figures beside come from, it moves less)" },
        { "the line moved a step", 4.6f, true, 6.2f, "" },
        { "nothing measured without it", 5.2f, false, 0.0f, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        Finding f = measuredFinding(Kind::mid, 1, -2.0f, 5.4f, c.after, -1.5f, 1.5f);
        f.did = "Broad bell -2.0 dB at 800 Hz, Q 0.7";
        f.hasWithout = c.hasWithout;
        f.without = c.without;
        r.findings.push_back(f);
        const auto g = r.build();
        EXPECT_EQ(bytes(findingLine(g, 0)->did), std::string("EQ: Broad bell -2.0 dB at 800 Hz, Q 0.7") + c.added);
    }
}

// A status stands on a move of its figure of at least the 0.5 dB step toward
// the range (or all the way in from less than a step outside); a mix whose
// figure is inside the range has nothing to fix, whatever the master did.
TEST(GuideFindings, AStatusStandsOnAStepOfItsFigure)
{
    struct Case
    {
        const char* name;
        Kind kind;
        float before, after, lo, hi;
        int state;
    };
    const Case cases[] = {
        { "0.3 dB toward a range 3 dB away", Kind::top, 4.0f, 3.7f, -1.0f, 1.0f, GS::yourMix },
        { "0.6 dB toward it", Kind::top, 4.0f, 3.4f, -1.0f, 1.0f, GS::partly },
        { "in from 0.3 dB outside", Kind::top, 1.3f, 0.9f, -1.0f, 1.0f, GS::fixed },
        { "0.1 dB of the 0.3 dB it took", Kind::top, 1.3f, 1.2f, -1.0f, 1.0f, GS::yourMix },
        { "into the range by 3 dB", Kind::top, 4.0f, 1.0f, -1.0f, 1.0f, GS::fixed },
        { "rumble 0.0 dB before and after", Kind::subsonic, 0.0f, 0.0f, 0.0f, 1.0f, GS::note },
        { "rumble taken out", Kind::subsonic, 3.0f, 0.4f, 0.0f, 1.0f, GS::fixed },
        { "a ring 0.3 dB lower", Kind::ring, 9.5f, 9.2f, 0.0f, 7.0f, GS::yourMix },
        { "a ring under its line", Kind::ring, 9.5f, 6.0f, 0.0f, 7.0f, GS::fixed },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.findings.push_back(measuredFinding(c.kind, c.kind == Kind::ring ? 0 : 1, -2.0f, c.before, c.after, c.lo, c.hi));
        const auto g = r.build();
        ASSERT_EQ(g.items.size(), 1u);
        EXPECT_EQ(g.items[0].state, c.state);
    }
}

// Every figure says what it measures: a correlation (no unit) is called one,
// and the low-end glue says it holds kick and bass steadier only where its
// figure, the crest of the low end, fell by the step.
TEST(GuideFindings, EveryFigureSaysWhatItMeasures)
{
    Rig r;
    Finding width = measuredFinding(Kind::width, 5, 85.0f, -0.10f, 0.20f, 0.0f, 1.0f);
    width.unit = "";
    r.findings.push_back(width);
    r.withMaster();
    Problem phase = problem(PK::phase, 500.0f, 2000.0f, "Wide, weak centre");
    phase.metric = lt::InsightMetric::correlationLow;
    phase.measured = 0.64f;
    phase.high = false;
    phase.typicalLo = 0.7f;
    phase.typicalHi = 0.95f;
    r.mix.problems.push_back(phase);
    r.master.problems.push_back(phase);
    r.masterInsight = insightWith(lt::InsightMetric::correlationLow, 0.65f);
    auto g = r.build();
    EXPECT_EQ(bytes(findingLine(g, 0)->compare),
              "Correlation: mix -0.10" + kArrow + "master 0.20 (too wide under 0.00)");
    EXPECT_EQ(bytes(lineOf(g, "Wide, weak centre")->compare),
              "Correlation: mix 0.64" + kArrow + "master 0.65; the master still shows it.");

    // The width of a band names that band, the mean of its bands'
    // correlations it measures, and the range its status stands on.
    Rig highs;
    highs.findings.push_back(narrowedHighs(-0.04f, 0.11f));
    g = highs.build();
    EXPECT_EQ(findingLine(g, 0)->state, GS::fixed);
    EXPECT_EQ(bytes(findingLine(g, 0)->compare), "Mean correlation of the bands at 3.2-12.5 kHz: mix -0.04" + kArrow
                                                     + "master 0.11 (too wide under 0.00)");

    // A region out of phase quotes the figure it was found on, the region's
    // lowest correlation, on the mix and on the master (not the track's low
    // correlation over all bands).
    Rig region;
    region.withMaster();
    Problem mids = outOfPhase(500.0f, 2000.0f, "Out of phase (500 Hz - 2.00 kHz)", -0.50f);
    mids.spans = { { 1.0f, 2.0f } }; // the stretch it cancels in
    region.mix.problems.push_back(mids);
    region.master.problems.push_back(mids);
    region.masterInsight = insightWith(lt::InsightMetric::correlationLow, 0.65f);
    region.masterInsight.seconds.resize(3);
    for (auto& s : region.masterInsight.seconds)
        std::fill(std::begin(s.centreShare), std::end(s.centreShare), 0.9f);
    region.masterInsight.seconds[1].centreShare[3] = -0.42f;
    region.masterInsight.seconds[2].centreShare[4] = -0.8f; // another region
    g = region.build();
    ASSERT_NE(lineOf(g, "Out of phase (500 Hz - 2.00 kHz)"), nullptr);
    EXPECT_EQ(bytes(lineOf(g, "Out of phase (500 Hz - 2.00 kHz)")->compare),
              "Correlation: mix -0.50" + kArrow
                  + "master -0.42; the master still shows it; no move of the master changes the stereo there: the "
                    "change is a by-product, not a fix.");

    struct Glue
    {
        float before, after;
        bool steadier;
    };
    for (const Glue c : { Glue { 1.0f, 3.7f, false }, Glue { 9.0f, 8.8f, false }, Glue { 9.0f, 7.5f, true } })
    {
        Rig glue;
        Finding f = measuredFinding(Kind::glue, 3, 1.0f, c.before, c.after, 0.0f, 0.0f);
        f.why = "Kick and bass together.";
        glue.findings.push_back(f);
        g = glue.build();
        const GuideItem& line = g.items[0];
        EXPECT_EQ(line.state, GS::style);
        EXPECT_TRUE(line.compare.startsWith("Peaks over the average level under 150 Hz: mix ")) << line.compare;
        EXPECT_EQ(line.found.contains("holds them a little steadier"), c.steadier) << line.found;
        EXPECT_EQ(line.found.contains("no steadier"), !c.steadier) << line.found;
    }
}

// A high-pass there for a DC offset: the line is about the DC level, and the
// diagnosis's DC issue joins it rather than standing under NEEDS YOU as well
// (the master took it out).
TEST(GuideFindings, ADcOffsetLineCarriesItsIssue)
{
    struct Case
    {
        const char* name;
        Finding hp;
        const char* title;
        const char* compare;
    };
    Finding dc = measuredFinding(Kind::subsonic, 1, 20.0f, -38.8f, -120.0f, -120.0f, -50.0f);
    dc.unit = "dBFS";
    dc.title = "DC offset";
    dc.did = "High-pass at 20.0 Hz, 24 dB/oct";
    Finding rumble = measuredFinding(Kind::subsonic, 1, 22.0f, 3.0f, 0.2f, 0.0f, 1.0f);
    rumble.title = "Subsonic";
    rumble.did = "High-pass at 22.0 Hz, 24 dB/oct";
    rumble.hz = 20.0f;
    rumble.hzHi = 30.0f;
    const Case cases[] = {
        { "only the DC offset", dc, "DC offset",
          "Mix -38.8 dBFS → master -120.0 dBFS of DC (taken out above -50.0 dBFS)" },
        { "rumble and a DC offset", rumble, "Rumble under 30 Hz",
          "Mix +3.0 dB → master +0.2 dB of the peak level under 28 Hz (above +1.0 dB it costs headroom)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.findings.push_back(c.hp);
        Issue offset = issue(IssueId::dcOffset, 1, "DC offset");
        offset.fix = "Add a DC filter on the source.";
        r.issues.push_back(offset);
        const auto g = r.build();
        ASSERT_EQ(g.items.size(), 1u);
        const GuideItem& line = g.items[0];
        EXPECT_EQ(line.title, c.title);
        EXPECT_EQ(line.state, GS::fixed);
        EXPECT_EQ(line.group, GG::foundFixed);
        EXPECT_EQ(line.issueIndex, 0);
        // Taken out by the master: the advice is how to take it out at the source instead.
        EXPECT_EQ(line.mixFix, "The master took care of it; to fix it in the mix instead: add a DC filter on the source.");
        EXPECT_EQ(bytes(line.compare), c.compare);
        EXPECT_EQ(line.why, lt::isDcFinding(c.hp) ? juce::String(lt::kDcWhy) : juce::String(lt::kKindWhy[0]));
        EXPECT_EQ(g.counts[GC::yourMix], 0);
    }
}

// Rumble the master's high-pass brought nearer its limit but not under it:
// the line says where to take the rest out, in the mix.
TEST(GuideFindings, RumbleLeftOverItsLimitSaysWhereToTakeItOut)
{
    struct Case
    {
        const char* name;
        float mix, master;
        bool advice;
    };
    const Case cases[] = {
        { "nearer, still over", -4.3f, -5.1f, true },
        { "far over, still over", 7.2f, -1.2f, true },
        { "taken under its limit", -4.3f, -9.5f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Finding rumble = measuredFinding(Kind::subsonic, 1, 22.0f, c.mix, c.master, -60.0f, -8.0f);
        rumble.title = "Subsonic";
        rumble.did = "High-pass at 22.0 Hz, 24 dB/oct";
        rumble.hz = 20.0f;
        rumble.hzHi = 30.0f;
        Rig r;
        r.findings.push_back(rumble);
        const auto g = r.build();
        ASSERT_EQ(g.items.size(), 1u);
        const GuideItem& line = g.items[0];
        EXPECT_EQ(line.title, "Rumble under 30 Hz");
        if (c.advice)
        {
            EXPECT_NE(line.state, GS::fixed);
            EXPECT_TRUE(line.mixFix.contains("high-pass them at about 30 Hz in the mix")) << line.mixFix;
        }
        else
        {
            EXPECT_EQ(line.state, GS::fixed);
            EXPECT_FALSE(line.mixFix.contains("high-pass them")) << line.mixFix;
        }
    }
}

TEST(GuideFindings, LoudnessLine)
{
    Rig r;
    r.analysis.valid = true;
    r.analysis.integrated = -14.23f;
    r.in.settings.targetLufs = -9.0f;
    Finding f = loudnessFinding(false);
    f.before = -14.2f;
    f.after = -9.1f;
    f.hasBefore = f.hasAfter = true;
    f.rangeLo = -10.5f;
    f.rangeHi = -7.25f;
    r.findings.push_back(f);
    auto g = r.build();
    const GuideItem& line = g.items[0];
    EXPECT_EQ(line.title, "Loudness");
    EXPECT_EQ(line.where, "-9.0 LUFS target");
    EXPECT_EQ(line.found, "The mix plays at -14.2 LUFS. Loud enough.");
    EXPECT_EQ(bytes(line.compare),
              "Mix -14.2 LUFS" + kArrow + "master -9.1 LUFS (released Deep House: typical -10.5 to -7.2 LUFS)");
    EXPECT_EQ(line.state, GS::style);
    EXPECT_EQ(line.group, GG::styleAndLoudness);
    EXPECT_EQ(g.counts[GC::style], 1);
    // Without a valid analysis the sentence goes.
    r.analysis.valid = false;
    EXPECT_EQ(r.build().items[0].found, "Loud enough.");
}

//==============================================================================
// Lines from problems and issues.

TEST(GuideProblems, MudJoinsTheLowMidCut)
{
    Problem mud = problem(PK::mud, 250.0f, 500.0f, "Mud in the drop");
    mud.metric = lt::InsightMetric::mud;
    mud.measured = 5.0f;
    mud.typicalLo = 0.0f;
    mud.typicalHi = 3.0f;
    const auto rig = [&mud](float after) {
        Rig r;
        Finding cut = measuredFinding(Kind::lowmid, 1, -1.5f, 4.5f, after, 0.0f, 3.5f);
        cut.hz = 250.0f;
        cut.hzHi = 500.0f;
        r.findings.push_back(cut);
        r.mix.problems.push_back(mud);
        return r;
    };

    // A cut that brought the low mids nearer but not inside (4.5 -> 4.0
    // against 0 to 3.5): without master data, not pending, the open problem
    // joins its partly done line.
    Rig r = rig(4.0f);
    auto g = r.build();
    ASSERT_EQ(g.items.size(), 1u);
    EXPECT_EQ(g.items[0].problemIndex, 0);
    EXPECT_EQ(g.items[0].found, "Why the solver moved. Over time: Heard over time.");
    EXPECT_EQ(bytes(g.items[0].where), "the drop (1:04-1:36)" + kDot + "250-500 Hz");
    EXPECT_EQ(g.items[0].state, GS::partly);
    EXPECT_TRUE(g.items[0].canApply);
    EXPECT_EQ(g.items[0].toDo, "SCULPTOR can ease it.");
    EXPECT_EQ(g.items[0].mixFix, "Do this in the mix.");
    EXPECT_FLOAT_EQ(g.items[0].sure, 0.8f);
    EXPECT_FLOAT_EQ(g.items[0].time, 64.0f);

    // The master still shows the mud, less strongly: one partly line.
    Problem still = mud;
    still.severity = 1;
    r.withMaster();
    r.master.problems.push_back(still);
    g = r.build();
    ASSERT_EQ(g.items.size(), 1u);
    EXPECT_EQ(g.items[0].state, GS::partly);
    EXPECT_EQ(bytes(g.items[0].compare), "Mix +4.5 dB" + kArrow + "master +4.0 dB (typical 0.0 to +3.5 dB around the "
                                         "Deep House estimate); over time: the master still shows it, less often or "
                                         "less strongly.");
    // With the metric measured on the master, the values come first.
    r.masterInsight = insightWith(lt::InsightMetric::mud, 4.5f);
    g = r.build();
    EXPECT_TRUE(bytes(g.items[0].compare)
                    .ends_with("; over time: Mix +5.0 dB" + kArrow
                               + "master +4.5 dB; the master still shows it, less often or less strongly."))
        << g.items[0].compare;

    // A cut whose figures show the master inside the range (4.5 -> 3.0): the
    // master no longer showing the mud joins it and it stays fixed.
    r = rig(3.0f);
    r.withMaster();
    g = r.build();
    ASSERT_EQ(g.items.size(), 1u);
    EXPECT_EQ(g.items[0].state, GS::fixed);
    EXPECT_EQ(bytes(g.items[0].compare), "Mix +4.5 dB" + kArrow + "master +3.0 dB (typical 0.0 to +3.5 dB around the "
                                         "Deep House estimate); over time: the master no longer shows it.");
    // Still shown by the master, it would make the fixed line PARTLY beside
    // its figures: it keeps its own line instead.
    r.master.problems.push_back(still);
    g = r.build();
    ASSERT_EQ(g.items.size(), 2u);
    EXPECT_EQ(findingLine(g, 0)->state, GS::fixed);
    EXPECT_EQ(findingLine(g, 0)->problemIndex, -1);
    EXPECT_EQ(lineOf(g, "Mud in the drop")->state, GS::partly);
    // Without master data the same: the fixed line takes no open problem.
    r = rig(3.0f);
    g = r.build();
    ASSERT_EQ(g.items.size(), 2u);
    EXPECT_EQ(findingLine(g, 0)->state, GS::fixed);
    EXPECT_EQ(lineOf(g, "Mud in the drop")->state, GS::available);
}

TEST(GuideProblems, SculptorFix)
{
    {
        Rig r;
        Problem harsh = problem(PK::harsh, 2000.0f, 5000.0f, "Harsh");
        r.mix.problems.push_back(harsh);
        r.in.fixApplied = true;
        r.in.fixAuto = true;
        r.in.fixKind = PK::harsh;
        const auto g = r.build();
        ASSERT_EQ(g.items.size(), 1u);
        const GuideItem& line = g.items[0];
        EXPECT_EQ(line.did, "SCULPTOR (set by Lumentrace): SCULPTOR can ease it.");
        EXPECT_EQ(line.module, 2);
        EXPECT_TRUE(line.canTakeOut);
        EXPECT_TRUE(line.fixAuto);
        EXPECT_FALSE(line.canApply);
        EXPECT_TRUE(line.toDo.isEmpty());
        EXPECT_EQ(line.state, GS::fixed);
        EXPECT_EQ(line.compare, "Not measured on the master yet: open the mix again to check it on the whole track.");
    }
    {
        Rig r;
        Finding cut = finding(Kind::presence, 1, -1.0f, "Bell 3 -1.0 dB");
        cut.hz = 2000.0f;
        cut.hzHi = 5000.0f;
        r.findings.push_back(cut);
        r.mix.problems.push_back(problem(PK::harsh, 2000.0f, 5000.0f, "Harsh"));
        r.in.fixApplied = true;
        r.in.fixAuto = false;
        r.in.fixKind = PK::harsh;
        const auto g = r.build();
        ASSERT_EQ(g.items.size(), 1u);
        const GuideItem& line = g.items[0];
        EXPECT_TRUE(line.undoSculptor);
        EXPECT_FALSE(line.fixAuto);
        EXPECT_EQ(line.did, "EQ: Bell 3 -1.0 dB; SCULPTOR: SCULPTOR can ease it.");
        EXPECT_FALSE(line.canApply);
    }
    {
        // Sharp hits are fixed per row.
        Rig r;
        Problem hits = problem(PK::sharpHits, 6000.0f, 12000.0f, "Sharp hits");
        hits.row = lt::MapRow::top;
        r.mix.problems.push_back(hits);
        r.in.fixApplied = true;
        r.in.fixKind = PK::sharpHits;
        r.in.fixRow = lt::MapRow::presence;
        // The Sculptor holds the other row's fix: it is not offered for a second job.
        EXPECT_EQ(r.build().items[0].state, GS::yourMix);
        r.in.fixRow = lt::MapRow::top;
        EXPECT_EQ(r.build().items[0].state, GS::fixed);
    }
}

TEST(GuideProblems, WithoutMasterData)
{
    Rig r;
    Finding cut = measuredFinding(Kind::low, 1, -1.0f, 2.0f, 0.5f, 0.0f, 1.0f);
    cut.hz = 40.0f;
    cut.hzHi = 120.0f;
    r.findings.push_back(cut);
    r.mix.problems.push_back(problem(PK::bassBoom, 60.0f, 90.0f, "Boom"));
    r.mix.problems.push_back(problem(PK::leadMasked, 800.0f, 2000.0f, "Masked"));
    Problem notFixable = problem(PK::loudPartsDiffer, 0.0f, 0.0f, "Differ");
    notFixable.canFix = false;
    r.mix.problems.push_back(notFixable);
    Problem genre = problem(PK::genre, 0.0f, 0.0f, "Genre");
    r.mix.problems.push_back(genre);

    r.in.masterPending = true;
    auto g = r.build();
    EXPECT_EQ(findingLine(g, 0)->state, GS::checking);
    EXPECT_EQ(findingLine(g, 0)->problemIndex, 0);
    EXPECT_EQ(lineOf(g, "Masked")->state, GS::checking);
    EXPECT_EQ(lineOf(g, "Differ")->state, GS::checking);
    EXPECT_EQ(lineOf(g, "Genre")->state, GS::available);
    EXPECT_EQ(g.counts[GC::found], 3);
    EXPECT_EQ(g.counts[GC::checking], 3);

    // The cut's own figures show the master inside the range: the open
    // problem does not join to make it PARTLY, it keeps a line of its own.
    r.in.masterPending = false;
    g = r.build();
    EXPECT_EQ(findingLine(g, 0)->state, GS::fixed);
    EXPECT_EQ(findingLine(g, 0)->problemIndex, -1);
    EXPECT_EQ(lineOf(g, "Boom")->state, GS::available);
    EXPECT_EQ(lineOf(g, "Masked")->state, GS::available);
    EXPECT_EQ(lineOf(g, "Masked")->module, 2);
    EXPECT_EQ(lineOf(g, "Differ")->state, GS::yourMix);
    EXPECT_EQ(lineOf(g, "Differ")->module, -1);
    EXPECT_EQ(bytes(lineOf(g, "Differ")->where), "the drop (1:04-1:36)");
}

TEST(GuideProblems, MasterCheckOfAProblemLine)
{
    struct Case
    {
        const char* name;
        bool matched;
        int masterSeverity;
        bool boostFinding; // an EQ move over the band
        float masterValue;
        int state;
        const char* did;
        std::string compare;
        float mixValue = 6.0f;
    };
    const Case cases[] = {
        { "gone, nothing aimed", false, 0, false, 2.0f, GS::fixed,
          "Nothing aimed at it directly: the master's overall balance and level brought it inside the line.",
          "Mix +6.0 dB" + kArrow + "master +2.0 dB; the master no longer shows it." },
        { "gone, aimed", false, 0, true, 2.0f, GS::fixed, "EQ: cut it",
          "Mix +6.0 dB" + kArrow + "master +2.0 dB; the master no longer shows it." },
        // Gone from the master's report, but its figure moved the wrong way
        // by the 0.5 dB step and ends outside the range: the master made the
        // mix's problem worse, and it stays the mix's.
        { "gone, its figure worse", false, 0, false, 6.5f, GS::available, "",
          "Mix +6.0 dB" + kArrow + "master +6.5 dB; the master no longer flags it, but the master made it worse." },
        // Gone, but its figure moved under the step from 6 dB past its edge.
        { "gone, its figure barely moved", false, 0, false, 5.7f, GS::available, "",
          "Mix +6.0 dB" + kArrow
              + "master +5.7 dB; its figure barely moved and stays past its limit of +4.0 dB, so the mix still "
                "has it." },
        // Gone, its figure a hair further out: not an outcome either way.
        { "gone, its figure a hair worse", false, 0, false, 6.2f, GS::available, "",
          "Mix +6.0 dB" + kArrow
              + "master +6.2 dB; its figure moved a little further out and stays past its limit of +4.0 dB, so "
                "the mix still has it." },
        { "eased by the step, nothing aimed", true, 1, false, 5.4f, GS::partly,
          "Nothing aimed at it directly: the master's overall balance and level eased it.",
          "Mix +6.0 dB" + kArrow + "master +5.4 dB; the master still shows it, less often or less strongly." },
        // Shown less strongly over time, its figure under the step: not improved.
        { "eased, nothing aimed, under the step", true, 1, false, 5.9f, GS::available, "",
          "Mix +6.0 dB" + kArrow + "master +5.9 dB; the master still shows it, less often or less strongly." },
        // Shown less strongly over time, but its figure moved the wrong way.
        { "eased, its figure worse", true, 1, false, 6.5f, GS::available, "",
          "Mix +6.0 dB" + kArrow + "master +6.5 dB; the master still shows it, and the master made it worse." },
        { "aimed and better", true, 2, true, 5.4f, GS::partly, "EQ: cut it",
          "Mix +6.0 dB" + kArrow + "master +5.4 dB; the master still shows it." },
        { "aimed, better under the step", true, 2, true, 5.6f, GS::available, "EQ: cut it",
          "Mix +6.0 dB" + kArrow + "master +5.6 dB; the master still shows it." },
        { "aimed, not better", true, 2, true, 5.8f, GS::available, "EQ: cut it",
          "Mix +6.0 dB" + kArrow + "master +5.8 dB; the master still shows it." },
        // Judged as printed: 0.42 dB apart, shown the step apart.
        { "gone, worse as printed", false, 0, false, 6.46f, GS::available, "",
          "Mix +6.0 dB" + kArrow + "master +6.5 dB; the master no longer flags it, but the master made it worse.",
          6.04f },
        { "aimed, better as printed", true, 2, true, 5.54f, GS::partly, "EQ: cut it",
          "Mix +6.0 dB" + kArrow + "master +5.5 dB; the master still shows it.", 5.96f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.withMaster();
        if (c.boostFinding)
        {
            Finding f = finding(Kind::mid, 1, -1.0f, "cut it");
            f.hz = 800.0f;
            f.hzHi = 1600.0f;
            r.findings.push_back(f);
        }
        Problem p = problem(PK::leadMasked, 1000.0f, 2000.0f, "Masked");
        p.metric = lt::InsightMetric::leadOverRest;
        p.measured = c.mixValue;
        p.typicalLo = 0.0f;
        p.typicalHi = 4.0f;
        r.mix.problems.push_back(p);
        r.masterInsight = insightWith(lt::InsightMetric::leadOverRest, c.masterValue);
        if (c.matched)
        {
            Problem m = p;
            m.severity = c.masterSeverity;
            r.master.problems.push_back(m);
        }
        const auto g = r.build();
        const GuideItem& line = *lineOf(g, "Masked");
        EXPECT_EQ(line.state, c.state);
        EXPECT_EQ(line.did, c.did);
        EXPECT_EQ(bytes(line.compare), c.compare);
        EXPECT_TRUE(line.hasValues);
        EXPECT_FLOAT_EQ(line.masterValue, c.masterValue);
    }
}

// Figures no move of the master can ease moved toward their range all the
// same (a squashed part reads less squashed after filters reshape its flat
// peaks; the limiter holds the louder of two drops down; side against centre
// and correlation shift as by-products with the STEREO off). Nothing is
// credited: the line stays the mix's, with both figures, saying the change
// is not the master's. A stereo move that reaches the region is credited.
TEST(GuideProblems, AFigureTheMasterCannotMoveIsNotCredited)
{
    struct Case
    {
        const char* name;
        int kind;
        int metric;
        bool high;
        float mix, lo, hi, master;
        float widthMids; // the STEREO's width of the mids, % (100: untouched)
        bool credited;
        float bandLo = 300.0f, bandHi = 3000.0f; // the problem's band (none: the whole image)
    };
    const Case cases[] = {
        { "a squashed part un-squashed", PK::squashed, lt::InsightMetric::peakOverLevel, false, 5.6f, 6.9f, 10.2f,
          8.4f, 100.0f, false },
        { "loud parts brought together", PK::loudPartsDiffer, lt::InsightMetric::loudSpread, true, 5.5f, 1.0f, 4.0f,
          3.8f, 100.0f, false },
        { "held side eased, STEREO untouched", PK::sideHeld, lt::InsightMetric::sideOverCentre, true, 1.4f, -8.0f,
          -0.3f, -2.2f, 100.0f, false },
        { "held side eased, STEREO narrows the mids", PK::sideHeld, lt::InsightMetric::sideOverCentre, true, 1.4f,
          -8.0f, -0.3f, -2.2f, 80.0f, true },
        // Still past the range, moved by the step: PARTLY only when credited.
        { "held side nearer, STEREO untouched", PK::sideHeld, lt::InsightMetric::sideOverCentre, true, 3.0f, -8.0f,
          -0.3f, 2.0f, 100.0f, false },
        // A wide, weak centre is the whole image's: any narrowing reaches it.
        { "weak centre eased, STEREO untouched", PK::phase, lt::InsightMetric::correlationLow, false, 0.50f, 0.70f,
          0.95f, 0.80f, 100.0f, false, 0.0f, 0.0f },
        { "weak centre eased, STEREO narrows the mids", PK::phase, lt::InsightMetric::correlationLow, false, 0.50f,
          0.70f, 0.95f, 0.80f, 80.0f, true, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.withMaster();
        r.params.st.wm = c.widthMids;
        Problem p = problem(c.kind, c.bandLo, c.bandHi, "The problem");
        p.spans.clear();
        p.canFix = false;
        p.metric = c.metric;
        p.high = c.high;
        p.measured = c.mix;
        p.edge = c.high ? c.hi : c.lo;
        p.typicalLo = c.lo;
        p.typicalHi = c.hi;
        r.mix.problems.push_back(p);
        r.masterInsight = insightWith(c.metric, c.master);
        const auto g = r.build();
        const GuideItem& line = *lineOf(g, "The problem");
        EXPECT_TRUE(line.hasValues);
        const bool inside = c.high ? c.master <= c.hi : c.master >= c.lo;
        EXPECT_EQ(line.state, !c.credited ? GS::yourMix : inside ? GS::fixed : GS::partly);
        EXPECT_EQ(line.did.contains("Nothing aimed at it"), c.credited) << line.did;
        EXPECT_EQ(line.compare.endsWith("; the mix still has it."), !c.credited)
            << line.compare;
    }

    // A region out of phase with the STEREO off: the correlation rose past
    // the line, and the master takes no credit for it.
    Rig region;
    region.withMaster();
    region.params.on[5] = false;
    Problem phase = outOfPhase(500.0f, 2000.0f, "Out of phase (500 Hz - 2.00 kHz)", -0.31f);
    phase.canFix = false;
    phase.spans = { { 1.0f, 2.0f } }; // the stretch it cancels in
    region.mix.problems.push_back(phase);
    region.masterInsight.seconds.resize(3);
    for (auto& sec : region.masterInsight.seconds)
        std::fill(std::begin(sec.centreShare), std::end(sec.centreShare), 0.9f);
    region.masterInsight.seconds[1].centreShare[3] = 0.02f;
    const auto g = region.build();
    const GuideItem& line = *lineOf(g, "Out of phase (500 Hz - 2.00 kHz)");
    EXPECT_EQ(line.state, GS::yourMix);
    EXPECT_EQ(bytes(line.compare), "Correlation: mix -0.31" + kArrow
                                       + "master 0.02; the master no longer flags it, but no move of the master "
                                         "changes the stereo there: the change is a by-product, not a fix; the mix "
                                         "still has it.");
}

// A problem only the master flags, its figure 3 dB lower than the mix's yet
// inside the range FOUND prints (5.0 to 12.0 dB): flagged for moments
// released tracks have as well, it gets no line of the master's. Past the
// range, the master made it worse.
TEST(GuideProblems, AMasterOnlyProblemInsideItsRangeHasNoLine)
{
    for (const float master : { 7.0f, 4.0f })
    {
        Rig r;
        r.withMaster();
        Problem sq = problem(PK::squashed, 0.0f, 0.0f, "Squashed loud parts");
        sq.metric = lt::InsightMetric::peakOverLevel;
        sq.measured = master;
        sq.high = false;
        sq.typicalLo = 5.0f;
        sq.typicalHi = 12.0f;
        r.master.problems.push_back(sq);
        r.mixInsight = insightWith(lt::InsightMetric::peakOverLevel, master + 3.0f);
        const auto g = r.build();
        const GuideItem* line = lineOf(g, "Squashed loud parts");
        ASSERT_EQ(line != nullptr, master < 5.0f);
        if (line == nullptr)
            continue;
        EXPECT_EQ(line->state, GS::fromMaster);
        EXPECT_TRUE(line->compare.endsWith(": the master made it worse.")) << line->compare;
    }
}

// What the master's own problem asks of the master names only what plays and
// claims no cause it did not measure: a louder level moves no figure taken
// against the mix's own average, and a Sculptor that is off has no fix on
// that line to apply.
TEST(GuideProblems, AMasterProblemsAdviceClaimsNoCauseItDidNotMeasure)
{
    struct Case
    {
        const char* name;
        int kind;
        float presenceBell; // the EQ's presence bell, dB
        const char* mixFix;
        bool byHand = false; // a value of the plan was changed by hand
    };
    // The master caused it, so the advice is the master's, never the mix's;
    // "undo" only after a change made by hand.
    const Case cases[] = {
        { "harsh, nothing brightens", PK::harsh, 0.0f,
          "No move of the master brightens the top by itself: switch the master's modules off one at a time to hear "
          "which one brings it out, and turn that one down or off." },
        { "sharp hits, nothing brightens", PK::sharpHits, 0.0f,
          "No move of the master brightens the top by itself: switch the master's modules off one at a time to hear "
          "which one brings it out, and turn that one down or off." },
        { "harsh, a presence bell", PK::harsh, 1.0f,
          "Something in the master brightened the top: lower the AMOUNT of the EQ's presence move." },
        { "mud, nothing lifts the low end", PK::mud, 0.0f,
          "No move of the master lifts the low end by itself: switch the master's modules off one at a time to hear "
          "which one brings it out, and turn that one down or off." },
        { "mud, nothing lifts the low end, a change by hand", PK::mud, 0.0f,
          "No move of the master lifts the low end by itself. Undo the last change you made, or lower the AMOUNT of "
          "the moves in that region.",
          true },
        { "loud parts held unequally", PK::loudPartsDiffer, 0.0f,
          "The master's limiting holds the loud parts unequally: choose a quieter LOUDNESS (1-2 dB)." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.withMaster();
        r.params.on[2] = false;
        r.params.on[4] = false;
        r.params.eq.bg[2] = c.presenceBell;
        if (c.byHand)
        {
            Finding hand = finding(Kind::colour, 4, 0.0f, "hand-set");
            hand.handSet = true;
            r.findings.push_back(hand);
        }
        r.master.problems.push_back(problem(c.kind, 2000.0f, 5000.0f, "On the master"));
        const auto g = r.build();
        const GuideItem* line = lineOf(g, "On the master");
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->state, GS::fromMaster);
        EXPECT_EQ(line->mixFix, c.mixFix);
    }
}

TEST(GuideProblems, MasterOnlyProblems)
{
    {
        // Squashed by the clipper's peaks move.
        Rig r;
        r.withMaster();
        Finding hand = finding(Kind::peaks, 6, 2.0f, "hand-set");
        hand.handSet = true;
        r.findings.push_back(hand);
        Finding peaks = finding(Kind::peaks, 6, 2.0f, "CEILING -1.5 dB");
        peaks.amount = 0.7f;
        r.findings.push_back(peaks);
        r.findings.push_back(loudnessFinding(false));
        Problem sq = problem(PK::squashed, 0.0f, 0.0f, "Squashed loud parts");
        sq.metric = lt::InsightMetric::peakOverLevel;
        sq.measured = 7.0f;
        sq.high = false;
        r.master.problems.push_back(sq);
        r.mixInsight = insightWith(lt::InsightMetric::peakOverLevel, 10.0f);
        const auto g = r.build();
        const GuideItem& line = *lineOf(g, "Squashed loud parts");
        EXPECT_EQ(line.state, GS::fromMaster);
        EXPECT_EQ(line.group, GG::needsYou);
        EXPECT_EQ(line.did, "Most likely from CLIPPER: CEILING -1.5 dB.");
        EXPECT_EQ(line.findingIndex, 1);
        EXPECT_EQ(line.module, 6);
        EXPECT_TRUE(line.hasAmount);
        EXPECT_FLOAT_EQ(line.amount, 0.7f);
        EXPECT_EQ(line.found, "On the master (not in the mix): Heard over time.");
        // HOLD QUALITY is on already: the advice does not ask for it.
        EXPECT_EQ(line.mixFix, "Lower that move's AMOUNT, or leave it if you prefer how it sounds. The "
                               "limiter is taking the peaks this music needs: choose a quieter LOUDNESS (1-2 dB).");
        EXPECT_EQ(bytes(line.compare), "Mix +10.0 dB" + kArrow + "master +7.0 dB: the master made it worse.");
        EXPECT_FALSE(line.high);
        EXPECT_EQ(g.counts[GC::fromMaster], 1);
        // The headline sends the reader to the line by the mark and the
        // section it carries.
        EXPECT_EQ(g.headline, "Nothing in this mix stands outside the typical ranges of the Deep House estimate. The "
                              "master itself caused 1: see the FROM MASTER line under NEEDS YOU.");
        EXPECT_EQ(line.group, GG::needsYou);
    }
    {
        // Squashed by the loudness itself: filed with the loudness, not counted
        // toward NEEDS YOU.
        Rig r;
        r.withMaster();
        r.findings.push_back(loudnessFinding(false));
        Problem sq = problem(PK::squashed, 0.0f, 0.0f, "Squashed loud parts");
        sq.metric = lt::InsightMetric::peakOverLevel;
        sq.measured = 7.0f;
        r.master.problems.push_back(sq);
        const auto g = r.build();
        const GuideItem& line = *lineOf(g, "Squashed loud parts");
        EXPECT_EQ(line.state, GS::fromMaster);
        EXPECT_EQ(line.did, "Most likely from LIMITER: GAIN +6.0 dB.");
        EXPECT_FALSE(line.hasAmount);
        EXPECT_EQ(line.mixFix, "The limiter is taking the peaks this music needs: choose a quieter LOUDNESS (1-2 dB).");
        r.in.settings.holdQuality = false;
        const auto off = r.build();
        EXPECT_EQ(lineOf(off, "Squashed loud parts")->mixFix,
                  "The limiter is taking the peaks this music needs: choose a quieter LOUDNESS (1-2 dB) or switch HOLD "
                  "QUALITY on.");
        EXPECT_EQ(line.group, GG::styleAndLoudness);
        EXPECT_TRUE(line.compare.isEmpty()); // no mix insight
        EXPECT_FLOAT_EQ(line.mixValue, 7.0f);
        EXPECT_EQ(g.counts[GC::fromMaster], 0);
        EXPECT_EQ(g.headline, "Nothing in this mix stands outside the typical ranges of the Deep House estimate.");
    }
    {
        // What is skipped, and the cause table.
        Rig r;
        r.withMaster();
        Finding boost = finding(Kind::low, 1, 1.5f, "Low shelf +1.5 dB");
        boost.hz = 40.0f;
        boost.hzHi = 150.0f;
        r.findings.push_back(boost);
        Finding wide = finding(Kind::width, 5, 120.0f, "WIDTH 120 %");
        r.findings.push_back(wide);
        r.mix.problems.push_back(problem(PK::harsh, 2000.0f, 5000.0f, "Harsh in the mix"));
        r.master.problems.push_back(problem(PK::harsh, 2000.0f, 5000.0f, "Harsh on the master"));
        r.master.problems.push_back(problem(PK::genre, 0.0f, 0.0f, "Genre on the master"));
        r.master.problems.push_back(problem(PK::targetOutOfReach, 0.0f, 0.0f, "Target on the master"));
        Problem weak = problem(PK::leadMasked, 800.0f, 2000.0f, "Watch only");
        weak.severity = 0;
        r.master.problems.push_back(weak);
        r.master.problems.push_back(problem(PK::bassBoom, 60.0f, 90.0f, "Boom on the master"));
        r.master.problems.push_back(problem(PK::sideHeld, 300.0f, 3000.0f, "Side on the master"));
        r.master.problems.push_back(problem(PK::kickBuried, 40.0f, 120.0f, "Kick on the master"));
        r.master.problems.push_back(problem(PK::loudPartsDiffer, 0.0f, 0.0f, "Loud parts on the master"));
        const auto g = r.build();
        // Loud parts set apart by the master name no region's moves to lower,
        // and ask the mix for nothing: the mix held them level.
        EXPECT_EQ(lineOf(g, "Loud parts on the master")->mixFix,
                  "The master's limiting holds the loud parts unequally: choose a quieter LOUDNESS (1-2 dB).");
        EXPECT_EQ(lineOf(g, "Harsh on the master"), nullptr);
        EXPECT_EQ(lineOf(g, "Genre on the master"), nullptr);
        EXPECT_EQ(lineOf(g, "Target on the master"), nullptr);
        EXPECT_EQ(lineOf(g, "Watch only"), nullptr);
        EXPECT_EQ(lineOf(g, "Boom on the master")->did, "Most likely from EQ: Low shelf +1.5 dB.");
        EXPECT_EQ(lineOf(g, "Side on the master")->did, "Most likely from STEREO: WIDTH 120 %.");
        // A boost over the band lifts kick and bass alike: it is named for
        // no kick, whose hits against the bass no move's band level measures.
        EXPECT_EQ(lineOf(g, "Kick on the master")->did,
                  "No single move of the master is measured to have done it: its level moves as a whole held the "
                  "kick's hits down against the held bass.");
        EXPECT_EQ(lineOf(g, "Kick on the master")->module, -1);
        // The Multiband holds no low-end glue here: the advice does not name it.
        EXPECT_EQ(lineOf(g, "Kick on the master")->mixFix,
                  "The kick is being flattened: try LIMITER PRESETS > Keep the transients.");
        EXPECT_EQ(g.counts[GC::fromMaster], 4);
    }
}

// A stereo problem is credited to the Stereo's width only where the width in
// force works: the highs' (above the 3 kHz crossover) reach neither an out
// of phase 500 Hz - 2 kHz nor held side at 300 Hz - 3 kHz; the mids' reach
// both.
TEST(GuideProblems, WidthIsCreditedOnlyWhereItWorks)
{
    struct Case
    {
        const char* name;
        float mids, highs;
        bool credited;
    };
    const Case cases[] = {
        { "highs narrowed to 85 %", 100.0f, 85.0f, false },
        { "mids narrowed to 85 %", 85.0f, 100.0f, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.withMaster();
        r.params.st.wm = c.mids;
        r.params.st.wh = c.highs;
        r.findings.push_back(finding(Kind::width, 5, c.mids != 100.0f ? c.mids : c.highs, "Width narrowed"));
        r.mix.problems.push_back(problem(PK::phase, 500.0f, 2000.0f, "Out of phase (500 Hz - 2.00 kHz)"));
        r.mix.problems.push_back(problem(PK::sideHeld, 300.0f, 3000.0f, "Held parts live in the side"));
        r.master.problems = r.mix.problems;
        const auto g = r.build();
        for (const char* title : { "Out of phase (500 Hz - 2.00 kHz)", "Held parts live in the side" })
        {
            const GuideItem* line = lineOf(g, title);
            ASSERT_NE(line, nullptr) << title;
            EXPECT_EQ(line->did.contains("STEREO: Width narrowed"), c.credited) << title << ": " << line->did;
        }
    }
}

// "The master made it worse" by the same step whether the genre's edges put
// the problem in the mix's report or only in the master's: a kick line going
// from -1.8 to -3.5 dB says it either way; one going to -2.0 says it in
// neither, and is no line of the master's. Made worse, a problem the mix
// had stays the mix's to do (the master made it worse, it did not cause it)
// and the headline does not count it as the master's; one the mix's report
// did not hold is the master's own.
TEST(GuideProblems, TheMasterMadeItWorseByTheSameStepInEveryGenre)
{
    struct Case
    {
        const char* name;
        bool inTheMix; // the genre's edge flags the mix too
        float master;
        bool line;
        bool worse;
        int state;
        int caused; // the headline's count of problems the master caused
    };
    const Case cases[] = {
        { "flagged in the mix, 1.7 dB worse", true, -3.5f, true, true, GS::available, 0 },
        { "flagged on the master only, 1.7 dB worse", false, -3.5f, true, true, GS::fromMaster, 1 },
        { "flagged in the mix, 0.2 dB worse", true, -2.0f, true, false, GS::available, 0 },
        { "flagged on the master only, 0.2 dB worse", false, -2.0f, false, false, GS::fromMaster, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.withMaster();
        Problem kick = problem(PK::kickBuried, 40.0f, 63.0f, "Kick buried under the bass");
        kick.metric = lt::InsightMetric::kickOverBass;
        kick.high = false;
        kick.typicalLo = -1.0f;
        kick.typicalHi = 6.0f;
        kick.measured = -1.8f;
        if (c.inTheMix)
            r.mix.problems.push_back(kick);
        kick.measured = c.master;
        r.master.problems.push_back(kick);
        r.mixInsight = insightWith(lt::InsightMetric::kickOverBass, -1.8f);
        r.masterInsight = insightWith(lt::InsightMetric::kickOverBass, c.master);
        const auto g = r.build();
        const GuideItem* line = lineOf(g, "Kick buried under the bass");
        ASSERT_EQ(line != nullptr, c.line);
        if (line != nullptr)
        {
            EXPECT_EQ(line->compare.contains("the master made it worse"), c.worse) << line->compare;
            EXPECT_EQ(line->state, c.state);
        }
        EXPECT_EQ(g.counts[GC::fromMaster], c.caused);
        EXPECT_EQ(g.headline.contains("The master itself caused"), c.caused > 0) << g.headline;
    }
}

namespace
{
// A kick buried under the bass at `measured` dB (the Breaks / Electro range,
// -3.2 to +5.2 dB), with the master's low-end glue playing and the plan's
// credit measured.
Problem kickUnderGlue(Rig& r, lt::ToneCredit& credit, float lo, float hi, float measured)
{
    r.withMaster();
    r.findings.push_back(finding(Kind::glue, 3, 2.0f, "Low band below 120 Hz at 2.0:1"));
    credit.valid = true;
    r.in.credit = &credit;
    Problem kick = problem(PK::kickBuried, lo, hi, "Kick buried under the bass");
    kick.metric = lt::InsightMetric::kickOverBass;
    kick.high = false;
    kick.typicalLo = -3.2f;
    kick.typicalHi = 5.2f;
    kick.measured = measured;
    return kick;
}

// The kick at mixFigure on the mix (in the mix's report when mixHadIt),
// buried further to -7.2 dB on the master.
void kickBuriedTo(Rig& r, Problem kick, bool mixHadIt, float mixFigure)
{
    if (mixHadIt)
        r.mix.problems.push_back(kick);
    kick.measured = -7.2f;
    r.master.problems.push_back(kick);
    r.mixInsight = insightWith(lt::InsightMetric::kickOverBass, mixFigure);
    r.masterInsight = insightWith(lt::InsightMetric::kickOverBass, -7.2f);
}
} // namespace

// A kick the mix had buried, buried further on the master: no move's band
// level measures its hits against the bass, so the line names none as the
// cause or as aimed at it (the glue that holds kick and bass is no fix for
// it); a kick focus applied for it stays named, with why the figure fell.
TEST(GuideProblems, AKickBuriedFurtherNamesNoUnmeasuredMove)
{
    const juce::String heldDown = "No single move of the master is measured to have done it: its level moves as a "
                                  "whole held the kick's hits down against the held bass";
    struct Case
    {
        const char* name;
        bool focusApplied; // the Sculptor's KICK focus applied for this problem
        int state;
        int module;
        juce::String did;
    };
    const Case cases[] = {
        { "glue playing, the credit measured", false, GS::available, 2, heldDown + "." },
        { "the kick focus applied for it", true, GS::yourMix, 2,
          "SCULPTOR: SCULPTOR can ease it. " + heldDown + " more than the KICK focus lifts them." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        lt::ToneCredit credit;
        Problem kick = kickUnderGlue(r, credit, 40.0f, 63.0f, -3.9f);
        r.in.fixApplied = c.focusApplied;
        r.in.fixKind = PK::kickBuried;
        kickBuriedTo(r, kick, true, -3.9f);
        const auto g = r.build();
        const GuideItem* line = lineOf(g, "Kick buried under the bass");
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->state, c.state);
        EXPECT_EQ(line->module, c.module);
        EXPECT_EQ(line->did, c.did);
        EXPECT_TRUE(line->compare.contains("the master made it worse")) << line->compare;
        EXPECT_EQ(g.counts[GC::fromMaster], 0);
    }
}

// A kick buried further on the master, named by measurement: the module
// whose switching off gave the hits back by the smallest audible step on the
// loudest part works against it (in the mix's line) or is where it most
// likely came from (in the master's own), with its setting and the figures,
// and the advice says what to turn down; a module whose band matches but
// whose removal moved the figure less (the glue, the low shelf) is not
// named, and where no module alone gave it back the words stay as they were.
TEST(GuideProblems, AKickBuriedFurtherNamesTheModuleWhoseRemovalGivesTheHitsBack)
{
    const juce::String heldDown = "No single move of the master is measured to have done it: its level moves as a "
                                  "whole held the kick's hits down against the held bass.";
    const juce::String span = "on the loudest part, where the kick's hits stand -7.3 dB over the held bass through "
                              "the master (-5.3 dB on the mix)";
    const juce::String clipper = "CLIPPER: Clipper takes about 2.0 dB off the loudest peaks (-5.0 dB with CLIPPER off)";
    const juce::String clipperAdvice = "CLIPPER (its clipping, about 2.0 dB off the loudest peaks) holds the kick's hits "
                                       "down: lower the AMOUNT of that move, or leave it if you prefer how it sounds.";
    struct Case
    {
        const char* name;
        bool mixHadIt;          // the mix's report flags it: the line is the mix's
        float eq, glue, clipper, limiter; // the figure with each module off
        int state;
        int module;
        juce::String did;
        juce::String mixFix;
    };
    const juce::String fix = "Sidechain the bass to the kick (2-4 dB, short release).";
    const Case cases[] = {
        { "the clipper gives them back", true, -7.1f, -6.9f, -5.0f, -7.4f, GS::available, 2,
          "Works against it " + span + ": " + clipper + ".",
          fix + " In the master, " + clipperAdvice },
        { "the limiter gives them back", true, -7.1f, -6.9f, -7.2f, -6.0f, GS::available, 2,
          "Works against it " + span + ": LIMITER: its limiting (-6.0 dB with LIMITER off).",
          fix + " In the master, the LIMITER's limiting holds the kick's hits down: try LIMITER PRESETS > Keep the "
                "transients." },
        { "no module alone gives them back", true, -7.1f, -6.9f, -7.0f, -6.9f, GS::available, 2, heldDown, fix },
        { "the master's own, from the clipper", false, -7.1f, -6.9f, -5.0f, -7.4f, GS::fromMaster, 6,
          "Most likely from " + clipper + ", measured " + span + ".",
          clipperAdvice },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        lt::ToneCredit credit;
        Problem kick = kickUnderGlue(r, credit, 40.0f, 63.0f, -3.9f);
        kick.fix = fix;
        r.params.mb.band[0].rat = 2.0f;
        Finding shelf = finding(Kind::low, 1, 1.5f, "Low shelf +1.5 dB at 90 Hz");
        shelf.hz = 40.0f;
        shelf.hzHi = 150.0f;
        r.findings.push_back(shelf);
        // A move's notes stay on its own line.
        r.findings.push_back(finding(Kind::peaks, 6, 2.0f,
                                     "Clipper takes about 2.0 dB off the loudest peaks (held there: more would dull "
                                     "the snare)"));
        credit.kickKnown = true;
        credit.kickMix = -5.3f;
        credit.kickWith = -7.3f;
        const std::pair<int, float> offs[] = { { 1, c.eq }, { 3, c.glue }, { 6, c.clipper }, { 7, c.limiter } };
        for (const auto& [m, figure] : offs)
        {
            credit.kickOffKnown[m] = true;
            credit.kickOff[m] = figure;
        }
        kickBuriedTo(r, kick, c.mixHadIt, c.mixHadIt ? -3.9f : -0.5f);
        const auto g = r.build();
        const GuideItem* line = lineOf(g, "Kick buried under the bass");
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->state, c.state);
        EXPECT_EQ(line->module, c.module);
        EXPECT_EQ(line->did, c.did);
        EXPECT_EQ(line->mixFix, c.mixFix);
        // Measured with the module off as a whole: every move of it shares
        // the blame (the self-check turns them all down), not only one in
        // the kick's band.
        if (c.mixHadIt)
        {
            EXPECT_EQ(line->creditWhole, c.did.startsWith("Works against it")) << c.did;
        }
        // A module switched off since is named no more.
        r.params.on[6] = false;
        const auto changed = r.build();
        const GuideItem* after = lineOf(changed, "Kick buried under the bass");
        if (after != nullptr)
        {
            EXPECT_FALSE(after->did.contains("CLIPPER") || after->mixFix.contains("CLIPPER")) << after->did;
        }
    }
}

// A kick only the master flags: inside the range FOUND prints it stands as
// released tracks' kicks do, and gets no line; pushed out, the line is the
// master's, names no move, and offers the limiter's transients only where
// the check measured the limiter at work.
TEST(GuideProblems, AKickOnlyTheMasterFlags)
{
    struct Case
    {
        const char* name;
        float master;
        float limitMax; // the check's deepest gain reduction
        bool line;
        bool limiter; // the advice offers the limiter's transients
    };
    const Case cases[] = {
        { "inside the range", -1.4f, 3.0f, false, false },
        { "pushed out, the limiter at work", -4.0f, 3.0f, true, true },
        { "pushed out, the limiter idle", -4.0f, 0.0f, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        lt::ToneCredit credit;
        lt::VerifyResult verify;
        verify.ok = true;
        verify.limitMax = c.limitMax;
        r.in.verify = &verify;
        r.master.problems.push_back(kickUnderGlue(r, credit, 50.0f, 80.0f, c.master));
        r.mixInsight = insightWith(lt::InsightMetric::kickOverBass, -0.5f);
        r.masterInsight = insightWith(lt::InsightMetric::kickOverBass, c.master);
        const auto g = r.build();
        const GuideItem* line = lineOf(g, "Kick buried under the bass");
        ASSERT_EQ(line != nullptr, c.line);
        EXPECT_EQ(g.counts[GC::fromMaster], c.line ? 1 : 0);
        if (line == nullptr)
            continue;
        EXPECT_EQ(line->state, GS::fromMaster);
        EXPECT_FALSE(line->did.contains("MULTIBAND")) << line->did;
        EXPECT_EQ(line->module, -1);
        EXPECT_EQ(line->mixFix.contains("LIMITER"), c.limiter) << line->mixFix;
    }
}

// One verdict on the low end: the kick line's own cut of the bass stands
// only where no tonal line judges its band; beside a raise it goes, beside a
// cut the tonal line's amount is the one given.
TEST(GuideAdvice, TheKickLineAgreesWithTheLowEndLines)
{
    const juce::String sidechain = "Sidechain the bass to the kick (2-4 dB, short release)";
    struct Case
    {
        const char* name;
        IssueId tonal; // an issue line of the low end; weakMid: none there
        const char* tonalTitle;
        const char* tonalFix;
        juce::String kickFix;
    };
    const Case cases[] = {
        { "no tonal line there", IssueId::weakMid, "Weak mids", "Raise the chords around 1 kHz by about 2.0 dB.",
          sidechain + ", or cut the bass 1-2 dB at 50 Hz." },
        { "the low end too thin", IssueId::thinLowEnd, "Thin low end", "Raise the kick or the bass in the mix by about 3.1 dB.",
          sidechain + "." },
        { "too much sub", IssueId::tooMuchSub, "Too much sub", "Lower the sub by about 2.0 dB.",
          sidechain + ", or cut the bass at 50 Hz by what the \"Too much sub\" line asks." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        Problem kick = problem(PK::kickBuried, 50.0f / 1.26f, 50.0f * 1.26f, "Kick buried under the bass");
        kick.fix = sidechain + ", or cut the bass 1-2 dB at 50 Hz.";
        r.mix.problems.push_back(kick);
        Issue tonal = issue(c.tonal, 1, c.tonalTitle);
        tonal.fix = c.tonalFix;
        if (c.tonal == IssueId::thinLowEnd)
        {
            tonal.hz = 20.0f;
            tonal.hzHi = 250.0f;
        }
        else if (c.tonal == IssueId::tooMuchSub)
        {
            tonal.hz = 20.0f;
            tonal.hzHi = 60.0f;
        }
        else
        {
            tonal.hz = 700.0f;
            tonal.hzHi = 2500.0f;
        }
        r.issues.push_back(tonal);
        const auto g = r.build();
        const GuideItem* line = lineOf(g, "Kick buried under the bass");
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->mixFix, c.kickFix);
        ASSERT_NE(lineOf(g, c.tonalTitle), nullptr);
        EXPECT_EQ(lineOf(g, c.tonalTitle)->mixFix, c.tonalFix);
    }
}

// A problem found over time prints its figure beside a range (FOUND quotes
// the genre's P10 to P90). A mix whose figure sits inside that range has no
// fault there, whatever moments the finder flags: it gets no line of the
// mix's, nor of the master's where the master raised the figure by the step
// and still flags it, as long as it stays inside. Outside the range the words
// stand as before: where the master's figure ends inside, the line says so
// and that the master still flags it at times.
TEST(GuideProblems, AFigureInsideItsPrintedRangeIsNotShownAsAProblem)
{
    struct Case
    {
        const char* name;
        float mix, master;
        bool onTheMaster; // the master's report still flags it
        bool line;
        int state;
        const char* says;
    };
    const Case cases[] = {
        { "mud over time, both inside -6.0 to +7.1", 6.4f, 4.6f, true, false, 0, "" },
        { "inside, raised 0.3 dB, under the step", 4.0f, 4.3f, true, false, 0, "" },
        // Raised by the step, still inside: flagged for moments, no fault.
        { "inside, raised 1.0 dB by the master", 4.0f, 5.0f, true, false, 0, "" },
        { "inside, gone from the master's report", 4.0f, 5.0f, false, false, 0, "" },
        { "inside, gone from the master's report, nearer", 5.0f, 4.0f, false, false, 0, "" },
        { "pushed out of the range by the master", 6.4f, 7.4f, true, true, GS::fromMaster,
          "the master made it worse." },
        { "outside, the master inside and still flagging", 8.0f, 4.6f, true, true, GS::available,
          "its figure sits inside the range, but the master still flags it at times." },
        { "outside and still flagged", 8.0f, 7.8f, true, true, GS::available, "the master still shows it." },
        // Gone from the master's report is fixed only with its figure inside.
        { "outside, gone from the master's report, nearer but outside", 10.0f, 8.0f, false, true, GS::partly,
          "the master no longer flags it, but its figure is still outside the range." },
        { "outside, gone from the master's report, inside", 8.0f, 6.0f, false, true, GS::fixed,
          "the master no longer shows it." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.withMaster();
        Problem mud = problem(PK::mud, 200.0f, 500.0f, "Mud in the drop");
        mud.metric = lt::InsightMetric::mud;
        mud.measured = c.mix;
        mud.edge = 6.0f;
        mud.typicalLo = -6.0f;
        mud.typicalHi = 7.1f;
        r.mix.problems.push_back(mud);
        mud.measured = c.master;
        if (c.onTheMaster)
            r.master.problems.push_back(mud);
        r.mixInsight = insightWith(lt::InsightMetric::mud, c.mix);
        r.masterInsight = insightWith(lt::InsightMetric::mud, c.master);
        const auto g = r.build();
        const GuideItem* line = lineOf(g, "Mud in the drop");
        ASSERT_EQ(line != nullptr, c.line);
        if (line == nullptr)
            continue;
        EXPECT_TRUE(line->compare.endsWith(c.says)) << line->compare;
        EXPECT_EQ(line->state, c.state);
    }
}

// A problem the master's check finds and the mix's did not gets a line of
// the master's: out of phase in another region than the mix's is another
// problem (the mix's line must not speak for it), and mud the mix held
// inside its range, raised by the master past it and now worst in another
// section, is the master's under the master's title.
TEST(GuideProblems, WhatTheMasterMadeElsewhereHasALine)
{
    Rig r;
    r.withMaster();
    // Each found on the stretch it cancels in: the second second.
    r.mix.problems.push_back(outOfPhase(500.0f, 2000.0f, "Out of phase (500 Hz - 2.00 kHz)", -0.30f));
    r.master.problems.push_back(outOfPhase(250.0f, 500.0f, "Out of phase (250-500 Hz)", -0.40f));
    r.mix.problems.back().spans = { { 1.0f, 2.0f } };
    r.master.problems.back().spans = { { 1.0f, 2.0f } };

    Problem mud = problem(PK::mud, 200.0f, 500.0f, "Mud in the breakdown");
    mud.metric = lt::InsightMetric::mud;
    mud.measured = 1.0f;
    mud.edge = 0.5f;
    mud.typicalLo = -9.9f;
    mud.typicalHi = 3.9f;
    r.mix.problems.push_back(mud);
    mud.title = "Mud in the drop";
    mud.measured = 4.5f;
    r.master.problems.push_back(mud);

    for (auto* in : { &r.mixInsight, &r.masterInsight })
    {
        in->valid = true;
        in->seconds.resize(2);
        for (auto& sec : in->seconds)
            std::fill(std::begin(sec.centreShare), std::end(sec.centreShare), 0.9f);
        in->measured[lt::InsightMetric::mud] = true;
    }
    r.mixInsight.seconds[1].centreShare[3] = -0.30f;
    r.mixInsight.seconds[1].centreShare[2] = 0.80f;
    r.masterInsight.seconds[1].centreShare[3] = 0.60f;
    r.masterInsight.seconds[1].centreShare[2] = -0.40f;
    r.mixInsight.metric[lt::InsightMetric::mud] = 1.0f;
    r.masterInsight.metric[lt::InsightMetric::mud] = 4.5f;

    const auto g = r.build();
    const GuideItem* made = lineOf(g, "Out of phase (250-500 Hz)");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->state, GS::fromMaster);
    EXPECT_EQ(bytes(made->compare), "Correlation: mix 0.80" + kArrow + "master -0.40: the master made it worse.");
    const GuideItem* mixOwn = lineOf(g, "Out of phase (500 Hz - 2.00 kHz)");
    ASSERT_NE(mixOwn, nullptr);
    EXPECT_FALSE(mixOwn->compare.contains("still shows it")) << mixOwn->compare;

    EXPECT_EQ(lineOf(g, "Mud in the breakdown"), nullptr) << "inside its range in the mix: no fault of the mix";
    const GuideItem* mudLine = lineOf(g, "Mud in the drop");
    ASSERT_NE(mudLine, nullptr);
    EXPECT_EQ(mudLine->state, GS::fromMaster);
    EXPECT_EQ(bytes(mudLine->compare), "Mix +1.0 dB" + kArrow + "master +4.5 dB: the master made it worse.");
    EXPECT_TRUE(mudLine->found.startsWith("On the master (the mix's figure sat inside the typical range): "))
        << mudLine->found;
}

// Mud heard over time joins the low mids' line whose EQ cut may sit at
// another band than the one the mud is worst in: the line says why the cut
// is where it is, and whether its bell reaches the worst band.
TEST(GuideProblems, AMudLineSaysWhyTheCutSitsElsewhere)
{
    struct Case
    {
        const char* name;
        float cutHz, worstHz;
        const char* says; // nullptr: nothing to explain
    };
    const Case cases[] = {
        { "cut where it is worst", 500.0f, 500.0f, nullptr },
        { "cut a third above", 630.0f, 500.0f,
          " The EQ's cut sits at 630 Hz, where the whole track stands furthest above the typical balance; its broad "
          "bell reaches 500 Hz, where the mud is worst over time, as well." },
        { "cut well under", 160.0f, 400.0f,
          " The EQ's cut sits at 160 Hz, where the whole track stands furthest above the typical balance; the mud "
          "over time is worst around 400 Hz, beyond that bell's reach: cut there in the mix." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        Finding cut = measuredFinding(Kind::lowmid, 1, -1.5f, 4.5f, 4.0f, 0.0f, 3.5f);
        cut.hz = 250.0f;
        cut.hzHi = 500.0f;
        r.findings.push_back(cut);
        r.params.eq.bf[0] = c.cutHz;
        r.params.eq.bg[0] = -1.5f;
        Problem mud = problem(PK::mud, 200.0f, 500.0f, "Mud in the drop");
        mud.worstHz = c.worstHz;
        r.mix.problems.push_back(mud);
        const auto g = r.build();
        ASSERT_EQ(g.items.size(), 1u);
        EXPECT_EQ(g.items[0].found, juce::String("Why the solver moved. Over time: Heard over time.")
                                        + (c.says != nullptr ? c.says : ""));
    }
}

TEST(GuideProblems, CappedLoudnessDropsTargetOutOfReach)
{
    for (const bool capped : { false, true })
    {
        Rig r;
        r.findings.push_back(loudnessFinding(capped));
        r.mix.problems.push_back(problem(PK::targetOutOfReach, 0.0f, 0.0f, "Target out of reach"));
        EXPECT_EQ(lineOf(r.build(), "Target out of reach") != nullptr, !capped) << capped;
    }
}

TEST(GuideIssues, SkippedIssuesAndReportNotes)
{
    Rig r;
    Issue a = issue(IssueId::mixClips, 0, "Mix clips");
    a.skipped = true;
    a.evidence = "Not judged on a lossy file: its peaks are not the mix's peaks.";
    Issue b = issue(IssueId::muddyKick, 0, "Muddy kick region");
    b.skipped = true;
    b.evidence = "No steady kick found.";
    r.issues = { a, b };
    r.mix.notes.add("Decoded from a lossy file: the peaks are not judged.");
    const auto g = r.build();
    EXPECT_TRUE(g.items.empty());
    EXPECT_EQ(g.notJudged.joinIntoString("|"), "Mix clips: Not judged on a lossy file: its peaks are not the mix's "
                                               "peaks.|Muddy kick region: No steady kick found.|Decoded from a lossy "
                                               "file: the peaks are not judged.");
}

TEST(GuideIssues, JudgedIssuesJoinRelatedLines)
{
    Rig r;
    Finding low = finding(Kind::low, 1, -1.0f); // fixed, with no measurement to say more
    low.why = "";
    r.findings.push_back(low);
    Problem phase = problem(PK::phase, 500.0f, 2000.0f, "Out of phase");
    r.mix.problems.push_back(phase);
    Problem kick = problem(PK::kickBuried, 40.0f, 120.0f, "Buried kick");
    kick.spans.clear();
    r.mix.problems.push_back(kick);

    Issue bass = issue(IssueId::tooMuchBass, 2, "Too much bass");
    bass.time = 30.0f;
    Issue mono = issue(IssueId::monoLoss, 1, "Loses level in mono");
    mono.fix = "Check the wideners.";
    Issue block = issue(IssueId::kickBassBlock, 1, "Kick and bass as one block");
    block.time = 12.0f;
    Issue mid = issue(IssueId::weakMid, 1, "Weak mids"); // no mid finding: its own line
    r.issues = { bass, mono, block, mid };
    const auto g = r.build();

    const GuideItem& lowLine = *findingLine(g, 0);
    EXPECT_EQ(lowLine.issueIndex, 0);
    EXPECT_EQ(lowLine.mixFix, "Issue fix.");
    EXPECT_EQ(lowLine.state, GS::partly); // a fixed line with a strong issue
    EXPECT_EQ(lowLine.found, "Issue evidence.");
    EXPECT_FLOAT_EQ(lowLine.time, 30.0f);

    const GuideItem& phaseLine = *lineOf(g, "Out of phase");
    EXPECT_EQ(phaseLine.issueIndex, 1);
    EXPECT_EQ(phaseLine.mixFix, "Check the wideners.");
    EXPECT_EQ(phaseLine.found, "Heard over time.");

    const GuideItem& kickLine = *lineOf(g, "Buried kick");
    EXPECT_EQ(kickLine.issueIndex, 2);
    EXPECT_FLOAT_EQ(kickLine.time, 12.0f);

    ASSERT_NE(lineOf(g, "Weak mids"), nullptr);
    EXPECT_EQ(lineOf(g, "Weak mids")->issueIndex, 3);
    EXPECT_EQ(g.items.size(), 4u);
}

// An issue joins only a line about its own band, so the advice it brings
// names a place inside the line's band: a phase fault of the whole mix around
// 125 Hz is not the out-of-phase 2-6 kHz heard over time, and a resonance at
// 1.20 kHz joins its own ring's line, not the first ring's.
TEST(GuideIssues, AnIssueJoinsALineOfItsOwnBand)
{
    struct Case
    {
        const char* name;
        float issueHz, issueHzHi;
        bool joins;
    };
    const Case phaseCases[] = {
        { "125 Hz against 2-6 kHz", 125.0f / 1.26f, 125.0f * 1.26f, false },
        { "4 kHz inside 2-6 kHz", 4000.0f / 1.26f, 4000.0f * 1.26f, true },
        // Its centre under the line's edge, but more than a third of it inside.
        { "1.3-2.6 kHz against 2-6 kHz", 1300.0f, 2600.0f, true },
        // A sliver of it inside: another band.
        { "5.8-9.2 kHz against 2-6 kHz", 5800.0f, 9200.0f, false },
        { "no band", 0.0f, 0.0f, true },
    };
    for (const auto& c : phaseCases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.mix.problems.push_back(problem(PK::phase, 2000.0f, 6000.0f, "Out of phase (2.00 kHz - 6.00 kHz)"));
        Issue mono = issue(IssueId::monoLoss, 1, "Loses level in mono");
        mono.hz = c.issueHz;
        mono.hzHi = c.issueHzHi;
        mono.fix = "Check the wideners around the band.";
        r.issues.push_back(mono);
        const auto g = r.build();
        const GuideItem& phase = *lineOf(g, "Out of phase (2.00 kHz - 6.00 kHz)");
        EXPECT_EQ(phase.issueIndex, c.joins ? 0 : -1);
        EXPECT_EQ(phase.mixFix, c.joins ? "Check the wideners around the band." : "Do this in the mix.");
        EXPECT_EQ(lineOf(g, "Loses level in mono") != nullptr, !c.joins);
    }

    Rig r;
    Finding low = finding(Kind::ring, 0, -2.0f, "Dynamic cut up to -2.0 dB at 300 Hz, Q 8.0");
    low.hz = 300.0f;
    Finding high = finding(Kind::ring, 0, -2.0f, "Dynamic cut up to -2.0 dB at 1.20 kHz, Q 8.0");
    high.hz = 1200.0f;
    high.slot = 1;
    r.findings = { low, high };
    Issue ring = issue(IssueId::resonance, 2, "Resonance at 1.20 kHz");
    ring.hz = 1200.0f;
    r.issues.push_back(ring);
    const auto g = r.build();
    EXPECT_EQ(findingLine(g, 0)->issueIndex, -1);
    EXPECT_EQ(findingLine(g, 1)->issueIndex, 0);
}

TEST(GuideIssues, AnIssueFindsAProblemThatJoinedAFindingsLine)
{
    Rig r;
    Finding cut = finding(Kind::lowmid, 1, -1.5f);
    cut.hz = 250.0f;
    cut.hzHi = 500.0f;
    r.findings.push_back(cut);
    r.findings.push_back(finding(Kind::low, 1, 0.0f, "No change at this AMOUNT"));
    r.mix.problems.push_back(problem(PK::mud, 250.0f, 500.0f));
    r.mix.problems.push_back(problem(PK::bassBoom, 60.0f, 90.0f, "Boom"));
    r.issues.push_back(issue(IssueId::lowMidBuildUp, 1, "Low-mid build-up"));
    r.issues.push_back(issue(IssueId::tooMuchBass, 1, "Too much bass")); // the low finding has no line
    const auto g = r.build();
    ASSERT_EQ(g.items.size(), 2u);
    EXPECT_EQ(findingLine(g, 0)->issueIndex, 0);
    EXPECT_EQ(lineOf(g, "Boom")->issueIndex, 1);
}

TEST(GuideFine, PassedChecks)
{
    Rig r;
    r.analysis.valid = true;
    // A stereo mix: its side well over silence, its correlation well under 1.
    r.analysis.sideOverMidHigh = -12.0f;
    r.analysis.corrMin = 0.4f;
    const auto& row = lt::kStandards[1];
    for (int k = 0; k < 6; ++k)
        r.analysis.regionLevel[k] = row.region[k][2];
    auto g = r.build();
    EXPECT_EQ(g.fine.joinIntoString("|"), "sub balance|bass balance|low mid balance|mid balance|presence balance|air "
                                          "balance|no rings|bass centred|stereo and phase|kick against bass|no harsh "
                                          "moments|no muddy or booming passages");

    // Both ends of a region's range pass; a step outside does not.
    r.analysis.regionLevel[0] = row.region[0][4];
    r.analysis.regionLevel[1] = row.region[1][0];
    r.analysis.regionLevel[3] = row.region[3][4] + 0.01f;
    r.findings.push_back(finding(Kind::top, 1, 0.0f, "No change at this AMOUNT"));
    r.findings.push_back(finding(Kind::ring, 0, -3.0f));
    r.findings.push_back(finding(Kind::width, 5, 110.0f));
    r.mix.problems.push_back(problem(PK::sharpHits, 2000.0f, 5000.0f));
    r.mix.problems.push_back(problem(PK::bassBoom, 60.0f, 90.0f));
    g = r.build();
    EXPECT_EQ(g.fine.joinIntoString("|"),
              "sub balance|bass balance|low mid balance|presence balance|bass centred|kick against bass");

    // An invalid mix report passes none of its checks; no analysis, no list.
    r.mix.valid = false;
    r.mix.problems.clear();
    r.findings.clear();
    g = r.build();
    EXPECT_TRUE(g.fine.joinIntoString("|").endsWith("no rings|bass centred")) << g.fine.joinIntoString("|");
    r.analysis.valid = false;
    EXPECT_TRUE(r.build().fine.isEmpty());
}

// A check is fine only where no line of the guide speaks of it, whatever
// made the line (a finding, an issue of the diagnosis, a problem of the mix
// or of the master alone) and whatever its state; a mono file passes no
// stereo check. Each case adds one such line to a mix that passes them all.
TEST(GuideFine, NoCheckIsFineBesideALineOfItsOwn)
{
    const juce::StringArray all = { "sub balance",       "bass balance",     "low mid balance",
                                    "mid balance",       "presence balance", "air balance",
                                    "no rings",          "bass centred",     "stereo and phase",
                                    "kick against bass", "no harsh moments", "no muddy or booming passages" };
    struct Case
    {
        const char* name;
        std::function<void(Rig&)> add;
        const char* title; // the line the case makes
        std::vector<const char*> gone;
    };
    const Case cases[] = {
        { "a thin low end around 50 Hz",
          [](Rig& r) {
              Finding low = measuredFinding(Kind::low, 1, 2.0f, -9.0f, -7.5f, -2.4f, 2.4f);
              low.hz = 35.0f;
              low.hzHi = 125.0f;
              r.findings.push_back(low);
          },
          "Thin low end", { "sub balance", "bass balance" } },
        { "kick and bass as one block",
          [](Rig& r) { r.issues.push_back(issue(IssueId::kickBassBlock, 1, "Kick and bass as one block")); },
          "Kick and bass as one block", { "kick against bass" } },
        { "a muddy kick region",
          [](Rig& r) { r.issues.push_back(issue(IssueId::muddyKick, 1, "Muddy kick region")); },
          "Muddy kick region", { "no muddy or booming passages" } },
        { "stereo bass from the diagnosis",
          [](Rig& r) { r.issues.push_back(issue(IssueId::stereoBass, 2, "Stereo bass")); }, "Stereo bass",
          { "bass centred" } },
        { "one side louder",
          [](Rig& r) { r.issues.push_back(issue(IssueId::lopsided, 1, "Lopsided")); }, "Lopsided",
          { "stereo and phase" } },
        { "harsh moments on the master alone",
          [](Rig& r) {
              r.withMaster();
              r.master.problems.push_back(problem(PK::harsh, 2000.0f, 5000.0f, "Harsh in the drop"));
          },
          "Harsh in the drop", { "no harsh moments" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.analysis.valid = true;
        r.analysis.sideOverMidHigh = -12.0f;
        r.analysis.corrMin = 0.4f;
        for (int k = 0; k < 6; ++k)
            r.analysis.regionLevel[k] = lt::kStandards[1].region[k][2];
        ASSERT_EQ(r.build().fine, all);
        c.add(r);
        const auto g = r.build();
        ASSERT_NE(lineOf(g, c.title), nullptr);
        juce::StringArray expected = all;
        for (const char* gone : c.gone)
            expected.removeString(gone);
        EXPECT_EQ(g.fine.joinIntoString("|"), expected.joinIntoString("|"));
    }

    // A mono file (nothing in the side, correlation 1) shows no line on its
    // stereo image, and passes no check of it either.
    Rig mono;
    mono.analysis.valid = true;
    mono.analysis.sideOverMidHigh = -60.0f;
    mono.analysis.corrMin = 1.0f;
    for (int k = 0; k < 6; ++k)
        mono.analysis.regionLevel[k] = lt::kStandards[1].region[k][2];
    const auto g = mono.build();
    EXPECT_TRUE(g.items.empty());
    EXPECT_FALSE(g.fine.contains("stereo and phase")) << g.fine.joinIntoString("|");
    EXPECT_TRUE(g.fine.contains("bass centred")) << g.fine.joinIntoString("|");

    // Kick and bass not judged (no steady kick): not fine either.
    Issue noKick = issue(IssueId::kickBassBlock, 0, "Kick and bass as one block");
    noKick.skipped = true;
    mono.issues.push_back(noKick);
    const auto unjudged = mono.build();
    ASSERT_EQ(unjudged.notJudged.size(), 1);
    EXPECT_FALSE(unjudged.fine.contains("kick against bass")) << unjudged.fine.joinIntoString("|");
}

//==============================================================================
// Advice that does not contradict itself.

namespace
{
constexpr int kDeepHouse = 1;

// A Deep House mix at the genre's median in every region but the bass.
lt::Analysis bassMix(float bass)
{
    lt::Analysis a;
    a.valid = true;
    a.whole = true;
    a.duration = 300.0f;
    a.integrated = -12.0f;
    a.truePeak = -1.5f;
    a.plr = 12.0f;
    a.psrLow = 8.0f;
    for (int k = 0; k < 6; ++k)
        a.regionLevel[k] = lt::kStandards[kDeepHouse].region[k][2];
    a.regionLevel[1] = bass;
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

Finding lowShelf(float gain, float before, float after)
{
    Finding f = measuredFinding(Kind::low, 1, gain, before, after, -1.6f, 1.6f);
    f.hz = 35.0f;
    f.hzHi = 160.0f;
    f.did = "Low shelf " + juce::String(gain > 0.0f ? "+" : "") + juce::String(gain, 1) + " dB at 90 Hz";
    return f;
}

// The guide as the assistant builds it: the diagnosis of the mix against the
// plan's findings, then the guide from both.
lt::Guide adviceFor(const lt::Analysis& a, std::vector<Finding> findings)
{
    Rig r;
    r.in.settings.genre = kDeepHouse;
    r.analysis = a;
    r.findings = std::move(findings);
    lt::Plan plan;
    plan.findings = r.findings;
    r.issues = lt::diagnose(a, r.mixInsight, r.in.settings, plan);
    return r.build();
}
} // namespace

TEST(GuideAdvice, AFindingWhoseMasterIsInsideTheTypicalRangeIsNotPartlyAndNoAdviceAsksForNothing)
{
    struct Case
    {
        const char* name;
        float bass;    // the mix's BASS region level (Deep House: P75 11.63, P90 12.31)
        Finding low;   // the master's low-end move and its measurement
        const char* title;
        int state;
        const char* mixFix; // on the low finding's line
        const char* ownIssueLine; // the bass issue's own line, when it has one
    };
    Finding capped = lowShelf(-2.0f, 2.9f, -1.2f);
    capped.capped = true;
    Finding out = lowShelf(0.0f, -4.0f, -4.2f);
    out.dropped = true;
    const Case cases[] = {
        // The filed case: a capped cut whose master sits at -1.2 dB within
        // +-1.6 dB, joined by a strong (severity 2) issue of the mix.
        // The advice is the mix's own distance to the range the line prints
        // (+2.9 dB against +-1.6 dB), how to fix it at the source: nothing
        // asks for more on a line the master fixed, and no amount comes from
        // a measurement the line does not print.
        { "capped cut, master inside, strong issue", 15.31f, capped, "Too much low end", GS::fixed,
          "The master took care of it; to fix it in the mix instead: lower the kick or the bass by about 1.3 dB.",
          nullptr },
        { "the master took all it needed", 13.5f, lowShelf(-2.0f, 2.1f, 0.4f), "Too much low end", GS::fixed,
          "The master took care of it; to fix it in the mix instead: lower the kick or the bass by about 0.5 dB.",
          nullptr },
        // A boost is no share of a fix for too much bass, and the issue does
        // not join the line of a move that works against it.
        { "boost against too much bass", 15.31f, lowShelf(2.0f, -3.0f, -1.0f), "Thin low end", GS::fixed, "",
          "Lower the kick or the bass by about 3.0 dB." },
        // Nor that of a move taken out whose measurement says the low end is
        // thin: that line asks nothing against the region's verdict, and says why.
        { "thin low end taken out", 15.31f, out, "Thin low end", GS::yourMix,
          "Nothing to change here on its own: the region as a whole (the bass) is too loud for the genre, so raising "
          "this band would push the region further out; follow that region's advice first.",
          "Lower the kick or the bass by about 3.0 dB." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const lt::Guide g = adviceFor(bassMix(c.bass), { c.low });
        const GuideItem* line = findingLine(g, 0);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->title, c.title);
        EXPECT_EQ(line->state, c.state);
        EXPECT_EQ(line->mixFix, c.mixFix);
        const GuideItem* own = lineOf(g, "Too much bass");
        EXPECT_EQ(own != nullptr, c.ownIssueLine != nullptr);
        if (own != nullptr && c.ownIssueLine != nullptr)
        {
            EXPECT_EQ(own->mixFix, c.ownIssueLine);
            EXPECT_EQ(own->state, GS::yourMix);
        }
        for (const auto& item : g.items)
        {
            EXPECT_FALSE(item.mixFix.contains("about 0.0 dB")) << item.title;
            if (item.state == GS::partly && item.hasRange && item.hasValues)
            {
                EXPECT_FALSE(item.masterValue >= item.rangeLo && item.masterValue <= item.rangeHi) << item.title;
            }
        }
    }
}

// With the master verified on the whole track for the chain in force, a
// region check of the diagnosis is judged on the master's own region level.
// Still past the genre's edge there, the issue is not what a line the master
// fixed is about: it keeps a line of its own (a FIXED line never carries
// advice for more); brought inside, it is fixed.
TEST(GuideAdvice, ARegionIssueIsJudgedOnTheVerifiedMaster)
{
    // Deep House BASS: P10 to P90, and the mix 3 dB past its P90.
    const float* bass = lt::kStandards[kDeepHouse].region[1];
    struct Case
    {
        const char* name;
        float masterBass;
        bool withLow; // the master's low-end cut, its own figures inside the range
        bool pending; // the verification is not of the chain in force
        bool ownLine;
        int issueState; // of the issue's own line, or else of the master's line it joins
    };
    const Case cases[] = {
        { "still too much on the master", bass[4] + 2.0f, true, false, false, GS::partly },
        { "brought inside by the master", bass[4] - 0.5f, true, false, false, GS::fixed },
        { "no line of the master's, brought inside", bass[4] - 0.5f, false, false, true, GS::fixed },
        { "no line of the master's, still too much", bass[4] + 2.0f, false, false, true, GS::yourMix },
        { "the master not verified as it plays", bass[4] + 2.0f, true, true, false, GS::fixed },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const lt::Analysis mix = bassMix(bass[4] + 3.0f);
        Rig r;
        r.in.settings.genre = kDeepHouse;
        r.analysis = mix;
        if (c.withLow)
            r.findings.push_back(lowShelf(-2.0f, 2.9f, 0.3f));
        lt::Plan plan;
        plan.findings = r.findings;
        r.issues = lt::diagnose(mix, r.mixInsight, r.in.settings, plan);
        lt::VerifyResult v;
        v.ok = true;
        v.analysis = bassMix(c.masterBass);
        r.in.verify = &v;
        r.in.masterPending = c.pending;
        const auto g = r.build();

        const GuideItem* own = lineOf(g, "Too much bass");
        ASSERT_EQ(own != nullptr, c.ownLine);
        if (own != nullptr)
        {
            EXPECT_EQ(own->state, c.issueState);
            EXPECT_TRUE(own->hasRange && own->hasValues);
            EXPECT_FLOAT_EQ(own->masterValue, c.masterBass);
            EXPECT_EQ(bytes(own->compare), "The bass, 60-250 Hz: mix " + bytes(lt::guideNumber(bass[4] + 3.0f, "dB")) + kArrow
                                               + "master " + bytes(lt::guideNumber(c.masterBass, "dB")) + " (typical "
                                               + bytes(lt::numberText(bass[0], "dB")) + " to "
                                               + bytes(lt::guideNumber(bass[4], "dB")) + ")");
        }
        if (c.withLow)
        {
            // One line for the bass: the master's cut, its own figure inside,
            // and where the region is still too much on the master the
            // region's figures beside it and the advice for the mix.
            const GuideItem& low = *findingLine(g, 0);
            EXPECT_EQ(low.state, c.issueState);
            EXPECT_EQ(low.issueIndex >= 0, !c.ownLine);
            const bool stillOut = c.issueState == GS::partly;
            EXPECT_EQ(low.compare.contains("; on the whole track, the bass, 60-250 Hz: mix "), stillOut) << low.compare;
            EXPECT_EQ(low.mixFix.startsWith("Lower the kick or the bass by about ")
                          || low.mixFix.startsWith("Lower the bass by about "),
                      stillOut)
                << low.mixFix;
        }
        for (const auto& item : g.items)
        {
            if (item.state != GS::fixed)
                continue;
            EXPECT_FALSE(item.mixFix.contains(" more")) << item.title << ": " << item.mixFix;
            if (item.hasRange && item.hasValues)
            {
                EXPECT_LE(std::max({ item.masterValue - item.rangeHi, item.rangeLo - item.masterValue, 0.0f }), 0.25f)
                    << item.title;
            }
        }
    }
}

// A region the master moved is credited by measurement: with each module's
// change of the loudest part measured, a fix or a step nearer names the
// modules that moved the region, a step nearer with none measured stays the
// mix's, and a region the master left further out by the step says the
// master made it worse, with what worked against it.
TEST(GuideAdvice, ARegionIssueNamesTheModulesMeasuredToMoveIt)
{
    const float* bass = lt::kStandards[kDeepHouse].region[1];
    // 3 dB taken off (or put on) the bass region's six bands 63-200 Hz: four
    // of them lie in the 100 Hz - 6.3 kHz average the levels are read
    // against, so the region moves 3 - 3 x 4/19 = 2.4 dB against it.
    struct Case
    {
        const char* name;
        float masterBass;
        int module;   // the module whose measured change moves the region; -1 none
        float change; // its change of the region's bands, dB
        int state;
        const char* did;
        bool worse;
    };
    const Case cases[] = {
        { "brought inside by the EQ", bass[4] - 0.5f, 1, -3.0f, GS::fixed,
          "What moved it, measured on the loudest part with each module switched in and out: EQ -2.4 dB.", false },
        { "brought inside, no module measured", bass[4] - 0.5f, -1, 0.0f, GS::fixed,
          "Nothing aimed at it directly: the master's overall balance and level brought it inside the typical range.",
          false },
        { "nearer by the step, by the EQ", bass[4] + 2.0f, 1, -3.0f, GS::partly,
          "What moved it, measured on the loudest part with each module switched in and out: EQ -2.4 dB.", false },
        { "nearer by the step, no module measured", bass[4] + 2.0f, -1, 0.0f, GS::yourMix, "", false },
        { "further out, the saturation lifted it", bass[4] + 4.0f, 4, 3.0f, GS::yourMix,
          "What moved it the other way, measured on the loudest part with each module switched in and out: "
          "SATURATION +2.4 dB.",
          true },
        { "a hair further out", bass[4] + 3.3f, -1, 0.0f, GS::yourMix, "", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const lt::Analysis mix = bassMix(bass[4] + 3.0f);
        Rig r;
        r.in.settings.genre = kDeepHouse;
        r.analysis = mix;
        lt::Plan plan;
        r.issues = lt::diagnose(mix, r.mixInsight, r.in.settings, plan);
        lt::VerifyResult v;
        v.ok = true;
        v.analysis = bassMix(c.masterBass);
        r.in.verify = &v;
        lt::ToneCredit credit;
        credit.valid = true;
        if (c.module >= 0)
            for (int i = 5; i <= 10; ++i)
                credit.band[c.module][i] = c.change;
        r.in.credit = &credit;
        const auto g = r.build();
        const GuideItem* line = lineOf(g, "Too much bass");
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->state, c.state);
        EXPECT_EQ(line->did, c.did);
        EXPECT_EQ(line->compare.endsWith("; the master made it worse."), c.worse) << line->compare;
        // What is left for the mix: its distance to the P10-P90 range the line prints.
        if (c.state != GS::fixed)
            EXPECT_TRUE(line->mixFix.endsWith(" by about 3.0 dB.")) << line->mixFix;
    }
}

TEST(GuideAdvice, AProblemListsOnlyTheMovesThatActOnItAndNamesTheOnesAgainstIt)
{
    Finding presence = finding(Kind::presence, 1, 2.0f, "Broad bell +2.0 dB at 4.00 kHz, Q 0.8");
    presence.hz = 2800.0f;
    presence.hzHi = 7000.0f;
    Finding top = finding(Kind::top, 1, 2.0f, "High shelf +2.0 dB at 12.0 kHz");
    top.hz = 7000.0f;
    top.hzHi = 16000.0f;
    Finding ring = finding(Kind::ring, 0, -2.0f, "Dynamic cut up to -2.0 dB at 8.00 kHz, Q 6.0");
    ring.hz = 8000.0f;
    Finding lowMid = finding(Kind::lowmid, 1, 1.5f, "Broad bell +1.5 dB at 315 Hz, Q 0.8");
    lowMid.hz = 160.0f;
    lowMid.hzHi = 630.0f;

    Problem hats = problem(PK::sharpHits, 6000.0f, 12000.0f, "Sharp hats and esses (6-12 kHz)");
    hats.row = lt::MapRow::top;
    Problem mud = problem(PK::mud, 200.0f, 500.0f, "Muddy low mids");

    const juce::String boosts = "Works against it: EQ: Broad bell +2.0 dB at 4.00 kHz, Q 0.8; EQ: High shelf +2.0 dB "
                                "at 12.0 kHz (boosts in this band, set for the track's long-term balance).";
    struct Case
    {
        const char* name;
        std::vector<Finding> findings;
        Problem p;
        juce::String did;
        int module;
    };
    const Case cases[] = {
        // The filed case: two boosts over the band of sharp hats are not what
        // the master did about them.
        { "boosts only", { presence, top }, hats, boosts, 2 },
        { "a cut acts, the boosts work against", { presence, ring, top }, hats,
          "REPAIR: Dynamic cut up to -2.0 dB at 8.00 kHz, Q 6.0. " + boosts, 0 },
        { "one boost against mud", { lowMid }, mud,
          "Works against it: EQ: Broad bell +1.5 dB at 315 Hz, Q 0.8 (a boost in this band, set for the track's "
          "long-term balance).",
          2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.findings = c.findings;
        r.mix.problems.push_back(c.p);
        const lt::Guide g = r.build();
        const GuideItem* line = lineOf(g, c.p.title);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->did, c.did);
        EXPECT_EQ(line->module, c.module);
    }

    // With the master measured and still showing the hats, less strongly: the
    // boosts aimed nothing at them, so the line says what eased it.
    Rig r;
    r.withMaster();
    r.findings = { presence, top };
    r.mix.problems.push_back(hats);
    Problem eased = hats;
    eased.severity = 1;
    r.master.problems.push_back(eased);
    const lt::Guide g = r.build();
    const GuideItem* line = lineOf(g, hats.title);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->state, GS::partly);
    EXPECT_EQ(line->did, "Nothing aimed at it directly: the master's overall balance and level eased it. " + boosts);
}

//==============================================================================
// The chain in force: a module switched off or a knob moved after the plan.

namespace
{
// A verified master's plan: an EQ high-pass and low shelf, a Repair ring, the
// Stereo's mono bass, the Multiband's glue and the Limiter's loudness, all
// fixed on the excerpt; the plan's values are the chain's as it was applied.
struct ChainRig : Rig
{
    lt::ParamMap plan;
    lt::VerifyResult verify;

    ChainRig()
    {
        Finding rumble = measuredFinding(Kind::subsonic, 1, 30.0f, 6.0f, 1.0f, 0.0f, 1.0f);
        rumble.did = "High-pass at 30 Hz";
        Finding low = measuredFinding(Kind::low, 1, -2.0f, 3.0f, 0.4f, -1.0f, 1.0f);
        low.did = "Low shelf -2.0 dB at 90 Hz";
        low.params = { "eq_ls_g", "eq_ls_f" };
        Finding ring = measuredFinding(Kind::ring, 0, -4.0f, 9.5f, 4.0f, 0.0f, 7.0f);
        ring.did = "Dynamic cut up to -4.0 dB at 3.15 kHz, Q 16.0";
        ring.hz = 3150.0f;
        Finding bass = measuredFinding(Kind::stereobass, 5, 120.0f, 2.0f, -20.0f, -60.0f, -6.0f);
        bass.did = "Mono below 120 Hz";
        Finding glue = finding(Kind::glue, 3, 2.0f, "Low band 2:1 at -18 dB");
        findings = { rumble, low, ring, bass, glue, loudnessFinding(false) };

        params.eq.ls_g = -2.0f;
        plan = lt::captureParams(params);
        in.planValues = &plan;
        // The mix 6 dB over the tone target under 160 Hz, the master on it: the
        // low shelf took the low end back into its range, and the other
        // tonal regions measure nothing left.
        analysis.valid = true;
        verify.ok = true;
        verify.analysis.valid = true;
        float tone[lt::kNumBands];
        lt::toneTarget(in.settings, tone);
        std::copy(tone, tone + lt::kNumBands, analysis.bandLevel);
        std::copy(tone, tone + lt::kNumBands, verify.analysis.bandLevel);
        for (int i = 3; i <= 9; ++i)
            analysis.bandLevel[i] += 6.0f;
        // The rumble and the stereo bass on the whole track, as the excerpt had them.
        analysis.subsonicPeak = 6.0f;
        verify.analysis.subsonicPeak = 1.0f;
        std::fill(std::begin(analysis.sideOverMid), std::end(analysis.sideOverMid), 2.0f);
        std::fill(std::begin(verify.analysis.sideOverMid), std::end(verify.analysis.sideOverMid), -20.0f);
        // The low end's reason quotes the whole mix at the band it points to.
        static constexpr float kNoDelta[lt::kNumBands] = {};
        const lt::ToneSpot spot = lt::toneSpot(*lt::toneRowOf(Kind::low), in.settings, analysis, kNoDelta);
        findings[1].measured = findings[1].before = spot.s;
        lowBefore = spot.s;
        lowTol = spot.tol;
        in.verify = &verify;
        in.verifyInForce = true;
        in.landingVerified = true; // the loudness line quotes the verified landing
    }

    float lowBefore = 0.0f; // the low end on the whole mix
    float lowTol = 0.0f;    // and its tolerance
};

} // namespace

namespace
{
// An issue whose figure the guide measures itself, with that figure set on
// the rig's mix and master: the muddy kick region, one side louder, or the
// 16 kHz band out of phase.
Issue figureIssue(ChainRig& r, IssueId id, const char* title, float mix, float master)
{
    Issue i = issue(id, 1, title);
    if (id == IssueId::muddyKick)
    {
        r.analysis.kickBoxiness = mix;
        r.verify.analysis.kickBoxiness = master;
        i.hz = 150.0f;
        i.hzHi = 350.0f;
    }
    else if (id == IssueId::lopsided)
    {
        r.analysis.balance = mix;
        r.verify.analysis.balance = master;
    }
    else
    {
        r.analysis.bandCorrelation[29] = mix; // 16 kHz
        r.verify.analysis.bandCorrelation[29] = master;
        i.hz = 16000.0f / 1.26f;
        i.hzHi = 16000.0f * 1.26f;
    }
    return i;
}
} // namespace

// A finding measured on the loudest part, checked again on the whole mix and
// the whole master: its line prints the whole track's figures and names no
// part, while the same finding with nothing checked names its part.
TEST(GuideChain, FiguresCheckedOnTheWholeTrackNameNoPart)
{
    ChainRig r;
    r.findings[1].loudestPart = true;
    const lt::Guide checked = r.build();
    const GuideItem* low = findingLine(checked, 1);
    ASSERT_NE(low, nullptr);
    EXPECT_TRUE(low->compare.startsWith("Mix ")) << low->compare;
    EXPECT_FLOAT_EQ(low->mixValue, r.lowBefore);

    r.in.verify = nullptr;
    r.in.verifyInForce = false;
    r.in.landingVerified = false;
    const lt::Guide unchecked = r.build();
    ASSERT_NE(findingLine(unchecked, 1), nullptr);
    EXPECT_TRUE(findingLine(unchecked, 1)->compare.startsWith("On the loudest part: mix ")) << findingLine(unchecked, 1)->compare;
}

TEST(GuideIssues, AProblemLinePrintsWhatWasMeasuredOnTheMixAndTheMaster)
{
    // The muddy kick region and a band out of phase, each with its figure on
    // the mix and on the master checked as it plays, and a status from them:
    // no line stands with a title and advice but nothing measured.
    struct Case
    {
        const char* name;
        IssueId id;
        const char* title;
        float mix, master;
        const char* compare; // how the figures line starts
        int state;
        bool stereo = false; // the Stereo narrows the highs and monos the bass
    };
    const float muddyEdge = lt::kStandards[ChainRig().in.settings.genre].pct(lt::StandardMetric::kickBoxiness)[4];
    const Case cases[] = {
        { "muddy kick, left as it was", IssueId::muddyKick, "Muddy kick region", muddyEdge + 4.0f, muddyEdge + 4.0f,
          "150-350 Hz against the kick's 40-100 Hz: mix ", GS::yourMix },
        { "muddy kick, made worse", IssueId::muddyKick, "Muddy kick region", muddyEdge + 4.0f, muddyEdge + 5.0f,
          "150-350 Hz against the kick's 40-100 Hz: mix ", GS::yourMix },
        { "out of phase, left as it was", IssueId::monoLoss, "Out of phase around 16.0 kHz", -0.45f, -0.45f,
          "Around 16.0 kHz, correlation: mix -0.45", GS::yourMix },
        // Only a stereo move in force moves the stereo image: without one,
        // a figure that moved is no fix of the master's.
        { "out of phase, back in phase with the highs narrowed", IssueId::monoLoss, "Out of phase around 16.0 kHz",
          -0.45f, 0.10f, "Around 16.0 kHz, correlation: mix -0.45", GS::fixed, true },
        { "out of phase, back in phase with no stereo move", IssueId::monoLoss, "Out of phase around 16.0 kHz", -0.45f,
          0.10f, "Around 16.0 kHz, correlation: mix -0.45", GS::yourMix },
        // A band about 0 is merely wide: it no longer cancels.
        { "out of phase, brought about 0 with the highs narrowed", IssueId::monoLoss, "Out of phase around 16.0 kHz",
          -0.45f, -0.05f, "Around 16.0 kHz, correlation: mix -0.45", GS::fixed, true },
        // One side louder: how far off centre, whichever side, against the
        // 1 dB the check starts at.
        { "lopsided, left as it was", IssueId::lopsided, "Lopsided", -1.5f, -1.5f,
          "One side louder than the other: mix 1.5 dB", GS::yourMix },
        { "lopsided, balanced by the Stereo", IssueId::lopsided, "Lopsided", 1.8f, 0.4f,
          "One side louder than the other: mix 1.8 dB", GS::fixed, true },
        { "lopsided, balanced with no stereo move", IssueId::lopsided, "Lopsided", 1.8f, 0.4f,
          "One side louder than the other: mix 1.8 dB", GS::yourMix },
        // Less than the step out on the mix and moved by less: no fault a
        // listener hears, no fix to credit.
        { "lopsided by a hair, balanced by the Stereo", IssueId::lopsided, "Lopsided", 1.2f, 0.9f,
          "One side louder than the other: mix 1.2 dB", GS::note, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChainRig r;
        r.analysis.kickValid = r.verify.analysis.kickValid = true;
        if (c.stereo)
        {
            r.params.on[5] = true;
            r.params.st.wh = 85.0f;
            r.params.st.mono = 120.0f;
            r.plan = lt::captureParams(r.params);
        }
        r.issues.push_back(figureIssue(r, c.id, c.title, c.mix, c.master));
        const lt::Guide g = r.build();
        const GuideItem* line = nullptr;
        for (const auto& item : g.items)
            if (item.title == c.title)
                line = &item;
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->hasValues);
        EXPECT_TRUE(bytes(line->compare).starts_with(c.compare)) << line->compare;
        EXPECT_EQ(line->state, c.state) << line->compare;
        // A fix names the move that made it; one that is no fix says so.
        if (c.state == GS::fixed || c.state == GS::partly)
            EXPECT_TRUE(line->did.startsWith("STEREO: ")) << line->did;
        if (c.state == GS::yourMix && c.id != IssueId::muddyKick && std::abs(c.mix) > std::abs(c.master))
            EXPECT_TRUE(line->compare.contains("moved with the chain's by-products")) << line->compare;
        if (c.state == GS::note)
            EXPECT_TRUE(line->mixFix.startsWith("Nothing to change: on the mix it sits only 0.2 dB past the range"))
                << line->mixFix;
    }
}

namespace
{
juce::StringArray statesOf(const lt::Guide& g)
{
    juce::StringArray out;
    for (const auto& item : g.items)
        out.add(item.title + ": " + lt::kGuideStateNames[item.state]);
    return out;
}
} // namespace

// An issue's own figure the master moved names what moved it: the muddy kick
// region by each module's measured change of 150-350 Hz against the kick's
// 40-100 Hz on the loudest part (none measured: the change is not the
// master's, the line stays the mix's), a band out of phase by the Stereo's
// width where it reaches that band.
TEST(GuideIssues, AnIssueFigureTheMasterMovedNamesWhatMovedIt)
{
    const float muddyEdge = lt::kStandards[ChainRig().in.settings.genre].pct(lt::StandardMetric::kickBoxiness)[4];
    struct Case
    {
        const char* name;
        IssueId id;
        const char* title;
        float mix, master;
        float bodyChange; // the EQ's measured change of 160-315 Hz on the loudest part, dB
        float highsWidth; // the Stereo's width of the highs, %
        int state;
        const char* did;
    };
    const Case cases[] = {
        { "muddy kick brought inside by the EQ", IssueId::muddyKick, "Muddy kick region", muddyEdge + 1.0f,
          muddyEdge - 1.0f, -2.0f, 100.0f, GS::fixed,
          "What moved it, measured on the loudest part with each module switched in and out: EQ -2.0 dB." },
        { "muddy kick nearer by the EQ", IssueId::muddyKick, "Muddy kick region", muddyEdge + 3.0f,
          muddyEdge + 1.0f, -2.0f, 100.0f, GS::partly,
          "What moved it, measured on the loudest part with each module switched in and out: EQ -2.0 dB." },
        { "muddy kick brought inside, no module measured", IssueId::muddyKick, "Muddy kick region", muddyEdge + 1.0f,
          muddyEdge - 1.0f, 0.0f, 100.0f, GS::yourMix, "" },
        { "muddy kick lifted by the EQ", IssueId::muddyKick, "Muddy kick region", muddyEdge + 1.0f,
          muddyEdge + 2.0f, 2.0f, 100.0f, GS::yourMix,
          "What moved it the other way, measured on the loudest part with each module switched in and out: "
          "EQ +2.0 dB." },
        { "16 kHz nearer, the highs narrowed", IssueId::monoLoss, "Out of phase around 16.0 kHz", -0.45f, -0.35f,
          0.0f, 85.0f, GS::partly, "STEREO: Width highs 85 %" },
        // Nearer with nothing that narrows it in force: no PARTLY with an
        // empty DID, the band is still the mix's.
        { "16 kHz nearer, the highs untouched", IssueId::monoLoss, "Out of phase around 16.0 kHz", -0.45f, -0.35f,
          0.0f, 100.0f, GS::yourMix, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChainRig r;
        r.analysis.kickValid = r.verify.analysis.kickValid = true;
        r.params.st.wh = c.highsWidth;
        r.plan = lt::captureParams(r.params);
        lt::ToneCredit credit;
        credit.valid = true;
        for (int i = 9; i <= 12; ++i) // 160-315 Hz
            credit.band[1][i] = c.bodyChange;
        r.in.credit = &credit;
        r.issues.push_back(figureIssue(r, c.id, c.title, c.mix, c.master));
        const lt::Guide g = r.build();
        const GuideItem* line = lineOf(g, c.title);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->state, c.state) << line->compare;
        EXPECT_EQ(line->did, c.did);
        EXPECT_EQ(line->compare.contains("no move of the master is measured to have moved it"),
                  c.id == IssueId::muddyKick && c.state == GS::yourMix && c.bodyChange == 0.0f)
            << line->compare;
        EXPECT_EQ(line->compare.contains("no move of the master reaches that band's stereo: that figure moved with "
                                         "the chain's by-products, and the mix still has it."),
                  c.id == IssueId::monoLoss && c.state == GS::yourMix)
            << line->compare;
    }
}

// A loss in mono over its limit that the master brought nearer names what
// narrowed the stereo to do it (the Stereo's mono bass, a width under
// 100 %); with nothing narrowing in force it is no step of the master's, and
// the line stays the mix's: never PARTLY with nothing in its DID.
TEST(GuideIssues, ALossInMonoBroughtNearerNamesWhatNarrowedIt)
{
    struct Case
    {
        const char* name;
        bool stereoOn;
        float mono, wm, wh;
        int state;
        const char* did;
    };
    const Case cases[] = {
        { "highs narrowed", true, 20.0f, 100.0f, 85.0f, GS::partly, "STEREO: Width highs 85 %." },
        { "bass made mono, mids narrowed", true, 140.0f, 90.0f, 100.0f, GS::partly,
          "STEREO: Mono below 140 Hz; Width mids 90 %." },
        { "highs widened", true, 20.0f, 100.0f, 110.0f, GS::yourMix, "" },
        { "nothing narrowed", true, 20.0f, 100.0f, 100.0f, GS::yourMix, "" },
        { "stereo off", false, 140.0f, 100.0f, 85.0f, GS::yourMix, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChainRig r;
        r.params.on[5] = c.stereoOn;
        r.params.st.mono = c.mono;
        r.params.st.wm = c.wm;
        r.params.st.wh = c.wh;
        r.plan = lt::captureParams(r.params);
        r.analysis.monoLoss = 3.0f;
        r.verify.analysis.monoLoss = 2.0f;
        Issue mono = issue(IssueId::monoLoss, 2, "Loses level in mono");
        mono.evidence = "3.00 LU quieter in mono.";
        r.issues.push_back(mono);
        const lt::Guide g = r.build();
        const GuideItem* line = lineOf(g, "Loses level in mono");
        ASSERT_NE(line, nullptr) << bytes(statesOf(g).joinIntoString(" | "));
        EXPECT_TRUE(bytes(line->compare).starts_with("Quieter in mono: mix 3.0 LU" + kArrow + "master 2.0 LU"))
            << line->compare;
        EXPECT_EQ(line->state, c.state) << line->compare;
        EXPECT_EQ(line->did, c.did);
        EXPECT_EQ(line->compare.contains("no move of the master works on the stereo image: that figure moved with the "
                                         "chain's by-products, and the mix still has it"),
                  c.state == GS::yourMix)
            << line->compare;
    }
}

TEST(GuideChain, AsSolvedEveryMoveStands)
{
    ChainRig r;
    // The stereo bass's reason quotes the whole mix (+4.0 dB of side), its
    // excerpt read +2.0: checked as it plays, the line quotes one span, the
    // whole track, for mix and master.
    r.findings[3].measured = 4.0f;
    const lt::Guide g = r.build();
    EXPECT_EQ(bytes(findingLine(g, 3)->compare), "Side against the mid in the bass: mix +2.0 dB" + kArrow + "master -20.0 dB");
    for (const auto& item : g.items)
        EXPECT_FALSE(item.compare.contains("loudest part")) << item.title << ": " << item.compare;
    EXPECT_EQ(findingLine(g, 0)->state, GS::fixed);
    EXPECT_EQ(findingLine(g, 0)->did, "EQ: High-pass at 30 Hz");
    // The whole master is checked as it plays: the tonal line quotes the whole
    // track, mix and master, as its reason does, not the excerpt's +3.0 and
    // +0.4. The master sits on the tone target here.
    EXPECT_GT(r.lowBefore, r.lowTol + 0.5f);
    EXPECT_EQ(bytes(findingLine(g, 1)->compare), "Mix " + bytes(lt::guideNumber(r.lowBefore, "dB")) + kArrow
                                                     + "master 0.0 dB (typical "
                                                     + bytes(lt::rangeText(-r.lowTol, r.lowTol, "dB"))
                                                     + " around the Deep House estimate)");
    EXPECT_EQ(g.headline, "Found 4 issues in the mix. The master fixed 4.");
}

TEST(GuideChain, AModuleSwitchedOffIsNotFixedAndItsMovesAreNotSaidDone)
{
    struct Case
    {
        const char* name;
        int module;        // switched off after the verified master
        bool pending;      // its check still runs
        std::vector<std::string> states;
        const char* headline;
    };
    const Case cases[] = {
        // The filed case: the EQ off, the master being checked again. The
        // loudness line's landing is the chain's before the change: it waits
        // for the check too.
        { "EQ off, checking", 1, true,
          { "Ring 3.15 kHz: CHECKING", "Bass moving between the speakers: CHECKING", "Loudness: CHECKING",
            "Low-end glue: STYLE", "Rumble under 30 Hz: AVAILABLE", "Too much low end: AVAILABLE" },
          "Found 4 issues in the mix. 2 being checked, 2 more can be applied with one click." },
        { "Repair off, checked", 0, false,
          { "Rumble under 30 Hz: FIXED", "Too much low end: FIXED", "Bass moving between the speakers: FIXED",
            "Low-end glue: STYLE", "Loudness: STYLE", "Ring 3.15 kHz: AVAILABLE" },
          "Found 4 issues in the mix. The master fixed 3, 1 more can be applied with one click." },
        { "Multiband off: the glue is no move of the style any more", 3, false,
          { "Rumble under 30 Hz: FIXED", "Too much low end: FIXED", "Ring 3.15 kHz: FIXED",
            "Bass moving between the speakers: FIXED", "Loudness: STYLE", "Low-end glue: NOTE" },
          "Found 4 issues in the mix. The master fixed 4." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChainRig r;
        r.findings[2].title = "Ring 3.15 kHz";
        r.params.on[c.module] = false;
        r.in.masterPending = c.pending;
        r.in.verifyInForce = !c.pending;
        // The master checked again as it plays: the ring and the mono bass as the solver left them.
        r.analysis.rings[0] = { 3150.0f, 9.5f, 0.9f, 12.0f, 0 };
        r.analysis.ringCount = 1;
        r.verify.analysis.rings[0] = { 3150.0f, c.module == 0 ? 9.4f : 4.0f, 0.9f, 12.0f, 0 };
        r.verify.analysis.ringCount = 1;
        std::fill(std::begin(r.analysis.sideOverMid), std::end(r.analysis.sideOverMid), 2.0f);
        std::fill(std::begin(r.verify.analysis.sideOverMid), std::end(r.verify.analysis.sideOverMid), -20.0f);
        r.analysis.subsonicPeak = 6.0f;
        r.verify.analysis.subsonicPeak = c.module == 1 ? 6.0f : 1.0f;
        const lt::Guide g = r.build();

        juce::StringArray want;
        for (const auto& st : c.states)
            want.add(st);
        EXPECT_EQ(statesOf(g).joinIntoString("\n"), want.joinIntoString("\n"));
        EXPECT_EQ(g.headline, c.headline);
        for (const auto& item : g.items)
        {
            if (item.findingIndex < 0 || r.findings[static_cast<size_t>(item.findingIndex)].mod != c.module)
                continue;
            // What no longer plays is said so, and offered again, never as done.
            const Finding& f = r.findings[static_cast<size_t>(item.findingIndex)];
            const juce::String mod = lt::kModName[c.module];
            EXPECT_EQ(item.did, mod + ": switched off, so this is not applied") << item.title;
            if (item.state == GS::available)
            {
                EXPECT_EQ(item.toDo, mod + ": " + f.did) << item.title;
            }
            EXPECT_FALSE(item.canTakeOut) << item.title;
            EXPECT_FALSE(item.hasAmount) << item.title;
        }
    }
}

TEST(GuideChain, TheChecksFiguresReplaceTheSolvedOnes)
{
    // The EQ off and the master checked again: the mono bass measures as the
    // check found it, not as the excerpt did; the ring the check no longer
    // finds is said gone; a kind no analysis carries shows no old figure.
    ChainRig r;
    r.params.on[1] = false;
    std::fill(std::begin(r.analysis.sideOverMid), std::end(r.analysis.sideOverMid), -3.0f);
    std::fill(std::begin(r.verify.analysis.sideOverMid), std::end(r.verify.analysis.sideOverMid), -4.0f);
    r.verify.analysis.sideOverMid[5] = -7.5f;
    const lt::Guide g = r.build();

    const GuideItem* bass = findingLine(g, 3);
    ASSERT_NE(bass, nullptr);
    EXPECT_EQ(bytes(bass->compare), "Side against the mid in the bass: mix -3.0 dB" + kArrow + "master -4.0 dB");
    EXPECT_FLOAT_EQ(bass->mixValue, -3.0f);
    EXPECT_FLOAT_EQ(bass->masterValue, -4.0f);
    EXPECT_EQ(bass->state, GS::partly); // 2 dB over the line it was 3 dB over

    // A ring is told in words: the check's detector measures otherwise than
    // the solve did, so no second figure stands beside the first.
    const GuideItem* ring = findingLine(g, 2);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->state, GS::fixed);
    EXPECT_FALSE(ring->hasValues);
    EXPECT_EQ(ring->compare, "Checked again on the whole track: the master shows no ring here.");
    r.verify.analysis.rings[0] = { 3150.0f, 9.4f, 0.9f, 12.0f, 0 };
    r.verify.analysis.ringCount = 1;
    const lt::Guide rings = r.build();
    EXPECT_EQ(findingLine(rings, 2)->compare, "Checked again on the whole track: the master still rings here, +9.4 dB "
                                              "over its surroundings (a ring starts at 7 dB).");
    // The Repair still plays: its line is judged as at the solve, the master's
    // ring against the mix's, both from the check's detector on the whole track.
    struct RingCase
    {
        float mix, master;
        int state;
    };
    const RingCase ringCases[] = {
        { 12.0f, 6.9f, GS::fixed },    // under the line, as printed
        { 12.0f, 7.0f, GS::fixed },    // at the line: it stands over nothing
        { 12.0f, 7.1f, GS::partly },   // printed over the line: it still rings
        { 7.0f, 7.0f, GS::note },      // a height at the line on the mix is no problem
        { 7.1f, 7.1f, GS::yourMix },   // just over the line, left as it was: it still rings
        { 12.0f, 9.4f, GS::partly },   // over the line, less than the mix
        { 12.0f, 12.0f, GS::yourMix }, // no better than the mix
        { 12.0f, 12.6f, GS::yourMix },
    };
    r.analysis.ringCount = 1;
    for (const auto& c : ringCases)
    {
        r.analysis.rings[0] = { 3150.0f, c.mix, 0.9f, 12.0f, 0 };
        r.verify.analysis.rings[0] = { 3150.0f, c.master, 0.9f, 12.0f, 0 };
        EXPECT_EQ(findingLine(r.build(), 2)->state, c.state) << c.mix << " -> " << c.master;
    }
    // The ring's strong issue joined to its line: the whole track's check,
    // which finds no ring on the master where the 4 dB cut can take it under
    // the line, is the line's own measurement, so the issue leaves nothing
    // more for the mix (the line does not turn PARTLY beside "the master
    // shows no ring here").
    {
        r.analysis.rings[0] = { 3150.0f, 10.5f, 0.9f, 12.0f, 0 };
        r.verify.analysis.ringCount = 0;
        Issue ringIssue = issue(IssueId::resonance, 2, "Resonance at 3.15 kHz");
        ringIssue.hz = 3150.0f;
        ringIssue.fix = "Find the track with HEAR and notch it there.";
        r.issues.push_back(ringIssue);
        const lt::Guide joined = r.build();
        const GuideItem* line = findingLine(joined, 2);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->issueIndex, 0);
        EXPECT_EQ(line->compare, "Checked again on the whole track: the master shows no ring here.");
        EXPECT_EQ(line->state, GS::fixed);
        EXPECT_TRUE(line->mixFix.startsWith("The master took care of it")) << line->mixFix;
        r.issues.clear();
        r.verify.analysis.ringCount = 1;
    }
    // A cut taken out is judged by the check as well: where the check no
    // longer picks the ring out, nothing in the master cut it, so it stands
    // as the mix has it; one that still rings just over the line is the mix's too.
    {
        Finding& cut = r.findings[2];
        const Finding kept = cut;
        cut.dropped = true;
        cut.applied = 0.0f;
        cut.did = "Taken out: it brought the ring's height over its surroundings only 0.2 dB nearer the range "
                  "(on the loudest part 8.8 dB with it, 9.0 dB without it); a move has to bring at least 0.5 dB";
        r.analysis.rings[0] = { 3150.0f, 7.1f, 0.9f, 12.0f, 0 };
        r.verify.analysis.ringCount = 0;
        const GuideItem* gone = findingLine(r.build(), 2);
        ASSERT_NE(gone, nullptr);
        EXPECT_EQ(gone->state, GS::yourMix) << gone->compare;
        EXPECT_EQ(gone->compare, "Checked again on the whole track: the ring is still there, though the master's "
                                 "check no longer picks it out: nothing in the master cuts it, so it stands +7.1 dB "
                                 "over its surroundings, as on the mix (a ring starts at 7 dB).");
        r.verify.analysis.ringCount = 1;
        r.verify.analysis.rings[0] = { 3150.0f, 7.1f, 0.9f, 12.0f, 0 };
        const lt::Guide still = r.build();
        EXPECT_EQ(findingLine(still, 2)->state, GS::yourMix);
        EXPECT_TRUE(findingLine(still, 2)->mixFix.startsWith("Find the track with HEAR")) << findingLine(still, 2)->mixFix;
        // Every cut taken out switches the REPAIR off. The loudest part the
        // cut was judged on showed no ring (its figure 0), while the whole
        // track still rings as the mix does: the check decides, and nothing
        // brought it inside.
        const lt::ParamMap planned = r.plan;
        r.params.on[0] = false;
        r.plan = lt::captureParams(r.params);
        cut.before = cut.measured = 10.3f;
        cut.after = 0.0f;
        r.analysis.rings[0] = { 3150.0f, 10.3f, 0.9f, 12.0f, 0 };
        r.verify.analysis.rings[0] = { 3150.0f, 10.3f, 0.9f, 12.0f, 0 };
        const lt::Guide off = r.build();
        const GuideItem* stays = findingLine(off, 2);
        ASSERT_NE(stays, nullptr);
        EXPECT_EQ(stays->state, GS::yourMix);
        EXPECT_FALSE(stays->did.contains("inside the range")) << stays->did;
        EXPECT_TRUE(stays->compare.contains("the master still rings here, +10.3 dB")) << stays->compare;
        r.params.on[0] = true;
        r.plan = planned;
        cut = kept;
    }
    // A ring the check no longer picks out is judged by what the cut playing
    // on it can do: a cut of at most 4 dB cannot take a 16.4 dB ring under
    // the 7 dB line, so the line neither says FIXED nor prints it gone but
    // says once that it is still there, and the notch it advises takes the
    // mix's ring level with its surroundings.
    {
        struct GoneCase
        {
            float mix, cut;
            int state;
            const char* compare;
            const char* mixFix;
        };
        const char* const gone = "Checked again on the whole track: the master shows no ring here.";
        const GoneCase goneCases[] = {
            { 9.5f, -4.0f, GS::fixed, gone, "" },
            { 11.0f, -4.0f, GS::fixed, gone, "" }, // exactly to the line
            { 16.4f, -4.0f, GS::partly,
              "Checked again on the whole track: the ring is still there, though the master's check no longer picks "
              "it out: a cut of at most 4.0 dB takes its +16.4 dB on the mix no lower than +12.4 dB over its "
              "surroundings (a ring starts at 7 dB).",
              "Find the track with HEAR and notch it at 3.15 kHz: a narrow cut of up to 12.0 dB (it stands 16.4 dB "
              "over its surroundings, more than one notch should take); listen while you cut and stop where it no "
              "longer sticks out (often 3-6 dB)." },
            { 8.3f, -1.1f, GS::partly,
              "Checked again on the whole track: the ring is still there, though the master's check no longer picks "
              "it out: a cut of at most 1.1 dB takes its +8.3 dB on the mix no lower than +7.2 dB over its "
              "surroundings (a ring starts at 7 dB).",
              "Find the track with HEAR and notch it at 3.15 kHz: a narrow cut of up to 8.3 dB takes it level with its surroundings; "
              "listen while you cut and stop where it no longer sticks out (often 3-6 dB)." },
        };
        r.verify.analysis.ringCount = 0;
        for (const auto& c : goneCases)
        {
            r.analysis.rings[0] = { 3150.0f, c.mix, 0.9f, 12.0f, 0 };
            r.findings[2].applied = c.cut;
            const lt::Guide built = r.build();
            const GuideItem* line = findingLine(built, 2);
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->state, c.state) << c.mix;
            EXPECT_EQ(line->compare, c.compare) << c.mix;
            EXPECT_EQ(line->mixFix, c.mixFix) << c.mix;
        }
        r.findings[2].applied = -4.0f;
    }
    // Advice in the mix takes the ring level with its surroundings where the
    // notch goes: its height on the mix (the master's cut follows the mix),
    // or on the master where it made the ring higher; never rounded down.
    {
        struct LeftCase
        {
            float mix, master;
            const char* mixFix;
        };
        const LeftCase leftCases[] = {
            { 12.0f, 8.6f, "Find the track with HEAR and notch it at 3.15 kHz: a narrow cut of up to 12.0 dB takes it level with its surroundings; "
              "listen while you cut and stop where it no longer sticks out (often 3-6 dB)." },
            { 8.3f, 8.2f, "Find the track with HEAR and notch it at 3.15 kHz: a narrow cut of up to 8.3 dB takes it level with its surroundings; "
              "listen while you cut and stop where it no longer sticks out (often 3-6 dB)." },
            { 8.26f, 8.2f, "Find the track with HEAR and notch it at 3.15 kHz: a narrow cut of up to 8.3 dB takes it level with its surroundings; "
              "listen while you cut and stop where it no longer sticks out (often 3-6 dB)." },
            { 8.6f, 9.04f, "Find the track with HEAR and notch it at 3.15 kHz: a narrow cut of up to 9.0 dB takes it level with its surroundings; "
              "listen while you cut and stop where it no longer sticks out (often 3-6 dB)." },
            // A ring past one notch's depth: the notch stops there, and says why.
            { 14.2f, 13.0f,
              "Find the track with HEAR and notch it at 3.15 kHz: a narrow cut of up to 12.0 dB (it stands 14.2 dB "
              "over its surroundings, more than one notch should take); listen while you cut and stop where it no "
              "longer sticks out (often 3-6 dB)." },
        };
        r.verify.analysis.ringCount = 1;
        for (const auto& c : leftCases)
        {
            r.analysis.rings[0] = { 3150.0f, c.mix, 0.9f, 12.0f, 0 };
            r.verify.analysis.rings[0] = { 3150.0f, c.master, 0.9f, 12.0f, 0 };
            const GuideItem* line = findingLine(r.build(), 2);
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->mixFix, c.mixFix) << c.master;
        }
    }
    r.analysis.ringCount = 0;
    r.verify.analysis.ringCount = 0;

    // The same change while nothing can check it (no capture held): the old
    // figures are not shown and the lines claim nothing.
    r.in.verifyInForce = false;
    const lt::Guide unchecked = r.build();
    for (int i : { 2, 3 })
    {
        const GuideItem* line = findingLine(unchecked, i);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->state, GS::note) << line->title;
        EXPECT_FALSE(line->hasValues) << line->title;
        EXPECT_EQ(line->compare,
                  "Not measured since the chain changed: open the mix again to check it on the whole track.");
    }
}

TEST(GuideChain, AKnobMovedByHandIsDescribedAsItStands)
{
    ChainRig r;
    r.findings[1].handSet = true;
    r.params.eq.ls_g = -1.0f;
    r.in.masterPending = true;
    r.in.verifyInForce = false;
    const lt::Guide g = r.build();
    const GuideItem* low = findingLine(g, 1);
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(bytes(low->did), "EQ: set by you: Low Gain -2.0 dB" + kArrow + "-1.0 dB");
    EXPECT_EQ(low->state, GS::checking);
    EXPECT_FALSE(low->hasValues);

    // Moved back to the plan's value: the plan's move is what plays again.
    r.params.eq.ls_g = -2.0f;
    r.in.masterPending = false;
    r.in.verifyInForce = true;
    const lt::Guide back = r.build();
    EXPECT_EQ(findingLine(back, 1)->did, "EQ: Low shelf -2.0 dB at 90 Hz");
    EXPECT_EQ(findingLine(back, 1)->state, GS::fixed);
}

TEST(GuideChain, AProblemNamesOnlyMovesThatStillPlay)
{
    // Mud over the low mids, cut by the EQ: with the EQ off the problem line
    // names no EQ move as what the master did about it.
    ChainRig r;
    Finding cut = measuredFinding(Kind::lowmid, 1, -1.5f, 2.0f, 0.5f, -1.0f, 1.0f);
    cut.did = "Broad bell -1.5 dB at 315 Hz, Q 0.8";
    cut.hz = 160.0f;
    cut.hzHi = 630.0f;
    r.findings = { cut };
    r.mix.problems.push_back(problem(PK::mud, 200.0f, 500.0f, "Muddy low mids"));
    const lt::Guide playing = r.build();
    const GuideItem* on = lineOf(playing, "Muddy low mids");
    ASSERT_NE(on, nullptr);
    EXPECT_TRUE(on->did.contains("EQ: Broad bell -1.5 dB")) << on->did;

    r.params.on[1] = false;
    const lt::Guide g = r.build();
    for (const auto& item : g.items)
        EXPECT_FALSE(item.did.contains("Broad bell")) << item.title << ": " << item.did;
}

TEST(GuideChain, WhatIsLeftForTheMixCountsOnlyMovesThatPlay)
{
    // Too much bass, cut by the EQ's low shelf: while the cut plays the advice
    // says the master took care of it; with the EQ off nothing of the master
    // answers it and the advice is the plain one. The amount asked of the mix
    // is the mix's own distance to the range either way.
    ChainRig r;
    r.analysis.regionLevel[1] = lt::kStandards[1].region[1][4] + 6.0f;
    lt::Plan plan;
    plan.findings = r.findings;
    r.issues = lt::diagnose(r.analysis, r.mixInsight, r.in.settings, plan);
    const lt::Guide playing = r.build();
    const GuideItem* on = findingLine(playing, 1);
    ASSERT_NE(on, nullptr);
    // The rig's mix has no kick found, so the advice names the bass alone,
    // in the band the line measured.
    EXPECT_TRUE(on->mixFix.startsWith("The master took care of it; to fix it in the mix instead: lower the sub bass "
                                      "around 50 Hz in the mix by about "))
        << on->mixFix;

    r.params.on[1] = false;
    const lt::Guide switched = r.build();
    const GuideItem* off = findingLine(switched, 1);
    ASSERT_NE(off, nullptr);
    EXPECT_TRUE(off->mixFix.startsWith("Lower the sub bass around 50 Hz in the mix by about ")) << off->mixFix;
    EXPECT_FALSE(off->mixFix.contains("The master")) << off->mixFix;
    const float withEq = on->mixFix.fromFirstOccurrenceOf("by about ", false, false).getFloatValue();
    const float without = off->mixFix.fromFirstOccurrenceOf("by about ", false, false).getFloatValue();
    EXPECT_NEAR(without, withEq, 0.051f) << "the mix's own distance, whatever the master does";
    EXPECT_GT(without, 0.5f);
}

//==============================================================================
// What a line tells the producer to do.

namespace
{
// A Deep House mix whose spectrum sits on the genre's tonal target but for
// one band moved by `by` dB, every region at the genre's median: the fault
// is where the fixture put it.
lt::Analysis bandMix(int band, float by)
{
    lt::Analysis a = bassMix(lt::kStandards[kDeepHouse].region[1][2]);
    lt::SolveSettings s;
    s.genre = kDeepHouse;
    float target[lt::kNumBands];
    lt::toneTarget(s, target);
    for (int i = 0; i < lt::kNumBands; ++i)
        a.bandLevel[i] = target[i];
    a.bandLevel[band] += by;
    a.sampleRate = 48000.0;
    return a;
}

// A tonal finding measured at the band the fixture moved: its reason's figure
// is that band's on the mix, as the solve quotes it.
Finding bandFinding(Kind kind, const lt::Analysis& a, int band, float applied, float after, float tol)
{
    lt::SolveSettings s;
    s.genre = kDeepHouse;
    static constexpr float kNoDelta[lt::kNumBands] = {};
    const float measured = lt::eqShape(s, a, kNoDelta).s[band];
    Finding f = measuredFinding(kind, 1, applied, measured, after, -tol, tol);
    const lt::ToneRow& row = *lt::toneRowOf(kind);
    f.hz = row.lowHz;
    f.hzHi = row.highHz;
    f.did = "Broad bell";
    return f;
}
} // namespace

// Every line whose figure is still outside its range on the master says what
// to do in the mix, in the band it measured and by the distance it prints, or
// says plainly why there is nothing to do.
TEST(GuideAdvice, ALineLeftOutsideItsRangeSaysWhatToDoInItsOwnBand)
{
    struct Case
    {
        const char* name;
        Kind kind;
        int band;          // where the fixture puts the fault
        float by;          // dB
        float applied;     // the master's move
        float after;       // the master's figure
        float tol;         // the printed range, +-
        float lowMidRegion; // the LOW MID region's level, 0: the genre's median
        const char* fix;
    };
    const float p90 = lt::kStandards[kDeepHouse].region[2][4];
    const Case cases[] = {
        // Nothing joined the line: it used to say nothing.
        { "mud at 630 Hz, no region issue", Kind::lowmid, 15, 12.0f, -2.0f, 1.9f, 1.5f, 0.0f,
          "Lower the chords and synths around 630 Hz in the mix by about " },
        { "a thin low end at 40 Hz", Kind::low, 3, -14.0f, 2.0f, -5.4f, 3.2f, 0.0f,
          "Raise the kick and the sub bass around 40 Hz in the mix by about " },
        // The region check joins the line: its advice named the region
        // (250-500 Hz), not the band the line measured and prints.
        { "mud at 630 Hz, the low-mid region too loud", Kind::lowmid, 15, 12.0f, -2.0f, 1.9f, 1.5f, p90 + 3.0f,
          "Lower the chords and synths around 630 Hz in the mix by about " },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        lt::Analysis a = bandMix(c.band, c.by);
        if (c.lowMidRegion != 0.0f)
            a.regionLevel[2] = c.lowMidRegion;
        const Finding f = bandFinding(c.kind, a, c.band, c.applied, c.after, c.tol);
        const lt::Guide g = adviceFor(a, { f });
        const GuideItem* line = findingLine(g, 0);
        ASSERT_NE(line, nullptr);
        ASSERT_TRUE(line->state == GS::partly || line->state == GS::yourMix) << line->state;
        EXPECT_TRUE(line->mixFix.startsWith(c.fix)) << line->mixFix;
        // The amount is the mix's distance to the range the line prints.
        const float asked = line->mixFix.fromFirstOccurrenceOf("by about ", false, false).getFloatValue();
        EXPECT_NEAR(asked, std::abs(f.before) - c.tol, 0.051f) << line->mixFix;
    }
}

// A band read one way while its region as a whole reads the other is not
// moved against the region: the line says why it asks nothing.
TEST(GuideAdvice, ABandAgainstItsRegionsVerdictAsksNothingAndSaysWhy)
{
    Finding out = lowShelf(0.0f, -4.0f, -4.2f);
    out.dropped = true;
    const lt::Guide g = adviceFor(bassMix(15.31f), { out });
    const GuideItem* line = findingLine(g, 0);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->state, GS::yourMix);
    EXPECT_TRUE(line->mixFix.startsWith("Nothing to change here on its own: the region as a whole (the bass) is too loud"))
        << line->mixFix;
    EXPECT_FALSE(line->mixFix.contains("Raise")) << line->mixFix;
    const GuideItem* region = lineOf(g, "Too much bass");
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(region->mixFix.startsWith("Lower")) << region->mixFix;
}

// Mix advice a mix move can set is plain; past that (6 dB) the line states
// the distance it prints and asks for the cause instead of the move: a
// high-pass's slope under a thin low end, else a reference track; past what
// the genre's tracks spread, the genre picked too.
TEST(GuideAdvice, AdvicePastAMixMoveAsksForTheCause)
{
    struct Case
    {
        const char* name;
        Kind kind;
        int band;
        float by;
        const char* starts;  // the advice's opening, after the distance when stated
        const char* cause;   // a sentence the advice holds; empty for a plain move
        bool genre;          // the genre picked is questioned
    };
    const Case cases[] = {
        { "presence a few dB over", Kind::presence, 23, 5.0f, "Lower the hats and synths around 4.00 kHz in the mix by about ", "",
          false },
        { "a low end falling 20 dB into 50 Hz", Kind::low, 4, -20.0f, " under the typical range here",
          "dB into this band from the third of an octave above it, as under a high-pass filter: check for one on the "
          "bass, the kick or the mix bus, then compare the kick and the sub bass around 50 Hz with a reference track "
          "of the genre.",
          false },
        { "presence forty dB over", Kind::presence, 23, 40.0f, " over the typical range here",
          "Compare the hats and synths around 4.00 kHz with a reference track of the genre: a gap this size is seldom "
          "a level to set, more often one part far too loud, or a boost or an exciter left on.",
          true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const lt::Analysis a = bandMix(c.band, c.by);
        const float tol = 1.5f;
        const Finding f = bandFinding(c.kind, a, c.band, c.kind == Kind::low ? 2.0f : -2.0f, c.by > 0.0f ? 3.0f : -3.0f, tol);
        const float out = std::abs(f.before) - tol;
        const bool far = out > 6.05f;
        ASSERT_EQ(far, *c.cause != '\0') << "the fixture straddles the limit: " << out;
        const lt::Guide g = adviceFor(a, { f });
        const GuideItem* line = findingLine(g, 0);
        ASSERT_NE(line, nullptr);
        if (!far)
        {
            EXPECT_TRUE(line->mixFix.startsWith(c.starts)) << line->mixFix;
            EXPECT_TRUE(line->mixFix.contains("by about " + lt::fixed(out, 1) + " dB")) << line->mixFix;
            continue;
        }
        // The distance the line prints, as a fact; no move asked.
        EXPECT_TRUE(line->mixFix.startsWith("The mix sits " + lt::fixed(out, 1) + " dB" + c.starts
                                            + ", more than a level to set in the mix (a mix move sets up to about 6 "
                                              "dB): find the cause first. "))
            << line->mixFix;
        EXPECT_TRUE(line->mixFix.contains(c.cause)) << line->mixFix;
        EXPECT_FALSE(line->mixFix.contains("by about")) << line->mixFix;
        EXPECT_EQ(line->mixFix.contains("check the genre picked"), c.genre) << line->mixFix;
    }
}

// The Sculptor does one job at a time: while it holds one problem's fix, no
// other line offers it.
TEST(GuideAdvice, TheSculptorIsNotOfferedForASecondJob)
{
    Rig r;
    Problem hits = problem(PK::sharpHits, 6000.0f, 12000.0f, "Sharp hats");
    hits.row = lt::MapRow::top;
    r.mix.problems.push_back(hits);
    r.mix.problems.push_back(problem(PK::mud, 250.0f, 500.0f, "Mud in the drop"));
    r.mix.problems.push_back(problem(PK::harsh, 2000.0f, 5000.0f, "Harsh in the drop"));
    r.in.fixApplied = true;
    r.in.fixAuto = true;
    r.in.fixKind = PK::sharpHits;
    r.in.fixRow = lt::MapRow::top;
    const lt::Guide g = r.build();
    ASSERT_NE(lineOf(g, "Sharp hats"), nullptr);
    EXPECT_TRUE(lineOf(g, "Sharp hats")->did.startsWith("SCULPTOR (set by Lumentrace)"));
    for (const char* title : { "Mud in the drop", "Harsh in the drop" })
    {
        SCOPED_TRACE(title);
        const GuideItem* line = lineOf(g, title);
        ASSERT_NE(line, nullptr);
        EXPECT_FALSE(line->canApply);
        EXPECT_TRUE(line->toDo.isEmpty()) << line->toDo;
        EXPECT_NE(line->module, 2);
        EXPECT_EQ(line->state, GS::yourMix);
        EXPECT_EQ(line->mixFix, "Do this in the mix.");
    }
    // A harsh master-only line does not offer it either.
    r.mix.problems.pop_back();
    r.withMaster();
    r.master.problems.push_back(problem(PK::harsh, 2000.0f, 5000.0f, "Harsh on the master"));
    const GuideItem* master = lineOf(r.build(), "Harsh on the master");
    ASSERT_NE(master, nullptr);
    EXPECT_FALSE(master->mixFix.contains("SCULPTOR")) << master->mixFix;
}

// One verdict on the kick: a mix whose hits on the beat have no body, and no
// kick hits over the bass, has no kick to name or to list a problem about.
TEST(GuideAdvice, AMixWithoutAKickHasNoKickLine)
{
    // With the kick band's bumps counted as hits over the bass or not: on a
    // beat without a body they are the bass's own notes.
    for (const bool bumps : { false, true })
    {
        SCOPED_TRACE(bumps ? "bumps counted as hits" : "no hits");
        Rig r;
        r.in.settings.genre = kDeepHouse;
        r.analysis = bassMix(15.31f);    // too much bass (Deep House P90 12.31)
        r.analysis.kickBoxiness = 30.0f; // a clap on the beat: nothing at 40-100 Hz
        r.mixInsight.valid = true;       // measured
        r.mixInsight.measured[lt::InsightMetric::kickOverBass] = bumps;
        r.findings = { lowShelf(-2.0f, 2.9f, -1.2f) };
        lt::Plan plan;
        plan.findings = r.findings;
        r.issues = lt::diagnose(r.analysis, r.mixInsight, r.in.settings, plan);
        r.withMaster();
        r.master.problems.push_back(problem(PK::kickBuried, 40.0f, 120.0f, "Kick buried under the bass"));
        const lt::Guide g = r.build();
        EXPECT_EQ(lineOf(g, "Kick buried under the bass"), nullptr);
        EXPECT_FALSE(lt::kickFound(r.analysis, r.mixInsight));
        for (const auto& item : g.items)
            EXPECT_FALSE(item.mixFix.containsIgnoreCase("kick")) << item.title << ": " << item.mixFix;
    }
}

// A band-limited file gets one plain line: cut by a codec, or by a low
// sample rate; a file that stops where a 44.1 kHz rate does has lost nothing.
TEST(GuideAdvice, ABandLimitedFileGetsOnePlainLine)
{
    const juce::String uncompressed
        = "Export the mix uncompressed (WAV or AIFF, 24-bit or 32-bit float) and master that file.";
    const juce::String higherRate = "Export the mix at 44.1 kHz or higher, uncompressed (WAV or AIFF, 24-bit or "
                                    "32-bit float), and master that file.";
    struct Case
    {
        const char* name;
        double rate;
        int firstEmpty; // the first band the file carries nothing in; the one under it is partly there
        const char* title;
        juce::String fix;
        const char* why = ""; // how its found text explains the cut
    };
    const Case cases[] = {
        { "48 kHz cut at 16 kHz by a codec", 48000.0, 30, "Cut off above 16.0 kHz", uncompressed },
        { "44.1 kHz cut at 12.5 kHz", 44100.0, 29, "Cut off above 12.5 kHz", uncompressed },
        { "22.05 kHz", 22050.0, 28, "Cut off above 10.0 kHz", higherRate,
          "its sample rate of 22.05 kHz holds nothing higher." },
        // The rate holds up to 11 kHz: a cut at 8 kHz is no doing of the rate.
        { "22.05 kHz cut lower by a codec", 22050.0, 27, "Cut off above 8.00 kHz", higherRate,
          "its sample rate of 22.05 kHz holds up to " },
        { "44.1 kHz, nothing at 20 kHz", 44100.0, 30, nullptr, {} },
        { "48 kHz, full band", 48000.0, 31, nullptr, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.analysis = bandMix(10, 0.0f);
        r.analysis.sampleRate = c.rate;
        for (int i = c.firstEmpty; i < lt::kNumBands; ++i)
            r.analysis.bandLevel[i] = -240.0f;
        if (c.firstEmpty < lt::kNumBands)
            r.analysis.bandLevel[c.firstEmpty - 1] -= 6.0f;
        const lt::Guide g = r.build();
        int lines = 0;
        for (const auto& item : g.items)
            if (item.title.startsWith("Cut off"))
            {
                ++lines;
                EXPECT_EQ(item.title, c.title);
                EXPECT_EQ(item.mixFix, c.fix);
                EXPECT_TRUE(item.found.contains(c.why)) << item.found;
            }
        EXPECT_EQ(lines, c.title != nullptr ? 1 : 0);
    }
}

// A file cut off well below the top (under 16 kHz, or a sample rate under
// 44.1 kHz) cannot be mastered into a release: the headline opens with
// exporting it again, its line leads its section as the mix's to do, and
// advice about the band it does not carry is held (a mix-only line there
// goes). A file cut at 16 kHz by a codec keeps the note at the end.
TEST(GuideAdvice, AFileCutWellBelowTheTopLeadsTheGuide)
{
    struct Case
    {
        const char* name;
        double rate;
        int firstEmpty;
        bool leads;
    };
    const Case cases[] = {
        { "22.05 kHz, nothing above 10 kHz", 22050.0, 28, true },
        { "44.1 kHz cut at 12.5 kHz", 44100.0, 29, true },
        { "48 kHz cut at 16 kHz by a codec", 48000.0, 30, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.analysis = bandMix(10, 0.0f);
        r.analysis.sampleRate = c.rate;
        for (int i = c.firstEmpty; i < lt::kNumBands; ++i)
            r.analysis.bandLevel[i] = -240.0f;
        r.analysis.bandLevel[c.firstEmpty - 1] -= 6.0f;
        r.mix.problems.push_back(problem(PK::sharpHits, 12500.0f, 16000.0f, "Sharp air"));
        r.mix.problems.push_back(problem(PK::mud, 200.0f, 500.0f, "Mud in the drop"));
        const lt::Guide g = r.build();
        EXPECT_EQ(g.headline.startsWith("Export the mix again before mastering: this file carries nothing above "),
                  c.leads)
            << g.headline;
        const auto cut = std::find_if(g.items.begin(), g.items.end(),
                                      [](const GuideItem& l) { return l.title.startsWith("Cut off above"); });
        ASSERT_NE(cut, g.items.end());
        EXPECT_EQ(cut->state, c.leads ? GS::yourMix : GS::note);
        if (c.leads)
        {
            const auto firstOfGroup = std::find_if(g.items.begin(), g.items.end(),
                                                   [&cut](const GuideItem& l) { return l.group == cut->group; });
            EXPECT_EQ(&*firstOfGroup, &*cut) << "leads its section";
        }
        else
            EXPECT_EQ(&g.items.back(), &*cut) << "a note at the end";
        // Above the cut (up to 16 kHz) only the codec's file carries the band.
        EXPECT_EQ(lineOf(g, "Sharp air") != nullptr, !c.leads);
        const GuideItem* mud = lineOf(g, "Mud in the drop");
        ASSERT_NE(mud, nullptr);
        EXPECT_EQ(mud->mixFix, "Do this in the mix.");
    }
}

// Highs the master leaves too wide (their mean correlation still under 0,
// whether the Stereo narrowed them a little or was taken out) say what to do
// in the mix, in the bands the line measured; highs it brought back inside
// ask nothing of the mix.
TEST(GuideAdvice, HighsLeftTooWideSayWhatToDoInTheMix)
{
    struct Case
    {
        const char* name;
        float before, after, amount;
        bool asks;
    };
    const Case cases[] = {
        { "narrowed a little, still too wide", -0.12f, -0.05f, 1.0f, true },
        { "taken out, as wide as the mix", -0.05f, -0.05f, 0.0f, true },
        { "narrowed inside", -0.07f, 0.07f, 1.0f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        Finding highs = narrowedHighs(c.before, c.after);
        highs.amount = c.amount;
        if (c.amount < 0.01f)
        {
            highs.applied = 100.0f;
            highs.did = "Left alone: AMOUNT at 0 %";
            r.params.on[5] = false;
        }
        r.findings.push_back(highs);
        const lt::Guide g = r.build();
        const GuideItem* line = lineOf(g, "Stereo width");
        ASSERT_NE(line, nullptr);
        if (c.asks)
        {
            EXPECT_TRUE(line->state == GS::partly || line->state == GS::yourMix) << line->state;
            EXPECT_EQ(line->mixFix, "Check the wideners and stereo effects at 3.2-12.5 kHz (on the hats, pads and "
                                    "reverbs) in mono, and narrow the widest in the mix.");
        }
        else
        {
            EXPECT_EQ(line->state, GS::fixed);
            EXPECT_FALSE(line->mixFix.contains("wideners")) << line->mixFix;
        }
    }
}

// A loss in mono over its limit has a line of its own with its figures on
// the mix and the master; a band out of phase joins it as where it comes from.
// A width move on the highs that the checked master still loses the level
// beside (the part that cancels lies in the mids) does not take the loss's
// figures away: the width line is about its own bands.
TEST(GuideAdvice, ALossInMonoOverItsLimitHasItsLine)
{
    for (const bool widthMove : { false, true })
    {
        SCOPED_TRACE(widthMove ? "beside a width move on the highs" : "no width move");
        Rig r;
        r.analysis = bassMix(lt::kStandards[kDeepHouse].region[1][2]);
        r.analysis.monoLoss = 3.25f;
        r.analysis.bandCorrelation[15] = -0.7f;
        if (widthMove)
            r.findings.push_back(narrowedHighs(-0.07f, 0.07f));
        Problem phase = problem(PK::phase, 500.0f, 2000.0f, "Out of phase (500 Hz - 2.00 kHz)");
        r.mix.problems.push_back(phase);
        lt::Plan plan;
        r.issues = lt::diagnose(r.analysis, r.mixInsight, r.in.settings, plan);
        lt::VerifyResult verify;
        verify.ok = true;
        verify.analysis = r.analysis;
        verify.analysis.monoLoss = 3.0f;
        r.in.verify = &verify;
        r.in.verifyInForce = true;
        const lt::Guide g = r.build();
        const GuideItem* line = lineOf(g, "Loses level in mono");
        ASSERT_NE(line, nullptr) << bytes(statesOf(g).joinIntoString(" | "));
        EXPECT_EQ(line->state, GS::yourMix);
        EXPECT_TRUE(line->compare.startsWith("Quieter in mono: mix 3.2 LU \xE2\x86\x92 master 3.0 LU (up to ")) << line->compare;
        EXPECT_TRUE(line->found.startsWith("3.25 LU quieter in mono")) << line->found;
        EXPECT_FALSE(line->mixFix.isEmpty());
        EXPECT_EQ(lineOf(g, "Out of phase (500 Hz - 2.00 kHz)"), nullptr);
        EXPECT_TRUE(line->found.endsWith(" Over time: Heard over time.")) << line->found;
        if (widthMove)
        {
            // The width move keeps its own line and its own figures.
            const GuideItem* width = lineOf(g, "Stereo width");
            ASSERT_NE(width, nullptr);
            EXPECT_FALSE(width->found.contains("quieter in mono")) << width->found;
        }
    }
}

// What is out of phase is what cancels in mono. While the master leaves the
// loss in mono over its limit, a part out of phase is never FIXED beside it
// nor credited to the chain's balance: it joins the loss's line, which keeps
// the loss's figures and status and quotes the part's correlation. With the
// loss inside its limit on the master, the part's line is judged on its own
// figure and the loss joins it.
TEST(GuideAdvice, APartOutOfPhaseIsNotFixedWhileTheLossInMonoStands)
{
    struct Case
    {
        const char* name;
        float masterLoss;             // LU; the mix loses 1.8, the limit is 1.5
        float mixCorr, masterCorr;    // the part's lowest correlation, 2-6 kHz
        bool masterFlags;             // the master's report still flags the part
        const char* title;            // the one line about it
        int state;
        std::string compareEnd;       // how that line's figures end
        bool joined;                  // the part is on the loss's line
    };
    const Case cases[] = {
        { "the loss stands, the part's figure crept over the line", 1.7f, -0.43f, -0.28f, false,
          "Loses level in mono", GS::yourMix,
          "over time, 2.00-6.00 kHz, correlation: mix -0.43" + kArrow + "master -0.28 (out of phase under -0.30), with no "
          "move aimed at it: that figure moved with the chain's balance and by-products, while the loss in mono "
          "stands.",
          true },
        { "the loss stands, the part still out of phase", 1.7f, -0.43f, -0.45f, true, "Loses level in mono",
          GS::yourMix,
          "over time, 2.00-6.00 kHz, correlation: mix -0.43" + kArrow + "master -0.45 (out of phase under -0.30), with no "
          "move aimed at it.",
          true },
        // A part the mix had stays the mix's when the master makes it worse.
        { "the loss stands, the master made the part worse", 1.7f, -0.35f, -0.65f, true, "Loses level in mono",
          GS::yourMix,
          "over time, 2.00-6.00 kHz, correlation: mix -0.35" + kArrow + "master -0.65 (out of phase under -0.30): the "
          "master made it worse.",
          true },
        // With no stereo move in force, the part's figure that crept over
        // the line is a by-product, not a fix.
        { "the loss inside its limit on the master", 0.3f, -0.43f, -0.28f, false, "Out of phase (2.00-6.00 kHz)",
          GS::yourMix,
          "Correlation: mix -0.43" + kArrow + "master -0.28; the master no longer flags it, but no move of the master "
          "changes the stereo there: the change is a by-product, not a fix; the mix still has it.",
          false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.withMaster();
        r.analysis = bassMix(lt::kStandards[kDeepHouse].region[1][2]);
        r.analysis.monoLoss = 1.8f;
        lt::VerifyResult verify;
        verify.ok = true;
        verify.analysis = r.analysis;
        verify.analysis.monoLoss = c.masterLoss;
        r.in.verify = &verify;
        r.in.verifyInForce = true;
        Issue mono = issue(IssueId::monoLoss, 2, "Loses level in mono");
        mono.evidence = "1.80 LU quieter in mono (the Deep House estimate: up to 0.4).";
        r.issues.push_back(mono);
        Problem phase = outOfPhase(2000.0f, 6000.0f, "Out of phase (2.00-6.00 kHz)", c.mixCorr);
        phase.canFix = false; // as the finder reports it: no module takes it back
        phase.evidence = "Left and right work against each other in PRESENCE.";
        r.mix.problems.push_back(phase);
        if (c.masterFlags)
            r.master.problems.push_back(phase);
        r.masterInsight.seconds.resize(3);
        for (auto& sec : r.masterInsight.seconds)
        {
            std::fill(std::begin(sec.centreShare), std::end(sec.centreShare), 0.9f);
            sec.centreShare[4] = c.masterCorr;
        }
        const auto g = r.build();

        // One line about it, whatever its title.
        int lines = 0;
        for (const auto& item : g.items)
            lines += item.title == "Loses level in mono" || item.title.startsWith("Out of phase") ? 1 : 0;
        EXPECT_EQ(lines, 1) << bytes(statesOf(g).joinIntoString(" | "));
        const GuideItem* line = lineOf(g, c.title);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->state, c.state) << line->compare;
        EXPECT_EQ(line->problemIndex, 0);
        EXPECT_EQ(line->issueIndex, 0);
        EXPECT_TRUE(bytes(line->compare).ends_with(c.compareEnd)) << line->compare;
        if (c.joined)
        {
            EXPECT_TRUE(bytes(line->compare).starts_with("Quieter in mono: mix 1.8 LU" + kArrow + "master 1.7 LU (up to "))
                << line->compare;
            EXPECT_EQ(line->found,
                      "1.80 LU quieter in mono (the Deep House estimate: up to 0.4). Over time: Left and right work "
                      "against each other in PRESENCE.");
            EXPECT_EQ(line->mixFix, phase.fix);
            EXPECT_FALSE(line->canApply);
        }
        else
        {
            // The loss the master took inside its limit is still named, with
            // its figure on the mix and on the master.
            EXPECT_TRUE(line->found.endsWith(" Loses level in mono: 1.80 LU quieter in mono (the Deep House estimate: "
                                             "up to 0.4); the master loses 0.3 LU (its limit 1.5 LU)."))
                << line->found;
        }
        // The chain's balance is never credited with the stereo of a part no stereo move reaches.
        for (const auto& item : g.items)
            EXPECT_FALSE(item.did.contains("overall balance")) << item.title << ": " << item.did;
    }
}

// The hats are not brightened on one line and softened on another.
TEST(GuideAdvice, NoLineRaisesWhatAnotherSoftens)
{
    Rig r;
    r.in.settings.genre = kDeepHouse;
    r.analysis = bassMix(lt::kStandards[kDeepHouse].region[1][2]);
    r.analysis.regionLevel[5] = lt::kStandards[kDeepHouse].region[5][0] - 4.0f;
    Problem hits = problem(PK::sharpHits, 6000.0f, 12000.0f, "Sharp hats and esses (6-12 kHz)");
    hits.row = lt::MapRow::top;
    hits.fix = "Soften the hats, shakers and esses.";
    r.mix.problems.push_back(hits);
    lt::Plan plan;
    r.issues = lt::diagnose(r.analysis, r.mixInsight, r.in.settings, plan);
    const lt::Guide g = r.build();
    const GuideItem* dull = lineOf(g, "Dull");
    ASSERT_NE(dull, nullptr);
    EXPECT_FALSE(dull->mixFix.contains("the hats and")) << dull->mixFix;
    EXPECT_TRUE(dull->mixFix.contains("Leave the hats' hits as they are")) << dull->mixFix;

    // Nor is a presence line left too weak told to raise the hats beside it.
    const int band = 23; // 4 kHz
    const lt::Analysis a = bandMix(band, -10.0f);
    Rig weak;
    weak.in.settings.genre = kDeepHouse;
    weak.analysis = a;
    weak.findings = { bandFinding(Kind::presence, a, band, 2.0f, -3.0f, 1.5f) };
    weak.mix.problems.push_back(hits);
    const GuideItem* presence = findingLine(weak.build(), 0);
    ASSERT_NE(presence, nullptr);
    EXPECT_TRUE(presence->mixFix.startsWith("Raise ")) << presence->mixFix;
    EXPECT_FALSE(presence->mixFix.contains("hats and")) << presence->mixFix;
}


//==============================================================================
namespace
{
// A rig whose one finding is the loudness, verified: the mix at mixLufs with
// its true peak, the master at masterLufs with GAIN gain; v is the
// verification the rig points at, for the caller to fill in further.
void verifiedLoudness(Rig& r, lt::VerifyResult& v, float mixLufs, float mixPeak, float gain, float masterLufs,
                      bool capped)
{
    r.analysis.valid = true;
    r.analysis.integrated = mixLufs;
    r.analysis.truePeak = mixPeak;
    Finding loud = measuredFinding(Kind::loudness, 7, gain, mixLufs, masterLufs, -10.4f, -8.3f);
    loud.unit = "LUFS";
    loud.capped = capped;
    loud.why = "Target.";
    loud.did = "Verified.";
    r.findings.push_back(loud);
    v.ok = true;
    v.analysis.valid = true;
    v.analysis.integrated = masterLufs;
    v.gain = gain;
    r.in.verify = &v;
    r.in.verifyInForce = true;
}
} // namespace

//==============================================================================
// The loudness line of a master short of its target, turned down or
// limiting hard: a master the GAIN's end stop holds back is not a style
// choice; a master quieter than its mix says it was turned down, by how much,
// and what keeps the mix's loudness; a master no louder than its mix that
// still limits its loudest hit hard says where that hit's excess comes from
// (the mix's own peak after GAIN, or the master's moves before the limiter),
// with the limiter's deepest reduction as the one figure of it.
TEST(GuideLoudness, HeldShortTurnedDownOrLimitedHardSaysWhy)
{
    struct Case
    {
        const char* name;
        float mixLufs, mixPeak;       // the mix: integrated loudness, true peak
        float gain, masterLufs, most; // the master: GAIN, loudness, deepest limiting on the loud parts
        bool capped;                  // held short, as the solve and the verification mark it
        bool boosts;                  // the EQ plays a low shelf and low bells up (and a presence bell)
        int state;
        const char* mixFix;
        const char* found; // the sentence FOUND ends with, or "" for none past the reason
        bool served = false; // the low shelf is the move of a "Thin low end" line
        bool limitedMix = false; // the mix is already limited on its bus
    };
    const Case cases[] = {
        { "a very quiet mix, GAIN at its end stop", -30.0f, -10.8f, 24.0f, -14.8f, 6.1f, true, false, GS::partly,
          "The mix comes in too quiet for GAIN's +24 dB to reach the target: raise INPUT, or the level going into "
          "this plugin.",
          "" },
        // Turned down 2.4 LU; GAIN -0.7 dB leaves the +2.5 dBTP peak at +1.8,
        // yet the limiter takes 4.9 dB: the hit came in at +3.9 dBTP, so the
        // moves before the limiter added 2.1 dB, less than the mix's own 2.8.
        { "turned down, 4.9 dB at most", -7.7f, 2.5f, -0.7f, -10.1f, 4.9f, false, false, GS::style,
          "To keep the loudness your mix has, choose a louder target: this one turns it down by 2.4 LU.",
          " The master is turned DOWN by 2.4 LU, to -10.1 LUFS: the mix is louder than the -10.0 LUFS "
          "target. Even so the limiter's deepest gain reduction is 4.9 dB, on the hit at "
          "2:12: GAIN -0.7 dB leaves the mix's true peak of +2.5 dBTP at +1.8 dBTP, and the master's moves before "
          "the limiter lift that hit by about 2.1 dB more, to +3.9 dBTP, 4.9 dB over the -1.0 dBTP ceiling. Those "
          "hits lose much of their snap; to keep it, lower the AMOUNT of the master's moves before the limiter (they "
          "lift those hits 2.1 dB) and lower the loudest hits in the mix (clip gain on them)." },
        { "turned down, 1.2 dB at most", -7.7f, 2.5f, -0.7f, -10.1f, 1.2f, false, false, GS::style,
          "To keep the loudness your mix has, choose a louder target: this one turns it down by 2.4 LU.",
          " The master is turned DOWN by 2.4 LU, to -10.1 LUFS: the mix is louder than the -10.0 LUFS "
          "target." },
        // A mix limited on its own bus: the export without that limiter comes
        // first, a louder target second, in one text.
        { "turned down, the mix already limited", -7.7f, 2.5f, -0.7f, -10.1f, 1.2f, false, false, GS::style,
          "First export the mix again without the limiter or clipper on its bus (the \"Mix already limited\" line): "
          "this target then gets the peaks it needs. To keep this file's loudness instead, choose a louder target: "
          "this one turns it down by 2.4 LU.",
          " The master is turned DOWN by 2.4 LU, to -10.1 LUFS: the mix is louder than the -10.0 LUFS "
          "target.",
          false, true },
        { "louder than the mix, 4.9 dB at most", -13.0f, 0.5f, 3.0f, -10.0f, 4.9f, false, false, GS::style, "", "" },
        // As loud as the mix (within half a LU): not turned down. The mix's
        // peak after GAIN reaches +1.5 dBTP; the hit came in at +7.6.
        { "as loud as the mix, its peaks lifted by the master", -11.3f, 1.6f, 3.3f, -11.34f, 8.6f, false, false,
          GS::style, "",
          " The master is no louder than the mix for GAIN +3.3 dB, yet the limiter's deepest gain reduction is 8.6 "
          "dB, on the hit at 2:12: that GAIN leaves the mix's true peak of +1.6 dBTP at +4.9 dBTP, and the master's "
          "moves before the limiter lift that hit by about 2.7 dB more, to +7.6 dBTP, 8.6 dB over the -1.0 dBTP "
          "ceiling. Those hits lose most of their snap; to keep it, lower the AMOUNT of the master's moves before "
          "the limiter (they lift those hits 2.7 dB) and lower the loudest hits in the mix (clip gain on them), or "
          "choose a quieter target." },
        // GAIN +3.7 dB for a tenth of an LU, and the EQ's low boosts lifting
        // the hit: the boosts under 1 kHz are named, the presence bell not.
        { "a tenth louder, the EQ's low boosts lifting the hit", -11.54f, 0.2f, 3.7f, -11.44f, 7.5f, false, true,
          GS::style, "",
          " The master is only 0.1 LU louder than the mix for GAIN +3.7 dB, yet the limiter's deepest gain "
          "reduction is 7.5 dB, on the hit at 2:12: that GAIN leaves the mix's true peak of +0.2 dBTP at +3.9 dBTP, "
          "and the master's moves before the limiter lift that hit by about 2.6 dB more, to +6.5 dBTP, 7.5 dB over "
          "the -1.0 dBTP ceiling. Those hits lose most of their snap; to keep it, lower the AMOUNT of the EQ's low "
          "shelf +2.0 dB at 90 Hz and the bell +1.8 dB at 800 Hz (they lift those hits 2.6 dB) and lower the "
          "loudest hits in the mix (clip gain on them), or choose a quieter target." },
        // Held short of the target: PARTLY only for a step (0.5 LU) nearer it
        // by the printed figures; a tenth is no step, and the rest is the
        // mix's. A boost that answers another line is named as a trade.
        { "held short, a tenth louder", -11.54f, 0.2f, 3.7f, -11.44f, 7.5f, true, true, GS::yourMix, "",
          " The master is only 0.1 LU louder than the mix for GAIN +3.7 dB, yet the limiter's deepest gain "
          "reduction is 7.5 dB, on the hit at 2:12: that GAIN leaves the mix's true peak of +0.2 dBTP at +3.9 dBTP, "
          "and the master's moves before the limiter lift that hit by about 2.6 dB more, to +6.5 dBTP, 7.5 dB over "
          "the -1.0 dBTP ceiling. Those hits lose most of their snap; to keep it, lower the AMOUNT of the EQ's low "
          "shelf +2.0 dB at 90 Hz and the bell +1.8 dB at 800 Hz (they lift those hits 2.6 dB; they are the master's "
          "moves for the \"Thin low end\" line, so less of them gives some of that back for the snap) and lower the "
          "loudest hits in the mix (clip gain on them), or choose a quieter target.",
          true },
        { "held short, half an LU louder as printed", -13.3f, 1.6f, 1.0f, -12.83f, 3.6f, true, true, GS::partly, "",
          " The master is only 0.5 LU louder than the mix for GAIN +1.0 dB, yet the limiter's deepest gain "
          "reduction is 3.6 dB, on the hit at 2:12: that GAIN leaves the mix's true peak of +1.6 dBTP at +2.6 dBTP, "
          "3.6 dB over the -1.0 dBTP ceiling. Those hits lose a little of their snap; to keep it, lower the loudest "
          "hits in the mix (clip gain on them) or choose a quieter target." },
        // Half an LU louder as the figures print it (-13.3 -> -12.8), 3.6 dB
        // at most, nearly all the mix's own peak: a little snap, mix advice.
        { "half an LU louder as printed, a little limiting", -13.3f, 1.6f, 1.0f, -12.83f, 3.6f, false, true,
          GS::style, "",
          " The master is only 0.5 LU louder than the mix for GAIN +1.0 dB, yet the limiter's deepest gain "
          "reduction is 3.6 dB, on the hit at 2:12: that GAIN leaves the mix's true peak of +1.6 dBTP at +2.6 dBTP, "
          "3.6 dB over the -1.0 dBTP ceiling. Those hits lose a little of their snap; to keep it, lower the loudest "
          "hits in the mix (clip gain on them) or choose a quieter target." },
        // The mix's peaks fit under the ceiling after GAIN: every dB the
        // limiter takes comes from the master's own moves, and no mix advice.
        { "turned down, the whole excess from the master", -9.0f, -1.5f, -1.0f, -10.0f, 4.9f, false, true, GS::style,
          "To keep the loudness your mix has, choose a louder target: this one turns it down by 1.0 LU.",
          " The master is turned DOWN by 1.0 LU, to -10.0 LUFS: the mix is louder than the -10.0 LUFS "
          "target. Even so the limiter's deepest gain reduction is 4.9 dB, on the hit at "
          "2:12: GAIN -1.0 dB leaves the mix's true peak of -1.5 dBTP at -2.5 dBTP, and the master's moves before "
          "the limiter lift that hit by about 6.4 dB more, to +3.9 dBTP, 4.9 dB over the -1.0 dBTP ceiling. Most of "
          "that reduction comes from the master's own moves, not from the mix's peaks: those hits lose much of their "
          "snap; to keep it, lower the AMOUNT of the EQ's low shelf +2.0 dB at 90 Hz and the bell +1.8 dB at 800 "
          "Hz." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.in.settings.genre = 8;
        r.in.settings.targetLufs = c.capped ? -9.0f : -10.0f;
        r.in.settings.ceiling = -1.0f;
        lt::VerifyResult v;
        verifiedLoudness(r, v, c.mixLufs, c.mixPeak, c.gain, c.masterLufs, c.capped);
        v.limitMax = c.most;
        v.limitMaxAt = 132.0f;
        if (c.boosts)
        {
            r.params.eq.ls_g = 2.0f;
            r.params.eq.ls_f = 90.0f;
            r.params.eq.bg[0] = -1.2f;
            r.params.eq.bg[1] = 1.8f;
            r.params.eq.bf[1] = 800.0f;
            r.params.eq.bg[2] = 1.2f;
            r.params.eq.bf[2] = 4000.0f;
        }
        if (c.served)
            r.findings.push_back(measuredFinding(Kind::low, 1, 2.0f, -8.0f, -6.0f, -5.0f, 1.0f));
        if (c.limitedMix)
        {
            lt::Issue limited;
            limited.id = lt::IssueId::alreadyLimited;
            limited.title = "Mix already limited";
            r.issues.push_back(limited);
        }
        const auto g = r.build();
        const GuideItem* line = findingLine(g, 0);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->state, c.state);
        EXPECT_EQ(line->group, GG::styleAndLoudness);
        EXPECT_EQ(line->mixFix, c.mixFix);
        const juce::String reason = "The mix plays at " + lt::fixed(c.mixLufs, 1) + " LUFS. Target.";
        EXPECT_EQ(line->found, reason + c.found);
    }
}

// A mix under its target that comes out quieter was not turned down: the
// target asked for more. The line says so, and what held the master there
// (HOLD QUALITY's stop as the verification gives it, or nothing but the
// limiting and the moves before it); it asks for no louder target.
TEST(GuideLoudness, AMixUnderItsTargetEndingQuieterIsHeldNotTurnedDown)
{
    struct Case
    {
        const char* name;
        float mixLufs, gain, masterLufs, target;
        bool held; // HOLD QUALITY stopped the GAIN on the most limited 5 % of the loud parts
        const char* found; // the sentence after the reason
    };
    const Case cases[] = {
        { "3 LU under the target, held by HOLD QUALITY", -11.5f, 2.2f, -12.1f, -8.5f, true,
          " The master comes out 0.6 LU quieter than the mix, at -12.1 LUFS, though the -8.5 LUFS target asks for a "
          "louder master: HOLD QUALITY held it where going further would take 5.2 dB of limiting on the most limited "
          "5 % of the loud parts, over the 5.0 dB the style allows, and at that point the limiting and the master's "
          "moves before it take more level than GAIN +2.2 dB adds." },
        { "at the target as printed, nothing held", -10.04f, 0.0f, -10.8f, -10.0f, false,
          " The master comes out 0.8 LU quieter than the mix, at -10.8 LUFS, though the -10.0 LUFS target asks for "
          "the mix's own loudness: the limiting and the master's moves before it take that level." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.in.settings.genre = 0;
        r.in.settings.targetLufs = c.target;
        r.in.settings.ceiling = -1.0f;
        lt::VerifyResult v;
        verifiedLoudness(r, v, c.mixLufs, -3.0f, c.gain, c.masterLufs, c.held);
        v.heldBack = c.held;
        if (c.held)
        {
            v.stopBy = lt::HoldStop::loudest;
            v.stopValue = 5.2f;
            v.stopBound = 5.0f;
        }
        v.limitMax = 2.0f; // no hit limited hard: the sentence ends the line
        const auto g = r.build();
        const GuideItem* line = findingLine(g, 0);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->found, "The mix plays at " + lt::fixed(c.mixLufs, 1) + " LUFS. Target." + c.found);
        EXPECT_FALSE(line->found.contains("turned DOWN")) << line->found;
        EXPECT_FALSE(line->mixFix.contains("louder target")) << line->mixFix;
    }

    // Limited hard as well: the deepest reduction follows, with GAIN named.
    Rig r;
    r.in.settings.targetLufs = -8.5f;
    r.in.settings.ceiling = -1.0f;
    lt::VerifyResult v;
    verifiedLoudness(r, v, -11.5f, 0.2f, 2.2f, -12.1f, true);
    v.heldBack = true;
    v.stopBy = lt::HoldStop::loudest;
    v.stopValue = 5.2f;
    v.stopBound = 5.0f;
    v.limitMax = 6.6f;
    v.limitMaxAt = 82.0f;
    const GuideItem* line = findingLine(r.build(), 0);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->found.endsWith(
        "than GAIN +2.2 dB adds. The limiter's deepest gain reduction is 6.6 dB, on the hit at 1:22: GAIN +2.2 dB "
        "leaves the mix's true peak of +0.2 dBTP at +2.4 dBTP, and the master's moves before the limiter lift that "
        "hit by about 3.2 dB more, to +5.6 dBTP, 6.6 dB over the -1.0 dBTP ceiling. Those hits lose most of their "
        "snap; to keep it, lower the AMOUNT of the master's moves before the limiter (they lift those hits 3.2 dB) "
        "and lower the loudest hits in the mix (clip gain on them), or choose a quieter target."))
        << line->found;
}

// The loudness line's why stands where the master sits among released
// tracks of its genre, as the line's own figures print them; a master under
// that range is told it plays quieter in a DJ set and what holds it there,
// one over it that it is louder than it needs to be.
TEST(GuideLoudness, TheWhyFollowsWhereTheMasterLandsAgainstReleasedTracks)
{
    const juce::String usual(lt::kKindWhy[static_cast<int>(Kind::loudness)]);
    const juce::String quieter = "Quieter than released Breaks / Electro tracks (typical -10.4 to -8.3 LUFS): in a "
                                 "DJ set it plays quieter than the tracks around it.";
    struct Case
    {
        const char* name;
        float mixLufs, gain, masterLufs, target;
        bool capped;
        juce::String why;
    };
    const Case cases[] = {
        { "GAIN at its end stop", -30.0f, 24.0f, -14.3f, -10.0f, true,
          quieter + " GAIN's +24 dB end stop holds it there: the mix comes in too quiet for this target." },
        { "held by HOLD QUALITY", -11.5f, 2.2f, -12.1f, -8.5f, true,
          quieter + " HOLD QUALITY holds it there, so the limiting stays within what the style allows; switching HOLD "
                    "QUALITY off takes it louder, at the cost of more limiting." },
        { "a quiet target reached", -14.0f, 2.0f, -12.0f, -12.0f, false,
          quieter + " The -12.0 LUFS target puts it there; a louder target takes it nearer them." },
        { "a loud target reached", -11.0f, 3.5f, -7.5f, -7.5f, false,
          "Louder than released Breaks / Electro tracks (typical -10.4 to -8.3 LUFS): streaming services turn it "
          "down to their own level, and a DJ set does not need it louder than the tracks around it." },
        { "inside the range", -11.0f, 2.0f, -9.0f, -9.0f, false, usual },
        { "printed at the range's low end", -11.0f, 1.0f, -10.44f, -10.4f, false, usual },
        { "printed at the range's high end", -11.0f, 3.0f, -8.26f, -8.3f, false, usual },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.in.settings.genre = 8;
        r.in.settings.targetLufs = c.target;
        r.in.settings.holdQuality = true;
        lt::VerifyResult v;
        verifiedLoudness(r, v, c.mixLufs, -3.0f, c.gain, c.masterLufs, c.capped);
        v.heldBack = c.capped;
        const GuideItem* line = findingLine(r.build(), 0);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->why, c.why);
    }
}

// The low-end glue's words follow its line's printed crest figures (one
// step, 0.5 dB, for "steadier"; a smaller fall is named as such), and the
// line says what the glue costs a low end the guide calls thin (on the
// loudest part, from the chain's measured tonal credit) or a mix whose loud
// parts are already squashed.
TEST(GuideStyle, LowEndGlueWordsFollowThePrintedFiguresAndNameWhatItCosts)
{
    struct Case
    {
        const char* name;
        float before, after; // crest under 150 Hz, mix and master
        bool thin, squashed;
        const char* found;   // what follows the reason
    };
    const Case cases[] = {
        { "printed 4.8 -> 4.3, measured 0.58 apart", 4.84f, 4.26f, false, false,
          " It holds them a little steadier: under 150 Hz the peaks stand 0.5 dB less over the average level." },
        { "printed 4.8 -> 4.3, measured 0.42 apart", 4.76f, 4.34f, false, false,
          " It holds them a little steadier: under 150 Hz the peaks stand 0.5 dB less over the average level." },
        { "printed 4.5 -> 4.2", 4.5f, 4.2f, false, false,
          " Under 150 Hz the peaks stand only 0.3 dB less over the average level, under the 0.5 dB a listener "
          "hears, so it holds them no steadier by that figure." },
        { "rose", 4.0f, 4.1f, false, false,
          " Under 150 Hz the peaks stand no less over the average level, so it holds them no steadier by that "
          "figure." },
        { "on a thin low end", 4.84f, 4.26f, true, false,
          " It holds them a little steadier: under 150 Hz the peaks stand 0.5 dB less over the average level. "
          "It works against the thin low end: on the loudest part it takes 1.0 dB off that region." },
        { "on a squashed mix", 3.74f, 3.62f, false, true,
          " Under 150 Hz the peaks stand only 0.1 dB less over the average level, under the 0.5 dB a listener "
          "hears, so it holds them no steadier by that figure. The mix's loud parts are already squashed: the "
          "glue flattens kick and bass further." },
    };
    const int band = 4; // 50 Hz
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.in.settings.genre = kDeepHouse;
        r.analysis = bandMix(band, c.thin ? -10.0f : 0.0f);
        Finding glue = measuredFinding(Kind::glue, 3, 1.0f, c.before, c.after, 0.0f, 0.0f);
        glue.why = "Style.";
        r.findings.push_back(glue);
        r.findings.push_back(bandFinding(Kind::low, r.analysis, band, 0.0f, -9.5f, 1.5f));
        // The glue takes 1 dB off everything under 100 Hz on the loudest part.
        lt::ToneCredit credit;
        credit.valid = true;
        for (int i = 0; i <= 6; ++i)
            credit.band[3][i] = -1.0f;
        r.in.credit = &credit;
        if (c.squashed)
            r.mix.problems.push_back(problem(PK::squashed, 0.0f, 0.0f, "Loud parts already squashed"));
        const auto g = r.build();
    const GuideItem* line = findingLine(g, 0);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->found, juce::String("Style.") + c.found);
    }
}

// The glue the solve left out of a squashed low end, or eased with make-up
// on a thin one, says why on its STYLE line; a glue left out held nothing
// steadier, so no words on what its crest did follow its reason.
TEST(GuideStyle, GlueLeftOutOrEasedSaysWhyOnItsLine)
{
    struct Case
    {
        const char* name;
        bool out;
        float makeUp;
        const char* did;
        const char* found;
    };
    const Case cases[] = {
        { "left out of a squashed low end", true, 0.0f,
          "MULTIBAND: Left out: the low end is already squashed (under 150 Hz its peaks stand 0.9 dB over the "
          "average level across the whole mix, under the 1.9 dB the Deep House estimate starts at for nine tracks in ten): gluing "
          "it would flatten kick and bass further",
          "Style." },
        { "eased with make-up on a thin low end", false, 1.0f,
          "MULTIBAND: Low band below 120 Hz at 2.0:1, 30 / 250 ms, about 0.8 dB, with +1.0 dB make-up gain: on its "
          "own the glue would push the low end around 50 Hz further below its typical range (1.0 dB on the loudest "
          "part)",
          "Style. It holds them a little steadier: under 150 Hz the peaks stand 0.5 dB less over the average level." },
    };
    const int band = 4; // 50 Hz
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.in.settings.genre = kDeepHouse;
        r.analysis = bandMix(band, -10.0f);
        Finding glue = measuredFinding(Kind::glue, 3, c.out ? 0.0f : 0.8f, 4.84f, 4.26f, 0.0f, 0.0f);
        glue.why = "Style.";
        glue.dropped = c.out;
        glue.did = juce::String(c.did).fromFirstOccurrenceOf("MULTIBAND: ", false, false);
        r.findings.push_back(glue);
        r.findings.push_back(bandFinding(Kind::low, r.analysis, band, 0.0f, -9.5f, 1.5f));
        r.params.on[3] = !c.out;
        r.params.mb.band[0].rat = c.out ? 1.0f : 2.0f;
        r.params.mb.band[0].g = c.makeUp;
        // With its make-up the glue leaves the low end's level as it was.
        lt::ToneCredit credit;
        credit.valid = true;
        r.in.credit = &credit;
        const auto g = r.build();
        const GuideItem* line = findingLine(g, 0);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->state, GS::style);
        EXPECT_EQ(line->did, c.did);
        EXPECT_EQ(line->found, c.found);
        EXPECT_FALSE(line->canTakeOut && c.out);
    }
}

// A clipper the solve left out for a mix it turns down is the style's own
// choice, said on its line, not a module "switched off" to switch on again.
TEST(GuideStyle, AClipperLeftOutForATurnedDownMixSaysWhy)
{
    Rig r;
    Finding peaks = measuredFinding(Kind::peaks, 6, 0.0f, 11.5f, 10.7f, 0.0f, 0.0f);
    peaks.did = lt::kClipperIdle;
    peaks.why = "The mix is louder than the target.";
    r.findings.push_back(peaks);
    r.params.on[6] = false;
    const auto g = r.build();
    const GuideItem* line = findingLine(g, 0);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->state, GS::style);
    EXPECT_EQ(line->did, "CLIPPER: " + juce::String(lt::kClipperIdle));
    EXPECT_TRUE(line->toDo.isEmpty()) << line->toDo;
}

// A master held back with no fault of the mix to name, whose own boosts
// lift its loudest hit a dB or more into the limiter, says so before it
// blames the mix's crest; without the boosts, or with less lift, the mix's
// reason stands alone.
TEST(GuideLoudness, HeldBackNamesTheMastersOwnLiftBeforeTheCrest)
{
    const juce::String crest = "No single fault costs the headroom; the peaks do: they stand 11.8 dB over the "
                               "loudness (the Breaks / Electro estimate for masters, after limiting: typical 7.9 to 11.2 dB) and "
                               "82 % of the track is loud, so more loudness means limiting every peak there. Softer "
                               "transients or fewer layers in the loud parts buy loudness.";
    struct Case
    {
        const char* name;
        float mixPeak; // GAIN +3.7 dB leaves it at mixPeak + 3.7 dBTP; the hit comes in at +6.5
        bool boosts;
        const char* mixFix;
    };
    const Case cases[] = {
        { "2.6 dB of lift from the EQ's boosts", 0.2f, true,
          "The master's own boosts lift its loudest hits 2.6 dB into the limiter (what was found names them). In the "
          "mix, no single fault costs the headroom; the peaks do: they stand 11.8 dB over the loudness (the "
          "Breaks / Electro estimate for masters, after limiting: typical 7.9 to 11.2 dB) and 82 % of the track is loud, so "
          "more loudness means limiting every peak there. Softer transients or fewer layers in the loud parts buy "
          "loudness." },
        { "no boosts to name", 0.2f, false, "" },
        { "under a dB of lift", 2.0f, true, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.in.settings.genre = 8;
        r.in.settings.targetLufs = -9.0f;
        r.in.settings.ceiling = -1.0f;
        lt::VerifyResult v;
        verifiedLoudness(r, v, -11.54f, c.mixPeak, 3.7f, -11.44f, true);
        v.limitMax = 7.5f;
        v.limitMaxAt = 90.0f;
        r.analysis.plr = 11.8f;
        r.analysis.loudShare = 0.82f;
        if (c.boosts)
        {
            r.params.eq.ls_g = 2.0f;
            r.params.eq.ls_f = 90.0f;
        }
        lt::Issue held;
        held.id = lt::IssueId::loudnessHeldBack;
        held.title = "Loudness held back";
        held.fix = crest;
        r.issues.push_back(held);
        const auto g = r.build();
        const GuideItem* line = findingLine(g, 0);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->mixFix, *c.mixFix != 0 ? juce::String(c.mixFix) : crest);
    }
}

// The clipper's reason quotes what the limiter takes on the loudest part;
// beside the loudness line's whole-track figure it names that figure too, so
// "0.7 dB at most" there and "1.3 dB at most" on the loudness line read as
// two spans, not two answers. Without a check of the chain in force, no
// whole-track figure is quoted.
TEST(GuideStyle, TheClipperLineNamesTheWholeTracksLimitingBesideItsOwn)
{
    for (const bool inForce : { true, false })
    {
        SCOPED_TRACE(inForce ? "checked" : "not checked");
        Rig r;
        r.in.settings.genre = 8;
        r.in.settings.targetLufs = -9.0f;
        r.in.settings.ceiling = -1.0f;
        lt::VerifyResult v;
        verifiedLoudness(r, v, -7.7f, 2.5f, -0.5f, -9.0f, false);
        v.limitMax = 1.3f;
        v.limitMaxAt = 42.0f;
        r.in.verifyInForce = inForce;
        Finding peaks = measuredFinding(Kind::peaks, 6, 2.0f, 15.0f, 13.0f, 0.0f, 0.0f);
        peaks.did = "Clipper takes about 2.0 dB off the loudest peaks";
        peaks.why = "On the loudest part the limiter alone would take up to 5.7 dB off them; shaving the loudest drum "
                    "peaks first leaves it 0.7 dB at most.";
        r.findings.push_back(peaks);
        const auto g = r.build();
        const GuideItem* line = findingLine(g, 1);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->found, peaks.why
                                   + (inForce ? juce::String(" Over the whole track the verified master's limiter "
                                                             "takes 1.3 dB at most, at 0:42.")
                                              : juce::String()));
    }
}

// A master GAIN's end stop holds short: where the limiter already works near
// the average HOLD QUALITY allows, more INPUT meets that stop soon after, so
// the advice says the target is out of reach at this style; with room left,
// or HOLD QUALITY off, raising INPUT is the way.
TEST(GuideLoudness, EndStopNearTheLimitingAllowedSaysOutOfReach)
{
    const juce::String raise = "The mix comes in too quiet for GAIN's +24 dB to reach the target: raise INPUT, or "
                               "the level going into this plugin.";
    const juce::String outOfReach
        = "Raising INPUT buys little here: the limiter already takes 1.8 dB on average on the loud parts, of the 2.0 "
          "dB HOLD QUALITY allows at this style, so it stops the master soon after. The -10.0 LUFS target is out of "
          "reach for this mix at this style: choose a quieter target, or switch HOLD QUALITY off to let the limiter "
          "work harder.";
    struct Case
    {
        float avg;
        bool hold;
        const juce::String& mixFix;
    };
    const Case cases[] = { { 1.8f, true, outOfReach }, { 0.9f, true, raise }, { 1.8f, false, raise } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.avg) + (c.hold ? " hold" : " no hold"));
        Rig r;
        r.in.settings.genre = 8;
        r.in.settings.style = 0;
        r.in.settings.targetLufs = -10.0f;
        r.in.settings.holdQuality = c.hold;
        lt::VerifyResult v;
        verifiedLoudness(r, v, -30.0f, -10.8f, 24.0f, -14.3f, true);
        v.limitAvg = c.avg;
        v.limitMax = 8.6f;
        const auto g = r.build();
    const GuideItem* line = findingLine(g, 0);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->mixFix, c.mixFix);
    }
}

// The held-back loudness line names only what still costs the headroom in
// the master as it stands, and points to where that line really is: a
// stray peak left to the mix (its line under NEEDS YOU, below), a ring whose
// band carries the track's level, never a ring the master fixed nor one in a
// band far under the loudest; with none left, the crest is named instead.
TEST(GuideLoudness, HeadroomNamesWhatStillCostsItAndWhereItsLineIs)
{
    struct Case
    {
        const char* name;
        bool stray;      // a stray peak left to the mix
        float ringHz;    // a ring issue there, 0 none
        bool ringFixed;  // the master's REPAIR took that ring under the line
        const char* fix; // what the loudness line asks, its start for the crest
        bool note = false; // the mix's ring there is low, long and in tune: maybe a note
    };
    const Case cases[] = {
        { "a stray peak, below", true, 0.0f, false,
          "What costs the headroom: stray peak (below). Fixing it in the mix buys that loudness back." },
        { "a ring far under the loudest band is none", true, 9100.0f, false,
          "What costs the headroom: stray peak (below). Fixing it in the mix buys that loudness back." },
        { "a low ring that carries level", true, 200.0f, false,
          "What costs the headroom: stray peak and resonance at 200 Hz (below). Fixing them in the mix buys that "
          "loudness back." },
        { "a ring the master fixed is none", true, 200.0f, true,
          "What costs the headroom: stray peak (below). Fixing it in the mix buys that loudness back." },
        { "nothing left but the crest", false, 9100.0f, false, "No single fault costs the headroom; the peaks do" },
        // A ring its own line says may be a note is not to be fixed outright.
        { "a ring that may be a note", false, 196.0f, false,
          "What costs the headroom: resonance at 196 Hz (below). Listen first: it may be a note of the music (the "
          "bass or a drone); if it is, leave it, and the loudness with it; if not, fixing it in the mix buys that "
          "loudness back.",
          true },
        { "a stray peak and a ring that may be a note", true, 196.0f, false,
          "What costs the headroom: stray peak and resonance at 196 Hz (below). Fixing them in the mix buys that "
          "loudness back; listen to the resonance at 196 Hz first: it may be a note of the music (the bass or a "
          "drone); if it is, leave it, and the loudness with it.",
          true },
        { "the same ring seldom there is a ring", false, 196.0f, false,
          "What costs the headroom: resonance at 196 Hz (below). Fixing it in the mix buys that loudness back." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.in.settings.genre = 8;
        r.analysis.valid = true;
        r.analysis.integrated = -11.3f;
        r.analysis.truePeak = 1.6f;
        r.analysis.plr = 12.9f;
        r.analysis.loudShare = 0.6f;
        for (int k = 0; k < lt::Analysis::kBands; ++k)
            r.analysis.bandLevel[k] = k <= 12 ? -16.0f : -30.0f; // the level lives under 300 Hz
        if (c.ringHz > 0.0f && c.ringHz < 500.0f)
        {
            r.analysis.ringCount = 1;
            r.analysis.rings[0] = { c.ringHz, 16.4f, c.note ? 0.8f : 0.42f, 10.0f, 0 };
        }
        Finding loud = loudnessFinding(true);
        loud.hasBefore = loud.hasAfter = true;
        loud.before = -11.3f;
        loud.after = -10.9f;
        r.findings.push_back(loud);
        if (c.ringFixed)
        {
            Finding ring = measuredFinding(Kind::ring, 0, -4.0f, 12.5f, 0.0f, 0.0f, 7.0f);
            ring.hz = c.ringHz;
            ring.title = "Ring 200 Hz";
            r.findings.push_back(ring);
        }
        juce::StringArray blamed;
        if (c.stray)
        {
            Issue stray = issue(IssueId::strayPeaks, 2, "Stray peak");
            stray.time = 60.0f;
            r.issues.push_back(stray);
            blamed.add("stray peak");
        }
        if (c.ringHz > 0.0f)
        {
            const juce::String title = "Resonance at " + lt::formatHz(c.ringHz);
            Issue ring = issue(IssueId::resonance, 2, title.toRawUTF8());
            ring.hz = c.ringHz;
            r.issues.push_back(ring);
            blamed.add(ring.title.toLowerCase());
        }
        // As the diagnosis words it before the guide is in order.
        Issue held = issue(IssueId::loudnessHeldBack, 1, "Loudness held back");
        held.fix = "What costs the headroom: " + blamed.joinIntoString(" and ") + " (above). Fixing "
                   + (blamed.size() == 1 ? "it" : "them") + " in the mix buys that loudness back.";
        r.issues.push_back(held);
        const auto g = r.build();
        const GuideItem* line = findingLine(g, 0);
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->mixFix.startsWith(c.fix)) << line->mixFix;
        if (c.ringFixed)
        {
            const GuideItem* ring = findingLine(g, 1);
            ASSERT_NE(ring, nullptr);
            EXPECT_EQ(ring->state, GS::fixed);
        }
    }
}

// A ring the Repair left alone as a possible note has no cut to apply: with
// no other ring to cut, the Repair is off, and its line says what was
// decided, not that a switched-off module could apply it.
TEST(GuideChain, ARingLeftAsAPossibleNoteIsNoMoveToSwitchOn)
{
    const char* const leftAlone = "Left alone, as it may be a note of the music (the bass or a drone); to cut it "
                                  "anyway, raise this ring's AMOUNT past 100 %";
    for (const bool repairOn : { true, false })
    {
        SCOPED_TRACE(repairOn ? "Repair on" : "Repair off");
        Rig r;
        Finding ring = measuredFinding(Kind::ring, 0, 0.0f, 16.9f, 16.9f, 0.0f, 7.0f);
        ring.hz = 196.0f;
        ring.title = "Ring 196 Hz (G3)";
        ring.did = leftAlone;
        r.findings.push_back(ring);
        r.params.on[0] = repairOn;
        const auto g = r.build();
        const GuideItem* line = findingLine(g, 0);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->did, juce::String("REPAIR: ") + leftAlone);
        EXPECT_EQ(line->state, GS::yourMix);
        EXPECT_TRUE(line->toDo.isEmpty()) << line->toDo;
    }
}

// The figure of a move no range explains leads with its name.
TEST(GuideFigures, AFigureWithoutARangeSaysWhatItMeasures)
{
    struct Case
    {
        Kind kind;
        int mod;
        float before, after;
        const char* compare;
    };
    const Case cases[] = {
        { Kind::peaks, 6, 23.6f, 22.2f, "Loudest peak over the average level: mix +23.6 dB → master +22.2 dB" },
        { Kind::stereobass, 5, -5.6f, -11.7f, "Side against the mid in the bass: mix -5.6 dB → master -11.7 dB" },
        { Kind::harsh, 3, 6.0f, 4.5f, "Top's spikes over the rest of the spectrum: mix +6.0 dB → master +4.5 dB" },
        { Kind::glue, 3, 5.4f, 4.1f, "Peaks over the average level under 150 Hz: mix +5.4 dB → master +4.1 dB" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(lt::kKindIds[static_cast<int>(c.kind)]);
        Rig r;
        r.findings.push_back(measuredFinding(c.kind, c.mod, 1.0f, c.before, c.after, 0.0f, 0.0f));
        const auto g = r.build();
        const GuideItem* line = findingLine(g, 0);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(bytes(line->compare), c.compare);
    }
}

// The Limiter only takes level down: a band it takes less from rises only
// against the others, and is not its doing. A band it takes more from is
// named by its limiting, never by its GAIN (a gain moves every band alike)
// nor by its whole verified sentence.
// The Sculptor cutting a band for another problem's fix holds down the
// moments the rest piles up over a masked lead in that band: it is named on
// the lead's line, which a figure nearer by the step then marks PARTLY. A cut
// elsewhere is not named.
TEST(GuideProblems, TheSculptorsCutForAnotherFixIsNamedOnAMaskedLeadInItsBand)
{
    struct Case
    {
        const char* name;
        float scLo, scHi;
        int state;
        bool named;
    };
    const Case cases[] = {
        { "the cut reaches the lead's band", 2000.0f, 6500.0f, GS::partly, true },
        { "the cut lies below it", 200.0f, 500.0f, GS::yourMix, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.withMaster();
        r.params.sc.mode = 1;
        r.params.sc.lo = c.scLo;
        r.params.sc.hi = c.scHi;
        r.in.fixApplied = true;
        r.in.fixAuto = true;
        r.in.fixKind = PK::harsh;
        Problem harsh = problem(PK::harsh, 2000.0f, 5000.0f, "Harsh");
        r.mix.problems.push_back(harsh);
        Problem lead = problem(PK::leadMasked, 2810.0f, 7070.0f, "Lead masked");
        lead.canFix = false;
        lead.metric = lt::InsightMetric::leadOverRest;
        lead.high = false;
        lead.measured = -11.4f;
        lead.edge = lead.typicalLo = -3.0f;
        lead.typicalHi = 10.0f;
        r.mix.problems.push_back(lead);
        r.master.problems.push_back(lead);
        r.masterInsight = insightWith(lt::InsightMetric::leadOverRest, -6.7f);
        const auto g = r.build();
        const GuideItem* line = lineOf(g, "Lead masked");
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->state, c.state);
        EXPECT_EQ(line->did.startsWith("SCULPTOR: its cut at 2.00-6.50 kHz, set for Harsh, reaches this band"), c.named)
            << line->did;
    }
}

TEST(GuideProblems, TheLimiterIsNamedOnlyForWhatItsLimitingLowers)
{
    struct Case
    {
        const char* name;
        int kind;
        bool high;
        float change; // the Limiter's change of 2-6.5 kHz on the loudest part, dB
        const char* against;
    };
    const Case cases[] = {
        { "lifts a band already too loud", PK::harsh, true, 1.0f, nullptr },
        { "lowers a band already too loud", PK::harsh, true, -1.0f, nullptr },
        // 2.2 dB off 2-6.5 kHz is 1.3 dB against the levelled average.
        { "lowers a masked lead's band", PK::leadMasked, false, -2.2f,
          "Works against it: LIMITER: its limiting (lowers this band by 1.3 dB on the loudest part)." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.analysis.valid = true;
        std::fill(std::begin(r.analysis.bandLevel), std::end(r.analysis.bandLevel), -30.0f);
        Finding loud = finding(Kind::loudness, 7, 24.0f,
                               "Verified on the whole track: -10.0 LUFS, 1.0 LU under the target, held so the loudest "
                               "moments take at most 5.5 dB of limiting. GAIN +24.0 dB");
        r.findings.push_back(loud);
        r.params.li.gain = 24.0f;
        lt::ToneCredit credit;
        credit.valid = true;
        for (int i = 0; i < lt::kNumBands; ++i)
            credit.band[7][i] = 24.0f + (i >= 21 && i <= 25 ? c.change : 0.0f);
        r.in.credit = &credit;
        Problem p = problem(c.kind, 2000.0f, 6500.0f, "The band");
        p.high = c.high;
        r.mix.problems.push_back(p);
        const auto g = r.build();
        const GuideItem* line = lineOf(g, "The band");
        ASSERT_NE(line, nullptr);
        EXPECT_FALSE(line->did.contains("GAIN")) << line->did;
        EXPECT_FALSE(line->did.contains("Verified")) << line->did;
        if (c.against == nullptr)
            EXPECT_FALSE(line->did.contains("LIMITER")) << line->did;
        else
            EXPECT_EQ(line->did, c.against);
    }
}

// A module is named for a band only where it acts, and for a lift only if it
// can lift: the Sculptor cutting 2-6.5 kHz and the Limiter limiting the rest
// harder both lift the low end and the air against the levelled average,
// and neither is their doing. A module that does lift the band (here the
// saturation) is named.
TEST(GuideFindings, ACreditNamesOnlyModulesThatActOnTheBand)
{
    struct Case
    {
        const char* name;
        Kind kind;
        float hz;
        int from, to; // the third-octave bands around hz
        int cutFrom;  // the first band of the Sculptor's cut (to 6.3 kHz)
        float scLo;   // the Sculptor's band, from here to 14 kHz
    };
    const Case cases[] = {
        { "low end at 90 Hz, outside the Sculptor's band", Kind::low, 90.0f, 0, 10, 21, 2000.0f },
        // Inside its reach: a cut lifts nothing.
        { "air at 16 kHz, inside the Sculptor's band", Kind::air, 16000.0f, 29, 29, 22, 5000.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.analysis.valid = true;
        std::fill(std::begin(r.analysis.bandLevel), std::end(r.analysis.bandLevel), -30.0f);
        Finding lift = measuredFinding(c.kind, 1, 2.0f, -18.9f, -16.4f, -3.2f, 3.2f);
        lift.hz = c.hz;
        lift.title = "Too thin";
        lift.did = "A boost";
        r.findings.push_back(lift);
        r.params.sc.mode = 1;
        r.params.sc.lo = c.scLo;
        r.params.sc.hi = 14000.0f;
        lt::ToneCredit credit;
        credit.valid = true;
        for (int i = c.cutFrom; i <= 25; ++i)
            credit.band[2][i] = -3.0f; // the Sculptor's cut
        for (int i = c.from; i <= c.to; ++i)
        {
            credit.band[7][i] = 1.0f; // the Limiter took less off here
            credit.band[4][i] = 1.0f; // the saturation's lift
        }
        r.in.credit = &credit;
        const auto g = r.build();
        const GuideItem* line = findingLine(g, 0);
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->did.contains(
            "What moved it, measured on the loudest part with each module switched in and out: SATURATION +"))
            << bytes(line->did);
        EXPECT_FALSE(line->did.contains("SCULPTOR")) << line->did;
        EXPECT_FALSE(line->did.contains("LIMITER")) << line->did;
    }
}

// The Sculptor holding one problem's fix in CUT mode cuts another's band as
// well: sharp hits at 2-5 kHz under a Sculptor set for the harshness there
// name it, not "nothing aimed at it", though the band's average level
// hardly moves on the loudest part.
TEST(GuideProblems, TheSculptorSetForAnotherProblemIsNamedWhereItCuts)
{
    for (const float hitsLo : { 2000.0f, 200.0f })
    {
        SCOPED_TRACE(hitsLo);
        Rig r;
        r.withMaster();
        r.analysis.valid = true;
        std::fill(std::begin(r.analysis.bandLevel), std::end(r.analysis.bandLevel), -30.0f);
        lt::ToneCredit credit;
        credit.valid = true;
        r.in.credit = &credit;
        r.params.sc.mode = 1;
        r.params.sc.lo = 2000.0f;
        r.params.sc.hi = 6500.0f;
        r.mix.problems.push_back(problem(PK::harsh, 2000.0f, 5000.0f, "Harsh"));
        Problem hits = problem(PK::sharpHits, hitsLo, hitsLo * 2.5f, "Sharp hits");
        hits.metric = lt::InsightMetric::spikeMid;
        hits.measured = 8.6f;
        hits.edge = 4.1f;
        hits.typicalLo = 0.3f;
        hits.typicalHi = 4.1f;
        r.mix.problems.push_back(hits);
        Problem eased = hits;
        eased.severity = 1;
        r.master.problems.push_back(eased);
        r.masterInsight = insightWith(lt::InsightMetric::spikeMid, 5.2f);
        r.in.fixApplied = true;
        r.in.fixKind = PK::harsh;
        const auto g = r.build();
        const GuideItem* line = lineOf(g, "Sharp hits");
        ASSERT_NE(line, nullptr);
        if (hitsLo > 1000.0f)
        {
            EXPECT_FALSE(line->did.contains("Nothing aimed")) << line->did;
            EXPECT_TRUE(line->did.startsWith("SCULPTOR: its cut at 2.00-6.50 kHz, set for Harsh, reaches this band"))
                << line->did;
            EXPECT_EQ(line->state, GS::partly);
        }
        else
            EXPECT_FALSE(line->did.contains("SCULPTOR")) << line->did;
    }
}

// Parts joined into one text end with one mark: the Sculptor's move after a
// credit sentence starts a sentence of its own, never ".;".
TEST(GuideProblems, TheSculptorsMoveAfterACreditSentence)
{
    Rig r;
    r.analysis.valid = true;
    std::fill(std::begin(r.analysis.bandLevel), std::end(r.analysis.bandLevel), -30.0f);
    Finding cut = measuredFinding(Kind::presence, 1, -2.0f, 20.9f, 15.0f, -1.5f, 1.5f);
    cut.hz = 4000.0f;
    cut.title = "Presence";
    cut.did = "Broad bell -2.0 dB at 4.00 kHz, Q 0.8";
    r.findings.push_back(cut);
    r.params.eq.bg[2] = -2.0f;
    r.params.eq.bf[2] = 4000.0f;
    r.params.eq.bq[2] = 0.8f;
    // The Sculptor took 3 dB off 2.5-6.3 kHz on the loudest part.
    lt::ToneCredit credit;
    credit.valid = true;
    for (int i = 21; i <= 25; ++i)
        credit.band[2][i] = -3.0f;
    r.in.credit = &credit;
    r.mix.problems.push_back(problem(PK::harsh, 2000.0f, 6500.0f, "Harsh"));
    r.in.fixApplied = true;
    r.in.fixAuto = true;
    r.in.fixKind = PK::harsh;
    const auto g = r.build();
    const GuideItem* line = findingLine(g, 0);
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->did.contains(
        "What moved it, measured on the loudest part with each module switched in and out: SCULPTOR "))
        << line->did;
    EXPECT_TRUE(line->did.endsWith(". SCULPTOR (set by Lumentrace): SCULPTOR can ease it.")) << line->did;
    EXPECT_FALSE(line->did.contains(".;")) << line->did;
}

// Narrowing the highs lowers the side, not what cancels in mono: a width
// line whose average correlation came inside is not FIXED while the master
// still shows a region out of phase. A region in its band joins the width
// line, which says what is left over time, and no line of its own stands
// under NEEDS YOU; a region elsewhere keeps its line, and the width line
// points to it.
TEST(GuideFindings, NarrowedWidthIsNotFixedWhilePhaseStandsInItsBand)
{
    struct Case
    {
        const char* name;
        float lo, hi;   // the region out of phase
        bool joined;
    };
    const Case cases[] = {
        { "in the narrowed band", 2000.0f, 6000.0f, true },
        { "below the narrowed band", 500.0f, 2000.0f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.findings.push_back(narrowedHighs(-0.12f, 0.03f));
        r.withMaster();
        const Problem phase = outOfPhase(c.lo, c.hi, "Out of phase", -0.59f);
        r.mix.problems.push_back(phase);
        r.master.problems.push_back(phase);
        r.masterInsight = insightWith(lt::InsightMetric::correlationLow, 0.65f);
        r.masterInsight.seconds.resize(3);
        for (auto& sec : r.masterInsight.seconds)
        {
            std::fill(std::begin(sec.centreShare), std::end(sec.centreShare), 0.9f);
            sec.centreShare[3] = sec.centreShare[4] = -0.58f; // mids and presence still out of phase
        }
        const auto g = r.build();
        const GuideItem* line = findingLine(g, 0);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->state, GS::partly);
        EXPECT_EQ(lineOf(g, "Out of phase") == nullptr, c.joined);
        EXPECT_EQ(line->compare.endsWith("; the track still cancels in mono: see \"Out of phase\"."), !c.joined)
            << line->compare;
        if (c.joined)
            EXPECT_TRUE(line->compare.contains("over time: ") && line->compare.contains("still shows it"))
                << line->compare.toStdString();
        for (const auto& item : g.items)
            EXPECT_FALSE(line->state == GS::fixed && item.group == lt::GuideGroup::needsYou
                         && item.title == "Out of phase" && c.joined);
    }
}

// One band, one amount: the top's level at 16 kHz and the energy above
// 16 kHz, both too loud and left for the mix, are one region. The larger move
// is the one asked for; the other line points to it instead of asking a
// second, smaller amount of the same band.
TEST(GuideAdvice, OneBandIsAskedForOnce)
{
    const int band = lt::kNumBands - 2; // 16 kHz
    const lt::Analysis a = bandMix(band, 13.0f);
    Finding top = bandFinding(Kind::top, a, band, -2.0f, 3.9f, 2.7f);
    top.did = "High shelf -2.0 dB at 10.0 kHz";
    Finding air = measuredFinding(Kind::air, 1, 19000.0f, 5.3f, 2.8f, -2.7f, 2.7f);
    air.hz = 16000.0f;
    air.hzHi = 20000.0f;
    air.did = "Gentle low-pass at 19.0 kHz";
    const lt::Guide g = adviceFor(a, { top, air });
    const GuideItem* topLine = findingLine(g, 0);
    const GuideItem* airLine = findingLine(g, 1);
    ASSERT_NE(topLine, nullptr);
    ASSERT_NE(airLine, nullptr);
    ASSERT_TRUE(topLine->state == GS::partly || topLine->state == GS::yourMix) << topLine->state;
    ASSERT_TRUE(airLine->state == GS::partly || airLine->state == GS::yourMix) << airLine->state;
    // The larger move keeps its amount: the mix's distance to the range the line prints.
    const float asked = topLine->mixFix.fromFirstOccurrenceOf("by about ", false, false).getFloatValue();
    EXPECT_NEAR(asked, top.before - 2.7f, 0.051f) << topLine->mixFix;
    EXPECT_FALSE(airLine->mixFix.contains("by about")) << airLine->mixFix;
    EXPECT_TRUE(airLine->mixFix.contains(" cut ")) << airLine->mixFix;
    EXPECT_TRUE(airLine->mixFix.contains("\"" + topLine->title + "\"")) << airLine->mixFix;
}

// One band, one amount across two measures: a level line on the low mids
// and a muddy-kick line cutting the same band ask one cut; the smaller points
// to the larger, whichever of the two measures asks it.
TEST(GuideAdvice, OneBandIsAskedForOnceAcrossTwoMeasures)
{
    const int band = 11; // 250 Hz
    const lt::Analysis a = bandMix(band, 5.0f);
    Finding mud = bandFinding(Kind::lowmid, a, band, -1.0f, 2.7f, 1.5f);
    mud.did = "Broad bell -1.0 dB at 250 Hz";
    Rig r;
    r.in.settings.genre = kDeepHouse;
    r.analysis = a;
    r.findings = { mud };
    lt::Plan plan;
    plan.findings = r.findings;
    r.issues = lt::diagnose(a, r.mixInsight, r.in.settings, plan);
    lt::Issue kick;
    kick.id = lt::IssueId::muddyKick;
    kick.severity = 1;
    kick.title = "Muddy kick region";
    kick.hz = 150.0f;
    kick.hzHi = 350.0f;
    kick.fix = "Cut 200-300 Hz on the kick or the bass, whichever fills it, by about 3.3 dB.";
    r.issues.push_back(kick);
    const lt::Guide g = r.build();
    const GuideItem* mudLine = findingLine(g, 0);
    ASSERT_NE(mudLine, nullptr);
    const GuideItem* kickLine = nullptr;
    for (const auto& item : g.items)
        if (item.title == "Muddy kick region")
            kickLine = &item;
    ASSERT_NE(kickLine, nullptr);
    ASSERT_TRUE(mudLine->state == GS::partly || mudLine->state == GS::yourMix) << mudLine->state;
    ASSERT_TRUE(mudLine->mixFix.isNotEmpty());
    EXPECT_TRUE(kickLine->mixFix.contains("by about 3.3 dB")) << kickLine->mixFix;
    EXPECT_FALSE(mudLine->mixFix.contains("by about")) << mudLine->mixFix;
    EXPECT_TRUE(mudLine->mixFix.contains("\"Muddy kick region\" line asks there is the larger")) << mudLine->mixFix;
}

// A problem over time whose advice gives a span of its own ("1-2 dB") on a
// band a level line asks down by more gives way the same: the sentence keeps
// its other choice and points to the larger move, so the mix is asked one
// amount for the band.
TEST(GuideAdvice, ASpanOfItsOwnGivesWayToTheLargerMoveOnItsBand)
{
    const int band = 23; // 4 kHz
    const lt::Analysis a = bandMix(band, 14.0f);
    // The master's cut there was tried and taken out: the line stands on its own.
    Finding presence = bandFinding(Kind::presence, a, band, 0.0f, 6.6f, 1.5f);
    presence.dropped = true;
    presence.did = "Taken out: it moved the level against the typical balance only 0.4 dB toward the range (6.6 dB "
                   "with it, 7.0 dB without it), less than the 0.5 dB a listener hears, so it is left to the mix";
    Rig r;
    r.in.settings.genre = kDeepHouse;
    r.analysis = a;
    r.findings = { presence };
    Problem harsh = problem(lt::ProblemKind::harsh, 2000.0f, 5000.0f, "Harsh 2-5 kHz");
    harsh.fix = "Lower the hats and claps 1-2 dB, or soften their 3-4 kHz (a transient shaper or a de-esser on the "
                "drum bus).";
    // Nothing the master can do about it: the mix's to do.
    harsh.canFix = false;
    harsh.action = "";
    harsh.moduleLine = "";
    r.mix.problems.push_back(harsh);
    const lt::Guide g = r.build();
    const GuideItem* presenceLine = findingLine(g, 0);
    const GuideItem* harshLine = lineOf(g, "Harsh 2-5 kHz");
    ASSERT_NE(presenceLine, nullptr);
    ASSERT_NE(harshLine, nullptr);
    ASSERT_EQ(harshLine->state, GS::yourMix);
    ASSERT_TRUE(presenceLine->mixFix.contains("around 4.00 kHz")) << presenceLine->mixFix;
    ASSERT_TRUE(presenceLine->mixFix.contains("by about ")) << presenceLine->mixFix;
    EXPECT_EQ(harshLine->mixFix, "Lower the hats and claps, or soften their 3-4 kHz (a transient shaper or a de-esser "
                                 "on the drum bus): the move the \"" + presenceLine->title
                                     + "\" line asks there is the larger and takes this one with it.");

    // Asked for more than the level line, the span stands.
    harsh.fix = "Lower the hats and claps 6-9 dB, or soften their 3-4 kHz.";
    r.mix.problems = { harsh };
    const lt::Guide h = r.build();
    ASSERT_NE(lineOf(h, "Harsh 2-5 kHz"), nullptr);
    EXPECT_EQ(lineOf(h, "Harsh 2-5 kHz")->mixFix, harsh.fix);
}

// The band over the kick's body asked down by more than a mix move sets
// asks for the cause instead, as a tonal line does; within it, the cut stands.
TEST(GuideAdvice, AMuddyKickRegionPastAMixMoveAsksForTheCause)
{
    for (const float by : { 13.1f, 3.3f })
    {
        SCOPED_TRACE(by);
        Rig r;
        r.in.settings.genre = kDeepHouse;
        lt::Issue kick;
        kick.id = lt::IssueId::muddyKick;
        kick.severity = 1;
        kick.title = "Muddy kick region";
        kick.hz = 150.0f;
        kick.hzHi = 350.0f;
        kick.fix = "Cut 200-300 Hz on the kick or the bass, whichever fills it (HEAR 150-350 Hz to find it), by about "
                   + juce::String(by, 1) + " dB.";
        r.issues.push_back(kick);
        const lt::Guide g = r.build();
        const GuideItem* line = nullptr;
        for (const auto& item : g.items)
            if (item.title == "Muddy kick region")
                line = &item;
        ASSERT_NE(line, nullptr);
        if (by > 6.0f)
            EXPECT_TRUE(line->mixFix.startsWith("150-350 Hz stands 13.1 dB past the line where the kick turns muddy, "
                                                "more than a level to set in the mix (a mix move sets up to about 6 "
                                                "dB): find the cause first. With HEAR on 150-350 Hz, find the part "
                                                "that fills it"))
                << line->mixFix;
        else
            EXPECT_EQ(line->mixFix, kick.fix);
    }
}

// The colour is a move of the style, level-matched: what it does is make the
// loudest part denser, and its line shows that figure, named, going into the
// saturation and coming out of it. Without the credit's measurement (a state
// reopened, or a chain the user changed) the line prints no figure.
TEST(GuideFindings, TheColourShowsWhatItDidToTheLoudestPart)
{
    Finding colour = finding(Kind::colour, 4, 1.5f, "Transformer at 1.5 dB drive, level-matched, clean below 90 Hz");
    lt::ToneCredit credit;
    credit.valid = true;
    credit.crestIn[4] = 13.24f;
    credit.crestOut[4] = 12.71f;
    for (const bool measured : { true, false })
    {
        SCOPED_TRACE(measured ? "measured" : "not measured");
        Rig r;
        r.findings.push_back(colour);
        if (measured)
            r.in.credit = &credit;
        const lt::Guide g = r.build();
        const GuideItem* line = findingLine(g, 0);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->title, "Colour (saturation)");
        EXPECT_EQ(line->state, GS::style);
        EXPECT_EQ(bytes(line->compare),
                  measured ? "Loudest peak over the average level on the loudest part: +13.2 dB into the SATURATION"
                                 + kArrow + "+12.7 dB out of it"
                           : std::string());
    }
}

// Two lines asking the same move of one region are one move: the bands a
// broad cut or boost covers together get one amount, on the line that asks
// the most, and the other line points to it instead of stacking a second.
TEST(GuideAdvice, OneMoveForOneRegion)
{
    struct Case
    {
        const char* name;
        Kind kindA;
        int bandA;
        float byA;
        Kind kindB;
        int bandB;
        float byB;
        bool oneMove;
        int leader; // 0 the first line keeps the amount, 1 the second
    };
    const Case cases[] = {
        // One bump read by two rows a third of an octave apart.
        { "too much at 630 Hz and at 800 Hz", Kind::lowmid, 15, 6.5f, Kind::mid, 16, 7.0f, true, 1 },
        // Two rows asking to raise bands an octave and a third apart.
        { "too little at 2.50 kHz and at 6.30 kHz", Kind::mid, 21, -8.0f, Kind::presence, 25, -14.0f, true, 1 },
        // The sub and the kick's body: a broad boost at one misses the other.
        { "too little at 50 Hz and at 160 Hz", Kind::low, 4, -12.0f, Kind::lowmid, 9, -7.0f, false, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        lt::Analysis a = bandMix(c.bandA, c.byA);
        a.bandLevel[c.bandB] += c.byB;
        const Finding fa = bandFinding(c.kindA, a, c.bandA, 0.0f, 0.0f, 1.5f);
        const Finding fb = bandFinding(c.kindB, a, c.bandB, 0.0f, 0.0f, 1.5f);
        Finding ma = fa, mb = fb;
        ma.after = fa.before - (fa.before > 0.0f ? 1.0f : -1.0f);
        mb.after = fb.before - (fb.before > 0.0f ? 1.0f : -1.0f);
        const lt::Guide g = adviceFor(a, { ma, mb });
        const GuideItem* lines[2] = { findingLine(g, 0), findingLine(g, 1) };
        ASSERT_NE(lines[0], nullptr);
        ASSERT_NE(lines[1], nullptr);
        for (int k = 0; k < 2; ++k)
        {
            const Finding& f = k == 0 ? fa : fb;
            const GuideItem& line = *lines[k];
            const bool asks = line.mixFix.contains(" by about ");
            if (!c.oneMove || k == c.leader)
            {
                ASSERT_TRUE(asks) << line.mixFix;
                // Its amount is still its own distance to the range it prints.
                const float asked = line.mixFix.fromLastOccurrenceOf("by about ", false, false).getFloatValue();
                EXPECT_NEAR(asked, std::abs(f.before) - 1.5f, 0.051f) << line.mixFix;
                if (c.oneMove)
                    EXPECT_TRUE(line.mixFix.contains("\"" + lines[1 - k]->title + "\"")) << line.mixFix;
            }
            else
            {
                EXPECT_FALSE(asks) << line.mixFix;
                EXPECT_TRUE(line.mixFix.contains("\"" + lines[c.leader]->title + "\"")) << line.mixFix;
            }
        }
    }
}

// The parts a tonal line's advice names follow what the line measured: the
// sound its over-time measurement found rising in the band, and a kick found
// buried under the bass (or playing as one block with it) is raised on its
// own, since more bass buries it further.
TEST(GuideAdvice, AdviceNamesWhatTheLineMeasured)
{
    struct Case
    {
        const char* name;
        Kind kind;
        int band;
        float by;
        int harshSource;   // the harsh problem's source joined to the line, -1 none
        int kickProblem;   // 0 none, 1 kick buried under the bass, 2 kick and bass as one block
        const char* fix;   // how the advice starts
    };
    const Case cases[] = {
        { "presence rising in the side", Kind::presence, 22, 12.0f, 3, 0,
          "Lower the wide synths, pads and reverb returns around 3.15 kHz" },
        { "presence rising in the centre, no lead found", Kind::presence, 22, 12.0f, 2, 0,
          "Lower the vocal or the synth in the centre around 3.15 kHz" },
        { "presence rising with the hits", Kind::presence, 22, 12.0f, 5, 0,
          "Lower the hats, claps and snares around 3.15 kHz" },
        { "presence with nothing measured over time", Kind::presence, 22, 12.0f, -1, 0,
          "Lower the hats and synths around 3.15 kHz" },
        { "a thin sub with the kick buried under the bass", Kind::low, 4, -14.0f, -1, 1,
          "Raise the kick around 50 Hz" },
        { "a thin sub with kick and bass as one block", Kind::low, 4, -14.0f, -1, 2, "Raise the kick around 50 Hz" },
        { "a thin sub with the kick standing clear", Kind::low, 4, -14.0f, -1, 0,
          "Raise the kick and the sub bass around 50 Hz" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.in.settings.genre = kDeepHouse;
        r.analysis = bandMix(c.band, c.by);
        r.analysis.kickValid = true;
        // The presence region as a whole past the genre's P90: the diagnosis
        // finds it harsh, as on the mixes that showed the fault.
        if (c.kind == Kind::presence)
            r.analysis.regionLevel[4] = lt::kStandards[kDeepHouse].region[4][4] + 2.0f;
        const Finding f = bandFinding(c.kind, r.analysis, c.band, 0.0f, 0.0f, 1.5f);
        Finding moved = f;
        moved.after = f.before - (f.before > 0.0f ? 1.0f : -1.0f);
        moved.applied = f.before > 0.0f ? -1.0f : 1.0f; // the master's move toward the range
        r.findings.push_back(moved);
        if (c.harshSource >= 0)
        {
            Problem harsh = problem(PK::harsh, 2000.0f, 5000.0f, "Harsh 2-5 kHz");
            harsh.source = c.harshSource;
            r.mix.problems.push_back(harsh);
        }
        if (c.kickProblem == 1)
        {
            Problem kick = problem(PK::kickBuried, 40.0f, 100.0f, "Kick buried under the bass");
            r.mix.problems.push_back(kick);
        }
        lt::Plan plan;
        plan.findings = r.findings;
        r.issues = lt::diagnose(r.analysis, r.mixInsight, r.in.settings, plan);
        if (c.kickProblem == 2)
        {
            Issue block = issue(IssueId::kickBassBlock, 1, "Kick and bass as one block");
            block.fix = "Sidechain the bass to the kick.";
            r.issues.push_back(block);
        }
        const lt::Guide g = r.build();
        const GuideItem* line = findingLine(g, 0);
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->mixFix.startsWith(c.fix)) << line->mixFix;
    }
}

// A tonal line the master made worse, which nothing on the loudest part pins
// on a module, names the module whose switching off on the whole track brings
// the band back toward its range by the step, the most; the self-check then
// turns that module down. Presence at -3.7 dB on the mix (range -1.5 to
// +1.5 dB), -4.2 dB on the master.
TEST(GuideFindings, AToneTheMasterMadeWorseNamesTheModuleWhoseRemovalOnTheWholeTrackMovesItBack)
{
    struct Case
    {
        const char* name;
        float after;        // the master's figure
        float sculptorOff;  // the band with the Sculptor off on the whole track; NaN not rendered
        float limiterOff;   // with the Limiter off
        int against;        // the module named; -1 none
        const char* did;    // what the line adds of the whole track ("" nothing)
        const char* compare;
        const char* advice; // "" none of the whole track
    };
    const float none = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { "the Sculptor brings it back", -4.2f, -3.6f, -4.0f, 2,
          "Works against it on the whole track: SCULPTOR (-3.6 dB with SCULPTOR off).", "the master made it worse",
          "In the master, SCULPTOR pushes it: lower its AMOUNT, or leave it if you prefer how it sounds." },
        { "the Limiter brings it back further", -4.2f, -3.9f, -3.5f, 7,
          "Works against it on the whole track: LIMITER (-3.5 dB with LIMITER off).",
          "the LIMITER's GAIN made it worse: the price of reaching", "Leave it as the price of the loudness" },
        { "nothing brings it back by the step", -4.2f, -3.9f, -4.0f, -1, "", "the master made it worse", "" },
        { "nothing rendered", -4.2f, none, none, -1, "", "the master made it worse", "" },
        { "not made worse by the step", -3.9f, -3.6f, -3.5f, -1, "", "", "" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.withMaster();
        r.analysis.valid = true;
        r.in.settings.targetLufs = -9.0f;
        r.findings.push_back(measuredFinding(Kind::presence, 1, 0.6f, -3.7f, c.after, -1.5f, 1.5f));
        lt::VerifyResult verify;
        verify.ok = true;
        if (!std::isnan(c.sculptorOff))
        {
            auto credit = std::make_shared<lt::WholeCredit>();
            credit->known[2] = credit->known[7] = true;
            // Every band alike: the line's band is whichever the mix shows.
            std::fill(std::begin(credit->tone[2]), std::end(credit->tone[2]), c.sculptorOff);
            std::fill(std::begin(credit->tone[7]), std::end(credit->tone[7]), c.limiterOff);
            verify.wholeCredit = credit;
        }
        r.in.verify = &verify;
        const auto g = r.build();
        const GuideItem* line = findingLine(g, 0);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->madeWorse, *c.compare != 0);
        EXPECT_EQ(line->againstModule, c.against);
        EXPECT_EQ(line->creditWhole, c.against >= 0);
        if (*c.did != 0)
            EXPECT_TRUE(line->did.contains(c.did)) << line->did;
        else
            EXPECT_FALSE(line->did.contains("whole track")) << line->did;
        if (*c.compare != 0)
            EXPECT_TRUE(line->compare.contains(c.compare)) << line->compare;
        else
            EXPECT_FALSE(line->compare.contains("made it worse")) << line->compare;
        if (*c.advice != 0)
            EXPECT_TRUE(line->mixFix.contains(c.advice)) << line->mixFix;
        else
            EXPECT_FALSE(line->mixFix.contains("In the master,") || line->mixFix.contains("price of the loudness"))
                << line->mixFix;
    }
}

// A line the master made worse, where nothing measured on the loudest part
// names a module, names the one whose switching off on the whole track moves
// its figure back by the step, the most; on a tie a module the solve can turn
// down before the Limiter, whose GAIN is the price of the target. Every other
// module that moves it back by the step is marked too, for the self-check to
// turn down. Hats at +2.5 dB on the mix
// (the genre's range ends at +3.4 dB), +4.6 dB on the master.
TEST(GuideProblems, AMadeWorseLineNamesTheModuleWhoseRemovalOnTheWholeTrackMovesItBack)
{
    struct Case
    {
        const char* name;
        bool inTheMix;   // the mix's report flags it too (at +3.6 dB)
        float eqOff;     // the figure on the whole track with the EQ off; NaN not rendered
        float limOff;    // with the Limiter off
        int against;     // the module named; -1 none
        const char* did; // what the line says of it ("" nothing of the whole track)
        const char* compare;
        const char* advice;
        bool highPassOnly = false; // the EQ's one move is the high-pass taking out a DC offset
        unsigned also = 0;         // the other modules that move it back by the step (1 << module)
    };
    const float none = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { "from the master, the EQ moves it back", false, 2.6f, 4.7f, 1,
          "From EQ, measured on the whole track (+2.6 dB with EQ off).", "the master made it worse",
          "In the master, EQ pushes it: lower the AMOUNT of its moves, or leave it if you prefer how it sounds." },
        { "from the master, only the Limiter moves it back", false, 4.5f, 2.9f, 7,
          "From LIMITER, measured on the whole track (+2.9 dB with LIMITER off).",
          "the LIMITER's GAIN made it worse: the price of reaching", "Leave it as the price of the loudness, or lower the target." },
        { "both move it back: the one that moves it most is named", false, 4.0f, 2.0f, 7,
          "From LIMITER, measured on the whole track (+2.0 dB with LIMITER off).", "the price of reaching",
          "Leave it as the price of the loudness", false, 1u << 1 },
        { "both move it back as far: the one the solve can turn down is named", false, 2.9f, 2.9f, 1,
          "From EQ, measured on the whole track (+2.9 dB with EQ off).", "the master made it worse", "In the master, EQ",
          false, 1u << 7 },
        { "the EQ moves it back by less than the step beside the Limiter", false, 4.2f, 2.0f, 7,
          "From LIMITER, measured on the whole track (+2.0 dB with LIMITER off).", "the price of reaching",
          "Leave it as the price of the loudness", false, 0u },
        { "a move back under the step names nothing", false, 4.2f, 4.6f, -1, "", "the master made it worse", "" },
        { "nothing rendered", false, none, none, -1, "", "the master made it worse", "" },
        { "only the Limiter, on a master held under its target", false, 4.5f, 2.9f, 7,
          "From LIMITER, measured on the whole track (+2.9 dB with LIMITER off).",
          "the price of the -11.6 LUFS it reached (held under the -9.0 LUFS target)", "Leave it as the price" },
        { "the mix has it too", true, 2.6f, 4.7f, 1, "Works against it on the whole track: EQ (+2.6 dB with EQ off).",
          "the master made it worse", "In the master, EQ pushes it" },
        { "the EQ's one move is its high-pass", false, 2.6f, 4.7f, 1,
          "From EQ, measured on the whole track (+2.6 dB with EQ off).", "the master made it worse",
          "The master keeps its EQ high-pass all the same: what it takes out (a DC offset, rumble under the music) "
          "costs more.",
          true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig r;
        r.withMaster();
        Problem hats = problem(PK::sharpHits, 6300.0f, 12500.0f, "Sharp hats and esses (6-12 kHz)");
        hats.metric = lt::InsightMetric::spikeHigh;
        hats.high = true;
        hats.typicalLo = -0.8f;
        hats.typicalHi = 3.4f;
        const float mixFigure = c.inTheMix ? 3.6f : 2.5f;
        hats.measured = mixFigure;
        if (c.inTheMix)
            r.mix.problems.push_back(hats);
        hats.measured = 4.6f;
        r.master.problems.push_back(hats);
        r.mixInsight = insightWith(lt::InsightMetric::spikeHigh, mixFigure);
        r.masterInsight = insightWith(lt::InsightMetric::spikeHigh, 4.6f);
        lt::VerifyResult verify;
        verify.ok = true;
        r.in.settings.targetLufs = -9.0f;
        if (juce::String(c.compare).contains("held under"))
        {
            verify.analysis.valid = true;
            verify.analysis.integrated = -11.6f;
        }
        if (!std::isnan(c.eqOff))
        {
            auto credit = std::make_shared<lt::WholeCredit>();
            credit->known[1] = credit->known[7] = true;
            credit->without[1] = insightWith(lt::InsightMetric::spikeHigh, c.eqOff);
            credit->without[7] = insightWith(lt::InsightMetric::spikeHigh, c.limOff);
            verify.wholeCredit = credit;
        }
        r.in.verify = &verify;
        if (c.highPassOnly)
            r.findings.push_back(finding(Kind::subsonic, 1, 20.0f, "High-pass at 20.0 Hz, 24 dB/oct"));
        const auto g = r.build();
        const GuideItem* line = lineOf(g, "Sharp hats and esses (6-12 kHz)");
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->madeWorse);
        EXPECT_EQ(line->againstModule, c.against);
        EXPECT_EQ(line->creditWhole, c.against >= 0);
        EXPECT_EQ(line->alsoAgainst, c.also);
        EXPECT_EQ(line->state, c.inTheMix ? GS::available : GS::fromMaster);
        if (*c.did != 0)
            EXPECT_TRUE(line->did.contains(c.did)) << line->did;
        else
            EXPECT_FALSE(line->did.contains("whole track")) << line->did;
        EXPECT_TRUE(line->compare.contains(c.compare)) << line->compare;
        if (*c.advice != 0)
            EXPECT_TRUE(line->mixFix.contains(c.advice)) << line->mixFix;
        else
            EXPECT_FALSE(line->mixFix.contains("In the master, EQ") || line->mixFix.contains("price of the loudness"))
                << line->mixFix;
    }
}
