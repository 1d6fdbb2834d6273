// Whole-track verification: the plan's chain over the whole captured track,
// the limiter GAIN re-aimed on it, the limiting on the loud sections, and the
// master analysed like any mix.

#include "analysis/Analyse.h"
#include "analysis/Insight.h"
#include "params/ParamIo.h"
#include "solver/Gain.h"
#include "solver/MasterPeak.h"
#include "solver/Render.h"
#include "solver/Sections.h"
#include "solver/Solve.h"
#include "solver/SolveStages.h"
#include "solver/VerifiedMaster.h"

#include <juce_core/juce_core.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>

namespace lt
{

namespace
{
std::atomic<bool> keeping { false };
std::mutex keptLock;
VerifiedMaster keptMaster; // under keptLock

bool isSet(const std::atomic<bool>* flag)
{
    return flag != nullptr && flag->load(std::memory_order_acquire);
}

// One timing line per step on standard error when LT_PROFILE is set.
struct StepClock
{
    double t0 = juce::Time::getMillisecondCounterHiRes();

    void mark(const char* step)
    {
        if (!profOn)
            return;
        const double now = juce::Time::getMillisecondCounterHiRes();
        std::fprintf(stderr, "  [%6.0f ms] verify: %s\n", now - t0, step);
        std::fflush(stderr);
        t0 = now;
    }
};

void store(std::atomic<float>* progress, float value)
{
    if (progress != nullptr)
        progress->store(value, std::memory_order_release);
}

struct Limiting
{
    float avg = 0.0f;
    float p95 = -100.0f;
    float max = 0.0f;
    float maxAt = 0.0f;
};

// The Limiter's 10 ms reduction maxima inside the loud sections of the track.
// The trace may start `before` seconds ahead of the analysed audio, and run
// on past it, over silence the analysis left out: that is in no section.
Limiting loudSectionLimiting(const std::vector<float>& trace, const Analysis& a, float before = 0.0f)
{
    Limiting out;
    std::vector<float> loud;
    loud.reserve(trace.size());
    for (size_t i = 0; i < trace.size(); ++i)
    {
        const float v = trace[i];
        const float time = static_cast<float>(i) * 0.01f;
        if (v > out.max)
        {
            out.max = v;
            out.maxAt = time;
        }
        const float analysed = time - before;
        bool inLoud = a.cellCount < 1;
        if (before > 0.0f && (analysed < 0.0f || (a.duration > 0.0f && analysed >= a.duration)))
            inLoud = false;
        else if (!inLoud)
        {
            const float cellSeconds = a.cellSeconds > 0.0f ? a.cellSeconds : 1.0f;
            const int cell = std::clamp(static_cast<int>(analysed / cellSeconds), 0, a.cellCount - 1);
            inLoud = a.cellClass[cell] == static_cast<std::uint8_t>(CellClass::loud);
        }
        if (inLoud)
            loud.push_back(v);
    }
    if (!loud.empty())
    {
        double sum = 0.0;
        for (float v : loud)
            sum += static_cast<double>(v);
        out.avg = static_cast<float>(sum / static_cast<double>(loud.size()));
        out.p95 = percentileOf(std::move(loud), 95.0f);
    }
    return out;
}
} // namespace

void handBackFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void keepVerifiedMasters(bool on)
{
    keeping.store(on, std::memory_order_release);
    if (!on)
    {
        const std::lock_guard<std::mutex> lock(keptLock);
        keptMaster = VerifiedMaster {};
    }
}

void letGoOfVerifiedMaster()
{
    {
        const std::lock_guard<std::mutex> lock(keptLock);
        keptMaster = VerifiedMaster {};
    }
    handBackFreedMemory();
}

VerifiedMaster lastVerifiedMaster()
{
    const std::lock_guard<std::mutex> lock(keptLock);
    return keptMaster;
}

VerifyResult verifyWhole(const AllP& params, const Capture& capture, const Analysis& analysis,
                         const SolveSettings& settings, bool regain, const std::atomic<bool>* cancel,
                         std::atomic<float>* progress, bool wantInsight, const int* order, int threads,
                         SilenceAround around, bool keepIt)
{
    // What the passes before left resident, handed back before this one's
    // buffers for the whole track are taken.
    handBackFreedMemory();
    VerifyResult res;
    AllP p = params;
    p.on[8] = false;
    const float gPlan = p.li.gain;
    res.gain = gPlan;

    const double rate = capture.sampleRate;
    const size_t heard = std::min(capture.left.size(), capture.right.size());
    if (!(rate > 0.0) || heard < static_cast<size_t>(static_cast<int>(rate * 3.0))
        || heard + around.before + around.after > static_cast<size_t>(std::numeric_limits<int>::max() / 2))
        return res;
    // The track rendered: the capture, with the file's silence around it.
    const bool padded = around.before + around.after > 0;
    const size_t n = heard + around.before + around.after;
    const int count = static_cast<int>(n);
    const float before = static_cast<float>(static_cast<double>(around.before) / rate);
    // The file as the plug-in plays it, into dst (which is resized to its
    // first `upTo` samples, the whole file by default): its own samples
    // around the capture, what lies under the silence threshold too.
    const auto fillPadded = [&](std::vector<float>& dst, bool left, size_t upTo = std::numeric_limits<size_t>::max())
    {
        const std::vector<float>& src = left ? capture.left : capture.right;
        const float* lead = left ? around.beforeLeft : around.beforeRight;
        const float* tail = left ? around.afterLeft : around.afterRight;
        const size_t len = std::min(upTo, n);
        dst.assign(len, 0.0f);
        // The part of [from, from + length) of the file that lies under len.
        const auto part = [&](const float* from, size_t at, size_t length) {
            if (from != nullptr && at < len)
                std::copy(from, from + std::min(length, len - at), dst.begin() + static_cast<std::ptrdiff_t>(at));
        };
        part(lead, 0, around.before);
        part(src.data(), around.before, heard);
        part(tail, around.before + heard, around.after);
    };
    const float target = settings.targetLufs;
    // Every pass renders in sections, side by side on the threads there are;
    // where the sections lie depends on the track alone, so the master is the
    // same on any number of cores.
    const int sectionThreads = threads > 0 ? threads : usableThreads();
    StepClock clock;

    // The chain before the Limiter, once.
    std::vector<float> preL, preR;
    // In chain order, runs of modules that sections can render, each
    // module that remembers the whole track on its own in one piece.
    const int* seq = isChainOrder(order) ? order : kDefaultOrder;
    std::vector<std::pair<AllP, bool>> stages; // modules switched on, rendered whole
    for (int i = 0; i < kNumModules; ++i)
    {
        const int m = seq[i];
        if (m >= 7 || !p.on[m])
            continue;
        const bool whole = remembersTheTrack(p, m);
        if (stages.empty() || whole || stages.back().second)
        {
            AllP none = p;
            for (auto& on : none.on)
                on = false;
            stages.emplace_back(none, whole);
        }
        stages.back().first.on[m] = true;
    }

    // The room the track's renders need at most, reserved at once so
    // that no render moves the track to grow it.
    const auto sectioned = [&](int from, int to) {
        SectionedRender sr;
        sr.from = from;
        sr.to = to;
        sr.order = order;
        sr.threads = sectionThreads;
        return sr;
    };
    size_t room = sectionedRoom(p, count, rate, sectioned(7, p.on[7] ? 8 : 7));
    for (const auto& [q, whole] : stages)
        room = std::max(room, whole ? n + static_cast<size_t>(renderLatency(q, 0, 7, rate, false, order))
                                    : sectionedRoom(q, count, rate, sectioned(0, 7)));
    preL.reserve(room);
    preR.reserve(room);
    if (padded)
    {
        fillPadded(preL, true);
        fillPadded(preR, false);
    }
    else if (stages.empty())
    {
        preL.assign(capture.left.begin(), capture.left.begin() + count);
        preR.assign(capture.right.begin(), capture.right.begin() + count);
    }
    // Sections render into preL/preR, in place after the first stage (and
    // from the first when the file's silence is around the capture), and
    // so does a module rendered whole.
    const int S = static_cast<int>(stages.size());
    for (int k = 0; k < S; ++k)
    {
        const auto& [q, whole] = stages[static_cast<size_t>(k)];
        const bool fromCapture = k == 0 && !padded;
        const float* inL = fromCapture ? capture.left.data() : preL.data();
        const float* inR = fromCapture ? capture.right.data() : preR.data();
        const float p0 = 0.35f * static_cast<float>(k) / static_cast<float>(S);
        const float p1 = 0.35f * static_cast<float>(k + 1) / static_cast<float>(S);
        bool stopped = false;
        if (whole)
        {
            RenderStats stats;
            stats.audioOnly = true;
            stats.threads = sectionThreads; // the same samples as on one thread
            stats.cancel = cancel;
            stats.progress = progress;
            stats.progressFrom = p0;
            stats.progressTo = p1;
            if (fromCapture)
            {
                renderCounted(q, inL, inR, count, rate, preL, preR, stats, 0, 7, order);
            }
            else
            {
                // Within the room reserved: the track stays where it is.
                detail::solverWork().renders.fetch_add(1, std::memory_order_relaxed);
                const size_t need = n + static_cast<size_t>(renderLatency(q, 0, 7, rate, false, order));
                preL.resize(need);
                preR.resize(need);
                renderInPlace(q, preL.data(), preR.data(), count, need, rate, stats, 0, 7, order);
                preL.resize(n);
                preR.resize(n);
            }
            stopped = stats.cancelled;
        }
        else
        {
            SectionedRender sr = sectioned(0, 7);
            sr.cancel = cancel;
            sr.progress = progress;
            sr.progressFrom = p0;
            sr.progressTo = p1;
            if (fromCapture)
                renderInSectionsInto(q, inL, inR, count, rate, preL, preR, sr);
            else
                renderInSectionsInPlace(q, preL, preR, count, rate, sr);
            stopped = sr.cancelled;
        }
        if (stopped)
        {
            res.cancelled = true;
            return res;
        }
    }

    clock.mark("chain before the Limiter");

    // One Limiter try over the whole track: its loudness and reduction trace,
    // nothing else kept. Tries side by side each have a bench of their own.
    struct Bench
    {
        SectionedRender sections;
    };
    const auto newBench = [&] {
        Bench b;
        b.sections.from = 7;
        b.sections.to = 8;
        b.sections.fastLimiter = true;
        b.sections.wantLoudness = true;
        b.sections.wantTrace = true;
        b.sections.threads = sectionThreads;
        b.sections.cancel = cancel;
        return b;
    };
    Bench bench = newBench();
    auto tryGainOn = [&](Bench& b, float g, RenderStats& stats) {
        AllP q = p;
        q.li.gain = g;
        renderInSections(q, preL.data(), preR.data(), count, rate, nullptr, nullptr, b.sections);
        stats.cancelled = b.sections.cancelled;
        stats.lufs = b.sections.lufs;
        stats.trace = std::move(b.sections.trace);
        return stats.lufs;
    };
    auto tryGain = [&](float g, RenderStats& stats) { return tryGainOn(bench, g, stats); };

    const bool limiterOn = p.on[7];
    if (regain && limiterOn)
    {
        RenderStats s0;
        const float L0 = tryGain(gPlan, s0);
        if (s0.cancelled)
        {
            res.cancelled = true;
            return res;
        }
        store(progress, 0.45f);

        float g = gPlan;
        std::vector<float> bestTrace; // the best try's trace, read again by HOLD QUALITY
        if (std::abs(L0 - target) > 0.05f)
        {
            float bestG = gPlan, bestErr = std::abs(L0 - target);
            float gPrev = gPlan, lPrev = L0;
            float gk = std::clamp(gPlan + (target - L0), -12.0f, 24.0f);
            for (int k = 0; k < 4; ++k)
            {
                RenderStats s;
                const float Lk = tryGain(gk, s);
                if (s.cancelled)
                {
                    res.cancelled = true;
                    return res;
                }
                const float err = std::abs(Lk - target);
                if (err < bestErr)
                {
                    bestErr = err;
                    bestG = gk;
                    bestTrace = std::move(s.trace);
                }
                if (err < 0.05f)
                    break;
                float slope = std::abs(Lk - lPrev) > 0.001f ? (Lk - lPrev) / (gk - gPrev) : 1.0f;
                if (!std::isfinite(slope))
                    slope = 1.0f;
                slope = std::clamp(slope, 0.1f, 1.5f);
                gPrev = gk;
                lPrev = Lk;
                gk = std::clamp(gk + (target - Lk) / slope, -12.0f, 24.0f);
            }
            g = bestG;
        }
        store(progress, 0.55f);

        if (settings.holdQuality && g > gPlan + 0.05f)
        {
            const float A = limitAllowance(settings);
            auto tooHard = [&](const Limiting& l) { return l.avg > A + 0.05f || l.p95 > A + 3.0f + 0.05f; };
            // g above the plan's gain is the best re-aim try: its trace is at hand.
            Limiting over = loudSectionLimiting(bestTrace, analysis, before); // at the lowest gain found too hard
            if (tooHard(over))
            {
                // Up to five halvings of [gPlan, g] while wider than 0.1 dB:
                // a middle within the allowance becomes the low end. When a
                // try leaves threads idle, the tries the next halvings could
                // reach run side by side, each on a bench of its own (the
                // first on the one the tries one at a time use).
                const int levels =
                    halvingLevels(sectionThreads, std::max(bench.sections.sections, 1));
                std::vector<Bench> benches;
                for (int k = 2; k < (1 << levels); ++k)
                    benches.push_back(newBench());
                std::vector<Limiting> tried(static_cast<size_t>((1 << levels) - 1));
                std::atomic<bool> stopped { false };
                float lo = gPlan, hi = g;
                halveBracket(
                    lo, hi, 5, 0.1f, levels,
                    [&](float at, int slot) {
                        RenderStats sm;
                        tryGainOn(slot == 0 ? bench : benches[static_cast<size_t>(slot - 1)], at, sm);
                        if (sm.cancelled)
                            stopped.store(true);
                        const Limiting l = loudSectionLimiting(sm.trace, analysis, before);
                        tried[static_cast<size_t>(slot)] = l;
                        return l.p95 <= A + 3.05f && l.avg <= A + 0.05f;
                    },
                    [&] { return stopped.load(); },
                    [&](int slot, bool within) {
                        if (!within)
                            over = tried[static_cast<size_t>(slot)];
                    });
                if (stopped.load())
                {
                    res.cancelled = true;
                    return res;
                }
                g = lo;
                res.heldBack = true;
                // The measure that went furthest past its bound at the gain it stopped short of.
                if (over.p95 - (A + 3.0f) > over.avg - A)
                {
                    res.stopBy = HoldStop::loudest;
                    res.stopValue = over.p95;
                    res.stopBound = A + 3.0f;
                }
                else
                {
                    res.stopBy = HoldStop::average;
                    res.stopValue = over.avg;
                    res.stopBound = A;
                }
            }
        }
        // The master is rendered at the GAIN the chain will play: the plan's
        // own when it stands, else the new one as the host parameter holds
        // it once written (a tenth of a dB need not survive the parameter's
        // range as the same float, and one bit of GAIN changes the master's).
        const float tenth = nearestTenth(g);
        res.corrected = std::abs(tenth - gPlan) > 0.05f;
        res.gain = res.corrected ? heldByHost("li_gain", tenth) : gPlan;
    }

    clock.mark("Limiter tries");
    if (isSet(cancel))
    {
        res.cancelled = true;
        return res;
    }

    // The final render: the Limiter in its normal mode, true peak measured.
    Capture master;
    {
        AllP q = p;
        q.li.gain = res.gain;
        SectionedRender sr;
        sr.from = 7;
        sr.to = limiterOn ? 8 : 7;
        sr.order = order;
        sr.wantTrace = true;
        sr.threads = sectionThreads;
        sr.cancel = cancel;
        sr.progress = progress;
        sr.progressFrom = 0.6f;
        sr.progressTo = 0.8f;
        // In place: the chain before the Limiter becomes the master.
        renderInSectionsInPlace(q, preL, preR, count, rate, sr);
        master.left.swap(preL);
        master.right.swap(preR);
        if (sr.cancelled)
        {
            res.cancelled = true;
            return res;
        }
        std::vector<float>().swap(preL);
        std::vector<float>().swap(preR);

        if (limiterOn)
        {
            const Limiting l = loudSectionLimiting(sr.trace, analysis, before);
            res.limitAvg = l.avg;
            res.limitP95 = l.p95;
            res.limitMax = l.max;
            res.limitMaxAt = l.maxAt;
            for (size_t i = 0; i < sr.trace.size(); i += 100)
            {
                const size_t end = std::min(i + 100, sr.trace.size());
                float m = 0.0f;
                for (size_t j = i; j < end; ++j)
                    m = std::max(m, sr.trace[j]);
                res.limitCurve.push_back(m);
            }
        }
    }

    // The opening once more through the whole chain in one piece, as the
    // plug-in plays it. The passes above hand the track on from one to the
    // next from its first sample, without what the modules before put out
    // during their latency; where the track starts loud, an oversampler's
    // filter answers before its delay has passed, and the modules after it
    // play that answer. Past a warm-up both renders have settled alike.
    {
        AllP q = p;
        q.li.gain = res.gain;
        const int to = limiterOn ? 8 : 7;
        const int head = std::min(count, sectionWarmUp(q, 0, to, rate));
        const int fed = static_cast<int>(std::min<long long>(
            count, static_cast<long long>(head) + renderLatency(q, 0, to, rate, false, order)));
        std::vector<float> headL, headR;
        RenderStats stats;
        stats.audioOnly = true;
        stats.played = true;
        stats.threads = sectionThreads;
        stats.cancel = cancel;
        if (padded)
        {
            // The file's opening: its silence, then the capture (what the
            // opening is fed, no more).
            std::vector<float> inL, inR;
            fillPadded(inL, true, static_cast<size_t>(fed));
            fillPadded(inR, false, static_cast<size_t>(fed));
            renderCounted(q, inL.data(), inR.data(), fed, rate, headL, headR, stats, 0, to, order);
        }
        else
        {
            renderCounted(q, capture.left.data(), capture.right.data(), fed, rate, headL, headR, stats, 0, to, order);
        }
        if (stats.cancelled)
        {
            res.cancelled = true;
            return res;
        }
        std::copy(headL.begin(), headL.begin() + head, master.left.begin());
        std::copy(headR.begin(), headR.begin() + head, master.right.begin());
    }

    clock.mark("final render");

    // The true peak as the strictest common meters read it; with the Limiter
    // on, a master still over its ceiling by that reading is turned down by
    // the excess (a gain, nothing else), as the Limiter's output trim will
    // play it.
    float strictPeak = strictTruePeakDb(master.left, master.right, rate, sectionThreads);
    if (limiterOn)
    {
        res.trim = ceilingTrim(strictPeak, p.li.ceil);
        applyTrim(master.left, master.right, res.trim);
        strictPeak += res.trim;
    }
    clock.mark("strict true peak");

    // The master, analysed like any mix: over the part of the file the mix
    // was measured on, so that its times are the mix's. The master kept is
    // the whole file's.
    master.sampleRate = rate;
    master.tempo = analysis.tempo;
    master.lossy = false;
    master.whole = true;
    master.levelTrusted = true;
    const bool keepMaster = keepIt && keeping.load(std::memory_order_acquire);
    std::shared_ptr<const Capture> fileMaster;
    if (padded)
    {
        if (keepMaster)
            fileMaster = std::make_shared<const Capture>(master);
        for (auto* channel : { &master.left, &master.right })
        {
            channel->resize(around.before + heard);
            channel->erase(channel->begin(), channel->begin() + static_cast<std::ptrdiff_t>(around.before));
        }
    }
    const float split = wantInsight ? 0.86f : 1.0f;
    // Its spectrum over the mix's loud parts: the figures a line sets side by
    // side, mix and master, are then of the same stretches of the song.
    res.analysis = analyse(
        master, false,
        [&](float fraction) {
            store(progress, 0.8f + (split - 0.8f) * fraction);
            return !isSet(cancel);
        },
        0, &capture);
    if (!res.analysis.valid)
    {
        res.cancelled = isSet(cancel);
        return res;
    }
    // The master's true peak is the stricter reading.
    if (strictPeak > res.analysis.truePeak)
    {
        res.analysis.truePeak = strictPeak;
        res.analysis.plr = strictPeak - res.analysis.integrated;
    }

    clock.mark("analysis");
    if (wantInsight)
    {
        res.insight = measureInsight(master, res.analysis, [&](float fraction) {
            store(progress, split + (1.0f - split) * fraction);
            return !isSet(cancel);
        });
        if (isSet(cancel))
        {
            res.cancelled = true;
            return res;
        }
    }
    clock.mark("insight");
    if (keepMaster)
    {
        VerifiedMaster kept;
        kept.params = p;
        kept.params.li.gain = res.gain;
        kept.trim = res.trim;
        std::copy(seq, seq + kNumModules, kept.order);
        if (fileMaster == nullptr)
        {
            // The master took over the renders' buffers, with the room their
            // sections needed (up to twice the track): it is kept at the
            // track's length alone, one channel at a time.
            for (auto* channel : { &master.left, &master.right })
                std::vector<float>(channel->begin(), channel->end()).swap(*channel);
        }
        kept.audio = fileMaster != nullptr ? std::move(fileMaster) : std::make_shared<const Capture>(std::move(master));
        {
            const std::lock_guard<std::mutex> lock(keptLock);
            keptMaster = std::move(kept);
        }
        // The master before it (unless someone still holds it) and this
        // pass's buffers are free now.
        std::vector<float>().swap(master.left);
        std::vector<float>().swap(master.right);
        handBackFreedMemory();
    }
    res.ok = true;
    return res;
}

WholeCredit creditOnWholeTrack(const AllP& verified, const Capture& capture, const Analysis& analysis,
                               const SolveSettings& settings, const bool (&which)[kNumModules],
                               const std::atomic<bool>* cancel, const int* order, int threads, SilenceAround around)
{
    WholeCredit out;
    // The Dither is not rendered: it never moves a figure a line prints.
    for (int m = 0; m < kNumModules - 1; ++m)
    {
        if (!which[m] || !verified.on[m] || isSet(cancel))
            continue;
        AllP p = verified;
        p.on[m] = false;
        const VerifyResult r = verifyWhole(p, capture, analysis, settings, false, cancel, nullptr, true, order, threads,
                                           around, false);
        handBackFreedMemory(); // before the next render over the whole track
        if (!r.ok || r.cancelled || !r.insight.valid)
            continue;
        out.known[m] = true;
        out.without[m] = r.insight;
        static constexpr float kNoDelta[kNumBands] = {};
        const EqShape shape = eqShape(settings, r.analysis, kNoDelta);
        std::copy(std::begin(shape.s), std::end(shape.s), std::begin(out.tone[m]));
    }
    return out;
}

} // namespace lt
