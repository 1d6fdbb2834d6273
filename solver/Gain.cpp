#include "solver/Gain.h"

#include "analysis/Parallel.h"
#include "solver/Render.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lt
{

namespace detail
{
ProbeThreads& probeThreads() noexcept
{
    static ProbeThreads counts;
    return counts;
}
} // namespace detail

namespace
{
// Down to a multiple of 0.1 dB (a value a hair under a multiple counts as it).
float downToTenth(float v) noexcept { return std::floor(v * 10.0f + 1e-3f) / 10.0f + 0.0f; }

// The settings every render of a search runs with: the Limiter on at the
// settings' ceiling, the Dither off.
AllP searchSettings(const AllP& p, const SolveSettings& s) noexcept
{
    AllP q = p;
    q.on[7] = true;
    q.on[8] = false;
    q.li.ceil = s.ceiling;
    return q;
}

// Clamp that tolerates an empty interval (the upper bound wins).
float clampTo(float v, float lo, float hi) noexcept { return std::min(std::max(v, lo), hi); }

struct Probe
{
    float gain = 0.0f;
    RenderStats stats;
};

// The shared inputs of every probe of one search: the pre-limiter buffers.
struct Bench
{
    AllP settings;
    const float* preL = nullptr;
    const float* preR = nullptr;
    int n = 0;
    double sampleRate = 48000.0;
    const std::atomic<bool>* cancel = nullptr; // stops every probe when raised
    int threads = 1; // 1: probes one after another; more: side by side
    // Probes made ahead of the pass that asks for them. A probe's figures
    // depend on its gain alone, so one made ahead stands for one made later.
    std::vector<Probe> ahead;
    mutable ScratchBuffers scratch; // the probes' output, which only their figures are read of

    bool cancelled() const noexcept { return cancel != nullptr && cancel->load(std::memory_order_acquire); }

    void probe(Probe& pr) const
    {
        auto& counts = detail::probeThreads();
        const int now = counts.live.fetch_add(1) + 1;
        int peak = counts.peak.load();
        while (now > peak && !counts.peak.compare_exchange_weak(peak, now))
        {
        }
        counts.started.fetch_add(1);

        AllP q = settings;
        q.li.gain = pr.gain;
        pr.stats.skipTruePeak = true;
        pr.stats.limiterBaseLatencyOnly = true;
        pr.stats.cancel = cancel;
        pr.stats.threads = threads;
        ScratchBuffers::Pair out = scratch.take();
        render(q, preL, preR, n, sampleRate, out.left, out.right, pr.stats, 7, 8);
        scratch.give(std::move(out));

        counts.live.fetch_sub(1);
    }

    // Probes every one of prs: at once, one thread each, or one after
    // another on one thread.
    void probeAll(std::vector<Probe*>& prs) const
    {
        runOnThreads(threads, static_cast<int>(prs.size()),
                     [this, &prs](int i) { probe(*prs[static_cast<size_t>(i)]); });
    }

    // Probes the distinct gains (0.02 dB apart or more) and returns them in
    // ascending gain order once all have finished; a gain probed ahead is
    // taken from there.
    std::vector<Probe> probes(std::vector<float> gains) const
    {
        std::sort(gains.begin(), gains.end());
        std::vector<Probe> out;
        for (float g : gains)
            if (out.empty() || g - out.back().gain >= 0.02f)
            {
                out.emplace_back();
                out.back().gain = g;
            }

        std::vector<Probe*> todo;
        for (auto& pr : out)
        {
            const auto made = std::find_if(ahead.begin(), ahead.end(), [&pr](const Probe& a) { return a.gain == pr.gain; });
            if (made != ahead.end())
                pr = *made;
            else
                todo.push_back(&pr);
        }
        probeAll(todo);
        return out;
    }

    // Probes the gains now, side by side, for passes to come.
    void probeAhead(const std::vector<float>& gains)
    {
        ahead.assign(gains.size(), Probe {});
        std::vector<Probe*> todo;
        for (size_t i = 0; i < gains.size(); ++i)
        {
            ahead[i].gain = gains[i];
            todo.push_back(&ahead[i]);
        }
        probeAll(todo);
    }
};

// The first candidates of the loudness search from a hint, upward (the mix
// under the target at gain 0) or downward, within the search's bracket.
std::vector<float> hintedCandidates(float hint, bool up)
{
    const float h = up ? std::clamp(hint, 0.1f, 23.9f) : std::clamp(hint, -11.9f, -0.1f);
    return up ? std::vector<float> { h - 0.6f, h, h + 0.6f, h + 2.0f }
              : std::vector<float> { h - 2.0f, h - 0.6f, h, h + 0.6f };
}

// By how many dB the probe's limiting exceeds what the settings allow.
float excessOf(const RenderStats& s, float allowance, float floor) noexcept
{
    float e = std::max(s.limitAvg - allowance, s.limitP95 - (allowance + 3.0f));
    if (s.limitP95 >= 0.5f)
        e = std::max(e, floor - s.psrLow);
    return e;
}

// Which of the measures behind excessOf goes furthest past its bound.
struct Stop
{
    HoldStop by = HoldStop::none;
    float value = 0.0f;
    float bound = 0.0f;
};

Stop stopOf(const RenderStats& s, float allowance, float floor) noexcept
{
    Stop st { HoldStop::average, s.limitAvg, allowance };
    float e = s.limitAvg - allowance;
    if (s.limitP95 - (allowance + 3.0f) > e)
    {
        e = s.limitP95 - (allowance + 3.0f);
        st = { HoldStop::loudest, s.limitP95, allowance + 3.0f };
    }
    if (s.limitP95 >= 0.5f && floor - s.psrLow > e)
        st = { HoldStop::peaks, s.psrLow, floor };
    return st;
}

// The bracket of a search: the highest gain whose value is at or under the
// goal and the lowest gain above it, with their values.
struct Bracket
{
    float lo, hi;
    float loV, hiV;
};
} // namespace

//==============================================================================
float limitAllowance(const SolveSettings& s) noexcept
{
    float a = s.style == 0 ? 2.0f : (s.style == 3 ? 3.5f : 2.5f);
    if ((s.recipes & Recipe::keepDynamics) != 0)
        a *= 0.75f;
    if ((s.recipes & Recipe::loudAndDense) != 0)
        a += 1.0f;
    return a;
}

float psrFloor(const SolveSettings& s) noexcept
{
    return ((s.recipes & Recipe::loudAndDense) != 0 || s.style == 3) ? 5.0f : 5.5f;
}

bool soundHoldStop(HoldStop by, float value, float bound) noexcept
{
    // A bound matches a style's to within what the texts quote (a tenth of a
    // dB): figures are stored with three decimals, and a caller may hold them
    // as a text rounded them.
    constexpr float kStored = 0.05f;
    // GAIN's 24 dB on a mix that is itself far over full scale.
    constexpr float kMostLimiting = 60.0f;
    if (!std::isfinite(value) || !std::isfinite(bound))
        return false;
    const auto boundOfSomeStyle = [bound](float (*of)(const SolveSettings&) noexcept, float plus) {
        for (int style = 0; style < 4; ++style)
            for (const unsigned recipes : { 0u, Recipe::keepDynamics, Recipe::loudAndDense,
                                            Recipe::keepDynamics | Recipe::loudAndDense })
            {
                SolveSettings s;
                s.style = style;
                s.recipes = recipes;
                if (std::abs(of(s) + plus - bound) <= kStored)
                    return true;
            }
        return false;
    };
    switch (by)
    {
        case HoldStop::none:
            return value == 0.0f && bound == 0.0f;
        case HoldStop::average:
            return boundOfSomeStyle(limitAllowance, 0.0f) && value > bound && value <= kMostLimiting;
        case HoldStop::loudest:
            return boundOfSomeStyle(limitAllowance, 3.0f) && value > bound && value <= kMostLimiting;
        case HoldStop::peaks:
            return boundOfSomeStyle(psrFloor, 0.0f) && value >= 0.0f && value < bound;
    }
    return false;
}

void limiterCharacter(LiP& li, const Profile& row, const SolveSettings& s)
{
    float release = row.limRelease;
    float look = row.limLook;
    float adapt = row.limAdapt;
    float link = 100.0f;
    li.ceil = s.ceiling;

    switch (s.style)
    {
        case 0:
            release *= 1.4f;
            adapt = std::min(adapt + 10.0f, 95.0f);
            look = std::min(look + 1.0f, 5.0f);
            break;
        case 1:
            release *= 1.25f;
            look = std::min(look + 0.5f, 5.0f);
            break;
        case 2:
            look = std::max(look * 0.8f, 1.0f);
            adapt -= 10.0f;
            link = 85.0f;
            break;
        case 3:
            release *= 0.7f;
            adapt = std::min(adapt + 10.0f, 95.0f);
            link = 85.0f;
            break;
        default: break;
    }

    const unsigned r = s.recipes;
    if ((r & Recipe::morePunch) != 0)
    {
        adapt -= 10.0f;
        look = std::max(look * 0.7f, 1.0f);
        link = std::min(link, 85.0f);
    }
    if ((r & Recipe::warmth) != 0)
        release *= 1.2f;
    if ((r & Recipe::keepDynamics) != 0)
    {
        release *= 1.5f;
        adapt = std::min(adapt + 10.0f, 95.0f);
        look = std::min(look + 1.0f, 5.0f);
    }
    if ((r & Recipe::loudAndDense) != 0)
    {
        release *= 0.8f;
        adapt = std::min(adapt + 10.0f, 95.0f);
    }
    if ((r & Recipe::vinylPrep) != 0 || s.vinylTarget)
        release *= 1.5f;

    if (s.fitted)
    {
        release = s.params.li.rel;
        adapt = s.params.li.adapt;
        look = s.params.li.look;
        link = s.params.li.link;
    }

    li.rel = release < 5.0f ? 5.0f : std::round(std::min(release, 1000.0f));
    li.adapt = std::clamp(adapt, 0.0f, 100.0f);
    li.look = look < 0.5f ? 0.5f : nearestTenth(std::min(look, 5.0f));
    li.link = link;
}

//==============================================================================
GainResult solveGain(const AllP& p, const Capture* capture, const SolveSettings& s, bool hold, float sourceLufs,
                     float sourceTruePeak, float hint, const std::atomic<bool>* cancel)
{
    GainResult r;
    const float target = s.targetLufs;
    const float ceiling = s.ceiling;
    r.targetLufs = target;

    const int n = capture == nullptr ? 0 : static_cast<int>(std::min(capture->left.size(), capture->right.size()));
    if (n == 0)
    {
        // Estimate: each dB beyond the headroom is taken to cost 1.25 dB of gain.
        const float t = target - sourceLufs;
        const float h = ceiling - sourceTruePeak;
        float g = t <= h ? t : h + (t - h) * 1.25f;
        g = std::min(g, 24.0f);
        g = g < -12.0f ? -12.0f : nearestTenth(g);
        r.gain = g;
        r.landedLufs = target;
        r.landedTruePeak = std::min(sourceTruePeak + g, ceiling);
        const float over = std::max(g - h, 0.0f);
        r.limitAvg = 0.6f * over;
        r.limitMax = over;
        return r;
    }

    const AllP q = searchSettings(p, s);
    RenderStats pre;
    pre.cancel = cancel;
    std::vector<float> preL, preR;
    render(q, capture->left.data(), capture->right.data(), n, capture->sampleRate, preL, preR, pre, 0, 7);
    if (pre.cancelled)
        return r;
    return solveGainOn(p, preL.data(), preR.data(), n, capture->sampleRate, pre.truePeak, s, hold, hint, nullptr,
                       cancel);
}

GainResult solveGainOn(const AllP& p, const float* preLeft, const float* preRight, int n, double sampleRate,
                       float preTP, const SolveSettings& s, bool hold, float hint, GainLanding* landed,
                       const std::atomic<bool>* cancel, int threads, bool near, float likely)
{
    GainResult r;
    const float target = s.targetLufs;
    const float ceiling = s.ceiling;
    r.targetLufs = target;
    const float allowance = limitAllowance(s);
    const float floor = psrFloor(s);

    Bench bench;
    bench.settings = searchSettings(p, s);
    bench.preL = preLeft;
    bench.preR = preRight;
    bench.n = n;
    bench.sampleRate = sampleRate;
    bench.cancel = cancel;
    bench.threads = threads > 0 ? threads : 2;

    // The landing render: the Limiter at its full quality over the audio, the
    // output and its figures kept. When a probe beside it shows that HOLD
    // QUALITY will search lower, it is stopped (at its next look at the flag,
    // within a few seconds of audio) and the held gain is landed after.
    RenderStats fin;
    std::vector<float> outL, outR;
    std::atomic<bool> landStop { false };
    const auto land = [&](float gain) {
        AllP q = bench.settings;
        q.li.gain = gain;
        fin = RenderStats {};
        fin.cancel = cancel;
        fin.cancelToo = &landStop;
        fin.threads = bench.threads;
        if (outL.capacity() == 0)
        {
            // Into a probe's buffers where one is free: their pages are in already.
            ScratchBuffers::Pair spare = bench.scratch.take();
            outL.swap(spare.left);
            outR.swap(spare.right);
        }
        render(q, bench.preL, bench.preR, n, bench.sampleRate, outL, outR, fin, 7, 8);
    };
    // The result with the figures of the landing made at r.gain.
    const auto keepLanding = [&] {
        r.landedLufs = fin.lufs;
        r.landedTruePeak = fin.truePeak;
        r.limitAvg = fin.limitAvg;
        r.limitMax = fin.limitMax;
        r.limitP95 = fin.limitP95;
        r.psrLow = fin.psrLow;
        r.limitMaxAt = fin.limitMaxAt;
        r.measured = true;
        if (landed != nullptr)
        {
            landed->settings = bench.settings;
            landed->settings.li.gain = r.gain;
            landed->left.swap(outL);
            landed->right.swap(outR);
        }
        return r;
    };
    if (near && !std::isnan(hint))
    {
        // Nearly the audio a gain was found for: the tenths around it probed
        // side by side, and the one whose loudness lands nearest the target
        // landed, when it lands within 0.05 LU of it with nothing for HOLD
        // QUALITY to hold; otherwise the search, from there.
        const float h = std::clamp(nearestTenth(hint), -12.0f, 24.0f);
        std::vector<float> around;
        for (float d : { -0.2f, -0.1f, 0.0f, 0.1f, 0.2f })
            around.push_back(std::clamp(nearestTenth(h + d), -12.0f, 24.0f));
        if (!std::isnan(likely))
            likely = std::clamp(nearestTenth(likely), around.front(), around.back());
        // The tenth expected to land, landed beside the probes on more
        // threads; the landing stops as soon as they pick another.
        const bool ahead = bench.threads != 1 && !std::isnan(likely)
                           && std::find(around.begin(), around.end(), likely) != around.end();
        std::vector<Probe> tried;
        const Probe* best = nullptr;
        const auto pick = [&] {
            tried = bench.probes(around);
            if (bench.cancelled())
                return;
            for (const auto& pr : tried)
                if (best == nullptr || std::abs(pr.stats.lufs - target) < std::abs(best->stats.lufs - target))
                    best = &pr;
            if (ahead && best->gain != likely)
                landStop.store(true, std::memory_order_release);
        };
        bool landedAhead = false;
        if (ahead)
        {
            runConcurrently(2, [&](int i) {
                if (i == 0)
                    pick();
                else
                    land(likely);
            });
            landedAhead = best != nullptr && best->gain == likely && !fin.cancelled;
            landStop.store(false, std::memory_order_release);
        }
        else
        {
            pick();
        }
        if (bench.cancelled())
            return r;
        const float ex = excessOf(best->stats, allowance, floor);
        if (!(hold && ex > 0.05f) && std::abs(best->stats.lufs - target) <= 0.05f)
        {
            if (!landedAhead)
                land(best->gain);
            if (fin.cancelled)
                return r;
            r.gain = best->gain;
            r.overAllowance = ex > 0.05f;
            r.limitAtTarget = best->stats.limitAvg;
            return keepLanding();
        }
        hint = best->gain;
    }

    // Runs passes of candidates until one lands within tolerance of the goal,
    // five passes are done, or the bracket is 0.1 dB or narrower.
    const auto search = [&bench](Bracket& b, std::vector<float> first, auto&& value, float goal, float tolerance,
                                 auto&& onProbe) {
        for (int pass = 0; pass < 5; ++pass)
        {
            std::vector<float> cands;
            if (pass == 0)
            {
                cands = std::move(first);
            }
            else
            {
                const float span = b.hi - b.lo;
                const float est = b.lo + span * (goal - b.loV) / std::max(b.hiV - b.loV, 0.001f);
                for (float k : { -0.12f, -0.04f, 0.04f, 0.12f })
                    cands.push_back(clampTo(est + span * k, b.lo + 0.02f, b.hi - 0.02f));
            }
            for (auto& c : cands)
                c = clampTo(c, b.lo + 0.01f, b.hi - 0.01f);

            bool hit = false;
            for (const auto& pr : bench.probes(cands))
            {
                const float v = value(pr);
                onProbe(pr, v);
                if (v <= goal)
                {
                    if (pr.gain > b.lo)
                    {
                        b.lo = pr.gain;
                        b.loV = v;
                    }
                }
                else if (pr.gain < b.hi)
                {
                    b.hi = pr.gain;
                    b.hiV = v;
                }
                if (std::abs(v - goal) < tolerance)
                    hit = true;
            }
            if (hit || !(b.hi - b.lo > 0.1f) || bench.cancelled())
                break;
        }
    };

    // With a hint the first pass's candidates are known before the probe at
    // gain 0 tells the direction: on more threads they are probed alongside
    // it, in the direction the hint points to. The true peak before the
    // Limiter, when it is still to be measured, is measured alongside too.
    float lufs0 = -100.0f;
    const auto firstProbes = [&] {
        if (!std::isnan(hint) && bench.threads != 1)
        {
            const bool up = hint >= 0.0f;
            const float lo = up ? 0.0f : -12.0f, hi = up ? 24.0f : 0.0f;
            std::vector<float> gains { 0.0f };
            for (float c : hintedCandidates(hint, up))
                gains.push_back(clampTo(c, lo + 0.01f, hi - 0.01f));
            bench.probeAhead(gains);
        }
        lufs0 = bench.probes({ 0.0f }).front().stats.lufs;
    };
    if (std::isnan(preTP))
        runOnThreads(bench.threads, 2, [&](int i) {
            if (i == 0)
                firstProbes();
            else
                preTP = outputTruePeak(preLeft, preRight, n, sampleRate);
        });
    else
        firstProbes();
    if (bench.cancelled())
        return r;
    float g;
    if (std::abs(lufs0 - target) <= 0.05f)
    {
        g = std::max(target - lufs0, -12.0f);
    }
    else
    {
        // Upward between 0 and +24 dB, or downward between -12 and 0 dB for a
        // mix louder than the target: the limiter gives back part of any gain
        // change, so both directions are probed and the landing is measured.
        const bool up = lufs0 < target;
        Bracket b = up ? Bracket { 0.0f, 24.0f, lufs0, std::max(target + 1.0f, lufs0 + 12.0f) }
                       : Bracket { -12.0f, 0.0f, std::min(target - 1.0f, lufs0 - 12.0f), lufs0 };
        std::vector<float> first;
        if (std::isnan(hint))
        {
            if (up)
            {
                const float d = std::clamp(target - lufs0, 0.1f, 23.9f);
                first = { d, d + 1.5f, d + 3.5f, d + 7.0f };
            }
            else
            {
                const float d = std::clamp(target - lufs0, -11.9f, -0.1f);
                first = { d, d - 1.5f, d - 3.5f, d - 7.0f };
            }
        }
        else
        {
            first = hintedCandidates(hint, up);
        }
        bool haveBest = false;
        float bestGain = 0.0f, bestLufs = -100.0f;
        search(
            b, std::move(first), [](const Probe& pr) { return pr.stats.lufs; }, target, 0.04f + 1e-6f,
            [&](const Probe& pr, float v) {
                if (!haveBest || std::abs(v - target) < std::abs(bestLufs - target))
                {
                    haveBest = true;
                    bestGain = pr.gain;
                    bestLufs = v;
                }
            });
        if (up)
            g = (bestLufs < target - 0.5f && bestGain > 23.0f) ? 24.0f : bestGain;
        else
            g = (bestLufs > target + 0.5f && bestGain < -11.0f) ? -12.0f : bestGain;
    }

    const float gT = nearestTenth(g);
    r.gain = gT;
    Probe pT;
    pT.gain = gT;
    float exT = 0.0f;
    bool holding = false;
    // Held back with a bracket to search, the gain lands below gT.
    bool landAtT = true;
    const float holdFrom = std::max(std::min(ceiling - preTP, gT), -12.0f);
    const auto probeAtT = [&] {
        bench.probe(pT);
        exT = excessOf(pT.stats, allowance, floor);
        holding = hold && exT > 0.05f;
        landAtT = !(holding && gT - holdFrom > 0.1f);
        if (!landAtT)
            landStop.store(true, std::memory_order_release);
    };
    bool landingMade = false;
    if (bench.threads != 1)
    {
        runConcurrently(2, [&](int i) {
            if (i == 0)
                probeAtT();
            else
                land(gT);
        });
        landingMade = true;
    }
    else
    {
        probeAtT();
    }
    if (bench.cancelled())
        return r;
    if (landAtT && !landingMade)
        land(gT);
    if (bench.cancelled())
        return r;
    r.overAllowance = exT > 0.05f;
    r.limitAtTarget = pT.stats.limitAvg;

    if (holding)
    {
        Bracket b { holdFrom, gT, -allowance, exT };
        if (!landAtT)
        {
            std::vector<float> first;
            const float span = b.hi - b.lo;
            const float est = b.lo + span * (0.0f - b.loV) / std::max(b.hiV - b.loV, 0.001f);
            for (float k : { -0.12f, -0.04f, 0.04f, 0.12f })
                first.push_back(clampTo(est + span * k, b.lo + 0.02f, b.hi - 0.02f));
            search(
                b, std::move(first), [&](const Probe& pr) { return excessOf(pr.stats, allowance, floor); }, 0.0f,
                0.05f, [](const Probe&, float) {});
        }
        r.gain = downToTenth(b.lo);
        r.heldBack = true;
        const Stop st = stopOf(pT.stats, allowance, floor);
        r.stopBy = st.by;
        r.stopValue = st.value;
        r.stopBound = st.bound;
    }

    if (r.gain != gT || !landAtT)
    {
        landStop.store(false, std::memory_order_release);
        land(r.gain);
    }
    if (fin.cancelled)
        return r;
    return keepLanding();
}

} // namespace lt
