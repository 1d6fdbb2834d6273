// Fitting rules of the Multiband, Saturation, Stereo, Clipper, Limiter and
// Dither presets: crossovers above the kick, releases timed to the tempo,
// strengths by how dense the mix already is, mono bass by where the bass has
// side, widening by the width the highs have, and the clip target by what
// the limiter does on the master.

#include "presets/Fit.h"

#include "analysis/Analysis.h"
#include "analysis/Genres.h"
#include "analysis/Standards.h"
#include "explain/Problems.h"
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
// The release times of the catalogue are written for this tempo.
constexpr float kTableTempo = 124.0f;

// The multiband and limiter rules both read the tempo through here, so their releases are timed
// against the same figure.
float tempoOf(const Analysis& a)
{
    // A tempo of 40 or less, or NaN, falls back to the table's tempo. The later ratio kTableTempo
    // / tempo is then exactly 1, and it can't divide by zero.
    return a.tempo > 40.0f ? a.tempo : kTableTempo;
}

// The genre's 25th and 75th percentile of the peak-to-loudness ratio.
// The genre's peak-to-loudness figures named by their source: "most
// released Deep House" or "the Ambient estimate's typical range".
juce::String plrWords(const PresetContext& c)
{
    const FigureSource s = metricSource(genreOf(c), StandardMetric::plr);
    return s.released ? "most " + s.words() : s.words() + "'s typical range";
}

void plrRange(const PresetContext& c, float& p25, float& p75)
{
    const float* pct = kStandards[genreOf(c)].pct(StandardMetric::plr);
    p25 = pct[1];
    p75 = pct[3];
}

// The highest band of 31.5 to 250 Hz that still carries side at a level that
// counts, and the most side of those bands; -1 when none does.
int sideBassBand(const Analysis& a, float& most)
{
    int chosen = -1;
    // The low start lets the first qualifying band replace it. When the function returns -1, most
    // is still -1000, so a caller has to check the index before using it.
    most = -1000.0f;
    // The scan runs upward and keeps overwriting chosen, so the highest match wins, while most may
    // come from a lower band. With side at -3 dB in band 4 and -10 dB in band 7, the result is
    // band 7 with most at -3.
    for (int b = 2; b <= 11; ++b)
        if (a.sideOverMid[b] > -15.0f && a.bandLevel[b] > a.bandLevel[17] - 12.0f)
        {
            chosen = b;
            most = std::max(most, a.sideOverMid[b]);
        }
    return chosen;
}
} // namespace

// The targets the preset sets pick the rule: high without low is a top preset, low without mid is
// a bass preset, and the rest are judged by peak-to-loudness. Crossover and releases are written
// to params here, but the strength only goes out through fit.mbScale.
void fitMultiband(const Def& def, AllP& params, const PresetContext& context, TrackFit& fit)
{
    if (!hasAnalysis(context))
        return;
    const Analysis& a = *context.analysis;
    const float low = def.mbTarget[0], mid = def.mbTarget[1], high = def.mbTarget[2];
    MbP& mb = params.mb;

    if (low > 0.0f && a.kickValid && a.kickHz > 30.0f)
    {
        const float factor = std::strncmp(def.name, "Steady sub", 10) == 0 ? 1.5f : 1.8f;
        // A kick at 50 Hz gives 1.8 x 50 = 90 Hz, or 75 Hz for the "Steady sub" presets. A kick at
        // 100 Hz would ask for 180 Hz and is held at 160.
        mb.x1 = std::clamp(roundTo(factor * a.kickHz, 5.0f), 70.0f, 160.0f);
        fit.notes.push_back("low band under " + formatHz(mb.x1) + ", above your kick's fundamental ("
                            + formatHz(a.kickHz) + ")");
    }

    const float tempo = tempoOf(a);
    bool anyCompressing = false;
    // A band with a ratio of about 1 doesn't compress, so its release is left as the preset wrote
    // it.
    for (auto& band : mb.band)
        if (band.rat > 1.001f)
        {
            anyCompressing = true;
            // The release keeps its length in beats: 100 ms at 124 BPM becomes 200 ms at 62 BPM.
            band.rel = std::clamp(band.rel * kTableTempo / tempo, 20.0f, 1000.0f);
        }
    // Within 3 BPM of the table's tempo the releases are still rescaled, but the change is too
    // small to be worth a note.
    if (anyCompressing && std::abs(tempo - kTableTempo) > 3.0f)
        fit.notes.push_back("releases timed to your " + num0(tempo) + " BPM");

    if (high > 0.0f && !(low > 0.0f))
    {
        if (reportHas(context, ProblemKind::sharpHits) || reportHas(context, ProblemKind::harsh))
        {
            fit.mbScale = 1.25f;
            fit.need = 1.0f;
            fit.notes.push_back("ANALYSIS found sharp or harsh moments in the top: a little more");
        }
        else
        {
            fit.mbScale = 0.6f;
            fit.notes.push_back("your top is not spiky: a lighter touch");
        }
        // Returning here keeps the peak-to-loudness rule below from overwriting the scale just
        // chosen.
        return;
    }
    if (low > 0.0f && !(mid > 0.0f))
    {
        if (reportHas(context, ProblemKind::bassBoom) || reportHas(context, ProblemKind::kickBuried))
        {
            fit.mbScale = 1.2f;
            fit.need = 1.0f;
            fit.notes.push_back("ANALYSIS found an uneven low end: a little more");
        }
        return;
    }
    float p25, p75;
    plrRange(context, p25, p75);
    const juce::String genre = plrWords(context);
    // With a genre range of 8 to 12 dB, a mix at 7 dB gets 0.6 and one at 13 dB gets 1.2. A mix at
    // 10 dB keeps the scale of 1 and adds no note.
    if (a.plr < p25)
    {
        fit.mbScale = 0.6f;
        fit.notes.push_back("your mix's peak-to-loudness (" + num1(a.plr) + " dB) is already denser than " + genre
                            + ": lighter");
    }
    else if (a.plr > p75)
    {
        fit.mbScale = 1.2f;
        fit.need = 1.0f;
        fit.notes.push_back("your mix's peak-to-loudness (" + num1(a.plr) + " dB) is more open than " + genre
                            + ": a little more");
    }
}

void fitSaturation(const Def&, AllP& params, const PresetContext& context, TrackFit& fit)
{
    if (!hasAnalysis(context) || !params.on[4])
        return;
    const Analysis& a = *context.analysis;
    SaP& sa = params.sa;
    float p25, p75;
    plrRange(context, p25, p75);
    if (a.plr < p25)
    {
        sa.drive = roundTo(0.6f * sa.drive, 0.5f);
        fit.notes.push_back("your mix is already denser than " + plrWords(context) + " (peak to loudness "
                            + num1(a.plr) + " dB): less drive");
    }
    else if (a.plr > p75)
    {
        // The cap of 24 applies before rounding: a drive of 10 becomes 12, while 22 would reach
        // 26.4 and stops at 24.
        sa.drive = roundTo(std::min(1.2f * sa.drive, 24.0f), 0.5f);
        fit.need = 1.0f;
        fit.notes.push_back("your mix is more open than most (peak to loudness " + num1(a.plr)
                            + " dB): a little more drive");
    }
    if (splitInUse(sa.x) && a.kickValid && a.kickHz > 30.0f)
    {
        // The bounds follow the preset's own split, so the kick can shift it but not replace its
        // character. With a split of 100 Hz and a kick at 50 Hz, 65 Hz is wanted and 70 Hz is
        // used.
        const float x = std::clamp(roundTo(1.3f * a.kickHz, 5.0f), 0.7f * sa.x, 1.5f * sa.x);
        sa.x = x;
        fit.notes.push_back("clean under " + formatHz(x) + ", so your kick (" + formatHz(a.kickHz) + ") stays clean");
    }
}

void fitStereo(const Def&, AllP& params, const PresetContext& context, TrackFit& fit)
{
    if (!hasAnalysis(context))
        return;
    const Analysis& a = *context.analysis;
    StP& st = params.st;
    if (splitInUse(st.mono))
    {
        float most = 0.0f;
        const int chosen = sideBassBand(a, most);
        if (chosen < 0)
        {
            fit.notes.push_back("your bass is already centred under 250 Hz: mono under " + formatHz(st.mono)
                                + " is a safety net");
        }
        else
        {
            // A factor of 1.12 is about a sixth of an octave, which takes the split from the
            // band's centre to its upper edge.
            const float d = kBandHz[chosen] * 1.12f;
            // A split under 90 Hz follows the track up or down within 50 to 100 Hz. From 90 Hz
            // upward it is only ever raised, to 200 Hz at most.
            if (st.mono < 90.0f)
            {
                st.mono = std::clamp(std::round(d), 50.0f, 100.0f);
            }
            else if (st.mono < d)
            {
                const float v = roundTo(d, 5.0f);
                // Rounding can drop v below the current split even though d lies above it: 122
                // rounds to 120, which must not lower a split of 121.
                if (v >= st.mono)
                    st.mono = std::min(v, 200.0f);
            }
            fit.need = std::max(most + 15.0f, 0.0f);
            fit.notes.push_back("your bass has side up to " + formatHz(kBandHz[chosen]) + " (" + num1(most)
                                + " dB): mono under " + formatHz(st.mono));
        }
    }
    if (st.wm > 100.5f || st.wh > 100.5f)
    {
        double sum = 0.0;
        for (int b = 22; b <= 28; ++b)
            sum += a.bandCorrelation[b];
        const float c = static_cast<float>(sum / 7.0);
        const juce::String text = fixed(static_cast<double>(c), 2);
        if (c < 0.3f)
        {
            // Only the part of the width beyond 100 shrinks, so 130 becomes 112.
            st.wm = 100.0f + 0.4f * (st.wm - 100.0f);
            st.wh = 100.0f + 0.4f * (st.wh - 100.0f);
            fit.notes.push_back("your highs are already wide (correlation " + text + "): less than half the widening");
        }
        else
        {
            fit.raiseNeed(c - 0.3f);
            fit.notes.push_back("your highs leave room to widen (correlation " + text + ")");
        }
    }
}

// The parameters stay untouched; the result is fit.clipTarget, which is written only when the
// preset's target has to come down.
void fitClipper(const Def& def, AllP&, const PresetContext& context, TrackFit& fit)
{
    const float t = def.clipTarget;
    const float busiest = context.limiterBusiestGr;
    // Written as negated comparisons so that NaN also leaves the fit alone, as a negative
    // reduction does.
    if (!(t > 0.0f) || !(busiest >= 0.0f))
        return;
    if (t > busiest)
    {
        // A preset target of 3 dB with a busiest reduction of 1.5 dB comes down to 1.5. The floor
        // of 0.5 keeps a nearly idle limiter from bringing the target to zero.
        fit.clipTarget = std::max(roundTo(busiest, 0.5f), 0.5f);
        fit.notes.push_back("the limiter takes only " + num1(std::abs(busiest))
                            + " dB at its busiest on your master, so clipping more than " + num1(fit.clipTarget)
                            + " dB would cost more than it buys");
    }
    else
    {
        fit.need = busiest - 1.0f;
        fit.notes.push_back("the limiter takes " + num1(std::abs(busiest)) + " dB at its busiest on your master: clipping "
                            + num1(t) + " dB first eases it");
    }
}

void fitLimiter(const Def& def, AllP& params, const AllP& current, const PresetContext& context, TrackFit& fit)
{
    // An unchanged release means the preset brought no new one. Timing it anyway would rescale the
    // user's own setting, and do so again on each application.
    if (!hasAnalysis(context) || std::abs(params.li.rel - current.li.rel) < 0.001f
        || std::strcmp(def.group, "Character") != 0)
        return;
    const float tempo = tempoOf(*context.analysis);
    const float table = params.li.rel;
    if (std::abs(tempo - kTableTempo) > 3.0f)
    {
        // The limits are relative to the table's value: 100 ms at 62 BPM would become 200 ms and
        // is held at 160, while at 140 BPM it becomes 89 ms.
        params.li.rel = std::round(std::clamp(table * kTableTempo / tempo, 0.6f * table, 1.6f * table));
        fit.notes.push_back("release " + num0(params.li.rel) + " ms, timed to your " + num0(tempo)
                            + " BPM (the table's " + num0(table) + " ms is for 124)");
    }
    else
    {
        fit.notes.push_back("release " + num0(params.li.rel) + " ms suits your " + num0(tempo) + " BPM");
    }
    if (std::strncmp(def.name, "Bass-heavy", 10) == 0 && reportHas(context, ProblemKind::bassBoom))
        fit.need = 1.0f;
}

void fitDither(const Def&, AllP&, const PresetContext&, TrackFit& fit)
{
    fit.notes.push_back("a delivery setting: the same for every track");
}

} // namespace lt
