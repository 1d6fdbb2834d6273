// One sentence per module saying whether it is on and why, and two spectral
// measures the explanations share with the stages.

#include "analysis/Genres.h"
#include "solver/SolveStages.h"
#include "solver/Texts.h"
#include "text/Quantities.h"

#include <algorithm>

namespace lt
{

// Measures how much harder the top jumps out in loud moments than the rest of the spectrum. Each
// band's spike is its 98th percentile level less its median; the mean spike of bands 25 to 28 is
// set against the median spike of the bands from 7 up. With top spikes of 11, 12, 12 and 13 dB the
// mean is 12, and over a median of 7 the result is 5 dB. A negative result means the top is the
// steadier part.
float spikeExcess(const Analysis& a)
{
    float spike[kNumBands];
    for (int i = 0; i < kNumBands; ++i)
        spike[i] = a.bandP98[i] - a.bandP50[i];
    double top = 0.0;
    for (int i = 25; i <= 28; ++i)
        top += static_cast<double>(spike[i]);
    // The end pointer is exclusive, so this copies bands 7 to 26, 20 values. Bands 25 and 26
    // therefore count on both sides, and the median keeps them from pulling the reference far.
    const std::vector<float> rest(spike + 7, spike + 27);
    return static_cast<float>(top / 4.0) - percentileOf(rest, 50.0f);
}

// How far band 29 stands over the tone target once both curves are levelled on their own mean over
// bands 7 to 25, so overall loudness cancels out. A band at -20 dB in a mix averaging -10 stands
// at -10; a target of -24 with the same average stands at -14, and the result is +4 dB. Unlike the
// shape eqShape builds, it has no smoothing over neighbours and no repair delta, so it can differ
// from the s[29] that decides in solveEq whether the low-pass is used.
float topDev(const Analysis& a, const SolveSettings& s)
{
    float t[kNumBands];
    toneTarget(s, t);
    double levelMean = 0.0, targetMean = 0.0;
    for (int i = 7; i <= 25; ++i)
    {
        levelMean += static_cast<double>(a.bandLevel[i]);
        targetMean += static_cast<double>(t[i]);
    }
    // 19 is the number of bands from 7 to 25 and has to change with the loop's limits.
    return static_cast<float>((static_cast<double>(a.bandLevel[29]) - levelMean / 19.0)
                              - (static_cast<double>(t[29]) - targetMean / 19.0));
}

namespace
{
// "title: did" for every finding of the module that changed something.
juce::String moduleParts(const Plan& plan, int m)
{
    juce::StringArray parts;
    for (const auto& f : plan.findings)
    {
        // Whether a finding changed something is read from the opening words of its text, so these
        // prefixes must stay in step with what the stages write. The "No change at this AMOUNT" of
        // solveEq, for instance, is skipped here. Dropped findings are skipped whatever they say.
        if (f.mod != m || f.dropped || f.did.startsWith("Left alone") || f.did.startsWith("No change")
            || f.did.startsWith("Too small"))
            continue;
        // Lowers just the first letter, so units further on keep their capitals: "High-pass at 22
        // Hz" becomes "high-pass at 22 Hz".
        const juce::String first = juce::String::charToString(f.did[0]).toLowerCase();
        parts.add(f.title.toLowerCase() + ": " + first + f.did.substring(1));
    }
    // Comes out empty when no finding passed the test, which the EQ and stereo sentences check
    // for.
    return parts.joinIntoString("; ");
}
} // namespace

// Reads the finished plan (switches, findings, landed loudness) and writes nothing but moduleWhy,
// so it has to run after the last change to any of these, or a sentence would describe an earlier
// state. Each module has one chain of tests in which the first match wins, so their order ranks
// the reasons: a clipper left out for a quiet target says so even when a vinyl or KEEP DYNAMICS
// recipe would also have kept it out.
void explainModules(Ctx& ctx)
{
    const SolveSettings& S = *ctx.settings;
    const Analysis& A = *ctx.full;
    Plan& plan = *ctx.plan;
    const AllP& P = plan.params;
    const int g = clampGenre(S.genre);
    const juce::String genreName = kGenreNames[g];
    const juce::String styleName = kStyleNames[std::clamp(S.style, 0, kNumStyles - 1)];
    const juce::String STYLE = styleName.toUpperCase();
    auto recipe = [&](unsigned mask) { return (S.recipes & mask) != 0; };
    // True only in a fitted solve whose starting settings had the module off. Most chains ask this
    // first, so that no reason drawn from the mix is given for a switch the fit merely kept.
    auto keptOff = [&](int m) { return S.fitted && !S.params.on[m]; };
    const juce::String keptOffLine = "Off in " + S.basisName + ", kept off by the fit.";
    // Indexed by module number, the same one P.on and a finding's mod use. Entry 2 is not written
    // here.
    auto& why = plan.moduleWhy;

    // Repair
    if (keptOff(0))
        why[0] = keptOffLine;
    else if (P.on[0])
    {
        // Counted from the bands that are switched on, not from ringCount, so the number and the
        // listed frequencies match what is really cut.
        juce::StringArray hz;
        for (const auto& band : P.rp)
            if (band.on)
                hz.add(formatHz(band.f));
        const bool one = hz.size() == 1;
        why[0] = "On: " + juce::String(hz.size()) + (one ? " narrow ring" : " narrow rings") + " ("
                 + hz.joinIntoString(", ") + (one ? ") stands" : ") stand")
                 + " 7 dB or more over its surroundings through the loud parts. Each band cuts only while its ring "
                   "sounds.";
    }
    else if (A.ringCount < 1)
        why[0] = "Off: no narrow rings in this mix (a ring has to stand 7 dB over its third-octave in 40 % of the "
                 "loud parts). Released tracks usually have none.";
    else
    {
        // Cuts the check took out leave the rings as they were: the words say
        // so, not that the rings were too small.
        bool tookOut = false;
        for (const auto& f : plan.findings)
            tookOut = tookOut || (f.kind == Kind::ring && f.mod == 0 && f.dropped);
        why[0] = tookOut ? "Off: each ring cut it tried was taken out (see the ring's own line for why); the rings "
                           "stand as in the mix."
                         : "Off: the rings it found were too small to need a cut, or their AMOUNT is at 0 %.";
    }

    // Eq
    if (keptOff(1))
        why[1] = keptOffLine;
    else if (P.on[1])
    {
        // Every move it weighed taken out or left alone: on, but flat.
        const juce::String parts = moduleParts(plan, 1);
        // This case can arise because holdEqRowsAgain marks findings as dropped but leaves P.on[1]
        // as it was.
        why[1] = parts.isEmpty() ? juce::String("On, flat: none of its moves is in force (each was taken out or left "
                                                "alone: see its line).")
                                 : "On: " + parts + ". Each move brings a region back toward " + ctx.toneRef
                                       + "; regions already in the typical zone stay flat.";
    }
    else
        why[1] = "Off: every region already sits inside the typical zone of " + ctx.toneRef
                 + " (its middle half), and nothing under 30 Hz needs a high-pass.";

    // Stereo
    if (keptOff(5))
        why[5] = keptOffLine;
    else if (P.on[5])
    {
        const juce::String parts = moduleParts(plan, 5);
        why[5] = parts.isEmpty() ? juce::String("On, at its neutral settings: none of its moves is in force (each "
                                                "was taken out or left alone: see its line).")
                                 : "On: " + parts + ".";
    }
    else
        why[5] = "Off: the bass is already centred (side " + fmt1(bassSide(A))
                 + " dB against the mid under 250 Hz) and the mids and highs are in phase on average (correlation "
                 + fixed(meanCorrelation(A, 11, 21), 2) + " and " + fixed(meanCorrelation(A, 22, 28), 2)
                 + "), so neither needs narrowing or widening as a whole. Narrowing does not mend a part that "
                   "cancels at moments: that is for the mix.";

    // Multiband
    if (keptOff(3))
        why[3] = keptOffLine;
    else if (P.on[3])
        why[3] = "On: " + moduleParts(plan, 3) + ".";
    else if (recipe(Recipe::keepDynamics))
        why[3] = "Off: the KEEP DYNAMICS recipe leaves the dynamics to the limiter alone.";
    else
    {
        // Built from up to two parts: why there is no low-end glue, then how the top's spikes
        // compare with the limit. Where glue is wanted and the genre's profile allows it, the
        // first part is left out and the line goes straight to the spikes.
        juce::String line = "Off: ";
        const bool glue = recipe(Recipe::cleanerLowEnd) || recipe(Recipe::loudAndDense) || S.style == 2 || S.style == 3;
        if (glue && ctx.profile->glueDb <= 0.0f)
            line << genreName << " masters get no low-end glue. ";
        else if (!glue)
            line << "low-end glue is for PUNCHY and DENSE masters (or the cleaner low end and loud and dense "
                    "recipes); this one is "
                 << STYLE << ". ";
        const float x = spikeExcess(A);
        // TAME HARSHNESS halves the limit: a spike excess of 3 dB is past it with the recipe and
        // under it without.
        const float t = recipe(Recipe::tameHarshness) ? 2.0f : 4.0f;
        // The cast prints "4" and not "4.0". It would cut off the fraction of a limit that is not
        // whole.
        const juce::String tText(static_cast<int>(t));
        // An excess exactly at the limit still counts as under it. Below that, -1.2 reads as "1.2
        // dB under", while values from -0.05 up take the "over" wording, so a rounded zero is not
        // called under.
        if (x > t)
            line << "The top spikes " << fmt1(x)
                 << " dB over the rest of the spectrum, past the "
                 << tText
                 << " dB where a fast high band could help; Lumentrace does that only in DENSE or with TAME "
                    "HARSHNESS (or use PRESETS > Tame harsh highs on the MULTIBAND page).";
        else
            line << (x < -0.05f ? "The top's spikes stay " + fmt1(-x) + " dB under"
                                : "The top spikes only " + fmt1(x) + " dB over")
                 << " the rest of the spectrum (a fast high band steps in above " << tText << " dB).";
        why[3] = line;
    }

    // A module the solve took out because it pushed a figure of the mix
    // further out says so, with what it would have done.
    const auto takenOutFor = [&plan](int m, Kind kind) {
        // Takes the first dropped finding of this module and kind whose text opens with one of the
        // two phrases, and lowers its first letter to follow "Off: ". The match is on exact words:
        // a text such as "Taken out: once the moves beside it were taken out" would not be found.
        for (const auto& f : plan.findings)
            if (f.mod == m && f.kind == kind && f.dropped
                && (f.did.startsWith("Left out: it would ") || f.did.startsWith("Taken out: it would ")))
                return "Off: " + f.did.substring(0, 1).toLowerCase() + f.did.substring(1) + ".";
        // Empty means no such finding, and the saturation and clipper chains then go on to their
        // next reason.
        return juce::String();
    };

    // Saturation
    if (keptOff(4))
        why[4] = keptOffLine;
    else if (!P.on[4] && takenOutFor(4, Kind::colour).isNotEmpty())
        why[4] = takenOutFor(4, Kind::colour);
    else if (P.on[4])
        why[4] = "On: " + moduleParts(plan, 4) + ". Colour comes from the style (" + STYLE
                 + "), level-matched so it never just sounds louder.";
    else if (S.style != 0 || recipe(Recipe::warmth))
        why[4] = A.plr < 8.0f ? "Off: the mix is already dense (peak to loudness " + fmt1(A.plr)
                                    + " dB), so the style's drive came out under 1 dB."
                              : juce::String("Off: its AMOUNT is at 0 %.");
    else
        why[4] = "Off: the CLEAN style adds no colour.";

    // Clipper
    if (keptOff(6))
        why[6] = keptOffLine;
    else if (!P.on[6] && takenOutFor(6, Kind::peaks).isNotEmpty())
        why[6] = takenOutFor(6, Kind::peaks);
    else if (P.on[6])
        why[6] = "On: " + moduleParts(plan, 6)
                 + ". Shaving the loudest drum peaks first means the limiter works less on them.";
    else if (S.targetLufs < -11.5f)
        why[6] = "Off: it is only used for loud targets (-11.5 LUFS and louder); this target is " + fmt1(S.targetLufs)
                 + " LUFS" + ", so the limiter alone holds the peaks cleanly.";
    else if (S.vinylTarget || recipe(Recipe::vinylPrep))
        why[6] = "Off: a vinyl master keeps its transients unclipped.";
    else if (recipe(Recipe::keepDynamics))
        why[6] = "Off: the KEEP DYNAMICS recipe keeps the clipper out.";
    else if (ctx.profile->clipAmount <= 0.0f)
        why[6] = "Off: " + genreName + " masters are not clipped.";
    else if (std::any_of(plan.findings.begin(), plan.findings.end(),
                         [](const Finding& f) { return f.kind == Kind::peaks && f.did == kClipperIdle; }))
        why[6] = "Off: " + juce::String(kClipperIdle).fromFirstOccurrenceOf("Left alone: ", false, false) + ".";
    else if (S.style != 0)
        why[6] = "Off: its AMOUNT is at 0 %.";
    else
        why[6] = "Off: the CLEAN style leaves every peak to the limiter.";

    // Limiter: its switch comes first.
    if (P.on[7])
        why[7] = limiterExplanation(P.li, plan.landedLufs, plan.heldBack, plan.targetLufs, S);
    else
        why[7] = keptOff(7) ? keptOffLine : juce::String("Off.");
}

} // namespace lt
