// The dynamics stages: Multiband glue and harsh top with their threshold
// search, the Saturation colour, and the Clipper.

#include "analysis/Genres.h"
#include "engine/dsp/Filters.h"
#include "engine/dsp/Multiband.h"
#include "solver/Render.h"
#include "solver/Solve.h"
#include "solver/SolveStages.h"
#include "solver/Texts.h"
#include "solver/TonePicture.h"
#include "text/Quantities.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace lt
{

namespace
{
// Indexed by the saturation type 0 to 2, so any type that comes from outside this stage has to be
// clamped before the lookup.
constexpr const char* kSatNames[3] = { "Tape", "Tube", "Transformer" };
// The genre statistics' row of the crest under 150 Hz.
constexpr auto kCrestLow = static_cast<StandardMetric>(25);

juce::String whole(float v)
{
    // The cast to an integer keeps a decimal point out of the text: 250.4 reads 250.
    return juce::String(static_cast<long long>(std::round(v)));
}
} // namespace

//==============================================================================
int halvingLevels(int threads, int searches) noexcept
{
    // Testing n levels at once takes 2^n - 1 probes per search: 3 for two levels, 7 for three. A
    // level is added only while every search can have a thread for each probe. With one search, 4
    // threads give two levels and 8 give three; with two searches, 8 threads still give two, as
    // three would need 14.
    int levels = 1;
    while (levels < 3 && std::max(searches, 1) * ((2 << levels) - 1) <= threads)
        ++levels;
    return levels;
}

// Narrows lo..hi in place: a test that holds moves lo up to the tested middle, one that fails
// moves hi down to it. Several levels of middles are tested ahead in one round and only those on
// the path taken count, so the result matches plain one-by-one halving. False means it was
// stopped, with lo and hi left as far as they had come. test may run on several threads at once;
// taken is called in step order from the calling thread.
bool halveBracket(float& lo, float& hi, int steps, float minWidth, int levels,
                  const std::function<bool(float, int)>& test, const std::function<bool()>& stopped,
                  const std::function<void(int, bool)>& taken)
{
    levels = std::max(levels, 1);
    for (int step = 0; step < steps && hi - lo > minWidth;)
    {
        // Not asked before the first round, so at least one middle is tested whenever the bracket
        // is wide enough and steps is not zero.
        if (step > 0 && stopped && stopped())
            return false;
        // Level l of the round holds 2^l middles, indexed by the decisions
        // (1: the test held) taken to reach them, first one highest. A middle
        // past the last step, or of a bracket no wider than minWidth, is
        // never tested (slot -1).
        std::vector<float> at;
        // Maps a middle's place in the round to its place among the middles really tested; the
        // second number is also the k handed to test and taken.
        std::vector<int> slot;
        int tested = 0;
        for (int l = 0; l < levels; ++l)
            for (int path = 0; path < (1 << l); ++path)
            {
                // Replays the earlier decisions of this path from the current bracket. For -60..0
                // and two levels, level 0 gives -30; on level 1 path 0 (the test failed) gives -45
                // and path 1 (it held) gives -15.
                float a = lo, b = hi;
                bool wanted = step + l < steps;
                for (int j = l - 1; j >= 0 && wanted; --j)
                {
                    const float m = (a + b) * 0.5f;
                    if (((path >> j) & 1) != 0)
                        a = m;
                    else
                        b = m;
                    // The same width check the walk below makes, on the same arithmetic, so the
                    // walk never arrives at a middle that was skipped here.
                    wanted = b - a > minWidth;
                }
                // Untested middles are stored too: the walk finds a middle by its position, which
                // holds only if no entry is missing.
                at.push_back((a + b) * 0.5f);
                slot.push_back(wanted ? tested++ : -1);
            }
        std::vector<float> where(static_cast<size_t>(tested));
        for (size_t i = 0; i < at.size(); ++i)
            if (slot[i] >= 0)
                where[static_cast<size_t>(slot[i])] = at[i];
        // One char per result, not vector<bool>: that packs its flags into shared words, and
        // probes writing neighbouring flags at the same time would race.
        std::vector<char> held(static_cast<size_t>(tested));
        const auto run = [&](int k) { held[static_cast<size_t>(k)] = test(where[static_cast<size_t>(k)], k) ? 1 : 0; };
        if (tested == 1)
            run(0);
        else
            runConcurrently(tested, run);

        // The one path the halvings take through the round.
        int path = 0;
        // step advances with the level, so a round can use up several steps at once and the outer
        // loop needs no increment of its own.
        for (int l = 0; l < levels && step < steps && hi - lo > minWidth; ++l, ++step)
        {
            // Level l starts after the 2^l - 1 middles of the levels above it. After a first test
            // that held, path is 1 and level 1 reads entry 1 + 1 = 2.
            const auto i = static_cast<size_t>((1 << l) - 1 + path);
            const bool holds = held[static_cast<size_t>(slot[i])] != 0;
            if (holds)
                lo = at[i];
            else
                hi = at[i];
            // Reports only the probes on the path, so a caller can keep what those produced and
            // ignore the ones tested ahead in vain.
            if (taken)
                taken(slot[i], holds);
            // The newest decision becomes the lowest bit, the same order in which the paths were
            // replayed when the middles were laid out.
            path = path * 2 + (holds ? 1 : 0);
        }
    }
    return true;
}

// Finds the x at which a measure that falls as x rises crosses goal: a reading above goal sends
// the search upward. Returns the middle of the last bracket, also after a stop, so a caller that
// can be cancelled must check for that itself. If goal is never crossed, the answer ends up close
// to one end of the range.
float halvings(float lo, float hi, int steps, int levels, float goal, const std::function<float(float)>& measure,
               const std::function<bool()>& stopped)
{
    // Every step halves, however narrow the bracket.
    constexpr float kAnyWidth = -std::numeric_limits<float>::infinity();
    halveBracket(lo, hi, steps, kAnyWidth, levels, [&](float x, int) { return measure(x) > goal; }, stopped);
    return (lo + hi) * 0.5f;
}

float simulateMb(const MbP& params, int band, const std::vector<float>& left, const std::vector<float>& right,
                 double sampleRate, const std::atomic<bool>* cancel)
{
    // Only a count, which orders nothing between threads, so relaxed is enough even when probes
    // run side by side.
    detail::solverWork().simulations.fetch_add(1, std::memory_order_relaxed);
    const size_t n = std::min(left.size(), right.size());
    if (n == 0 || band < 0 || band > 2)
        return 0.0f;
    // A module of its own for every call: probes running side by side share no filter or envelope
    // state, and none inherits any from the one before.
    auto mb = std::make_unique<dsp::Multiband>();
    mb->prepare(sampleRate, 512);
    mb->reset();
    mb->params = params;
    // Only the band's reduction is read: it is measured alone, straight from
    // the audio, in the blocks of 512 the module would process.
    for (size_t at = 0; at < n; at += 512)
    {
        // Polled once every 256 blocks, the first included. A cancelled call returns 0, just like
        // one that measured no reduction, so the number means nothing once cancel is raised.
        if (cancel != nullptr && at % 131072 == 0 && cancel->load(std::memory_order_acquire))
            return 0.0f;
        const size_t len = std::min<size_t>(512, n - at);
        mb->measureBand(left.data() + at, right.data() + at, static_cast<int>(len), band);
    }
    if (mb->samples <= 0)
        return 0.0f;
    return static_cast<float>(mb->grSum[band] / static_cast<double>(mb->samples));
}

// Sets one band's threshold so that its average gain reduction over preL/preR comes to about t dB.
// The band's ratio, attack and release and the crossovers must be set beforehand, because the
// probes run with whatever the plan holds at that moment.
void thresholdSearch(Ctx& ctx, const std::vector<float>& preL, const std::vector<float>& preR, int band, float t)
{
    MbP& mb = ctx.params().mb;
    float result;
    if (ctx.excerpt != nullptr)
    {
        const double rate = ctx.full->sampleRate;
        // Each probe changes its own copy of the settings, so several can run at once; the plan's
        // threshold is written only after the search. A higher threshold gives less reduction,
        // which is the falling measure the halving needs.
        auto probe = [&](float thr) {
            MbP q = mb;
            q.band[band].thr = thr;
            return simulateMb(q, band, preL, preR, rate, ctx.cancel);
        };
        // Nine halvings of -60..0 dB: the first at -30 dB, each next one at
        // the middle of the half the last left.
        result = halvings(-60.0f, 0.0f, 9, halvingLevels(ctx.threads, 1), t, probe, [&ctx] { return ctx.stopped(); });
    }
    else
    {
        // With no audio to probe, the threshold is placed 3 dB under a level from the analysis,
        // and t has no influence on it. The mid and high bands share one entry.
        result = ctx.full->bandP90[band == 0 ? 6 : 27] - 3.0f;
    }
    // Nine halvings leave a bracket of 60 / 512, about 0.12 dB, finer than the 0.5 dB steps that
    // are stored.
    mb.band[band].thr = roundTo(result, 0.5f);
}

//==============================================================================
void solveMultiband(Ctx& ctx, const std::vector<float>& preL, const std::vector<float>& preR)
{
    // Starts from a reset module on every call, then either takes over the fit's compressor and
    // re-solves its thresholds, or builds the low and high bands from style, recipes and genre.
    // Module 3 is the Multiband throughout.
    const SolveSettings& S = *ctx.settings;
    const Analysis& A = *ctx.full;
    AllP& p = ctx.params();
    MbP& mb = p.mb;

    mb = MbP {};
    // Follows the mono crossover already in the plan when one is set (above 20.5 Hz), so the
    // stereo settings must be decided before this runs. Otherwise the genre's value is used.
    // Either way it is held to 90..160 Hz: 200 becomes 160.
    mb.x1 = std::clamp(p.st.mono > 20.5f ? p.st.mono : ctx.profile->monoHz, 90.0f, 160.0f);
    mb.x2 = 6000.0f;
    for (auto& b : mb.band)
    {
        // Ratio 1 marks a band as not compressing; the checks here and in the tone stage count a
        // band as working only above 1.001.
        b.rat = 1.0f;
        b.g = 0.0f;
    }

    if (S.fitted)
    {
        if (!S.params.on[3])
        {
            p.on[3] = false;
            return;
        }
        // Takes over the fit's crossovers as well, replacing those set above. Only the thresholds
        // of working bands are solved again, since a threshold depends on the level of the track
        // it was set for.
        mb = S.params.mb;
        static constexpr const char* names[3] = { "low", "mid", "high" };
        juce::StringArray parts;
        for (int b = 0; b < 3; ++b)
        {
            if (!(mb.band[b].rat > 1.001f))
                continue;
            // Aims at the reduction recorded with the fit where that is known and above 0.05 dB.
            // Otherwise the low band takes the genre's glue, at least 0.6 dB, and the other bands
            // take 0.6 dB.
            const float target = S.amKnown && S.amMb[b] > 0.05f ? S.amMb[b]
                                                                 : (b == 0 ? std::max(ctx.profile->glueDb, 0.6f) : 0.6f);
            thresholdSearch(ctx, preL, preR, b, target);
            parts.add(juce::String(names[b]) + " band " + fmt1(mb.band[b].rat) + ":1 for about " + fmt1(target) + " dB");
        }
        if (!parts.isEmpty())
        {
            Finding f = ctx.make(Kind::glue, 3, "Multiband", 0);
            f.unit = "dB";
            f.measured = A.crestLow;
            f.why = "Part of " + S.basisName + ", kept by the fit; thresholds solved for this track.";
            f.did = upperFirst(parts.joinIntoString(", "));
            // One finding stands for all three bands here, so the high band's parameters and the
            // mid band's are added to its own.
            f.params.addArray(paramsOf(Kind::harsh, 0));
            f.params.addArray({ "mb_mi_thr", "mb_mi_rat", "mb_mi_att", "mb_mi_rel" });
            ctx.plan->findings.push_back(f);
        }
        // The module stays on as in the fit even when no band compresses; in that case there is
        // simply no finding for it.
        p.on[3] = true;
        return;
    }

    const bool keep = ctx.recipe(Recipe::keepDynamics);
    const bool loudDense = ctx.recipe(Recipe::loudAndDense);
    const bool cleaner = ctx.recipe(Recipe::cleanerLowEnd);
    const bool dense = S.style == 3;
    bool active = false;

    // The cleaner low end recipe is enough on its own, even for a genre without glue. Loud and
    // dense, Punchy and Dense need a genre that uses some. Keeping the dynamics overrules them
    // all.
    if ((cleaner || ((loudDense || S.style == 2 || dense) && ctx.profile->glueDb > 0.0f)) && !keep)
    {
        Finding f = ctx.make(Kind::glue, 3, "Low-end glue", 0);
        f.hz = 20.0f;
        f.hzHi = mb.x1;
        f.unit = "dB";
        f.measured = A.crestLow;
        // The factors multiply: with amount 1, a genre glue of 1 dB, the loud and dense recipe and
        // style 3, the target is 1 x 1.3 x 1.3 = 1.69 dB. The recipe's 0.6 dB floor keeps it from
        // vanishing where the genre has no glue.
        const float t = f.amount * (loudDense ? 1.3f : 1.0f) * (dense ? 1.3f : 1.0f)
                        * std::max(ctx.profile->glueDb, cleaner ? 0.6f : 0.0f);
        f.applied = t;
        f.why = ctx.styleWhy() + " Its low band works on kick and bass together.";
        // A low end whose crest already sits under the genre's range is
        // squashed: gluing it flattens kick and bass further.
        const float crestFloor = kStandards[clampGenre(S.genre)].pct(kCrestLow)[0];
        if (t < 0.05f)
            f.did = kLeftAlone;
        else if (A.crestLow > 0.0f && A.crestLow < crestFloor)
        {
            // applied goes to zero together with dropped, so later stages that look for a style
            // move still at work pass this finding by.
            f.applied = 0.0f;
            f.dropped = true;
            f.did = "Left out: the low end is already squashed (under 150 Hz its peaks stand " + fmt1(A.crestLow)
                    + " dB over the average level across the whole mix, under the " + fmt1(crestFloor) + " dB "
                    + metricSource(S.genre, kCrestLow).words()
                    + " starts at for nine tracks in ten): gluing it would flatten kick and bass further";
        }
        else
        {
            MbBand& low = mb.band[0];
            low.rat = dense || loudDense ? 2.5f : 2.0f;
            low.att = ctx.recipe(Recipe::morePunch) ? 40.0f : 30.0f;
            const float tempo = A.tempo > 0.0f ? A.tempo : 120.0f;
            // Half a beat, so the gain recovers before the next one: 120 BPM gives 250 ms, while
            // 90 BPM would give 333 and is held at 300.
            low.rel = std::clamp(60000.0f / tempo * 0.5f, 80.0f, 300.0f);
            // Comes after ratio, attack and release on purpose: the same threshold yields a
            // different reduction with other values.
            thresholdSearch(ctx, preL, preR, 0, t);
            f.did = "Low band below " + formatHz(mb.x1) + " at " + fmt1(low.rat) + ":1, " + whole(low.att) + " / "
                    + whole(low.rel) + " ms, about " + fmt1(t) + " dB";
            active = true;
        }
        ctx.plan->findings.push_back(f);
    }

    const bool tame = ctx.recipe(Recipe::tameHarshness);
    if ((dense || tame || loudDense) && !keep)
    {
        const float e = spikeExcess(A);
        // The recipe halves the excess that is tolerated before the top is touched, from 4 dB to
        // 2; below that limit no finding is written at all.
        const float h = tame ? 2.0f : 4.0f;
        if (e > h)
        {
            Finding f = ctx.make(Kind::harsh, 3, "Harsh top", 0);
            f.hz = mb.x2;
            f.hzHi = 20000.0f;
            f.unit = "dB";
            f.measured = e;
            f.rangeLo = -10.0f;
            f.rangeHi = h;
            const float t = f.amount * (tame ? 0.8f : 0.6f);
            f.applied = t;
            f.why = "The top above " + formatHz(mb.x2) + " spikes " + fmt1(std::abs(e)) + " dB"
                    + " more than the rest of the spectrum (hats, cymbals). "
                    + ctx.styleWhy();
            if (t < 0.05f)
                f.did = kLeftAlone;
            else
            {
                MbBand& high = mb.band[2];
                // These have to be in place before the threshold search below, which measures with
                // them.
                high.rat = 2.0f;
                high.att = 1.5f;
                high.rel = 70.0f;
                thresholdSearch(ctx, preL, preR, 2, t);
                f.did = "High band 2:1, fast, only on the peaks, about " + fmt1(t) + " dB";
                active = true;
            }
            ctx.plan->findings.push_back(f);
        }
    }
    // On only if a band was really set up. A finding that was left alone or left out still stands
    // in the plan, but does not switch the module on.
    p.on[3] = active;
}

//==============================================================================
namespace
{
// The level change of each band (dB at the band centres) that a make-up gain
// of g dB on the Multiband's low band makes: each band's share of the low
// band (its Linkwitz-Riley crossover at x1 Hz, whose outputs sum in phase)
// lifted by it.
void makeUpResponse(float x1, float g, float out[kNumBands])
{
    const double lift = std::pow(10.0, static_cast<double>(g) / 20.0);
    for (int i = 0; i < kNumBands; ++i)
    {
        // The low band's share of the amplitude: one half at x1 and 1/17 at twice x1. A 6 dB
        // make-up gain therefore lifts x1 by about 3.5 dB and the octave above by only about 0.5.
        const double low = 1.0 / (1.0 + std::pow(static_cast<double>(kBandHz[i]) / x1, 4.0));
        out[i] = static_cast<float>(20.0 * std::log10(lift * low + (1.0 - low)));
    }
}

// A figure of the tonal picture the low band reaches, as the master has it
// without the glue, and what the glue measurably did to it.
struct GlueFigure
{
    ToneFigure figure;
    float glue = 0.0f;
};

// The style's move of this kind in the plan, applied and not taken out; null
// when there is none.
Finding* styleMoveOf(Plan& plan, Kind kind, int mod)
{
    // Points into the plan's findings, so it must not be used after a finding has been added or
    // removed. Of several matches the last one wins.
    Finding* out = nullptr;
    for (auto& f : plan.findings)
        if (f.kind == kind && f.mod == mod && !f.dropped && f.applied >= 0.05f)
            out = &f;
    return out;
}

} // namespace

std::vector<ToneFigure> tonePictureOf(const Ctx& ctx)
{
    const SolveSettings& S = *ctx.settings;
    const Analysis& A = *ctx.full;
    int spotBand[5];
    for (int k = 0; k < 5; ++k)
        spotBand[k] = toneSpot(kTone[k], S, A, ctx.repairDelta).band;
    return tonePicture(S, A, spotBand);
}

bool glueAgainstTheTone(Ctx& ctx)
{
    // Returns true only when it changed the plan. It needs the credit, the measured effect of each
    // module per band, and leaves fitted settings as they are.
    Plan& plan = *ctx.plan;
    AllP& p = plan.params;
    if (ctx.fitted() || !plan.credit.valid || !p.on[3] || !(p.mb.band[0].rat > 1.001f))
        return false;
    Finding* glue = styleMoveOf(plan, Kind::glue, 3);
    if (glue == nullptr)
        return false;

    // The figures with a band the low band reaches (its share is under 7 %
    // an octave above the crossover); what the Multiband does above that is
    // its high band's, aimed at a finding of its own.
    const float x1 = p.mb.x1;
    std::vector<GlueFigure> figures;
    for (const ToneFigure& f : tonePictureOf(ctx))
    {
        bool reached = false;
        for (int i = 0; i < kNumBands; ++i)
            reached = reached || (f.w[i] != 0.0f && kBandHz[i] < 2.0f * x1);
        if (!reached)
            continue;
        // The other modules' effects are added to the figure while the glue's is kept apart, so
        // the glue is judged against what the master would show without it.
        GlueFigure g { f, levelledChange(f.w, plan.credit.band[3]) };
        for (int m = 0; m < kNumModules; ++m)
            if (m != 3)
                g.figure.value += levelledChange(f.w, plan.credit.band[m]);
        figures.push_back(g);
    }
    // The figure the glue pushes furthest out; none by the step: it stays.
    const GlueFigure* hit = nullptr;
    float worst = 0.0f;
    for (const auto& g : figures)
    {
        const float push = pushOut(g.figure, g.glue);
        if (push > worst)
        {
            worst = push;
            hit = &g;
        }
    }
    if (hit == nullptr || nearestTenth(worst) < kTonePushDb)
        return false;

    // The make-up that gives that figure's bands the level the glue took off
    // them, where it pushes no figure out by the step itself.
    float unit[kNumBands], lift[kNumBands];
    // The effect of a 1 dB make-up gain serves as the yardstick: if the glue took 0.9 dB off the
    // figure and 1 dB of gain returns 0.6, the gain needed is 1.5 dB.
    makeUpResponse(x1, 1.0f, unit);
    ToneFigure own = hit->figure;
    const float perDb = figureChange(own, unit);
    const float took = figureChange(own, plan.credit.band[3]);
    // Where the glue raised the figure, the clamp gives 0. Where the gain barely moves it, at 0.1
    // dB per dB or less, none is tried. Both cases end in the glue being left out.
    const float g = perDb > 0.1f ? nearestTenth(std::clamp(-took / perDb, 0.0f, 6.0f)) : 0.0f;
    // Worked out afresh for g instead of scaling the 1 dB response, because the lift in dB does
    // not grow in proportion to the gain.
    makeUpResponse(x1, g, lift);
    const GlueFigure* pushedByMakeUp = nullptr;
    float worstWith = 0.0f;
    for (const auto& f : figures)
    {
        // Every figure is judged again, not just the one that was hit: the gain lifts the whole
        // low band and may push a neighbour out instead.
        const float push = pushOut(f.figure, f.glue + levelledChange(f.figure.w, lift));
        if (push > worstWith)
        {
            worstWith = push;
            pushedByMakeUp = &f;
        }
    }
    const juce::String would = "would " + pushWords(hit->figure, hit->glue) + " (" + fmt1(std::abs(hit->glue))
                               + " dB on the loudest part)";
    if (g >= 0.1f && nearestTenth(worstWith) < kTonePushDb)
    {
        p.mb.band[0].g = g;
        glue->did += ", with " + signedDbText(g) + " make-up gain: on its own the glue " + would;
    }
    else
    {
        const juce::String why = g >= 0.1f && pushedByMakeUp != nullptr
                                     ? "make-up gain to give that back would "
                                           + pushWords(pushedByMakeUp->figure,
                                                       pushedByMakeUp->glue
                                                           + levelledChange(pushedByMakeUp->figure.w, lift))
                                     : juce::String("the low band's make-up gain cannot give that back");
        p.mb.band[0] = MbBand {};
        p.mb.band[0].rat = 1.0f;
        // Only the low band is taken back; the module keeps running if the mid or high band still
        // compresses.
        p.on[3] = p.mb.band[1].rat > 1.001f || p.mb.band[2].rat > 1.001f;
        glue->applied = 0.0f;
        glue->dropped = true;
        glue->did = "Left out: it " + would + ", and " + why;
    }
    return true;
}

// The style's colour judged the same way: level-matched, it still tilts the
// tone, and where what the credit measured it doing pushes a figure of the
// tonal picture out by the step it is left out (nothing to ease: its drive is
// the colour).
bool colourAgainstTheTone(Ctx& ctx)
{
    Plan& plan = *ctx.plan;
    AllP& p = plan.params;
    if (ctx.fitted() || !plan.credit.valid || !p.on[4])
        return false;
    Finding* colour = styleMoveOf(plan, Kind::colour, 4);
    if (colour == nullptr)
        return false;
    float worst = 0.0f, by = 0.0f;
    ToneFigure hit {};
    bool found = false;
    // Taken by value, because the other modules' effects are added to the figure's value below
    // before the colour is judged on top of it.
    for (ToneFigure f : tonePictureOf(ctx))
    {
        const float own = levelledChange(f.w, plan.credit.band[4]);
        for (int m = 0; m < kNumModules; ++m)
            if (m != 4)
                f.value += levelledChange(f.w, plan.credit.band[m]);
        const float push = pushOut(f, own);
        if (push > worst)
        {
            worst = push;
            by = own;
            hit = f;
            found = true;
        }
    }
    if (!found || nearestTenth(worst) < kTonePushDb)
        return false;
    // The saturation's settings stay in the plan; only the module is switched off and the finding
    // marked as dropped.
    p.on[4] = false;
    colour->applied = 0.0f;
    colour->dropped = true;
    colour->did = "Left out: it would " + pushWords(hit, by) + " (" + fmt1(std::abs(by)) + " dB on the loudest part)";
    return true;
}

//==============================================================================
void colourStage(Ctx& ctx)
{
    // The order of the steps matters: the style sets type, drive and tone, then the recipes
    // override or scale them, and a dense mix cuts the drive last. Module 4 is the Saturation.
    const SolveSettings& S = *ctx.settings;
    AllP& p = ctx.params();
    if (S.fitted)
    {
        p.sa = S.params.sa;
        p.on[4] = S.params.on[4];
        if (p.on[4])
        {
            Finding f = ctx.make(Kind::colour, 4, "Colour", 0);
            f.applied = p.sa.drive;
            f.unit = "dB";
            f.why = "Part of " + S.basisName + ", kept by the fit.";
            f.did = juce::String(kSatNames[std::clamp(p.sa.type, 0, 2)]) + " at " + fmt1(p.sa.drive) + " dB drive";
            ctx.plan->findings.push_back(f);
        }
        return;
    }

    const Profile& R = *ctx.profile;
    int type = R.satType;
    float d = R.satDrive, tone = 0.0f, x = R.satCleanHz, mix = 100.0f;
    switch (S.style)
    {
        // Zero drive survives the factors further down; only the warmth recipe, with its floor of
        // 2.5 dB, brings colour back in this style.
        case 0: d = 0.0f; break;
        case 1:
            type = 0;
            d = std::max(d * 1.2f, 2.0f);
            tone = -10.0f;
            break;
        case 2:
            type = 2;
            x = std::max(R.satCleanHz, 90.0f);
            break;
        case 3:
            d *= 1.4f;
            if (R.satType == 1)
                mix = 70.0f;
            break;
        default: break;
    }
    const float xBeforeRecipes = x;
    if (ctx.recipe(Recipe::warmth))
    {
        type = 0;
        // The floor applies before the later factors, so the drive can still end up under 2.5 dB:
        // keeping the dynamics halves it to 1.25.
        d = std::max(d * 1.3f, 2.5f);
        tone = -15.0f;
        mix = 100.0f;
    }
    // Comes after warmth so that its darker tone wins when both recipes are chosen.
    if (ctx.recipe(Recipe::tameHarshness))
        tone = -25.0f;
    if (ctx.recipe(Recipe::cleanerLowEnd))
        x = std::max(xBeforeRecipes, 90.0f);
    if (ctx.recipe(Recipe::loudAndDense))
        d *= 1.2f;
    if (ctx.recipe(Recipe::keepDynamics))
        d *= 0.5f;
    const bool dense = ctx.full->plr < 8.0f;
    if (dense)
        d *= 0.6f;

    const float r = roundTo(d, 0.5f);
    // Tested before the finding's amount is applied: a colour this faint gets no finding, whereas
    // one turned down by the amount is still listed as left alone.
    if (r < 1.0f)
    {
        p.on[4] = false;
        return;
    }
    Finding f = ctx.make(Kind::colour, 4, "Colour", 0);
    // Stays in half dB steps after scaling: 1.5 dB at amount 0.5 gives round(1.5) / 2 = 1 dB.
    const float drive = std::round(2.0f * r * f.amount) / 2.0f;
    f.unit = "dB";
    f.applied = drive;
    f.why = ctx.styleWhy();
    // What the style asks of the saturation, from the genre's usual drive.
    const juce::String usual = "the genre's usual drive (" + fmt1(R.satDrive) + " dB)";
    if (S.style == 1)
        f.why << " Warm asks for " << juce::String(kSatNames[type]).toLowerCase() << " saturation at 1.2 times " << usual
              << ", at least 2 dB, with its tone turned down to round off the top.";
    else if (S.style == 2)
        f.why << " Punchy asks for " << juce::String(kSatNames[type]).toLowerCase() << " saturation at " << usual
              << ", with everything below " << juce::String(juce::roundToInt(x))
              << " Hz left clean so the kick and the sub keep their attack.";
    else if (S.style == 3)
        f.why << " Dense asks for " << juce::String(kSatNames[type]).toLowerCase() << " saturation at 1.4 times "
              << usual << (mix < 100.0f ? ", blended in parallel" : "") << ", for a thicker, more even sound.";
    if (dense)
        f.why << " Less drive than the style asks for: the mix is already dense.";
    p.sa.type = type;
    p.sa.drive = drive;
    p.sa.tone = tone;
    p.sa.x = x;
    p.sa.mix = mix;
    p.sa.trim = 0.0f;
    if (drive < 0.5f)
    {
        p.on[4] = false;
        f.did = kLeftAlone;
    }
    else
    {
        p.on[4] = true;
        f.did = juce::String(kSatNames[type]) + " at " + fmt1(drive) + " dB drive, level-matched";
        if (mix < 100.0f)
            f.did << ", " << whole(mix) << " % parallel";
        if (x > 20.5f)
            f.did << ", clean below " << formatHz(x);
    }
    ctx.plan->findings.push_back(f);
}

//==============================================================================
namespace
{
// The clipper amount of the style and recipes, or 0 when fresh mode keeps the
// clipper out.
float freshClipAmount(const Ctx& ctx)
{
    const SolveSettings& S = *ctx.settings;
    const bool punch = ctx.recipe(Recipe::morePunch);
    const bool loudDense = ctx.recipe(Recipe::loudAndDense);
    // Any one of these conditions rules the clipper out, a target quieter than -11.5 LUFS among
    // them. Style 0 gets it only through the punch or the loud and dense recipe.
    if (S.targetLufs < -11.5f || ctx.profile->clipAmount <= 0.0f || S.vinylTarget
        || ctx.recipe(Recipe::keepDynamics) || ctx.recipe(Recipe::vinylPrep) || (S.style == 0 && !punch && !loudDense))
        return 0.0f;
    // With a genre amount of 1 dB, style 3 and both recipes, this gives 1.4 x 1.2 x 1.4, about
    // 2.35 dB.
    return ctx.profile->clipAmount * (S.style == 1 ? 0.7f : (S.style == 3 ? 1.4f : 1.0f)) * (punch ? 1.2f : 1.0f)
           * (loudDense ? 1.4f : 1.0f);
}
} // namespace

// The depth in dB to start from, 0 meaning no clipper. A fit uses its recorded amount if that is
// known and above 0.05 dB, otherwise the genre's, but at least 1 dB.
float clipperBase(const Ctx& ctx)
{
    const SolveSettings& S = *ctx.settings;
    if (S.fitted)
    {
        if (!S.params.on[6])
            return 0.0f;
        if (S.amKnown && S.amClip > 0.05f)
            return S.amClip;
        return std::max(ctx.profile->clipAmount, 1.0f);
    }
    return freshClipAmount(ctx);
}

// Peak over average level in dB, both channels taken together: the higher sample peak of the two
// over their mean power. The same full-scale sine in both gives about 3 dB. Empty or silent audio
// gives 0.
float crestOf(const std::vector<float>& left, const std::vector<float>& right)
{
    const size_t n = std::min(left.size(), right.size());
    if (n == 0)
        return 0.0f;
    double peak = 0.0, sum = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double l = left[i], r = right[i];
        peak = std::max(peak, std::max(std::abs(l), std::abs(r)));
        sum += l * l + r * r;
    }
    if (!(sum > 0.0))
        return 0.0f;
    return static_cast<float>(dsp::gainToDb(peak) - dsp::powerToDb(sum / (2.0 * static_cast<double>(n))));
}

void solveClipper(Ctx& ctx, const ChainAudio& in, float depth, const juce::String& extraWhy)
{
    const SolveSettings& S = *ctx.settings;
    AllP& P = ctx.params();
    auto& findings = ctx.plan->findings;
    // The stage can run again with another depth, so the finding of an earlier call goes first and
    // the plan never lists the clipper twice.
    findings.erase(std::remove_if(findings.begin(), findings.end(), [](const Finding& f) { return f.kind == Kind::peaks; }),
                   findings.end());

    const bool wanted = S.fitted ? S.params.on[6] : freshClipAmount(ctx) > 0.0f;
    if (!wanted)
    {
        P.on[6] = false;
        // The fit's settings are carried over even though the module stays off.
        if (S.fitted)
        {
            P.cl.ceil = S.params.cl.ceil;
            P.cl.soft = S.params.cl.soft;
            P.cl.drive = S.params.cl.drive;
        }
        return;
    }

    Finding f = ctx.make(Kind::peaks, 6, "Drum peaks", 0);
    if (S.fitted)
    {
        P.cl.soft = S.params.cl.soft;
        P.cl.drive = S.params.cl.drive;
    }
    else
    {
        // Softness and drive must be set before the tries below, which copy them from the plan and
        // vary nothing but the ceiling.
        P.cl.soft = ctx.recipe(Recipe::tameHarshness) ? 60.0f : 40.0f;
        P.cl.drive = 0.0f;
    }
    f.unit = "dB";
    f.applied = depth;
    if (S.fitted)
        f.why = "Part of " + S.basisName + ", kept by the fit.";
    else
        f.why = "A loud target (" + fmt1(S.targetLufs) + " LUFS"
                + "): shaving the loudest drum peaks before the limiter lets the limiter work less on them. "
                + ctx.styleWhy();
    f.why << extraWhy;

    if (depth < 0.05f)
    {
        P.on[6] = false;
        f.did = kLeftAlone;
        findings.push_back(f);
        return;
    }

    float ceiling;
    if (ctx.excerpt != nullptr)
    {
        // The clipper input: the chain on through Multiband, Saturation and
        // Stereo (a second call takes the first one's render).
        const ChainAudio& clipIn = ctx.renders.carry(in, P, 6);
        const std::vector<float>& inL = clipIn.left;
        const std::vector<float>& inR = clipIn.right;
        // The first try sits depth dB under the true peak of what reaches the clipper: a peak of
        // -1 dB and a depth of 2 start it at -3.
        ceiling = roundTo(truePeakOf(clipIn) - depth, 0.1f);

        // Raise the ceiling in 0.25 dB steps (at most 12 tries, no render
        // after the twelfth raise) until the clipper touches at most 0.4 %
        // of the samples. Tries run four at a time; the first that passes
        // in step order wins, exactly as if they had run one by one.
        constexpr int kTries = 12, kBatch = 4;
        std::vector<float> outs[kBatch][2];
        float tried[kBatch] = {}, shares[kBatch] = {};
        ChainAudio last; // the last try, kept: the loudness stage may start from it
        last.to = 7;
        last.sampleRate = clipIn.sampleRate;
        int tries = 0;
        bool passed = false;
        while (tries < kTries && !passed && !ctx.stopped())
        {
            const int batch = std::min(kBatch, kTries - tries);
            // Each try works on its own copy of the settings and writes only its own slots;
            // ceiling does not change until all of the batch are done.
            runConcurrently(batch, [&](int k) {
                AllP q = P;
                q.on[6] = true;
                q.cl.ceil = tried[k] = ceiling + 0.25f * static_cast<float>(k);
                RenderStats stats;
                stats.audioOnly = true; // only the audio and the clipper's share are read
                stats.cancel = ctx.cancel;
                renderCounted(q, inL.data(), inR.data(), static_cast<int>(inL.size()), clipIn.sampleRate, outs[k][0],
                              outs[k][1], stats, 6, 7);
                shares[k] = stats.clipAvg;
            });
            for (int k = 0; k < batch; ++k)
            {
                ++tries;
                // Swapping hands over the audio without copying it and leaves the old buffers
                // behind for the next batch.
                last.left.swap(outs[k][0]);
                last.right.swap(outs[k][1]);
                AllP q = P;
                q.on[6] = true;
                q.cl.ceil = tried[k];
                // Describes the kept audio in full: the settings its input was rendered with, then
                // the clipper's as tried, so the two always match.
                last.params = clipIn.params;
                copyModules(last.params, q, 6, 7);
                if (shares[k] <= 0.004f)
                {
                    passed = true;
                    break;
                }
                // Raised once for each failed try, so the next batch goes on where this one ended:
                // four failures move the ceiling up 1 dB, all twelve 3 dB.
                ceiling += 0.25f;
            }
        }
        // Read before last is moved into the render store below, which takes its buffers away.
        f.before = crestOf(inL, inR);
        f.after = crestOf(last.left, last.right);
        f.measured = f.before;
        f.hasBefore = f.hasAfter = true;
        f.loudestPart = ctx.excerptIsPart;
        ctx.renders.keep(std::move(last));
    }
    else
    {
        // Without audio the true peak of the mix itself stands in for the clipper's input, and the
        // finding gets no before and after figures.
        ceiling = ctx.full->truePeak - depth;
    }
    P.cl.ceil = std::clamp(ceiling, -24.0f, 0.0f);
    P.on[6] = true;
    f.did = "Clipper takes about " + fmt1(depth) + " dB off the loudest peaks";
    findings.push_back(f);
}

} // namespace lt
