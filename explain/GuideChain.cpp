// The chain in force: the findings as the chain that plays has them (moves of
// switched-off modules not applied, hand-set moves as they stand, figures
// from the master checked again), and the finding lines made to follow it.

#include "explain/GuideChain.h"

#include "explain/GuideBuild.h"
#include "explain/GuideLines.h"
#include "explain/GuideText.h"
#include "explain/GuideVerdicts.h"
#include "solver/Recheck.h"
#include "solver/SolveStages.h"
#include "text/Quantities.h"

#include <cmath>
#include <limits>
#include <vector>

namespace lt::guide
{

namespace
{

bool isModuleParam(const juce::String& id)
{
    if (id == "li_gain")
        return false; // the assistant's own: it follows every GAIN it writes
    for (const char* code : kModCode)
        if (id.startsWith(juce::String(code) + "_"))
            return true;
    return false;
}

// "Low Gain +2.0 dB → +1.0 dB" for each of f's parameters set away from the plan.
juce::StringArray handChanges(const Finding& f, const ParamMap& plan, const ParamMap& now)
{
    juce::StringArray out;
    for (const auto& id : f.params)
    {
        const ParamSpec* spec = findSpec(id.toRawUTF8());
        const auto planned = plan.find(id);
        const auto current = now.find(id);
        if (spec == nullptr || planned == plan.end() || current == now.end()
            || !changedFrom(spec->id, current->second, planned->second))
            continue;
        juce::String name = spec->name;
        const int space = name.indexOfChar(' ');
        if (space > 0 && f.mod >= 0 && f.mod < kNumModules && name.substring(0, space).equalsIgnoreCase(kModName[f.mod]))
            name = name.substring(space + 1);
        out.add(name + " " + formatValue(*spec, planned->second) + arrow() + formatValue(*spec, current->second));
    }
    return out;
}

// The text with its first letter in lower case, unless its first word is a
// name in capitals ("SCULPTOR in CUT mode", "GAIN +2.0 dB").
juce::String lowerWord(const juce::String& s)
{
    return s.length() > 1 && juce::CharacterFunctions::isUpperCase(s[1]) ? s : lowerFirst(s);
}

// A finding's figures as checked again on the whole mix and the whole master:
// the mix's is what a reason measures, so no line calls them the loudest part's.
void takeWholeTrack(Finding& f, const Recheck& r)
{
    f.before = r.before;
    f.measured = r.before;
    f.after = r.after;
    f.loudestPart = false;
    f.rangeLo = r.rangeLo;
    f.rangeHi = r.rangeHi;
}

} // namespace

bool landingOfAnotherChain(const Build& b)
{
    return b.in.landingVerified ? b.in.verify != nullptr && !b.in.verifyInForce : b.offPlan;
}

InForce chainInForce(const GuideInput& in, const std::vector<Finding>& findings, const Analysis* analysis)
{
    InForce c;
    c.findings = findings;
    c.applied.assign(findings.size(), true);
    c.ringAfter.assign(findings.size(), std::numeric_limits<float>::quiet_NaN());
    c.ringBefore.assign(findings.size(), std::numeric_limits<float>::quiet_NaN());
    c.ringLeast.assign(findings.size(), false);
    if (in.params == nullptr)
        return c;
    for (size_t i = 0; i < findings.size(); ++i)
    {
        const int mod = findings[i].mod;
        c.applied[i] = mod < 0 || mod >= kNumModules || in.params->on[mod];
    }

    // The whole master checked as it plays: a finding is then measured on the
    // whole track, mix and master, as its reason measures the mix, so its
    // line quotes one span throughout and its status follows that span. A
    // ring is told in words, the check's detector measuring otherwise than
    // the solve did.
    const bool wholeMaster = in.verify != nullptr && in.verifyInForce && !in.masterPending && analysis != nullptr
                             && in.verify->analysis.valid;
    const auto wholeTrack = [&](size_t i) {
        Finding& f = c.findings[i];
        if (!wholeMaster || f.kind == Kind::loudness || !(f.hasBefore && f.hasAfter))
            return;
        const Recheck r = recheckFinding(f, *analysis, in.verify->analysis, in.settings);
        if (!r.ok)
            return;
        if (f.kind != Kind::ring)
            takeWholeTrack(f, r);
        else
        {
            c.ringAfter[i] = r.ringGone ? -1.0f : r.after;
            c.ringBefore[i] = r.before;
            c.ringLeast[i] = r.ringLeast;
        }
    };
    const bool havePlan = in.planValues != nullptr && !in.planValues->empty();
    if (!havePlan)
    {
        for (size_t i = 0; i < c.findings.size(); ++i)
            wholeTrack(i);
        return c;
    }
    const ParamMap now = captureParams(*in.params);
    for (const auto& [id, planned] : *in.planValues)
    {
        const auto current = now.find(id);
        if (current != now.end() && isModuleParam(id) && changedFrom(id.toRawUTF8(), current->second, planned))
        {
            c.offPlan = true;
            break;
        }
    }
    c.rechecked = c.offPlan && in.verify != nullptr && in.verifyInForce && !in.masterPending && analysis != nullptr
                  && in.verify->analysis.valid;

    for (size_t i = 0; i < c.findings.size(); ++i)
    {
        Finding& f = c.findings[i];
        if (f.handSet)
        {
            const juce::StringArray changes = handChanges(f, *in.planValues, now);
            if (!changes.isEmpty())
                f.did = "set by you: " + changes.joinIntoString("; ");
        }
        if (f.kind == Kind::loudness || !(f.hasBefore && f.hasAfter))
            continue;
        if (!c.offPlan)
        {
            wholeTrack(i);
            continue;
        }
        const Recheck r = c.rechecked ? recheckFinding(f, *analysis, in.verify->analysis, in.settings) : Recheck {};
        if (!r.ok || f.kind == Kind::ring)
        {
            // No figure of the chain that plays yet; a ring's check is told in
            // words, its detector measuring otherwise than the solve did.
            f.hasAfter = false;
            if (r.ok)
            {
                c.ringAfter[i] = r.ringGone ? -1.0f : r.after;
                c.ringBefore[i] = r.before;
                c.ringLeast[i] = r.ringLeast;
            }
            continue;
        }
        takeWholeTrack(f, r);
    }
    return c;
}

void followChain(Build& b, const std::vector<Finding>& solved)
{
    const juce::String checking = "Being checked again on the whole track, as it plays now.";
    const juce::String unchecked =
        "Not measured since the chain changed: open the mix again to check it on the whole track.";
    for (auto& line : b.lines)
    {
        const int i = line.findingIndex;
        if (i < 0 || i >= static_cast<int>(b.findings.size()))
            continue;
        const Finding& f = b.findings[static_cast<size_t>(i)];
        const bool loud = f.kind == Kind::loudness;
        const bool styleMove = loud || kindIn(f.kind, { Kind::glue, Kind::colour, Kind::peaks }) || styleHighPass(f);
        const bool leftAlone = !loud && f.amount < 0.01f;
        const juce::String mod = f.mod >= 0 && f.mod < kNumModules ? juce::String(kModName[f.mod]) : "MASTER";
        const float ring = b.ringAfter[static_cast<size_t>(i)];
        if (!std::isnan(ring))
        {
            line.hasValues = false;
            const bool least = b.ringLeast[static_cast<size_t>(i)];
            // One verdict: a ring the check no longer picks out that the cut
            // playing on it is too shallow to take under the line is still
            // there, its height what the cut's full depth leaves of the mix's.
            const float mixRing = b.ringBefore[static_cast<size_t>(i)];
            line.compare = ring < 0.0f ? juce::String("Checked again on the whole track: the master shows no ring here.")
                           : least
                               ? "Checked again on the whole track: the ring is still there, though the master's check "
                                 "no longer picks it out: "
                                     + (f.applied < -0.05f
                                            ? "a cut of at most " + fixed(-f.applied, 1) + " dB takes its "
                                                  + guideNumber(mixRing, "dB") + " on the mix no lower than "
                                                  + guideNumber(ring, "dB") + " over its surroundings"
                                            : "nothing in the master cuts it, so it stands " + guideNumber(ring, "dB")
                                                  + " over its surroundings, as on the mix")
                                     + " (a ring starts at 7 dB)."
                               : "Checked again on the whole track: the master still rings here, "
                                     + guideNumber(ring, "dB") + " over its surroundings (a ring starts at 7 dB).";
        }

        // A ring left alone as a possible note is judged by the check as
        // every ring, whether the Repair plays or not.
        const bool noteRingChecked = f.kind == Kind::ring && f.did.startsWith("Left alone") && !leftAlone
                                     && !f.dropped && !std::isnan(ring);
        if (!b.applied[static_cast<size_t>(i)] && !noteRingChecked)
        {
            // Not applied either way: the line already says why (a clipper
            // the solve left out for a mix it turns down says it itself; a
            // ring left alone as a possible note has no cut to apply).
            if (f.dropped || leftAlone || f.did == kClipperIdle || (f.kind == Kind::ring && f.did.startsWith("Left alone")))
                continue;
            line.state = styleMove ? GuideState::note : GuideState::available;
            line.did = loud ? mod + ": switched off, so nothing sets the loudness or holds the true peaks"
                            : mod + ": switched off, so this is not applied";
            line.toDo = loud ? juce::String() : mod + ": " + solved[static_cast<size_t>(i)].did;
            line.canTakeOut = false;
            line.hasAmount = false; // its AMOUNT acts on nothing that plays
            if (!f.hasAfter && !loud && std::isnan(ring))
                line.compare = b.in.masterPending ? checking : juce::String();
            continue;
        }
        if (loud && landingOfAnotherChain(b))
        {
            // Its figures are the landing of the chain before a change:
            // marked so, and none shown as the master's until the check.
            line.hasValues = false;
            line.state = b.in.masterPending ? GuideState::checking : GuideState::note;
            line.did = mod + ": " + beforeWords(b.in) + ", " + lowerFirst(f.did);
            line.compare = b.in.masterPending ? checking : unchecked;
            continue;
        }
        // A ring's cut taken out is judged by the check as well: a master
        // that shows no ring there is no ring left for the mix.
        if (styleMove || (f.dropped && std::isnan(ring)) || leftAlone)
            continue;
        if (!std::isnan(ring))
        {
            // Judged by the step as every line, both figures from the same
            // detector on the whole track; a ring the master's check no
            // longer finds stands under the 6 dB the detection starts at.
            const float mixRing = b.ringBefore[static_cast<size_t>(i)];
            const float masterRing = ring < 0.0f ? 6.0f : ring;
            line.state = std::isnan(mixRing)
                             ? (asShown(masterRing, "dB") <= kRingRangeHiDb ? GuideState::fixed : GuideState::yourMix)
                             : stateOf(verdictOf(mixRing, masterRing, 0.0f, kRingRangeHiDb, "dB", true));
            continue;
        }
        if (!b.offPlan)
            continue;
        if (!f.hasAfter && (f.hasBefore || solved[static_cast<size_t>(i)].hasAfter))
        {
            // Solved with figures that describe another chain: none shown until the check.
            line.hasValues = false;
            line.state = b.in.masterPending ? GuideState::checking : GuideState::note;
            line.compare = b.in.masterPending ? checking : unchecked;
        }
    }
}

juce::String beforeWords(const GuideInput& in)
{
    return in.selfChange ? "before the halving" : "before your change";
}

void planBeforeTheChange(Build& b)
{
    if (!b.in.masterOnItsWay)
        return;
    const juce::String before = beforeWords(b.in);
    for (auto& line : b.lines)
    {
        const int i = line.findingIndex;
        if (i < 0 || i >= static_cast<int>(b.findings.size()))
            continue;
        const Finding& f = b.findings[static_cast<size_t>(i)];
        // The loudness line says it itself; a move whose module is off says
        // what the chain in force does.
        if (f.kind == Kind::loudness || !b.applied[static_cast<size_t>(i)] || line.did.isEmpty())
            continue;
        const juce::String mod = f.mod >= 0 && f.mod < kNumModules ? juce::String(kModName[f.mod]) : "MASTER";
        line.did = line.did.startsWith(mod + ": ")
                       ? mod + ": " + before + ", " + lowerWord(line.did.substring(mod.length() + 2))
                       : upperFirst(before) + ": " + line.did;
        if (line.state == GuideState::fixed || line.state == GuideState::partly)
            line.state = GuideState::checking;
        if (line.hasValues)
        {
            line.hasValues = false;
            line.compare = upperFirst(before) + ": " + lowerWord(line.compare);
        }
    }
}

} // namespace lt::guide
