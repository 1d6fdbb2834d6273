// Lines from the mix's problems heard over time: each problem with what the
// master did to its figure, who did it (by measurement), and what is left
// for the mix.

#include "explain/GuideLines.h"

#include "explain/GuideBuild.h"
#include "explain/GuideCredit.h"
#include "explain/GuideKick.h"
#include "explain/GuideText.h"
#include "explain/GuideVerdicts.h"
#include "solver/SolveStages.h"
#include "text/Quantities.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lt::guide
{

namespace
{

// The Stereo's widths in force reach a problem's band by a third of an octave
// or more: the mids' from the low crossover to the high one, the highs' above
// it (narrowing the highs above 3 kHz does nothing to 500 Hz - 2 kHz).
bool widthReaches(const AllP* params, const Problem& p)
{
    if (params == nullptr || !(p.loHz > 0.0f) || !(p.hiHz > p.loHz))
        return false;
    constexpr float third = 1.26f;
    const StP& st = params->st;
    const bool mids = std::abs(st.wm - 100.0f) >= 0.5f && st.x1 * third <= p.hiHz && st.x2 >= p.loHz * third;
    const bool highs = std::abs(st.wh - 100.0f) >= 0.5f && st.x2 * third <= p.hiHz;
    return mids || highs;
}

// Why no move of this master can ease a problem, empty when one can: the
// kinds whose figure only the mix sets, and the stereo of a region no
// stereo move reaches (a stereo move that does is a move aimed at it).
juce::String cannotEase(const Problem& p, const AllP* params)
{
    switch (p.kind)
    {
    case ProblemKind::squashed:
        return "nothing in the master gives peaks back: the reading moved, the squashing did not";
    case ProblemKind::loudPartsDiffer:
        return "the master levels no part against another: its limiter only holds the louder part down harder";
    case ProblemKind::phase:
    case ProblemKind::sideHeld:
    {
        // The mono filter and the low band's width act under their own
        // frequencies.
        constexpr float third = 1.26f;
        // A figure of the whole image (a wide, weak centre): any width the
        // STEREO narrows reaches it.
        if (params != nullptr && params->on[5] && !(p.hiHz > p.loHz)
            && (params->st.wl < 99.5f || params->st.wm < 99.5f || params->st.wh < 99.5f))
            return {};
        if (params != nullptr && params->on[5] && p.hiHz > p.loHz
            && (widthReaches(params, p) || (params->st.mono > 20.5f && params->st.mono >= p.loHz * third)
                || (std::abs(params->st.wl - 100.0f) >= 0.5f && params->st.x1 >= p.loHz * third)))
            return {};
        return "no move of the master changes the stereo there: the change is a by-product, not a fix";
    }
    default: return {};
    }
}

} // namespace

bool overlaps(const Finding& f, const Problem& p)
{
    if (!(p.loHz > 0.0f) || !(f.hz > 0.0f))
        return false;
    const float upper = f.hzHi > f.hz ? f.hzHi : f.hz * 1.2f;
    return f.hz < p.hiHz && upper > p.loHz;
}

void mixProblemLines(Build& b)
{
    const GuideInput& in = b.in;
    const auto& problems = b.mix.problems;
    const bool loudCapped = b.loudness >= 0 && b.findings[static_cast<size_t>(b.loudness)].capped;

    for (size_t n = 0; n < problems.size(); ++n)
    {
        const Problem& p = problems[n];
        if (p.kind == ProblemKind::targetOutOfReach && loudCapped)
            continue;
        if (insideOnMix(p))
            continue;

        GuideItem line;
        line.problemIndex = static_cast<int>(n);
        line.hz = p.loHz;
        line.hzHi = p.hiHz;
        if (!p.spans.empty())
            line.time = p.spans.front().start;
        line.sure = p.sure;
        line.title = p.title;
        line.where = problemWhere(p);
        line.found = p.evidence;
        line.why = p.why;
        line.mixFix = p.fix;

        if (p.kind == ProblemKind::genre)
        {
            line.state = GuideState::available;
            line.mixFix = {};
            line.canApply = p.canFix;
            line.applyLabel = p.action;
            line.compare = p.moduleLine;
            b.problemLine[n] = static_cast<int>(b.lines.size());
            b.lines.push_back(std::move(line));
            continue;
        }

        const bool fixHere = in.fixApplied && p.kind == in.fixKind
                             && (p.kind != ProblemKind::sharpHits || p.row == in.fixRow);

        // The master's moves on the problem's band. For a band that is too
        // loud (mud, booms, harshness, sharp hits) an EQ boost there works
        // against the problem: it is named apart, never as a fix.
        const bool tooLoud = p.kind == ProblemKind::mud || p.kind == ProblemKind::bassBoom
                             || p.kind == ProblemKind::harsh || p.kind == ProblemKind::sharpHits;
        juce::StringArray moves, against;
        int movesModule = -1;
        int againstModule = -1;
        bool creditWhole = false;
        unsigned alsoAgainst = 0; // other modules measured pushing it by the step
        float againstMost = 0.0f;
        // With the plan's credit measured, a problem heard in a band is
        // credited to the moves that moved that band's level by the smallest
        // audible step on the loudest part: toward easing it, or against it.
        const bool byCredit = b.credit() != nullptr && bandProblem(p);
        if (byCredit)
        {
            const auto w = bandWeights(p.loHz, p.hiHz);
            const float ease = p.high ? -1.0f : 1.0f;
            for (const auto& f : b.findings)
            {
                if (f.dropped || !b.isApplied(f) || !(std::abs(f.applied) >= 0.05f) || f.did.startsWith("Left alone"))
                    continue;
                const float e = moveEffect(b, f, w, p.loHz, p.hiHz);
                if (!canBeNamed(b, f.mod, p.loHz, p.hiHz, e))
                    continue;
                // The Limiter's change of a band is its limiting's, whatever
                // its GAIN: a gain moves every band alike.
                if (e * ease <= -0.5f && std::abs(e) > againstMost)
                {
                    againstMost = std::abs(e);
                    againstModule = f.mod;
                }
                if (e * ease <= -0.5f)
                    against.add(modName(f.mod) + ": "
                                + (f.kind == Kind::loudness ? juce::String("its limiting") : moveOf(b, f)) + " ("
                                + (e > 0.0f ? "lifts" : "lowers") + " this band by "
                                + fixed(std::abs(e), 1) + " dB on the loudest part)");
                else if (e * ease >= 0.5f && !kindIn(f.kind, { Kind::colour, Kind::peaks, Kind::loudness }))
                {
                    if (moves.isEmpty())
                        movesModule = f.mod;
                    moves.add(modName(f.mod) + ": " + f.did);
                }
            }
        }
        // The Sculptor cutting a band for another problem's fix cuts this
        // one's there too: its work on the hits it holds down is aimed at them,
        // though the band's average level hardly shows it. A masked lead's
        // band is the same: the cut holds down the moments the rest piles up
        // over the lead.
        const bool leadOverRest = p.kind == ProblemKind::leadMasked;
        if (!fixHere && in.fixApplied && (tooLoud || leadOverRest) && in.params != nullptr && in.params->on[2]
            && in.params->sc.mode == 1
            && in.params->sc.lo < p.hiHz && in.params->sc.hi > p.loHz && p.hiHz > p.loHz)
            for (const auto& other : problems)
                if (other.kind == in.fixKind && (other.kind != ProblemKind::sharpHits || other.row == in.fixRow)
                    && &other != &p)
                {
                    if (moves.isEmpty())
                        movesModule = 2;
                    moves.add("SCULPTOR: its cut at " + hzRangeText(in.params->sc.lo, in.params->sc.hi)
                              + ", set for " + other.title + ", reaches this band");
                    break;
                }
        // A buried kick is no band's level: with the credit measured, only the
        // glue, which holds kick and bass against each other, is aimed at it.
        const bool kickByCredit = b.credit() != nullptr && p.kind == ProblemKind::kickBuried;
        for (const auto& f : b.findings)
        {
            if (byCredit)
                break;
            if (kickByCredit && f.kind != Kind::glue)
                continue;
            if (f.dropped || !b.isApplied(f) || !(std::abs(f.applied) >= 0.05f) || f.did.startsWith("Left alone")
                || kindIn(f.kind, { Kind::colour, Kind::peaks, Kind::loudness }))
                continue;
            bool take = false;
            if (p.kind >= ProblemKind::mud && p.kind <= ProblemKind::sharpHits)
                take = (kindIn(f.kind, { Kind::low, Kind::lowmid, Kind::mid, Kind::presence, Kind::top, Kind::ring,
                                         Kind::harsh })
                        && overlaps(f, p))
                       || (p.kind == ProblemKind::kickBuried && f.kind == Kind::glue);
            else
                take = f.kind == Kind::width && (p.kind == ProblemKind::phase || p.kind == ProblemKind::sideHeld)
                       && widthReaches(b.in.params, p);
            if (!take)
                continue;
            if (tooLoud && f.applied > 0.05f
                && kindIn(f.kind, { Kind::low, Kind::lowmid, Kind::mid, Kind::presence, Kind::top }))
            {
                against.add(modName(f.mod) + ": " + f.did);
                continue;
            }
            if (moves.isEmpty())
                movesModule = f.mod;
            moves.add(modName(f.mod) + ": " + f.did);
        }

        // The finding's line the problem joins: the last cut of the linked kind
        // that has a line and no problem yet.
        int link = -1;
        const Kind linkKind = p.kind == ProblemKind::mud        ? Kind::lowmid
                              : p.kind == ProblemKind::bassBoom ? Kind::low
                              : p.kind == ProblemKind::harsh    ? Kind::presence
                                                                : Kind::loudness;
        if (linkKind != Kind::loudness)
            for (size_t i = 0; i < b.findings.size(); ++i)
            {
                const Finding& f = b.findings[i];
                const int l = b.findingLine[i];
                if (f.kind == linkKind && l >= 0 && f.applied < -0.05f && b.isApplied(f)
                    && b.lines[static_cast<size_t>(l)].problemIndex == -1)
                    link = l;
            }
        // A region out of phase where the master narrowed the stereo is the
        // width line's: narrowing lowers the side, not what cancels in mono,
        // so the width is not fixed while the master still shows it.
        const bool phaseOfWidth = regionOutOfPhase(p);
        if (phaseOfWidth)
            for (size_t i = 0; i < b.findings.size(); ++i)
            {
                const Finding& f = b.findings[i];
                const int l = b.findingLine[i];
                if (f.kind == Kind::width && l >= 0 && f.applied < 99.5f && b.isApplied(f) && f.hzHi > f.hz
                    && p.hiHz > p.loHz && std::min(f.hzHi, p.hiHz) > std::max(f.hz, p.loHz)
                    && b.lines[static_cast<size_t>(l)].problemIndex == -1)
                    link = l;
            }

        // The Sculptor does one job at a time: while it holds another
        // problem's fix, it is not offered for this one.
        const bool sculptorBusy = in.fixApplied && !fixHere;
        const juce::String sculptorDid =
            juce::String("SCULPTOR") + (in.fixAuto ? " (set by Lumentrace)" : "") + ": " + p.moduleLine
            + (in.fixTurned.isNotEmpty() ? " Its " + in.fixTurned + "." : juce::String());
        // The assistant's own fix for this problem, switched off by the solve
        // where it worked against another figure: the line says so.
        const bool fixTakenOut = !in.fixApplied && in.fixAuto && in.fixTurned.startsWith("switched off")
                                 && p.kind == in.fixKind && (p.kind != ProblemKind::sharpHits || p.row == in.fixRow);
        if (fixHere)
        {
            line.did = sculptorDid;
            line.module = 2;
            line.fixAuto = in.fixAuto;
            line.canTakeOut = true;
        }
        else if (!moves.isEmpty())
        {
            line.did = clauses(moves);
            line.module = movesModule;
        }
        else
            line.module = p.canFix && !sculptorBusy ? 2 : -1;
        if (fixTakenOut && !fixHere)
            line.did = withSentence(line.did, "SCULPTOR (set by Lumentrace): " + in.fixTurned + ".");

        line.canApply = !fixHere && p.canFix && !sculptorBusy;
        line.applyLabel = p.action;
        line.toDo = line.canApply ? p.moduleLine : juce::String();

        if (metricOk(p.metric) || regionOutOfPhase(p))
        {
            line.hasRange = true;
            line.rangeLo = p.typicalLo;
            line.rangeHi = p.typicalHi;
            line.mixValue = p.measured;
            line.high = p.high;
            line.unit = problemUnit(p);
            if (b.hasMaster && problemFigure(p, *b.in.masterInsight, line.masterValue))
                line.hasValues = true;
        }

        const bool aimed = fixHere || !moves.isEmpty();
        // Figures no move of this master can ease: a squashed part (nothing
        // gives peaks back), loud parts at different levels (one setting for
        // the whole track; the limiter only holds the louder part down
        // harder), and the stereo of a region no stereo move reaches (side
        // against centre and correlation stay as the mix has them). Such a
        // figure that moved toward the range moved as a by-product: no credit,
        // and the line stays the mix's.
        const juce::String noEase = aimed ? juce::String() : cannotEase(p, in.params);
        bool madeWorseHere = false; // the master moved its figure the wrong way by the step, left outside
        if (b.hasMaster)
        {
            const Problem* match = nullptr;
            for (const auto& m : b.master.problems)
                if (sameProblem(m, p))
                {
                    match = &m;
                    break;
                }
            // The figures decide as they do on every line: a move of the
            // smallest step toward the range is one, the same the wrong way
            // made it worse, and a problem the master no longer flags is
            // fixed only when its figure came in by the step, or all the way
            // from less than a step past its edge (one flagged for its
            // moments alone, its figure not past the edge, by no move the
            // wrong way).
            // Judged as the figures are printed: the step a reader sees.
            const float step = stepOf(line.unit);
            const float shownMix = asShown(p.measured, line.unit), shownMaster = asShown(line.masterValue, line.unit);
            const float gain = !line.hasValues ? 0.0f
                               : line.high     ? shownMix - shownMaster
                                               : shownMaster - shownMix;
            const float pastEdge = std::max(line.high ? p.measured - p.edge : p.edge - p.measured, 0.0f);
            // The master's figure inside the range the line prints (FOUND
            // quotes it) on the side the problem is about: then the figure
            // shows nothing made worse, and a problem the master still flags
            // is flagged for its moments, which the words say.
            const bool masterIn = line.hasValues && line.hasRange && line.rangeLo < line.rangeHi
                                  && (line.high ? asShown(line.masterValue, line.unit) <= asShown(line.rangeHi, line.unit)
                                                : asShown(line.masterValue, line.unit) >= asShown(line.rangeLo, line.unit));
            const bool better = line.hasValues && gain >= step - 1e-3f && noEase.isEmpty();
            const bool worse = line.hasValues && gain <= -(step - 1e-3f) && !masterIn;
            const bool cleared =
                noEase.isEmpty() && (!line.hasValues || gain >= std::min(step, pastEdge) - 1e-3f);
            // Gone from the master's report with its figure still outside the
            // range the line prints: nearer at best, never fixed.
            const bool stillOutside = line.hasValues && line.hasRange && line.rangeLo < line.rangeHi && !masterIn;
            // Eased: shown less often or less strongly on the master.
            const bool eased = match != nullptr && match->severity < p.severity && noEase.isEmpty();
            const int mixState = line.canApply ? GuideState::available : GuideState::yourMix;
            if (worse)
            {
                // Moved the wrong way by the step and left outside: the mix
                // had it, and the master made it worse. It stays the mix's to
                // do; the words say what the master did to it.
                line.state = mixState;
                madeWorseHere = true;
            }
            else if (match != nullptr)
            {
                // Without figures on both, a problem shown less often or less
                // strongly has nothing to say otherwise.
                const bool eases = eased && (better || !line.hasValues);
                line.state = eases || (aimed && better) ? GuideState::partly : mixState;
                if (eases && !aimed)
                    line.did = "Nothing aimed at it directly: the master's overall balance and level eased it.";
            }
            else if (!cleared)
                line.state = mixState; // gone from the master's report, but its figure does not show it gone
            else if (stillOutside)
                line.state = better ? GuideState::partly : mixState; // nearer, not inside
            else
            {
                line.state = GuideState::fixed;
                if (!aimed)
                    line.did = "Nothing aimed at it directly: the master's overall balance and level brought it inside "
                               "the line.";
            }
            // A kick buried further: no one move is measured against it (the
            // glue the table would name does not show in the figure), so none
            // is named as the cause or as aimed at it.
            if (madeWorseHere && p.kind == ProblemKind::kickBuried)
            {
                // Named by measurement: a module whose switching off gives
                // the hits back by the step works against it.
                const std::vector<int> holders = kickHolders(b);
                againstModule = holders.empty() ? -1 : mainKickHolder(b, holders);
                // Measured with the module switched off as a whole: every
                // move of it shares the blame, whatever band it is in.
                creditWhole = againstModule >= 0;
                for (int h : holders)
                    if (h != againstModule && h >= 0 && h < kNumModules)
                        alsoAgainst |= 1u << h;
                const juce::String held =
                    holders.empty() ? juce::String() : kickHoldersText(b, holders, false);
                line.did = fixHere ? withSentence(sculptorDid,
                                                  held.isNotEmpty()
                                                      ? held
                                                      : kKickHeldDownText + juce::String(" more than the KICK "
                                                                                         "focus lifts them."))
                           : held.isNotEmpty() ? held
                                               : juce::String(kKickHeldDownText) + ".";
                if (!fixHere)
                    line.module = p.canFix && !sculptorBusy ? 2 : -1;
                if (!holders.empty())
                    line.mixFix = withSentence(line.mixFix, kickHoldersAdvice(b, holders, true));
            }
            // Where nothing measured on the loudest part names a module, the
            // whole track rendered with each module off in turn may.
            if (madeWorseHere && againstModule < 0 && line.hasValues)
            {
                float without = 0.0f;
                const int culprit = wholeTrackCulprit(b, p, line.masterValue, line.unit, without);
                if (culprit >= 0)
                {
                    againstModule = culprit;
                    creditWhole = true;
                    const juce::String text = wholeTrackCreditText(culprit, without, line.unit, false);
                    if (p.kind == ProblemKind::kickBuried)
                        line.did = fixHere ? withSentence(sculptorDid, text) : text;
                    else
                        line.did = withSentence(line.did, text);
                    line.mixFix = withSentence(line.mixFix, wholeTrackAdvice(b, culprit));
                }
            }
            // Every module the whole track shows pushing the figure by the
            // step, beside the one the line names.
            if (madeWorseHere && line.hasValues)
            {
                float without = 0.0f;
                unsigned others = 0;
                const int culprit = wholeTrackCulprit(b, p, line.masterValue, line.unit, without, &others);
                if (culprit >= 0)
                    alsoAgainst |= (others | 1u << culprit) & ~(againstModule >= 0 ? 1u << againstModule : 0u);
            }
            juce::String cmp;
            if (line.hasValues)
                cmp = mixToMaster(p.measured, line.masterValue, line.unit) + "; ";
            const bool wrongWay = line.hasValues && gain <= -(step - 1e-3f);
            // Where the figure stands against the limit the line prints: a
            // check that no longer flags the problem is no sign it is gone.
            const juce::String limit = line.hasValues && line.hasRange && line.rangeLo < line.rangeHi
                                           ? guideNumber(line.high ? line.rangeHi : line.rangeLo, line.unit)
                                           : juce::String();
            const juce::String stillPast = limit.isEmpty() ? juce::String()
                                           : masterIn      ? " (to just inside its limit of " + limit + ")"
                                                           : " and stays past its limit of " + limit;
            const bool movedByItself = noEase.isNotEmpty() && (!line.hasValues || gain >= step - 1e-3f);
            cmp += movedByItself
                       ? (match == nullptr ? "the master no longer flags it, but " + noEase + "; the mix still has it."
                                           : juce::String(masterIn ? "its figure sits inside the range, but the "
                                                                     "master still flags it at times; "
                                                                   : "the master still shows it; ")
                                                 + noEase + ".")
                   : match == nullptr ? (worse      ? "the master no longer flags it, but the master made it worse."
                                       : !cleared && wrongWay
                                           ? "the master no longer flags it, though its figure moved further toward "
                                             "the problem (it stays inside the range)."
                                       : !cleared && line.hasValues && gain < 0.0f
                                           ? "its figure moved a little further out" + stillPast
                                                 + ", so the mix still has it."
                                       : !cleared ? "its figure barely moved" + stillPast + ", so the mix still has it."
                                       : stillOutside
                                           ? "the master no longer flags it, but its figure is still outside the range."
                                           : "the master no longer shows it.")
                   : worse    ? "the master still shows it, and the master made it worse."
                   : masterIn ? (eased ? "its figure sits inside the range, but the master still flags it at times, "
                                         "less often or less strongly."
                                       : "its figure sits inside the range, but the master still flags it at times.")
                   : eased    ? "the master still shows it, less often or less strongly."
                              : "the master still shows it.";
            line.compare = cmp;
        }
        else if (in.masterPending)
            line.state = GuideState::checking;
        else if (!fixHere)
            line.state = line.canApply ? GuideState::available : GuideState::yourMix;
        else
        {
            line.state = GuideState::fixed;
            line.compare = in.heardMix
                               ? "Not measured on the master yet: play the track again with LISTEN to check it."
                               : "Not measured on the master yet: open the mix again to check it on the whole track.";
        }

        const juce::String againstText =
            against.isEmpty() ? juce::String()
            : byCredit        ? "Works against it: " + against.joinIntoString("; ") + "."
                              : "Works against it: " + against.joinIntoString("; ")
                                    + (against.size() == 1 ? " (a boost in this band" : " (boosts in this band")
                                    + ", set for the track's long-term balance).";
        // A line its own figures show fixed takes no problem the master still
        // shows: it would be marked PARTLY beside a master inside its range.
        // The problem keeps a line of its own.
        if (link >= 0 && b.lines[static_cast<size_t>(link)].state == GuideState::fixed
            && masterInside(b.lines[static_cast<size_t>(link)]) && line.state != GuideState::fixed
            && line.state != GuideState::checking && !phaseOfWidth)
            link = -1;
        line.madeWorse = madeWorseHere;
        line.againstModule = madeWorseHere ? againstModule : -1;
        line.creditWhole = madeWorseHere && creditWhole;
        line.alsoAgainst = madeWorseHere ? alsoAgainst : 0u;
        if (link < 0)
        {
            line.did = withSentence(line.did, againstText);
            b.problemLine[n] = static_cast<int>(b.lines.size());
            b.lines.push_back(std::move(line));
            continue;
        }

        GuideItem& L = b.lines[static_cast<size_t>(link)];
        L.problemIndex = static_cast<int>(n);
        L.found += " Over time: " + p.evidence;
        // The EQ's cut at another band than the one the mud is worst in over
        // time: the line says why, and whether the bell reaches it.
        if (p.kind == ProblemKind::mud && p.worstHz > 0.0f && in.params != nullptr && in.params->on[1]
            && in.params->eq.bg[0] < -0.05f && in.params->eq.bf[0] > 0.0f)
        {
            const float cutHz = in.params->eq.bf[0];
            const float octaves = std::abs(std::log2(cutHz / p.worstHz));
            if (octaves > 1.0f / 6.0f + 1e-3f)
                L.found += " The EQ's cut sits at " + formatHz(cutHz)
                           + ", where the whole track stands furthest above the typical balance; "
                           + (octaves <= 1.0f ? "its broad bell reaches " + formatHz(p.worstHz)
                                                    + ", where the mud is worst over time, as well."
                                              : "the mud over time is worst around " + formatHz(p.worstHz)
                                                    + ", beyond that bell's reach: cut there in the mix.");
        }
        if (p.where.isNotEmpty())
            L.where = L.where.isEmpty() ? p.where : p.where + dot() + L.where;
        if (fixHere)
        {
            L.did = withClause(L.did, sculptorDid);
            L.fixAuto = in.fixAuto;
            L.undoSculptor = true;
        }
        L.did = withSentence(L.did, againstText);
        L.canApply = line.canApply;
        L.applyLabel = line.applyLabel;
        L.toDo = line.toDo;
        if (L.mixFix.isEmpty())
            L.mixFix = p.fix;
        L.sure = p.sure;
        if (line.compare.isNotEmpty())
            L.compare = L.compare.isNotEmpty() ? withClause(L.compare, "over time: " + line.compare) : line.compare;
        if (L.time < 0.0f)
            L.time = line.time;
        int s = line.state;
        if (s == GuideState::yourMix || s == GuideState::available)
            s = GuideState::partly;
        // Worse over time: the line's words say the master made it worse; the
        // line keeps its finding, whose status is never the master's own.
        if (madeWorseHere)
        {
            s = GuideState::yourMix;
            L.madeWorse = true;
            if (L.againstModule < 0)
            {
                L.againstModule = againstModule;
                L.creditWhole = creditWhole;
            }
            L.alsoAgainst |= alsoAgainst;
            if (againstModule >= 0 && againstModule != L.againstModule)
                L.alsoAgainst |= 1u << againstModule;
        }
        if (L.state != GuideState::yourMix && mergeRank(s) > mergeRank(L.state))
            L.state = s;
        b.problemLine[n] = link;
    }
}

} // namespace lt::guide
