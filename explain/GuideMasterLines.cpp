// Lines for problems the master has and the mix has not: what in the chain
// caused them and the master's fix.

#include "explain/GuideLines.h"

#include "explain/GuideBuild.h"
#include "explain/GuideCredit.h"
#include "explain/GuideKick.h"
#include "explain/GuideText.h"
#include "explain/GuideVerdicts.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lt::guide
{

namespace
{

// A cause the master-only table names without any band: the drum peaks or
// the loudness for a squashed master, a widening for a phase problem.
bool causedNotByBand(const Finding& f, const Problem& m)
{
    switch (m.kind)
    {
    case ProblemKind::squashed: return f.kind == Kind::peaks || f.kind == Kind::loudness;
    case ProblemKind::phase:
    case ProblemKind::sideHeld: return f.kind == Kind::width && f.applied > 100.5f;
    default: return false;
    }
}

// A master move that most likely caused a problem only the master shows.
bool causes(const Finding& f, const Problem& m)
{
    const bool boost = kindIn(f.kind, { Kind::low, Kind::lowmid, Kind::mid, Kind::presence, Kind::top })
                       && f.applied > 0.05f && overlaps(f, m);
    switch (m.kind)
    {
    case ProblemKind::mud:
    case ProblemKind::bassBoom: return boost || (f.kind == Kind::colour && f.applied > 0.4f);
    case ProblemKind::squashed: return boost || f.kind == Kind::peaks || f.kind == Kind::loudness;
    case ProblemKind::phase:
    case ProblemKind::sideHeld: return (f.kind == Kind::width && f.applied > 100.5f) || boost;
    default: return boost;
    }
}

} // namespace

juce::String masterFix(int kind, const Build& b)
{
    const GuideInput& in = b.in;
    static const AllP none = [] {
        AllP p;
        std::fill(std::begin(p.on), std::end(p.on), false);
        return p;
    }();
    const AllP& p = in.params != nullptr ? *in.params : none;
    const EqP& eq = p.eq;
    const bool eqOn = p.on[1], satOn = p.on[4] && p.sa.drive > 0.05f;
    // The master caused it, so the advice is the master's. "Undo" only
    // after a change by hand (a module switched or a value set); without
    // one, what to try names no change that was never made.
    const bool byHand = b.offPlan || std::any_of(b.findings.begin(), b.findings.end(),
                                                 [](const Finding& f) { return f.handSet; });
    const juce::String tryModules = "switch the master's modules off one at a time to hear which one brings it out, "
                                    "and turn that one down or off.";
    const juce::String undo = byHand ? juce::String("Undo the last change you made, or lower the AMOUNT of the moves in "
                                                    "that region.")
                                     : "No single move of the master is named for it: " + tryModules;
    switch (kind)
    {
    case ProblemKind::mud:
    case ProblemKind::bassBoom:
    {
        juce::StringArray moves;
        if (eqOn && (eq.ls_g > 0.05f || (eq.bg[0] > 0.05f && eq.bf[0] < 700.0f)))
            moves.add("the EQ's low move");
        if (satOn)
            moves.add("the saturation's drive");
        if (moves.isEmpty())
            return byHand ? "No move of the master lifts the low end by itself. " + undo
                          : "No move of the master lifts the low end by itself: " + tryModules;
        return "Something in the master added low end: lower the AMOUNT of " + moves.joinIntoString(" or ") + ".";
    }
    case ProblemKind::kickBuried:
    {
        // The limiter is offered only where the check measured it at work.
        const bool limiting = p.on[7] && (in.verify == nullptr || !in.verify->ok || in.verify->limitMax >= 1.0f);
        if (!limiting)
            return undo;
        return juce::String("The kick is being flattened: try LIMITER PRESETS > Keep the transients")
               + (p.on[3] && p.mb.band[0].rat > 1.001f ? ", or less low-end glue in MULTIBAND." : ".");
    }
    case ProblemKind::harsh:
    case ProblemKind::sharpHits:
    {
        const bool presence = eqOn && eq.bg[2] > 0.05f, top = eqOn && eq.hs_g > 0.05f;
        juce::StringArray moves;
        if (presence || top)
            moves.add(juce::String("lower the AMOUNT of the EQ's ")
                      + (presence && top ? "presence or top" : presence ? "presence" : "top") + " move");
        if (p.on[4] && p.sa.tone > 0.05f)
            moves.add("turn the saturation's TONE down");
        if (moves.isEmpty())
            return byHand ? "No move of the master brightens the top by itself. " + undo
                          : "No move of the master brightens the top by itself: " + tryModules;
        if (moves.size() == 1)
            return "Something in the master brightened the top: " + moves[0] + ".";
        const juce::String last = moves[moves.size() - 1];
        moves.remove(moves.size() - 1);
        return "Something in the master brightened the top: " + moves.joinIntoString(", ") + ", or " + last + ".";
    }
    case ProblemKind::squashed:
        return juce::String("The limiter is taking the peaks this music needs: choose a quieter LOUDNESS (1-2 dB)")
               + (in.settings.holdQuality ? "." : " or switch HOLD QUALITY on.");
    case ProblemKind::phase:
    case ProblemKind::sideHeld:
        if (p.on[5] && (std::abs(p.st.wm - 100.0f) > 0.5f || std::abs(p.st.wh - 100.0f) > 0.5f))
            return "Bring STEREO's widths back toward 100 %.";
        return undo;
    case ProblemKind::loudPartsDiffer:
        // No region to lower moves in: the limiting holds the loud parts unequally.
        return "The master's limiting holds the loud parts unequally: choose a quieter LOUDNESS (1-2 dB).";
    default: return undo;
    }
}

void masterProblemLines(Build& b)
{
    if (!b.hasMaster)
        return;
    const Insight* mixInsight = b.in.mixInsight;
    for (const auto& m : b.master.problems)
    {
        if (m.kind == ProblemKind::targetOutOfReach || m.kind == ProblemKind::genre || m.severity < 1)
            continue;
        // The mix's own line speaks for a problem the mix has; one the mix
        // held inside its range is the master's where the master raised it.
        const auto mixHas = std::find_if(b.mix.problems.begin(), b.mix.problems.end(),
                                         [&m](const Problem& p) { return sameProblem(p, m); });
        const bool mixHadInside = mixHas != b.mix.problems.end() && insideOnMix(*mixHas);
        if (mixHas != b.mix.problems.end() && !mixHadInside)
            continue;
        // A mix without a kick has no kick problem, whatever the master's
        // hits read as.
        if (m.kind == ProblemKind::kickBuried && mixHasNoKick(b))
            continue;

        GuideItem line;
        line.state = GuideState::fromMaster;
        line.hz = m.loHz;
        line.hzHi = m.hiHz;
        line.sure = m.sure;
        line.title = m.title;
        line.where = problemWhere(m);
        line.found = (mixHadInside ? "On the master (the mix's figure sat inside the typical range): "
                                   : "On the master (not in the mix): ")
                     + m.evidence;
        line.why = m.why;
        line.mixFix = masterFix(m.kind, b);
        if (m.kind == ProblemKind::kickBuried)
        {
            // Named by measurement: the modules whose switching off gives
            // the hits back by the step.
            const std::vector<int> holders = kickHolders(b);
            line.did = holders.empty() ? juce::String(kKickHeldDownText) + "."
                                       : kickHoldersText(b, holders, true);
            if (!holders.empty())
            {
                line.module = holders.front();
                line.againstModule = mainKickHolder(b, holders);
                line.mixFix = kickHoldersAdvice(b, holders, false);
            }
        }

        // With the plan's credit measured, the cause is the move that moved
        // the band the problem is heard in most the wrong way, by the
        // smallest audible step or more on the loudest part; a boost the
        // table would blame is one only when it did move the band.
        int byCredit = -1;
        const bool measured = b.credit() != nullptr && m.loHz > 0.0f && m.hiHz > m.loHz;
        if (measured)
        {
            const auto w = bandWeights(m.loHz, m.hiHz);
            const float worse = m.high ? 1.0f : -1.0f;
            float most = 0.5f;
            for (size_t i = 0; i < b.findings.size(); ++i)
            {
                const Finding& f = b.findings[i];
                if (f.dropped || f.handSet || !b.isApplied(f) || std::abs(f.applied) < 0.05f)
                    continue;
                const float e = moveEffect(b, f, w, m.loHz, m.hiHz) * worse;
                const bool candidate = bandProblem(m) || causes(f, m);
                if (candidate && e >= most)
                {
                    most = e;
                    byCredit = static_cast<int>(i);
                }
            }
        }
        // A kick's hits against the bass are no band's level: no move's
        // measured effect on the bands speaks for or against them.
        for (size_t i = 0; i < b.findings.size() && m.kind != ProblemKind::kickBuried; ++i)
        {
            const Finding& f = b.findings[i];
            if (measured ? static_cast<int>(i) != byCredit && !causedNotByBand(f, m)
                         : (f.dropped || f.handSet || !b.isApplied(f) || !causes(f, m)))
                continue;
            if (f.dropped || f.handSet || !b.isApplied(f))
                continue;
            const bool loud = f.kind == Kind::loudness;
            line.findingIndex = static_cast<int>(i);
            line.module = f.mod;
            line.againstModule = f.mod;
            line.hasAmount = !loud;
            line.amount = f.amount;
            line.did = "Most likely from " + modName(f.mod) + ": " + f.did + ".";
            if (!loud)
                line.mixFix = "Lower that move's AMOUNT, or leave it if you prefer how it sounds. "
                              + line.mixFix;
            break;
        }

        if (metricOk(m.metric) || regionOutOfPhase(m))
        {
            line.hasRange = true;
            line.hasValues = true;
            line.rangeLo = m.typicalLo;
            line.rangeHi = m.typicalHi;
            line.masterValue = m.measured;
            line.high = m.high;
            line.unit = problemUnit(m);
            if (mixInsight != nullptr && problemFigure(m, *mixInsight, line.mixValue))
            {
                // Flagged on the master only, its figure no more than a step
                // further out than the mix's: the mix sat at the edge, and the
                // master did not cause it.
                if (!masterProblemStands(m, b.mix, mixInsight))
                    continue;
                line.compare = mixToMaster(line.mixValue, line.masterValue, line.unit) + ": the master made it worse.";
                line.madeWorse = true;
            }
            else
                line.mixValue = line.masterValue;
            // Its figure still inside the range FOUND prints: flagged for
            // moments released tracks of the genre have as well, so nothing
            // the master made worse.
            const bool inside = line.rangeLo < line.rangeHi
                                && (m.high ? asShown(line.masterValue, line.unit) <= asShown(line.rangeHi, line.unit)
                                           : asShown(line.masterValue, line.unit) >= asShown(line.rangeLo, line.unit));
            if (inside)
                continue;
        }
        // The whole track rendered with each module off in turn names the one
        // that brought it in, over a guess from the loudest part's bands.
        if (line.madeWorse)
        {
            float without = 0.0f;
            unsigned others = 0;
            const int culprit = wholeTrackCulprit(b, m, line.masterValue, line.unit, without, &others);
            // A kick named on the loudest part keeps its words; the whole
            // track may show other modules pushing it.
            if (culprit >= 0 && m.kind == ProblemKind::kickBuried && line.againstModule >= 0)
                line.alsoAgainst = (others | 1u << culprit) & ~(1u << line.againstModule);
            else if (culprit >= 0)
            {
                line.alsoAgainst = others;
                line.did = wholeTrackCreditText(culprit, without, line.unit, true);
                line.module = culprit;
                line.againstModule = culprit;
                line.creditWhole = true;
                line.findingIndex = -1;
                line.hasAmount = false;
                line.amount = 1.0f;
                line.mixFix = wholeTrackAdvice(b, culprit);
            }
        }
        b.lines.push_back(std::move(line));
    }
}

} // namespace lt::guide
