// The last steps of a solve: the loudness stage (limiter GAIN), the output
// measurement (before and after values of every finding) and the halving
// check for corrections that moved their measurement the wrong way.

#include "analysis/Analyse.h"
#include "analysis/Genres.h"
#include "analysis/Probes.h"
#include "params/ParamIo.h"
#include "solver/Gain.h"
#include "solver/Render.h"
#include "solver/SolveStages.h"
#include "solver/Texts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace lt
{

namespace
{

void removeLoudness(std::vector<Finding>& findings)
{
    findings.erase(std::remove_if(findings.begin(), findings.end(),
                                  [](const Finding& f) { return f.kind == Kind::loudness; }),
                   findings.end());
}

// The gain search for the plan as it stands. With audio it starts from the
// chain before the Limiter as the solve last rendered it (the clipper's last
// try, or the part of the chain that has not changed), and keeps the audio of
// its final measurement for the output measurement.
GainResult searchGain(Ctx& ctx, bool hold, float hint)
{
    const SolveSettings& S = *ctx.settings;
    const Analysis& A = *ctx.full;
    const AllP& p = ctx.params();
    const Capture* ex = ctx.excerpt;
    const int n = ex == nullptr ? 0 : static_cast<int>(std::min(ex->left.size(), ex->right.size()));
    if (n == 0 || ex->sampleRate != A.sampleRate)
    {
        if (n > 0)
            detail::solverWork().searchRenders.fetch_add(2, std::memory_order_relaxed);
        return solveGain(p, ex, S, hold, A.integrated, A.truePeak, hint, ctx.cancel);
    }

    const ChainAudio& pre = ctx.renders.through(*ex, p, 7, A.sampleRate);
    GainLanding landed;
    detail::solverWork().searchRenders.fetch_add(1, std::memory_order_relaxed);
    const GainResult r = solveGainOn(p, pre.left.data(), pre.right.data(), n, A.sampleRate,
                                     pre.truePeak, S, hold, hint, &landed, ctx.cancel, ctx.threads);
    ChainAudio out;
    out.to = 8;
    out.params = pre.params;
    copyModules(out.params, landed.settings, 7, 8);
    out.sampleRate = A.sampleRate;
    out.left.swap(landed.left);
    out.right.swap(landed.right);
    ctx.renders.keep(std::move(out));
    return r;
}
} // namespace

//==============================================================================
float bassSide(const Analysis& a)
{
    float s = -60.0f;
    for (int i = 2; i <= 8; ++i)
        s = std::max(s, a.sideOverMid[i]);
    return s;
}

bool bassMovesAt(const Analysis& mix, int band)
{
    return band >= 2 && band <= 11 && mix.sideOverMid[band] > -15.0f && mix.bandLevel[band] > mix.bandLevel[17] - 6.0f;
}

bool plainFigure(const Finding& f, const Analysis& a, const Analysis& mix, const SolveSettings& settings, float& out)
{
    switch (f.kind)
    {
        case Kind::subsonic:
            out = isDcFinding(f) ? std::max(a.dcLeft, a.dcRight) : isLowRiseFinding(f) ? lowRise(a) : a.subsonicPeak;
            return true;
        case Kind::air: out = topDev(a, settings); return true;
        case Kind::harsh: out = spikeExcess(a); return true;
        case Kind::stereobass: out = movingBassSide(a, mix); return true;
        case Kind::width:
        {
            // The part of the stereo its reason quotes, by its bands.
            int from = 11, to = 28;
            if (f.hz > 0.0f && f.hzHi > f.hz)
            {
                from = kNumBands;
                to = -1;
                for (int i = 0; i < kNumBands; ++i)
                    if (kBandHz[i] >= f.hz * 0.99f && kBandHz[i] <= f.hzHi * 1.01f)
                    {
                        from = std::min(from, i);
                        to = std::max(to, i);
                    }
                if (to < from)
                    return false;
            }
            out = meanCorrelation(a, from, to);
            return true;
        }
        case Kind::glue: out = a.crestLow; return true;
        case Kind::loudness: out = a.integrated; return true;
        default: return false;
    }
}

float movingBassSide(const Analysis& a, const Analysis& mix)
{
    float s = -60.0f;
    bool any = false;
    for (int i = 2; i <= 11; ++i)
        if (bassMovesAt(mix, i))
        {
            s = std::max(s, a.sideOverMid[i]);
            any = true;
        }
    return any ? s : bassSide(a);
}

//==============================================================================
void loudnessStage(Ctx& ctx, SolveLocals& L)
{
    const SolveSettings& S = *ctx.settings;
    AllP& p = ctx.params();
    Plan& plan = *ctx.plan;

    if (!p.on[7])
    {
        p.li = S.params.li;
        L.gain = GainResult {};
        L.gain.targetLufs = S.targetLufs;
        removeLoudness(plan.findings);
        Finding f = ctx.make(Kind::loudness, 7, "Loudness", 0);
        f.why = "Part of " + S.basisName + ", kept by the fit.";
        f.did = "Limiter kept off: GAIN does nothing while it is off";
        plan.findings.push_back(f);
        return;
    }

    const float peaks = S.amountOf(Kind::peaks);
    const bool raise = S.holdQuality && ctx.excerpt != nullptr && L.clipBase > 0.0f && !S.fitted && peaks > 0.0f
                       && L.clipAmount < L.clipBase * 1.5f - 0.05f;
    const float noHint = std::numeric_limits<float>::quiet_NaN();
    GainResult r = searchGain(ctx, S.holdQuality && !raise, L.hintKnown ? L.hint : noHint);
    if (raise && r.overAllowance)
    {
        L.clipAmount = L.clipBase * 1.5f;
        solveClipper(ctx, *L.pre, L.clipAmount,
                     " Raised to 1.5 x for HOLD QUALITY: the target needed more limiting than the style allows.");
        r = searchGain(ctx, true, r.gain);
    }
    L.gain = r;
    L.hint = r.gain;
    L.hintKnown = true;

    p.li.gain = r.gain;
    plan.landedLufs = r.landedLufs;
    plan.landedTruePeak = r.landedTruePeak;
    plan.limitAvg = r.limitAvg;
    plan.limitMax = r.limitMax;
    plan.limitP95 = r.limitP95;
    plan.psrLow = r.psrLow;
    plan.heldBack = r.heldBack;
    plan.targetLufs = r.targetLufs;

    removeLoudness(plan.findings);
    plan.findings.push_back(loudnessFinding(p.li, r, S, ctx.work->integrated));
}

//==============================================================================
void measureOutput(Ctx& ctx, SolveLocals& L)
{
    if (ctx.excerpt == nullptr)
        return;
    const Capture& ex = *ctx.excerpt;
    const SolveSettings& S = *ctx.settings;
    const Analysis& A0 = *ctx.full;

    AllP q = ctx.params();
    q.on[8] = false;
    // Usually the gain search's final measurement, kept.
    const ChainAudio& out = ctx.renders.through(ex, q, 8, A0.sampleRate);
    L.out = Capture {};
    L.out.sampleRate = ex.sampleRate;
    L.out.tempo = A0.tempo;
    L.out.left = out.left;
    L.out.right = out.right;
    L.after = analyse(L.out, false, [&ctx](float) { return !ctx.stopped(); });

    std::vector<float> ringHz;
    for (const auto& f : ctx.plan->findings)
        if (f.kind == Kind::ring)
            ringHz.push_back(f.hz);
    std::vector<float> ringBefore(ringHz.size()), ringAfter(ringHz.size());
    excessAt(ex, ringHz.data(), static_cast<int>(ringHz.size()), ringBefore.data());
    excessAt(L.out, ringHz.data(), static_cast<int>(ringHz.size()), ringAfter.data());

    const Analysis& B = *ctx.work;
    const Analysis& A = L.after;
    // A tonal finding is measured where its reason points: at the band of its
    // row furthest from the tone target on the whole mix, as the same
    // smoothed deviation, before and after, against that band's tolerance.
    // Before is the unprocessed excerpt; after holds whatever the chain
    // (Repair included) did to it. Its measured value stays the whole mix's.
    static constexpr float kNoDelta[kNumBands] = {};
    const EqShape shapeBefore = eqShape(S, B, kNoDelta);
    const EqShape shapeAfter = eqShape(S, A, kNoDelta);
    size_t nextRing = 0;
    for (auto& f : ctx.plan->findings)
    {
        float before = 0.0f, after = 0.0f;
        switch (f.kind)
        {
            case Kind::low:
            case Kind::lowmid:
            case Kind::mid:
            case Kind::presence:
            case Kind::top:
            {
                const ToneSpot spot = toneSpot(*toneRowOf(f.kind), S, A0, ctx.repairDelta);
                before = shapeBefore.s[spot.band];
                after = shapeAfter.s[spot.band];
                f.rangeLo = -spot.tol;
                f.rangeHi = spot.tol;
                break;
            }
            case Kind::ring:
                before = ringBefore[nextRing];
                after = ringAfter[nextRing];
                ++nextRing;
                break;
            default:
                // The stereo bass at the bands where the whole mix's bass
                // moves, as its reason says.
                if (!plainFigure(f, B, A0, S, before) || !plainFigure(f, A, A0, S, after))
                    continue;
                break;
        }
        f.before = before;
        f.after = after;
        f.hasBefore = f.hasAfter = true;
    }
}

//==============================================================================
namespace
{
// How far a measurement x of the finding's kind sits from where it should be,
// as the worse test compares it, and the test's margin.
float driftOf(const Finding& f, float x)
{
    const int k = static_cast<int>(f.kind);
    if (k >= static_cast<int>(Kind::low) && k <= static_cast<int>(Kind::air))
        return x > f.rangeHi ? x - f.rangeHi : (x < f.rangeLo ? f.rangeLo - x : 0.0f);
    return x; // ring excess, stereo bass: lower is better
}

float marginOf(const Finding& f)
{
    return f.kind == Kind::stereobass ? 0.5f : 0.1f;
}

bool judged(Kind k)
{
    const int i = static_cast<int>(k);
    return (i >= static_cast<int>(Kind::low) && i <= static_cast<int>(Kind::air)) || k == Kind::ring
           || k == Kind::stereobass;
}

// Which span the figures of a halving text are of, when it is not the whole track.
juce::String span(const Finding& f)
{
    return figuresOfLoudestPart(f) ? "on the loudest part " : "";
}

juce::String figure(const Finding& f, float x)
{
    return fmt1(x) + (f.unit.isNotEmpty() ? " " + f.unit : juce::String());
}

} // namespace

bool isWorse(const Finding& f)
{
    if (!f.hasBefore || !f.hasAfter || f.dropped || !judged(f.kind))
        return false;
    return driftOf(f, f.after) > driftOf(f, f.before) + marginOf(f);
}

void halvingCheck(Ctx& ctx, const std::function<void()>& remeasure)
{
    Plan& plan = *ctx.plan;
    // Each correction that made things worse, with what its full amount did.
    struct Trial
    {
        size_t index;
        float full;        // the measurement with the full amount
        float applied;
        juce::String did;
        float half = 0.0f; // the measurement with half of it
        bool out = false;
    };
    std::vector<Trial> trials;
    for (size_t i = 0; i < plan.findings.size(); ++i)
        if (const Finding& f = plan.findings[i]; isWorse(f))
            trials.push_back({ i, f.after, f.applied, f.did });
    if (trials.empty())
        return;

    const AllP fullParams = plan.params;
    for (const auto& t : trials)
        scaleFinding(plan, plan.findings[t.index], false);

    // The chain before the Limiter as the full amounts left it: it is the
    // second re-measure's when every correction still worse at half is kept
    // at its full amount.
    ChainAudio full = ctx.renders.take(7);
    remeasure();

    // Still worse at half: when halving brought the measurement back part of
    // the way, the move drives it and is taken out; when it did not, the rest
    // of the chain drives it, and the move is kept at its full amount.
    bool changed = false;
    for (auto& t : trials)
    {
        if (t.index >= plan.findings.size())
            continue;
        Finding& f = plan.findings[t.index];
        if (!isWorse(f))
            continue;
        t.half = f.after;
        changed = true;
        if (driftOf(f, t.half) < driftOf(f, t.full) - marginOf(f))
        {
            scaleFinding(plan, f, true);
            t.out = true;
            continue;
        }
        copyParams(plan.params, fullParams, f.params);
        f.applied = t.applied;
        f.did = t.did + " (kept: " + span(f) + "the measurement went from " + figure(f, f.before) + " to " + figure(f, t.full)
                + " with it and to " + figure(f, t.half)
                + " with half of it, no nearer the range, so the move is not what moved it)";
    }
    if (changed)
    {
        if (full.to == 7 && sameModules(full.params, plan.params, 0, 7))
        {
            ctx.renders.keep(std::move(full));
            detail::solverWork().reusedRenders.fetch_add(1, std::memory_order_relaxed);
        }
        remeasure();
    }

    // A correction taken out is blamed only when taking it out brought the
    // measurement back; either way its note gives the three figures.
    for (const auto& t : trials)
    {
        if (!t.out || t.index >= plan.findings.size())
            continue;
        Finding& f = plan.findings[t.index];
        const bool back = driftOf(f, f.after) <= driftOf(f, f.before) + marginOf(f);
        if (back)
            f.did = "Taken out: it moved the measurement further from the range (" + span(f) + figure(f, f.before)
                    + " before, "
                    + figure(f, t.half) + " with half of it, " + figure(f, f.after) + " without it)";
        else
            f.did = "Taken out: " + span(f) + "the measurement went from " + figure(f, f.before) + " to " + figure(f, t.half)
                    + " with half of it and to " + figure(f, f.after)
                    + " without it, still further from the range, so the rest of the chain moved it too";
    }

    bool anyBand = false;
    for (const auto& band : plan.params.rp)
        anyBand = anyBand || band.on;
    plan.params.on[0] = anyBand;
}

} // namespace lt
