/*
 * Turns loudness results and settings into the sentences the user reads, and builds the plan that
 * stands in until a mix has been measured. loudnessFinding takes a GainResult, explains the target
 * from the genre's percentiles and picks one sentence for where the gain landed; loudnessNotes
 * calls it again and reuses that text, so both say the same. genericPlan fills in a GainResult by
 * hand, passes it through the same function, then replaces the outcome sentence. Figures go
 * through shared formatters such as fmt1 and dbs, and no function keeps state between calls.
 */
#include "solver/Texts.h"

#include "analysis/Genres.h"
#include "solver/Gain.h"
#include "text/Quantities.h"

#include <algorithm>
#include <cmath>

namespace lt
{

namespace
{
// Nearest integer with halves to the even neighbour, as digits.
juce::String whole(float v)
{
    // Going through an integer drops the decimal point and the sign of a negative zero: -0.4
    // rounds to -0.0 and prints as "0".
    return juce::String(static_cast<long long>(std::nearbyint(static_cast<double>(v))));
}

// Where released tracks of the genre sit: the 25th and 75th percentiles of
// their integrated loudness, and whether that row is measured (from more than
// 24 tracks) rather than estimated.
struct LoudRange
{
    float p25, p75;
    bool measured;
};

LoudRange loudRangeOf(int genre)
{
    // The genre is clamped before indexing, so an out-of-range setting still reads a real row.
    const auto& row = kStandards[clampGenre(genre)];
    const float* pct = row.pct(StandardMetric::integrated);
    // The percentiles are in ascending order with the median at index 2, which loudnessFinding
    // reads, so 1 and 3 are the quartiles on either side of it.
    return { pct[1], pct[3], !row.isEstimate(StandardMetric::integrated) };
}
} // namespace

juce::String upperFirst(const juce::String& s)
{
    return s.isEmpty() ? s : s.substring(0, 1).toUpperCase() + s.substring(1);
}

juce::String moveText(Kind kind, int slot, const AllP& p)
{
    const EqP& eq = p.eq;
    // One index picks the gain, frequency and Q of the same bell. Low mid, mid and presence must
    // stay 0, 1 and 2 here, the order rowResponse gets by subtracting Kind::lowmid.
    const auto bell = [&eq](int b) {
        return "Broad bell " + dbs(eq.bg[b]) + " at " + formatHz(eq.bf[b]) + ", Q " + fmt1(eq.bq[b]);
    };
    switch (kind)
    {
        case Kind::low: return "Low shelf " + dbs(eq.ls_g) + " at " + formatHz(eq.ls_f);
        case Kind::lowmid: return bell(0);
        case Kind::mid: return bell(1);
        case Kind::presence: return bell(2);
        case Kind::top: return "High shelf " + dbs(eq.hs_g) + " at " + formatHz(eq.hs_f);
        // Unlike a ring band that is off, which gives an empty text, a low-pass that is off is
        // stated in words.
        case Kind::air: return eq.lp_on ? "Gentle low-pass at " + formatHz(eq.lp_f) : juce::String("Low-pass off");
        case Kind::ring:
        {
            // The slot is clamped to the six bands, so a finding with a stray slot describes the
            // nearest band instead of reading past the array.
            const RpBand& band = p.rp[std::clamp(slot, 0, 5)];
            if (!band.on)
                return {};
            return "Dynamic cut up to " + dbs(band.d) + " at " + formatHz(band.f) + ", Q " + fmt1(band.q)
                   + (band.ms == 2 ? ", side only" : "");
        }
        case Kind::stereobass: return "Mono below " + formatHz(p.st.mono);
        default: return {};
    }
}

juce::String fmt1(float v)
{
    return oneDecimalText(v);
}

juce::String truePeakText(float peakDb, float ceilingDb)
{
    const juce::String one = fmt1(peakDb);
    // One decimal is enough when the peak is not over the ceiling, or when the rounded text still
    // reads over it: -0.94 against -1.0 gives "-0.9". The negated comparison also sends a NaN peak
    // this way.
    if (!(peakDb > ceilingDb) || one.getFloatValue() > ceilingDb)
        return one;
    // In hundredths: the peak rounded up (a float's last bits aside), and at
    // least the first hundredth over the ceiling.
    const double up = std::max(std::ceil(static_cast<double>(peakDb) * 100.0 - 1e-3),
                               std::floor(static_cast<double>(ceilingDb) * 100.0 + 1e-3) + 1.0);
    // The second term matters for a peak barely over the ceiling. With -0.999995 against -1.0, the
    // tolerance makes the first term -100, which would read as the ceiling; the floor gives -100 +
    // 1 = -99, so the text is "-0.99".
    const juce::String two = fixed(up / 100.0, 2);
    return two == "-0.00" ? juce::String("0.00") : two;
}

juce::String dbs(float db)
{
    return signedDbText(db);
}

juce::String limiterLine(const LiP& li)
{
    juce::String s = "release " + msText(li.rel) + ", adaptive " + whole(li.adapt) + " %, look-ahead "
                     + fmt1(li.look) + " ms";
    // From 99.5 up the figure would round to 100 %, so full link goes unmentioned; 99.4 still
    // prints as "link 99 %".
    if (li.link < 99.5f)
        s += ", link " + whole(li.link) + " %";
    return s;
}

juce::String limiterExplanation(const LiP& li, float landedLufs, bool heldBack, float targetLufs,
                                const SolveSettings& s)
{
    const float landed = landedLufs > -70.0f ? landedLufs : s.targetLufs;
    juce::String line = "Always on: it sets the loudness. GAIN " + dbs(li.gain) + " into it lands the master at "
                        + fmt1(landed) + " LUFS" + " with true peaks held at " + fmt1(li.ceil) + " dBTP";
    // HOLD QUALITY is tested first, so it is the reason given even if GAIN is also at its end
    // stop. The end stop branch asks for a real landing too: with the -70 or lower placeholder the
    // difference would print as a huge shortfall.
    if (heldBack)
        line << ", " << fmt1(targetLufs - landedLufs)
             << " LU under the target because HOLD QUALITY stopped where more limiting would squash this mix";
    else if (landedLufs > -70.0f && gainAtEndStop(li.gain, targetLufs, landedLufs))
        line << ", " << fmt1(targetLufs - landedLufs) << " LU under the target because GAIN is at its +24 dB end stop";
    line << ". Its character comes from " << kGenreNames[clampGenre(s.genre)] << " / "
         << juce::String(kStyleNames[std::clamp(s.style, 0, kNumStyles - 1)]).toUpperCase() << ": "
         << limiterLine(li) << ".";
    return line;
}

juce::String recipeList(unsigned mask)
{
    juce::StringArray names;
    // Names come out in bit order, and mask bits at or above kNumRecipes are ignored, which keeps
    // the name lookup in range.
    for (int bit = 0; bit < kNumRecipes; ++bit)
        if ((mask & (1u << bit)) != 0)
            names.add(juce::String(kRecipeNames[bit]).toLowerCase());
    return names.joinIntoString(", ");
}

juce::String holdStopText(HoldStop by, float value, float bound)
{
    // When soundHoldStop rejects the reason and its two figures, the reason is dropped, so the
    // general sentence at the end is used and no doubtful numbers are printed.
    if (!soundHoldStop(by, value, bound))
        by = HoldStop::none;
    switch (by)
    {
        case HoldStop::average:
            return "take " + fmt1(value) + " dB of average limiting on the loud parts, over the " + fmt1(bound)
                   + " dB the style allows";
        case HoldStop::loudest:
            return "take " + fmt1(value) + " dB of limiting on the most limited 5 % of the loud parts, over the "
                   + fmt1(bound) + " dB the style allows";
        // This measure runs the other way from the two above: more limiting makes it smaller, so
        // the stop is worded as under its bound, not over it.
        case HoldStop::peaks:
            return "squeeze the peaks to " + fmt1(value) + " dB over the short-term loudness, under the "
                   + fmt1(bound) + " dB the style keeps";
        case HoldStop::none:
        default: break;
    }
    return "take more limiting than the style allows";
}

//==============================================================================
juce::String clipperRaisedText(float was, float now)
{
    // The text starts with a space because it is meant to follow directly on an earlier sentence.
    return " Raised from about " + fmt1(was) + " to " + fmt1(now)
           + " dB, as HOLD QUALITY is on: at this target the limiter alone would limit harder than the style "
             "allows, so the clipper shaves more off the loudest peaks before it.";
}

//==============================================================================
Finding loudnessFinding(const LiP& li, const GainResult& r, const SolveSettings& s, float sourceLufs)
{
    const int genre = clampGenre(s.genre);
    const juce::String G = kGenreNames[genre];
    const LoudRange range = loudRangeOf(genre);

    Finding f;
    f.kind = Kind::loudness;
    f.slot = 0;
    // Index 7 is the Limiter, the same slot genericPlan uses in on[7] and moduleWhy[7].
    f.mod = 7;
    f.measured = sourceLufs;
    f.before = sourceLufs;
    f.hasBefore = sourceLufs > -90.0f;
    f.rangeLo = range.p25;
    f.rangeHi = range.p75;
    f.applied = r.gain;
    f.after = r.landedLufs;
    f.hasAfter = r.measured;
    f.amount = 1.0f;
    // Held short of the target: by HOLD QUALITY, or by the GAIN at its end
    // stop; either way the master is not where the target asked.
    f.capped = r.heldBack || gainAtEndStop(r.gain, r.targetLufs, r.landedLufs);
    // A target of -9.0 with a landing of -10.2 leaves 1.2 LU. When the result is not capped this
    // stays 0, even if the landing is slightly off the target.
    f.remaining = f.capped ? r.targetLufs - r.landedLufs : 0.0f;
    f.unit = "LUFS";
    f.title = "Loudness";
    f.params = paramsOf(Kind::loudness, 0);

    const juce::String R = metricSource(genre, StandardMetric::integrated).words() + ": "
                           + typicalRangeText(range.p25, range.p75, "LUFS");
    // The genre's level sits under the median of released tracks by what
    // the table says, to the tenth it prints.
    const float underMedian = kStandards[genre].pct(StandardMetric::integrated)[2] - s.targetLufs;
    // A gap under 0.05 LU would print as "0.0 LU under the median", so that sentence is skipped.
    // With a median of -8.0 and a target of -9.5 it says 1.5 LU.
    if (s.genreTarget && underMedian >= 0.05f)
        f.why = "Target " + fmt1(s.targetLufs) + " LUFS" + ", the " + G + " level (" + R + "). It sits "
                + fmt1(underMedian) + " LU under the median so the ceiling can stay at " + fmt1(s.ceiling)
                + " dBTP (released tracks get the rest by peaking over 0 dBTP).";
    else if (s.genreTarget)
        f.why = "Target " + fmt1(s.targetLufs) + " LUFS" + ", the " + G + " level (" + R + ").";
    else
        f.why = "Target " + fmt1(s.targetLufs) + " LUFS" + "; " + R + ".";

    // The order decides the explanation: held back, then the end stop, then a mix that is turned
    // down, then the ordinary case. None of these sentences ends in a full stop, because
    // loudnessNotes adds one when it joins them to the reason.
    if (r.heldBack)
        f.did = "Landed at " + fmt1(r.landedLufs) + " LUFS" + ", " + fmt1(r.targetLufs - r.landedLufs)
                + " LU under the target: going further would " + holdStopText(r.stopBy, r.stopValue, r.stopBound)
                + ". GAIN " + dbs(r.gain);
    else if (gainAtEndStop(r.gain, r.targetLufs, r.landedLufs))
        f.did = "Landed at " + fmt1(r.landedLufs) + " LUFS" + ", " + fmt1(r.targetLufs - r.landedLufs)
                + " LU under the target: GAIN is at its end stop. GAIN " + dbs(r.gain);
    else if (r.gain < -0.05f)
    {
        // A cut of 0.05 dB or less does not come here, as it would claim the mix is louder while
        // showing a gain of about zero.
        f.did = "The mix is already louder than the target: GAIN " + dbs(r.gain);
        // Turned down, a mix can still have peaks over the ceiling.
        if (r.measured && r.limitMax >= 0.05f)
            f.did += "; the limiter still takes " + fmt1(r.limitAvg) + " dB on average on the loud parts, "
                     + fmt1(r.limitMax) + " dB at most, to hold the " + fmt1(li.ceil) + " dBTP ceiling";
        else
            f.did += "; the limiter only holds the ceiling";
    }
    else
        f.did = "GAIN " + dbs(r.gain) + " into a " + fmt1(li.ceil) + " dBTP ceiling: " + fmt1(r.limitAvg)
                + " dB average limiting on the loud parts, " + fmt1(r.limitMax) + " dB at most";
    // Appended to whichever sentence was chosen above, since all of them quote figures from the
    // result.
    if (!r.measured)
        f.did += " (estimated from the saved analysis: listen again for exact values)";
    return f;
}

void loudnessNotes(std::vector<Note>& notes, const LiP& li, const GainResult& r, const SolveSettings& s,
                   float sourceLufs)
{
    // Old loudness lines go first, so calling this after each gain change does not pile up
    // duplicates. The other notes keep their order, and the fresh lines land after them.
    notes.erase(std::remove_if(notes.begin(), notes.end(), [](const Note& n) { return n.loud; }), notes.end());

    const Finding f = loudnessFinding(li, r, s, sourceLufs);
    notes.push_back({ 7, f.title + ": " + f.did + ". " + f.why, true });
    notes.push_back({ 7, upperFirst(limiterLine(li)) + ", 8x true-peak detection.", true });

    // Only said with HOLD QUALITY off, since the advice is to switch it on.
    if (!s.holdQuality && r.limitAvg > limitAllowance(s))
        notes.push_back({ 7,
                          "That is heavy limiting for this mix (" + fmt1(r.limitAvg)
                              + " dB average): it will sound denser and lose punch. HOLD QUALITY would stop at what "
                                "the mix can carry.",
                          true });
    if (r.gain >= 23.9f)
        notes.push_back({ 7,
                          "Even +24 dB of gain does not reach the target: the input is very quiet. Raise INPUT, or "
                          "the level going into this plugin.",
                          true });
    if (s.vinylTarget || (s.recipes & Recipe::vinylPrep) != 0)
        notes.push_back({ -1,
                          "Vinyl: many cutting engineers prefer a master with no limiting and some headroom. Ask "
                          "yours, and if so switch the LIMITER off and use GAIN for level only.",
                          true });
}

//==============================================================================
Plan genericPlan(const SolveSettings& s)
{
    Plan plan;
    plan.params.on[2] = s.sculptorOn;
    plan.params.sc = s.sculptor;
    plan.params.scCurve = s.sculptorTail;
    plan.targetLine = "Limiter only, not listened yet";

    // The character is filled in before the gain is written below, so the gain worked out here is
    // the one that stands.
    limiterCharacter(plan.params.li, profileOf(s.genre), s);
    plan.params.on[7] = true;

    // At -60 LUFS or lower the playing level counts as unknown, and the gain already in the
    // settings is kept.
    const bool known = s.playingLufs > -60.0f;
    float gain = s.gain;
    if (known)
    {
        const float d = s.targetLufs - s.playingLufs;
        // Limited to -12 to +24 dB and rounded to half decibels: a target of -9.0 with -17.3
        // playing gives 8.3, doubled 16.6, rounded 17, so 8.5 dB. Adding zero turns a negative
        // zero, as from -0.1, into a plain one.
        gain = d < -12.0f ? -12.0f : std::round(std::min(d, 24.0f) * 2.0f) / 2.0f + 0.0f;
    }
    plan.params.li.gain = gain;

    GainResult r;
    r.gain = gain;
    r.landedLufs = -100.0f;
    r.landedTruePeak = -100.0f;
    r.targetLufs = s.targetLufs;
    r.limitAtTarget = 0.0f;
    // Used for the target, range and reason; its outcome sentence describes a landing that has not
    // happened, so it is replaced straight after.
    Finding f = loudnessFinding(plan.params.li, r, s, s.playingLufs);
    if (known)
        f.did = "GAIN " + dbs(gain) + ", set roughly from the level playing now (" + fmt1(s.playingLufs) + " LUFS"
                + "). LISTEN measures it properly";
    else
        f.did = "GAIN " + dbs(gain)
                + ": nothing measured yet. Drop the exported mix on the screen, or press LISTEN and play the track";
    f.hasAfter = false;
    plan.findings.push_back(f);

    // The false flag marks this as not a loudness line, so loudnessNotes would leave it in the
    // list.
    plan.notes.push_back({ -1,
                           "Target " + fmt1(s.targetLufs) + " LUFS, ceiling " + fmt1(s.ceiling)
                               + " dBTP. Drop the exported mix on the screen, or press LISTEN and play the track "
                                 "from the start.",
                           false });
    if ((s.recipes & 0xFFu) != 0)
        plan.notes.push_back(
            { -1, "Recipes (" + recipeList(s.recipes) + ") take effect when LISTEN builds the master.", false });

    for (auto& line : plan.moduleWhy)
        line = "Off: nothing has been measured yet, so nothing is decided. Open the mix and every module is chosen "
               "for it.";
    // Has to follow the loop, which writes the "Off" text into every entry, this one included.
    plan.moduleWhy[7] = "On: only the limiter runs until a mix has been heard, at a gain set roughly from what is "
                        "playing.";
    return plan;
}

} // namespace lt
