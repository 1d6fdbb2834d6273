/*
 * Turns a preset definition into a full parameter set fitted to one track. applyDef copies the
 * current settings, runs the preset's setter, lets the module's own fit adjust bands and targets,
 * and then finds thresholds or a ceiling for the targets that remain. With a usable capture these
 * come from rendering or simulating it; otherwise they are estimated from the analysis, or from
 * fixed levels when there is none. Renders of the signal ahead of a module use the current
 * settings, not the preset's. Threshold searches run side by side on private copies, and their
 * results are stored after all have finished.
 */
#include "presets/Fit.h"

#include "analysis/Analysis.h"
#include "analysis/Capture.h"
#include "analysis/Parallel.h"
#include "analysis/Standards.h"
#include "explain/Problems.h"
#include "solver/Plan.h"
#include "solver/Render.h"
#include "solver/Solve.h"
#include "solver/SolveStages.h"
#include "solver/Texts.h"
#include "text/Quantities.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lt
{

namespace fitting
{

bool hasAnalysis(const PresetContext& c) noexcept
{
    return c.analysis != nullptr && c.analysis->valid;
}

// Asks for more than two seconds in both channels: at 48000 Hz exactly 96000 samples still fail.
// The rate is checked first because converting a NaN, negative or huge double to size_t is
// undefined.
bool hasAudio(const PresetContext& c) noexcept
{
    if (c.capture == nullptr)
        return false;
    const double rate = c.capture->sampleRate;
    if (!std::isfinite(rate) || rate <= 0.0 || rate > 1.0e7)
        return false;
    const auto twice = static_cast<size_t>(2.0 * rate);
    return c.capture->left.size() > twice && c.capture->right.size() > twice;
}

// The clamp keeps a stored genre outside the table from indexing past kGenreNames; without
// settings genre 0 is used.
int genreOf(const PresetContext& c) noexcept
{
    return c.settings == nullptr ? 0 : std::clamp(c.settings->genre, 0, kNumGenres - 1);
}

const char* genreName(const PresetContext& c) noexcept
{
    return kGenreNames[genreOf(c)];
}

// Index 0 to 30 on a third-octave scale where 17 is 1 kHz. For 250 Hz, log2(0.25) is -2, times 3
// is -6, plus 17 gives 11.
int nearestBand(float hz) noexcept
{
    // The floor of 1 Hz keeps zero and negative input out of the logarithm. A NaN passes through
    // std::max here and is caught by the negated test below.
    const double r = std::round(3.0 * std::log2(std::max(static_cast<double>(hz), 1.0) / 1000.0));
    if (!(r >= -17.0)) // NaN too
        return 0;
    if (r >= 13.0)
        return 30;
    return static_cast<int>(r) + 17;
}

juce::String num1(float v)
{
    return fmt1(v);
}

juce::String num0(float v)
{
    // Nearest whole number, halves to the even neighbour (the default rounding mode).
    const double r = std::nearbyint(static_cast<double>(v));
    if (!std::isfinite(r))
        return fixed(static_cast<double>(v), 1);
    // Stays under the int64 limit of about 9.22e18. Going through an integer also drops a negative
    // zero, so -0.4 prints as 0.
    if (std::abs(r) < 9.0e18)
        return juce::String(static_cast<juce::int64>(r) + 0);
    char text[400];
    std::snprintf(text, sizeof(text), "%.0f", r);
    return text;
}

// A missing or invalid report counts as having no problem of that kind.
bool reportHas(const PresetContext& c, int kind) noexcept
{
    if (c.problems == nullptr || !c.problems->valid)
        return false;
    for (const auto& p : c.problems->problems)
        if (p.kind == kind)
            return true;
    return false;
}

Work& work() noexcept
{
    static Work w;
    return w;
}

} // namespace fitting

using namespace fitting;

namespace
{

// Counts a worker's time as running, for the thread peaks.
struct LiveWorker
{
    explicit LiveWorker(std::atomic<int>& peak)
    {
        // fetch_add returns the count before this worker, hence the + 1. live is shared by both
        // kinds of search, while the peak raised is the caller's.
        const int now = work().live.fetch_add(1) + 1;
        int seen = peak.load();
        // A failed exchange reloads seen, so the loop ends once this count is stored or another
        // thread has stored one at least as high.
        while (now > seen && !peak.compare_exchange_weak(seen, now))
        {
        }
    }
    ~LiveWorker() { work().live.fetch_sub(1); }
    // A copy would lower live twice for a single increase.
    LiveWorker(const LiveWorker&) = delete;
    LiveWorker& operator=(const LiveWorker&) = delete;
};

// The shorter channel decides, capped at the largest int because the renderer counts samples in
// int.
int sampleCount(const Capture& c)
{
    return static_cast<int>(std::min<size_t>(std::min(c.left.size(), c.right.size()), 0x7fffffff));
}

// The threshold at which one Repair band, alone in the chain, cuts on average
// 0.35 of its depth over the capture: nine bisection probes from -60..0 dB.
float repairThreshold(int slot, const RpBand& band, const Capture& capture)
{
    LiveWorker live(work().peakRepair);
    AllP p;
    p.on[0] = true;
    for (auto& b : p.rp)
        b.on = false;
    p.rp[slot] = band;
    p.rp[slot].on = true;
    const int n = sampleCount(capture);
    // The depth is negative for a cut, so its size is used: a 3 dB band aims at 1.05 dB on
    // average.
    const float wanted = 0.35f * std::abs(band.d);
    std::vector<float> outL, outR;
    float low = -60.0f, high = 0.0f;
    // Nine halvings shrink the 60 dB range to about 0.12 dB, finer than the 0.5 dB rounding. A
    // band that never cuts enough ends at -60.
    for (int probe = 0; probe < 9; ++probe)
    {
        const float mid = 0.5f * (low + high);
        p.rp[slot].thr = mid;
        RenderStats stats;
        stats.skipTruePeak = true; // only the band's cut is read
        renderCounted(p, capture.left.data(), capture.right.data(), n, capture.sampleRate, outL, outR, stats, 0, 1);
        if (stats.repairAvg[slot] > wanted)
            low = mid; // cuts too much: the threshold goes up
        else
            high = mid;
    }
    return roundTo(0.5f * (low + high), 0.5f);
}

// The threshold at which one multiband band reaches the target gain reduction
// on the signal that reaches the Multiband: nine simulations.
float multibandThreshold(MbP mb, int band, float target, const std::vector<float>& left,
                         const std::vector<float>& right, double rate)
{
    // mb came in by value, so the lambda below can change its threshold without touching the
    // searches running beside it.
    LiveWorker live(work().peakMultiband);
    auto reduction = [&](float thr) {
        mb.band[band].thr = thr;
        return simulateMb(mb, band, left, right, rate);
    };
    float lo, hi, probe;
    // The first simulation, at -30 dB, picks which half to search. The eight in the loop then
    // narrow 30 dB to about 0.12 dB.
    if (reduction(-30.0f) > target)
    {
        lo = -30.0f;
        hi = 0.0f;
        probe = -15.0f;
    }
    else
    {
        lo = -60.0f;
        hi = -30.0f;
        probe = -45.0f;
    }
    for (int sim = 1; sim < 9; ++sim)
    {
        if (reduction(probe) > target)
            lo = probe; // more than wanted: the threshold goes up
        else
            hi = probe;
        probe = 0.5f * (lo + hi);
    }
    return roundTo(0.5f * (lo + hi), 0.5f);
}

// Puts at most six wanted bands into free slots from the first up, then overwrites used ones from
// the last down. With only slot 5 free, two bands land in slots 5 and 4.
void placeRepairBands(const PresetContext& context, TrackFit& fit, PresetResult& r, juce::StringArray& entries)
{
    AllP& p = r.params;
    const int count = std::min(static_cast<int>(fit.bands.size()), 6);
    int slots[6] = {};
    bool chosen[6] = {};
    int found = 0;
    for (int s = 0; s < 6 && found < count; ++s)
        if (!p.rp[s].on)
        {
            slots[found++] = s;
            chosen[s] = true;
        }
    for (int s = 5; s >= 0 && found < count; --s)
        if (!chosen[s])
        {
            slots[found++] = s;
            chosen[s] = true;
        }

    const bool audio = hasAudio(context);
    for (int i = 0; i < count; ++i)
    {
        const auto& w = fit.bands[static_cast<size_t>(i)];
        auto& b = p.rp[slots[i]];
        b.on = true;
        b.f = w.hz;
        b.q = w.q;
        b.d = w.depth;
        b.ms = w.channel;
        // Without audio the threshold sits 3 dB under the analysed level of the nearest band:
        // -24.2 gives -27.2, rounded to -27.
        if (!audio)
        {
            if (hasAnalysis(context))
                b.thr = roundTo(context.analysis->bandP90[nearestBand(w.hz)] - 3.0f, 0.5f);
            else
                b.thr = -30.0f;
        }
        entries.add("band " + juce::String(slots[i] + 1) + " at " + formatHz(w.hz) + (w.channel == 2 ? " (side)" : ""));
    }

    if (audio)
    {
        // Each band's search reads a copy of its placed values and writes only its own result.
        RpBand placed[6];
        float thr[6] = {};
        for (int i = 0; i < count; ++i)
            placed[i] = p.rp[slots[i]];
        const Capture& capture = *context.capture;
        runConcurrently(count, [&](int i) { thr[i] = repairThreshold(slots[i], placed[i], capture); });
        for (int i = 0; i < count; ++i)
            p.rp[slots[i]].thr = thr[i];
    }
    for (int i = 0; i < count; ++i)
        p.rp[slots[i]].thr = std::clamp(p.rp[slots[i]].thr, -60.0f, 0.0f);
    r.fitted = audio;
    r.estimated = !audio;
}

void fitMultibandThresholds(const AllP& current, const PresetContext& context, PresetResult& r,
                            juce::StringArray& entries)
{
    AllP& p = r.params;
    if (hasAudio(context))
    {
        const Capture& c = *context.capture;
        std::vector<float> preL, preR;
        RenderStats stats;
        stats.skipTruePeak = true; // only the output is used
        renderCounted(current, c.left.data(), c.right.data(), sampleCount(c), c.sampleRate, preL, preR, stats, 0, 3);

        // One copy of the multiband record, taken here before any search
        // starts, serves every band's search; results are written after the joins.
        const MbP base = p.mb;
        // Packs the bands that have a target to the front: targets 2, 0 and 1.5 give bands 0 and
        // 2, and two searches.
        int bands[3] = {};
        int aimed = 0;
        for (int k = 0; k < 3; ++k)
            if (r.mbTarget[k] > 0.0f)
                bands[aimed++] = k;
        float thr[3] = {};
        runConcurrently(aimed, [&](int i) {
            thr[i] = multibandThreshold(base, bands[i], r.mbTarget[bands[i]], preL, preR, c.sampleRate);
        });
        for (int i = 0; i < aimed; ++i)
            p.mb.band[bands[i]].thr = thr[i];
        r.fitted = true;
    }
    else
    {
        const float x1 = std::max(p.mb.x1, 1.0f), x2 = std::max(p.mb.x2, 1.0f);
        // Crossovers at 120 Hz and 6 kHz give the index ranges 2 to 8, 8 to 25 and 25 to 29;
        // neighbours share the crossover band.
        const int from[3] = { 2, nearestBand(x1), nearestBand(x2) };
        const int to[3] = { nearestBand(x1), nearestBand(x2), 29 };
        const float base[3] = { -22.0f, -24.0f, -32.0f };
        for (int k = 0; k < 3; ++k)
        {
            const float t = r.mbTarget[k];
            if (!(t > 0.0f))
                continue;
            if (hasAnalysis(context))
            {
                // Stands only when the range is empty, as with swapped crossovers; the clamp at
                // the end then lifts the threshold to -50.
                float m = -100.0f;
                int n = 1;
                if (from[k] <= to[k])
                {
                    n = to[k] - from[k] + 1;
                    for (int b = from[k]; b <= to[k]; ++b)
                        m = b == from[k] ? context.analysis->bandP90[b] : std::max(m, context.analysis->bandP90[b]);
                }
                // Loudest band, raised for the number of bands and lowered 2 dB per dB wanted.
                // With -20 dB, seven bands and a 2 dB target: -20 + 4.2 - 4 = -19.8, rounded to
                // -20.
                p.mb.band[k].thr = roundTo(m + 5.0f * std::log10(static_cast<float>(n)) - 2.0f * t, 0.5f);
            }
            else
            {
                p.mb.band[k].thr = base[k] - 2.0f * t;
            }
        }
        r.estimated = true;
    }
    const char* names[3] = { "low", "mid", "high" };
    for (int k = 0; k < 3; ++k)
        if (r.mbTarget[k] > 0.0f)
        {
            auto& thr = p.mb.band[k].thr;
            thr = std::clamp(thr, -50.0f, 0.0f);
            entries.add(juce::String(names[k]) + " " + num1(thr) + " dB for about " + num1(r.mbTarget[k]) + " dB");
        }
}

void fitClipperCeiling(const AllP& current, const PresetContext& context, PresetResult& r, juce::StringArray& entries)
{
    const float c = r.clipTarget;
    float peak;
    if (hasAudio(context))
    {
        const Capture& cap = *context.capture;
        std::vector<float> outL, outR;
        RenderStats stats;
        // Unlike the other renders this one leaves skipTruePeak unset, because the true peak ahead
        // of the clipper is the value needed.
        renderCounted(current, cap.left.data(), cap.right.data(), sampleCount(cap), cap.sampleRate, outL, outR, stats,
                      0, 6);
        peak = stats.truePeak;
        r.fitted = true;
    }
    else
    {
        peak = hasAnalysis(context) ? context.analysis->truePeak : -1.5f;
        r.estimated = true;
    }
    float ceil = roundTo(peak - c, 0.1f);
    // std::clamp lets a NaN through, so a peak that is not finite must be replaced before it.
    if (!std::isfinite(ceil))
        ceil = -1.0f;
    r.params.cl.ceil = std::clamp(ceil, -24.0f, 0.0f);
    entries.add("ceiling " + num1(r.params.cl.ceil) + " dB, about " + num1(c) + " dB under the peaks");
}

} // namespace

PresetResult applyDef(const AllP& current, int module, const Def& def, const PresetContext& context)
{
    PresetResult r;
    r.params = current;
    // Without a setter or a valid module the current settings come back unchanged.
    if (!def.apply || module < 0 || module >= kNumModules)
        return r;
    def.apply(r.params);
    r.clamped = clampToKnobs(r.params);

    // Starts from the preset's own wishes, so a module's fit can change, drop or scale them before
    // any threshold is searched.
    TrackFit fit;
    fit.bands = def.bands;
    fit.clipTarget = def.clipTarget;

    switch (module)
    {
        case 0: fitRepair(def, r.params, current, context, fit); break;
        case 1: fitEq(def, r.params, context, fit); break;
        case 2: fitSculptor(def, r.params, context, fit); break;
        case 3: fitMultiband(def, r.params, context, fit); break;
        case 4: fitSaturation(def, r.params, context, fit); break;
        case 5: fitStereo(def, r.params, context, fit); break;
        case 6: fitClipper(def, r.params, context, fit); break;
        case 7: fitLimiter(def, r.params, current, context, fit); break;
        case 8: fitDither(def, r.params, context, fit); break;
        default: break;
    }

    // An if rather than an assignment, so the clamping noted after the setter is not forgotten.
    if (clampToKnobs(r.params))
        r.clamped = true;
    for (int k = 0; k < 3; ++k)
        r.mbTarget[k] = def.mbTarget[k] * fit.mbScale;
    r.clipTarget = fit.clipTarget;

    juce::StringArray entries;
    if (!fit.bands.empty())
        placeRepairBands(context, fit, r, entries);
    if (r.mbTarget[0] > 0.0f || r.mbTarget[1] > 0.0f || r.mbTarget[2] > 0.0f)
        fitMultibandThresholds(current, context, r, entries);
    if (r.clipTarget > 0.0f)
        fitClipperCeiling(current, context, r, entries);
    // Brings the fitted values into knob range too; this pass is not reported in r.clamped.
    clampToKnobs(r.params);

    r.bands = entries.joinIntoString(", ");
    r.need = fit.need;
    if (!fit.notes.empty())
    {
        juce::StringArray notes;
        for (const auto& n : fit.notes)
            notes.add(n);
        r.notes = upperFirst(notes.joinIntoString("; ")) + ".";
    }
    return r;
}

// position counts in the order of defs(module). An unknown module has an empty list, so it also
// returns the current settings.
PresetResult applyModulePreset(const AllP& current, int module, int position, const PresetContext& context)
{
    const auto& list = defs(module);
    if (position < 0 || position >= static_cast<int>(list.size()))
    {
        PresetResult r;
        r.params = current;
        return r;
    }
    return applyDef(current, module, list[static_cast<size_t>(position)], context);
}

} // namespace lt
