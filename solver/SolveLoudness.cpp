// The last steps of a solve: the loudness stage (limiter GAIN), the output
// measurement (before and after values of every finding) and the halving
// check for corrections that moved their measurement the wrong way.

#include "analysis/Analyse.h"
#include "analysis/Genres.h"
#include "analysis/Insight.h"
#include "analysis/LowEnd.h"
#include "analysis/Probes.h"
#include "analysis/Verdicts.h"
#include "params/ParamIo.h"
#include "solver/Gain.h"
#include "solver/Recheck.h"
#include "solver/Render.h"
#include "solver/SolveStages.h"
#include "solver/Texts.h"
#include "solver/TonePicture.h"
#include "text/Quantities.h"
#include "engine/dsp/Eq.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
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
// its final measurement for the output measurement. preLufs: in, the loudness
// before the Limiter the hint was found for (NaN when unknown); out, the
// loudness before the Limiter this search ran on.
GainResult searchGain(Ctx& ctx, bool hold, float hint, bool near, float& preLufs)
{
    const SolveSettings& S = *ctx.settings;
    const Analysis& A = *ctx.full;
    const AllP& p = ctx.params();
    const Capture* ex = ctx.excerpt;
    const int n = ex == nullptr ? 0 : static_cast<int>(std::min(ex->left.size(), ex->right.size()));
    if (n == 0 || ex->sampleRate != A.sampleRate)
    {
        preLufs = std::numeric_limits<float>::quiet_NaN();
        if (n > 0)
            detail::solverWork().searchRenders.fetch_add(2, std::memory_order_relaxed);
        return solveGain(p, ex, S, hold, A.integrated, A.truePeak, hint, ctx.cancel);
    }

    const ChainAudio& pre = ctx.renders.through(*ex, p, 7, A.sampleRate);
    // Nearly the audio the hint was found for: the gain expected to land
    // moves as the loudness before the Limiter did.
    const float wasPre = preLufs;
    preLufs = outputLoudness(pre.left.data(), pre.right.data(), n, A.sampleRate);
    const float likely = near && !std::isnan(hint) && !std::isnan(wasPre) && wasPre > -90.0f && preLufs > -90.0f
                             ? hint + (wasPre - preLufs)
                             : std::numeric_limits<float>::quiet_NaN();
    GainLanding landed;
    detail::solverWork().searchRenders.fetch_add(1, std::memory_order_relaxed);
    const GainResult r = solveGainOn(p, pre.left.data(), pre.right.data(), n, A.sampleRate,
                                     pre.truePeak, S, hold, hint, &landed, ctx.cancel, ctx.threads, near, likely);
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

float bassSideEdgeFor(const SolveSettings& settings)
{
    return bassSideEdge(kStandards[clampGenre(settings.genre)]);
}

bool bassMovesAt(const Analysis& mix, int band, float edgeDb)
{
    return band >= 2 && band <= 11 && mix.sideOverMid[band] > edgeDb && mix.bandLevel[band] > mix.bandLevel[17] - 6.0f;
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
        case Kind::stereobass: out = movingBassSide(a, mix, bassSideEdgeFor(settings)); return true;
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

bool movingBassBands(const Analysis& mix, float edgeDb, int& from, int& to)
{
    from = kNumBands;
    to = -1;
    for (int i = 2; i <= 8; ++i)
        if (bassMovesAt(mix, i, edgeDb) && lowEndBand(mix, i))
        {
            from = std::min(from, i);
            to = std::max(to, i);
        }
    if (to >= from)
        return true;
    from = 2;
    to = 8;
    return false;
}

float movingBassSide(const Analysis& a, const Analysis& mix, float edgeDb)
{
    int from = 2, to = 8;
    movingBassBands(mix, edgeDb, from, to);
    float s = -60.0f;
    for (int i = from; i <= to; ++i)
        s = std::max(s, a.sideOverMid[i]);
    return s;
}

//==============================================================================
void loudnessStage(Ctx& ctx, SolveLocals& L, bool again)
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
    float pre = L.hintKnown ? L.hintPre : noHint;
    GainResult r = searchGain(ctx, S.holdQuality && !raise, L.hintKnown ? L.hint : noHint,
                              again && L.hintKnown && !L.gain.heldBack, pre);
    if (raise && r.overAllowance)
    {
        const float was = L.clipAmount;
        L.clipAmount = L.clipBase * 1.5f;
        solveClipper(ctx, *L.pre, L.clipAmount, clipperRaisedText(was, L.clipAmount));
        r = searchGain(ctx, true, r.gain, false, pre);
    }
    // A clipper on a mix the master turns down may shave drum peaks the
    // limiter would never have had to touch. Tried once without it: where
    // the limiter alone idles and limits no hit hard, the clipper stays out;
    // where it would not, the clipper's line says what it spares the limiter.
    // The loudest part judges it, so "idle" leaves no hit reduced by as much
    // as a dB there: the whole track may hold a louder one.
    constexpr float kIdleAvg = 0.5f; // dB of average limiting on the loud parts
    constexpr float kIdleMax = 1.0f; // dB of reduction on the loudest hit
    if (p.on[6] && !S.fitted && ctx.excerpt != nullptr && std::abs(peaks - 1.0f) < 1e-3f && !r.heldBack
        && ctx.work->integrated >= S.targetLufs + 0.5f)
    {
        p.on[6] = false;
        float barePre = noHint;
        const GainResult bare = searchGain(ctx, S.holdQuality, r.gain, false, barePre);
        const float down = ctx.work->integrated - bare.landedLufs;
        const bool idle = !bare.heldBack && !bare.overAllowance && bare.limitAvg < kIdleAvg
                          && bare.limitMax < kIdleMax && down >= 0.5f;
        if (idle)
        {
            r = bare;
            pre = barePre;
            L.clipAmount = 0.0f;
        }
        else
            p.on[6] = true;
        for (Finding& f : plan.findings)
            if (f.kind == Kind::peaks)
            {
                if (idle)
                {
                    f.applied = 0.0f;
                    f.did = kClipperIdle;
                    f.why = "The mix is louder than the " + fmt1(S.targetLufs) + " LUFS target and the master "
                            + "turns it down: on the loudest part the limiter alone takes only " + fmt1(bare.limitAvg)
                            + " dB on average (" + fmt1(bare.limitMax)
                            + " dB at most). Shaving drum peaks here would take off what the limiter does not have "
                              "to, so the clipper stays out.";
                }
                else
                    f.why = juce::String("The master turns this mix down, yet its loudest hits still come in over ")
                            + "the ceiling: on the loudest part the limiter alone would take up to "
                            + fmt1(bare.limitMax) + " dB off them (" + fmt1(bare.limitAvg)
                            + " dB on average); shaving the loudest drum peaks first leaves it " + fmt1(r.limitMax)
                            + " dB at most. " + ctx.styleWhy();
            }
    }
    L.gain = r;
    L.hint = r.gain;
    L.hintPre = pre;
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
    // Over the excerpt's own loud parts, as its analysis before the chain.
    L.after = analyse(L.out, false, [&ctx](float) { return !ctx.stopped(); }, 0, &ex);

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
    for (auto& f : ctx.plan->findings)
    {
        float before = 0.0f, after = 0.0f;
        // Both figures are the excerpt's, a part of the track when it is shorter.
        bool ofPart = ctx.excerptIsPart;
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
            {
                // Measured as it was found, by the ring detection, on the
                // loudest part before and after the chain: one measurement
                // decides the cut, its line's status and its figures. A ring
                // the loudest part does not show keeps the whole mix's
                // figure; one the chain took under the detection's line
                // measures 0 (no ring), as the master's check says it.
                const float mixRing = ringExcessNear(B, f.hz);
                before = mixRing >= 0.0f ? mixRing : f.measured;
                ofPart = ofPart && mixRing >= 0.0f;
                after = std::max(ringExcessNear(A, f.hz), 0.0f);
                break;
            }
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
        f.loudestPart = ofPart;
    }
}

//==============================================================================
namespace
{
// The plan's parameters without the EQ's tonal moves and low-pass of its
// findings (the indices of those findings added to moves).
AllP withoutEqMoves(const Plan& plan, std::vector<size_t>& moves)
{
    AllP q = plan.params;
    q.on[8] = false;
    for (size_t i = 0; i < plan.findings.size(); ++i)
    {
        const Finding& f = plan.findings[i];
        if (f.dropped || f.mod != 1)
            continue;
        if (toneRowOf(f.kind) != nullptr && std::abs(f.applied) >= 0.05f)
        {
            rowGainOf(q.eq, f.kind) = 0.0f;
            moves.push_back(i);
        }
        else if (f.kind == Kind::air && q.eq.lp_on)
        {
            q.eq.lp_on = false;
            moves.push_back(i);
        }
    }
    return q;
}

// How long a stretch of the loudest part the credit and the moves are
// measured on, s.
constexpr double kStretchSeconds = 10.0;

// The middle of the loudest part, up to kStretchSeconds long.
Capture stretchOf(const Capture& ex)
{
    const size_t len = std::min(ex.left.size(), ex.right.size());
    const auto want = static_cast<size_t>(kStretchSeconds * ex.sampleRate);
    const size_t from = len > want ? (len - want) / 2 : 0;
    const size_t n = std::min(len - from, want);
    Capture c;
    c.sampleRate = ex.sampleRate;
    const auto at = static_cast<std::ptrdiff_t>(from), to = static_cast<std::ptrdiff_t>(from + n);
    c.left.assign(ex.left.begin() + at, ex.left.begin() + to);
    c.right.assign(ex.right.begin() + at, ex.right.begin() + to);
    return c;
}

// A render for the tonal balance alone: no meters, the Limiter in its fast
// mode (its true-peak stage changes no balance a third of an octave wide).
RenderStats audioOnly(const Ctx& ctx, int threads)
{
    RenderStats stats;
    stats.audioOnly = true;
    stats.skipTruePeak = true;
    stats.limiterBaseLatencyOnly = true;
    stats.cancel = ctx.cancel;
    stats.threads = threads;
    return stats;
}

// One module's output on the stretch (left and right), read as a capture
// for a while without a copy: its samples are lent to it and handed back.
class LentTap
{
public:
    LentTap(std::vector<float> (&tap)[2], double sampleRate) : tap_(tap)
    {
        audio.sampleRate = sampleRate;
        audio.left.swap(tap_[0]);
        audio.right.swap(tap_[1]);
    }
    ~LentTap()
    {
        audio.left.swap(tap_[0]);
        audio.right.swap(tap_[1]);
    }
    LentTap(const LentTap&) = delete;
    LentTap& operator=(const LentTap&) = delete;

    Capture audio;

private:
    std::vector<float> (&tap_)[2];
};

void letGoOfCreditTaps(SolveLocals& L)
{
    L.creditLevelsKnown = false;
    for (auto& tap : L.creditTaps)
        for (auto& channel : tap)
            std::vector<float>().swap(channel);
}
} // namespace

void letGoOfMeasures(SolveLocals& L)
{
    std::vector<float>().swap(L.out.left);
    std::vector<float>().swap(L.out.right);
    letGoOfCreditTaps(L);
}

void measureCredit(Ctx& ctx, SolveLocals& L)
{
    // The outputs the last measure kept are let go before this one's are
    // rendered (the output beside it is the other task's).
    letGoOfCreditTaps(L);
    if (ctx.excerpt == nullptr || ctx.stopped())
        return;
    Capture cur = stretchOf(*ctx.excerpt);
    const int n = static_cast<int>(cur.left.size());
    const double sr = ctx.full->sampleRate;

    // Each module's output in one render of the chain (a pipeline on the
    // solve's threads), the same samples as each module run alone on the one
    // before's output, and the band levels before and after each.
    AllP q = ctx.params();
    q.on[8] = false;
    ToneCredit credit;
    credit.valid = true;
    float before[kNumBands];
    bandLevels(cur, before);
    std::vector<float> taps[kNumModules][2];
    {
        RenderStats stats = audioOnly(ctx, ctx.threads);
        stats.taps = &taps;
        std::vector<float> outL, outR;
        renderCounted(q, cur.left.data(), cur.right.data(), n, sr, outL, outR, stats, 0, kNumModules - 1);
        if (stats.cancelled || ctx.stopped())
            return;
    }
    int running[kNumModules] = {}, count = 0;
    for (int m = 0; m < kNumModules - 1; ++m)
        if (q.on[m])
            running[count++] = m;
    float levels[kNumModules][kNumBands];
    float crests[kNumModules] = {};
    runOnThreads(ctx.threads, count, [&](int k) {
        const int m = running[k];
        const LentTap out(taps[m], cur.sampleRate);
        bandLevels(out.audio, levels[m]);
        crests[m] = crestOf(out.audio.left, out.audio.right);
    });
    float crest = crestOf(cur.left, cur.right);
    for (int k = 0; k < count; ++k)
    {
        const int m = running[k];
        for (int i = 0; i < kNumBands; ++i)
            credit.band[m][i] = levels[m][i] - before[i];
        std::copy(levels[m], levels[m] + kNumBands, before);
        credit.crestIn[m] = crest;
        credit.crestOut[m] = crest = crests[m];
    }
    ctx.plan->credit = credit;
    for (int m = 0; m < kNumModules; ++m)
        for (int c = 0; c < 2; ++c)
            L.creditTaps[m][c].swap(taps[m][c]);
    L.creditParams = q;
    std::copy(before, before + kNumBands, L.creditLevels);
    L.creditLevelsKnown = true;
}

void renderWithout(Ctx& ctx, SolveLocals& L)
{
    if (ctx.excerpt == nullptr)
        return;
    // What every module does to the balance, and the band levels the chain
    // puts out on the stretch it is measured on; beside it (neither needs
    // the other), the EQ's tonal rows and low-pass taken out, everything
    // else as solved, at the same GAIN, on the same stretch.
    std::vector<size_t> eqMoves;
    const AllP q = withoutEqMoves(*ctx.plan, eqMoves);
    AllP now = ctx.params();
    now.on[8] = false;
    const bool credit = !L.creditLevelsKnown || !sameModules(now, L.creditParams, 0, 8);
    const bool anyMove = !eqMoves.empty() && q.on[1];
    const bool bare = anyMove && !(L.bareKnown && sameModules(q, L.bareParams, 0, 8));
    runOnThreads(credit && bare ? ctx.threads : 1, 2, [&](int task) {
        if (task == 0)
        {
            if (credit)
                measureCredit(ctx, L);
            return;
        }
        if (!bare || ctx.stopped())
            return;
        const Capture stretch = stretchOf(*ctx.excerpt);
        L.bare = Capture {};
        L.bare.sampleRate = stretch.sampleRate;
        RenderStats stats = audioOnly(ctx, ctx.threads);
        renderCounted(q, stretch.left.data(), stretch.right.data(), static_cast<int>(stretch.left.size()),
                      ctx.full->sampleRate, L.bare.left, L.bare.right, stats, 0, 8);
        L.bareKnown = !stats.cancelled && !ctx.stopped();
        L.bareParams = q;
    });
}

FigureSet stretchFigures(const Capture& audio, const Analysis& mix)
{
    // Every frame of a stretch of the loudest part is a loud one, and the
    // kick band is the mix's, whatever a chain did to the kick's pitch.
    Analysis a;
    a.valid = true;
    a.sampleRate = audio.sampleRate;
    a.kickValid = mix.kickValid;
    a.kickHz = mix.kickHz;
    return figuresOf(measureInsight(audio, a, {}, 1));
}

bool kickFigureOf(const Capture& audio, const Analysis& mix, float& out)
{
    const FigureSet f = stretchFigures(audio, mix);
    if (!f.known[InsightMetric::kickOverBass])
        return false;
    out = f.value[InsightMetric::kickOverBass];
    return true;
}

void measureFigureCredit(Ctx& ctx, SolveLocals& L)
{
    ToneCredit& credit = ctx.plan->credit;
    credit.kickKnown = false;
    std::fill(std::begin(credit.kickOffKnown), std::end(credit.kickOffKnown), false);
    credit.figuresKnown = false;
    std::fill(std::begin(credit.figOffKnown), std::end(credit.figOffKnown), false);
    if (ctx.excerpt == nullptr || !L.creditLevelsKnown || !credit.valid || ctx.stopped())
        return;
    const AllP& q = L.creditParams;
    int running[kNumModules] = {}, count = 0;
    for (int m = 0; m < kNumModules - 1; ++m)
        if (q.on[m] && !L.creditTaps[m][0].empty())
            running[count++] = m;
    if (count == 0)
        return;
    const Capture cur = stretchOf(*ctx.excerpt);

    // The mix's figures and the chain's, side by side (each module's output
    // read by one task at a time).
    FigureSet figures[2];
    runOnThreads(ctx.threads, 2, [&](int k) {
        if (k == 0)
        {
            figures[0] = stretchFigures(cur, *ctx.full);
            return;
        }
        const LentTap chain(L.creditTaps[running[count - 1]], cur.sampleRate);
        figures[1] = stretchFigures(chain.audio, *ctx.full);
    });
    if (ctx.stopped())
        return;
    credit.figuresKnown = true;
    credit.figMix = figures[0];
    credit.figWith = figures[1];
    constexpr int kick = InsightMetric::kickOverBass;
    credit.kickKnown = figures[0].known[kick] && figures[1].known[kick];
    credit.kickMix = credit.kickKnown ? figures[0].value[kick] : 0.0f;
    credit.kickWith = credit.kickKnown ? figures[1].value[kick] : 0.0f;
    // Judged as the figures are printed, to a tenth of a dB: each module is
    // switched off only where the chain moves a figure judged on a stretch
    // (the kick's) by its step either way.
    const auto tenths = [](float x) { return std::round(x * 10.0f) / 10.0f; };
    bool moved = credit.kickKnown && tenths(credit.kickMix) - tenths(credit.kickWith) >= kEarnStepDb - 1e-3f;
    for (int i = 0; i < kNumFigures && !moved; ++i)
    {
        const FigureRule rule = figureRule(i, *ctx.settings);
        moved = rule.judgedOnStretch && figures[0].known[i] && figures[1].known[i]
                && std::abs(rule.shown(figures[1].value[i]) - rule.shown(figures[0].value[i])) >= rule.step - 1e-3f;
    }
    if (!moved)
        return;

    // Each module off in turn: the chain carried on from the output of the
    // module before it (the stretch itself before the first), at the same
    // GAIN; the last one off is the output of the one before it.
    FigureSet off[kNumModules];
    bool offOk[kNumModules] = {};
    runOnThreads(ctx.threads, count, [&](int k) {
        if (ctx.stopped())
            return;
        const int m = running[k];
        std::optional<LentTap> before;
        if (k > 0)
            before.emplace(L.creditTaps[running[k - 1]], cur.sampleRate);
        const Capture& in = k == 0 ? cur : before->audio;
        if (k == count - 1)
        {
            off[m] = stretchFigures(in, *ctx.full);
            offOk[m] = true;
            return;
        }
        RenderStats stats = audioOnly(ctx, 1);
        Capture out;
        out.sampleRate = in.sampleRate;
        renderCounted(q, in.left.data(), in.right.data(), static_cast<int>(in.left.size()), ctx.full->sampleRate,
                      out.left, out.right, stats, m + 1, kNumModules - 1);
        offOk[m] = !stats.cancelled;
        if (offOk[m])
            off[m] = stretchFigures(out, *ctx.full);
    });
    if (ctx.stopped())
        return;
    for (int k = 0; k < count; ++k)
    {
        const int m = running[k];
        credit.figOffKnown[m] = offOk[m];
        credit.figOff[m] = off[m];
        credit.kickOffKnown[m] = credit.kickKnown && offOk[m] && off[m].known[kick];
        credit.kickOff[m] = credit.kickOffKnown[m] ? off[m].value[kick] : 0.0f;
    }
}

void measureWithout(Ctx& ctx, SolveLocals& L, std::vector<float>& without)
{
    if (ctx.excerpt == nullptr || L.out.left.empty())
        return;
    const SolveSettings& S = *ctx.settings;
    const Analysis& A0 = *ctx.full;
    const Plan& plan = *ctx.plan;

    std::vector<size_t> eqMoves;
    const AllP q = withoutEqMoves(plan, eqMoves);
    const bool anyMove = !eqMoves.empty() && q.on[1];
    renderWithout(ctx, L);
    if (!anyMove || !L.creditLevelsKnown || !L.bareKnown || ctx.stopped())
        return;
    const Capture& bare = L.bare;
    float bareLevel[kNumBands], change[kNumBands];
    bandLevels(bare, bareLevel);
    for (int i = 0; i < kNumBands; ++i)
        change[i] = bareLevel[i] - L.creditLevels[i];
    // Each move's figure without it: without them all, plus what the other
    // EQ moves taken out with it do to its figure (from the EQ's response).
    for (size_t i : eqMoves)
    {
        const Finding& f = plan.findings[i];
        float w[kNumBands] = {};
        if (f.kind == Kind::air)
            w[29] = 1.0f;
        else
        {
            const int b = toneSpot(*toneRowOf(f.kind), S, A0, ctx.repairDelta).band;
            w[std::max(b - 1, 0)] += 0.25f;
            w[b] += 0.5f;
            w[std::min(b + 1, kNumBands - 1)] += 0.25f;
        }
        float x = f.after + levelledChange(w, change);
        for (size_t j : eqMoves)
        {
            if (j == i)
                continue;
            const Finding& g = plan.findings[j];
            float r[kNumBands];
            if (g.kind == Kind::air)
            {
                EqP lp;
                lp.lp_on = true;
                lp.lp_f = plan.params.eq.lp_f;
                lp.lp_sl = plan.params.eq.lp_sl;
                for (int n = 0; n < kNumBands; ++n)
                    r[n] = static_cast<float>(dsp::Eq::responseDb(lp, static_cast<double>(kBandHz[n]), 48000.0, 0));
            }
            else
                rowResponse(plan.params.eq, g.kind, r);
            x += levelledChange(w, r);
        }
        without[i] = x;
    }
}

//==============================================================================
namespace
{
// The kinds whose moves are judged by their figure.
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
    return figureText(f, x);
}

float tenth(float x)
{
    return std::round(x * 10.0f) / 10.0f;
}

// A ring's excess and the moving bass's side are only ever too much: under
// their range is as good as in it.
bool onlyTooMuch(const Finding& f)
{
    return f.kind == Kind::ring || f.kind == Kind::stereobass;
}

float rangeDistance(const Finding& f, float x)
{
    return x > f.rangeHi ? x - f.rangeHi : (x < f.rangeLo && !onlyTooMuch(f) ? f.rangeLo - x : 0.0f);
}

// Which side of its range a figure lies: +1 above, -1 below, 0 inside.
int sideOf(const Finding& f, float x)
{
    return x > f.rangeHi ? 1 : (x < f.rangeLo && !onlyTooMuch(f) ? -1 : 0);
}

// A move of a finding that plays and that its figure asked for: the whole
// mix's figure lies outside its range (a move a recipe asks for is not
// judged by a figure).
bool judgedMove(const Finding& f, const AllP& p)
{
    if (!f.hasBefore || !f.hasAfter || f.dropped || !judged(f.kind) || f.mod < 0 || f.mod >= kNumModules
        || !p.on[f.mod] || sideOf(f, f.measured) == 0)
        return false;
    switch (f.kind)
    {
        case Kind::air: return p.eq.lp_on;
        case Kind::ring: return p.rp[std::clamp(f.slot, 0, 5)].on;
        case Kind::stereobass: return p.st.mono > 20.5f;
        default: return std::abs(f.applied) >= 0.05f;
    }
}

juce::String withAndWithout(const Finding& f, float with, float without)
{
    return "(" + span(f) + figure(f, with) + " with it, " + figure(f, without) + " without it)";
}

// What held a move back already, as its text says it ("more would push the
// sub further above its typical range"); empty when nothing did.
juce::String heldBackFor(const juce::String& did)
{
    const juce::String mark = "(held there: ";
    return did.contains(mark) ? did.fromFirstOccurrenceOf(mark, false, false).upToLastOccurrenceOf(")", false, false)
                              : juce::String();
}

// A ring the loudest part does not show, as the whole mix shows it: a ring of
// the mix or a held note of the music, decided as the REPAIR decides it (low,
// long and in tune is likely a note), said with the reason. Empty when the
// whole mix shows no ring there either.
juce::String ringOrNote(const Analysis* full, float hz)
{
    const Resonance* ring = nullptr;
    for (int k = 0; full != nullptr && hz > 0.0f && k < std::clamp(full->ringCount, 0, Analysis::kMaxRings); ++k)
        if (full->rings[k].hz > 0.0f && std::abs(std::log2(full->rings[k].hz / hz)) <= 1.0f / 6.0f)
        {
            ring = &full->rings[k];
            break;
        }
    if (ring == nullptr)
        return {};
    const juce::String share = wholeText(ring->presence * 100.0f) + " % of the loud parts";
    if (ringMayBeNote(ring->hz, ring->presence))
        return ". Low, in tune (" + noteName(ring->hz) + ") and there in " + share
               + ", it is a held note of the music (the bass or a drone) rather than a ring: it is left to the mix, "
                 "to be cut there only if it sticks out";
    const double semis = 12.0 * std::log2(static_cast<double>(ring->hz) / 440.0);
    const float cents = static_cast<float>(std::round(std::abs(semis - std::round(semis)) * 100.0));
    const juce::String why = ring->hz >= 500.0f ? juce::String("it stands above 500 Hz, over the notes the bass and "
                                                               "drones hold")
                             : ring->presence < 0.5f ? "it is there in under half of the loud parts"
                                                     : "it is " + wholeText(cents) + " cents off the nearest note ("
                                                           + noteName(ring->hz) + ")";
    return ". It is a ring of the mix, not a held note (" + why + "): it stands in " + share
           + " of the whole mix, only the loudest part does not show it, so it is left to the mix to notch";
}

// Why a move that did not earn its place is taken out, in words; did is its
// text as it stood, full the whole mix's analysis.
juce::String takenOutText(const Finding& f, float with, float without, const juce::String& did,
                          const Analysis* full)
{
    const float dw = rangeDistance(f, with), d0 = rangeDistance(f, without);
    const juce::String figures = withAndWithout(f, with, without);
    const juce::String held = heldBackFor(did);
    const juce::String after = held.isEmpty() ? juce::String() : "; it was held back already: " + held;
    const juce::String name = figureName(f);
    if (f.kind == Kind::ring && with <= 0.0f && without <= 0.0f)
    {
        const juce::String which = ringOrNote(full, f.hz);
        return "Taken out: on the loudest part, where the move was judged, no ring stands with it or without it, so "
               "nothing shows the cut helps"
               + (which.isNotEmpty() ? which : juce::String("; it is left to the mix")) + after;
    }
    if (d0 <= 0.0f)
        return "Taken out: without it " + name + " already sits inside the range " + figures + after;
    if (dw > d0)
        return "Taken out: it moved " + name + " further from the range " + figures + after;
    // A move that printed no change at all did not move it: "only 0.0 dB" is no amount.
    if (d0 - dw < 0.05f)
        return "Taken out: it did not move " + name + " toward the range " + figures + ", so it is left to the mix"
               + after;
    return "Taken out: it moved " + name + " only " + fmt1(d0 - dw) + " dB toward the range " + figures
           + ", less than the " + fmt1(kEarnStepDb) + " dB a listener hears, so it is left to the mix" + after;
}
// A ring the loudest part shows neither before the chain nor after it: there
// no ring stands with its cut or without it, so the cut's own figure cannot
// show it helps (the whole mix's height is another span's figure). One the
// chain makes show after it has no figure without the cut of its own.
bool ringUnseen(const Ctx& ctx, const Finding& f)
{
    return f.kind == Kind::ring && f.hz > 0.0f && !(f.after > 0.0f) && ctx.work != nullptr
           && ringExcessNear(*ctx.work, f.hz) < 0.0f;
}
} // namespace

bool earnsItsPlace(const Finding& f, float with, float without)
{
    const float d0 = rangeDistance(f, without);
    if (!(d0 > 0.0f))
        return false;
    return d0 - rangeDistance(f, with) >= std::min(kEarnStepDb, d0) - 1e-3f;
}

void halvingCheck(Ctx& ctx, const std::function<void()>& remeasure,
                  const std::function<void(std::vector<float>&)>& measureWithout)
{
    Plan& plan = *ctx.plan;
    std::vector<size_t> moves;
    for (size_t i = 0; i < plan.findings.size(); ++i)
        if (judgedMove(plan.findings[i], plan.params))
            moves.push_back(i);

    if (!moves.empty())
    {
        // Each move's figure without it, the rest of the chain as solved: a
        // ring's and the moving bass's are the excerpt's own (nothing else in
        // the chain moves them); the EQ's are measured.
        std::vector<float> without(plan.findings.size(), std::numeric_limits<float>::quiet_NaN());
        if (measureWithout)
            measureWithout(without);
        struct Trial
        {
            size_t index;
            float with;    // the figure with the full move
            float without; // and without it
            bool halved = false;
        };
        std::vector<Trial> trials;
        bool changed = false;
        for (size_t i : moves)
        {
            Finding& f = plan.findings[i];
            // Judged as the figures are printed, to a tenth of a dB.
            const float wo = tenth(!std::isnan(without[i]) ? without[i] : ringUnseen(ctx, f) ? 0.0f : f.before);
            Trial t { i, tenth(f.after), wo };
            f.without = wo;
            f.hasWithout = true;
            if (earnsItsPlace(f, t.with, wo))
                continue;
            // Past the range on the other side: half of it may land inside.
            // A low-pass has no half.
            const bool past = sideOf(f, t.with) != 0 && sideOf(f, t.with) != sideOf(f, wo);
            if (past && f.kind != Kind::air)
            {
                scaleFinding(plan, f, false);
                t.halved = true;
            }
            else
            {
                const juce::String did = f.did;
                scaleFinding(plan, f, true);
                f.did = takenOutText(f, t.with, wo, did, ctx.full);
            }
            trials.push_back(t);
            changed = true;
        }
        // The moves the first pass halved or took out.
        std::vector<bool> tried(plan.findings.size(), false);
        for (const auto& t : trials)
            tried[t.index] = true;
        std::vector<size_t> held; // rows held lower once a move beside them went
        // Measures the plan again; a kept move's figure without it moves as
        // its figure with it did, when a move was taken out beside it.
        const auto remeasureKeeping = [&] {
            std::vector<float> before(plan.findings.size(), 0.0f);
            for (size_t i : moves)
                before[i] = plan.findings[i].after;
            remeasure();
            for (size_t i : moves)
            {
                Finding& f = plan.findings[i];
                const bool reheld = std::find(held.begin(), held.end(), i) != held.end();
                // (A ring's and the moving bass's figure without it is the
                // excerpt's own: nothing else moves it.)
                if (!tried[i] && !reheld && !f.dropped && f.hasWithout && f.hasAfter && !std::isnan(without[i]))
                    f.without = tenth(f.without + f.after - before[i]);
            }
        };
        if (changed)
        {
            held = holdEqRowsAgain(ctx);
            remeasureKeeping();
            // A halved move earns its place at half or goes; either way the
            // plan is measured once more.
            bool again = false;
            for (const auto& t : trials)
            {
                if (!t.halved || t.index >= plan.findings.size())
                    continue;
                Finding& f = plan.findings[t.index];
                if (earnsItsPlace(f, tenth(f.after), t.without))
                    continue;
                const float half = tenth(f.after);
                const float dh = rangeDistance(f, half), d0 = rangeDistance(f, t.without);
                scaleFinding(plan, f, true);
                f.did = "Taken out: the full amount pushed " + figureName(f) + " past the range, and half of it "
                        + (dh > d0            ? juce::String("still moved it further from the range")
                           : d0 - dh < 0.05f ? juce::String("did not move it toward the range")
                                             : "moved it only " + fmt1(d0 - dh) + " dB toward the range")
                        + " (" + span(f) + figure(f, t.with) + " with it, " + figure(f, half) + " with half of it, "
                        + figure(f, t.without) + " without it)";
                again = true;
            }
            // A move kept, or a row held lower once a move beside it went, is
            // judged again on the plan as it now stands, against its figure
            // without it (each move is taken out at most once). A move taken
            // out moves the figures of those beside it, so the rows are held
            // again, the plan measured again and the moves still kept judged
            // once more, until each earns its place on the plan as it plays.
            const auto judgeKept = [&] {
                bool out = false;
                for (size_t i : moves)
                {
                    Finding& f = plan.findings[i];
                    if (tried[i] || f.dropped || !f.hasWithout || !f.hasAfter
                        || earnsItsPlace(f, tenth(f.after), f.without))
                        continue;
                    const juce::String did = f.did;
                    const float with = tenth(f.after);
                    scaleFinding(plan, f, true);
                    f.did = takenOutText(f, with, f.without, did, ctx.full);
                    out = true;
                }
                return out;
            };
            again = judgeKept() || again;
            while (again)
            {
                for (size_t i : holdEqRowsAgain(ctx))
                    if (std::find(held.begin(), held.end(), i) == held.end())
                        held.push_back(i);
                remeasureKeeping();
                again = judgeKept();
            }
        }
    }

    bool anyBand = false;
    for (const auto& band : plan.params.rp)
        anyBand = anyBand || band.on;
    plan.params.on[0] = anyBand;
}

void keptMovesSayWhy(Plan& plan, const std::vector<float>& afterJudged)
{
    for (size_t i = 0; i < plan.findings.size(); ++i)
    {
        Finding& f = plan.findings[i];
        if (!f.hasWithout || !judgedMove(f, plan.params))
            continue;
        // A module left out since the moves were judged moved their figures:
        // a move's figure without it moves as its figure with it did (a
        // ring's and the moving bass's are the excerpt's own, which nothing
        // else in the chain moves).
        if (i < afterJudged.size() && f.kind != Kind::ring && f.kind != Kind::stereobass)
            f.without = tenth(f.without + f.after - afterJudged[i]);
        // A move kept whose figure still ends no nearer its range than the
        // mix's says what it did: the figure without it.
        if (earnsItsPlace(f, tenth(f.after), tenth(f.before)) || !earnsItsPlace(f, tenth(f.after), f.without))
            continue;
        f.did += " (kept: without it, the master's other moves would pull " + figureName(f)
                 + " further from the range; "
                 + juce::String(figuresOfLoudestPart(f) ? "on the loudest part, where the move was judged, "
                                                        : "over the whole track, ")
                 + "it reads " + figure(f, f.after) + " with it, " + figure(f, f.without) + " without it)";
    }
}

} // namespace lt
