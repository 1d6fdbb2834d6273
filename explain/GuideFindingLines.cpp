// Lines from the solver's findings: title, figures from mix to master, the
// range, the status the figures give, what the move did and why, the glue's
// and the colour's own figures, and moves kept on the loudest part.

#include "explain/GuideLines.h"

#include "analysis/Genres.h"
#include "explain/GuideBuild.h"
#include "explain/GuideCredit.h"
#include "explain/GuideText.h"
#include "explain/GuideVerdicts.h"
#include "solver/Recheck.h"
#include "solver/SolveStages.h"
#include "text/Quantities.h"

#include <cmath>
#include <limits>

namespace lt::guide
{

namespace
{

// What a tonal finding's typical range lies around, by its source, named
// as the finding's own reason names it (with the style that shapes it).
// Where a tonal range is centred, after it: nothing for the released
// genre's own median (the figure's zero), else " around the reference" or
// " around the Ambient estimate" and a style's or recipe's shaping.
juce::String aroundWords(const Build& b)
{
    const juce::String ref = toneRefOf(b.in.settings);
    const FigureSource tone = tonalSource(b.in.settings.genre);
    if (tone.released && ref == "the " + tone.name() + " median")
        return {};
    return " around " + ref;
}

// What the low-end glue did, as the line's printed crest figures show it
// (the smallest step a listener hears, or less), and what it costs a low end
// the guide calls thin or a mix whose loud parts are already squashed.
juce::String glueWords(const Build& b, const Finding& f)
{
    // Left out by the solve: its own line says why, and nothing held them.
    if (f.dropped && f.did.startsWith("Left out: "))
        return {};
    const float fell = nearestTenth(f.before) - nearestTenth(f.after);
    juce::String out = fell >= stepOf(f.unit) - 1e-3f
                           ? " It holds them a little steadier: under 150 Hz the peaks stand " + fixed(fell, 1)
                                 + " dB less over the average level."
                       : fell >= 0.05f
                           ? " Under 150 Hz the peaks stand only " + fixed(fell, 1)
                                 + " dB less over the average level, under the "
                                 + fixed(stepOf(f.unit), 1) + " dB a listener hears, so it holds them no steadier by "
                                 "that figure."
                           : juce::String(" Under 150 Hz the peaks stand no less over the average level, so it "
                                          "holds them no steadier by that figure.");
    if (f.dropped || f.applied < 0.05f)
        return out;
    // A low end under its range loses level under the glue.
    if (b.credit() != nullptr && b.analysis != nullptr)
        for (const Finding& low : b.findings)
            if (low.kind == Kind::low && low.hasBefore && low.rangeLo < low.rangeHi && low.before < low.rangeLo)
            {
                const float cost = moduleEffect(b, f.mod, figureWeights(b, low));
                if (cost <= -0.5f)
                    out += " It works against the thin low end: on the loudest part it takes " + fixed(-cost, 1)
                           + " dB off that region.";
                break;
            }
    if (b.in.mixProblems != nullptr)
        for (const Problem& p : b.in.mixProblems->problems)
            if (p.kind == ProblemKind::squashed)
            {
                out += " The mix's loud parts are already squashed: the glue flattens kick and bass further.";
                break;
            }
    return out;
}

// A kept move was judged on the loudest part, where it brought its figure
// the step nearer the range; where the whole track's figures show less, the
// line gives the figures the move was kept on.
void keptOnTheLoudestPart(const Build& b, size_t i, GuideItem& line)
{
    const Finding& f = b.findings[i];
    if (f.dropped || f.kind == Kind::loudness || !(f.amount >= 0.01f) || !line.hasRange || !line.hasValues
        || b.offPlan || !b.isApplied(f) || b.in.findings == nullptr || i >= b.in.findings->size())
        return;
    const Finding& s = (*b.in.findings)[i];
    const bool lower = lowerIsBetter(f.kind);
    const auto shows = [&](float from, float to, float lo, float hi) {
        const Verdict v = verdictOf(from, to, lo, hi, f.unit, lower);
        return v == Verdict::fixed || v == Verdict::partly;
    };
    // Kept as the check judged it: the step nearer the range, or into it
    // from less than a step outside.
    if (!s.hasWithout || !s.hasAfter || s.did.contains(" without it)")
        || verdictOf(line.mixValue, line.mixValue, line.rangeLo, line.rangeHi, f.unit, lower) == Verdict::none
        || shows(line.mixValue, line.masterValue, line.rangeLo, line.rangeHi)
        || !earnsItsPlace(s, nearestTenth(s.after), nearestTenth(s.without)))
        return;
    line.did += " (kept: on the loudest part, where the move was judged, this line's figure reads "
                + guideNumber(s.after, f.unit) + " with it, " + guideNumber(s.without, f.unit)
                + " without it; over the whole track, where the figures beside come from, it moves less)";
}

} // namespace

bool styleHighPass(const Finding& f)
{
    return f.kind == Kind::subsonic && !(f.rangeLo < f.rangeHi);
}

juce::String findingTitle(const Finding& f, bool tooMuch)
{
    switch (f.kind)
    {
    case Kind::subsonic:
        return isDcFinding(f) ? "DC offset" : styleHighPass(f) ? "Subsonic high-pass" : "Rumble under 30 Hz";
    case Kind::low: return tooMuch ? "Too much low end" : "Thin low end";
    case Kind::lowmid: return tooMuch ? "Muddy low mids" : "Thin low mids";
    case Kind::mid: return tooMuch ? "Mids too forward" : "Weak mids";
    case Kind::presence: return tooMuch ? "Presence too strong" : "Presence too weak";
    case Kind::top: return tooMuch ? "Top too bright" : "Dull top";
    case Kind::air: return "Too much above 16 kHz";
    case Kind::harsh: return "Spiky top (hats, cymbals)";
    case Kind::stereobass: return "Bass moving between the speakers";
    case Kind::width: return "Stereo width";
    case Kind::glue: return "Low-end glue";
    case Kind::colour: return "Colour (saturation)";
    case Kind::peaks: return "Drum peaks before the limiter";
    case Kind::loudness: return "Loudness";
    default: return f.title; // a ring, or a kind this table does not know
    }
}

juce::String typicalWords(const Build& b)
{
    const FigureSource source = matchSource(b.in.settings.genre);
    return source.released ? "what " + source.words() + " does" : "the typical ranges of " + source.words();
}

juce::String moveOf(const Build& b, const Finding& f)
{
    if (f.kind != Kind::loudness || b.in.params == nullptr)
        return f.did;
    return "GAIN " + signedDbText(b.in.params->li.gain);
}

void findingLines(Build& b)
{
    const auto& findings = b.findings;
    for (size_t i = 0; i < findings.size(); ++i)
    {
        const Finding& f = findings[i];
        const bool loud = f.kind == Kind::loudness;
        if (loud)
            b.loudness = static_cast<int>(i);
        if (f.did.startsWith("Too small") || f.did.startsWith("No change"))
            continue;

        GuideItem line;
        line.module = f.mod;
        line.findingIndex = static_cast<int>(i);
        line.hz = f.hz;
        line.hzHi = f.hzHi;
        line.handSet = f.handSet;
        line.hasAmount = !loud;
        line.amount = f.amount;

        line.title = findingTitle(f, tooMuch(f));
        line.where = loud ? fixed(b.in.settings.targetLufs, 1) + " LUFS target" : hzRange(f.hz, f.hzHi);
        line.found = f.why;
        line.did = (f.mod >= 0 && f.mod < kNumModules ? juce::String(kModName[f.mod]) : juce::String("MASTER")) + ": "
                   + f.did;

        const int k = static_cast<int>(f.kind);
        const juce::String kindWhy = isDcFinding(f) ? juce::String(kDcWhy)
                                     : k >= 0 && k < kNumKinds ? juce::String(kKindWhy[k])
                                                               : juce::String();
        line.why = kindWhy;
        // The self-check's own word on a move it turned down: halved (to 50 %,
        // or less where the move was held at its limit) or taken out.
        juce::String selfNote;
        if (b.in.selfNotes != nullptr && f.amount <= 0.51f)
        {
            const auto it = b.in.selfNotes->find(k * 16 + f.slot);
            // A halved move the solve then took out says that in its own
            // words: "halved" beside "taken out" would read as both.
            if (it != b.in.selfNotes->end()
                && (f.amount >= 0.01f || it->second.startsWith("Lumentrace took this out itself"))
                && !(f.dropped && it->second.startsWith("Lumentrace halved this itself")))
                selfNote = it->second;
        }
        if (selfNote.isNotEmpty())
            line.why = selfNote + " " + kindWhy;
        const bool leftAlone = !loud && f.amount < 0.01f;
        line.canTakeOut = !loud && !leftAlone && !f.dropped;

        if (f.hasBefore && f.hasAfter)
        {
            line.hasRange = f.rangeLo < f.rangeHi
                            && kindIn(f.kind, { Kind::subsonic, Kind::low, Kind::lowmid, Kind::mid, Kind::presence,
                                                Kind::top, Kind::air, Kind::ring, Kind::harsh, Kind::stereobass,
                                                Kind::width, Kind::loudness });
            line.rangeLo = f.rangeLo;
            line.rangeHi = f.rangeHi;
            line.mixValue = f.before;
            line.masterValue = f.after;
            line.hasValues = true;
            line.unit = f.unit;
            // Figures of the loudest part, beside a reason that quotes the whole mix, say so.
            const juce::String span = figuresOfLoudestPart(f) ? "On the loudest part" : juce::String();
            // A figure no range beside it explains leads with its name.
            const bool named = kindIn(f.kind, { Kind::glue, Kind::peaks, Kind::stereobass, Kind::harsh })
                               || (f.kind == Kind::width && f.hzHi > f.hz && f.hz > 0.0f);
            const juce::String label = figureLabel(f);
            line.compare = named ? mixToMaster(f.before, f.after, f.unit,
                                               span.isEmpty() ? label
                                                              : span + ", " + label.substring(0, 1).toLowerCase()
                                                                    + label.substring(1))
                                 : mixToMaster(f.before, f.after, f.unit, span);
            // Low-end glue says whether it held kick and bass steadier as its
            // figure, the crest of the low end, shows it, and what it costs.
            if (f.kind == Kind::glue)
                line.found += glueWords(b, f);
            const juce::String ringText = " over its surroundings (a ring starts at 7 dB)";
            if (f.rangeLo < f.rangeHi)
            {
                if (k >= static_cast<int>(Kind::low) && k <= static_cast<int>(Kind::air))
                    line.compare += " (" + typicalRangeText(f.rangeLo, f.rangeHi, f.unit) + aroundWords(b) + ")";
                else if (f.kind == Kind::ring)
                {
                    line.rangeLo = 0.0f;
                    line.rangeHi = kRingRangeHiDb;
                    line.compare += ringText;
                }
                else if (f.kind == Kind::width)
                    // Narrowed from 0 down: a part about 0 is very wide, not
                    // yet out of phase (that starts at kCancelsCorrelation).
                    line.compare += " (too wide under " + guideNumber(f.rangeLo, f.unit) + ")";
                else if (loud)
                    line.compare += " (" + metricSource(b.in.settings.genre, StandardMetric::integrated).words() + ": "
                                    + typicalRangeText(f.rangeLo, f.rangeHi, "LUFS") + ")";
                else if (f.kind == Kind::subsonic)
                    line.compare += isDcFinding(f)
                                        ? " of DC (taken out above " + guideNumber(f.rangeHi, f.unit) + ")"
                                        : (isLowRiseFinding(f) ? juce::String(" under 30 Hz against 50-63 Hz")
                                                               : juce::String(" of the peak level under 28 Hz"))
                                              + " (above " + guideNumber(f.rangeHi, f.unit) + " it costs headroom)";
            }
            else if (f.kind == Kind::ring)
            {
                line.rangeLo = 0.0f;
                line.rangeHi = kRingRangeHiDb;
                line.compare += ringText;
            }
        }

        if (f.kind == Kind::colour && !line.hasValues)
            line.compare = colourFigures(b, f);

        if (kindIn(f.kind, { Kind::glue, Kind::colour, Kind::peaks }) || styleHighPass(f))
        {
            line.state = GuideState::style;
            // A style move the self-check took out is not one the master
            // left alone: the line says whose hand set it to 0 %.
            if (leftAlone && selfNote.isNotEmpty())
                line.did = modName(f.mod) + ": taken out by Lumentrace itself (AMOUNT 0 %)";
        }
        else if (loud)
        {
            // Held short of the target: PARTLY only where the master came
            // a step nearer it, by the printed figures; a master that
            // stands where the mix did leaves the rest to the mix.
            const float toward = f.hasBefore && f.hasAfter
                                     ? (nearestTenth(f.after) - nearestTenth(f.before))
                                           * (b.in.settings.targetLufs >= f.before ? 1.0f : -1.0f)
                                     : 1.0f;
            line.state = !f.capped ? GuideState::style
                         : toward >= stepOf(f.unit) - 1e-3f ? GuideState::partly
                                                           : GuideState::yourMix;
        }
        else if (f.dropped)
        {
            line.state = GuideState::yourMix;
            // What the halving check measured with and without the move, when it says.
            line.did = modName(f.mod) + ": tried, then "
                       + (f.did.startsWith("Taken out: ") ? "t" + f.did.substring(1)
                                                          : "taken out: it moved " + figureName(f)
                                                                + " further from the range");
            // Judged inside on the loudest part: where the whole track still
            // stands outside, the words say so, or "inside" would read as the
            // figure beside it.
            if (f.did.contains("already sits inside the range") && line.hasRange && line.hasValues
                && shownDistance(f.after, f.rangeLo, f.rangeHi, f.unit) > 0.0f)
                line.did += "; over the whole track it still stands outside the range, so it is left to the mix";
        }
        else if (leftAlone)
        {
            line.state = GuideState::yourMix;
            line.did = modName(f.mod)
                       + (selfNote.isNotEmpty() ? juce::String(": taken out by Lumentrace itself (AMOUNT 0 %)")
                                                : juce::String(": left alone, you set its AMOUNT to 0 %"));
        }
        else if (line.hasRange && line.hasValues)
        {
            // The measurement decides against the finding's own range, a
            // capped move included; a ring's figure is how far it stands out.
            line.state = stateOf(verdictOf(f.before, f.after, f.rangeLo, f.rangeHi, f.unit, lowerIsBetter(f.kind)));
            // A master that left the figure further out by the step says so.
            if (line.state == GuideState::yourMix && madeWorse(f.before, f.after, f.rangeLo, f.rangeHi, f.unit,
                                                               lowerIsBetter(f.kind)))
            {
                line.compare += "; the master made it worse.";
                line.madeWorse = true;
            }
        }
        else if (f.capped)
            line.state = GuideState::partly;
        else
            line.state = GuideState::fixed;
        // A ring checked again on the whole track is judged by that check,
        // mix and master from the same detector: the loudest part the cut was
        // judged on may show none where the whole track still rings. One the
        // master's check no longer finds stands under the 6 dB it starts at.
        float before = f.before, after = f.after;
        const float ringChecked = f.kind == Kind::ring && i < b.ringAfter.size()
                                      ? b.ringAfter[i]
                                      : std::numeric_limits<float>::quiet_NaN();
        if (!std::isnan(ringChecked))
        {
            if (!std::isnan(b.ringBefore[i]))
                before = b.ringBefore[i];
            after = ringChecked < 0.0f ? 6.0f : ringChecked;
        }
        // A move taken out or left at 0 leaves the master's figure as the
        // rest of the chain made it: further out by the step, it says so.
        if ((f.dropped || leftAlone) && line.hasRange && line.hasValues
            && madeWorse(before, after, f.rangeLo, f.rangeHi, f.unit, lowerIsBetter(f.kind)))
        {
            line.compare += "; the master made it worse.";
            line.madeWorse = true;
        }
        // Brought inside by the rest of the chain: nothing is left for the
        // mix, so the line is no line of the mix's. From less than a step out
        // it was never out by what a listener hears: a note that says so.
        const Verdict landed = line.hasRange && line.hasValues
                                   ? verdictOf(before, after, f.rangeLo, f.rangeHi, f.unit, lowerIsBetter(f.kind))
                                   : Verdict::mix;
        if ((f.dropped || leftAlone) && landed == Verdict::none && line.hasValues
            && shownDistance(after, f.rangeLo, f.rangeHi, f.unit) <= 0.0f)
        {
            // Inside its range on the whole track, mix and master (the move
            // was judged on the loudest part): nothing to do anywhere.
            line.state = GuideState::note;
            line.mixFix = "Nothing to change: over the whole track it sits inside the typical range, on the mix and on "
                          "the master.";
        }
        if ((f.dropped || leftAlone) && landed == Verdict::fixed)
        {
            if (fixedWithinStep(before, after, f.rangeLo, f.rangeHi, f.unit, lowerIsBetter(f.kind)))
            {
                line.state = GuideState::note;
                line.mixFix = "Nothing to change: on the mix it sits only "
                              + guideNumber(shownDistance(before, f.rangeLo, f.rangeHi, f.unit), f.unit)
                                    .trimCharactersAtStart("+")
                              + " past the range, less than the smallest step that is heard, and the master leaves it "
                                "inside.";
            }
            else
            {
                line.state = GuideState::fixed;
                line.did += "; the rest of the master brought it inside the range";
            }
        }

        keptOnTheLoudestPart(b, i, line);

        // Only a move that plays stopped anywhere: one taken out or left at
        // 0 says so in its own words.
        if (f.capped && !loud && line.state != GuideState::fixed && !f.dropped && !leftAlone)
            line.why += " It stopped at its limit (a master should not do the mix's job in one move); the rest is listed "
                        "for the mix.";
        int against = -1;
        line.did = withSentence(line.did, creditSentences(b, f, line, &against));
        if (line.madeWorse)
            line.againstModule = against;
        // A band the loudest part pins on no module: the whole track,
        // rendered with each module off in turn, may.
        if (line.madeWorse && against < 0 && toneRowOf(f.kind) != nullptr && line.hasValues && b.analysis != nullptr)
        {
            float without = 0.0f;
            const int band = toneBandOf(f, *b.analysis, b.in.settings);
            unsigned others = 0;
            const int culprit = wholeTrackToneCulprit(b, band, f.after, f.rangeLo, f.rangeHi, without, &others);
            if (culprit >= 0)
            {
                line.againstModule = culprit;
                line.creditWhole = true;
                line.alsoAgainst = others;
                line.did = withSentence(line.did, wholeTrackCreditText(culprit, without, f.unit, false));
                line.mixFix = withSentence(line.mixFix, wholeTrackAdvice(b, culprit));
            }
        }

        if (loud)
        {
            line.group = GuideGroup::styleAndLoudness;
            line.found = b.analysis != nullptr
                             ? "The mix plays at " + fixed(b.analysis->integrated, 1) + " LUFS. " + f.why
                             : f.why;
            loudnessWhy(b, f, line);
        }
        else if (f.kind == Kind::peaks && !f.dropped && f.did != kClipperIdle)
        {
            // The clipper's reason quotes the loudest part; the loudness
            // line quotes the whole track: both named, so neither reads
            // as the other's figure.
            const VerifyResult* v = b.in.verify;
            if (v != nullptr && v->ok && !b.in.masterPending && b.in.verifyInForce)
                line.found += " Over the whole track the verified master's limiter takes " + fixed(v->limitMax, 1)
                              + " dB at most"
                              + (v->limitMax >= 0.05f ? ", at " + timeText(v->limitMaxAt + b.in.settings.songStart)
                                                      : juce::String())
                              + ".";
        }

        b.findingLine[i] = static_cast<int>(b.lines.size());
        b.lines.push_back(std::move(line));
    }
}

} // namespace lt::guide
