// The EQ solver: five tonal bands fitted together to the part of the track's
// long-term spectrum that lies outside the typical range of its genre (or
// outside the reference tone), plus the high cut and the gentle low cut.

#include "analysis/Genres.h"
#include "analysis/Verdicts.h"
#include "engine/dsp/Eq.h"
#include "solver/SolveStages.h"
#include "solver/Texts.h"
#include "solver/TonePicture.h"
#include "text/Quantities.h"

#include <algorithm>
#include <cmath>

namespace lt
{

namespace
{
// A DC offset in proportion to its size: what it costs in headroom (the
// offset added to a peak at full scale) and what a cut or a start from
// silence does with it (a step of that level), then the cure.
juce::String dcOffsetText(float dc)
{
    const double offset = std::pow(10.0, static_cast<double>(dc) / 20.0);
    const double cost = 20.0 * std::log10(1.0 + offset);
    const juce::String size = dc > -30.0f ? "a large one" : dc > -40.0f ? "a moderate one" : "a small one";
    const juce::String costText = fixed(cost, cost < 0.1 ? 2 : 1);
    const juce::String click = dc > -30.0f   ? "a click or thump you can hear"
                               : dc > -40.0f ? "a click you may hear"
                                             : "a faint click at most";
    return "The mix carries a DC offset at " + fmt1(dc) + " dBFS, " + size + ": it costs about " + costText
           + " dB of headroom, and where the track is cut or starts from silence it steps by that level, " + click
           + ". The high-pass takes it out.";
}

// The high-pass that takes out a DC offset on its own: the lowest it goes.
constexpr float kDcFilterHz = 10.0f;
// The recipe that holds each tonal row tighter (none for mids and top end).
constexpr unsigned kTightRecipe[5] = { Recipe::cleanerLowEnd, Recipe::stereoClarity, 0u, Recipe::tameHarshness, 0u };
constexpr const char* kTightName[5] = { "cleaner low end", "stereo clarity", "", "tame harshness", "" };

// Largest |v| over bands [from, to], first band on ties; -1 when all are 0.
int largestAbs(const float* v, int from, int to)
{
    int at = -1;
    float best = 0.0f;
    for (int i = from; i <= to; ++i)
        if (std::abs(v[i]) > best)
        {
            best = std::abs(v[i]);
            at = i;
        }
    return at;
}

// The EQ response (dB at every band centre) of one band at +1 dB.
void basisRow(const EqP& eq, double row[kNumBands])
{
    for (int n = 0; n < kNumBands; ++n)
        row[n] = dsp::Eq::responseDb(eq, static_cast<double>(kBandHz[n]), 48000.0, 0);
}

// What each tonal row's move is called in words.
constexpr const char* kMoveNoun[5] = { "low shelf", "bell", "bell", "bell", "high shelf" };

// How far a row's move may push another figure of the picture out: under the
// smallest push that is heard, with room for the rounding of the gain.
constexpr float kHoldDb = kTonePushDb - 0.05f;

// Writes the five rows' gains into eq, each taken down in 0.1 dB steps (and
// to 0 under 0.4 dB) while its move pushes another figure of the picture out
// of its range by kHoldDb or more. Another row's figure is judged with that
// row's own move beside it (a presence cut that dulls the top a little is no
// push where the top's own shelf lifts it more). heldBy says, per row, what
// held it, in words ("push the sub further above its typical range"); empty
// when nothing did.
void holdRows(EqP& eq, float gain[5], const std::vector<ToneFigure>& picture, juce::String heldBy[5])
{
    float response[5][kNumBands];
    for (int k = 0; k < 5; ++k)
    {
        rowGainOf(eq, kTone[k].kind) = gain[k];
        rowResponse(eq, kTone[k].kind, response[k]);
    }
    for (int k = 0; k < 5; ++k)
    {
        float g = gain[k];
        while (std::abs(g) >= 0.4f)
        {
            rowGainOf(eq, kTone[k].kind) = g;
            float* r = response[k];
            rowResponse(eq, kTone[k].kind, r);
            const ToneFigure* worst = nullptr;
            float worstPush = kHoldDb, worstDelta = 0.0f;
            for (const auto& f : picture)
            {
                if (f.row == k)
                    continue;
                const float own = f.row >= 0 ? figureChange(f, response[f.row]) : 0.0f;
                const float d = figureChange(f, r) + own;
                const float push = pushOut(f, d) - std::max(pushOut(f, own), 0.0f);
                if (push >= worstPush)
                {
                    worst = &f;
                    worstPush = push;
                    worstDelta = d;
                }
            }
            if (worst == nullptr)
                break;
            if (heldBy[k].isEmpty())
                heldBy[k] = pushWords(*worst, worstDelta);
            g = roundTo(g - std::copysign(0.1f, g), 0.1f);
        }
        gain[k] = std::abs(g) < 0.4f ? 0.0f : g;
        rowGainOf(eq, kTone[k].kind) = gain[k];
        rowResponse(eq, kTone[k].kind, response[k]);
    }
}

} // namespace

//==============================================================================
std::vector<size_t> holdEqRowsAgain(Ctx& ctx)
{
    const SolveSettings& S = *ctx.settings;
    const Analysis& A = *ctx.full;
    AllP& P = ctx.params();
    std::vector<size_t> held;
    if (!P.on[1] || S.fitted)
        return held;
    EqP& eq = P.eq;
    float gain[5], was[5];
    int spotBand[5];
    for (int k = 0; k < 5; ++k)
    {
        gain[k] = was[k] = rowGainOf(eq, kTone[k].kind);
        spotBand[k] = toneSpot(kTone[k], S, A, ctx.repairDelta).band;
    }
    juce::String heldBy[5];
    holdRows(eq, gain, tonePicture(S, A, spotBand), heldBy);
    auto& findings = ctx.plan->findings;
    for (int k = 0; k < 5; ++k)
    {
        if (gain[k] == was[k])
            continue;
        for (size_t i = 0; i < findings.size(); ++i)
        {
            Finding& f = findings[i];
            if (f.kind != kTone[k].kind || f.dropped)
                continue;
            f.applied = gain[k];
            if (std::abs(gain[k]) < 0.05f)
            {
                f.dropped = true;
                f.did = "Taken out: once the moves beside it were taken out, it would " + heldBy[k];
            }
            else
            {
                f.did = moveText(f.kind, 0, P) + " (held there: more would " + heldBy[k] + ")";
                held.push_back(i);
            }
        }
    }
    return held;
}

float lowRise(const Analysis& a)
{
    return std::max(a.bandLevel[0], a.bandLevel[1]) - std::max(a.bandLevel[4], a.bandLevel[5]);
}

void toneTarget(const SolveSettings& s, float out[kNumBands])
{
    if (s.useRef && s.hasRef)
    {
        std::copy(std::begin(s.refTone), std::end(s.refTone), out);
        return;
    }
    const StandardRow& row = kStandards[clampGenre(s.genre)];
    for (int i = 0; i < kNumBands; ++i)
    {
        const float f = kBandHz[i];
        float t = row.band[i][2];
        if (s.style == 3 && i <= 6)
            t += 0.5f;
        else if (s.style == 2 && i >= 19 && i <= 24)
            t += 0.5f;
        else if (s.style == 1 && i >= 24)
            t += (std::log2(f / 1000.0f) - 2.0f) * -0.5f;
        if ((s.recipes & Recipe::warmth) != 0 && i >= 24)
            t += (std::log2(f / 1000.0f) - 2.0f) * -0.4f;
        out[i] = t;
    }
}

void lsFit(const double basis[5][kNumBands], const float target[kNumBands], const bool fixed[5],
           const float fixedValue[5], double out[5])
{
    double r[kNumBands] = {};
    for (int n = 2; n <= 29; ++n)
    {
        r[n] = -static_cast<double>(target[n]);
        for (int k = 0; k < 5; ++k)
            if (fixed[k])
                r[n] -= basis[k][n] * static_cast<double>(fixedValue[k]);
    }

    int freeBands[5];
    int m = 0;
    for (int k = 0; k < 5; ++k)
    {
        out[k] = static_cast<double>(fixedValue[k]);
        if (!fixed[k])
            freeBands[m++] = k;
    }
    if (m == 0)
        return;

    double M[5][6] = {}; // normal equations with the right side in the last column
    for (int i = 0; i < m; ++i)
    {
        for (int j = 0; j < m; ++j)
        {
            double sum = 0.0;
            for (int n = 2; n <= 29; ++n)
                sum += basis[freeBands[i]][n] * basis[freeBands[j]][n];
            M[i][j] = sum + (i == j ? 0.5 : 0.0);
        }
        double b = 0.0;
        for (int n = 2; n <= 29; ++n)
            b += basis[freeBands[i]][n] * r[n];
        M[i][m] = b;
    }

    // Gauss-Jordan elimination with partial pivoting.
    for (int col = 0; col < m; ++col)
    {
        int pivot = col;
        for (int row = col + 1; row < m; ++row)
            if (std::abs(M[row][col]) > std::abs(M[pivot][col]))
                pivot = row;
        if (std::abs(M[pivot][col]) < 1e-12)
            continue;
        if (pivot != col)
            for (int j = 0; j <= m; ++j)
                std::swap(M[pivot][j], M[col][j]);
        const double d = M[col][col];
        for (int j = 0; j <= m; ++j)
            M[col][j] /= d;
        for (int row = 0; row < m; ++row)
        {
            if (row == col || M[row][col] == 0.0)
                continue;
            const double factor = M[row][col];
            for (int j = 0; j <= m; ++j)
                M[row][j] -= factor * M[col][j];
        }
    }
    for (int i = 0; i < m; ++i)
        out[freeBands[i]] = M[i][m];
}

//==============================================================================
void holdToDirections(double x[5], const int dir[5], const bool fixed[5])
{
    for (int k = 0; k < 5; ++k)
        if (!fixed[k] && (dir[k] == 0 || x[k] * dir[k] > 0.0))
            x[k] = 0.0;
}

int worstToneBand(const float s[kNumBands], const ToneRow& row)
{
    int worst = -1;
    float worstAbs = 0.0f;
    for (int i = 0; i < kNumBands; ++i)
        if (kBandHz[i] >= row.lowHz && kBandHz[i] <= row.highHz && std::abs(s[i]) > worstAbs)
        {
            worstAbs = std::abs(s[i]);
            worst = i;
        }
    return worst;
}

ToneSpot toneSpot(const ToneRow& row, const SolveSettings& settings, const Analysis& mix,
                  const float repairDelta[kNumBands])
{
    static constexpr float kNoDelta[kNumBands] = {};
    const EqShape fitted = eqShape(settings, mix, repairDelta);
    const EqShape own = eqShape(settings, mix, kNoDelta);
    // The diagnosis's verdict on the row's region: only the bands the track
    // carries are judged, and where a region check puts the row on one side,
    // only a band on that side.
    const int top = topBandHad(mix);
    const int side = regionSide(row.kind, mix, settings);
    int band = -1;
    float worst = 0.0f;
    for (int i = lowestBandHad(mix); i <= top; ++i)
    {
        const float v = side == 0 ? std::abs(fitted.s[i]) : side * fitted.s[i];
        if (kBandHz[i] >= row.lowHz && kBandHz[i] <= row.highHz && v > worst)
        {
            worst = v;
            band = i;
        }
    }
    if (band >= 0)
        return { band, own.s[band], fitted.tol[band] };
    // No band of the row carried, or none on the verdict's side: the row's
    // lowest band, read as inside its range.
    for (int i = 0; band < 0 && i < kNumBands; ++i)
        if (kBandHz[i] >= row.lowHz)
            band = i;
    return { band, 0.0f, fitted.tol[band] };
}

//==============================================================================
EqShape eqShape(const SolveSettings& S, const Analysis& A, const float repairDelta[kNumBands])
{
    EqShape out;
    const StandardRow& row = kStandards[clampGenre(S.genre)];
    float* target = out.target;
    float* tol = out.tol;
    float* d = out.d;
    float* s = out.s;
    toneTarget(S, target);
    for (int i = 0; i < kNumBands; ++i)
        tol[i] = std::clamp((row.band[i][3] - row.band[i][1]) * 0.5f, 1.5f, 4.5f);

    // Deviation from the target, levelled on 100 Hz to 6.3 kHz, then smoothed.
    for (int i = 0; i < kNumBands; ++i)
        d[i] = A.bandLevel[i] + repairDelta[i] - target[i];
    double mean = 0.0;
    for (int i = 7; i <= 25; ++i)
        mean += static_cast<double>(d[i]);
    const float level = static_cast<float>(mean / 19.0);
    for (int i = 0; i < kNumBands; ++i)
        d[i] -= level;
    for (int i = 0; i < kNumBands; ++i)
    {
        const float prev = d[std::max(i - 1, 0)];
        const float next = d[std::min(i + 1, kNumBands - 1)];
        s[i] = 0.25f * prev + 0.5f * d[i] + 0.25f * next;
    }

    // Recipes hold some regions tighter.
    if ((S.recipes & Recipe::cleanerLowEnd) != 0)
    {
        for (int i = 0; i <= 8; ++i)
            tol[i] *= 0.7f;
        out.tighter[0] = true;
    }
    if ((S.recipes & Recipe::stereoClarity) != 0)
    {
        for (int i = 9; i <= 15; ++i)
            tol[i] *= 0.8f;
        out.tighter[1] = true;
    }
    if ((S.recipes & Recipe::tameHarshness) != 0)
        for (int i = 21; i <= 26; ++i)
            if (s[i] > 0.0f)
            {
                tol[i] *= 0.7f;
                out.tighter[3] = true;
            }

    // The part beyond the tolerance is what the fit removes.
    for (int i = 0; i < kNumBands; ++i)
        out.e[i] = s[i] > 0.0f ? std::max(s[i] - tol[i], 0.0f) : std::min(s[i] + tol[i], 0.0f);
    out.e[0] = out.e[1] = out.e[30] = 0.0f;
    // Bands the track does not carry (over a codec's cut, or a lossy file's
    // top) are nothing to fit, and a row's bands on the other side of the
    // verdict on its region neither: the fit serves one verdict per region.
    for (int i = topBandHad(A) + 1; i < kNumBands; ++i)
        out.e[i] = 0.0f;
    for (int i = 2; i < lowestBandHad(A); ++i)
        out.e[i] = 0.0f;
    for (const auto& tone : kTone)
        if (const int side = regionSide(tone.kind, A, S); side != 0)
            for (int i = 0; i < kNumBands; ++i)
                if (kBandHz[i] >= tone.lowHz && kBandHz[i] <= tone.highHz && side * out.e[i] < 0.0f)
                    out.e[i] = 0.0f;
    return out;
}

void eqBasis(const EqP& eq, double basis[5][kNumBands])
{
    for (int k = 0; k < 5; ++k)
    {
        EqP unit;
        unit.phase = 0;
        unit.hp_on = false;
        unit.hp_f = 20.0f;
        unit.hp_sl = 1;
        unit.lp_on = false;
        unit.lp_f = 19000.0f;
        unit.lp_sl = 1;
        unit.ls_f = 90.0f;
        unit.ls_q = 0.6f;
        unit.hs_f = 10000.0f;
        unit.hs_q = 0.6f;
        for (int j = 0; j < 3; ++j)
        {
            unit.bf[j] = j == 0 ? 250.0f : (j == 1 ? 1200.0f : 4000.0f);
            unit.bq[j] = 0.7f;
        }
        switch (k)
        {
            case 0: unit.ls_g = 1.0f; break;
            case 4:
                unit.hs_f = eq.hs_f;
                unit.hs_g = 1.0f;
                break;
            default:
                unit.bf[k - 1] = eq.bf[k - 1];
                unit.bq[k - 1] = eq.bq[k - 1];
                unit.bg[k - 1] = 1.0f;
                break;
        }
        basisRow(unit, basis[k]);
    }
}

void solveEq(Ctx& ctx)
{
    const SolveSettings& S = *ctx.settings;
    const Analysis& A = *ctx.full;
    AllP& P = ctx.params();
    EqP& eq = P.eq;

    if (S.fitted && !S.params.on[1])
    {
        P.on[1] = false;
        return;
    }

    const EqShape shape = eqShape(S, A, ctx.repairDelta);
    const float* s = shape.s;
    const float* tol = shape.tol;
    const float* e = shape.e;
    const bool* tighter = shape.tighter;

    // Frequencies, chosen where the excess is largest.
    eq.ls_f = 90.0f;
    eq.ls_q = 0.6f;
    const int b1 = largestAbs(e, 9, 15), b2 = largestAbs(e, 16, 21), b3 = largestAbs(e, 22, 25);
    eq.bf[0] = b1 < 0 ? 250.0f : kBandHz[b1];
    eq.bq[0] = 0.8f;
    eq.bf[1] = b2 < 0 ? 1200.0f : kBandHz[b2];
    eq.bq[1] = 0.7f;
    eq.bf[2] = b3 < 0 ? 4000.0f : kBandHz[b3];
    eq.bq[2] = 0.8f;
    eq.hs_f = largestAbs(e, 26, 29) >= 28 ? 12000.0f : 10000.0f;
    eq.hs_q = 0.6f;

    // Where each row's reason points, and so which way its move may go: a
    // region above its target is only cut, one below only boosted, and one
    // already inside its typical range not moved at all. The fit can ask a
    // row to go the other way, or to move a region that is fine, to make up
    // for a neighbour's move (a bell boosted under a large low shelf cut):
    // such a row is left at 0, and the others keep what the fit gave them.
    ToneSpot spot[5];
    int dir[5];
    for (int k = 0; k < 5; ++k)
    {
        spot[k] = toneSpot(kTone[k], S, A, ctx.repairDelta);
        dir[k] = std::abs(spot[k].s) <= spot[k].tol ? 0 : (spot[k].s > 0.0f ? 1 : -1);
    }

    double basis[5][kNumBands];
    eqBasis(eq, basis);
    const bool none[5] = {};
    const float zeros[5] = {};
    // The need of each row.
    double x[5];
    lsFit(basis, e, none, zeros, x);
    holdToDirections(x, dir, none);

    // AMOUNT scales a row and lets it go further; the others are fitted around it.
    bool scaled[5] = {};
    float scaledGain[5] = {};
    float amount[5];
    bool anyScaled = false;
    for (int k = 0; k < 5; ++k)
    {
        const float a = S.amountOf(kTone[k].kind);
        amount[k] = a;
        if (std::abs(a - 1.0f) > 0.001f)
        {
            const float L = 2.0f + 2.0f * std::max(a - 1.0f, 0.0f);
            scaled[k] = true;
            scaledGain[k] = std::clamp(a * static_cast<float>(x[k]), -L, L);
            anyScaled = true;
        }
    }
    double x2[5];
    if (anyScaled)
    {
        lsFit(basis, e, scaled, scaledGain, x2);
        holdToDirections(x2, dir, scaled);
    }
    else
        std::copy(x, x + 5, x2);

    float gain[5];
    for (int k = 0; k < 5; ++k)
    {
        const float g = scaled[k] ? scaledGain[k] : std::clamp(static_cast<float>(x2[k]), -2.0f, 2.0f);
        float r = roundTo(g, 0.1f);
        if (std::abs(r) < 0.4f)
            r = 0.0f;
        gain[k] = r;
    }

    // One picture: no row may push another figure of the mix's tonal balance
    // out of its range (a low shelf lifting a sub that is already too loud).
    int spotBand[5];
    for (int k = 0; k < 5; ++k)
        spotBand[k] = spot[k].band;
    const std::vector<ToneFigure> picture = tonePicture(S, A, spotBand);
    juce::String heldBy[5];
    holdRows(eq, gain, picture, heldBy);
    bool used = false;
    for (int k = 0; k < 5; ++k)
        used = used || std::abs(gain[k]) > 1e-9f;

    // One finding per row that needed or got a change.
    for (int k = 0; k < 5; ++k)
    {
        const float need = roundTo(std::clamp(static_cast<float>(x[k]), -2.0f, 2.0f), 0.1f);
        if (!(std::abs(need) >= 0.4f || std::abs(gain[k]) >= 0.05f))
            continue;
        const ToneRow& tone = kTone[k];
        Finding f = ctx.make(tone.kind, 1, tone.name, 0);
        f.hz = tone.lowHz;
        f.hzHi = tone.highHz;
        f.unit = "dB";

        // The mix's own figure at the band the reason names: the one its
        // before value is measured as.
        const float worstS = spot[k].s;
        const float worstTol = spot[k].tol;
        const float worstHz = kBandHz[spot[k].band];
        f.measured = worstS;
        f.rangeLo = -worstTol;
        f.rangeHi = worstTol;
        f.applied = gain[k];
        f.capped = std::abs(x[k]) > 2.05;
        f.remaining = std::max(std::abs(static_cast<float>(x[k])) - std::abs(gain[k]), 0.0f);
        f.why = fmt1(std::abs(worstS)) + " dB" + (worstS > 0.0f ? " above " : " below ") + ctx.toneRef + " around "
                + formatHz(worstHz) + " (" + typicalRangeText(-worstTol, worstTol, "dB") + ").";
        if (tighter[k] && kTightRecipe[k] != 0u)
            f.why << " Held tighter for the " << kTightName[k] << " recipe.";

        if (std::abs(gain[k]) < 0.05f)
            f.did = amount[k] < 0.01f     ? juce::String(kLeftAlone)
                    : heldBy[k].isEmpty() ? juce::String("No change at this AMOUNT")
                                          : "Left alone: a " + juce::String(kMoveNoun[k]) + " here would "
                                                + heldBy[k];
        else
            f.did = moveText(tone.kind, 0, P)
                    + (heldBy[k].isEmpty() ? juce::String() : " (held there: more would " + heldBy[k] + ")");
        ctx.plan->findings.push_back(f);
    }

    if (S.fitted)
    {
        eq.hp_on = S.params.eq.hp_on;
        eq.hp_f = S.params.eq.hp_f;
        eq.hp_sl = S.params.eq.hp_sl;
        eq.lp_on = S.params.eq.lp_on;
        eq.lp_f = S.params.eq.lp_f;
        eq.lp_sl = S.params.eq.lp_sl;
        const juce::String kept = "Part of " + S.basisName + ", kept by the fit.";
        if (eq.hp_on)
        {
            Finding f = ctx.make(Kind::subsonic, 1, "Subsonic", 0);
            f.unit = "dB";
            f.measured = A.subsonicPeak;
            f.rangeLo = 0.0f;
            f.rangeHi = 1.0f;
            f.applied = eq.hp_f;
            f.why = kept;
            f.did = "High-pass at " + formatHz(eq.hp_f);
            ctx.plan->findings.push_back(f);
        }
        if (eq.lp_on)
        {
            Finding f = ctx.make(Kind::air, 1, "Air", 0);
            f.unit = "dB";
            f.applied = eq.lp_f;
            f.why = kept;
            f.did = "Low-pass at " + formatHz(eq.lp_f);
            ctx.plan->findings.push_back(f);
        }
        P.on[1] = true;
        return;
    }

    // High cut against energy below the audible bass.
    const bool vinyl = S.vinylTarget || (S.recipes & Recipe::vinylPrep) != 0;
    const float rise = lowRise(A);
    // A DC offset above -50 dB on either channel is a fault the high-pass
    // takes out; on its own it asks for the lowest setting.
    const float dc = std::max(A.dcLeft, A.dcRight);
    const bool dcOffset = dc > -50.0f;
    const bool peakTaken = A.subsonicPeak > 1.0f, closeToBass = rise > kLowRiseLimit;
    const bool lowEnd = (S.recipes & Recipe::cleanerLowEnd) != 0 || vinyl || peakTaken || closeToBass;
    if (lowEnd || dcOffset)
    {
        // Only for the DC offset: the finding is about the DC level, not
        // about energy under 30 Hz, which is no more than usual. Otherwise it
        // is measured as its reason measures it: the peak level the energy
        // under 28 Hz takes, or how close it stands to the bass; for a recipe
        // alone there is no fault to measure, and no range.
        Finding f = ctx.make(Kind::subsonic, 1, lowEnd ? "Subsonic" : "DC offset", 0);
        f.hz = lowEnd ? 20.0f : 0.0f;
        f.hzHi = lowEnd ? 30.0f : 0.0f;
        f.unit = lowEnd ? "dB" : "dBFS";
        f.measured = !lowEnd ? dc : !peakTaken && closeToBass ? rise : A.subsonicPeak;
        f.rangeLo = !lowEnd ? -120.0f : peakTaken ? 0.0f : closeToBass ? -60.0f : 0.0f;
        f.rangeHi = !lowEnd ? -50.0f : peakTaken ? 1.0f : closeToBass ? kLowRiseLimit : 0.0f;
        const juce::String dcText = dcOffsetText(dc);
        if (A.subsonicPeak > 1.0f)
            f.why = "Energy under 28 Hz takes " + fmt1(std::abs(A.subsonicPeak)) + " dB"
                    + " of peak level on the loudest part, and most systems cannot play it.";
        else if (closeToBass)
            // Under, level with or over 50-63 Hz, as the figure beside it reads.
            f.why = "Energy below 30 Hz "
                    + (std::abs(rise) < 0.05f ? juce::String("stands level with")
                       : rise < 0.0f             ? "is only " + fmt1(-rise) + " dB under"
                                                 : "stands " + fmt1(rise) + " dB over")
                    + " 50-63 Hz: it costs the limiter headroom.";
        else if (lowEnd)
            f.why = "For the " + juce::String(vinyl ? "vinyl" : "cleaner low end") + " recipe.";
        // The DC offset is named whatever else switched the high-pass on.
        if (dcOffset)
            f.why = f.why.isEmpty() ? dcText : f.why + " " + dcText;
        const float f0 = vinyl ? 25.0f : 22.0f;
        const float a = f.amount;
        if (a < 0.01f)
        {
            eq.hp_on = false;
            f.applied = 0.0f;
            f.did = kLeftAlone;
        }
        else
        {
            // For the DC offset alone, a DC filter: the high-pass at its
            // lowest, 12 dB/oct, which takes the offset out and leaves the
            // kick's and the bass's lowest notes (and their phase) as they are.
            float hz = a > 1.0f ? f0 + 16.0f * (a - 1.0f) : 20.0f + (f0 - 20.0f) * a;
            hz = lowEnd ? roundTo(std::min(hz, 30.0f), 0.5f) : kDcFilterHz;
            eq.hp_on = true;
            eq.hp_sl = lowEnd ? 2 : 1;
            eq.hp_f = hz;
            f.applied = hz;
            f.did = "High-pass at " + formatHz(hz) + (lowEnd ? ", 24 dB/oct" : ", 12 dB/oct");
        }
        ctx.plan->findings.push_back(f);
    }

    // Gentle low cut for excess energy above 16 kHz.
    if (!A.lossy && s[29] - tol[29] > 2.5f)
    {
        Finding f = ctx.make(Kind::air, 1, "Air", 0);
        f.hz = 16000.0f;
        f.hzHi = 20000.0f;
        f.unit = "dB";
        // The mix's own figure, the one its before value is measured as.
        f.measured = topDev(A, S);
        f.rangeLo = -tol[29];
        f.rangeHi = tol[29];
        f.why = fmt1(std::abs(f.measured)) + " dB" + " more energy above 16 kHz than " + ctx.toneRef + ".";
        const float a = f.amount;
        if (a < 0.01f)
        {
            eq.lp_on = false;
            f.did = kLeftAlone;
        }
        else
        {
            eq.lp_on = true;
            eq.lp_f = a > 1.0f ? 18000.0f : 19000.0f;
            eq.lp_sl = 1;
            f.applied = eq.lp_f;
            f.did = moveText(Kind::air, 0, P);
        }
        ctx.plan->findings.push_back(f);
    }

    P.on[1] = used || eq.hp_on || eq.lp_on;
}

} // namespace lt
