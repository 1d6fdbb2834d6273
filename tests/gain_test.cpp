// The renderer with the real modules (alignment, statistics, denormals) and
// the limiter gain search end to end.

#include "analysis/Parallel.h"
#include "solver/Gain.h"
#include "solver/Render.h"
#include "solver/Texts.h"
#include "support/Ebur128Oracle.h"
#include "support/Programme.h"
#include "support/SameBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace
{

const float kNoHint = std::numeric_limits<float>::quiet_NaN();

lt::Capture programme(double seconds, double rate, float level, unsigned seed = 7)
{
    return lt::test::programme(seconds, rate, level, seed, true);
}

lt::RenderStats run(const lt::AllP& p, const lt::Capture& in, std::vector<float>& outL, std::vector<float>& outR,
                    int from, int to, lt::RenderStats s = {})
{
    lt::render(p, in.left.data(), in.right.data(), static_cast<int>(in.left.size()), in.sampleRate, outL, outR, s,
               from, to);
    return s;
}

//==============================================================================
TEST(RenderModules, OutputIsAlignedWithTheInputWhateverTheLatency)
{
    const auto in = programme(2.0, 48000.0, 0.1f);

    // The Limiter below its ceiling passes the signal unchanged: sample for
    // sample in both of its modes.
    for (bool fast : { false, true })
    {
        lt::AllP p;
        p.on[7] = true;
        p.li.ceil = 0.0f;
        lt::RenderStats s;
        s.limiterBaseLatencyOnly = fast;
        std::vector<float> l, r;
        s = run(p, in, l, r, 7, 8, s);
        EXPECT_EQ(l, in.left) << fast;
        EXPECT_EQ(r, in.right) << fast;
        EXPECT_EQ(s.limitMax, 0.0f);
    }

    // Modules with their own latency, alone and with others: an impulse comes
    // out at its own sample. (Two oversampled modules in a row are left out:
    // each rounds a fractional delay.)
    for (const auto& mods : { std::vector<int> { 4 }, std::vector<int> { 6 }, std::vector<int> { 1, 4, 7 } })
    {
        lt::AllP p;
        for (int m : mods)
            p.on[m] = true;
        p.sa.drive = 0.0f;
        p.cl.ceil = 0.0f;
        p.eq.phase = 1; // asked for linear phase: renders keep the natural-phase path
        lt::Capture click;
        click.sampleRate = 48000.0;
        click.left.assign(48000, 0.0f);
        click.right.assign(48000, 0.0f);
        click.left[20000] = 0.5f;
        click.right[31000] = -0.5f;
        std::vector<float> l, r;
        run(p, click, l, r, 0, 8);
        ASSERT_EQ(l.size(), click.left.size());
        const auto loudest = [](const std::vector<float>& v) {
            return std::max_element(v.begin(), v.end(), [](float a, float b) { return std::abs(a) < std::abs(b); })
                   - v.begin();
        };
        EXPECT_EQ(loudest(l), 20000) << mods.size();
        EXPECT_EQ(loudest(r), 31000) << mods.size();
    }

    // The Eq renders its natural-phase path even when linear phase is asked
    // for: a boost rings only after the impulse, never before it.
    lt::AllP p;
    p.on[1] = true;
    p.eq.phase = 1;
    p.eq.bg[1] = 9.0f;
    p.eq.bq[1] = 4.0f;
    lt::Capture click;
    click.sampleRate = 48000.0;
    click.left.assign(48000, 0.0f);
    click.right.assign(48000, 0.0f);
    click.left[20000] = click.right[20000] = 0.5f;
    std::vector<float> l, r;
    run(p, click, l, r, 0, 8);
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(l[static_cast<size_t>(i)], 0.0f) << i;
    EXPECT_GT(std::abs(l[20001]), 1e-3f);
}

TEST(RenderModules, StatisticsAndTheirWarmUp)
{
    // Loud only at the very start, then silence: the limiting happens inside
    // the warm-up, which the Limiter's statistics leave out and the
    // Multiband's and Clipper's keep.
    auto in = programme(2.0, 48000.0, 0.9f);
    for (size_t i = 4800; i < in.left.size(); ++i)
        in.left[i] = in.right[i] = 0.0f;

    lt::AllP p;
    p.on[0] = p.on[3] = p.on[6] = p.on[7] = true;
    p.rp[0].on = true;
    p.rp[0].f = 55.0f;
    p.rp[0].thr = -60.0f;
    p.rp[0].d = -6.0f;
    p.mb.band[0].thr = -40.0f;
    p.mb.band[0].rat = 4.0f;
    p.cl.ceil = -12.0f;
    p.li.gain = 12.0f;
    p.li.rel = 5.0f;
    p.li.adapt = 0.0f;
    std::vector<float> l, r;
    const auto s = run(p, in, l, r, 0, 8);
    EXPECT_GT(s.mbAvg[0], 0.1f);
    EXPECT_GT(s.clipAvg, 0.0f);
    EXPECT_EQ(s.limitMax, 0.0f);
    EXPECT_EQ(s.limitAvg, 0.0f);
    EXPECT_EQ(s.limitP95, 0.025f); // every tick after the warm-up in bin 0
    // No reduction after the warm-up: the time is where the statistics were
    // cleared, the start of the chunk holding latency + warm-up.
    const int lat = 294, warm = 24000;
    const int chunk = (lat + warm) / 512 * 512;
    EXPECT_FLOAT_EQ(s.limitMaxAt, static_cast<float>((chunk - lat) / 48000.0));

    // The same programme throughout: everything works after the warm-up too.
    const auto loud = programme(2.0, 48000.0, 0.9f);
    const auto t = run(p, loud, l, r, 0, 8);
    EXPECT_GT(t.limitAvg, 0.5f);
    EXPECT_GE(t.limitMax, t.limitP95 - 0.05f);
    EXPECT_GT(t.limitP95, 0.5f);
    EXPECT_GT(t.repairAvg[0], 0.1f);
    EXPECT_GE(t.repairMax[0], t.repairAvg[0]);
    EXPECT_GT(t.limitMaxAt, 0.5f - 0.01f);
}

TEST(RenderModules, LimiterPercentileAndTrace)
{
    // A steady level 1.02 dB over the ceiling, Limiter in fast mode: after
    // the warm-up every 10 ms tick reduces by 1.02 dB, bin 20 of 0.05 dB.
    lt::Capture dc;
    dc.sampleRate = 48000.0;
    const float level = static_cast<float>(std::pow(10.0, (-1.0 + 1.02) / 20.0));
    dc.left.assign(48000 * 2, level);
    dc.right.assign(48000 * 2, level);
    lt::AllP p;
    p.on[7] = true;
    lt::RenderStats s;
    s.limiterBaseLatencyOnly = true;
    s.skipTruePeak = true;
    s.wantTrace = true;
    std::vector<float> l, r;
    s = run(p, dc, l, r, 7, 8, s);
    EXPECT_NEAR(s.limitP95, 1.025f, 1e-6f);
    EXPECT_NEAR(s.limitAvg, 1.02f, 0.01f);
    // One trace value per 10 ms of output, the latency's ticks dropped.
    const int ticks = (96000 + 248) / 480;
    EXPECT_EQ(static_cast<int>(s.trace.size()), ticks - 248 / 480);
    EXPECT_NEAR(s.trace.back(), 1.02f, 0.01f);
}

TEST(RenderModules, CancelDuringTheRender)
{
    // Cancel raised as soon as the first progress appears: the render stops at
    // its next check, at most 131,072 samples after the progress it had stored
    // when the cancel came, and writes no measurement.
    const auto in = lt::test::programme(20.0, 48000.0, 0.2f);
    lt::AllP p;
    p.on[4] = p.on[6] = true;
    std::atomic<bool> cancel { false };
    std::atomic<float> progress { 0.0f }, atCancel { 0.0f };
    lt::RenderStats s;
    s.cancel = &cancel;
    s.progress = &progress;
    s.progressFrom = 0.1f;
    s.progressTo = 0.9f;
    s.lufs = 3.0f;
    std::thread watcher([&] {
        while (progress.load() < 0.1f)
            std::this_thread::yield();
        cancel = true;
        atCancel = progress.load(); // a loaded machine may have let the render run on before this
    });
    std::vector<float> l, r;
    s = run(p, in, l, r, 0, 7, s);
    watcher.join();
    EXPECT_TRUE(s.cancelled);
    EXPECT_EQ(s.lufs, 3.0f);
    EXPECT_EQ(s.truePeak, -100.0f);
    // Stopped at most one check after the cancel.
    EXPECT_LE(progress.load(), atCancel.load() + 131072.0f / 960000.0f * 0.4f + 1e-5f);
    EXPECT_LT(progress.load(), 0.9f) << "the render ran to its end";
}

TEST(RenderModules, DenormalsAreFlushed)
{
    // A subnormal input reads as zero inside the render, as on the audio path.
    lt::Capture tiny;
    tiny.sampleRate = 48000.0;
    tiny.left.assign(4800, 1e-40f);
    tiny.right.assign(4800, -3e-39f);
    ASSERT_EQ(std::fpclassify(tiny.left[0]), FP_SUBNORMAL);
    lt::AllP p;
    p.on[7] = true;
    std::vector<float> l, r;
    run(p, tiny, l, r, 7, 8);
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_EQ(l[i], 0.0f) << i;
        ASSERT_EQ(r[i], 0.0f) << i;
    }
}

//==============================================================================
lt::AllP chainFor(const lt::SolveSettings& s)
{
    lt::AllP p;
    p.on[1] = p.on[7] = true;
    p.eq.bg[2] = 1.5f;
    lt::limiterCharacter(p.li, lt::profileOf(s.genre), s);
    return p;
}

// The settings every render of a gain search runs with: the Limiter on at the
// settings' ceiling, the Dither off.
lt::AllP searchSettingsOf(const lt::AllP& p, const lt::SolveSettings& s)
{
    lt::AllP q = p;
    q.on[7] = true;
    q.on[8] = false;
    q.li.ceil = s.ceiling;
    return q;
}

// The chain before the Limiter, as a search starts from it.
struct PreLimiter
{
    std::vector<float> left, right;
    lt::RenderStats stats;
};

PreLimiter preLimiter(const lt::AllP& q, const lt::Capture& cap)
{
    PreLimiter pre;
    lt::render(q, cap.left.data(), cap.right.data(), static_cast<int>(cap.left.size()), cap.sampleRate, pre.left,
               pre.right, pre.stats, 0, 7);
    return pre;
}

TEST(GainSearch, LandsOnTheTargetWithAtMostFourProbeThreads)
{
    struct Case
    {
        float level, target;
        int style;
    };
    const Case cases[] = { { 0.12f, -10.0f, 3 }, { 0.05f, -12.0f, 1 }, { 0.2f, -8.0f, 3 } };
    for (const auto& c : cases)
    {
        const auto cap = programme(8.0, 48000.0, c.level);
        lt::SolveSettings s;
        s.targetLufs = c.target;
        s.style = c.style;
        auto& counts = lt::detail::probeThreads();
        counts.reset();
        const auto r = lt::solveGain(chainFor(s), &cap, s, false, -100.0f, -100.0f, kNoHint);
        SCOPED_TRACE(c.target);
        EXPECT_TRUE(r.measured);
        EXPECT_FALSE(r.heldBack);
        EXPECT_NEAR(r.landedLufs, c.target, 0.05f);
        EXPECT_NEAR(r.gain * 10.0f, std::round(r.gain * 10.0f), 1e-3f);
        EXPECT_LE(r.landedTruePeak, s.ceiling + 1e-4f);
        EXPECT_EQ(counts.live.load(), 0);
        EXPECT_GE(counts.peak.load(), 2);
        EXPECT_LE(counts.peak.load(), 4);
        EXPECT_LE(counts.started.load(), 1 + 4 * 5 + 1);
    }
}

#if defined(__linux__)
// In a child process whose address space leaves no room for another thread's
// stack, every task still runs (on the calling thread) and nothing is left
// running: the solver's fan-outs (gain probes, ring and clipper searches)
// never take the host down when threads run out.
TEST(ParallelRuns, EveryTaskRunsWhenNoThreadCanBeStarted)
{
    const auto starved = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        rlim_t bytes = 0;
        while (std::getline(status, line))
            if (line.rfind("VmSize:", 0) == 0)
                bytes = static_cast<rlim_t>(std::stoll(line.substr(7))) * 1024;
        const rlimit limit { bytes + (1 << 20), bytes + (1 << 20) };
        if (bytes == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
            std::_Exit(3);
        try
        {
            std::thread probe([] {});
            probe.join();
            std::_Exit(2); // threads can still be started: nothing is tested
        }
        catch (...)
        {
        }
        std::atomic<int> ran { 0 };
        lt::runConcurrently(4, [&ran](int i) { ran.fetch_or(1 << i); });
        std::_Exit(ran.load() == 15 ? 0 : 1);
    };
    EXPECT_EXIT(starved(), ::testing::ExitedWithCode(0), "");
}
#endif

TEST(GainSearch, LouderThanTheTargetAndVeryQuiet)
{
    // Louder than the target with peaks under the ceiling: the gain is the
    // difference to the nearest 0.1 dB, negative.
    lt::SolveSettings s;
    s.targetLufs = -21.0f;
    const auto loud = programme(6.0, 48000.0, 0.3f);
    auto p = chainFor(s);
    p.li.gain = 0.0f;
    p.li.ceil = s.ceiling;
    std::vector<float> l, r;
    lt::RenderStats fast;
    fast.limiterBaseLatencyOnly = true;
    fast = run(p, loud, l, r, 0, 8, fast);
    ASSERT_EQ(fast.limitMax, 0.0f);
    ASSERT_GT(fast.lufs, -21.0f);
    const auto r1 = lt::solveGain(p, &loud, s, true, -100.0f, -100.0f, kNoHint);
    EXPECT_FLOAT_EQ(r1.gain, std::round((-21.0f - fast.lufs) * 10.0f) / 10.0f);
    EXPECT_LT(r1.gain, -0.5f);
    EXPECT_NEAR(r1.landedLufs, -21.0f, 0.06f);

    const auto quiet = programme(6.0, 48000.0, 0.001f);
    s.targetLufs = -6.0f;
    const auto r2 = lt::solveGain(chainFor(s), &quiet, s, false, -100.0f, -100.0f, 3.0f);
    EXPECT_EQ(r2.gain, 24.0f);
    EXPECT_LT(r2.landedLufs, -6.5f);
}

// A mix louder than the target that the Limiter squashes at GAIN 0: turning
// the gain down also lets the limiter give back some reduction, so a straight
// estimate misses; the search probes downward and lands on the target, and
// the landing it states is the one a fresh render of the chain measures.
TEST(GainSearch, DownwardGainIsProbedAndLands)
{
    for (float target : { -12.0f, -10.0f })
    {
        SCOPED_TRACE(target);
        lt::SolveSettings s;
        s.targetLufs = target;
        s.style = 3;
        const auto hot = programme(8.0, 48000.0, 1.8f);
        auto p = chainFor(s);
        p.li.ceil = s.ceiling;
        std::vector<float> l, r;
        lt::RenderStats at0;
        at0 = run(p, hot, l, r, 0, 8, at0);
        ASSERT_GT(at0.limitAvg, 2.0f) << "the limiter works hard at GAIN 0";
        ASSERT_GT(at0.lufs, target + 1.0f);
        const auto res = lt::solveGain(p, &hot, s, false, -100.0f, -100.0f, kNoHint);
        EXPECT_TRUE(res.measured);
        EXPECT_LT(res.gain, 0.0f);
        EXPECT_NEAR(res.landedLufs, target, 0.06f);
        auto q = p;
        q.li.gain = res.gain;
        lt::RenderStats check;
        check = run(q, hot, l, r, 0, 8, check);
        EXPECT_NEAR(check.lufs, res.landedLufs, 0.02f) << "the stated landing is measured";
        std::printf("target %.1f: GAIN %.1f dB lands at %.2f LUFS (straight estimate %.1f dB)\n", target, res.gain,
                    res.landedLufs, target - at0.lufs);
    }
}

TEST(GainSearch, HoldQualityStopsShortInTenthsOfADecibel)
{
    const auto cap = programme(8.0, 48000.0, 0.12f);
    lt::SolveSettings s;
    s.targetLufs = -6.0f; // far more than a Clean style allows
    s.style = 0;
    const auto p = chainFor(s);
    const auto free = lt::solveGain(p, &cap, s, false, -100.0f, -100.0f, kNoHint);
    const auto held = lt::solveGain(p, &cap, s, true, -100.0f, -100.0f, kNoHint);
    EXPECT_TRUE(free.overAllowance);
    EXPECT_FALSE(free.heldBack);
    EXPECT_TRUE(held.heldBack);
    EXPECT_TRUE(held.overAllowance);
    EXPECT_LT(held.gain, free.gain - 1.0f);
    EXPECT_NEAR(held.gain * 10.0f, std::round(held.gain * 10.0f), 1e-3f);
    EXPECT_LT(held.landedLufs, -6.5f);
    EXPECT_EQ(held.limitAtTarget, free.limitAtTarget);
    // Held where the limiting stays within what the style allows.
    EXPECT_LE(held.limitAvg, lt::limitAllowance(s) + 0.15f);
}

// The Limiter rendered afresh at the gain a search found, over the audio it searched.
lt::RenderStats renderAfresh(lt::AllP q, float gain, const PreLimiter& pre, double rate, std::vector<float>& L,
                             std::vector<float>& R)
{
    q.li.gain = gain;
    lt::RenderStats fresh;
    lt::render(q, pre.left.data(), pre.right.data(), static_cast<int>(pre.left.size()), rate, L, R, fresh, 7, 8);
    return fresh;
}

// The landing handed back is one render of the Limiter at the gain found,
// whether the search kept its first landing or held the gain back: the same
// samples and figures as a render made afresh at that gain.
TEST(GainSearch, LandingIsTheRenderAtTheGainFound)
{
    const auto cap = programme(8.0, 48000.0, 0.12f);
    const int n = static_cast<int>(cap.left.size());
    for (const bool hold : { false, true })
    {
        SCOPED_TRACE(hold ? "held" : "free");
        lt::SolveSettings s;
        s.targetLufs = -6.0f;
        s.style = 0;
        const auto p = chainFor(s);
        lt::AllP q = searchSettingsOf(p, s);
        const PreLimiter pre = preLimiter(q, cap);

        lt::GainLanding landed;
        const auto r = lt::solveGainOn(p, pre.left.data(), pre.right.data(), n, cap.sampleRate, pre.stats.truePeak,
                                       s, hold, kNoHint, &landed);
        ASSERT_TRUE(r.measured);
        EXPECT_EQ(r.heldBack, hold);
        EXPECT_EQ(landed.settings.li.gain, r.gain);

        std::vector<float> L, R;
        const lt::RenderStats fresh = renderAfresh(q, r.gain, pre, cap.sampleRate, L, R);
        EXPECT_TRUE(L == landed.left && R == landed.right);
        EXPECT_EQ(r.landedLufs, fresh.lufs);
        EXPECT_EQ(r.landedTruePeak, fresh.truePeak);
        EXPECT_EQ(r.limitAvg, fresh.limitAvg);
        EXPECT_EQ(r.limitP95, fresh.limitP95);
    }
}

// The gain search written plainly, one probe at a time: the search toward the
// target in passes of four, the probe at the gain found, HOLD QUALITY's
// search below it, then the landing at the gain kept.
lt::GainResult plainSearch(const lt::AllP& p, const std::vector<float>& preL, const std::vector<float>& preR,
                           double rate, float preTP, const lt::SolveSettings& s, bool hold, float hint)
{
    const lt::AllP q = searchSettingsOf(p, s);
    const int n = static_cast<int>(preL.size());
    const auto probe = [&](float g) {
        lt::AllP at = q;
        at.li.gain = g;
        lt::RenderStats st;
        st.skipTruePeak = st.limiterBaseLatencyOnly = true;
        std::vector<float> l, r;
        lt::render(at, preL.data(), preR.data(), n, rate, l, r, st, 7, 8);
        return st;
    };
    const float A = lt::limitAllowance(s), floor = lt::psrFloor(s);
    const auto excess = [&](const lt::RenderStats& st) {
        float e = std::max(st.limitAvg - A, st.limitP95 - (A + 3.0f));
        if (st.limitP95 >= 0.5f)
            e = std::max(e, floor - st.psrLow);
        return e;
    };
    // Passes until one lands within tolerance, five are done or the bracket is 0.1 dB.
    const auto search = [&](float& lo, float& hi, float& loV, float& hiV, std::vector<float> cands, float goal,
                            float tolerance, const auto& value, const auto& seen) {
        for (int pass = 0; pass < 5; ++pass)
        {
            if (pass > 0)
            {
                cands.clear();
                const float span = hi - lo;
                const float est = lo + span * (goal - loV) / std::max(hiV - loV, 0.001f);
                for (float k : { -0.12f, -0.04f, 0.04f, 0.12f })
                    cands.push_back(std::min(std::max(est + span * k, lo + 0.02f), hi - 0.02f));
            }
            for (auto& c : cands)
                c = std::min(std::max(c, lo + 0.01f), hi - 0.01f);
            std::sort(cands.begin(), cands.end());
            std::vector<float> kept;
            for (float c : cands)
                if (kept.empty() || c - kept.back() >= 0.02f)
                    kept.push_back(c);
            bool hit = false;
            for (float g : kept)
            {
                const float v = value(probe(g));
                seen(g, v);
                if (v <= goal)
                {
                    if (g > lo)
                    {
                        lo = g;
                        loV = v;
                    }
                }
                else if (g < hi)
                {
                    hi = g;
                    hiV = v;
                }
                hit = hit || std::abs(v - goal) < tolerance;
            }
            if (hit || !(hi - lo > 0.1f))
                break;
        }
    };

    lt::GainResult r;
    const float target = s.targetLufs;
    r.targetLufs = target;
    const float lufs0 = probe(0.0f).lufs;
    float g;
    if (std::abs(lufs0 - target) <= 0.05f)
    {
        g = std::max(target - lufs0, -12.0f);
    }
    else
    {
        const bool up = lufs0 < target;
        float lo = up ? 0.0f : -12.0f, hi = up ? 24.0f : 0.0f;
        float loV = up ? lufs0 : std::min(target - 1.0f, lufs0 - 12.0f);
        float hiV = up ? std::max(target + 1.0f, lufs0 + 12.0f) : lufs0;
        std::vector<float> first;
        if (std::isnan(hint))
        {
            const float d = up ? std::clamp(target - lufs0, 0.1f, 23.9f) : std::clamp(target - lufs0, -11.9f, -0.1f);
            first = up ? std::vector<float> { d, d + 1.5f, d + 3.5f, d + 7.0f }
                       : std::vector<float> { d, d - 1.5f, d - 3.5f, d - 7.0f };
        }
        else
        {
            const float h = up ? std::clamp(hint, 0.1f, 23.9f) : std::clamp(hint, -11.9f, -0.1f);
            first = up ? std::vector<float> { h - 0.6f, h, h + 0.6f, h + 2.0f }
                       : std::vector<float> { h - 2.0f, h - 0.6f, h, h + 0.6f };
        }
        bool haveBest = false;
        float bestGain = 0.0f, bestLufs = -100.0f;
        search(lo, hi, loV, hiV, first, target, 0.04f + 1e-6f, [](const lt::RenderStats& st) { return st.lufs; },
               [&](float gain, float v) {
                   if (!haveBest || std::abs(v - target) < std::abs(bestLufs - target))
                   {
                       haveBest = true;
                       bestGain = gain;
                       bestLufs = v;
                   }
               });
        if (up)
            g = (bestLufs < target - 0.5f && bestGain > 23.0f) ? 24.0f : bestGain;
        else
            g = (bestLufs > target + 0.5f && bestGain < -11.0f) ? -12.0f : bestGain;
    }

    const float gT = lt::nearestTenth(g);
    r.gain = gT;
    const lt::RenderStats pT = probe(gT);
    const float exT = excess(pT);
    r.overAllowance = exT > 0.05f;
    r.limitAtTarget = pT.limitAvg;
    if (hold && exT > 0.05f)
    {
        float lo = std::max(std::min(s.ceiling - preTP, gT), -12.0f), hi = gT, loV = -A, hiV = exT;
        if (hi - lo > 0.1f)
        {
            const float span = hi - lo;
            const float est = lo + span * (0.0f - loV) / std::max(hiV - loV, 0.001f);
            std::vector<float> first;
            for (float k : { -0.12f, -0.04f, 0.04f, 0.12f })
                first.push_back(std::min(std::max(est + span * k, lo + 0.02f), hi - 0.02f));
            search(lo, hi, loV, hiV, first, 0.0f, 0.05f, excess, [](float, float) {});
        }
        r.gain = std::floor(lo * 10.0f + 1e-3f) / 10.0f + 0.0f;
        r.heldBack = true;
        float e = pT.limitAvg - A;
        r.stopBy = lt::HoldStop::average;
        r.stopValue = pT.limitAvg;
        r.stopBound = A;
        if (pT.limitP95 - (A + 3.0f) > e)
        {
            e = pT.limitP95 - (A + 3.0f);
            r.stopBy = lt::HoldStop::loudest;
            r.stopValue = pT.limitP95;
            r.stopBound = A + 3.0f;
        }
        if (pT.limitP95 >= 0.5f && floor - pT.psrLow > e)
        {
            r.stopBy = lt::HoldStop::peaks;
            r.stopValue = pT.psrLow;
            r.stopBound = floor;
        }
    }

    lt::AllP at = q;
    at.li.gain = r.gain;
    lt::RenderStats fin;
    std::vector<float> l, rr;
    lt::render(at, preL.data(), preR.data(), n, rate, l, rr, fin, 7, 8);
    r.landedLufs = fin.lufs;
    r.landedTruePeak = fin.truePeak;
    r.limitAvg = fin.limitAvg;
    r.limitMax = fin.limitMax;
    r.limitP95 = fin.limitP95;
    r.psrLow = fin.psrLow;
    r.limitMaxAt = fin.limitMaxAt;
    r.measured = true;
    return r;
}

// The search on one thread and on four, the true peak before the Limiter
// handed over or measured by the search, gives what the plain search gives,
// bit for bit: held back below a bracket, not held, from a hint, and for a
// mix louder than the target.
TEST(GainSearch, TheSameAsThePlainSearch)
{
    struct Case
    {
        const char* name;
        float level, target;
        int style;
        bool hold;
        float hint;
        bool held;   // the plain search holds the gain back
        bool louder; // and searches downward
    };
    const Case cases[] = {
        { "held back", 0.12f, -6.0f, 0, true, kNoHint, true, false },
        { "not held", 0.12f, -6.0f, 0, false, kNoHint, false, false },
        { "held back from a hint", 0.12f, -7.0f, 2, true, 4.0f, true, false },
        { "louder than the target", 0.3f, -21.0f, 0, true, kNoHint, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto cap = programme(8.0, 48000.0, c.level);
        const int n = static_cast<int>(cap.left.size());
        lt::SolveSettings s;
        s.targetLufs = c.target;
        s.style = c.style;
        const auto p = chainFor(s);
        const PreLimiter pre = preLimiter(searchSettingsOf(p, s), cap);

        const lt::GainResult plain =
            plainSearch(p, pre.left, pre.right, cap.sampleRate, pre.stats.truePeak, s, c.hold, c.hint);
        EXPECT_EQ(plain.heldBack, c.held);
        EXPECT_EQ(plain.gain < 0.0f, c.louder) << plain.gain;
        for (const int threads : { 1, 4 })
            for (const float tp : { pre.stats.truePeak, std::numeric_limits<float>::quiet_NaN() })
            {
                SCOPED_TRACE(testing::Message() << threads << " threads, true peak " << tp);
                lt::GainLanding landed;
                const auto r = lt::solveGainOn(p, pre.left.data(), pre.right.data(), n, cap.sampleRate, tp, s, c.hold,
                                               c.hint, &landed, nullptr, threads);
                for (auto [x, y] : { std::pair { r.gain, plain.gain }, std::pair { r.landedLufs, plain.landedLufs },
                                     std::pair { r.landedTruePeak, plain.landedTruePeak },
                                     std::pair { r.limitAvg, plain.limitAvg }, std::pair { r.limitMax, plain.limitMax },
                                     std::pair { r.limitP95, plain.limitP95 }, std::pair { r.psrLow, plain.psrLow },
                                     std::pair { r.limitMaxAt, plain.limitMaxAt },
                                     std::pair { r.limitAtTarget, plain.limitAtTarget },
                                     std::pair { r.stopValue, plain.stopValue },
                                     std::pair { r.stopBound, plain.stopBound } })
                    EXPECT_TRUE(lt::test::sameBits(x, y)) << x << " vs " << y;
                EXPECT_EQ(r.measured, plain.measured);
                EXPECT_EQ(r.overAllowance, plain.overAllowance);
                EXPECT_EQ(r.heldBack, plain.heldBack);
                EXPECT_EQ(r.stopBy, plain.stopBy);
                EXPECT_EQ(landed.settings.li.gain, r.gain);
            }
    }
}

// A search from a gain found for nearly the same audio: a hint within 0.2 dB
// of the answer lands on a tenth within 0.2 dB of it, at the target, with the
// landing a render at that gain, on one thread or four; a hint further off,
// or one HOLD QUALITY has to hold back from, is searched from the nearest
// tenth tried, as the plain search does from there.
TEST(GainSearch, FromANearHint)
{
    struct Case
    {
        const char* name;
        float target;
        int style;
        bool hold;
        float offset;  // of the hint from the plain search's answer, dB
        bool searched; // the search runs after the tenths around the hint
        float from;    // from the tenth this far from the hint, nearest the target
    };
    const Case cases[] = {
        { "on the answer", -9.0f, 2, false, 0.0f, false, 0.0f },
        { "a tenth under", -9.0f, 2, false, -0.1f, false, 0.0f },
        { "two tenths over", -9.0f, 2, false, 0.2f, false, 0.0f },
        { "three dB over", -9.0f, 2, false, 3.0f, true, -0.2f },
        { "held back", -6.0f, 0, true, 0.0f, true, 0.2f },
    };
    const auto cap = programme(8.0, 48000.0, 0.12f);
    const int n = static_cast<int>(cap.left.size());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        lt::SolveSettings s;
        s.targetLufs = c.target;
        s.style = c.style;
        const auto p = chainFor(s);
        const lt::AllP q = searchSettingsOf(p, s);
        const PreLimiter pre = preLimiter(q, cap);
        const lt::GainResult answer =
            plainSearch(p, pre.left, pre.right, cap.sampleRate, pre.stats.truePeak, s, c.hold, kNoHint);
        const float hint = answer.gain + c.offset;
        for (const int threads : { 1, 4 })
        {
            SCOPED_TRACE(testing::Message() << threads << " threads");
            lt::GainLanding landed;
            const auto r = lt::solveGainOn(p, pre.left.data(), pre.right.data(), n, cap.sampleRate,
                                           pre.stats.truePeak, s, c.hold, hint, &landed, nullptr, threads, true);
            ASSERT_TRUE(r.measured);
            EXPECT_EQ(landed.settings.li.gain, r.gain);
            // A tenth expected to land, right or wrong, changes nothing but
            // which landing is rendered beside the probes.
            for (const float likely : { r.gain, r.gain - 0.1f, hint + 5.0f })
            {
                if (threads == 1)
                    break;
                SCOPED_TRACE(testing::Message() << "likely " << likely);
                lt::GainLanding other;
                const auto o = lt::solveGainOn(p, pre.left.data(), pre.right.data(), n, cap.sampleRate,
                                               pre.stats.truePeak, s, c.hold, hint, &other, nullptr, threads, true,
                                               likely);
                EXPECT_TRUE(lt::test::sameBits(o.gain, r.gain));
                EXPECT_TRUE(lt::test::sameBits(o.landedLufs, r.landedLufs));
                EXPECT_TRUE(lt::test::sameBits(o.landedTruePeak, r.landedTruePeak));
                EXPECT_EQ(o.heldBack, r.heldBack);
                EXPECT_TRUE(other.left == landed.left && other.right == landed.right);
            }
            if (!c.searched)
            {
                EXPECT_NEAR(r.gain * 10.0f, std::round(r.gain * 10.0f), 1e-3f);
                EXPECT_LE(std::abs(r.gain - hint), 0.2f + 1e-4f);
                EXPECT_NEAR(r.landedLufs, s.targetLufs, 0.1f);
                EXPECT_FALSE(r.heldBack);
                std::vector<float> L, R;
                const lt::RenderStats fresh = renderAfresh(q, r.gain, pre, cap.sampleRate, L, R);
                EXPECT_TRUE(L == landed.left && R == landed.right);
                EXPECT_EQ(r.landedLufs, fresh.lufs);
                continue;
            }
            // Searched from the tenth nearest the target among those tried.
            const float from = std::round((hint + c.from) * 10.0f) / 10.0f;
            const lt::GainResult plain =
                plainSearch(p, pre.left, pre.right, cap.sampleRate, pre.stats.truePeak, s, c.hold, from);
            EXPECT_TRUE(lt::test::sameBits(r.gain, plain.gain)) << r.gain << " vs " << plain.gain;
            EXPECT_TRUE(lt::test::sameBits(r.landedLufs, plain.landedLufs));
            EXPECT_EQ(r.heldBack, plain.heldBack);
        }
    }
}

TEST(GainSearch, EndToEndOnA45SecondProgramme)
{
    for (double rate : { 48000.0 })
    {
        SCOPED_TRACE(rate);
        const auto cap = programme(45.0, rate, 0.08f, 11);
        lt::SolveSettings s;
        s.targetLufs = -9.0f;
        s.ceiling = -1.0f;
        s.style = 3;
        auto p = chainFor(s);
        const auto r = lt::solveGain(p, &cap, s, false, -100.0f, -100.0f, kNoHint);

        p.li.gain = r.gain;
        p.li.ceil = s.ceiling;
        std::vector<float> l, rr;
        const auto out = run(p, cap, l, rr, 0, 8);
        const auto ur = static_cast<unsigned>(rate);
        EXPECT_NEAR(out.lufs, s.targetLufs, 0.1f);
        EXPECT_NEAR(lt::test::ebuIntegrated(l.data(), rr.data(), l.size(), ur), s.targetLufs, 0.1);
        EXPECT_LE(lt::test::ebuTruePeakDb(l.data(), rr.data(), l.size(), ur), s.ceiling);
    }
}

} // namespace

// A hot mix turned down still has the limiter working: the sentence says how
// much it takes, not that it only holds the ceiling.
TEST(GainSearch, AlreadyLouderSaysWhatTheLimiterStillDoes)
{
    lt::SolveSettings s;
    s.targetLufs = -10.0f;
    s.style = 3;
    const auto hot = programme(8.0, 48000.0, 1.8f);
    auto p = chainFor(s);
    const auto r = lt::solveGain(p, &hot, s, false, -100.0f, -100.0f, kNoHint);
    ASSERT_LT(r.gain, -0.05f);
    ASSERT_GT(r.limitMax, 0.05f);
    p.li.gain = r.gain;
    EXPECT_EQ(lt::loudnessFinding(p.li, r, s, -3.0f).did,
              juce::String("The mix is already louder than the target: GAIN -6.2 dB; the limiter still takes 0.5 dB "
                           "on average on the loud parts, 3.4 dB at most, to hold the -1.0 dBTP ceiling"));
}

// HOLD QUALITY names the measure that held the GAIN back, with its value at the
// target and the style's bound, on three measured mixes that each stop on a
// different one: a full programme on its average limiting, bare kicks on the
// limiting of their loudest moments, a dense chord with small kicks on its
// peaks squeezed toward the loudness (where the average limiting at the target
// is under 0.5 dB, which the sentence once quoted as the reason).
TEST(GainSearch, HoldQualityNamesWhatStoppedIt)
{
    constexpr double pi = 3.14159265358979323846;
    const double beat = 60.0 / 124.0;
    const auto build = [&](double chord, double kick, double kickDecay) {
        lt::Capture c;
        c.sampleRate = 48000.0;
        c.left.resize(8 * 48000);
        for (size_t i = 0; i < c.left.size(); ++i)
        {
            const double t = static_cast<double>(i) / 48000.0, b = std::fmod(t, beat);
            c.left[i] = static_cast<float>(chord * (std::sin(2 * pi * 110 * t) + std::sin(2 * pi * 165 * t))
                                           + kick * std::sin(2 * pi * 50 * b) * std::exp(-b * kickDecay)
                                           + 0.01 * std::sin(2 * pi * 440 * t));
        }
        c.right = c.left;
        return c;
    };
    struct Case
    {
        const char* name;
        lt::Capture cap;
        float target;
        lt::HoldStop stop;
        const char* did;
    };
    const Case cases[] = {
        { "programme", programme(8.0, 48000.0, 0.12f), -9.0f, lt::HoldStop::average,
          "Landed at -9.3 LUFS, 0.3 LU under the target: going further would take 2.6 dB of average limiting on the "
          "loud parts, over the 2.0 dB the style allows. GAIN +19.7 dB" },
        { "kicks", build(0.0, 0.3, 25.0), -9.0f, lt::HoldStop::loudest,
          "Landed at -17.8 LUFS, 8.8 LU under the target: going further would take 12.9 dB of limiting on the "
          "most limited 5 % of the loud parts, over the 5.0 dB the style allows. GAIN +15.6 dB" },
        { "chord and kicks", build(0.1, 0.1, 25.0), -6.0f, lt::HoldStop::peaks,
          "Landed at -6.5 LUFS, 0.5 LU under the target: going further would squeeze the peaks to 4.9 dB over the "
          "short-term loudness, under the 5.5 dB the style keeps. GAIN +11.9 dB" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        lt::SolveSettings s;
        s.targetLufs = c.target;
        s.style = 0; // Clean: 2 dB average, 5 dB on the loudest moments, peaks 5.5 dB over the loudness
        const auto p = chainFor(s);
        const auto r = lt::solveGain(p, &c.cap, s, true, -100.0f, -100.0f, kNoHint);
        ASSERT_TRUE(r.heldBack);
        EXPECT_EQ(r.stopBy, c.stop);
        if (c.stop == lt::HoldStop::peaks)
            EXPECT_LT(r.stopValue, r.stopBound);
        else
            EXPECT_GT(r.stopValue, r.stopBound);
        const auto f = lt::loudnessFinding(p.li, r, s, -20.0f);
        EXPECT_EQ(f.did, juce::String(c.did));
    }
}
