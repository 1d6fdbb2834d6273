// Every module earns its place on every figure. Once the plan is measured, a
// module the solve set (the Repair, the EQ, the Sculptor the assistant set
// itself, the Multiband, the Saturation, the Stereo and the Clipper) is
// judged on every figure a line of the guide can quote: the tonal picture, by
// the level the module moved each band on the loudest part (the tonal
// credit), and the figures heard over time (the kick against the bass, the
// booming notes, the mud, the spikes, the lead, the side, the peaks), by the
// loudest part played with and without it (the figure credit). A module whose
// work pushes a figure the smallest audible step or more further from its
// range, or across it, is turned down (its moves halved), or taken out where
// half of it would still push it that far; a style move with no half is
// left out at once. The plan is then measured once more.
// Each move says what it did to which figure, with the figures measured. The
// Limiter is no module to turn down: what its GAIN costs is the price of the
// target, which the guide names.

#include "solver/SolveStages.h"

#include "analysis/Genres.h"
#include "solver/Texts.h"
#include "solver/TonePicture.h"
#include "text/Quantities.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lt
{

FigureRule figureRule(int figure, const SolveSettings& settings)
{
    FigureRule r;
    if (figure < 0 || figure > InsightMetric::lowHitOverHeld)
        return r;
    const InsightStd& st = kInsightStd[clampGenre(settings.genre)][figure];
    r.lo = st.p10;
    r.hi = st.p90;
    switch (figure)
    {
        case InsightMetric::mud:
            r = { 1, r.lo, r.hi, 0.5f, 250.0f, 500.0f, "the held low mids at 250-500 Hz" };
            break;
        case InsightMetric::bassBoom:
            r = { 1, r.lo, r.hi, 0.5f, 40.0f, 250.0f, "the loudest bass notes against the typical one" };
            break;
        case InsightMetric::kickOverBass:
            r = { -1, r.lo, r.hi, 0.5f, 40.0f, 125.0f, "the kick's hits against the held bass", true };
            break;
        case InsightMetric::leadOverRest:
            r = { -1, r.lo, r.hi, 0.5f, 500.0f, 5000.0f, "the lead against the rest of its band" };
            break;
        case InsightMetric::presenceLoud:
            r = { 1, r.lo, r.hi, 0.5f, 2000.0f, 5000.0f, "2-5 kHz at its loudest moments" };
            break;
        case InsightMetric::spikeMid:
            r = { 1, r.lo, r.hi, 0.5f, 2000.0f, 5000.0f, "the sharp hits at 2-5 kHz" };
            break;
        case InsightMetric::spikeHigh:
            r = { 1, r.lo, r.hi, 0.5f, 6300.0f, 12500.0f, "the sharp hats and esses at 6-12 kHz" };
            break;
        case InsightMetric::sideOverCentre:
            r = { 1, r.lo, r.hi, 0.5f, 300.0f, 3000.0f, "the held side against the held centre" };
            break;
        case InsightMetric::correlationLow:
            r = { -1, r.lo, r.hi, 0.05f, 0.0f, 0.0f, "the lowest correlation of the loud parts" };
            break;
        case InsightMetric::peakOverLevel:
            r = { -1, r.lo, r.hi, 0.5f, 0.0f, 0.0f, "the peaks over the average level" };
            break;
        default: r = {}; break; // a figure of the whole track's course, not of a stretch
    }
    return r;
}

namespace
{
// One figure of the picture a module is judged on.
struct Judged
{
    ToneFigure figure;     // its range, its value on the whole mix and, for a tonal one, its bands
    int insight = -1;      // the figure of the FigureSet; -1 a tonal figure (band credit)
    float loHz = 0.0f;     // the band it is heard in; 0 the whole spectrum
    float hiHz = 0.0f;
    float step = 0.5f;     // the smallest step of it a listener hears
    juce::String unit = "dB";
};

float shownAs(float x, float step)
{
    const float scale = step < 0.1f ? 100.0f : 10.0f;
    return std::round(x * scale) / scale;
}

// The band of a tonal figure: where its weights lie.
void bandOf(const ToneFigure& f, float& lo, float& hi)
{
    lo = 0.0f;
    hi = 0.0f;
    for (int i = 0; i < kNumBands; ++i)
        if (f.w[i] != 0.0f)
        {
            lo = lo > 0.0f ? lo : kBandHz[i] / 1.12f;
            hi = kBandHz[i] * 1.12f;
        }
}

std::vector<Judged> judgedPicture(const Ctx& ctx, const std::vector<ToneFigure>& tone)
{
    std::vector<Judged> out;
    for (const ToneFigure& f : tone)
    {
        Judged j;
        j.figure = f;
        bandOf(f, j.loHz, j.hiHz);
        out.push_back(j);
    }
    const ToneCredit& c = ctx.plan->credit;
    if (!c.figuresKnown)
        return out;
    const SolveSettings& S = *ctx.settings;
    for (int i = 0; i < kNumFigures; ++i)
    {
        const FigureRule rule = figureRule(i, S);
        if (!rule.judgedOnStretch || !c.figMix.known[i] || !c.figWith.known[i])
            continue;
        Judged j;
        j.insight = i;
        j.figure.name = rule.name;
        // The whole mix's figure where the assistant measured it, else the
        // loudest part's own.
        j.figure.value = S.mixFigures.known[i] ? S.mixFigures.value[i] : c.figMix.value[i];
        j.figure.lo = rule.side > 0 ? -std::numeric_limits<float>::infinity() : rule.lo;
        j.figure.hi = rule.side > 0 ? rule.hi : std::numeric_limits<float>::infinity();
        j.loHz = rule.loHz;
        j.hiHz = rule.hiHz;
        j.step = rule.step;
        j.unit = rule.step < 0.1f ? juce::String() : juce::String("dB");
        out.push_back(j);
    }
    return out;
}

// What module m does to a figure, and the figure without it (the rest of the
// chain as it plays); false where it was not measured.
bool effectOf(const Ctx& ctx, const Judged& j, int m, float& without, float& effect)
{
    const ToneCredit& c = ctx.plan->credit;
    if (j.insight < 0)
    {
        effect = levelledChange(j.figure.w, c.band[m]);
        without = j.figure.value;
        for (int k = 0; k < kNumModules; ++k)
            if (k != m)
                without += levelledChange(j.figure.w, c.band[k]);
        return true;
    }
    const int i = j.insight;
    if (!c.figOffKnown[m] || !c.figOff[m].known[i])
        return false;
    effect = c.figWith.value[i] - c.figOff[m].value[i];
    without = j.figure.value + c.figOff[m].value[i] - c.figMix.value[i];
    return true;
}

// The modules the solve judges here, and where they play.
bool judgedModule(const Ctx& ctx, int m)
{
    const AllP& p = ctx.plan->params;
    if (!p.on[m])
        return false;
    switch (m)
    {
        case 0:
        case 1:
        case 3:
        case 4:
        case 5:
        case 6: return true;
        case 2: return ctx.settings->sculptorMine > 0;
        default: return false; // the Limiter's GAIN is the target's; the Dither is not rendered
    }
}

// One push a module makes, the worst of its figures.
struct Push
{
    int module = -1;
    const Judged* figure = nullptr;
    float push = 0.0f;   // how much further from its range, as shown
    float effect = 0.0f; // the module's change of the figure
    float without = 0.0f;
};

std::vector<Push> pushesOf(const Ctx& ctx, const std::vector<Judged>& picture)
{
    std::vector<Push> out;
    for (int m = 0; m < kNumModules; ++m)
    {
        if (!judgedModule(ctx, m))
            continue;
        Push worst;
        for (const Judged& j : picture)
        {
            // The EQ's rows are held against the tonal picture as they are
            // solved (by their response); here the EQ answers for the
            // figures heard over time.
            if (m == 1 && j.insight < 0)
                continue;
            float without = 0.0f, effect = 0.0f;
            if (!effectOf(ctx, j, m, without, effect))
                continue;
            ToneFigure f = j.figure;
            f.value = without;
            const float push = shownAs(pushOut(f, effect), j.step);
            if (push >= j.step - 1e-4f && push > worst.push)
                worst = { m, &j, push, effect, without };
        }
        if (worst.module >= 0)
            out.push_back(worst);
    }
    return out;
}

// Whether a move's band meets the band of a figure (a figure of the whole
// spectrum meets every move).
bool meets(const Finding& f, const Judged& j)
{
    if (!(j.hiHz > j.loHz) || !(f.hz > 0.0f))
        return true;
    const float upper = f.hzHi > f.hz ? f.hzHi : f.hz * 1.2f;
    return f.hz < j.hiHz && upper > j.loHz;
}

// The moves of module m the solve set and that play, whose band meets the
// figure's. A move that cannot reach the figure's band (a bell at 6 kHz, a
// kick at 50 Hz) moved it only through what plays after it (the Limiter
// taking more or less): no move of its own to take back.
std::vector<Finding*> movesOf(Plan& plan, int m, const Judged& j)
{
    std::vector<Finding*> meeting;
    for (auto& f : plan.findings)
    {
        if (f.mod != m || f.dropped || f.handSet || f.kind == Kind::loudness || f.kind == Kind::subsonic
            || f.did.startsWith("Left alone") || f.amount < 0.01f)
            continue;
        if (meets(f, j))
            meeting.push_back(&f);
    }
    return meeting;
}

// What the module did to the figure, in words with the figures it was
// judged on: "pushed the kick's hits against the held bass further below its
// range (on the loudest part: -7.4 dB with it, -5.3 dB without it)".
juce::String pushText(const Ctx& ctx, const Push& p)
{
    const Judged& j = *p.figure;
    ToneFigure f = j.figure;
    f.value = p.without;
    juce::String words = pushWords(f, p.effect);
    if (j.insight < 0)
        return words + " (" + signedDbText(p.effect) + " on the loudest part)";
    const ToneCredit& c = ctx.plan->credit;
    const int i = j.insight;
    return words + " (on the loudest part: " + valueText(c.figWith.value[i], j.unit) + " with it, "
           + valueText(c.figOff[p.module].value[i], j.unit) + " without it)";
}

// Turns module m down for a push, or takes it out where it was turned down
// before (or has no half). Returns whether the plan changed.
bool turnDown(Ctx& ctx, SolveLocals& L, const Push& push, bool outright, std::vector<bool>& turned)
{
    Plan& plan = *ctx.plan;
    AllP& p = plan.params;
    const int m = push.module;
    const juce::String why = pushText(ctx, push);
    const bool out = outright || turned[static_cast<size_t>(m)] || (m == 2 && ctx.settings->sculptorMine == 2);
    turned[static_cast<size_t>(m)] = true;
    const juce::String halved = " (halved: at its full amount it would " + why + ")";
    const juce::String takenOut = "Taken out: it would " + why
                                  + (outright ? ", and half of it would still push it a step a listener hears"
                                              : juce::String());

    if (m == 2)
    {
        // The Sculptor the assistant set itself: its AMOUNT halved, then off.
        if (out || p.sc.amount < 10.0f)
        {
            p.on[2] = false;
            plan.sculptorTurned = "switched off: " + takenOut.fromFirstOccurrenceOf("Taken out: ", false, false);
        }
        else
        {
            p.sc.amount = std::round(p.sc.amount * 0.5f);
            plan.sculptorTurned = "AMOUNT halved to " + wholeText(p.sc.amount) + " %: at its full amount it would "
                                  + why;
        }
        return true;
    }
    if (m == 6)
    {
        Finding* f = nullptr;
        for (auto& g : plan.findings)
            if (g.kind == Kind::peaks && !g.dropped && !g.handSet)
                f = &g;
        if (f == nullptr)
            return false;
        if (out || L.pre == nullptr || L.clipAmount < 0.2f)
        {
            p.on[6] = false;
            f->applied = 0.0f;
            f->dropped = true;
            f->did = takenOut;
            return true;
        }
        L.clipAmount = nearestTenth(L.clipAmount * 0.5f);
        solveClipper(ctx, *L.pre, L.clipAmount, {});
        for (auto& g : plan.findings)
            if (g.kind == Kind::peaks && !g.dropped)
                g.did += halved;
        return true;
    }
    if (m == 4)
    {
        for (auto& f : plan.findings)
            if (f.kind == Kind::colour && f.mod == 4 && !f.dropped && !f.handSet)
            {
                p.on[4] = false;
                f.applied = 0.0f;
                f.dropped = true;
                f.did = "Left out: it would " + why;
                return true;
            }
        return false;
    }

    bool changed = false;
    for (Finding* f : movesOf(plan, m, *push.figure))
    {
        switch (f->kind)
        {
            case Kind::glue:
            case Kind::harsh:
            {
                // The Multiband's bands have no half that keeps their own
                // figure: the band is taken out.
                MbBand& band = p.mb.band[f->kind == Kind::glue ? 0 : 2];
                band = MbBand {};
                band.rat = 1.0f;
                p.on[3] = p.mb.band[0].rat > 1.001f || p.mb.band[1].rat > 1.001f || p.mb.band[2].rat > 1.001f;
                f->applied = 0.0f;
                f->dropped = true;
                f->did = f->kind == Kind::glue ? "Left out: it would " + why : takenOut;
                changed = true;
                break;
            }
            case Kind::width:
            {
                const float k = out ? 0.0f : 0.5f;
                p.st.wm = std::round(100.0f + (p.st.wm - 100.0f) * k);
                p.st.wh = std::round(100.0f + (p.st.wh - 100.0f) * k);
                f->applied = std::abs(p.st.wm - 100.0f) > std::abs(p.st.wh - 100.0f) ? p.st.wm : p.st.wh;
                if (out)
                {
                    f->dropped = true;
                    f->did = takenOut;
                }
                else
                {
                    juce::StringArray did;
                    if (p.st.wm != 100.0f)
                        did.add("mids " + juce::String(static_cast<int>(p.st.wm)) + " %");
                    if (p.st.wh != 100.0f)
                        did.add("highs " + juce::String(static_cast<int>(p.st.wh)) + " %");
                    f->did = "Width " + did.joinIntoString(", ") + halved;
                }
                changed = true;
                break;
            }
            case Kind::low:
            case Kind::lowmid:
            case Kind::mid:
            case Kind::presence:
            case Kind::top:
            case Kind::ring:
            case Kind::stereobass:
            case Kind::air:
            {
                const bool drop = out || f->kind == Kind::air; // a low-pass has no half
                scaleFinding(plan, *f, drop);
                f->did = drop ? takenOut : moveText(f->kind, f->slot, p) + halved;
                changed = true;
                break;
            }
            default: break;
        }
    }
    p.on[5] = p.st.mono > 20.5f || p.st.wm != 100.0f || p.st.wh != 100.0f;
    bool anyBand = false;
    for (const auto& band : p.rp)
        anyBand = anyBand || band.on;
    p.on[0] = anyBand;
    return changed;
}
} // namespace

bool modulesEarnTheirPlace(Ctx& ctx, SolveLocals& L, const std::function<void()>& remeasure)
{
    if (ctx.fitted() || ctx.excerpt == nullptr || !ctx.plan->credit.valid || ctx.stopped())
        return false;
    const std::vector<Judged> picture = judgedPicture(ctx, tonePictureOf(ctx));
    std::vector<bool> turned(kNumModules, false);
    bool acted = false;
    // One pass, measured once: a module whose half would still push the
    // figure by the step (its push is twice the step or more) is taken out
    // at once, any other turned down to half.
    for (const Push& push : pushesOf(ctx, picture))
        acted = turnDown(ctx, L, push, push.push >= 2.0f * push.figure->step - 1e-4f, turned) || acted;
    if (acted && !ctx.stopped())
        remeasure();
    return acted;
}

} // namespace lt
