// The loudness line's reasons beyond its figures (a master held short, one
// turned down, the loudest hit limited hard and where that comes from), and
// the held-back loudness line's culprits read once the guide is in order.

#include "explain/GuideLines.h"

#include "analysis/Genres.h"
#include "explain/GuideAdvice.h"
#include "explain/GuideBuild.h"
#include "explain/GuideText.h"
#include "explain/GuideVerdicts.h"
#include "solver/Gain.h"
#include "solver/Texts.h"
#include "text/Quantities.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lt::guide
{

namespace
{

// The master's own boosts before the limiter that lift a hit's peak: the
// EQ's low shelf and its bells up to 1 kHz, where a hit's level sits, as
// "low shelf +2.0 dB at 90 Hz"; empty when the EQ plays none of them.
juce::StringArray hitLiftingBoosts(const GuideInput& in)
{
    juce::StringArray out;
    if (in.params == nullptr || !in.params->on[1])
        return out;
    const EqP& eq = in.params->eq;
    if (eq.ls_g >= 0.05f)
        out.add("low shelf " + signedDbText(eq.ls_g) + " at " + formatHz(eq.ls_f));
    for (int i = 0; i < 3; ++i)
        if (eq.bg[i] >= 0.05f && eq.bf[i] <= 1000.0f)
            out.add("bell " + signedDbText(eq.bg[i]) + " at " + formatHz(eq.bf[i]));
    return out;
}

// The guide lines the EQ's hit-lifting boosts answer (the finding each was
// solved for, still in the master), by their titles, as "Thin low end": a
// boost the loudness line asks to lower trades that line's fix for snap.
juce::StringArray boostsServe(const Build& b)
{
    juce::StringArray out;
    const AllP* p = b.in.params;
    if (p == nullptr || !p->on[1])
        return out;
    const auto serve = [&](Kind kind) {
        for (const Finding& f : b.findings)
            if (f.kind == kind && f.mod == 1 && !f.dropped && std::abs(f.applied) >= 0.05f)
                out.addIfNotAlreadyThere(findingTitle(f, tooMuch(f)));
    };
    if (p->eq.ls_g >= 0.05f)
        serve(Kind::low);
    const Kind bell[3] = { Kind::lowmid, Kind::mid, Kind::presence };
    for (int i = 0; i < 3; ++i)
        if (p->eq.bg[i] >= 0.05f && p->eq.bf[i] <= 1000.0f)
            serve(bell[i]);
    return out;
}

// How much the master's own moves before the limiter lift its loudest hit
// on a master no louder than its mix that limits that hit hard (3 dB or
// more): the hit's level into the limiter (the ceiling plus the deepest
// reduction) over the mix's own true peak after GAIN; 0 where the check
// has not measured it or the case does not hold.
float masterHitLift(const Build& b)
{
    const VerifyResult* v = b.in.verify;
    if (b.analysis == nullptr || v == nullptr || b.in.masterPending || !v->ok || !v->analysis.valid
        || v->limitMax < 3.0f || v->analysis.integrated > b.analysis->integrated + 0.5f)
        return 0.0f;
    return b.in.settings.ceiling + v->limitMax - (b.analysis->truePeak + v->gain);
}

// How much of a hit's snap a limiter's deepest reduction takes, in words
// that follow the printed figure.
juce::String snapLost(float limitMaxDb)
{
    const float db = nearestTenth(limitMaxDb);
    return db < 4.0f ? "a little of their snap" : db < 6.0f ? "much of their snap" : "most of their snap";
}

//==============================================================================
// What the held-back loudness line blames for the headroom, read once the
// guide is in order: only what still costs it in the master as it stands. A
// culprit whose line the master fixed costs nothing now, a culprit with no
// line of its own is not named, and a ring costs headroom only where its band
// carries the track's level (within 10 dB of its loudest third-octave band).
// Each one named is pointed to where its line stands, above or below.
bool costsHeadroom(const Build& b, const Issue& issue, const GuideItem& line)
{
    if (line.state == GuideState::fixed)
        return false;
    if (issue.id != IssueId::resonance || b.analysis == nullptr)
        return true;
    const auto bandAt = [](float hz) {
        return std::clamp(static_cast<int>(std::lround(3.0 * std::log2(std::max(hz, 1.0f) / 1000.0))) + 17, 0,
                          Analysis::kBands - 1);
    };
    const float* level = b.analysis->bandLevel;
    const float loudest = *std::max_element(level, level + Analysis::kBands);
    return level[bandAt(issue.hz)] >= loudest - 10.0f;
}

// The loudness line's why stands for a master among the released tracks of
// its genre. One the line's own figures show under that range, or over it,
// is told what that means instead: quieter than the tracks around it in a DJ
// set (and what holds it there), or louder than they are, which gains it
// nothing there.
void loudnessAgainstReleased(const Build& b, const Finding& f, GuideItem& line)
{
    const juce::String usual(kKindWhy[static_cast<int>(Kind::loudness)]);
    if (!line.hasValues || !(line.rangeLo < line.rangeHi) || !line.why.endsWith(usual))
        return;
    const SolveSettings& s = b.in.settings;
    const float landed = nearestTenth(line.masterValue);
    // An estimate is never called released.
    const FigureSource source = metricSource(s.genre, StandardMetric::integrated);
    const juce::String range = "(" + typicalRangeText(line.rangeLo, line.rangeHi, "LUFS") + ")";
    const juce::String released = source.released
                                      ? "released " + source.name() + " tracks " + range
                                      : source.name() + " tracks as " + source.words() + " has them " + range;
    juce::String why;
    if (landed < nearestTenth(line.rangeLo))
    {
        why = "Quieter than " + released + ": in a DJ set it plays quieter than the tracks around it.";
        if (f.capped && gainAtEndStop(f.applied, s.targetLufs, f.after))
            why += " GAIN's +24 dB end stop holds it there: the mix comes in too quiet for this target.";
        else if (f.capped && s.holdQuality)
            why += " HOLD QUALITY holds it there, so the limiting stays within what the style allows; switching "
                   "HOLD QUALITY off takes it louder, at the cost of more limiting.";
        else if (!f.capped)
            why += " The " + fixed(s.targetLufs, 1) + " LUFS target puts it there; a louder target takes it nearer "
                   "them.";
    }
    else if (landed > nearestTenth(line.rangeHi))
        why = "Louder than " + released + ": streaming services turn it down to their own level, and a DJ set does "
              "not need it louder than the tracks around it.";
    else
        return;
    line.why = line.why.dropLastCharacters(usual.length()) + why;
}

} // namespace

void loudnessWhy(const Build& b, const Finding& f, GuideItem& line)
{
    const SolveSettings& s = b.in.settings;
    const VerifyResult* v = b.in.verify;
    if (f.capped && f.hasAfter && gainAtEndStop(f.applied, s.targetLufs, f.after) && line.mixFix.isEmpty())
    {
        // Near the average limiting HOLD QUALITY allows, more INPUT meets
        // that stop soon after: the target is out of reach at this style.
        const float allowed = limitAllowance(s);
        if (s.holdQuality && v != nullptr && v->ok && v->limitAvg >= 0.8f * allowed)
            line.mixFix = "Raising INPUT buys little here: the limiter already takes " + fixed(v->limitAvg, 1)
                          + " dB on average on the loud parts, of the " + fixed(allowed, 1)
                          + " dB HOLD QUALITY allows at this style, so it stops the master soon after. The "
                          + fixed(s.targetLufs, 1) + " LUFS target is out of reach for this mix at this style: "
                          + "choose a quieter target, or switch HOLD QUALITY off to let the limiter work harder.";
        else
            line.mixFix = "The mix comes in too quiet for GAIN's +24 dB to reach the target: raise INPUT, or the "
                          "level going into this plugin.";
    }
    loudnessAgainstReleased(b, f, line);
    if (b.analysis == nullptr || v == nullptr || b.in.masterPending || !v->ok || !v->analysis.valid
        || !(f.hasBefore && f.hasAfter))
        return;
    const float mixLufs = b.analysis->integrated;
    const float masterLufs = v->analysis.integrated;
    const auto signedDb = [](float x) { return (x >= 0.05f ? "+" : "") + fixed(x, 1); };
    // A master quieter than its mix: turned down where the mix is louder
    // than the target (the producer hears it turned down, and is told so in
    // those words); held back on the way up where it is not, and told what
    // held it.
    const bool underMix = mixLufs - masterLufs >= 0.5f;
    const bool turnedDown = underMix && nearestTenth(mixLufs) > nearestTenth(s.targetLufs);
    const bool heldQuieter = underMix && !turnedDown;
    if (heldQuieter)
    {
        const bool endStop = gainAtEndStop(v->gain, s.targetLufs, masterLufs);
        const juce::String held =
            endStop ? juce::String("GAIN is at its +24 dB end stop, and ")
            : v->heldBack ? "HOLD QUALITY held it where going further would "
                                + holdStopText(v->stopBy, v->stopValue, v->stopBound) + ", and at that point "
                          : juce::String();
        const juce::String took =
            v->gain >= 0.05f ? "the limiting and the master's moves before it take more level than GAIN "
                                   + signedDb(v->gain) + " dB adds"
            : v->gain <= -0.05f ? "GAIN " + signedDb(v->gain)
                                      + " dB, the limiting and the master's moves before it take that level"
                                : juce::String("the limiting and the master's moves before it take that level");
        line.found += " The master comes out " + fixed(mixLufs - masterLufs, 1) + " LU quieter than the mix, at "
                      + fixed(masterLufs, 1) + " LUFS, though the " + fixed(s.targetLufs, 1) + " LUFS target asks for "
                      + (nearestTenth(s.targetLufs) > nearestTenth(mixLufs) ? "a louder master" : "the mix's own loudness")
                      + ": " + held + took + ".";
    }
    if (turnedDown)
    {
        line.found += " The master is turned DOWN by " + fixed(mixLufs - masterLufs, 1) + " LU, to "
                      + fixed(masterLufs, 1) + " LUFS: the mix is louder than the " + fixed(s.targetLufs, 1)
                      + " LUFS target.";
        // A mix limited on its own bus has one fix before any target: the
        // export without that limiter; a louder target keeps this file's loudness.
        const bool limitedMix = std::any_of(b.issues.begin(), b.issues.end(),
                                            [](const Issue& x) { return x.id == IssueId::alreadyLimited; });
        if (line.mixFix.isEmpty())
            line.mixFix = limitedMix
                              ? "First export the mix again without the limiter or clipper on its bus (the \"Mix "
                                "already limited\" line): this target then gets the peaks it needs. To keep this "
                                "file's loudness instead, choose a louder target: this one turns it down by "
                                    + fixed(mixLufs - masterLufs, 1) + " LU."
                              : "To keep the loudness your mix has, choose a louder target: this one turns it down by "
                                    + fixed(mixLufs - masterLufs, 1) + " LU.";
    }
    // The loudest hit limited hard (3 dB or more) on a master no louder
    // than the mix. The limiter's deepest reduction is how far that hit
    // comes in over the ceiling, after GAIN and the moves before the
    // limiter; what GAIN alone leaves of the mix's own true peak tells how
    // much of it the mix brings and how much the master's moves add.
    if (v->limitMax < 3.0f || masterLufs > mixLufs + 0.5f)
        return;
    const float hitIn = s.ceiling + v->limitMax;
    const float afterGain = b.analysis->truePeak + v->gain;
    const float lift = hitIn - afterGain;
    // How much louder the master is, as the line's own figures print it.
    const float louder = nearestTenth(masterLufs) - nearestTenth(mixLufs);
    const bool gainNamed = !turnedDown && !heldQuieter && v->gain >= 1.0f;
    if (turnedDown)
        line.found += " Even so the";
    else if (heldQuieter)
        line.found += " The";
    else
        line.found += (louder >= 0.05f ? " The master is only " + fixed(louder, 1) + " LU louder than the mix"
                                       : juce::String(" The master is no louder than the mix"))
                      + (gainNamed ? " for GAIN " + signedDb(v->gain) + " dB" : juce::String()) + ", yet the";
    line.found += " limiter's deepest gain reduction is " + fixed(v->limitMax, 1) + " dB, on the hit at "
                  + timeText(v->limitMaxAt + s.songStart) + ": "
                  + (gainNamed ? juce::String("that GAIN") : "GAIN " + signedDb(v->gain) + " dB")
                  + " leaves the mix's true peak of " + signedDb(b.analysis->truePeak) + " dBTP at "
                  + signedDb(afterGain) + " dBTP";
    if (lift >= 0.5f)
        line.found += ", and the master's moves before the limiter lift that hit by about " + fixed(lift, 1)
                      + " dB more, to " + signedDb(hitIn) + " dBTP";
    line.found += ", " + fixed(v->limitMax, 1) + " dB over the " + fixed(s.ceiling, 1) + " dBTP ceiling.";
    // From a dB of the hit's excess on, the master's own share has a fix of
    // its own: the boosts that lift it, named, or the moves as a whole.
    const bool masterShare = nearestTenth(lift) >= 1.0f;
    const juce::StringArray boosts = hitLiftingBoosts(b.in);
    const juce::StringArray served = boosts.isEmpty() ? juce::StringArray() : boostsServe(b);
    const juce::String masterFix = boosts.isEmpty()
                                       ? juce::String("lower the AMOUNT of the master's moves before the limiter")
                                       : "lower the AMOUNT of the EQ's " + boosts.joinIntoString(" and the ");
    // Those boosts answer other lines: lowering them is a trade, said so.
    const juce::String trade = served.isEmpty()
                                   ? juce::String()
                                   : juce::String(boosts.size() > 1 ? "they are" : "it is") + " the master's move"
                                         + (boosts.size() > 1 ? "s" : "") + " for the \""
                                         + served.joinIntoString("\" and \"") + "\" line"
                                         + (served.size() > 1 ? "s" : "") + ", so less of "
                                         + (boosts.size() > 1 ? "them" : "it") + " gives some of that back for the snap";
    const juce::String quieter = turnedDown ? "." : ", or choose a quieter target.";
    if (lift >= afterGain - s.ceiling)
        line.found += " Most of that reduction comes from the master's own moves, not from the mix's peaks: those "
                      "hits lose "
                      + snapLost(v->limitMax) + "; to keep it, " + masterFix
                      + (trade.isEmpty() ? juce::String() : " (" + trade + ")") + quieter;
    else if (masterShare)
        line.found += " Those hits lose " + snapLost(v->limitMax) + "; to keep it, " + masterFix
                      + (boosts.size() == 1 ? " (it lifts" : " (they lift") + " those hits " + fixed(lift, 1) + " dB"
                      + (trade.isEmpty() ? "" : "; " + trade)
                      + ") and lower the loudest hits in the mix (clip gain on them)" + quieter;
    else
        line.found += " Those hits lose " + snapLost(v->limitMax)
                      + "; to keep it, lower the loudest hits in the mix (clip gain on them)"
                      + (turnedDown ? "." : " or choose a quieter target.");
}

void headroomLine(Build& b)
{
    auto& lines = b.lines;
    const auto loud = std::find_if(lines.begin(), lines.end(), [&b](const GuideItem& l) {
        return l.issueIndex >= 0 && l.issueIndex < static_cast<int>(b.issues.size())
               && b.issues[static_cast<size_t>(l.issueIndex)].id == IssueId::loudnessHeldBack;
    });
    if (loud == lines.end() || b.analysis == nullptr)
        return;
    const auto L = static_cast<size_t>(loud - lines.begin());
    const auto lineOf = [&lines](size_t issue) {
        for (size_t k = 0; k < lines.size(); ++k)
            if (lines[k].issueIndex == static_cast<int>(issue))
                return static_cast<int>(k);
        return -1;
    };
    // The issues as the master leaves them: a culprit that costs nothing now
    // counts as not judged.
    std::vector<Issue> left = b.issues;
    for (size_t j = 0; j < left.size(); ++j)
    {
        const int k = lineOf(j);
        if (left[j].id != IssueId::loudnessHeldBack
            && (k < 0 || !costsHeadroom(b, left[j], lines[static_cast<size_t>(k)])))
            left[j].skipped = true;
    }
    const std::vector<size_t> culprits = headroomCulprits(left);
    if (culprits.empty())
    {
        // Nothing the mix can take out: the line says what the measurements do.
        Plan landing;
        landing.heldBack = true;
        static const Insight none;
        restateLoudnessHeldBack(left, landing, *b.analysis, b.in.mixInsight != nullptr ? *b.in.mixInsight : none,
                                b.in.settings);
        for (const auto& i : left)
            if (i.id == IssueId::loudnessHeldBack)
                loud->mixFix = i.fix;
        // Where the master's own boosts add a dB or more to the loudest hit,
        // those come first: no fault of the mix is all of it.
        const float lift = masterHitLift(b);
        if (nearestTenth(lift) >= 1.0f && !hitLiftingBoosts(b.in).isEmpty()
            && loud->mixFix.startsWith("No single fault costs the headroom"))
            loud->mixFix = "The master's own boosts lift its loudest hits " + fixed(lift, 1)
                           + " dB into the limiter (what was found names them). In the mix, n"
                           + loud->mixFix.substring(1);
        return;
    }
    // Each culprit by the title of the line it stands on ("too much sub"
    // joined to the low end's line reads as that line does), once.
    juce::StringArray titles;
    bool allAbove = true, allBelow = true;
    std::vector<bool> above;
    for (size_t c : culprits)
    {
        const int k = lineOf(c);
        const juce::String title = lowerFirst(k >= 0 ? lines[static_cast<size_t>(k)].title : left[c].title);
        if (titles.contains(title))
            continue;
        titles.add(title);
        above.push_back(static_cast<size_t>(k) < L);
        allAbove = allAbove && above.back();
        allBelow = allBelow && !above.back();
    }
    juce::StringArray named;
    for (int n = 0; n < titles.size(); ++n)
        named.add(titles[n] + (allAbove || allBelow ? juce::String() : above[static_cast<size_t>(n)] ? " (above)" : " (below)"));
    // A ring its own line calls a possible note is not asked to be fixed
    // outright: the ear decides first, as on its line.
    juce::StringArray notes;
    for (size_t c : culprits)
        if (left[c].id == IssueId::resonance && mayBeNote(b, left[c].hz))
        {
            const int k = lineOf(c);
            notes.addIfNotAlreadyThere(lowerFirst(k >= 0 ? lines[static_cast<size_t>(k)].title : left[c].title));
        }
    const juce::String fixing = juce::String(titles.size() == 1 ? "it" : "them") + " in the mix buys that loudness back";
    const juce::String leave = "it may be a note of the music (the bass or a drone); if it is, leave it, and the "
                               "loudness with it";
    loud->mixFix = "What costs the headroom: " + named.joinIntoString(" and ")
                   + (allAbove ? " (above)" : allBelow ? " (below)" : "") + ". "
                   + (notes.isEmpty()                               ? "Fixing " + fixing + "."
                      : notes.size() == titles.size()                     ? "Listen first: " + leave + "; if not, fixing "
                                                                                + fixing + "."
                                                                          : "Fixing " + fixing + "; listen to the "
                                                                                + notes.joinIntoString(" and the ")
                                                                                + " first: " + leave + ".");
}

} // namespace lt::guide
