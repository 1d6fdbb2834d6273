// Fitting rules of the Repair, EQ and Sculptor presets: bands moved onto the
// track's own rings and peaks, gains sized by how far the track strays from
// the genre's balance, Sculptor presets aimed at the mix's problems.

#include "presets/Fit.h"

#include "analysis/Analysis.h"
#include "analysis/Genres.h"
#include "analysis/Standards.h"
#include "explain/Problems.h"
#include "solver/Plan.h"
#include "solver/SolveStages.h"
#include "text/Quantities.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lt
{

using namespace fitting;

namespace
{
// The Sculptor rules are chosen by the opening words of a preset's name, so renaming a catalogue
// entry can detach it from its rule.
bool beginsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// A band's centre may be a candidate: never the two outer bands, 16 kHz only
// for a file that was not lossy.
bool usableBand(int b, const Analysis& a)
{
    return b > 0 && b < 30 && (b != 29 || !a.lossy);
}
} // namespace

juce::String sdb(float v)
{
    // Without this, 0.04 would print with a sign in front of a zero, as "+0.0 dB".
    if (std::abs(v) < 0.05f)
        return "0.0 dB";
    return (v > 0.0f ? "+" : "") + num1(v) + " dB";
}

juce::String adb(float v)
{
    return num1(std::abs(v)) + " dB";
}

//==============================================================================
void fitRepair(const Def&, AllP&, const AllP& current, const PresetContext& context, TrackFit& fit)
{
    if (!hasAnalysis(context) || fit.bands.empty())
        return;
    const Analysis& a = *context.analysis;
    // Each wanted band is edited in place in fit.bands, not in the parameters. A ring is tried
    // first, then a peak in the loud spectrum, then a lighter cut; the first two end in continue,
    // so each band gets exactly one note.
    for (auto& w : fit.bands)
    {
        // The search covers about 0.4 octave to either side: 752 to 1330 Hz for a band at 1000 Hz.
        const float lo = w.hz / 1.33f, hi = w.hz * 1.33f;
        const auto eligible = [&](float f) {
            if (!(f >= lo && f <= hi))
                return false;
            // A frequency within a sixth of an octave of a Repair band already switched on is
            // passed over, so the same spot isn't cut twice. A band at 1000 Hz blocks roughly 891
            // to 1122 Hz. The floor of 1 Hz keeps the logarithm finite.
            for (const auto& b : current.rp)
                if (b.on && std::abs(std::log2(f / std::max(b.f, 1.0f))) < 1.0f / 6.0f)
                    return false;
            return true;
        };

        const int rings = std::clamp(static_cast<int>(a.ringCount), 0, Analysis::kMaxRings);
        const Resonance* ring = nullptr;
        // The first eligible ring in the analysis's order is taken, without comparing the strength
        // of later ones.
        for (int i = 0; i < rings && ring == nullptr; ++i)
            if (eligible(a.rings[i].hz))
                ring = &a.rings[i];
        if (ring != nullptr)
        {
            w.hz = ring->hz;
            w.q = std::clamp(ring->q, 1.5f, 16.0f);
            const float half = 0.5f * ring->excess;
            // The cut is half the ring's excess, limited to 1.3 times the preset's depth. For a
            // depth of -3 and an excess of 10 dB, half is 5 and the limit 3.9, so the result is
            // -3.9. An excess of 2 dB gives half of 1, which is below 1.5, so -1.5 is used.
            w.depth = half < 1.5f ? -1.5f : -std::min(1.3f * std::abs(w.depth), half);
            fit.raiseNeed(ring->excess - 5.0f);
            fit.notes.push_back("a ring at " + formatHz(ring->hz) + " stands " + num1(std::abs(ring->excess))
                                + " dB over its surroundings: up to " + num1(std::abs(w.depth)) + " dB there");
            continue;
        }

        int best = -1;
        float peak = -100.0f;
        // Stopping at 1 and 29 leaves a neighbour on both sides for the comparison below.
        for (int b = 1; b <= 29; ++b)
        {
            if (b == 29 && a.lossy)
                continue;
            if (!eligible(kBandHz[b]))
                continue;
            // A band counts by how far it rises above the mean of its two neighbours: -20 dB
            // between -26 and -24 is a peak of 5 dB.
            const float p = a.bandP90[b] - 0.5f * (a.bandP90[b - 1] + a.bandP90[b + 1]);
            if (p > peak)
            {
                peak = p;
                best = b;
            }
        }
        if (best >= 0 && peak > 1.0f)
        {
            w.hz = kBandHz[best];
            // A peak of 5 dB gives a size of 4, and a preset depth of -3 then limits the cut to
            // 3.9 dB. The band's q stays as the preset wanted it, since a third-octave peak says
            // nothing about width.
            const float size = 0.6f * peak + 1.0f;
            w.depth = size < 1.5f ? -1.5f : -std::min(1.3f * std::abs(w.depth), size);
            fit.raiseNeed(peak - 1.5f);
            fit.notes.push_back("at its loudest your mix peaks at " + formatHz(w.hz) + ", " + num1(peak)
                                + " dB over its neighbours: up to " + num1(std::abs(w.depth)) + " dB there");
            continue;
        }

        // fit.need isn't raised here, because the track gave no reason for the cut.
        w.depth *= 0.6f;
        fit.notes.push_back("nothing stands out around " + formatHz(w.hz) + " in your mix: a lighter cut (up to "
                            + num1(std::abs(w.depth)) + " dB), in case your ears disagree");
    }
}

//==============================================================================
bool deviation(const PresetContext& context, float dev[31], float spread[31])
{
    if (!hasAnalysis(context))
        return false;
    const Analysis& a = *context.analysis;
    const SolveSettings defaults;
    // Without settings the defaults stand in, so the rest of the function needs no null checks.
    const SolveSettings& s = context.settings != nullptr ? *context.settings : defaults;
    const StandardRow& row = kStandards[genreOf(context)];
    const bool ref = s.useRef && s.hasRef;

    float raw[31];
    for (int i = 0; i < 31; ++i)
    {
        const double octavesOver4k = std::log2(static_cast<double>(kBandHz[i]) / 1000.0) - 2.0;
        float t;
        if (ref)
        {
            // A reference replaces the genre's median and also the style and recipe offsets. The
            // spread below still comes from the genre's row.
            t = s.refTone[i];
        }
        else
        {
            // At most one style offset applies, and the recipe's tilt adds to it. At 16 kHz, two
            // octaves over 4 kHz, style 1 lowers the target by 1.0 dB and the recipe by 0.8 dB, so
            // both together take 1.8 dB.
            t = row.band[i][2];
            if (s.style == 3 && i <= 6)
                t += 0.5f;
            else if (s.style == 2 && i >= 19 && i <= 24)
                t += 0.5f;
            else if (s.style == 1 && i >= 24)
                t += static_cast<float>(-0.5 * octavesOver4k);
            if ((s.recipes & 0x10u) != 0 && i >= 24)
                t += static_cast<float>(-0.4 * octavesOver4k);
        }
        raw[i] = a.bandLevel[i] - t;
        // Half the distance between the outer figures: -24 and -18 dB give a spread of 3. The
        // limits keep a very narrow or very wide genre from making the rules too eager or too lax.
        spread[i] = std::clamp(0.5f * (row.band[i][3] - row.band[i][1]), 1.5f, 4.5f);
    }
    // Subtracting the mean of the 19 middle bands removes the difference in overall level, so dev
    // describes only the shape of the balance. The outer bands are left out of the mean but are
    // still shifted by it.
    double mean = 0.0;
    for (int i = 7; i <= 25; ++i)
        mean += raw[i];
    mean /= 19.0;
    for (float& v : raw)
        v -= static_cast<float>(mean);
    for (int i = 0; i < 31; ++i)
    {
        // At both ends the band itself replaces the missing neighbour. Reading from raw and
        // writing to dev keeps smoothed values out of the next band's sum: a lone 4 dB bump
        // becomes 2 dB, with 1 dB on each side.
        const float left = raw[i > 0 ? i - 1 : 0];
        const float right = raw[i < 30 ? i + 1 : 30];
        dev[i] = 0.5f * raw[i] + 0.25f * left + 0.25f * right;
    }
    return true;
}

//==============================================================================
void fitEq(const Def& def, AllP& params, const PresetContext& context, TrackFit& fit)
{
    // Which gains and filters the preset sets: run it on markers no preset writes.
    AllP marked;
    // The markers go into a scratch copy, so params keeps its values. A gain that is no longer 99
    // afterwards was written by the preset, even if it wrote the value params already had.
    marked.eq.ls_g = marked.eq.hs_g = 99.0f;
    for (auto& g : marked.eq.bg)
        g = 99.0f;
    marked.eq.hp_on = marked.eq.lp_on = false;
    def.apply(marked);
    bool setsBell[3];
    for (int k = 0; k < 3; ++k)
        setsBell[k] = marked.eq.bg[k] != 99.0f;
    const bool setsLow = marked.eq.ls_g != 99.0f;
    const bool setsHigh = marked.eq.hs_g != 99.0f;
    const bool setsHp = marked.eq.hp_on;

    float dev[31], spread[31];
    // dev and spread are unset when this fails, so everything that reads them has to come after
    // this return.
    if (!deviation(context, dev, spread))
    {
        if (setsBell[0] || setsBell[1] || setsBell[2] || setsLow || setsHigh)
            fit.notes.push_back("no mix heard yet, so the table's values; open the mix and apply it again to fit it");
        return;
    }
    const Analysis& a = *context.analysis;
    const juce::String genre = genreName(context);
    EqP& e = params.eq;

    for (int k = 0; k < 3; ++k)
    {
        const float g = e.bg[k];
        // Bells on channel 2 are skipped because dev describes the balance of the whole mix, not
        // of the side. A gain near zero has no direction to fit.
        if (!setsBell[k] || std::abs(g) < 0.01f || e.bm[k] == 2)
            continue;
        const float f = e.bf[k];
        const bool cut = g < 0.0f;
        int win = -1;
        float best = 0.0f;
        for (int b = 0; b < 31; ++b)
        {
            if (!usableBand(b, a) || kBandHz[b] < f / 1.6f || kBandHz[b] > f * 1.6f)
                continue;
            // Flipping the sign for a lift lets one search serve both: a cut looks for the fullest
            // band within the 1.6 ratio, a lift for the thinnest. The first usable band is
            // accepted even when its value is negative, so win stays -1 only if no band is usable.
            const float v = cut ? dev[b] : -dev[b];
            if (win < 0 || v > best)
            {
                win = b;
                best = v;
            }
        }
        if (win < 0)
            continue;
        // Only what exceeds half the typical spread counts. With dev at 4 and a spread of 3 the
        // excess is 2.5 dB, so a preset cut of -2 becomes -1.5, well inside its limit of 3. Small
        // results are brought up to 0.5 dB so the preset stays audible.
        const float excess = std::max(0.0f, best - 0.5f * spread[win]);
        const float size = excess <= 0.05f ? 0.5f
                           : 0.6f * excess < 0.5f ? 0.5f
                                                  : std::min(1.5f * std::abs(g), 0.6f * excess);
        e.bf[k] = kBandHz[win];
        e.bg[k] = roundTo(cut ? -size : size, 0.1f);
        fit.raiseNeed(excess);
        if (excess > 0.05f)
            fit.notes.push_back("your mix sits " + sdb(dev[win]) + " against the " + genre + " median at "
                                + formatHz(kBandHz[win]) + " (" + typicalRangeText(-spread[win], spread[win], "dB")
                                + "): " + (cut ? "cut " : "lift ") + num1(size) + " dB there");
        else
            fit.notes.push_back("your mix already sits in the typical zone here, so only a light " + num1(size)
                                + " dB at " + formatHz(kBandHz[win])
                                + (cut ? ", where it is fullest" : ", where it is thinnest"));
    }

    const auto shelf = [&](bool low) {
        float& g = low ? e.ls_g : e.hs_g;
        const float f = low ? e.ls_f : e.hs_f;
        const int channel = low ? e.ls_ms : e.hs_ms;
        if (channel == 2 || std::abs(g) < 0.01f)
            return;
        // The average covers the shelf's own side, reaching a little past its corner: a low shelf
        // at 100 Hz is judged on 30 to 140 Hz.
        const float from = low ? 30.0f : f / 1.4f;
        const float to = low ? f * 1.4f : 16000.0f;
        double sumDev = 0.0, sumSpread = 0.0;
        int n = 0;
        for (int b = 0; b < 31; ++b)
            if (usableBand(b, a) && kBandHz[b] >= from && kBandHz[b] <= to)
            {
                sumDev += dev[b];
                sumSpread += spread[b];
                ++n;
            }
        if (n == 0)
            return;
        const float u = static_cast<float>(sumDev / n), s = static_cast<float>(sumSpread / n);
        const bool cut = g < 0.0f;
        // The same idea as for the bells, but on averages and with a gentler slope. An average of
        // 3.5 dB over the median with a spread of 3 leaves an excess of 2, which gives 0.3 + 1.0 =
        // 1.3 dB.
        const float excess = std::max(0.0f, (cut ? u : -u) - 0.5f * s);
        const float size = excess <= 0.05f ? 0.5f
                           : 0.3f + 0.5f * excess < 0.5f ? 0.5f
                                                         : std::min(1.5f * std::abs(g), 0.3f + 0.5f * excess);
        g = roundTo(cut ? -size : size, 0.1f);
        fit.raiseNeed(excess);
        juce::String note = (low ? "under " : "above ") + formatHz(f);
        if (excess > 0.05f)
            note += " your mix sits " + sdb(u) + " against the " + genre + " median: " + (cut ? "down " : "up ")
                    + num1(size) + " dB";
        else
            note += " your mix already sits in the typical zone, so only " + num1(size) + " dB";
        fit.notes.push_back(note);
    };
    if (setsLow)
        shelf(true);
    if (setsHigh)
        shelf(false);

    // The shelf step above returns early for channel 2, so a low shelf on the side is handled
    // here. Only its corner moves; the gain stays as the preset set it.
    if (setsLow && e.ls_ms == 2)
    {
        int chosen = -1;
        float most = -1000.0f;
        for (int b = 2; b <= 11; ++b)
            if (a.sideOverMid[b] > -15.0f && a.bandLevel[b] > a.bandLevel[17] - 12.0f)
            {
                chosen = b;
                most = std::max(most, a.sideOverMid[b]);
            }
        if (chosen < 0)
        {
            fit.notes.push_back("your bass is already centred (no side above -15 dB under 250 Hz): a safety net only");
        }
        else
        {
            // The corner sits a quarter above the highest band with side, so side at 100 Hz gives
            // 125 Hz. For 250 Hz the result would pass 300 and is held at 220.
            e.ls_f = std::clamp(roundTo(kBandHz[chosen] * 1.25f, 5.0f), 80.0f, 220.0f);
            fit.raiseNeed(most + 15.0f);
            fit.notes.push_back("your bass has side up to " + formatHz(kBandHz[chosen]) + " (" + num1(most)
                                + " dB against the mid): the side cut reaches " + formatHz(e.ls_f));
        }
    }

    if (setsHp)
    {
        if (a.kickValid && a.kickHz > 30.0f)
        {
            // The kick can only lower the high-pass. With the kick at 50 Hz the limit is 30 Hz, so
            // a preset value of 40 comes down to 30 and one of 25 stays.
            const float h = std::round(0.6f * a.kickHz);
            if (e.hp_f > h)
            {
                e.hp_f = std::max(h, 18.0f);
                fit.notes.push_back("high-pass at " + formatHz(e.hp_f) + ", kept under your kick's fundamental ("
                                    + formatHz(a.kickHz) + ")");
            }
            else
            {
                fit.notes.push_back("high-pass at " + formatHz(e.hp_f) + ", well under your kick ("
                                    + formatHz(a.kickHz) + ")");
            }
        }
        // This is separate from the kick test: it leaves the filter alone and only adds to the
        // need and the notes.
        if (a.subsonicPeak > 1.0f)
        {
            fit.raiseNeed(a.subsonicPeak);
            fit.notes.push_back("energy under 28 Hz costs your mix " + num1(a.subsonicPeak) + " dB of peak level");
        }
    }
}

//==============================================================================
namespace
{
// Ties the opening words of a preset's name to the problem it treats. The order of the two kinds
// is a priority: orKind is searched only when no problem of the first kind fits.
struct Aim
{
    const char* prefix;
    int kind;
    int orKind; // -1 none
    // The preset takes over the problem's frequency range; otherwise it keeps its own.
    bool edges;
    // The preset works through enhance, so that is the value raised or eased instead of amount.
    bool enhance;
    // Wording for the note that says the problem wasn't found.
    const char* names;
};

const Aim kAims[] = {
    { "Tame harsh", ProblemKind::harsh, -1, true, false, "harsh moments" },
    { "De-mud", ProblemKind::mud, -1, true, false, "muddy passages" },
    { "Even out boomy", ProblemKind::bassBoom, -1, true, false, "booming bass notes" },
    { "Soft de-ess", ProblemKind::sharpHits, -1, true, false, "sharp hats or esses" },
    { "Harsh side", ProblemKind::harsh, -1, false, false, "harshness in the side" },
    { "Kick forward", ProblemKind::kickBuried, -1, false, true, "kick buried under the bass" },
    { "Lead and vocal", ProblemKind::leadMasked, -1, false, true, "masked lead" },
    { "Club low end", ProblemKind::bassBoom, ProblemKind::kickBuried, false, false, "uneven low end" },
    { "Headphone", ProblemKind::harsh, ProblemKind::sharpHits, false, false, "harshness" },
};

// The problem a Sculptor preset is aimed at, or null.
const Problem* aimedProblem(const Aim& aim, const PresetContext& context)
{
    // The result points into the report's own list, so it is usable only as long as the report
    // lives and its list isn't changed.
    if (context.problems == nullptr || !context.problems->valid)
        return nullptr;
    const auto& list = context.problems->problems;
    const bool sideOnly = std::strcmp(aim.prefix, "Harsh side") == 0;
    const bool topOnly = std::strcmp(aim.prefix, "Soft de-ess") == 0;
    for (int kind : { aim.kind, aim.orKind })
    {
        if (kind < 0)
            continue;
        for (const auto& p : list)
        {
            if (p.kind != kind || (topOnly && p.row != MapRow::top))
                continue;
            // Only the first harsh problem counts, and only when the side carries it.
            if (sideOnly)
                return p.source == 3 ? &p : nullptr;
            return &p;
        }
    }
    return nullptr;
}
} // namespace

void fitSculptor(const Def& def, AllP& params, const PresetContext& context, TrackFit& fit)
{
    ScP& s = params.sc;
    // The first matching entry settles the preset, found problem or not, and none of the later
    // rules run for it.
    for (const auto& aim : kAims)
    {
        if (!beginsWith(def.name, aim.prefix))
            continue;
        if (const Problem* p = aimedProblem(aim, context))
        {
            if (aim.edges)
            {
                s.lo = p->sculptor.lo;
                s.hi = p->sculptor.hi;
            }
            // A found problem only ever raises the setting. An amount of 50 goes to 70 if the
            // problem asks for 70, and a request for 95 counts as 90, while a preset already above
            // 90 keeps its own value.
            if (aim.enhance)
                s.enhance = std::max(s.enhance, p->sculptor.enhance);
            else
                s.amount = std::max(s.amount, std::min(p->sculptor.amount, 90.0f));
            fit.raiseNeed(static_cast<float>(p->severity));
            juce::String note = "ANALYSIS found " + p->title.toLowerCase();
            if (p->where.isNotEmpty())
                note += " (" + p->where + ")";
            if (aim.edges)
                note += ": it works on " + hzRangeText(s.lo, s.hi);
            fit.notes.push_back(note);
        }
        else
        {
            // An enhance of 3 eases to 2.1, but one above zero never falls under 1, which keeps
            // the lift noticeable.
            if (aim.enhance)
                s.enhance = std::max(0.7f * s.enhance, 1.0f);
            else
                s.amount *= 0.6f;
            fit.notes.push_back(juce::String("your mix shows no ") + aim.names
                                + ", so a lighter setting, in case your ears disagree");
        }
        return;
    }

    if (beginsWith(def.name, "Resonance smoother") && hasAnalysis(context))
    {
        const Analysis& a = *context.analysis;
        const int rings = std::clamp(static_cast<int>(a.ringCount), 0, Analysis::kMaxRings);
        if (rings == 0)
        {
            s.amount *= 0.6f;
            fit.notes.push_back("no rings in your mix: a lighter setting");
            return;
        }
        // Starting from the first ring needs at least one, which the return above guarantees.
        float lo = a.rings[0].hz, hi = a.rings[0].hz;
        for (int i = 1; i < rings; ++i)
        {
            lo = std::min(lo, a.rings[i].hz);
            hi = std::max(hi, a.rings[i].hz);
        }
        s.lo = std::clamp(lo / 1.4f, 60.0f, 8000.0f);
        // The range spans at least an octave. A single ring at 1000 Hz gives 714 Hz to 1400 Hz,
        // just short of double, so the top becomes about 1429 Hz. With lo held to 8000 Hz, the cap
        // of 16000 can't break that rule.
        s.hi = std::min(hi * 1.4f < 2.0f * s.lo ? 2.0f * s.lo : hi * 1.4f, 16000.0f);
        fit.need = static_cast<float>(rings);
        fit.notes.push_back(juce::String(rings) + (rings == 1 ? " ring" : " rings") + " in your mix between "
                            + formatHz(lo) + " and " + formatHz(hi) + ": it works on "
                            + hzRangeText(s.lo, s.hi));
        return;
    }

    if (beginsWith(def.name, "Chords and pads") && reportHas(context, ProblemKind::sideHeld))
    {
        s.enhance = std::max(0.5f * s.enhance, 1.0f);
        fit.notes.push_back("your held parts already live in the side (ANALYSIS): half the lift, check MONO");
        return;
    }

    float dev[31], spread[31];
    // The group is compared first, so the deviation is computed only for Balance presets. Without
    // an analysis they keep their table values.
    if (std::strcmp(def.group, "Balance") != 0 || !deviation(context, dev, spread))
        return;
    const auto mean = [&](const float* v, int from, int to) {
        double sum = 0.0;
        for (int b = from; b <= to; ++b)
            sum += v[b];
        return static_cast<float>(sum / (to - from + 1));
    };
    const bool darker = beginsWith(def.name, "Darker");
    if (darker || beginsWith(def.name, "Brighter"))
    {
        const float tilt = mean(dev, 23, 28) - mean(dev, 4, 11);
        // x is positive when the mix already leans the way the preset pushes. A tilt of -2 dB
        // gives 2 for a "Darker" preset, which halves its tone, and -2 for a "Brighter" one, which
        // keeps the full tone and raises the need to 2.
        const float x = darker ? -tilt : tilt;
        if (x > 1.0f)
        {
            s.tone *= 0.5f;
            fit.notes.push_back(juce::String("your mix already leans ") + (darker ? "dark" : "bright") + " ("
                                + sdb(tilt) + " top against bottom, re the genre): half the tilt");
        }
        else
        {
            fit.raiseNeed(-x);
            fit.notes.push_back("your mix leans " + sdb(tilt) + " top against bottom (re the genre): the full tilt");
        }
        return;
    }
    // Bands inside the typical spread count as zero, so the mean measures only real strays and
    // isn't thinned out by opposite signs.
    float outside[31] = {};
    for (int b = 4; b <= 28; ++b)
        outside[b] = std::max(0.0f, std::abs(dev[b]) - spread[b]);
    const float m = mean(outside, 4, 28);
    // A mix wholly inside the zone gets 0.6 of the preset's amount. An average stray of 1 dB gives
    // 0.9, so an amount of 50 becomes 45, and from about 2.3 dB on the factor stays at 1.3.
    const float q = std::clamp(0.6f + 0.3f * m, 0.6f, 1.3f);
    // A value of zero must stay zero; without this test the lower bound of 10 would switch on a
    // part the preset leaves off.
    if (s.amount > 0.0f)
        s.amount = std::clamp(q * s.amount, 10.0f, 100.0f);
    if (s.preeq > 0.0f)
        s.preeq = std::clamp(q * s.preeq, 10.0f, 100.0f);
    fit.raiseNeed(m - 0.5f);
    fit.notes.push_back("your mix strays on average " + adb(m) + " outside the " + juce::String(genreName(context))
                        + " zone: " + (q > 1.05f ? "a firmer" : q < 0.95f ? "a lighter" : "the usual") + " amount");
}

} // namespace lt
