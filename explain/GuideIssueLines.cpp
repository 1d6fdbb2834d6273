// Lines from the whole-mix diagnosis: each issue joined with the lines of
// the same band, its figures on the mix and the master, and the checks not
// judged.

#include "explain/GuideLines.h"

#include "analysis/Genres.h"
#include "analysis/LowEnd.h"
#include "explain/GuideAdvice.h"
#include "explain/GuideBuild.h"
#include "explain/GuideCredit.h"
#include "explain/GuideKick.h"
#include "explain/GuideText.h"
#include "explain/GuideVerdicts.h"
#include "explain/Words.h"
#include "solver/SolveStages.h"
#include "text/Quantities.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lt::guide
{

namespace
{

struct IssueLink
{
    Kind kind;       // Kind::loudness with none = false below means no finding
    bool byFinding;
    int problemKind; // -1 none
};

IssueLink linkOf(IssueId id)
{
    switch (id)
    {
    case IssueId::tooMuchSub:
    case IssueId::thinLowEnd: return { Kind::low, true, -1 };
    case IssueId::tooMuchBass: return { Kind::low, true, ProblemKind::bassBoom };
    case IssueId::muddyKick:
    case IssueId::kickBassBlock: return { Kind::low, false, ProblemKind::kickBuried };
    case IssueId::lowMidBuildUp: return { Kind::lowmid, true, ProblemKind::mud };
    case IssueId::weakMid: return { Kind::mid, true, -1 };
    case IssueId::harsh: return { Kind::presence, true, ProblemKind::harsh };
    case IssueId::dull:
    case IssueId::tooBright: return { Kind::top, true, -1 };
    case IssueId::resonance:
    case IssueId::manyResonances: return { Kind::ring, true, -1 };
    case IssueId::stereoBass: return { Kind::stereobass, true, -1 };
    case IssueId::monoLoss: return { Kind::width, true, ProblemKind::phase };
    case IssueId::loudnessHeldBack: return { Kind::loudness, true, -1 };
    // The high-pass takes a DC offset out: the issue joins its line.
    case IssueId::dcOffset: return { Kind::subsonic, true, -1 };
    default: return { Kind::loudness, false, -1 };
    }
}

// A finding points the other way from the issue: its move goes against what
// the issue asks (a boost of a region that is too loud, a cut of one that is
// too quiet), or, with no move left, its measurement says the opposite (the
// same direction that titles its line).
bool pointsAgainst(const Finding& f, IssueId id)
{
    const int dir = issueDirection(id);
    const float v = direction(f);
    return (dir > 0 && v < 0.0f) || (dir < 0 && v > 0.0f);
}

// An issue joins a line only where its band and the line's meet: they
// overlap by at least a third of the narrower of the two (in octaves), so an
// issue about one band never joins a line about another, whose advice would
// then name the wrong place, while a region whose nominal edges differ from
// the line's by a few hertz still joins it. A single frequency counts as a
// semitone around it. An issue or a line without a band meets any.
bool bandsMeet(const Issue& issue, const GuideItem& line)
{
    if (!(issue.hz > 0.0f) || !(line.hz > 0.0f))
        return true;
    constexpr float semitone = 1.0595f;
    const auto edges = [semitone](float hz, float hzHi) {
        return hzHi > hz ? std::make_pair(hz, hzHi) : std::make_pair(hz / semitone, hz * semitone);
    };
    const auto [a0, a1] = edges(issue.hz, issue.hzHi);
    const auto [b0, b1] = edges(line.hz, line.hzHi);
    const float overlap = std::log2(std::min(a1, b1) / std::max(a0, b0));
    const float narrower = std::min(std::log2(a1 / a0), std::log2(b1 / b0));
    return overlap >= narrower / 3.0f - 1e-4f;
}

// The whole master as verified for the chain in force, when the guide has it.
const Analysis* masterInForce(const Build& b)
{
    const VerifyResult* v = b.in.verify;
    if (b.analysis == nullptr || v == nullptr || b.in.masterPending || !v->ok || !v->analysis.valid)
        return nullptr;
    return &v->analysis;
}

// A region of the diagnosis on the mix and on the master against the genre's P10 to P90.
juce::String regionCompare(int region, float mixLevel, float masterLevel, const float* edges, bool leading = true)
{
    return regionWords(region, leading) + ": mix " + guideNumber(mixLevel, "dB") + arrow() + "master "
           + guideNumber(masterLevel, "dB") + " (" + typicalRangeText(edges[0], edges[4], "dB") + ")";
}

// An issue's advice as the guide gives it: too much bass beside a kick
// buried under it brings the bass down, never the kick with it.
juce::String fixOf(const Build& b, const Issue& issue)
{
    const juce::String both = "Lower the kick or the bass";
    if (issue.id == IssueId::tooMuchBass && issue.fix.startsWith(both) && kickUnderBass(b))
        return "Lower the bass" + issue.fix.substring(both.length());
    return issue.fix;
}

// What the Stereo does in force, as its moves read ("STEREO: Mono below
// 140 Hz; Width highs 85 %"); empty when it is off or leaves the image as it
// came. Only the Stereo moves the stereo image of the master.
juce::String stereoInForce(const Build& b)
{
    if (b.in.params == nullptr || !b.in.params->on[5])
        return {};
    const StP& st = b.in.params->st;
    juce::StringArray moves;
    if (st.mono > 20.5f)
        moves.add("Mono below " + formatHz(st.mono));
    // Only what narrows the image brings what cancels in mono down: a
    // widened band is no such move.
    const auto width = [&moves](const char* name, float w) {
        if (w <= 99.5f)
            moves.add(juce::String("Width ") + name + " " + juce::String(static_cast<int>(std::lround(w))) + " %");
    };
    width("lows", st.wl);
    width("mids", st.wm);
    width("highs", st.wh);
    return moves.isEmpty() ? juce::String() : modName(5) + ": " + moves.joinIntoString("; ");
}

// A line fixed by figures that stood less than the step outside their range
// on the mix: no fault a listener hears, and no fix of the master's. It
// stays a note, saying so.
void withinStepNote(GuideItem& line, float mixOut, const juce::String& unit)
{
    line.state = GuideState::note;
    line.did = {};
    line.mixFix = "Nothing to change: on the mix it sits only " + guideNumber(mixOut, unit).trimCharactersAtStart("+")
                  + " past the range, less than the smallest step that is heard, and the master leaves it inside.";
}

// A stereo figure (the loss in mono, one band's correlation, one side louder)
// moves only with a stereo move: where none plays, what moved it is the
// chain's by-product, and the mix still has it.
void noStereoMove(const Issue& issue, GuideItem& line, const juce::String& reach)
{
    line.state = GuideState::yourMix;
    line.did = {};
    line.mixFix = issue.fix;
    if (line.compare.endsWithChar('.'))
        line.compare = line.compare.dropLastCharacters(1);
    line.compare += "; no move of the master " + reach + ": that figure moved with the chain's by-products, and the "
                    "mix still has it.";
}

// What an issue line without a figure of its own measured, on the mix and on
// the master checked as it plays, with its status from those figures: the
// 150-350 Hz after the kick against the kick's own 40-100 Hz, or the
// correlation of the band that is out of phase. False when the issue has no
// such figure or the master none to compare (its FOUND then holds the mix's).
bool issueFigures(const Build& b, const Issue& issue, const Analysis& master, const StandardRow& stats,
                  GuideItem& line)
{
    const Analysis& mix = *b.analysis;
    if (issue.id == IssueId::muddyKick)
    {
        if (!master.kickValid)
            return false;
        const float* p = stats.pct(StandardMetric::kickBoxiness);
        line.rangeLo = p[0];
        line.rangeHi = p[4];
        line.mixValue = mix.kickBoxiness;
        line.masterValue = master.kickBoxiness;
        line.unit = "dB";
        line.compare = mixToMaster(line.mixValue, line.masterValue, "dB", "150-350 Hz against the kick's 40-100 Hz")
                       + " (muddy above " + guideNumber(p[4], "dB") + ")";
    }
    else if (issue.id == IssueId::monoLoss && issue.hz > 0.0f && issue.hzHi > issue.hz)
    {
        const float fc = std::sqrt(issue.hz * issue.hzHi);
        int band = 0;
        for (int i = 1; i < kNumBands; ++i)
            if (std::abs(std::log2(kBandHz[i] / fc)) < std::abs(std::log2(kBandHz[band] / fc)))
                band = i;
        // A band about 0 is merely wide (it loses 3 dB in mono, as any wide
        // part does); it cancels where its sides work against each other.
        line.rangeLo = kCancelsCorrelation;
        line.rangeHi = 1.0f;
        line.mixValue = mix.bandCorrelation[band];
        line.masterValue = master.bandCorrelation[band];
        line.unit = "";
        line.compare = mixToMaster(line.mixValue, line.masterValue, "", "Around " + formatHz(kBandHz[band]))
                       + " (under " + guideNumber(kCancelsCorrelation, "") + " it cancels in mono)";
    }
    else if (issue.id == IssueId::lopsided)
    {
        // How far one side stands over the other on the loud parts, whichever side.
        line.rangeLo = 0.0f;
        line.rangeHi = 1.0f;
        line.mixValue = std::abs(mix.balance);
        line.masterValue = std::abs(master.balance);
        line.unit = "dB";
        // A distance, so unsigned: "+1.5 dB" would read as one side's level.
        line.compare = "One side louder than the other: mix " + fixed(line.mixValue, 1) + " dB" + arrow() + "master "
                       + fixed(line.masterValue, 1) + " dB (lopsided over 1.0 dB)";
    }
    else
        return false;
    const bool lower = issue.id == IssueId::muddyKick || issue.id == IssueId::lopsided;
    line.hasRange = line.hasValues = true;
    line.high = lower;
    line.state = stateOf(verdictOf(line.mixValue, line.masterValue, line.rangeLo, line.rangeHi, line.unit, lower));
    if (fixedWithinStep(line.mixValue, line.masterValue, line.rangeLo, line.rangeHi, line.unit, lower))
    {
        const float mixOut = lower ? std::max(asShown(line.mixValue, line.unit) - asShown(line.rangeHi, line.unit), 0.0f)
                                   : shownDistance(line.mixValue, line.rangeLo, line.rangeHi, line.unit);
        withinStepNote(line, mixOut, line.unit);
        return true;
    }
    // The mix's own problem made worse: still the mix's to do, the words say
    // what the master did to it.
    if (line.state == GuideState::yourMix
        && madeWorse(line.mixValue, line.masterValue, line.rangeLo, line.rangeHi, line.unit, lower))
    {
        line.compare += "; the master made it worse.";
        line.madeWorse = true;
    }
    if (line.state == GuideState::fixed)
    {
        line.did = "The master brought it inside its range.";
        line.mixFix = "The master took care of it; to fix it in the mix instead: " + lowerFirst(issue.fix);
    }
    issueFigureCredit(b, issue, line);
    // The stereo image is the Stereo's to move: one side louder than the
    // other with no stereo move in force, or a band's correlation no width
    // reaches (the credit names the one that does), is no fix of the master's.
    const bool moved = line.state == GuideState::fixed || line.state == GuideState::partly;
    if (moved && issue.id == IssueId::lopsided)
    {
        const juce::String stereo = stereoInForce(b);
        if (stereo.isEmpty())
            noStereoMove(issue, line, "works on the stereo image");
        else
            line.did = stereo + ".";
    }
    else if (moved && issue.id == IssueId::monoLoss && !line.did.startsWith(modName(5) + ":"))
        noStereoMove(issue, line, "reaches that band's stereo");
    return true;
}

// The loss in mono on the mix and on the master against its limit, with its
// status from those figures.
void monoLossFigures(const Build& b, const Issue& issue, const Analysis& master, const StandardRow& stats,
                     GuideItem& line)
{
    const float limit = monoLossLimit(stats);
    line.hasRange = line.hasValues = true;
    line.high = true;
    line.rangeLo = 0.0f;
    line.rangeHi = limit;
    line.mixValue = b.analysis->monoLoss;
    line.masterValue = master.monoLoss;
    line.unit = "LU";
    line.compare = mixToMaster(line.mixValue, line.masterValue, "LU", "Quieter in mono") + " (up to "
                   + guideNumber(limit, "LU") + ")";
    line.state = stateOf(verdictOf(line.mixValue, line.masterValue, 0.0f, limit, "LU", true));
    if (fixedWithinStep(line.mixValue, line.masterValue, 0.0f, limit, "LU", true))
    {
        withinStepNote(line, std::max(asShown(line.mixValue, "LU") - asShown(limit, "LU"), 0.0f), "LU");
        return;
    }
    // What the master does to the stereo is what moves the loss in mono:
    // named, or the loss's move is no fix of the master's.
    if (line.state == GuideState::fixed || line.state == GuideState::partly)
    {
        const juce::String stereo = stereoInForce(b);
        if (stereo.isEmpty())
        {
            noStereoMove(issue, line, "works on the stereo image");
            return;
        }
        line.did = stereo + ".";
    }
    if (line.state == GuideState::fixed)
        line.mixFix = "The master took care of it; to fix it in the mix instead: " + lowerFirst(issue.fix);
}

// A loss in mono the master leaves over its limit, and the part the mix's
// report found out of phase over time: what is out of phase is what cancels
// in mono, so the two are one thing, on one line. The part's line becomes the
// loss's: the loss's title, figures and status, and the part's correlation as
// where it comes from. A correlation that crept over the line with no move
// aimed at it fixes nothing while the track still loses its level in mono.
void lossInMonoTakesPhaseLine(const Build& b, const Issue& issue, int issueIndex, const Analysis& master,
                              const StandardRow& stats, GuideItem& line)
{
    const Problem& p = b.mix.problems[static_cast<size_t>(line.problemIndex)];
    const bool regionFigures = line.hasValues;
    const float regionMix = line.mixValue, regionMaster = line.masterValue;
    // The part's line says when the master moved its figure the wrong way by
    // the step (a part the mix had stays the mix's, its line says so).
    const bool regionWorse = line.state == GuideState::fromMaster || line.compare.contains("the master made it worse");
    const bool regionFromMaster = line.state == GuideState::fromMaster;
    // The part's own line credits the chain's balance where nothing was
    // aimed at it; a move aimed at it keeps its words.
    const bool aimed = line.did.isNotEmpty() && !line.did.startsWith("Nothing aimed at it directly");

    line.issueIndex = issueIndex;
    line.title = issue.title;
    line.found = issue.evidence + " Over time: " + p.evidence;
    if (!aimed)
        line.did = {};
    // The issue's advice names its own band where it found one; the part's
    // names the moments its line shows.
    const bool ownBand = issue.hz > 0.0f && issue.hzHi > issue.hz;
    line.mixFix = !ownBand ? p.fix : bandsMeet(issue, line) ? issue.fix : issue.fix + " " + p.fix;
    if (ownBand && line.hz > 0.0f)
    {
        line.hzHi = std::max(std::max(line.hzHi, line.hz), issue.hzHi);
        line.hz = std::min(line.hz, issue.hz);
    }
    else if (ownBand)
    {
        line.hz = issue.hz;
        line.hzHi = issue.hzHi;
    }

    // No module takes back what cancels in mono: the line is the mix's.
    line.canApply = false;
    line.applyLabel = {};
    line.toDo = {};
    if (!aimed)
        line.module = -1;
    monoLossFigures(b, issue, master, stats, line);
    if (!regionFigures)
        return;
    // The part's correlation, with what its figure shows.
    juce::String part = "over time, " + mixToMaster(regionMix, regionMaster, "", hzRange(p.loHz, p.hiHz))
                        + " (out of phase under " + guideNumber(p.edge, "") + ")";
    if (regionWorse)
    {
        part += ": the master made it worse.";
        line.madeWorse = true;
        if (regionFromMaster)
            line.state = GuideState::fromMaster;
    }
    else if (!aimed && asShown(regionMaster, "") >= asShown(p.edge, ""))
        part += ", with no move aimed at it: that figure moved with the chain's balance and by-products, while the "
                "loss in mono stands.";
    else if (!aimed)
        part += ", with no move aimed at it.";
    else
        part += ".";
    line.compare += "; " + part;
}

} // namespace

void issueLines(Build& b, juce::StringArray& notJudged)
{
    const Analysis* master = masterInForce(b);
    const StandardRow& stats = kStandards[clampGenre(b.in.settings.genre)];
    for (size_t j = 0; j < b.issues.size(); ++j)
    {
        const Issue& issue = b.issues[j];
        if (issue.skipped)
        {
            notJudged.add(issue.title + ": " + issue.evidence);
            continue;
        }

        // A region check is judged on the verified master too, where there is
        // one: still past the genre's edge there, it is not what a line the
        // master fixed is about.
        const ToneIssue tone = toneIssueOf(issue.id);
        const bool regionFigures = tone.region >= 0 && master != nullptr;
        const float* edges = tone.region >= 0 ? stats.region[tone.region] : nullptr;
        const float mixLevel = regionFigures ? b.analysis->regionLevel[tone.region] : 0.0f;
        const float masterLevel = regionFigures ? master->regionLevel[tone.region] : 0.0f;
        const bool stillOut = regionFigures && pastAsShown(masterLevel, tone.high ? edges[4] : edges[0], tone.high);
        const auto takes = [&](const GuideItem& line) { return bandsMeet(issue, line); };

        // A loss in mono over its limit that the master leaves over it is a
        // line of its own, with its figure on the mix and the master, not a
        // note on a band's phase. Before the master is checked, the master's
        // width move, where there is one, is the line about it; once the
        // checked master still loses that level, the width move (which may
        // act on another band than the one that cancels) did not take care
        // of it, and the loss keeps its own figure.
        const bool widthLine = std::any_of(b.findings.begin(), b.findings.end(), [&b](const Finding& f) {
            return f.kind == Kind::width && b.findingLine[static_cast<size_t>(&f - b.findings.data())] >= 0;
        });
        const bool monoLost = issue.id == IssueId::monoLoss && b.analysis != nullptr && (!widthLine || master != nullptr)
                              && b.analysis->monoLoss > monoLossLimit(stats)
                              && (master == nullptr || asShown(master->monoLoss, "LU") > asShown(monoLossLimit(stats), "LU"));
        const IssueLink link = linkOf(issue.id);
        int L = -1;
        if (link.byFinding && !monoLost)
            for (size_t i = 0; i < b.findings.size() && L < 0; ++i)
                if (b.findings[i].kind == link.kind && b.findingLine[i] >= 0 && !pointsAgainst(b.findings[i], issue.id)
                    && takes(b.lines[static_cast<size_t>(b.findingLine[i])]))
                    L = b.findingLine[i];
        // A loss in mono the master leaves over its limit is the whole
        // track's: a part out of phase anywhere is where it comes from.
        const bool phaseJoinsLoss = monoLost && master != nullptr;
        if (L < 0 && link.problemKind >= 0 && (!monoLost || phaseJoinsLoss))
            for (size_t n = 0; n < b.mix.problems.size() && L < 0; ++n)
                if (b.mix.problems[n].kind == link.problemKind && b.problemLine[n] >= 0
                    && (phaseJoinsLoss ? regionOutOfPhase(b.mix.problems[n])
                                             && b.lines[static_cast<size_t>(b.problemLine[n])].findingIndex < 0
                                       : takes(b.lines[static_cast<size_t>(b.problemLine[n])])))
                    L = b.problemLine[n];

        if (L >= 0 && phaseJoinsLoss)
        {
            lossInMonoTakesPhaseLine(b, issue, static_cast<int>(j), *master, stats, b.lines[static_cast<size_t>(L)]);
            continue;
        }
        if (L >= 0)
        {
            GuideItem& line = b.lines[static_cast<size_t>(L)];
            line.issueIndex = static_cast<int>(j);
            line.mixFix = fixOf(b, issue);
            // A fix that counts on a move no longer played says what is left without it.
            const int fi = line.findingIndex;
            if (fi >= 0 && fi < static_cast<int>(b.applied.size()) && !b.applied[static_cast<size_t>(fi)])
                for (const auto& again : b.withoutOff)
                    if (again.id == issue.id && !again.skipped)
                        line.mixFix = fixOf(b, again);
            // The region still past the genre's edge on the master leaves part
            // for the mix, though the line's own figure is inside: the line
            // shows the region's figures beside its own.
            const bool regionShown = stillOut && line.state == GuideState::fixed;
            if (regionShown)
            {
                line.state = GuideState::partly;
                if (line.compare.endsWithChar('.'))
                    line.compare = line.compare.dropLastCharacters(1);
                line.compare += (line.compare.isEmpty() ? "" : "; ") + juce::String("on the whole track, ")
                                + regionCompare(tone.region, mixLevel, masterLevel, edges, false);
            }
            // A line that prints its own band's figure names that band in its
            // advice, not the region the issue judged.
            if (!regionShown && fi >= 0 && fi < static_cast<int>(b.findings.size())
                && toneKind(b.findings[static_cast<size_t>(fi)].kind) && issueDirection(issue.id) != 0)
            {
                const Finding& f = b.findings[static_cast<size_t>(fi)];
                const bool lower = issueDirection(issue.id) > 0;
                const int band = measuredBand(b, f);
                const juce::String who = band >= 0 ? carriedBy(b, line, kBandHz[band], lower) : juce::String();
                const juce::String own = toneAdvice(b, f, lower, false, who);
                // Its amount is the line's own distance to its range: with
                // none to measure, the issue's advice keeps its own amount
                // rather than asking for nothing.
                float ownDistance = 0.0f;
                if (own.isNotEmpty() && mixDistance(b, line, ownDistance))
                    line.mixFix = own;
            }
            // The amount asked of the mix is its distance to the range the
            // line prints: the region's where its figures stand on the line,
            // else the line's own figure's.
            float distanceOut = 0.0f;
            if (regionShown)
                line.mixFix = withAmount(line.mixFix, std::max(tone.high ? mixLevel - edges[4] : edges[0] - mixLevel, 0.0f));
            else if (mixDistance(b, line, distanceOut))
                line.mixFix = withAmount(line.mixFix, distanceOut);
            // A strong issue leaves part for the mix, unless the line's own
            // measurement shows the master within the typical range (a ring's:
            // the whole track's check finds it under the 7 dB a ring starts at).
            const int fi2 = line.findingIndex;
            const float ringAfter = fi2 >= 0 && fi2 < static_cast<int>(b.ringAfter.size())
                                        ? b.ringAfter[static_cast<size_t>(fi2)]
                                        : std::numeric_limits<float>::quiet_NaN();
            const bool shownInside = masterInside(line)
                                     || (!std::isnan(ringAfter) && (ringAfter < 0.0f || asShown(ringAfter, "dB") <= kRingRangeHiDb));
            if (line.state == GuideState::fixed && issue.severity >= 2 && !shownInside)
                line.state = GuideState::partly;
            // On a line the master fixed, the issue's advice is how to fix it
            // at the source instead, not something still to do.
            if (line.state == GuideState::fixed && shownInside && line.mixFix.isNotEmpty())
                line.mixFix = "The master took care of it; to fix it in the mix instead: " + lowerFirst(line.mixFix);
            if (line.found.isEmpty())
                line.found = issue.evidence;
            // A loss in mono over its limit on the mix that the checked
            // master took inside it: the line that took it still names its
            // figure, on the mix and on the master.
            else if (issue.id == IssueId::monoLoss && !monoLost && master != nullptr && b.analysis != nullptr
                     && b.analysis->monoLoss > monoLossLimit(stats) && !line.found.contains(issue.evidence))
                line.found += " Loses level in mono: " + issue.evidence.trimEnd().trimCharactersAtEnd(".")
                              + "; the master loses " + guideNumber(master->monoLoss, "LU") + " (its limit "
                              + guideNumber(monoLossLimit(stats), "LU") + ").";
            if (line.time < 0.0f)
                line.time = issue.time;
            continue;
        }

        GuideItem line;
        line.state = issue.severity > 0 ? GuideState::yourMix : GuideState::note;
        line.issueIndex = static_cast<int>(j);
        line.title = issue.title;
        line.where = hzRange(issue.hz, issue.hzHi);
        if (issue.time >= 0.0f)
        {
            const juce::String at = "at " + timeText(issue.time + b.in.settings.songStart);
            line.where = line.where.isEmpty() ? at : line.where + dot() + at;
        }
        line.found = issue.evidence;
        line.mixFix = fixOf(b, issue);
        line.hz = issue.hz;
        line.hzHi = issue.hzHi;
        line.time = issue.time;
        if (monoLost && master != nullptr)
            monoLossFigures(b, issue, *master, stats, line);
        if (!line.hasValues && master != nullptr && b.analysis != nullptr)
            issueFigures(b, issue, *master, stats, line);
        if (regionFigures)
        {
            // The region on the mix and on the master against the genre's P10 to P90.
            line.hasRange = line.hasValues = true;
            line.rangeLo = edges[0];
            line.rangeHi = edges[4];
            line.mixValue = mixLevel;
            line.masterValue = masterLevel;
            line.high = tone.high;
            line.unit = "dB";
            line.compare = regionCompare(tone.region, mixLevel, masterLevel, edges);
            // The region's own figures decide, by the step as every line.
            const float edge = tone.high ? edges[4] : edges[0];
            const float toward = tone.high ? mixLevel - masterLevel : masterLevel - mixLevel;
            const float mixPast = std::max(tone.high ? mixLevel - edge : edge - mixLevel, 0.0f);
            const bool inside = line.state == GuideState::yourMix && !stillOut
                                && toward >= std::min(0.5f, mixPast) - 1e-3f;
            // Less than the step out on the mix, and moved by less: no fault
            // a listener hears, and no fix of the master's.
            if (inside && mixPast < 0.5f - 1e-3f)
            {
                withinStepNote(line, mixPast, "dB");
                b.lines.push_back(std::move(line));
                continue;
            }
            if (inside)
            {
                line.state = GuideState::fixed;
                line.did = "The master brought it inside the typical range.";
                line.mixFix = "The master took care of it; to fix it in the mix instead: " + lowerFirst(issue.fix);
            }
            regionCredit(b, tone, mixLevel, masterLevel, edges, line);
            // What is left for the mix is its distance to the range the line prints.
            if (line.state != GuideState::fixed)
                line.mixFix = withAmount(line.mixFix, mixPast);

        }
        b.lines.push_back(std::move(line));
    }
}

void widthFollowsPhase(Build& b)
{
    juce::StringArray left;
    for (const auto& line : b.lines)
    {
        const bool phaseLine = (line.problemIndex >= 0 && line.problemIndex < static_cast<int>(b.mix.problems.size())
                                && regionOutOfPhase(b.mix.problems[static_cast<size_t>(line.problemIndex)]))
                               || (line.issueIndex >= 0 && line.issueIndex < static_cast<int>(b.issues.size())
                                   && b.issues[static_cast<size_t>(line.issueIndex)].id == IssueId::monoLoss);
        if (phaseLine && line.findingIndex < 0 && line.state != GuideState::fixed && line.state != GuideState::note)
            left.addIfNotAlreadyThere("\"" + line.title + "\"");
    }
    if (left.isEmpty())
        return;
    for (size_t i = 0; i < b.findings.size(); ++i)
    {
        const int L = b.findingLine[i];
        if (b.findings[i].kind != Kind::width || L < 0)
            continue;
        GuideItem& width = b.lines[static_cast<size_t>(L)];
        if (width.state != GuideState::fixed)
            continue;
        width.state = GuideState::partly;
        width.compare += "; the track still cancels in mono: see " + left.joinIntoString(" and ") + ".";
    }
}

} // namespace lt::guide
