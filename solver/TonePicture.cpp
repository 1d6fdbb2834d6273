#include "solver/TonePicture.h"

#include "analysis/Genres.h"
#include "analysis/Verdicts.h"
#include "engine/dsp/Eq.h"
#include "solver/SolveStages.h"
#include "text/Quantities.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lt
{
namespace
{
// The mean of the bands whose centres lie in [lo, hi].
void bandMean(float w[kNumBands], float lo, float hi)
{
    int n = 0;
    for (int i = 0; i < kNumBands; ++i)
        n += kBandHz[i] >= lo && kBandHz[i] <= hi ? 1 : 0;
    if (n == 0)
        return;
    for (int i = 0; i < kNumBands; ++i)
        if (kBandHz[i] >= lo && kBandHz[i] <= hi)
            w[i] += 1.0f / static_cast<float>(n);
}

// Which side of its range a value lies: +1 above, -1 below, 0 inside.
int sideOf(const ToneFigure& f, float x)
{
    return x > f.hi ? 1 : (x < f.lo ? -1 : 0);
}

float distanceOf(const ToneFigure& f, float x)
{
    return x > f.hi ? x - f.hi : (x < f.lo ? f.lo - x : 0.0f);
}

constexpr const char* kRegionWords[6] = { "the sub", "the bass", "the low mids", "the mids", "the presence",
                                          "the air" };

// The thin low end: SUB and BASS both under the genre's P10.
bool thinBoth(const Analysis& a, const StandardRow& row)
{
    return row.region[0][0] - a.regionLevel[0] > 0.0f && row.region[1][0] - a.regionLevel[1] > 0.0f;
}

} // namespace

float figureChange(const ToneFigure& f, const float change[kNumBands])
{
    double sum = 0.0;
    for (int i = 0; i < kNumBands; ++i)
        sum += static_cast<double>(f.w[i]) * static_cast<double>(change[i]);
    return static_cast<float>(sum);
}

float levelledChange(const float w[kNumBands], const float c[kNumBands])
{
    double sum = 0.0, weight = 0.0, mean = 0.0;
    for (int i = 0; i < kNumBands; ++i)
    {
        sum += static_cast<double>(w[i]) * c[i];
        weight += w[i];
    }
    for (int i = 7; i <= 25; ++i)
        mean += c[i];
    return static_cast<float>(sum - weight * mean / 19.0);
}

float pushOut(const ToneFigure& f, float delta)
{
    const float x = f.value + delta;
    const int before = sideOf(f, f.value), after = sideOf(f, x);
    if (after == 0)
        return -distanceOf(f, f.value);
    if (after != before)
        return distanceOf(f, x);
    return distanceOf(f, x) - distanceOf(f, f.value);
}

juce::String pushWords(const ToneFigure& f, float delta)
{
    if (f.loudAtTimes)
        return "lift " + f.name;
    const int before = sideOf(f, f.value), after = sideOf(f, f.value + delta);
    const juce::String side = after >= 0 ? "above" : "below";
    return "push " + f.name + " " + (after == before ? "further " : "") + side + " its typical range";
}

std::vector<ToneFigure> tonePicture(const SolveSettings& S, const Analysis& A, const int spotBand[5])
{
    std::vector<ToneFigure> out;
    static constexpr float kNoDelta[kNumBands] = {};
    const EqShape shape = eqShape(S, A, kNoDelta);
    const StandardRow& row = kStandards[clampGenre(S.genre)];
    // Only what the track carries is judged: no figure stands on a band over
    // a codec's cut or under an empty low end.
    const int top = topBandHad(A), lowest = lowestBandHad(A);

    // The EQ's rows, each at the band its finding is about.
    for (int k = 0; k < 5; ++k)
    {
        const int b = std::clamp(spotBand[k], 0, kNumBands - 1);
        if (b > top || (b >= 3 && b < lowest))
            continue;
        ToneFigure f;
        f.name = juce::String(kTone[k].name).toLowerCase() + " around " + formatHz(kBandHz[b]);
        f.name = "the " + f.name;
        f.value = shape.s[b];
        f.lo = -shape.tol[b];
        f.hi = shape.tol[b];
        f.row = k;
        // The smoothed deviation at the band: a quarter of each neighbour and
        // half of the band itself (the edge band counted twice at the ends).
        f.w[std::max(b - 1, 0)] += 0.25f;
        f.w[b] += 0.5f;
        f.w[std::min(b + 1, kNumBands - 1)] += 0.25f;
        out.push_back(f);
    }

    // The diagnosis' regions against the genre's 10th to 90th percentiles.
    for (int r = 0; r < 6; ++r)
    {
        if (!regionHad(r, A))
            continue;
        ToneFigure f;
        f.name = kRegionWords[r];
        f.value = A.regionLevel[r];
        f.lo = row.region[r][0];
        f.hi = row.region[r][4];
        const int n = kRegionBands[r][1] - kRegionBands[r][0] + 1;
        for (int i = kRegionBands[r][0]; i <= kRegionBands[r][1]; ++i)
            f.w[i] += 1.0f / static_cast<float>(n);
        out.push_back(f);
    }

    // The kick's boxiness: 150-350 Hz against its own 40-100 Hz after each hit.
    if (A.kickValid)
    {
        ToneFigure f;
        f.name = "the boxy 150-350 Hz after each kick";
        f.value = A.kickBoxiness;
        f.lo = -std::numeric_limits<float>::infinity();
        f.hi = row.pct(StandardMetric::kickBoxiness)[4];
        for (int i = 0; i < kNumBands; ++i)
        {
            if (kBandHz[i] >= 150.0f && kBandHz[i] <= 350.0f)
                f.w[i] += 0.25f; // 160, 200, 250 and 315 Hz
            if (kBandHz[i] >= 40.0f && kBandHz[i] <= 100.0f)
                f.w[i] -= 0.2f; // 40 to 100 Hz
        }
        out.push_back(f);
    }

    // The energy above 16 kHz, as the low-pass judges it (not on a lossy file
    // or one cut lower, whose top is the codec's).
    if (!A.lossy && top >= 29)
    {
        ToneFigure f;
        f.name = "the energy above 16 kHz";
        f.value = topDev(A, S);
        f.lo = -shape.tol[29];
        f.hi = shape.tol[29];
        f.w[29] = 1.0f;
        out.push_back(f);
    }

    // Bands too loud at times: any lift there makes what is heard worse. A
    // band over what the track carries holds nothing to make worse.
    for (const auto& band : S.loudBands)
    {
        if (band.lo >= kBandHz[top] * 1.1225f)
            continue;
        ToneFigure f;
        const juce::String title = band.title.isEmpty()
                                       ? band.title
                                       : band.title.substring(0, 1).toLowerCase() + band.title.substring(1);
        f.name = hzRangeText(band.lo, band.hi) + ", where the mix is already too loud at times: " + title;
        f.loudAtTimes = true;
        f.value = 0.0f;
        f.lo = -std::numeric_limits<float>::infinity();
        f.hi = 0.0f;
        bandMean(f.w, band.lo, band.hi);
        out.push_back(f);
    }
    return out;
}

void rowResponse(const EqP& eq, Kind kind, float out[kNumBands])
{
    std::fill(out, out + kNumBands, 0.0f);
    EqP one;
    one.phase = 0;
    one.hp_on = false;
    one.lp_on = false;
    one.ls_g = 0.0f;
    one.hs_g = 0.0f;
    for (float& g : one.bg)
        g = 0.0f;
    switch (kind)
    {
        case Kind::low:
            one.ls_g = eq.ls_g;
            one.ls_f = eq.ls_f;
            one.ls_q = eq.ls_q;
            break;
        case Kind::lowmid:
        case Kind::mid:
        case Kind::presence:
        {
            const int b = static_cast<int>(kind) - static_cast<int>(Kind::lowmid);
            one.bg[b] = eq.bg[b];
            one.bf[b] = eq.bf[b];
            one.bq[b] = eq.bq[b];
            break;
        }
        case Kind::top:
            one.hs_g = eq.hs_g;
            one.hs_f = eq.hs_f;
            one.hs_q = eq.hs_q;
            break;
        default: return;
    }
    for (int i = 0; i < kNumBands; ++i)
        out[i] = static_cast<float>(dsp::Eq::responseDb(one, static_cast<double>(kBandHz[i]), 48000.0, 0));
}

int regionSide(Kind kind, const Analysis& a, const SolveSettings& settings)
{
    if (!a.valid || (settings.useRef && settings.hasRef))
        return 0;
    const StandardRow& row = kStandards[clampGenre(settings.genre)];
    const auto past = [&](int r, bool high) {
        return regionHad(r, a) && pastAsShown(a.regionLevel[r], high ? row.region[r][4] : row.region[r][0], high);
    };
    bool over = false, under = false;
    switch (kind)
    {
        case Kind::low:
            over = past(0, true) || past(1, true);
            under = regionHad(1, a) && thinBoth(a, row);
            break;
        case Kind::lowmid: over = past(2, true); break;
        case Kind::mid: under = past(3, false); break;
        case Kind::presence: over = past(4, true); break;
        case Kind::top:
            over = past(5, true);
            under = past(5, false);
            break;
        default: break;
    }
    return over == under ? 0 : (over ? 1 : -1);
}

} // namespace lt
