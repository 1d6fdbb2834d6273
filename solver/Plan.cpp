/*
 * Carries a finding through its life outside the measuring code: which parameters its kind moves,
 * its stored form, the wording of its figure, and the cut back when its move made that figure
 * worse. Text and parameters share one state: scaleFinding changes the plan's parameters first,
 * then rewrites the finding's sentence from the new values. The wording helpers build on one
 * another, with figureName giving the phrase that figureLabel and scaleFinding reuse. The rest
 * supplies the settings' clamped amounts, averages a metric over the references fit to be compared
 * on it, and keeps a single current general note in a list.
 */
#include "solver/Plan.h"
#include "solver/Texts.h"
#include "text/Quantities.h"

#include <algorithm>
#include <cmath>

namespace lt
{

namespace
{
// Type name given to a stored finding. fromTree does not look at it, so a caller that needs the
// right kind of tree has to check it beforehand.
const juce::Identifier kTreeType { "FINDING" };
} // namespace

// The slot matters only for a ring; the other kinds own a fixed set of ids. A kind value outside
// the listed ones falls through the switch and gets an empty list.
juce::StringArray paramsOf(Kind kind, int slot)
{
    switch (kind)
    {
        case Kind::subsonic: return { "eq_hp_on", "eq_hp_f", "eq_hp_sl" };
        case Kind::low: return { "eq_ls_g", "eq_ls_f", "eq_ls_q" };
        case Kind::lowmid: return { "eq_b1_g", "eq_b1_f", "eq_b1_q" };
        case Kind::mid: return { "eq_b2_g", "eq_b2_f", "eq_b2_q" };
        case Kind::presence: return { "eq_b3_g", "eq_b3_f", "eq_b3_q" };
        case Kind::top: return { "eq_hs_g", "eq_hs_f", "eq_hs_q" };
        case Kind::air: return { "eq_lp_on", "eq_lp_f", "eq_lp_sl" };
        case Kind::ring:
        {
            // Slots count from 0 while the ids count from 1: slot 2 gives "rp_3_on" and so on. The
            // clamp keeps the id among the six bands, so slot 9 names band 6.
            const juce::String band = "rp_" + juce::String(std::clamp(slot, 0, 5) + 1) + "_";
            return { band + "on", band + "f", band + "q", band + "d", band + "thr", band + "ms" };
        }
        case Kind::harsh: return { "mb_hi_thr", "mb_hi_rat", "mb_hi_att", "mb_hi_rel", "mb_x2" };
        case Kind::stereobass: return { "st_mono" };
        case Kind::width: return { "st_wm", "st_wh" };
        case Kind::glue: return { "mb_lo_thr", "mb_lo_rat", "mb_lo_att", "mb_lo_rel", "mb_lo_g", "mb_x1" };
        case Kind::colour: return { "sa_type", "sa_drive", "sa_tone", "sa_x", "sa_mix" };
        case Kind::peaks: return { "cl_ceil", "cl_soft" };
        case Kind::loudness: return { "li_gain" };
    }
    return {};
}

//==============================================================================
juce::ValueTree Finding::toTree() const
{
    const int k = static_cast<int>(kind);
    // Only finite numbers are written: the text form has no spelling for the others.
    const auto num = [](float v, float def) { return static_cast<double>(std::isfinite(v) ? v : def); };
    juce::ValueTree t(kTreeType);
    // The kind is stored by its text id, not its number, and the range test keeps an unknown value
    // from reading past kKindIds; such a value is written as an empty id.
    t.setProperty("kind", juce::String(k >= 0 && k < kNumKinds ? kKindIds[k] : ""), nullptr);
    t.setProperty("slot", slot, nullptr);
    t.setProperty("mod", mod, nullptr);
    t.setProperty("hz", num(hz, 0.0f), nullptr);
    t.setProperty("hzHi", num(hzHi, 0.0f), nullptr);
    t.setProperty("measured", num(measured, 0.0f), nullptr);
    t.setProperty("rangeLo", num(rangeLo, 0.0f), nullptr);
    t.setProperty("rangeHi", num(rangeHi, 0.0f), nullptr);
    t.setProperty("applied", num(applied, 0.0f), nullptr);
    t.setProperty("before", num(before, 0.0f), nullptr);
    t.setProperty("after", num(after, 0.0f), nullptr);
    t.setProperty("hasBefore", hasBefore, nullptr);
    t.setProperty("hasAfter", hasAfter, nullptr);
    // The fallback is 1 here, not 0, matching the default fromTree uses, so an amount that is not
    // finite comes back as the full amount rather than as no move.
    t.setProperty("amount", num(amount, 1.0f), nullptr);
    t.setProperty("capped", capped, nullptr);
    t.setProperty("remaining", num(remaining, 0.0f), nullptr);
    t.setProperty("handSet", handSet, nullptr);
    t.setProperty("dropped", dropped, nullptr);
    t.setProperty("unit", unit, nullptr);
    t.setProperty("title", title, nullptr);
    t.setProperty("why", why, nullptr);
    t.setProperty("did", did, nullptr);
    // fromTree splits this text at the commas, so an id may not contain one itself.
    t.setProperty("params", params.joinIntoString(","), nullptr);
    // Only a move the earns-its-place check measured carries its figure
    // without it: a finding from before that check is written as it was read.
    if (hasWithout)
    {
        t.setProperty("without", num(without, 0.0f), nullptr);
        t.setProperty("hasWithout", hasWithout, nullptr);
    }
    // Written only when true; a missing property reads back as false, so the round trip loses
    // nothing.
    if (loudestPart)
        t.setProperty("loudestPart", loudestPart, nullptr);
    return t;
}

// Rebuilds a finding from a tree that may be old or damaged. Nothing here fails: an unknown or
// missing value falls back to a default, and slot, mod and amount are brought into range so that
// later code can use them.
Finding Finding::fromTree(const juce::ValueTree& t)
{
    Finding f;

    // An id that matches no entry of kKindIds leaves the kind at the value a new Finding starts
    // with.
    const juce::String id = t.getProperty("kind").toString();
    for (int k = 0; k < kNumKinds; ++k)
        if (id == kKindIds[k])
            f.kind = static_cast<Kind>(k);

    f.slot = std::clamp(static_cast<int>(t.getProperty("slot", 0)), 0, 5);
    f.mod = std::clamp(static_cast<int>(t.getProperty("mod", -1)), -1, kNumModules - 1);

    // A number that is missing, not a number, infinite or beyond a float
    // (a damaged store) takes the field's default.
    const auto number = [&t](const char* name, double def) {
        // Read as a double so that a value too big for a float can be seen before the cast, which
        // would be undefined for it. The limit lies just under the largest float: a stored 1e39
        // gives the default, 1e38 is kept.
        const double v = static_cast<double>(t.getProperty(name, def));
        constexpr double kFloatMax = 3.4e38;
        return static_cast<float>(std::isfinite(v) && std::abs(v) <= kFloatMax ? v : def);
    };
    f.hz = number("hz", 0.0);
    f.hzHi = number("hzHi", 0.0);
    f.measured = number("measured", 0.0);
    f.rangeLo = number("rangeLo", 0.0);
    f.rangeHi = number("rangeHi", 0.0);
    f.applied = number("applied", 0.0);
    f.before = number("before", 0.0);
    f.after = number("after", 0.0);
    const float amount = number("amount", 1.0);
    f.amount = std::isfinite(amount) ? clampAmount(amount) : 1.0f;
    f.remaining = number("remaining", 0.0);
    f.without = number("without", 0.0);

    const auto flag = [&t](const char* name) { return static_cast<bool>(t.getProperty(name, false)); };
    f.hasBefore = flag("hasBefore");
    f.hasAfter = flag("hasAfter");
    f.capped = flag("capped");
    f.handSet = flag("handSet");
    f.dropped = flag("dropped");
    f.hasWithout = flag("hasWithout");
    f.loudestPart = flag("loudestPart");

    f.unit = t.getProperty("unit").toString();
    f.title = t.getProperty("title").toString();
    f.why = t.getProperty("why").toString();
    f.did = t.getProperty("did").toString();

    // The ids as stored, split at every comma; blank entries are left out.
    const juce::String text = t.getProperty("params").toString();
    // An empty text still adds one blank entry, and "a,,b" gives "a", "" and "b"; the pass after
    // the loop takes the blanks out and leaves "a" and "b".
    juce::StringArray ids;
    int start = 0;
    for (;;)
    {
        const int comma = text.indexOfChar(start, ',');
        ids.add(text.substring(start, comma < 0 ? text.length() : comma));
        if (comma < 0)
            break;
        start = comma + 1;
    }
    // Runs from the end so that a removal does not shift entries still to be looked at. trim()
    // serves the test only: an id that stays keeps the spaces around it.
    for (int i = ids.size() - 1; i >= 0; --i)
        if (ids[i].trim().isEmpty())
            ids.remove(i);
    f.params = ids;
    return f;
}

//==============================================================================
juce::String figureName(const Finding& f)
{
    // The phrases start with "the " and a small letter because they are set into the middle of
    // sentences; figureLabel relies on that start. For subsonic the DC test comes before the
    // low-rise test, so a finding that passes both is named by its DC level.
    switch (f.kind)
    {
        case Kind::subsonic:
            return isDcFinding(f)        ? "the DC level"
                   : isLowRiseFinding(f) ? "the level under 30 Hz against 50-63 Hz"
                                         : "the peak level the energy under 28 Hz takes";
        case Kind::low:
        case Kind::lowmid:
        case Kind::mid:
        case Kind::presence:
        case Kind::top: return "the level against the typical balance";
        case Kind::air: return "the level at 16 kHz against the typical balance";
        case Kind::ring: return "the ring's height over its surroundings";
        case Kind::harsh: return "the top's spikes over the rest of the spectrum";
        case Kind::stereobass:
            // The place is added only when a frequency is known: a range if hzHi lies above hz,
            // otherwise the single frequency, and nothing at all when hz is 0.
            return "the side against the mid in the bass"
                   + (f.hz > 0.0f ? " at " + (f.hzHi > f.hz ? hzRangeText(f.hz, f.hzHi) : formatHz(f.hz))
                                  : juce::String());
        case Kind::width:
            return f.hzHi > f.hz && f.hz > 0.0f ? "the mean correlation of the bands at " + hzRangeText(f.hz, f.hzHi)
                                                : juce::String("the correlation");
        case Kind::glue: return "the peaks over the average level under 150 Hz";
        case Kind::peaks: return "the loudest peak over the average level";
        case Kind::loudness: return "the integrated loudness";
        case Kind::colour:
        default: return "the measurement";
    }
}

// Turns the phrase into a heading by cutting "the " and raising the first letter: "the integrated
// loudness" becomes "Integrated loudness".
juce::String figureLabel(const Finding& f)
{
    const juce::String name = figureName(f);
    const juce::String bare = name.startsWith("the ") ? name.substring(4) : name;
    return bare.substring(0, 1).toUpperCase() + bare.substring(1);
}

// An insight that is not valid returns the set as constructed, before any of its metrics are read.
// Callers should look at known before value, since an unmeasured metric is entered as 0, which
// could also be a real reading.
FigureSet figuresOf(const Insight& insight)
{
    FigureSet out;
    if (!insight.valid)
        return out;
    // The bound is inclusive, so lowHitOverHeld is the last metric copied. A metric placed after
    // it in InsightMetric is not carried over unless this bound moves too.
    for (int m = 0; m <= InsightMetric::lowHitOverHeld; ++m)
    {
        out.known[m] = insight.measured[m];
        out.value[m] = insight.measured[m] ? insight.metric[m] : 0.0f;
    }
    // Each region's lowest left/right correlation over the seconds (1 for
    // silence).
    for (int r = 0; r < 6; ++r)
    {
        // Starts at 1, the top of the correlation scale, so seconds reading 0.9, 0.2 and 0.6 give
        // 0.2. With no seconds the value stays 1 and known is false.
        float lowest = 1.0f;
        for (const auto& second : insight.seconds)
            lowest = std::min(lowest, second.centreShare[r]);
        out.known[kRegionCorrelationFigure + r] = !insight.seconds.empty();
        out.value[kRegionCorrelationFigure + r] = lowest;
    }
    return out;
}

juce::String figureText(const Finding& f, float x)
{
    // A ring's figure is its height over the surroundings, so zero or less means nothing stands
    // out and a number would mislead.
    if (f.kind == Kind::ring && x <= 0.0f)
        return "no ring";
    return figureNumber(f, x) + (f.unit.isNotEmpty() ? " " + f.unit : juce::String());
}

juce::String figureNumber(const Finding& f, float x)
{
    // A correlation (the width's figure, without a unit) to a hundredth, as
    // every line prints it.
    return f.kind == Kind::width && f.unit.isEmpty() ? valueText(x, f.unit) : fmt1(x);
}

// Halves a finding's move, or takes it back when drop is set, in the plan and in the finding
// together. before and after must still hold the figures of the full amount when this is called,
// as the sentence quotes them. Calling it again halves what is left, not the original move.
void scaleFinding(Plan& plan, Finding& finding, bool drop)
{
    const float f = drop ? 0.0f : 0.5f;
    auto& eq = plan.params.eq;

    // Writes the rounded gain to both the plan and applied, so the two cannot drift apart: -2.4 dB
    // becomes -1.2, and a drop gives 0.
    const auto scaleGain = [&](float& gain) {
        gain = nearestTenth(f * gain);
        finding.applied = gain;
    };

    switch (finding.kind)
    {
        case Kind::low: scaleGain(eq.ls_g); break;
        case Kind::lowmid: scaleGain(eq.bg[0]); break;
        case Kind::mid: scaleGain(eq.bg[1]); break;
        case Kind::presence: scaleGain(eq.bg[2]); break;
        case Kind::top: scaleGain(eq.hs_g); break;
        case Kind::stereobass:
        {
            // The neutral point here is 20, not 0, so the distance from 20 is what gets halved:
            // 120 becomes (120 - 20) * 0.5 + 20 = 70. Halving the frequency itself could fall
            // below 20.
            auto& mono = plan.params.st.mono;
            mono = drop ? 20.0f : std::round((mono - 20.0f) * 0.5f + 20.0f);
            finding.applied = mono;
            break;
        }
        case Kind::ring:
        {
            // A drop only switches the band off and leaves its other settings in place. When
            // halving, a band that is already off has no depth in effect, so applied reports 0 and
            // d is not touched.
            auto& band = plan.params.rp[std::clamp(finding.slot, 0, 5)];
            if (drop)
            {
                band.on = false;
                finding.applied = 0.0f;
            }
            else if (band.on)
            {
                band.d = nearestTenth(band.d * 0.5f);
                finding.applied = band.d;
            }
            else
            {
                finding.applied = 0.0f;
            }
            break;
        }
        case Kind::air:
            eq.lp_on = false;
            finding.applied = 0.0f;
            break;
        default: break;
    }

    if (drop)
    {
        // The sentence is replaced as a whole, because the old one describes a move that is no
        // longer made; the return keeps the halving note below from being added.
        finding.dropped = true;
        finding.did = "Taken out: it moved " + figureName(finding) + " further from the range";
        return;
    }
    // The move as it stands now: the amounts the text gave were the full ones.
    if (const juce::String move = moveText(finding.kind, finding.slot, plan.params); move.isNotEmpty())
        finding.did = move;
    // A low-pass has no half: it is switched off instead.
    const juce::String how = juce::String(finding.kind == Kind::air ? " (switched off: " : " (halved: ")
                             + (figuresOfLoudestPart(finding) ? "on the loudest part " : "");
    // The unit is printed once, after the second number, because figureNumber leaves it out and
    // figureText adds it: a form like "3.0 -> 4.2 dB".
    if (finding.hasBefore && finding.hasAfter)
    {
        // The figures of the full amount: the measurement shown afterwards is
        // the halved one's, which may not move at all.
        finding.did += how + "the full amount moved " + figureName(finding) + " the wrong way, "
                       + figureNumber(finding, finding.before) + " -> " + figureText(finding, finding.after) + ")";
    }
    else
    {
        finding.did += how + "the full amount moved " + figureName(finding) + " the wrong way)";
    }
}

//==============================================================================
float SolveSettings::amountOf(Kind k) const noexcept
{
    // A kind outside the table counts as the full amount, 1, instead of reading past the array.
    const int i = static_cast<int>(k);
    return i >= 0 && i < kNumKinds ? clampAmount(amounts[i]) : 1.0f;
}

float SolveSettings::ringAmountOf(int band) const noexcept
{
    // A band number out of range uses the nearest end: 7 reads the entry of band 5.
    return clampAmount(ringAmounts[std::clamp(band, 0, 5)]);
}

//==============================================================================
bool referenceMean(const std::vector<Reference>& refs, const char* metric, float& out)
{
    // Returns false, with out untouched, for a null or unknown metric and when no reference
    // qualifies. The caller must therefore test the result before using out.
    if (metric == nullptr)
        return false;

    // What a reference must offer before it counts for a metric: level asks for levelTrusted,
    // lossless asks that it is not lossy, and any takes it as it is.
    enum Need
    {
        any,
        level,
        lossless,
        levelAndLossless
    };
    struct Row
    {
        const char* name;
        int index;
        Need need;
    };
    // index is the position in Reference::values, so the numbers must follow that array's order.
    // The true peak needs both conditions, while plr needs no trusted level: it is a peak minus a
    // loudness, and a gain on the whole track cancels out.
    static constexpr Row rows[] = { { "lufsI", 0, level },       { "lufsSMax", 1, level }, { "truePeak", 2, levelAndLossless },
                                    { "rms", 3, level },         { "plr", 4, lossless },   { "crest", 5, lossless },
                                    { "lra", 6, any },           { "psrMin", 7, lossless }, { "monoLoss", 8, any },
                                    { "corrMin", 9, any },       { "bassSide", 10, any } };

    const juce::String name(metric);
    int index = -1;
    Need need = any;
    bool region = false;
    for (const auto& r : rows)
        if (name == r.name)
        {
            index = r.index;
            need = r.need;
        }
    if (index < 0 && name.startsWith("region"))
    {
        // The whole number at the end of the name, clamped to 0..5; 0 when none.
        int digits = name.length();
        // Stops at 6, the length of "region", so only digits after the prefix are taken: "region3"
        // gives 3, "region12" is clamped to 5, and plain "region" gives 0. need stays at any, so
        // lossy references count for regions too.
        while (digits > 6 && juce::CharacterFunctions::isDigit(name[digits - 1]))
            --digits;
        const juce::String tail = name.substring(digits);
        index = tail.isEmpty() ? 0 : std::clamp(tail.getLargeIntValue(), juce::int64(0), juce::int64(5));
        region = true;
    }
    if (index < 0)
        return false;

    double sum = 0.0;
    int count = 0;
    for (const auto& r : refs)
    {
        const bool levelOk = r.levelTrusted;
        const bool losslessOk = !r.lossy;
        const bool counts = need == any || (need == level && levelOk) || (need == lossless && losslessOk)
                            || (need == levelAndLossless && levelOk && losslessOk);
        if (!counts)
            continue;
        // A reference that was skipped enters neither sum nor count. With -9 and -11 from two that
        // qualify and a third that does not, the mean is -20 / 2 = -10.
        sum += static_cast<double>(region ? r.region[index] : r.values[index]);
        ++count;
    }
    // Leaving here also avoids the division by zero below.
    if (count == 0)
        return false;
    out = static_cast<float>(sum / count);
    return true;
}

// Removes every general note (mod -1) with exactly this text, duplicates included; a module's note
// with the same words stays. text must not refer to a string held inside notes, because remove_if
// moves the elements while it is still being compared.
void eraseGeneralNote(std::vector<Note>& notes, const juce::String& text)
{
    notes.erase(std::remove_if(notes.begin(), notes.end(),
                               [&text](const Note& n) { return n.mod == -1 && n.text == text; }),
                notes.end());
}

// posted is the caller's record of the text now in the list, and it must be kept between calls: it
// is the only way the old note is found again. The old note goes before posted is overwritten. An
// empty next just removes it and leaves posted empty; otherwise the new note goes to the front.
void replaceGeneralNote(std::vector<Note>& notes, juce::String& posted, const juce::String& next)
{
    if (posted.isNotEmpty())
        eraseGeneralNote(notes, posted);
    posted = next;
    if (next.isNotEmpty())
        notes.insert(notes.begin(), Note { -1, next, false });
}

} // namespace lt
