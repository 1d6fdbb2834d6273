// The repair stage (ring cuts), the repair delta the EQ solver reads, and the
// stereo stage (mono bass, widths).

#include "analysis/Genres.h"
#include "analysis/LowEnd.h"
#include "analysis/Probes.h"
#include "analysis/Verdicts.h"
#include "solver/Render.h"
#include "solver/SolveStages.h"
#include "solver/Texts.h"
#include "text/Quantities.h"

#include <algorithm>
#include <cmath>

namespace lt
{

namespace
{

// The Repair band's average cut (dB) over the excerpt with only this band on.
float bandCut(const Capture& excerpt, const RpBand& band, int slot, float threshold, const std::atomic<bool>* cancel,
              ScratchBuffers& scratch)
{
    AllP q;
    q.on[0] = true;
    q.rp[slot] = band;
    q.rp[slot].thr = threshold;
    ScratchBuffers::Pair out = scratch.take();
    RenderStats stats;
    stats.audioOnly = true; // only the cut is read
    stats.cancel = cancel;
    renderCounted(q, excerpt.left.data(), excerpt.right.data(), static_cast<int>(excerpt.left.size()), excerpt.sampleRate,
           out.left, out.right, stats, 0, 1);
    scratch.give(std::move(out));
    return stats.repairAvg[slot];
}

} // namespace

float meanCorrelation(const Analysis& a, int fromBand, int toBand)
{
    double sum = 0.0;
    for (int i = fromBand; i <= toBand; ++i)
        sum += static_cast<double>(a.bandCorrelation[i]);
    return static_cast<float>(sum / (toBand - fromBand + 1));
}

//==============================================================================
void repairStage(Ctx& ctx)
{
    AllP& p = ctx.params();
    for (int b = 0; b < 6; ++b)
        p.rp[b] = rpDefault(b);

    if (ctx.fitted() && !ctx.basis().on[0])
    {
        p.on[0] = false;
        return;
    }

    const Analysis& A = *ctx.full;
    const int rings = std::clamp(static_cast<int>(A.ringCount), 0, 6);
    std::vector<Finding> findings;
    std::vector<float> target(static_cast<size_t>(rings), 0.0f); // average cut aimed at, dB; 0 = band off
    bool anyOn = false;
    for (int i = 0; i < rings; ++i)
    {
        const Resonance& ring = A.rings[i];
        RpBand& band = p.rp[i];
        const float a = ctx.settings->ringAmountOf(i);
        // A height that prints at the line stands over nothing: no cut to make.
        const bool atLine = std::round(ring.excess * 10.0f) / 10.0f <= kRingRangeHiDb;
        const float want = atLine ? 0.0f : std::max((ring.excess - 6.0f) * 0.5f, 0.0f);
        // A low, long, in-tune line may be the music's own note (the bass or
        // a drone): up to the full amount it is left for the ear to judge,
        // only a raised AMOUNT cuts it.
        const bool maybeNote = a <= 1.0f && ringMayBeNote(ring.hz, ring.presence);
        const float depth = maybeNote ? 0.0f : std::min(a * std::min(want, 4.0f), 6.0f);

        Finding f = ctx.make(Kind::ring, 0, "Ring " + formatHz(ring.hz) + " (" + noteName(ring.hz) + ")", i);
        f.hz = ring.hz;
        f.unit = "dB";
        f.measured = ring.excess;
        f.rangeLo = 0.0f;
        f.rangeHi = kRingRangeHiDb;
        f.capped = a <= 1.0f && want > 4.0f;
        f.remaining = std::max(want - depth, 0.0f);
        f.why = "Stands " + fmt1(std::abs(ring.excess)) + " dB" + " above its surroundings in "
                + juce::String(static_cast<int>(std::round(ring.presence * 100.0f))) + " %" + " of the loud parts"
                + (ring.side != 0 ? ", mostly in the side." : ".");

        band.f = ring.hz;
        band.q = std::clamp(ring.q, 1.0f, 16.0f);
        band.ms = ring.side != 0 ? 2 : 0;
        band.d = depth < 0.3f ? -0.3f : -std::round(depth * 10.0f) / 10.0f;
        band.on = depth >= 0.3f;
        if (!band.on)
        {
            f.applied = 0.0f;
            f.did = a < 0.01f ? juce::String(kLeftAlone)
                    : maybeNote && !atLine
                        ? juce::String("Left alone, as it may be a note of the music (the bass or a drone); to cut "
                                       "it anyway, raise this ring's AMOUNT past 100 %")
                        : juce::String("Too small to cut");
        }
        else
        {
            anyOn = true;
            f.applied = band.d;
            target[static_cast<size_t>(i)] = depth * 0.6f;
        }
        findings.push_back(f);
    }

    // Thresholds: with audio each band is searched on its own (only that band
    // on), so the bands are searched side by side, each a few halvings a
    // round while threads are left.
    std::vector<float> achieved(target);
    int levels = 1;
    ScratchBuffers scratch;
    auto solveBand = [&](int i) {
        RpBand& band = p.rp[i];
        const float t = target[static_cast<size_t>(i)];
        if (ctx.excerpt != nullptr)
        {
            // Cutting too much: the threshold has to rise.
            const float thr = halvings(
                -60.0f, 0.0f, 9, levels, t, [&](float x) { return bandCut(*ctx.excerpt, band, i, x, ctx.cancel, scratch); },
                [] { return false; });
            band.thr = roundTo(thr, 0.5f);
            achieved[static_cast<size_t>(i)] = bandCut(*ctx.excerpt, band, i, band.thr, ctx.cancel, scratch);
        }
        else
        {
            // Clamped before the logarithm, so no frequency reaches an integer cast as NaN or infinity.
            const float hz = std::clamp(A.rings[i].hz, 20.0f, 20000.0f);
            const int nearest
                = std::clamp(static_cast<int>(std::round(3.0f * std::log2(hz / 1000.0f))) + 17, 0, kNumBands - 1);
            band.thr = roundTo(A.bandP90[nearest] - 3.0f, 0.5f);
        }
    };
    std::vector<int> toSolve;
    for (int i = 0; i < rings; ++i)
        if (p.rp[i].on)
            toSolve.push_back(i);
    levels = halvingLevels(ctx.threads, static_cast<int>(toSolve.size()));
    runOnThreads(ctx.threads, static_cast<int>(toSolve.size()),
                 [&](int k) { solveBand(toSolve[static_cast<size_t>(k)]); });

    for (int i = 0; i < rings; ++i)
    {
        Finding& f = findings[static_cast<size_t>(i)];
        const RpBand& band = p.rp[i];
        if (band.on)
            f.did = moveText(Kind::ring, i, p) + ": about " + dbs(-achieved[static_cast<size_t>(i)]) + " on average";
        ctx.plan->findings.push_back(f);
    }
    p.on[0] = anyOn;
}

void measureRepairDelta(Ctx& ctx)
{
    std::fill(std::begin(ctx.repairDelta), std::end(ctx.repairDelta), 0.0f);
    if (ctx.excerpt == nullptr || !ctx.params().on[0])
        return;

    AllP q;
    q.on[0] = true;
    for (int b = 0; b < 6; ++b)
        q.rp[b] = ctx.params().rp[b];
    Capture cut;
    cut.sampleRate = ctx.excerpt->sampleRate;
    RenderStats stats;
    stats.audioOnly = true; // only the audio is read
    stats.cancel = ctx.cancel;
    renderCounted(q, ctx.excerpt->left.data(), ctx.excerpt->right.data(), static_cast<int>(ctx.excerpt->left.size()),
           ctx.full->sampleRate, cut.left, cut.right, stats, 0, 1);

    float before[kNumBands], after[kNumBands];
    bandLevels(*ctx.excerpt, before);
    bandLevels(cut, after);
    for (int i = 0; i < kNumBands; ++i)
        ctx.repairDelta[i] = std::min(after[i] - before[i], 0.0f);
}

//==============================================================================
void stereoStage(Ctx& ctx)
{
    AllP& p = ctx.params();
    const SolveSettings& S = *ctx.settings;
    const bool fitted = ctx.fitted();
    if (fitted && !ctx.basis().on[5])
    {
        p.on[5] = false;
        return;
    }

    p.st = StP {};
    p.st.mono = 20.0f;
    p.st.x1 = 250.0f;
    p.st.x2 = 3000.0f;
    p.st.wl = p.st.wm = p.st.wh = 100.0f;
    p.st.bal = 0.0f;

    const Analysis& A = *ctx.full;
    const float monoHz = ctx.profile->monoHz;
    // The mono filter reaches just over the highest band where the side is
    // the bass (the kick's and the bass's fundamentals with the low end's
    // energy), never for pads and reverbs above them. The reason quotes the
    // most side of those bands (the figure its line measures), at its band.
    float m = 20.0f, s = -60.0f, b = 0.0f;
    int from = 2, to = 8;
    const float edge = bassSideEdgeFor(S);
    const bool moves = movingBassBands(A, edge, from, to);
    if (moves)
    {
        m = std::min(std::max(monoHz, 1.12f * kBandHz[to]), 250.0f);
        for (int i = from; i <= to; ++i)
            if (b <= 0.0f || A.sideOverMid[i] > s)
            {
                s = A.sideOverMid[i];
                b = kBandHz[i];
            }
    }
    juce::String reason;
    if (b > 0.0f)
        reason = "Side " + fmt1(s) + " dB against the mid at " + formatHz(b)
                 + (sideCancelsInMono(s) ? ": more side than mid, so the bass cancels in mono ("
                                               + fmt1(sideMonoLossDb(s)) + " dB under its stereo level there)."
                                         : ": bass that moves between the speakers and loses "
                                               + fmt1(sideMonoLossDb(s)) + " dB in mono there.");

    const bool vinyl = S.vinylTarget || ctx.recipe(Recipe::vinylPrep);
    if (!fitted)
    {
        const bool cleaner = ctx.recipe(Recipe::cleanerLowEnd);
        if ((cleaner || ctx.recipe(Recipe::stereoClarity)) && m < monoHz)
        {
            m = monoHz;
            if (reason.isEmpty())
                reason = "For the " + juce::String(cleaner ? "cleaner low end" : "stereo clarity") + " recipe.";
        }
        if (vinyl)
        {
            const float v = std::max(monoHz, 150.0f);
            if (m < v)
            {
                reason = "Vinyl: the cutting lathe should not have to deal with stereo bass.";
                m = v;
            }
        }
    }
    else
    {
        p.st = ctx.basis().st;
    }

    if (m > 20.5f && (!fitted || m > ctx.basis().st.mono + 1.0f))
    {
        Finding f = ctx.make(Kind::stereobass, 5, "Stereo bass", 0);
        // The bands its figure is measured on, which its line names.
        f.hz = kBandHz[from];
        f.hzHi = kBandHz[to];
        f.unit = "dB";
        f.measured = movingBassSide(A, A, edge);
        f.rangeLo = -60.0f;
        f.rangeHi = edge;
        f.why = reason;
        if (fitted)
            f.why << " The rest of " << S.basisName << "'s image is kept.";
        const float a = f.amount;
        float mono = a < 0.01f ? 20.0f : (a <= 1.0f ? 20.0f + (m - 20.0f) * a : std::min(m * (1.0f + (a - 1.0f) * 0.5f), 250.0f));
        mono = std::round(mono);
        p.st.mono = mono;
        f.applied = mono;
        f.did = mono <= 20.5f ? juce::String(kLeftAlone) : moveText(Kind::stereobass, 0, p);
        ctx.plan->findings.push_back(f);
    }

    if (fitted)
    {
        p.on[5] = true;
        return;
    }

    // Widths of the mids (250 Hz to under 3 kHz) and the highs (3 to under 16 kHz).
    const bool clarity = ctx.recipe(Recipe::stereoClarity);
    struct Part
    {
        const char* name;
        int from, to;
        float w = 100.0f;
        float r = 0.0f;
        juce::String reason;
    } parts[2] = { { "Mids", 11, 21, 100.0f, 0.0f, {} }, { "Highs", 22, 28, 100.0f, 0.0f, {} } };
    float lowest = 1.0f;
    int lowestFrom = 11, lowestTo = 28;
    juce::StringArray reasons;
    for (int k = 0; k < 2; ++k)
    {
        Part& part = parts[k];
        const bool highs = k == 1;
        const float r = meanCorrelation(A, part.from, part.to);
        part.r = r;
        const juce::String name = part.name;
        if (r < 0.0f)
        {
            // What its mono sum loses against its stereo level at that
            // correlation: under kCancelsCorrelation the sides cancel; about
            // 0 they are merely unrelated, and drop as any wide part does.
            const float loss = static_cast<float>(-10.0 * std::log10(std::max(0.5 * (1.0 + r), 1e-6)));
            part.w = 85.0f;
            part.reason = r < kCancelsCorrelation
                              ? name + " are out of phase on average (correlation " + fixed(r, 2)
                                    + "): in mono they cancel, " + fmt1(loss) + " dB under their stereo level."
                              : name + " are very wide on average (correlation " + fixed(r, 2) + "): in mono they drop "
                                    + fmt1(loss) + " dB, where centred parts keep their level.";
        }
        else if ((clarity && r < 0.15f) || (highs && r < 0.3f && vinyl))
        {
            part.w = 90.0f;
            part.reason = name + " are very wide (correlation " + fixed(r, 2) + ").";
        }
        else if (highs && clarity && r >= 0.4f && !vinyl)
        {
            part.w = 110.0f;
            part.reason = "The stereo clarity recipe: the highs' correlation (" + fixed(r, 2) + ") leaves room to widen.";
        }
        if (part.reason.isNotEmpty())
        {
            reasons.add(part.reason);
            if (reasons.size() == 1 || r < lowest)
            {
                lowest = r;
                lowestFrom = part.from;
                lowestTo = part.to;
            }
        }
    }
    if (!reasons.isEmpty())
    {
        // Measured as its reason measures it: the mean correlation of the
        // part whose reason quotes the lowest.
        Finding f = ctx.make(Kind::width, 5, "Stereo width", 0);
        f.hz = kBandHz[lowestFrom];
        f.hzHi = kBandHz[lowestTo];
        f.measured = lowest;
        f.rangeLo = 0.0f;
        f.rangeHi = 1.0f;
        f.why = reasons.joinIntoString(" ");
        const float a = f.amount;
        p.st.wm = std::round(100.0f + (parts[0].w - 100.0f) * a);
        p.st.wh = std::round(100.0f + (parts[1].w - 100.0f) * a);
        f.applied = std::abs(p.st.wm - 100.0f) > std::abs(p.st.wh - 100.0f) ? p.st.wm : p.st.wh;
        juce::StringArray did;
        if (p.st.wm != 100.0f)
            did.add("mids " + juce::String(static_cast<int>(p.st.wm)) + " %");
        if (p.st.wh != 100.0f)
            did.add("highs " + juce::String(static_cast<int>(p.st.wh)) + " %");
        f.did = did.isEmpty() ? juce::String(kLeftAlone) : "Width " + did.joinIntoString(", ");
        ctx.plan->findings.push_back(f);
    }
    p.on[5] = p.st.mono > 20.5f || p.st.wm != 100.0f || p.st.wh != 100.0f;
}

} // namespace lt
