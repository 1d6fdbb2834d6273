// The audit of the words on small finished results made for each of its
// rules: every rule fires on the fault it is about, and on nothing else, and
// a correct result passes every rule. The guide lines come from the guide
// builder itself wherever it can make the fault; a line is edited by hand
// only where the builder no longer makes that fault.

#include "audit/WordsAudit.h"

#include "solver/SolveStages.h"
#include "text/Quantities.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using lt::audit::Finished;
using lt::audit::Rule;

// A move of the master with its figure on the mix and on the master (dB).
lt::Finding movedFigure(lt::Kind kind, int mod, float hz, float hzHi, float before, float after)
{
    lt::Finding f;
    f.kind = kind;
    f.mod = mod;
    f.hz = hz;
    f.hzHi = hzHi;
    f.measured = f.before = before;
    f.after = after;
    f.hasBefore = f.hasAfter = true;
    f.unit = "dB";
    return f;
}

// The low mids cut on a mix whose low mids stand 3 dB over the median: the
// master lands inside the typical range.
lt::Finding lowMidCut()
{
    lt::Finding f = movedFigure(lt::Kind::lowmid, 1, 160.0f, 630.0f, 3.0f, 1.0f);
    f.rangeLo = -1.5f;
    f.rangeHi = 1.5f;
    f.applied = -1.5f;
    f.title = "Low mids";
    f.why = "3.0 dB above the Deep House median around 250 Hz (typical within 1.5 dB of it).";
    f.did = "Broad bell -1.5 dB at 250 Hz, Q 0.8";
    f.params = lt::paramsOf(f.kind, 0);
    return f;
}

// A ring cut by Repair band 1.
lt::Finding ringCut(float before, float after)
{
    lt::Finding f = movedFigure(lt::Kind::ring, 0, 315.0f, 0.0f, before, after);
    f.rangeLo = 0.0f;
    f.rangeHi = 7.0f;
    f.applied = -2.0f;
    f.title = "Ring 315 Hz (D#4)";
    f.why = "Stands " + juce::String(before, 1) + " dB above its surroundings in 60 % of the loud parts.";
    f.did = "Dynamic cut up to -2.0 dB at 315 Hz, Q 8.0: about -1.0 dB on average";
    f.params = lt::paramsOf(f.kind, 0);
    return f;
}

lt::Issue issue(lt::IssueId id, int severity, const juce::String& title, const juce::String& evidence,
                const juce::String& fix, float hz = 0.0f, float hzHi = 0.0f)
{
    lt::Issue i;
    i.id = id;
    i.severity = severity;
    i.title = title;
    i.evidence = evidence;
    i.fix = fix;
    i.hz = hz;
    i.hzHi = hzHi;
    return i;
}

// A problem the finder reported on the mix.
lt::Problem problem(int kind, int row, float loHz, float hiHz, const juce::String& title, const juce::String& fix = {})
{
    lt::Problem p;
    p.kind = kind;
    p.row = row;
    p.loHz = loHz;
    p.hiHz = hiHz;
    p.title = title;
    p.fix = fix;
    return p;
}

// A mix with a steady kick, a lead and a bass, whose low mids the EQ cut; the
// notes and the EQ's explanation quote the cut as the plan made it.
Finished base()
{
    Finished f;
    f.name = "fixture";
    f.analysis.valid = true;
    f.analysis.kickValid = true;
    f.analysis.lowPeakCount = 1;
    f.analysis.integrated = -14.0f;
    f.mixInsight.valid = true;
    f.mixInsight.measured[lt::InsightMetric::leadOverRest] = true;
    f.mixInsight.measured[lt::InsightMetric::bassBoom] = true;
    f.settings.genre = 1;
    f.params.on[1] = true;
    f.params.on[7] = true;
    f.params.eq.bg[0] = -1.5f;
    f.params.eq.bf[0] = 250.0f;
    f.params.eq.bq[0] = 0.8f;
    f.params.li.gain = 4.0f;
    f.findings.push_back(lowMidCut());
    f.notes.push_back({ 1, lt::findingLine(f.findings[0]), false });
    f.moduleWhy[1] = "On: low mids: broad bell -1.5 dB at 250 Hz, Q 0.8. Each move brings a region back toward the "
                     "Deep House median; regions already in the typical zone stay flat.";
    f.mixProblems.valid = true;
    return f;
}

// The line of the guide a test edits, by title.
lt::GuideItem& line(Finished& f, const juce::String& title)
{
    for (auto& item : f.guide.items)
        if (item.title == title)
            return item;
    ADD_FAILURE() << "no line " << title;
    static lt::GuideItem none;
    return none;
}

// Turns a built line's state as a faulty builder would (its group with it).
void setState(lt::GuideItem& item, int state)
{
    item.state = state;
    item.group = state == lt::GuideState::fixed || state == lt::GuideState::partly ? lt::GuideGroup::foundFixed
                                                                                      : lt::GuideGroup::needsYou;
}

// A region's level past the genre's P90 on the mix and on the verified master, by these.
void regionPastP90(Finished& f, int region, float mixOver, float masterOver)
{
    const float* edges = lt::kStandards[f.settings.genre].region[region];
    f.analysis.regionLevel[region] = edges[4] + mixOver;
    f.verified = true;
    f.verify.ok = true;
    f.verify.analysis.valid = true;
    f.verify.analysis.regionLevel[region] = edges[4] + masterOver;
}

// The low mids' region past the genre's P90 on the mix and still past it on
// the verified master, though the line's own figure lands inside.
void lowMidsStillOut(Finished& f)
{
    regionPastP90(f, 2, 3.0f, 1.0f);
    f.issues.push_back(issue(lt::IssueId::lowMidBuildUp, 1, "Low-mid build-up", "The low mids, 250-500 Hz, over the genre's P90.",
                             "Thin the pads and chords at 250-500 Hz by about 1.5 dB.", 250.0f, 500.0f));
}

// A high-pass against energy under 30 Hz, with its figures on the mix and
// the master (energy under 30 Hz against 50-63 Hz, dB; range 0 to 1).
lt::Finding rumbleCut(float before, float after)
{
    lt::Finding hp = movedFigure(lt::Kind::subsonic, 1, 20.0f, 30.0f, before, after);
    hp.rangeLo = 0.0f;
    hp.rangeHi = 1.0f;
    hp.applied = 22.0f;
    hp.title = "Subsonic";
    hp.why = "Energy under 28 Hz takes " + juce::String(before, 1) + " dB of peak level on the loudest part, and most "
             "systems cannot play it.";
    hp.did = "High-pass at 22.0 Hz, 24 dB/oct";
    hp.params = lt::paramsOf(hp.kind, 0);
    return hp;
}

// The low end's shelf, its reason quoting the band around hz.
lt::Finding lowShelfCut(float hz)
{
    lt::Finding f = lowMidCut();
    f.kind = lt::Kind::low;
    f.hz = 35.0f;
    f.hzHi = 160.0f;
    f.title = "Low end";
    f.applied = -1.0f;
    f.why = "3.0 dB above the Deep House median around " + lt::formatHz(hz) + " (typical within 1.5 dB of it).";
    f.did = "Low shelf -1.0 dB at 90 Hz";
    f.params = lt::paramsOf(f.kind, 0);
    return f;
}

// The master checked: its insight and problem report are there.
void masterChecked(Finished& f)
{
    f.verified = true;
    f.verify.ok = true;
    f.verify.insight.valid = true;
    f.masterProblems.valid = true;
}

// A problem only the master shows, judged on a metric both insights measured.
void masterOnly(Finished& f, int kind, int metric, float mixValue, float masterValue)
{
    masterChecked(f);
    lt::Problem p = problem(kind, lt::MapRow::mids, 500.0f, 2000.0f, "Lead masked (500 Hz - 2.00 kHz)");
    p.severity = 2;
    p.metric = metric;
    p.measured = masterValue;
    p.high = false;
    p.typicalLo = 0.0f;
    p.typicalHi = 6.0f;
    f.masterProblems.problems.push_back(p);
    f.mixInsight.measured[metric] = true;
    f.mixInsight.metric[metric] = mixValue;
    f.verify.insight.measured[metric] = true;
    f.verify.insight.metric[metric] = masterValue;
}

// The mix and the master out of phase, each printed as a bare number.
void phaseLine(Finished& f)
{
    masterChecked(f);
    lt::Problem p = problem(lt::ProblemKind::phase, lt::MapRow::stereo, 6000.0f, 13000.0f, "Out of phase (6.0-13.0 kHz)",
                            "Find the widener active in those moments and narrow it.");
    p.severity = 2;
    p.metric = lt::InsightMetric::correlationLow;
    p.measured = 0.64f;
    p.high = false;
    p.typicalLo = 0.7f;
    p.typicalHi = 0.95f;
    f.mixProblems.problems.push_back(p);
    f.masterProblems.problems.push_back(p);
    f.verify.insight.measured[lt::InsightMetric::correlationLow] = true;
    f.verify.insight.metric[lt::InsightMetric::correlationLow] = 0.65f;
    // The region's own figure on the master: its correlation over the seconds.
    f.verify.insight.seconds.resize(3);
    for (auto& s : f.verify.insight.seconds)
        s.centreShare[5] = 0.65f;
}

// A part of the mix squashed before the master (peaks 5.6 dB over the level
// against the genre's 6.9 to 10.2 dB) that reads 8.4 dB on the master, no
// longer flagged there.
void squashedPart(Finished& f)
{
    masterChecked(f);
    lt::Problem p = problem(lt::ProblemKind::squashed, lt::MapRow::dynamics, 0.0f, 0.0f, "Squashed in the drop",
                            "Take the limiter or clipper off the mix bus and ease the compression, then export again.");
    p.severity = 1;
    p.metric = lt::InsightMetric::peakOverLevel;
    p.measured = 5.6f;
    p.edge = 6.9f;
    p.high = false;
    p.typicalLo = 6.9f;
    p.typicalHi = 10.2f;
    f.mixProblems.problems.push_back(p);
    f.mixInsight.valid = true;
    f.mixInsight.measured[lt::InsightMetric::peakOverLevel] = true;
    f.mixInsight.metric[lt::InsightMetric::peakOverLevel] = 5.6f;
    f.verify.insight.measured[lt::InsightMetric::peakOverLevel] = true;
    f.verify.insight.metric[lt::InsightMetric::peakOverLevel] = 8.4f;
}

// The low band of the Multiband holding kick and bass, with its figure (the
// low end's crest) on the mix and the master.
void lowEndGlue(Finished& f, float before, float after)
{
    lt::Finding g = movedFigure(lt::Kind::glue, 3, 20.0f, 120.0f, before, after);
    g.applied = 1.0f;
    g.title = "Low-end glue";
    g.why = "PUNCHY: kick and bass together. Kick and bass are held a little steadier against each other.";
    g.did = "Low band below 120 Hz at 2.0:1, 30 / 234 ms, about 1.0 dB";
    g.params = lt::paramsOf(g.kind, 0);
    f.findings.push_back(g);
    f.params.on[3] = true;
    f.params.mb.x1 = 120.0f;
    f.params.mb.band[0].rat = 2.0f;
    f.params.mb.band[0].att = 30.0f;
    f.params.mb.band[0].rel = 234.0f;
}

// The low end lifted by a low shelf of the given gain on a mix whose low end
// is thin.
void lowShelfBoost(Finished& f, float gain)
{
    auto& fi = f.findings[0];
    fi.kind = lt::Kind::low;
    fi.hz = 35.0f;
    fi.hzHi = 160.0f;
    fi.measured = fi.before = -4.0f;
    fi.after = -3.0f;
    fi.rangeLo = -2.5f;
    fi.rangeHi = 2.5f;
    fi.applied = gain;
    fi.title = "Low end";
    fi.why = "4.0 dB below the Deep House median around 125 Hz (typical within 2.5 dB of it).";
    fi.did = "Low shelf " + juce::String(gain > 0.0f ? "+" : "") + juce::String(gain, 1) + " dB at 90 Hz";
    fi.params = lt::paramsOf(fi.kind, 0);
    f.params.eq.bg[0] = 0.0f;
    f.params.eq.ls_g = gain;
    f.params.eq.ls_f = 90.0f;
    f.params.eq.ls_q = 0.6f;
    f.notes[0].text = lt::findingLine(fi);
    f.moduleWhy[1] = "On: low end: low shelf " + juce::String(gain > 0.0f ? "+" : "") + juce::String(gain, 1)
                     + " dB at 90 Hz. Each move brings a region back toward the Deep House median; regions already "
                       "in the typical zone stay flat.";
}

// The same with a sub 2 dB past the genre's P90 (its check joins the low end's line).
void thinLowEndUnderTooMuchSub(Finished& f)
{
    lowShelfBoost(f, 2.0f);
    const float* sub = lt::kStandards[f.settings.genre].region[0];
    f.analysis.regionLevel[0] = sub[4] + 2.0f;
    const auto db = [](float x) { return juce::String(x > 0.0f ? "+" : "") + juce::String(x, 1) + " dB"; };
    f.issues.push_back(issue(lt::IssueId::tooMuchSub, 1, "Too much sub",
                             "The sub, 20-60 Hz: " + db(sub[4] + 2.0f) + " against the 100 Hz - 6.3 kHz average; Deep House "
                                 "(estimate): typical " + db(sub[0]) + " to " + db(sub[4]) + ", its middle half "
                                 + db(sub[1]) + " to " + db(sub[3]) + ".",
                             "Lower the sub (or high-pass the tracks that are not bass at 30 Hz) by about 3.0 dB.",
                             20.0f, 60.0f));
}

// A sub 3 dB past the genre's P90 on the mix and 2.5 dB past it on the
// verified master, its own line (no EQ move on it), asked to come down by
// the given amount; FOUND quotes the middle half (P25 to P75) beside P10 to
// P90, as a faulty diagnosis did.
void subPastItsRange(Finished& f, float asked)
{
    const float* sub = lt::kStandards[f.settings.genre].region[0];
    regionPastP90(f, 0, 3.0f, 2.5f);
    const auto db = [](float x) { return juce::String(x > 0.0f ? "+" : "") + juce::String(x, 1) + " dB"; };
    f.issues.push_back(issue(lt::IssueId::tooMuchSub, 1, "Too much sub",
                             "The sub, 20-60 Hz: " + db(sub[4] + 3.0f) + " against the 100 Hz - 6.3 kHz average; Deep House "
                                 "(estimate): typical " + db(sub[0]) + " to " + db(sub[4]) + ", its middle half "
                                 + db(sub[1]) + " to " + db(sub[3]) + ".",
                             "Lower the sub (or high-pass the tracks that are not bass at 30 Hz) by about "
                                 + juce::String(asked, 1) + " dB.",
                             20.0f, 60.0f));
}

// Two lines left for the mix on one band, the top's level at 16 kHz and the
// energy above 16 kHz, each with its own advice (a faulty builder's second
// one asked its own, smaller amount).
void twoAsksAtTheTop(Finished& f, const juce::String& airFix)
{
    const auto add = [&f](const juce::String& title, float lo, const juce::String& fix) {
        lt::GuideItem item;
        item.state = lt::GuideState::yourMix;
        item.group = lt::GuideGroup::needsYou;
        item.title = title;
        item.hz = lo;
        item.hzHi = 20000.0f;
        item.mixFix = fix;
        f.guide.items.push_back(item);
    };
    add("Top too bright", 10000.0f, "Lower the noise, hats and exciters around 16.0 kHz in the mix by about 3.9 dB.");
    add("Too much above 16 kHz", 16000.0f, airFix);
}

// The low mids lifted by a bell at 250 Hz on a mix whose low mids are thin.
void lowMidBoost(Finished& f, float gain)
{
    auto& fi = f.findings[0];
    fi.measured = fi.before = -3.0f;
    fi.after = -2.0f;
    fi.applied = gain;
    fi.why = "3.0 dB below the Deep House median around 250 Hz (typical within 1.5 dB of it).";
    fi.did = "Broad bell +" + juce::String(gain, 1) + " dB at 250 Hz, Q 0.8";
    f.params.eq.bg[0] = gain;
    f.notes[0].text = lt::findingLine(fi);
    f.moduleWhy[1] = "On: low mids: broad bell +" + juce::String(gain, 1)
                     + " dB at 250 Hz, Q 0.8. Each move brings a region back toward the Deep House median; regions "
                       "already in the typical zone stay flat.";
}

// The same with mud heard in the intro at 200-500 Hz.
void lowMidBoostUnderMud(Finished& f, float gain)
{
    lowMidBoost(f, gain);
    lt::Problem mud = problem(lt::ProblemKind::mud, lt::MapRow::lowMids, 200.0f, 500.0f, "Mud in the intro",
                              "Thin the pads in the intro.");
    mud.severity = 1;
    mud.evidence = "The low mids hold 4 dB over the mix's average in the intro.";
    f.mixProblems.problems.push_back(mud);
}

// A master that lands 5.8 LU under its -9 LUFS target with the GAIN at its
// +24 dB end stop (a very quiet mix), its line written as the verification
// writes it; held: the finding says it is held short.
void quietMixAtEndStop(Finished& f, bool held)
{
    f.settings.targetLufs = -9.0f;
    f.analysis.integrated = -30.0f;
    f.params.li.gain = 24.0f;
    lt::Finding loud;
    loud.kind = lt::Kind::loudness;
    loud.mod = 7;
    loud.title = "Loudness";
    loud.unit = "LUFS";
    loud.measured = loud.before = -30.0f;
    loud.after = -14.8f;
    loud.hasBefore = loud.hasAfter = true;
    loud.rangeLo = -10.4f;
    loud.rangeHi = -8.3f;
    loud.applied = 24.0f;
    loud.amount = 1.0f;
    loud.capped = held;
    loud.why = "Target -9.0 LUFS; released Breaks / Electro measures -10.4 to -8.3 LUFS.";
    loud.did = juce::String("Verified on the whole track: -14.8 LUFS, ")
               + (held ? "5.8 LU under the target, held back by GAIN at its +24 dB end stop, " : "")
               + "true peak -1.0 dBTP, 1.0 dB average limiting on the loud parts (6.1 dB at most, at 0:43). GAIN "
                 "+24.0 dB";
    f.findings.push_back(loud);
}

// A thin low end lifted by a +2 dB shelf, with the low-end glue whose
// module the credit measured changing the bands up to 125 Hz by cost dB.
void glueOnAThinLowEnd(Finished& f, float cost)
{
    lowShelfBoost(f, 2.0f);
    lowEndGlue(f, 4.8f, 4.2f);
    f.credit.valid = true;
    for (int i = 0; i < lt::kNumBands; ++i)
        f.credit.band[3][i] = lt::kBandHz[i] <= 125.0f ? cost : 0.0f;
}

struct Case
{
    const char* name;
    Rule rule;
    std::function<void(Finished&)> records; // changes to the records, before the guide is built
    std::function<void(Finished&)> guide;   // changes to the built guide (may be empty)
    // Rules the fixture's figures break besides the one its words are about:
    // a master that made a figure worse breaks "made-worse" whatever it says.
    std::set<Rule> also = {};
};

// Mud over time joined to the low mids' line: its figure (+6.4 dB on the mix,
// the master's given) against the genre's -6.0 to +7.1 dB, which FOUND
// quotes; the master's report still flags it.
void mudOverTime(Finished& f, float master, float mix = 8.0f)
{
    masterChecked(f);
    lt::Problem mud = problem(lt::ProblemKind::mud, lt::MapRow::lowMids, 200.0f, 500.0f, "Mud in the drop");
    mud.severity = 2;
    mud.metric = lt::InsightMetric::mud;
    mud.measured = mix;
    mud.edge = 6.0f;
    mud.high = true;
    mud.typicalLo = -6.0f;
    mud.typicalHi = 7.1f;
    f.mixProblems.problems.push_back(mud);
    mud.measured = master;
    f.masterProblems.problems.push_back(mud);
    f.mixInsight.measured[lt::InsightMetric::mud] = true;
    f.mixInsight.metric[lt::InsightMetric::mud] = mix;
    f.verify.insight.measured[lt::InsightMetric::mud] = true;
    f.verify.insight.metric[lt::InsightMetric::mud] = master;
}

// A kick buried under the bass in the mix (-4.0 dB against the genre's -1.0
// to +6.0 dB), at `master` on the master, whose own check flags it or not.
void kickBuried(Finished& f, float master, bool flagged)
{
    masterChecked(f);
    lt::Problem kick = problem(lt::ProblemKind::kickBuried, lt::MapRow::kickBass, 40.0f, 63.0f,
                               "Kick buried under the bass", "Sidechain the bass to the kick (2-4 dB, short release).");
    kick.severity = 2;
    kick.metric = lt::InsightMetric::kickOverBass;
    kick.measured = -4.0f;
    kick.edge = -1.0f;
    kick.high = false;
    kick.typicalLo = -1.0f;
    kick.typicalHi = 6.0f;
    f.mixProblems.problems.push_back(kick);
    if (flagged)
        f.masterProblems.problems.push_back(kick);
    f.mixInsight.measured[lt::InsightMetric::kickOverBass] = true;
    f.mixInsight.metric[lt::InsightMetric::kickOverBass] = -4.0f;
    f.verify.insight.measured[lt::InsightMetric::kickOverBass] = true;
    f.verify.insight.metric[lt::InsightMetric::kickOverBass] = master;
}

// Buried further by the master (-5.9 dB), which still flags it.
void kickBuriedFurther(Finished& f)
{
    kickBuried(f, -5.9f, true);
}

// 0.2 dB further out on the master (-4.2 dB), which no longer flags it.
void kickStillBuried(Finished& f)
{
    kickBuried(f, -4.2f, false);
}

// Low mids 12 dB over the median on the mix, 10.5 dB past the range the line
// prints, which the master's cut brought 2 dB nearer: more than a mix move.
void lowMidsFarOut(Finished& f)
{
    auto& fi = f.findings[0];
    fi.measured = fi.before = 12.0f;
    fi.after = 10.0f;
    fi.why = "12.0 dB above the Deep House median around 250 Hz (typical within 1.5 dB of it).";
    f.notes[0].text = lt::findingLine(fi);
}

// A steady beat whose hits carry nothing at 40-100 Hz (150-350 Hz 35 dB over
// it), with the kick band's bumps counted as hits over the bass.
void bodilessBeat(Finished& f)
{
    f.analysis.kickValid = true;
    f.analysis.kickBoxiness = 35.0f;
    f.mixInsight.valid = true;
    f.mixInsight.measured[lt::InsightMetric::kickOverBass] = true;
    f.mixInsight.metric[lt::InsightMetric::kickOverBass] = 2.0f;
}


// A problem only the master shows on the hats' band, judged on its metric on
// both insights: the mix inside its range, the master past it.
void hatsFromMaster(Finished& f, float mixValue, float masterValue)
{
    masterChecked(f);
    lt::Problem p = problem(lt::ProblemKind::sharpHits, lt::MapRow::top, 6300.0f, 12500.0f,
                            "Sharp hats and esses (6-12 kHz)");
    p.severity = 1;
    p.metric = lt::InsightMetric::spikeHigh;
    p.measured = masterValue;
    p.edge = 4.4f;
    p.high = true;
    p.typicalLo = 0.0f;
    p.typicalHi = 4.4f;
    f.masterProblems.problems.push_back(p);
    f.mixInsight.measured[lt::InsightMetric::spikeHigh] = true;
    f.mixInsight.metric[lt::InsightMetric::spikeHigh] = mixValue;
    f.verify.insight.measured[lt::InsightMetric::spikeHigh] = true;
    f.verify.insight.metric[lt::InsightMetric::spikeHigh] = masterValue;
}

// Energy under 30 Hz standing 6.4 dB over 50-63 Hz on the mix, taken under
// its limit by a high-pass at 22 Hz; its reason as given.
void risingRumble(Finished& f, const juce::String& why)
{
    lt::Finding hp = movedFigure(lt::Kind::subsonic, 1, 20.0f, 30.0f, 6.4f, -9.0f);
    hp.rangeLo = -60.0f;
    hp.rangeHi = lt::kLowRiseLimit;
    hp.applied = 22.0f;
    hp.title = "Subsonic";
    hp.why = why;
    hp.did = "High-pass at 22.0 Hz, 24 dB/oct";
    hp.params = lt::paramsOf(hp.kind, 0);
    f.findings.push_back(hp);
    f.params.eq.hp_on = true;
    f.params.eq.hp_f = 22.0f;
    f.params.eq.hp_sl = 2;
}

// One band out of phase over the whole track (1.6 kHz), its correlation on
// the mix and on the verified master.
void phaseAtOneBand(Finished& f, float mixCorrelation, float masterCorrelation)
{
    masterChecked(f);
    f.verify.analysis.valid = true;
    for (int b = 0; b < lt::kNumBands; ++b)
        f.analysis.bandCorrelation[b] = f.verify.analysis.bandCorrelation[b] = 0.8f;
    f.analysis.bandCorrelation[19] = mixCorrelation;
    f.verify.analysis.bandCorrelation[19] = masterCorrelation;
    f.issues.push_back(issue(lt::IssueId::monoLoss, 1, "Out of phase around 1.60 kHz",
                             "Out of phase around 1.60 kHz (correlation " + juce::String(mixCorrelation, 2)
                                 + " over the whole track): that band cancels in mono.",
                             "Check the wideners and stereo effects around 1.60 kHz; flip or narrow the one that "
                             "cancels.",
                             1600.0f / 1.26f, 1600.0f * 1.26f));
}

// The Stereo narrowing its mids (200 Hz to 5 kHz) to 80 %.
void stereoNarrowsTheMids(Finished& f)
{
    f.params.on[5] = true;
    f.params.st.x1 = 200.0f;
    f.params.st.x2 = 5000.0f;
    f.params.st.wm = 80.0f;
}

// A file that carries nothing from 5 kHz up (a low-pass or a codec there).
void cutAtFiveKilohertz(Finished& f)
{
    for (int b = 0; b < lt::kNumBands; ++b)
        f.analysis.bandLevel[b] = lt::kBandHz[b] < 4500.0f ? -20.0f : -75.0f;
}

// The low mids' note quoting another after figure than its line prints
// (the loudest part's, where the line prints the whole track's), the span
// named or not.
void noteOfAnotherSpan(Finished& f, bool named)
{
    lt::Finding quoted = f.findings[0];
    quoted.after = 0.4f;
    if (named)
        quoted.before = 2.6f; // the loudest part's own before, not the whole mix's
    f.notes[0].text = lt::findingLine(quoted);
}

// The highs narrowed by the Stereo, their mean correlation -0.04 on the mix
// and 0.11 on the master; the note quotes the pair as printed (to a
// hundredth) or, as a faulty note did, to a tenth.
void narrowedHighs(Finished& f, bool toATenth)
{
    lt::Finding w = movedFigure(lt::Kind::width, 5, 3150.0f, 12500.0f, -0.04f, 0.11f);
    w.unit = "";
    w.rangeLo = 0.0f;
    w.rangeHi = 1.0f;
    w.applied = 85.0f;
    w.title = "Highs out of phase";
    w.why = "The highs' bands cancel in mono (mean correlation -0.04).";
    w.did = "High width 85 %";
    w.params = lt::paramsOf(w.kind, 0);
    f.findings = { w };
    juce::String note = lt::findingLine(w);
    if (toATenth)
        note = note.replace("-0.04 -> 0.11", "-0.0 -> 0.1");
    f.notes = { { 5, note, false } };
    f.params.on[1] = false;
    f.params.on[5] = true;
    f.params.st.wh = 85.0f;
    f.moduleWhy[1] = {};
    f.moduleWhy[5] = "On: high width 85 %.";
}

juce::String describe(const std::vector<lt::audit::Violation>& v)
{
    return lt::audit::verdictText(v);
}

// Each fault, and the rule it breaks.
const std::vector<Case>& cases()
{
    static const std::vector<Case> c = {
        { "title says too little while FOUND says above", Rule::titleDirection, {},
          [](Finished& f) { line(f, "Muddy low mids").title = "Thin low mids"; } },
        { "a cut for low mids already inside the range", Rule::moveDirection,
          [](Finished& f) {
              auto& fi = f.findings[0];
              fi.measured = 0.4f;
              fi.before = 2.0f; // the loudest part
              fi.after = 0.0f;
              fi.why = "0.4 dB above the Deep House median around 250 Hz (typical within 1.5 dB of it).";
              f.notes[0].text = lt::findingLine(fi);
          },
          {} },
        { "FIXED with the master outside the range", Rule::fixedInside,
          [](Finished& f) {
              f.findings[0].after = 2.5f;
              f.notes[0].text = lt::findingLine(f.findings[0]);
          },
          [](Finished& f) { setState(line(f, "Muddy low mids"), lt::GuideState::fixed); } },
        // As a corpus mix read: "FIXED | Weak mids | Mix -4.3 dB -> master -1.7 dB
        // (typical -1.5 to +1.5 dB)": printed outside is outside.
        { "FIXED with the master printed 0.2 dB outside the range", Rule::fixedInside,
          [](Finished& f) {
              f.findings[0].after = 1.7f;
              f.notes[0].text = lt::findingLine(f.findings[0]);
          },
          [](Finished& f) { setState(line(f, "Muddy low mids"), lt::GuideState::fixed); } },
        { "a ring FIXED whose figure rose", Rule::fixedInside,
          [](Finished& f) {
              f.findings = { ringCut(0.3f, 0.7f) };
              f.notes = { { 0, lt::findingLine(f.findings[0]), false } };
              f.moduleWhy[1] = {};
              f.params.on[1] = false;
              f.params.on[0] = true;
              f.params.rp[0].on = true;
              f.params.rp[0].f = 315.0f;
              f.params.rp[0].q = 8.0f;
              f.params.rp[0].d = -2.0f;
          },
          // The builder no longer calls a ring whose figure rose fixed.
          [](Finished& f) { setState(line(f, "Ring 315 Hz (D#4)"), lt::GuideState::fixed); } },
        { "FIXED while its region stays past the range on the master", Rule::fixedInside, lowMidsStillOut,
          [](Finished& f) { setState(line(f, "Muddy low mids"), lt::GuideState::fixed); } },
        { "PARTLY with the master inside the range", Rule::partlyNearer, {},
          [](Finished& f) { setState(line(f, "Muddy low mids"), lt::GuideState::partly); } },
        { "FIXED, and the mix asked for more", Rule::adviceAgrees,
          [](Finished& f) {
              f.issues.push_back(issue(lt::IssueId::lowMidBuildUp, 1, "Low-mid build-up", "",
                                       "The master took 1.5 dB; thin the pads and chords at 250-500 Hz by about 1.5 "
                                       "dB more in the mix.",
                                       250.0f, 500.0f));
          },
          {} },
        { "nothing more to change with the master outside", Rule::adviceAgrees,
          [](Finished& f) {
              f.findings[0].after = 2.5f;
              f.notes[0].text = lt::findingLine(f.findings[0]);
              f.issues.push_back(issue(lt::IssueId::lowMidBuildUp, 1, "Low-mid build-up", "",
                                       "The master took 1.5 dB, as much as this needs: nothing more to change in the "
                                       "mix.",
                                       250.0f, 500.0f));
          },
          {} },
        { "advice to change 0.2 dB", Rule::audibleStep,
          [](Finished& f) {
              f.issues.push_back(issue(lt::IssueId::weakMid, 1, "Weak mids",
                                       "The mids, 500 Hz - 2.00 kHz: -3.0 dB against the 100 Hz - 6.3 kHz average; released Deep House sits at "
                                       "-2.5 dB to +1.0 dB (P10 - P90), typically -1.5 dB to 0.0 dB.",
                                       "Raise the leads and chords (500 Hz - 2 kHz) by about 0.2 dB.", 500.0f,
                                       2000.0f));
          },
          {} },
        { "a halved cut printed at its full amount", Rule::amountInForce,
          [](Finished& f) { f.params.eq.bg[0] = -0.8f; }, {} },
        { "the same, written with a typographic minus", Rule::amountInForce,
          [](Finished& f) {
              f.params.eq.bg[0] = -0.8f;
              f.findings[0].did = juce::String::fromUTF8("Broad bell \xE2\x88\x92" "1.5 dB at 250 Hz, Q 0.8");
              f.notes.clear();
              f.moduleWhy[1] = {};
          },
          {} },
        { "AMOUNT shown at 100 % while 50 % is in force", Rule::amountInForce,
          [](Finished& f) { f.settings.amounts[static_cast<int>(lt::Kind::lowmid)] = 0.5f; }, {} },
        { "a move quoted for a module switched off", Rule::amountInForce,
          [](Finished& f) { f.params.on[1] = false; }, {} },
        { "FOUND and Mix give two figures", Rule::oneFigure,
          [](Finished& f) {
              f.findings[0].why = "2.2 dB above the Deep House median around 250 Hz (typical within 1.5 dB of it).";
              f.notes[0].text = lt::findingLine(f.findings[0]);
          },
          {} },
        { "advice names a place outside the line's band", Rule::bandOfAdvice,
          [](Finished& f) {
              lt::Problem p = problem(lt::ProblemKind::phase, lt::MapRow::stereo, 2000.0f, 6000.0f, "Out of phase",
                                      "Find the widener active in those moments and narrow it.");
              p.severity = 2;
              p.evidence = "Left and right cancel in 12 s of the loud parts.";
              f.mixProblems.problems.push_back(p);
              f.issues.push_back(issue(lt::IssueId::monoLoss, 1, "Loses level in mono", "",
                                       "Check the wideners and stereo effects around 125 Hz; flip or narrow the one "
                                       "that cancels."));
          },
          {} },
        { "advice names a kick the analysis did not find", Rule::elementFound,
          [](Finished& f) {
              f.analysis.kickValid = false;
              f.issues.push_back(issue(lt::IssueId::kickBassBlock, 1, "Kick and bass as one block", "",
                                       "Give the kick and the bass a little more space between them, or fewer "
                                       "layers in the drop."));
          },
          {} },
        // A steady beat whose hits carry nothing at 40-100 Hz is a clap, and
        // the bumps the kick band counts as hits then are the bass's notes.
        { "the kick named where the beat has no body, its band's bumps counted as hits", Rule::elementFound,
          [](Finished& f) {
              bodilessBeat(f);
              f.issues.push_back(issue(lt::IssueId::tooMuchBass, 1, "Too much bass", "",
                                       "Lower the kick or the bass by about 0.8 dB.", 60.0f, 250.0f));
          },
          {} },
        { "FOUND's advice names a kick on a beat with no body", Rule::elementFound, bodilessBeat,
          [](Finished& f) {
              line(f, "Muddy low mids").found += " Softer transients buy loudness; so does a little more space "
                                                 "between kick and bass.";
          } },
        { "the kick named where neither the tempo nor the hits found one", Rule::elementFound,
          [](Finished& f) {
              f.analysis.kickValid = false;
              f.issues.push_back(issue(lt::IssueId::stereoBass, 1, "Bass moving between the speakers", "",
                                       "Make the bass and kick mono in the mix (and the reverbs on them).", 20.0f,
                                       250.0f));
          },
          {} },
        { "PARTLY after a move under the step", Rule::statusStep,
          [](Finished& f) {
              f.findings[0].after = 2.8f;
              // The move did earn its place by its own figure (so it is not a
              // kept move without effect): the line's status is the fault.
              f.findings[0].did += " (2.8 dB with it, 3.4 dB without it)";
              f.notes[0].text = lt::findingLine(f.findings[0]);
          },
          [](Finished& f) { setState(line(f, "Muddy low mids"), lt::GuideState::partly); } },
        { "the rumble FIXED at 0.0 dB before and after", Rule::statusStep,
          [](Finished& f) {
              f.findings.push_back(rumbleCut(0.0f, 0.0f));
              f.params.eq.hp_on = true;
              f.params.eq.hp_f = 22.0f;
          },
          [](Finished& f) { setState(line(f, "Rumble under 30 Hz"), lt::GuideState::fixed); } },
        { "the master made it worse by 0.2 dB", Rule::statusStep,
          [](Finished& f) { masterOnly(f, lt::ProblemKind::leadMasked, lt::InsightMetric::leadOverRest, -1.8f, -2.0f); },
          // The builder no longer lists a problem of the master's that moved
          // less than the step; a faulty one said the master made it worse.
          [](Finished& f) {
              lt::GuideItem worse;
              worse.state = lt::GuideState::fromMaster;
              worse.group = lt::GuideGroup::needsYou;
              worse.title = "Lead masked (500 Hz - 2.00 kHz)";
              worse.hz = 500.0f;
              worse.hzHi = 2000.0f;
              worse.hasRange = worse.hasValues = true;
              worse.high = false;
              worse.rangeLo = 0.0f;
              worse.rangeHi = 6.0f;
              worse.mixValue = -1.8f;
              worse.masterValue = -2.0f;
              worse.unit = "dB";
              worse.compare = juce::String::fromUTF8("Mix -1.8 dB \xE2\x86\x92 master -2.0 dB: the master made it worse.");
              worse.mixFix = "Lower the AMOUNT of the moves in that region.";
              f.guide.items.push_back(worse);
          } },
        { "held steadier while the figure rose", Rule::statusStep, [](Finished& f) { lowEndGlue(f, 1.0f, 3.7f); },
          {} },
        { "advice from a measurement the line does not print", Rule::adviceDistance,
          [](Finished& f) {
              f.issues.push_back(issue(lt::IssueId::lowMidBuildUp, 1, "Low-mid build-up", "",
                                       "Thin the pads and chords at 250-500 Hz by about 4.4 dB.", 250.0f, 500.0f));
          },
          // The builder now asks for the line's own distance; a faulty one kept the issue's.
          [](Finished& f) {
              line(f, "Muddy low mids").mixFix = "The master took care of it; to fix it in the mix instead: thin the "
                                                 "pads and chords at 250-500 Hz by about 4.4 dB.";
          } },
        { "advice measured to another range than the line prints", Rule::adviceDistance,
          [](Finished& f) { subPastItsRange(f, 3.0f); },
          // The builder now asks the distance to the range the line prints
          // (3.0 dB here); a faulty one asked the distance to another range.
          [](Finished& f) {
              line(f, "Too much sub").mixFix = "Lower the sub (or high-pass the tracks that are not bass at 30 Hz) by "
                                               "about 5.0 dB.";
          } },
        { "one band asked down by 3.9 dB on one line and by 2.6 dB on another", Rule::oneAmountPerRegion, {},
          [](Finished& f) {
              twoAsksAtTheTop(f, "Lower the noise, hats and exciters above 16 kHz in the mix by about 2.6 dB.");
          } },
        { "advice names an EQ move and a saturation that are not there", Rule::adviceInForce,
          [](Finished& f) {
              masterChecked(f);
              f.masterProblems.problems.push_back(problem(lt::ProblemKind::mud, lt::MapRow::lowMids, 200.0f, 500.0f,
                                                          "Mud in the drop"));
          },
          // The builder now names only the moves in force; a faulty one named these.
          [](Finished& f) {
              line(f, "Mud in the drop").mixFix = "Something in the master added low end: lower the AMOUNT of the EQ's "
                                                  "low move or the saturation's drive.";
          } },
        { "a correlation printed as a bare number", Rule::namedFigure, phaseLine,
          // The builder now names it.
          [](Finished& f) {
              auto& item = line(f, "Out of phase (6.0-13.0 kHz)");
              item.compare = item.compare.replace("Correlation: mix", "Mix");
          } },
        { "two titles quote the same band", Rule::oneMeasurement,
          [](Finished& f) {
              f.findings[0].why = "3.0 dB above the Deep House median around 160 Hz (typical within 1.5 dB of it).";
              f.findings.push_back(lowShelfCut(160.0f));
              f.params.eq.ls_g = -1.0f;
              f.params.eq.ls_f = 90.0f;
              f.notes = { { 1, lt::findingLine(f.findings[0]), false }, { 1, lt::findingLine(f.findings[1]), false } };
          },
          {} },
        { "the DC offset both FIXED and under NEEDS YOU", Rule::fixedAndNeedsYou,
          [](Finished& f) {
              lt::Finding hp;
              hp.kind = lt::Kind::subsonic;
              hp.mod = 1;
              hp.hz = 20.0f;
              hp.hzHi = 30.0f;
              hp.rangeHi = 1.0f;
              hp.applied = 20.0f;
              hp.unit = "dB";
              hp.title = "Subsonic";
              hp.why = "The mix carries a DC offset at -38.8 dB (above -50 dB it costs headroom and thumps at every "
                       "edit): the high-pass takes it out.";
              hp.did = "High-pass at 20.0 Hz, 24 dB/oct";
              f.findings.push_back(hp);
              f.params.eq.hp_on = true;
              f.params.eq.hp_f = 20.0f;
              f.issues.push_back(issue(lt::IssueId::dcOffset, 1, "DC offset",
                                       "Mean level -38.8 dB on the left channel.",
                                       "Add a DC filter on the source that has it."));
          },
          // The builder now puts the DC issue on the high-pass's line; a
          // faulty one gave it a line of its own under NEEDS YOU.
          [](Finished& f) {
              line(f, "Rumble under 30 Hz").issueIndex = -1;
              lt::GuideItem own;
              own.state = lt::GuideState::yourMix;
              own.group = lt::GuideGroup::needsYou;
              own.title = "DC offset";
              own.issueIndex = 0;
              own.found = "Mean level -38.8 dB on the left channel.";
              own.mixFix = "Add a DC filter on the source that has it.";
              f.guide.items.push_back(own);
          } },
        { "a low shelf lifting a sub already past its range", Rule::pushesAnother, thinLowEndUnderTooMuchSub, {} },
        { "a bell at 250 Hz lifting the mud heard at times", Rule::pushesAnother,
          [](Finished& f) { lowMidBoostUnderMud(f, 1.5f); }, {} },
        // A status and its words from the figures the line prints.
        { "mud over time \"still shown\" with the master's figure inside the range FOUND prints", Rule::insideShown,
          [](Finished& f) { mudOverTime(f, 4.6f); },
          // The builder now says the figure is inside and the master flags it
          // at times; a faulty one said the master still shows it.
          [](Finished& f) {
              auto& item = line(f, "Mud in the drop");
              item.compare = item.compare.replace("its figure sits inside the range, but the master still flags it at "
                                                  "times.",
                                                  "the master still shows it.");
          } },
        { "the same on the low mids' line, whose figure the master left outside", Rule::insideShown,
          [](Finished& f) {
              mudOverTime(f, 4.6f);
              f.findings[0].after = 2.5f;
              f.notes[0].text = lt::findingLine(f.findings[0]);
          },
          [](Finished& f) {
              auto& item = line(f, "Muddy low mids");
              item.compare = item.compare.replace("its figure sits inside the range, but the master still flags it at "
                                                  "times.",
                                                  "the master still shows it.");
          } },
        // The mix had it: the master made it worse, it did not cause it.
        { "a kick the mix had, buried further, filed as the master's own", Rule::worseUnderMix, kickBuriedFurther,
          // The builder now files it as the mix's, saying the master made it worse.
          [](Finished& f) { setState(line(f, "Kick buried under the bass"), lt::GuideState::fromMaster); },
          { Rule::madeWorse } },
        { "a cut kept whose figure went further out, with nothing measured without it", Rule::keptWithoutEffect,
          [](Finished& f) {
              f.findings[0].after = 3.4f;
              f.notes[0].text = lt::findingLine(f.findings[0]);
          },
          {} },
        // What a line tells the producer to do.
        { "PARTLY, the master still outside, and nothing to do", Rule::adviceLeft,
          [](Finished& f) {
              f.findings[0].after = 2.5f;
              f.notes[0].text = lt::findingLine(f.findings[0]);
          },
          // The builder now says what to do; a faulty one left it empty.
          [](Finished& f) { line(f, "Muddy low mids").mixFix = {}; } },
        { "advice for the region while the line measured another band", Rule::adviceBand, {},
          [](Finished& f) {
              line(f, "Muddy low mids").mixFix = "The master took care of it; to fix it in the mix instead: thin the "
                                                 "pads and chords at 400-500 Hz by about 1.5 dB.";
          } },
        // The words of the figures and of the loudness.
        { "a credit sentence and the Sculptor's move joined with \".;\"", Rule::onePunctuation, {},
          // The builder now starts a sentence after a full stop; a faulty one
          // joined a clause to it.
          [](Finished& f) {
              auto& item = line(f, "Muddy low mids");
              item.did += ". What moved it the other way: SATURATION +0.5 dB.; the rest is the mix's";
          } },
        { "a note's figures printed as \"Measured\" alone", Rule::measureNamed,
          [](Finished& f) {
              f.notes[0].text = "Low mids: Broad bell -1.5 dB at 250 Hz, Q 0.8. 3.0 dB above the Deep House median "
                                "around 250 Hz (typical within 1.5 dB of it). Measured 3.0 -> 1.0 dB.";
          },
          {} },
        { "a master 5.8 LU short of its target marked STYLE", Rule::heldNotStyle,
          [](Finished& f) { quietMixAtEndStop(f, false); }, {} },
        // Advice as sentences.
        // One move per region.
        { "a cut asked at 250 Hz beside a cut of the bass region under it", Rule::oneMovePerRegion,
          [](Finished& f) {
              f.issues.push_back(issue(lt::IssueId::tooMuchBass, 1, "Too much bass", "",
                                       "Lower the bass by about 0.8 dB.", 60.0f, 250.0f));
          },
          // A faulty builder left both lines their own amount.
          [](Finished& f) {
              line(f, "Muddy low mids").mixFix = "The master took care of it; to fix it in the mix instead: lower the "
                                                 "pads and chords around 250 Hz in the mix by about 1.5 dB.";
          } },
        // Advice that follows its own finding.
        { "the hats lowered where FOUND measured the rise in the side", Rule::adviceFollowsFound, {},
          // A faulty builder named the band's usual parts.
          [](Finished& f) {
              auto& item = line(f, "Muddy low mids");
              item.found += " Over time: At its loudest moments 200-300 Hz sits +1.0 dB against the average. What "
                            "rises in those moments is wide synths, pads or reverbs in the side (40 %).";
              item.mixFix = "The master took care of it; to fix it in the mix instead: lower the hats and synths "
                            "around 250 Hz in the mix by about 1.5 dB.";
          } },
        { "the bass raised where the kick and the bass play as one block", Rule::adviceFollowsFound,
          [](Finished& f) {
              f.issues.push_back(issue(lt::IssueId::thinLowEnd, 1, "Thin low end", "",
                                       "Raise the kick or the bass in the mix by about 2.0 dB.", 20.0f, 250.0f));
              f.issues.push_back(issue(lt::IssueId::kickBassBlock, 1, "Kick and bass as one block", "",
                                       "Sidechain the bass to the kick, or shorten the bass notes or the kick's "
                                       "tail."));
          },
          // The builder now raises the kick alone; a faulty one kept the bass.
          [](Finished& f) {
              line(f, "Thin low end").mixFix = "Raise the kick or the bass in the mix by about 2.0 dB.";
          } },
        { "kick advice whose first option was dropped", Rule::adviceSentence,
          [](Finished& f) {
              f.mixInsight.measured[lt::InsightMetric::kickOverBass] = true;
              f.mixProblems.problems.push_back(problem(
                  lt::ProblemKind::kickBuried, lt::MapRow::kickBass, 40.0f, 63.0f, "Kick buried under the bass",
                  "sidechain the bass to the kick (2-4 dB, short release), or cut the bass 1-2 dB at 50 Hz."));
          },
          {} },
        // Credit only for what a module can do.
        { "a squashed part FIXED by the master's balance and level", Rule::creditActs, squashedPart,
          // The builder now keeps it the mix's; a faulty one credited the master.
          [](Finished& f) {
              auto& item = line(f, "Squashed in the drop");
              item.state = lt::GuideState::fixed;
              item.group = lt::GuideGroup::foundFixed;
              item.did = "Nothing aimed at it directly: the master's overall balance and level brought it inside "
                         "the line.";
          } },
        { "the LIMITER credited with lifting a band", Rule::creditActs, {},
          [](Finished& f) {
              f.guide.items[0].did += " What moved it, measured on the loudest part with each module switched in "
                                      "and out: LIMITER +1.1 dB.";
          } },
        // Texts read without the screen.
        { "a phase problem's region by the panel's short name", Rule::readsWithoutScreen,
          [](Finished& f) {
              f.mixProblems.problems.push_back(problem(
                  lt::ProblemKind::phase, lt::MapRow::stereo, 500.0f, 2000.0f, "Out of phase (500 Hz - 2.00 kHz)",
                  "Find the widener, chorus, Haas delay or stereo reverb active in those moments and narrow it."));
              f.mixProblems.problems.back().evidence
                  = "Left and right work against each other in MID (correlation down to -0.61).";
          },
          {} },
        { "advice that sends the reader to the screen", Rule::readsWithoutScreen, {},
          [](Finished& f) {
              line(f, "Muddy low mids").mixFix
                  = "Lower that move's AMOUNT (open this line), or leave it if you prefer how it sounds.";
          } },
        // Credit by measurement.
        { "a buried kick blamed on a module no switching off measured", Rule::creditMeasured,
          kickBuriedFurther,
          [](Finished& f) { line(f, "Kick buried under the bass").did = "Works against it: LIMITER: its limiting."; },
          { Rule::madeWorse } },
        { "a 10.5 dB change asked of the low mids in the mix", Rule::mixMoveSize, lowMidsFarOut,
          // The builder now states the distance and asks for the cause; a
          // faulty one asked the move.
          [](Finished& f) {
              line(f, "Muddy low mids").mixFix = "Lower the low mids in the mix by about 10.5 dB.";
          } },
        { "a kick still buried, said to be no longer flagged", Rule::noLongerFlags, kickStillBuried,
          // The builder now says it stays past its limit; a faulty one said
          // the master's check no longer flags it.
          [](Finished& f) {
              auto& item = line(f, "Kick buried under the bass");
              item.compare = item.compare.upToFirstOccurrenceOf(";", true, false)
                             + " its figure moved a little further out, so the mix still has it (the master's check "
                               "no longer flags it).";
          } },
        { "a stray peak's level with nothing it stands over", Rule::measureNamed,
          [](Finished& f) {
              f.issues.push_back(issue(lt::IssueId::strayPeaks, 1, "Stray peak",
                                       "A hit at 0:44 (4.5 dB) stands above the rest of the track's peaks.",
                                       "Lower that one hit (or put a clip-gain dip on it).", 0.0f, 0.0f));
          },
          {} },
        { "the low-end glue taking level off a thin low end", Rule::stylePushesAnother,
          [](Finished& f) { glueOnAThinLowEnd(f, -1.2f); }, {} },
        // No move of the master leaves a line worse.
        { "a kick the master buried further, no price named", Rule::madeWorse, kickBuriedFurther, {} },
        { "a cut that took the low mids across their range and past it", Rule::madeWorse,
          [](Finished& f) {
              f.findings[0].after = -2.1f;
              f.notes[0].text = lt::findingLine(f.findings[0]);
          },
          {} },
        // Words that misstate their figure.
        { "energy under 30 Hz \"under\" 50-63 Hz while its figure stands over it", Rule::signWord,
          [](Finished& f) {
              risingRumble(f, "Energy below 30 Hz is only 6.4 dB under 50-63 Hz: it costs the limiter headroom.");
          },
          {} },
        { "PARTLY out of phase with nothing in DID and the Stereo off", Rule::statusActs,
          [](Finished& f) { phaseAtOneBand(f, -0.12f, -0.05f); },
          // The builder now leaves it the mix's; a faulty one called it PARTLY.
          [](Finished& f) {
              auto& item = line(f, "Out of phase around 1.60 kHz");
              setState(item, lt::GuideState::partly);
              item.did = {};
          } },
        // Just past where a band cancels (-0.30) on the mix, just inside on
        // the master: a move under the step.
        { "FIXED by the master's balance for a move under the step", Rule::statusActs,
          [](Finished& f) { phaseAtOneBand(f, -0.32f, -0.28f); },
          [](Finished& f) {
              auto& item = line(f, "Out of phase around 1.60 kHz");
              setState(item, lt::GuideState::fixed);
              item.did = "Nothing aimed at it directly: the master's overall balance and level brought it inside "
                         "its range.";
          } },
        // Advice to the party that can act.
        { "hats the master pushed past their range, the mix asked to soften them", Rule::adviceParty,
          [](Finished& f) { hatsFromMaster(f, 4.2f, 4.8f); },
          // The builder now speaks to the master; a faulty one sent the mix.
          [](Finished& f) {
              line(f, "Sharp hats and esses (6-12 kHz)").mixFix
                  = "No move of the master brightens the top by itself: soften it in the mix.";
          } },
        { "undo the last change, with no change made", Rule::adviceParty,
          [](Finished& f) { masterOnly(f, lt::ProblemKind::leadMasked, lt::InsightMetric::leadOverRest, 0.2f, -0.3f); },
          // The builder now asks this only after a change by hand.
          [](Finished& f) {
              line(f, "Lead masked (500 Hz - 2.00 kHz)").mixFix
                  = "Undo the last change you made, or lower the AMOUNT of the moves in that region.";
          } },
        // A note's figures and its line's.
        { "a note quoting the loudest part's after figure as its line's", Rule::noteFigure,
          [](Finished& f) { noteOfAnotherSpan(f, false); }, {} },
        { "a note quoting a correlation to a tenth beside its line's hundredths", Rule::noteFigure,
          [](Finished& f) { narrowedHighs(f, true); }, {} },
        // Bands the file carries.
        { "a boost held for a band the file does not carry", Rule::bandCarried,
          [](Finished& f) {
              cutAtFiveKilohertz(f);
              f.findings[0].did += " (held there: more would lift 6.30-12.5 kHz, where the mix is already too loud at "
                                   "times: sharp hats and esses (6-12 kHz))";
              f.notes[0].text = lt::findingLine(f.findings[0]);
          },
          {} },
    };
    return c;
}

Finished made(const Case& c)
{
    Finished f = base();
    if (c.records)
        c.records(f);
    lt::audit::buildGuideOf(f);
    if (c.guide)
        c.guide(f);
    return f;
}

} // namespace

TEST(WordsAudit, ACorrectResultPassesEveryRule)
{
    Finished f = base();
    lt::audit::buildGuideOf(f);
    ASSERT_EQ(f.guide.items.size(), 1u);
    EXPECT_EQ(f.guide.items[0].state, lt::GuideState::fixed);
    const auto v = lt::audit::audit(f);
    EXPECT_TRUE(v.empty()) << describe(v);
}

TEST(WordsAudit, EachRuleFiresOnItsFaultAndOnNothingElse)
{
    std::set<Rule> shown;
    for (const auto& c : cases())
    {
        SCOPED_TRACE(c.name);
        const auto v = lt::audit::audit(made(c));
        EXPECT_FALSE(v.empty());
        bool itsOwn = false;
        for (const auto& x : v)
        {
            itsOwn = itsOwn || x.rule == c.rule;
            if (x.rule != c.rule)
                EXPECT_EQ(c.also.count(x.rule), 1u) << describe(v);
        }
        EXPECT_TRUE(itsOwn) << describe(v);
        shown.insert(c.rule);
    }
    // Every rule of the table has a fixture that makes it fire.
    for (const auto& r : lt::audit::kRules)
        EXPECT_EQ(shown.count(r.rule), 1u) << r.id;
}

// The same fixtures with the fault mended read true: the rules do not fire
// on the correct form of the lines they judge.
TEST(WordsAudit, TheMendedFormsPass)
{
    struct Mended
    {
        const char* name;
        std::function<void(Finished&)> records;
        // Rules the fixture's figures break besides its words (a master that
        // made a figure worse breaks "made-worse" whatever its line says).
        std::set<Rule> also = {};
    };
    const Mended mended[] = {
        { "a cut for low mids above the range, landing inside", {} },
        { "the low-end glue with the make-up that gives a thin low end its level back",
          [](Finished& f) { glueOnAThinLowEnd(f, -0.2f); } },
        { "a ring FIXED whose figure fell",
          [](Finished& f) {
              f.findings = { ringCut(9.5f, 4.0f) };
              f.notes = { { 0, lt::findingLine(f.findings[0]), false } };
              f.moduleWhy[1] = {};
              f.params.on[1] = false;
              f.params.on[0] = true;
              f.params.rp[0].on = true;
              f.params.rp[0].f = 315.0f;
              f.params.rp[0].q = 8.0f;
              f.params.rp[0].d = -2.0f;
          } },
        { "PARTLY with the line's figure inside and its region still past the range", lowMidsStillOut },
        { "a squashed part that reads less squashed on the master, left the mix's", squashedPart },
        { "a master held short by the GAIN's end stop, saying how far", [](Finished& f) { quietMixAtEndStop(f, true); } },

        { "a cut for low mids above the range on the whole track, inside on the loudest part",
          [](Finished& f) {
              auto& fi = f.findings[0];
              fi.before = 1.2f;
              fi.after = 0.3f;
              f.notes[0].text = lt::findingLine(fi);
          } },
        { "out of phase FIXED at 6-13 kHz, a mono loss at 16 kHz left for the mix",
          [](Finished& f) {
              lt::Problem phase = problem(lt::ProblemKind::phase, lt::MapRow::stereo, 6000.0f, 13000.0f,
                                          "Out of phase (6.0-13.0 kHz)", "Narrow the widener on the hats.");
              phase.severity = 2;
              phase.sure = 0.8f;
              phase.where = "the drop (1:04-1:36)";
              phase.evidence = "The sides cancel in the loud parts.";
              phase.spans.push_back({ 64.0f, 96.0f });
              f.mixProblems.problems.push_back(phase);
              f.masterProblems.valid = true;
              f.verified = true;
              f.verify.ok = true;
              f.verify.insight.valid = true;
              f.issues.push_back(issue(lt::IssueId::monoLoss, 1, "Loses level in mono", "0.9 LU quieter in mono.",
                                       "Check the wideners and stereo effects around 16.0 kHz; flip or narrow the "
                                       "one that cancels.",
                                       16000.0f / 1.26f, 16000.0f * 1.26f));
          } },
        { "mud over time inside its range on the master, said so", [](Finished& f) { mudOverTime(f, 4.6f); } },
        { "mud over time pushed past its range by the master, said so",
          [](Finished& f) { mudOverTime(f, 7.6f, 6.4f); }, { Rule::madeWorse } },
        { "mud over time on the low mids' line, inside its range on the master, said so",
          [](Finished& f) {
              mudOverTime(f, 4.6f);
              f.findings[0].after = 2.5f;
              f.notes[0].text = lt::findingLine(f.findings[0]);
          } },
        { "a kick the master buried further, under the master's status", kickBuriedFurther, { Rule::madeWorse } },
        { "a kick the master buried further, the module whose switching off gave the hits back named",
          [](Finished& f) {
              kickBuriedFurther(f);
              f.credit.valid = true;
              f.credit.kickKnown = true;
              f.credit.kickMix = -4.2f;
              f.credit.kickWith = -6.1f;
              f.credit.kickOffKnown[1] = true;
              f.credit.kickOff[1] = -5.9f;
              f.credit.kickOffKnown[7] = true;
              f.credit.kickOff[7] = -4.8f;
          },
          { Rule::madeWorse } },
        { "low mids far past the range, the distance stated and the cause asked", lowMidsFarOut },
        { "a kick still buried that the master's check no longer flags, past its limit", kickStillBuried },
        // As a corpus mix read: 2.96 -> 2.53 dB prints "+3.0 dB -> +2.5 dB",
        // a step toward a range printed to +1.5 dB.
        { "PARTLY after a step as printed, under it unrounded",
          [](Finished& f) {
              f.findings[0].before = 2.96f;
              f.findings[0].after = 2.53f;
              f.notes[0].text = lt::findingLine(f.findings[0]);
          } },
        { "PARTLY with the master printed 0.2 dB outside the range",
          [](Finished& f) {
              f.findings[0].after = 1.7f;
              f.notes[0].text = lt::findingLine(f.findings[0]);
          } },
        { "PARTLY with the master nearer and outside",
          [](Finished& f) {
              f.findings[0].after = 2.5f;
              f.notes[0].text = lt::findingLine(f.findings[0]);
          } },
        { "FIXED with nothing more asked",
          [](Finished& f) {
              f.issues.push_back(issue(lt::IssueId::lowMidBuildUp, 1, "Low-mid build-up", "",
                                       "The master took 1.5 dB, as much as this needs: nothing more to change in the "
                                       "mix.",
                                       250.0f, 500.0f));
          } },
        { "advice to change 1.0 dB on a line of its own",
          [](Finished& f) {
              f.issues.push_back(issue(lt::IssueId::weakMid, 1, "Weak mids",
                                       "The mids, 500 Hz - 2.00 kHz: -3.0 dB against the 100 Hz - 6.3 kHz average; released Deep House sits at "
                                       "-2.5 dB to +1.0 dB (P10 - P90), typically -1.5 dB to 0.0 dB.",
                                       "Raise the leads and chords (500 Hz - 2 kHz) by about 1.0 dB.", 500.0f,
                                       2000.0f));
          } },
        { "a halved cut printed halved",
          [](Finished& f) {
              f.params.eq.bg[0] = -0.8f;
              f.findings[0].applied = -0.8f;
              f.findings[0].amount = 0.5f;
              f.settings.amounts[static_cast<int>(lt::Kind::lowmid)] = 0.5f;
              f.findings[0].did = "Broad bell -0.8 dB at 250 Hz, Q 0.8";
              f.notes[0].text = lt::findingLine(f.findings[0]);
              f.moduleWhy[1] = "On: low mids: broad bell -0.8 dB at 250 Hz, Q 0.8.";
          } },
        { "bells quoted at the edges of their regions",
          [](Finished& f) {
              auto& cut = f.findings[0];
              cut.did = "Broad bell -1.5 dB at 630 Hz, Q 0.8";
              f.params.eq.bf[0] = 630.0f;
              lt::Finding boost = lowMidCut();
              boost.kind = lt::Kind::mid;
              boost.hz = 700.0f;
              boost.hzHi = 2500.0f;
              boost.title = "Mids";
              boost.measured = boost.before = -3.0f;
              boost.after = -1.0f;
              boost.applied = 1.0f;
              boost.why = "3.0 dB below the Deep House median around 2.50 kHz (typical within 1.5 dB of it).";
              boost.did = "Broad bell +1.0 dB at 2.50 kHz, Q 0.7";
              boost.params = lt::paramsOf(boost.kind, 0);
              f.findings.push_back(boost);
              f.params.eq.bg[1] = 1.0f;
              f.params.eq.bf[1] = 2500.0f;
              f.params.eq.bq[1] = 0.7f;
              // The cut by index: the push above may have moved it.
              f.notes = { { 1, lt::findingLine(f.findings[0]), false }, { 1, lt::findingLine(f.findings[1]), false } };
              f.moduleWhy[1] = "On: low mids: broad bell -1.5 dB at 630 Hz, Q 0.8; mids: broad bell +1.0 dB at "
                               "2.50 kHz, Q 0.7.";
          } },
        // A ring's excess is only ever too much: under its range is inside it,
        // so a cut that takes it further down asks nothing of the line.
        { "a ring cut kept on a ring already under its range",
          [](Finished& f) {
              f.findings = { ringCut(-1.0f, -1.4f) };
              f.notes = { { 0, lt::findingLine(f.findings[0]), false } };
              f.moduleWhy[1] = {};
              f.params.on[1] = false;
              f.params.on[0] = true;
              f.params.rp[0].on = true;
              f.params.rp[0].f = 315.0f;
              f.params.rp[0].q = 8.0f;
              f.params.rp[0].d = -2.0f;
          } },
        { "one ring FIXED, another left for the mix",
          [](Finished& f) {
              lt::Finding other = ringCut(12.0f, 12.0f);
              other.slot = 1;
              other.hz = 11300.0f;
              other.title = "Ring 11.3 kHz (F9)";
              other.applied = 0.0f;
              other.dropped = true;
              other.did = "Taken out: it moved the ring's height over its surroundings further from the range";
              f.findings = { ringCut(9.5f, 4.0f), other };
              f.notes.clear();
              f.moduleWhy[1] = {};
              f.params.on[1] = false;
              f.params.on[0] = true;
              f.params.rp[0].on = true;
              f.params.rp[0].f = 315.0f;
              f.params.rp[0].q = 8.0f;
              f.params.rp[0].d = -2.0f;
          } },
        { "two spans, each named",
          [](Finished& f) {
              f.findings[0].why = "2.2 dB above the Deep House median around 250 Hz on the whole track (typical "
                                  "within 1.5 dB of it).";
              f.notes.clear();
          } },
        { "the loudest part's figures say so",
          [](Finished& f) {
              f.findings[0].why = "2.2 dB above the Deep House median around 250 Hz (typical within 1.5 dB of it).";
              f.notes[0].text = "Low mids: Broad bell -1.5 dB at 250 Hz, Q 0.8. " + f.findings[0].why
                                + " Level against the typical balance on the loudest part: 3.0 -> 1.0 dB.";
          } },
        { "advice names the phase line's own band",
          [](Finished& f) {
              f.mixProblems.problems.push_back(
                  problem(lt::ProblemKind::phase, lt::MapRow::stereo, 2000.0f, 6000.0f, "Out of phase"));
              f.issues.push_back(issue(lt::IssueId::monoLoss, 1, "Loses level in mono", "",
                                       "Check the wideners and stereo effects around 3.15 kHz; flip or narrow the one "
                                       "that cancels."));
          } },
        { "advice names a kick that was found",
          [](Finished& f) {
              f.issues.push_back(issue(lt::IssueId::kickBassBlock, 1, "Kick and bass as one block", "",
                                       "Give the kick and the bass a little more space between them, or fewer "
                                       "layers in the drop."));
          } },
        { "advice names a kick whose hits the problem finder measured",
          [](Finished& f) {
              // No steady kick for the tempo, but kick hits in most of the
              // loud parts: the kick-against-bass line may name the kick.
              f.analysis.kickValid = false;
              f.mixInsight.measured[lt::InsightMetric::kickOverBass] = true;
              f.mixProblems.problems.push_back(problem(
                  lt::ProblemKind::kickBuried, lt::MapRow::kickBass, 40.0f, 63.0f, "Kick buried under the bass",
                  "Sidechain the bass to the kick (2-4 dB, short release), or cut the bass 1-2 dB at 50 Hz."));
          } },
        { "a step into the range, the rumble's figure with it",
          [](Finished& f) {
              f.findings.push_back(rumbleCut(3.0f, 0.5f));
              f.params.eq.hp_on = true;
              f.params.eq.hp_f = 22.0f;
          } },
        { "the master made it worse by 1.7 dB",
          [](Finished& f) { masterOnly(f, lt::ProblemKind::leadMasked, lt::InsightMetric::leadOverRest, -1.8f, -3.5f); },
          { Rule::madeWorse } },
        { "held steadier as the figure fell", [](Finished& f) { lowEndGlue(f, 9.0f, 7.5f); } },
        { "advice of the distance the line prints",
          [](Finished& f) {
              f.issues.push_back(issue(lt::IssueId::lowMidBuildUp, 1, "Low-mid build-up", "",
                                       "Thin the pads and chords at 250-500 Hz by about 1.5 dB.", 250.0f, 500.0f));
          } },
        { "advice names the EQ's low boost and the saturation in force",
          [](Finished& f) {
              masterChecked(f);
              f.masterProblems.problems.push_back(problem(lt::ProblemKind::mud, lt::MapRow::lowMids, 200.0f, 500.0f,
                                                          "Mud in the drop"));
              f.params.eq.ls_g = 1.0f;
              f.params.on[4] = true;
              f.params.sa.drive = 2.0f;
          } },
        { "a correlation named", phaseLine },
        { "two titles, two bands",
          [](Finished& f) {
              f.findings.push_back(lowShelfCut(100.0f));
              f.params.eq.ls_g = -1.0f;
              f.params.eq.ls_f = 90.0f;
              f.notes.push_back({ 1, lt::findingLine(f.findings[1]), false });
          } },
        { "the rumble FIXED, no offset left for the mix",
          [](Finished& f) {
              lt::Finding hp;
              hp.kind = lt::Kind::subsonic;
              hp.mod = 1;
              hp.hz = 20.0f;
              hp.hzHi = 30.0f;
              hp.rangeHi = 1.0f;
              hp.applied = 22.0f;
              hp.title = "Subsonic";
              hp.why = "Energy below 30 Hz is only 6.0 dB under 50-63 Hz: it costs the limiter headroom.";
              hp.did = "High-pass at 22.0 Hz, 24 dB/oct";
              f.findings.push_back(hp);
              f.params.eq.hp_on = true;
              f.params.eq.hp_f = 22.0f;
          } },
        { "one band asked down once, the smaller line pointing to the larger", {} },
        { "a sub past its range asked down by its distance to the range printed",
          [](Finished& f) { subPastItsRange(f, 3.0f); } },
        { "a low shelf held under a sub past its range",
          [](Finished& f) {
              thinLowEndUnderTooMuchSub(f);
              lowShelfBoost(f, 0.4f);
          } },
        { "a bell at 250 Hz held under the mud heard at times", [](Finished& f) { lowMidBoostUnderMud(f, 0.4f); } },
        { "a cut kept whose figure went further out, the figure without it further still",
          [](Finished& f) {
              f.findings[0].after = 3.4f;
              f.findings[0].did += " (kept: the rest of the chain moved the level against the typical balance away "
                                   "from the range; 3.4 dB with it, 4.5 dB without it)";
              f.notes[0].text = lt::findingLine(f.findings[0]);
          } },
        { "a phase problem's region in words, with its frequencies",
          [](Finished& f) {
              f.mixProblems.problems.push_back(problem(
                  lt::ProblemKind::phase, lt::MapRow::stereo, 500.0f, 2000.0f, "Out of phase (500 Hz - 2.00 kHz)",
                  "Find the widener, chorus, Haas delay or stereo reverb active in those moments and narrow it."));
              f.mixProblems.problems.back().evidence = "Left and right work against each other in the mids, 500 Hz - "
                                                       "2.00 kHz (correlation down to -0.61 in its worst second).";
          } },
        { "a stray peak saying what it stands over",
          [](Finished& f) {
              f.issues.push_back(issue(lt::IssueId::strayPeaks, 1, "Stray peak",
                                       "A hit at 0:44 peaks 4.5 dB above the level the track's loudest moments reach "
                                       "(its top 1 % of peaks).",
                                       "Lower that one hit (or put a clip-gain dip on it).", 0.0f, 0.0f));
          } },
        // No move of the master leaves a line worse, and words that match their figures.
        { "a kick buried further as the price of the target, said so", kickBuriedFurther },
        { "energy under 30 Hz over 50-63 Hz, said so",
          [](Finished& f) {
              risingRumble(f, "Energy below 30 Hz stands 6.4 dB over 50-63 Hz: it costs the limiter headroom.");
          } },
        { "out of phase at one band moved by the Stereo's width there, named",
          [](Finished& f) {
              phaseAtOneBand(f, -0.12f, -0.05f);
              stereoNarrowsTheMids(f);
          } },
        { "out of phase at one band with no stereo move, left the mix's",
          [](Finished& f) { phaseAtOneBand(f, -0.12f, -0.05f); } },
        { "hats the master pushed past their range, the master's moves named",
          [](Finished& f) { hatsFromMaster(f, 4.2f, 4.8f); } },
        { "undo the last change after a change by hand",
          [](Finished& f) {
              masterOnly(f, lt::ProblemKind::leadMasked, lt::InsightMetric::leadOverRest, 0.2f, -0.3f);
              f.findings[0].handSet = true;
          } },
        { "a note of the loudest part, its span named", [](Finished& f) { noteOfAnotherSpan(f, true); } },
        { "a note quoting a correlation to a hundredth, as its line", [](Finished& f) { narrowedHighs(f, false); } },
        { "a boost held for a band the file carries",
          [](Finished& f) {
              cutAtFiveKilohertz(f);
              f.findings[0].did += " (held there: more would lift 2.00-4.00 kHz, where the mix is already too loud at "
                                   "times: harsh in the drop)";
              f.notes[0].text = lt::findingLine(f.findings[0]);
          } },
    };
    for (const auto& m : mended)
    {
        SCOPED_TRACE(m.name);
        Finished f = base();
        if (m.records)
            m.records(f);
        lt::audit::buildGuideOf(f);
        if (juce::String(m.name) == "two spans, each named")
            line(f, "Muddy low mids").compare += " (loudest part)";
        // Its loudest part reads inside the range while its reason, on the
        // whole track, reads above it: the line waits for the whole master.
        if (juce::String(m.name) == "a cut for low mids above the range on the whole track, inside on the loudest part")
            line(f, "Muddy low mids").state = lt::GuideState::checking;
        if (juce::String(m.name) == "one band asked down once, the smaller line pointing to the larger")
            twoAsksAtTheTop(f, "Lower the noise, hats and exciters above 16 kHz in the mix: the move the \"Top too "
                               "bright\" line asks there is the larger and takes this one with it.");
        if (juce::String(m.name) == "a kick buried further as the price of the target, said so")
            line(f, "Kick buried under the bass").compare
                += " That is the price of the target: the LIMITER's GAIN +4.0 dB bought the -9.0 LUFS loudness.";
        if (juce::String(m.name) == "the loudest part's figures say so")
        {
            auto& item = line(f, "Muddy low mids");
            item.compare = "On the loudest part: m" + item.compare.substring(1);
        }
        const auto v = lt::audit::audit(f);
        for (const auto& x : v)
            EXPECT_EQ(m.also.count(x.rule), 1u) << describe(v);
    }
}

// A move the self-check took out (AMOUNT 0 % by its own hand) is not put
// down to the user, and its line says why.
TEST(WordsAudit, AMoveTheSelfCheckTookOutIsNotTheUsers)
{
    Finished f = base();
    auto& cut = f.findings[0];
    cut.amount = 0.0f;
    f.settings.amounts[static_cast<int>(lt::Kind::lowmid)] = 0.0f;
    const juce::String note = "Lumentrace took this out itself: at half it still made \"Muddy low mids\" worse on the "
                              "master.";
    f.selfNotes[static_cast<int>(lt::Kind::lowmid) * 16] = note;
    lt::audit::buildGuideOf(f);
    const lt::GuideItem& item = line(f, "Muddy low mids");
    EXPECT_TRUE(item.did.startsWith("EQ: taken out by Lumentrace itself (AMOUNT 0 %)")) << item.did;
    EXPECT_TRUE(item.why.startsWith(note)) << item.why;

    // Set to 0 % by the user, with no note of the check's: the user's.
    Finished g = base();
    g.findings[0].amount = 0.0f;
    g.settings.amounts[static_cast<int>(lt::Kind::lowmid)] = 0.0f;
    lt::audit::buildGuideOf(g);
    EXPECT_TRUE(line(g, "Muddy low mids").did.startsWith("EQ: left alone, you set its AMOUNT to 0 %"))
        << line(g, "Muddy low mids").did;
}

// A style move the self-check took out reads as taken out by Lumentrace, not
// as one the master left alone, in the line that also gives the reason; one
// the user set to 0 % keeps the solver's own words.
TEST(WordsAudit, AStyleMoveTheSelfCheckTookOutSaysWhoseHandItWas)
{
    struct Case
    {
        lt::Kind kind;
        int mod;
        const char* title;
        const char* did;
    };
    const Case cases[] = {
        { lt::Kind::glue, 3, "Low-end glue", "MULTIBAND: taken out by Lumentrace itself (AMOUNT 0 %)" },
        { lt::Kind::colour, 4, "Colour (saturation)", "SATURATION: taken out by Lumentrace itself (AMOUNT 0 %)" },
        { lt::Kind::peaks, 6, "Drum peaks before the limiter", "CLIPPER: taken out by Lumentrace itself (AMOUNT 0 %)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        for (const bool bySelfCheck : { true, false })
        {
            Finished f = base();
            lt::Finding style;
            style.kind = c.kind;
            style.mod = c.mod;
            style.amount = 0.0f;
            style.title = c.title;
            style.did = "Left alone: AMOUNT at 0 %";
            style.why = "Style: Punchy. The style asks for this move.";
            f.findings.push_back(style);
            f.settings.amounts[static_cast<int>(c.kind)] = 0.0f;
            const juce::String note = "Lumentrace took this out itself: at half it still made \"Muddy low mids\" "
                                      "worse on the master, with the "
                                      + juce::String(lt::kModName[c.mod]) + "'s other moves.";
            if (bySelfCheck)
                f.selfNotes[static_cast<int>(c.kind) * 16] = note;
            lt::audit::buildGuideOf(f);
            const lt::GuideItem& item = line(f, c.title);
            if (bySelfCheck)
            {
                EXPECT_EQ(item.did, c.did);
                EXPECT_TRUE(item.why.startsWith(note)) << item.why;
            }
            else
            {
                EXPECT_EQ(item.did, juce::String(lt::kModName[c.mod]) + ": Left alone: AMOUNT at 0 %");
            }
        }
    }
}

// A kick the Limiter's GAIN buried further (its switching off gives the hits
// back, the EQ's does not) is the price of the target: the line names the
// trade and what the GAIN bought, and passes every rule.
TEST(WordsAudit, AKickTheLimiterBuriedNamesThePriceOfTheTarget)
{
    Finished f = base();
    kickBuriedFurther(f);
    f.settings.targetLufs = -9.0f;
    f.params.li.gain = 6.1f;
    f.credit.valid = true;
    f.credit.kickKnown = true;
    f.credit.kickMix = -4.2f;
    f.credit.kickWith = -6.1f;
    f.credit.kickOffKnown[1] = true;
    f.credit.kickOff[1] = -5.9f;
    f.credit.kickOffKnown[7] = true;
    f.credit.kickOff[7] = -4.8f;
    lt::audit::buildGuideOf(f);
    const lt::GuideItem& kick = line(f, "Kick buried under the bass");
    EXPECT_TRUE(kick.madeWorse);
    EXPECT_EQ(kick.againstModule, 7);
    EXPECT_TRUE(kick.compare.contains("the LIMITER's GAIN made it worse: the price of reaching -9.0 LUFS (GAIN +6.1 dB); "
                                      "a lower target keeps more of it"))
        << kick.compare;
    EXPECT_FALSE(kick.compare.contains("the master made it worse")) << kick.compare;
    const auto v = lt::audit::audit(f);
    EXPECT_TRUE(v.empty()) << describe(v);
}

// A problem the master's check no longer flags whose figure stays past its
// limit reads as the mix's, with the figure and the limit, not as gone.
TEST(WordsAudit, ACheckThatNoLongerFlagsAProblemIsNoFix)
{
    Finished f = base();
    kickStillBuried(f);
    lt::audit::buildGuideOf(f);
    const lt::GuideItem& kick = line(f, "Kick buried under the bass");
    EXPECT_EQ(kick.state, lt::GuideState::yourMix);
    EXPECT_EQ(kick.compare, juce::String::fromUTF8("Mix -4.0 dB \xE2\x86\x92 master -4.2 dB; its figure moved a little "
                                                   "further out and stays past its limit of -1.0 dB, so the mix still "
                                                   "has it."));
}
