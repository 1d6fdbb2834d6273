// The kick-and-lead verdict: a kick and a lead in the mix, the modules that
// hold the kick's hits down (measured by switching each off), the advice to
// turn them down, and one verdict on the low end.

#include "explain/GuideKick.h"

#include "explain/GuideBuild.h"
#include "explain/GuideText.h"
#include "explain/GuideVerdicts.h"
#include "solver/SolveStages.h"
#include "text/Quantities.h"

#include <cmath>
#include <vector>

namespace lt::guide
{

namespace
{

// The moves of a module that holds the kick down, as the solve wrote them:
// all of them, as the module was switched off whole.
std::vector<const Finding*> holderMoves(const Build& b, int module)
{
    // The pointers point into b.findings, so they hold only while that vector is neither resized
    // nor reordered. Moves under 0.05 are left out because they would print as 0.0 at one decimal.
    std::vector<const Finding*> out;
    for (const auto& f : b.findings)
        if (f.mod == module && !f.dropped && b.isApplied(f) && f.kind != Kind::loudness
            && std::abs(f.applied) >= 0.05f && !f.did.startsWith("Left alone"))
            out.push_back(&f);
    return out;
}

// What a module that holds the kick down is set to, as "Works against it"
// and "Most likely from" name it: "MULTIBAND: Low band below 120 Hz at
// 2.0:1, 30 / 270 ms, about 0.8 dB", "LIMITER: its limiting".
juce::String holderSetting(const Build& b, int module)
{
    // The Limiter gets fixed words because holderMoves leaves loudness findings out.
    if (module == 7)
        return "LIMITER: its limiting";
    juce::StringArray dids;
    for (const Finding* f : holderMoves(b, module))
        dids.add(f->did.upToFirstOccurrenceOf(" (", false, false)); // the move, without its notes
    // A module can hold the kick down with no move listed for it. Module 2 then shows its AMOUNT,
    // and the others get general words, so the sentence still names a setting.
    if (dids.isEmpty())
        return modName(module) + (module == 2 && b.in.params != nullptr
                                      ? ": AMOUNT " + fixed(b.in.params->sc.amount, 0) + " %"
                                      : juce::String(": as it is set"));
    return modName(module) + ": " + dids.joinIntoString("; ");
}

// A move a producer would turn down, in words without its frequency (the
// line's advice names no band but the kick's): "its low shelf +2.0 dB".
juce::String holderMoveWords(const AllP& p, const Finding& f)
{
    // Most figures come from the parameters, so they match the controls. The ring cut, the
    // clipping and the low band's reduction come from the finding's applied amount instead.
    switch (f.kind)
    {
    case Kind::low: return "its low shelf " + signedDbText(p.eq.ls_g);
    case Kind::lowmid: return "its low-mid bell " + signedDbText(p.eq.bg[0]);
    case Kind::mid: return "its mid bell " + signedDbText(p.eq.bg[1]);
    case Kind::presence: return "its presence bell " + signedDbText(p.eq.bg[2]);
    case Kind::top: return "its high shelf " + signedDbText(p.eq.hs_g);
    case Kind::subsonic: return "its high-pass";
    case Kind::air: return "its low-pass";
    case Kind::ring: return "its ring cut " + signedDbText(f.applied);
    case Kind::glue: return "its low band at " + fixed(p.mb.band[0].rat, 1) + ":1, about " + fixed(f.applied, 1) + " dB";
    case Kind::harsh: return "its high band";
    case Kind::colour: return "its drive of " + fixed(p.sa.drive, 1) + " dB";
    case Kind::peaks: return "its clipping, about " + fixed(f.applied, 1) + " dB off the loudest peaks";
    case Kind::stereobass: return "its mono bass";
    case Kind::width: return "its width";
    default: return "its move";
    }
}

// The kick line's own cut of the bass, as the kick's check words it.
constexpr const char* kKickCutClause = ", or cut the bass 1-2 dB at ";

} // namespace

bool mixHasKick(const Build& b)
{
    static const Insight noInsight;
    static const Analysis noAnalysis;
    return kickFound(b.analysis != nullptr ? *b.analysis : noAnalysis,
                     b.in.mixInsight != nullptr ? *b.in.mixInsight : noInsight);
}

bool mixHasLead(const Build& b)
{
    return b.in.mixInsight != nullptr && leadFound(*b.in.mixInsight);
}

bool mixHasNoKick(const Build& b)
{
    // With nothing measured this is false, and so is the answer to "has no kick": a false
    // mixHasKick alone does not prove that the kick is missing.
    const bool measured = b.analysis != nullptr || (b.in.mixInsight != nullptr && b.in.mixInsight->valid);
    return measured && !mixHasKick(b);
}

std::vector<int> kickHolders(const Build& b)
{
    std::vector<int> out;
    const ToneCredit* c = b.credit();
    // A non-empty result therefore guarantees that the credit and the parameters exist. The
    // functions below that take the holders dereference both without checking again.
    if (c == nullptr || !c->kickKnown || b.in.params == nullptr)
        return out;
    // Both figures are rounded to a tenth before they are compared, so the choice agrees with the
    // printed numbers. For example, -6.84 against -7.26 differs by 0.42, but prints as -6.8 and
    // -7.3 and counts as 0.5. The 1e-3 absorbs float error at that edge.
    const auto shown = [](float x) { return std::round(x * 10.0f) / 10.0f; };
    for (int m = 0; m < kNumModules - 1; ++m)
        if (c->kickOffKnown[m] && b.in.params->on[m] && shown(c->kickOff[m]) - shown(c->kickWith) >= 0.5f - 1e-3f)
            out.push_back(m);
    return out;
}

int mainKickHolder(const Build& b, const std::vector<int>& holders)
{
    // Returns -1 for an empty list. On a tie the earlier holder stays, since only a strictly
    // greater figure replaces it.
    int most = -1;
    for (int m : holders)
        if (most < 0 || b.credit()->kickOff[m] > b.credit()->kickOff[most])
            most = m;
    return most;
}

juce::String kickHoldersText(const Build& b, const std::vector<int>& holders, bool fromMaster)
{
    // Needs holders from kickHolders. An empty list would still give a sentence, but one with no
    // module in it, so test for that before calling.
    const ToneCredit& c = *b.credit();
    juce::StringArray parts;
    for (int m : holders)
        parts.add(holderSetting(b, m) + " (" + guideNumber(c.kickOff[m], "dB") + " with " + modName(m) + " off)");
    const juce::String span = "on the loudest part, where the kick's hits stand " + guideNumber(c.kickWith, "dB")
                              + " over the held bass through the master (" + guideNumber(c.kickMix, "dB")
                              + " on the mix)";
    return fromMaster ? "Most likely from " + parts.joinIntoString("; ") + ", measured " + span + "."
                      : "Works against it " + span + ": " + parts.joinIntoString("; ") + ".";
}

juce::String kickHoldersAdvice(const Build& b, const std::vector<int>& holders, bool inTheMaster)
{
    juce::StringArray modules;
    bool limiter = false;
    int moves = 0;
    for (int m : holders)
    {
        // The Limiter is kept out of the module list because its advice is a preset, not an AMOUNT
        // to lower, and it gets its own sentence at the end.
        if (m == 7)
        {
            limiter = true;
            continue;
        }
        juce::StringArray words;
        for (const Finding* f : holderMoves(b, m))
            words.add(holderMoveWords(*b.in.params, *f));
        // Counted over all the modules, since the sentence below has one ending for them together:
        // two modules with one move each give "hold" and "those moves", while one module with one
        // move gives "holds" and "that move".
        moves += words.size();
        modules.add(modName(m) + (words.isEmpty() ? juce::String() : " (" + words.joinIntoString("; ") + ")"));
    }
    juce::String out;
    if (!modules.isEmpty())
        out = juce::String(inTheMaster ? "In the master, " : "") + modules.joinIntoString(" and ")
              + (modules.size() == 1 ? " holds" : " hold") + " the kick's hits down: "
              + (moves == 0 ? juce::String("turn ") + (modules.size() == 1 ? "it" : "them") + " down"
                            : juce::String("lower the AMOUNT of ") + (moves == 1 ? "that move" : "those moves"))
              + ", or leave " + (modules.size() == 1 && moves <= 1 ? "it" : "them") + " if you prefer how it sounds.";
    // "In the master" opens this sentence only when no module sentence has already said it.
    if (limiter)
        out = withSentence(out, juce::String(out.isEmpty() && inTheMaster ? "In the master, the" : "The")
                                    + " LIMITER's limiting holds the kick's hits down: try LIMITER PRESETS > Keep the "
                                      "transients.");
    if (out.isNotEmpty() && !inTheMaster)
        out = out.substring(0, 1).toUpperCase() + out.substring(1);
    return out;
}

bool kickUnderBass(const Build& b)
{
    // Either source is enough: a buried-kick problem that insideOnMix does not rule out, or a
    // kick-and-bass issue that was not skipped.
    for (const auto& p : b.mix.problems)
        if (p.kind == ProblemKind::kickBuried && !insideOnMix(p))
            return true;
    for (const auto& i : b.issues)
        if (i.id == IssueId::kickBassBlock && !i.skipped)
            return true;
    return false;
}

void oneLowEndVerdict(Build& b)
{
    // Run this once the lines have their mixFix text, as it reads and rewrites that text in place.
    // No line is added or removed here, so the raise and cut pointers into b.lines stay valid.
    for (auto& kickLine : b.lines)
    {
        if (kickLine.problemIndex < 0 || kickLine.problemIndex >= static_cast<int>(b.mix.problems.size())
            || kickLine.state == GuideState::fromMaster)
            continue;
        const Problem& kick = b.mix.problems[static_cast<size_t>(kickLine.problemIndex)];
        // The clause is found by its exact wording, so kKickCutClause must change together with
        // the text that writes it. A line without it is left alone.
        const int at = kickLine.mixFix.indexOf(kKickCutClause);
        if (kick.kind != ProblemKind::kickBuried || at < 0 || !(kick.loHz > 0.0f && kick.hiHz > kick.loHz))
            continue;
        // The geometric mean is the band's middle on a pitch scale: 50 to 80 Hz gives about 63 Hz.
        const float band = std::sqrt(kick.loHz * kick.hiHz);
        const GuideItem* raise = nullptr;
        const GuideItem* cut = nullptr;
        for (const auto& line : b.lines)
        {
            if (&line == &kickLine || line.mixFix.isEmpty())
                continue;
            // A line that gets no range keeps 0 to 0 and fails the band test below, as the kick's
            // band lies above 0 Hz.
            float lo = 0.0f, hi = 0.0f;
            if (line.findingIndex >= 0 && line.findingIndex < static_cast<int>(b.findings.size()))
            {
                const ToneRow* row = toneRowOf(b.findings[static_cast<size_t>(line.findingIndex)].kind);
                if (row != nullptr)
                {
                    lo = row->lowHz;
                    hi = row->highHz;
                }
            }
            else if (line.issueIndex >= 0 && line.issueIndex < static_cast<int>(b.issues.size()))
            {
                const Issue& issue = b.issues[static_cast<size_t>(line.issueIndex)];
                if (issue.id == IssueId::tooMuchSub || issue.id == IssueId::tooMuchBass
                    || issue.id == IssueId::thinLowEnd || issue.id == IssueId::lowMidBuildUp)
                {
                    lo = issue.hz;
                    hi = issue.hzHi;
                }
            }
            if (!(band >= lo && band <= hi))
                continue;
            const juce::String& fix = line.mixFix;
            // Raise is tested first, so advice that mentions both a raise and a cut counts as a
            // raise. The first matching line of each sort is kept.
            if (fix.containsIgnoreCase("raise "))
                raise = raise != nullptr ? raise : &line;
            else if (fix.containsIgnoreCase("lower ") || fix.containsIgnoreCase("cut ")
                     || fix.containsIgnoreCase("high-pass "))
                cut = cut != nullptr ? cut : &line;
        }
        if (raise == nullptr && cut == nullptr)
            continue;
        // The clause ends at the next full stop, and whatever follows it is kept.
        const int end = kickLine.mixFix.indexOfChar(at + 1, '.');
        const juce::String rest = end >= 0 ? kickLine.mixFix.substring(end) : juce::String(".");
        // A raise wins over a cut and removes the clause. Otherwise cut is not null, because the
        // check above skipped the case where both are missing.
        const juce::String clause =
            raise != nullptr ? juce::String()
                             : ", or cut the bass at " + formatHz(band) + " by what the \"" + cut->title + "\" line asks";
        kickLine.mixFix = kickLine.mixFix.substring(0, at) + clause + rest;
    }
}

void kickFirst(Build& b)
{
    if (!mixHasKick(b) || !kickUnderBass(b))
        return;
    // The replacement is case-sensitive, hence the two spellings. The new text still contains
    // "raise ", so oneLowEndVerdict reads such a line the same way before or after this.
    for (auto& line : b.lines)
        if (line.issueIndex >= 0 && line.issueIndex < static_cast<int>(b.issues.size())
            && b.issues[static_cast<size_t>(line.issueIndex)].id == IssueId::thinLowEnd)
            line.mixFix = line.mixFix.replace("Raise the kick or the bass", "Raise the kick")
                              .replace("raise the kick or the bass", "raise the kick");
}

} // namespace lt::guide
