// The solve on many threads against the solve on one: the chain's modules
// rendered as a pipeline, the meters side by side, the gain search probing
// ahead, the Multiband threshold halvings probed a round at a time. Every
// figure, setting, finding and note must come out the same, bit for bit, on
// mixes with heavy limiting, long quiet passages, a move the fit would send
// against its reason and a correction the halving check keeps at its full
// amount (its second measure on a render taken over from before the first).

#include "analysis/Analyse.h"
#include "params/ParamIo.h"
#include "assistant/SculptorCurve.h"
#include "solver/Gain.h"
#include "solver/Render.h"
#include "solver/Solve.h"
#include "solver/SolveStages.h"
#include "support/SameBits.h"
#include "support/SyntheticMix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <cstring>
#include <thread>

namespace lt
{
namespace
{

struct Mix
{
    const char* name;
    Capture capture;
    SolveSettings settings;
};

SolveSettings settingsFor(float target, int genre, int style)
{
    SolveSettings s;
    s.targetLufs = target;
    s.genre = genre;
    s.style = style;
    return s;
}

// A loud mix pushed to a loud target: the Limiter works hard and HOLD
// QUALITY holds the gain back.
Mix heavy()
{
    test::MixOptions o;
    o.seconds = 30.0;
    o.gainDb = -4.0f;
    return { "heavy limiting", test::syntheticMix(o), settingsFor(-6.0f, 0, 3) };
}

// Music with two long near-silent stretches: a breakdown at -45 dB and room
// tone at -70 dB.
Mix quiet()
{
    test::MixOptions o;
    o.seconds = 50.0;
    o.gainDb = -10.0f;
    Capture c = test::syntheticMix(o);
    for (size_t i = 0; i < c.left.size(); ++i)
    {
        const double t = static_cast<double>(i) / c.sampleRate;
        const float g = t > 12.0 && t < 25.0 ? 0.0056f : (t > 35.0 && t < 46.0 ? 0.0003f : 1.0f);
        c.left[i] *= g;
        c.right[i] *= g;
    }
    return { "long quiet passages", std::move(c), settingsFor(-10.0f, 0, 0) };
}

// A loud mix with a held harsh band and no booming bass, Dub Techno / Punchy
// at -6 LUFS: a presence region below its target, which the fit alone would
// cut to make up for the mid bell's boost beside it. A move against its own
// reason is not made, so the halving check finds nothing made worse here
// (it used to halve that cut).
Mix halving()
{
    test::MixOptions o;
    o.seconds = 40.0;
    o.gainDb = -4.0f;
    o.boomingNote = false;
    o.seed = 102;
    return { "a correction halved", test::syntheticMix(o), settingsFor(-6.0f, 3, 2) };
}

// A loud mix whose top was rolled off above 10 kHz (as an export from a lossy
// source is), Ambient / Dense at -6 LUFS: the high shelf lifts the dull top,
// and the check keeps it against the top measured without it (on a render
// without it, the same on every number of threads). The plan as it finally
// plays has the top nearer its range than the mix, so the shelf's words need
// no figures without it.
Mix keptFull()
{
    test::MixOptions o;
    o.seconds = 40.0;
    o.gainDb = -4.0f;
    o.boomingNote = false;
    o.sideBass = false;
    o.seed = 102;
    Capture c = test::syntheticMix(o);
    // Eight one-pole low-passes at 10 kHz.
    const float k = 1.0f - std::exp(-6.2831853f * 10000.0f / static_cast<float>(c.sampleRate));
    for (auto* channel : { &c.left, &c.right })
    {
        float z[8] = {};
        for (auto& x : *channel)
        {
            float v = x;
            for (float& stage : z)
                v = stage += k * (v - stage);
            x = v;
        }
    }
    return { "a correction kept at its full amount", std::move(c), settingsFor(-6.0f, 7, 3) };
}

// Every field of two plans, bit for bit.
void expectSamePlan(const Plan& a, const Plan& b, const char* name)
{
    SCOPED_TRACE(name);
    EXPECT_EQ(captureParams(a.params), captureParams(b.params));
    EXPECT_TRUE(a.params.scCurve == b.params.scCurve);
    ASSERT_EQ(a.findings.size(), b.findings.size());
    for (size_t i = 0; i < a.findings.size(); ++i)
        EXPECT_TRUE(a.findings[i] == b.findings[i]) << a.findings[i].title << ": " << a.findings[i].did << " | "
                                                    << b.findings[i].did;
    EXPECT_TRUE(a.notes == b.notes);
    EXPECT_EQ(a.targetLine, b.targetLine);
    for (auto [x, y] : { std::pair { a.landedLufs, b.landedLufs }, std::pair { a.landedTruePeak, b.landedTruePeak },
                         std::pair { a.limitAvg, b.limitAvg }, std::pair { a.limitMax, b.limitMax },
                         std::pair { a.limitP95, b.limitP95 }, std::pair { a.psrLow, b.psrLow },
                         std::pair { a.planInLufs, b.planInLufs }, std::pair { a.targetLufs, b.targetLufs } })
        EXPECT_TRUE(lt::test::sameBits(x, y)) << x << " vs " << y;
    EXPECT_EQ(a.heldBack, b.heldBack);
    EXPECT_EQ(a.listened, b.listened);
    EXPECT_EQ(a.hadAudio, b.hadAudio);
    EXPECT_EQ(a.cancelled, b.cancelled);
    for (int m = 0; m < kNumModules; ++m)
        EXPECT_EQ(a.moduleWhy[static_cast<size_t>(m)], b.moduleWhy[static_cast<size_t>(m)]) << m;
}

bool anyHalved(const Plan& p)
{
    for (const auto& f : p.findings)
        if (f.did.contains("(halved:"))
            return true;
    return false;
}

TEST(SolveThreads, TheSamePlanOnOneThreadAndOnMany)
{
    for (auto make : { heavy, quiet, halving, keptFull })
    {
        const Mix mix = make();
        const Analysis a = analyse(mix.capture, false);
        ASSERT_TRUE(a.valid) << mix.name;

        auto& work = detail::solverWork();
        detail::probeThreads().reset();
        work.reset();
        const Plan serial = solve(a, &mix.capture, mix.settings, nullptr, 1);
        EXPECT_EQ(detail::probeThreads().peak.load(), 1) << mix.name << ": one thread probes one gain at a time";
        ASSERT_FALSE(serial.cancelled);

        for (const int threads : { 0, 3 })
        {
            detail::probeThreads().reset();
            work.reset();
            const Plan many = solve(a, &mix.capture, mix.settings, nullptr, threads);
            EXPECT_GT(detail::probeThreads().peak.load(), 1) << mix.name << ", " << threads << " threads";
            expectSamePlan(serial, many, mix.name);
        }

        // What makes each mix the case it stands for.
        if (make == heavy)
        {
            EXPECT_TRUE(serial.heldBack && serial.limitAvg > 1.5f) << serial.limitAvg;
        }
        if (make == halving)
        {
            for (const auto& f : serial.findings)
            {
                if (f.kind == Kind::presence)
                {
                    EXPECT_FALSE(f.applied < 0.0f && f.measured < 0.0f) << f.did << " / " << f.why;
                }
            }
            EXPECT_FALSE(anyHalved(serial));
        }
        if (make == keptFull)
        {
            const auto top = std::find_if(serial.findings.begin(), serial.findings.end(),
                                          [](const Finding& f) { return f.kind == Kind::top; });
            ASSERT_NE(top, serial.findings.end());
            const auto tenth = [](float x) { return std::round(x * 10.0f) / 10.0f; };
            EXPECT_FALSE(top->dropped) << top->did;
            EXPECT_TRUE(top->hasWithout && earnsItsPlace(*top, tenth(top->after), top->without))
                << top->after << " with it, " << top->without << " without it";
            EXPECT_TRUE(earnsItsPlace(*top, tenth(top->after), tenth(top->before))) << top->before << " -> " << top->after;
            EXPECT_FALSE(top->did.contains("(kept:")) << top->did;
        }
    }
}

// A House mix with a thin low end on its Punchy target: the style's glue
// takes level off a low end already under its range, and the solve judges it
// by what the credit measured it doing to the tone. One thread measures that
// credit before the judgement as many threads do beside the output's figures:
// the same glue, the same plan.
TEST(SolveThreads, TheGlueIsJudgedAlikeOnOneThreadAndOnMany)
{
    test::MixOptions o;
    o.seconds = 40.0;
    o.seed = 7;
    Capture c = test::syntheticMix(o);
    // Most of what lies under about 150 Hz taken out: a one-pole low-pass's
    // share subtracted, twice.
    const float k = 1.0f - std::exp(-6.2831853f * 150.0f / static_cast<float>(c.sampleRate));
    for (auto* channel : { &c.left, &c.right })
        for (int pass = 0; pass < 2; ++pass)
        {
            float z = 0.0f;
            for (auto& x : *channel)
            {
                z += k * (x - z);
                x -= 0.7f * z;
            }
        }
    const SolveSettings s = settingsFor(-8.0f, 0, 2);
    const Analysis a = analyse(c, false);
    ASSERT_TRUE(a.valid);
    const Plan serial = solve(a, &c, s, nullptr, 1);
    const Plan many = solve(a, &c, s, nullptr, 3);
    ASSERT_FALSE(serial.cancelled || many.cancelled);
    expectSamePlan(serial, many, "a thin low end glued");
    const Finding* glue = nullptr;
    for (const auto& f : many.findings)
        if (f.kind == Kind::glue)
            glue = &f;
    ASSERT_NE(glue, nullptr);
    EXPECT_TRUE(glue->did.contains("make-up") || glue->did.contains("Left out")) << glue->did;
}

// Halvings a round at a time against the plain halving loop, on a measure
// that rises with the threshold and on one that jumps about: the same answer
// and the same thresholds measured along the way, in fewer rounds.
TEST(SolveThreads, HalvingsByRoundsFollowThePlainLoop)
{
    const std::function<float(float)> measures[] = {
        [](float x) { return -0.1f * x; },
        [](float x) { return std::sin(x * 1.7f) * 3.0f + std::fmod(std::abs(x), 1.3f); },
    };
    for (const auto& measure : measures)
        for (const float goal : { 0.4f, 2.2f, 5.9f, -1.0f })
        {
            float lo = -60.0f, hi = 0.0f;
            std::vector<float> path;
            for (int step = 0; step < 9; ++step)
            {
                const float mid = (lo + hi) * 0.5f;
                path.push_back(mid);
                if (measure(mid) > goal)
                    lo = mid;
                else
                    hi = mid;
            }
            const float plain = (lo + hi) * 0.5f;

            for (int levels = 1; levels <= 3; ++levels)
            {
                std::mutex seenLock;
                std::vector<float> seen;
                int rounds = 0;
                const float got = halvings(
                    -60.0f, 0.0f, 9, levels, goal,
                    [&](float x) {
                        const std::lock_guard<std::mutex> lock(seenLock);
                        seen.push_back(x);
                        return measure(x);
                    },
                    [&] {
                        ++rounds;
                        return false;
                    });
                EXPECT_TRUE(lt::test::sameBits(got, plain)) << levels << ": " << got << " vs " << plain;
                for (float x : path)
                    EXPECT_NE(std::find(seen.begin(), seen.end(), x), seen.end()) << levels << " never measured " << x;
                EXPECT_EQ(rounds + 1, (9 + levels - 1) / levels) << levels;
                EXPECT_EQ(seen.size(), static_cast<size_t>(levels == 1 ? 9 : (levels == 2 ? 4 * 3 + 1 : 3 * 7)));
            }
        }
    EXPECT_EQ(halvingLevels(1, 1), 1);
    EXPECT_EQ(halvingLevels(8, 1), 3);
    EXPECT_EQ(halvingLevels(8, 2), 2);
    EXPECT_EQ(halvingLevels(8, 3), 1);
}

// The settings solved for a mix with every module but the Dither switched on.
AllP solvedAllOn(const Mix& mix)
{
    const Analysis a = analyse(mix.capture, false);
    AllP p = solve(a, &mix.capture, mix.settings, nullptr, 1).params;
    for (int m = 0; m < 8; ++m)
        p.on[m] = true;
    p.on[8] = false;
    return p;
}

// A chain order other than the modules' own.
constexpr int kShuffled[kNumModules] = { 6, 4, 0, 3, 1, 5, 2, 7, 8 };

// The whole chain before the Limiter, the Limiter alone and the chain through
// the Limiter in a shuffled order: the pipeline gives the samples and every
// figure of the render on one thread.
TEST(SolveThreads, PipelinedRenderEqualsOneThread)
{
    const Mix mix = halving();
    const AllP p = solvedAllOn(mix);
    const int* shuffled = kShuffled;
    const auto& c = mix.capture;
    const int n = static_cast<int>(c.left.size());

    struct Case
    {
        int from, to;
        const int* order;
        bool fast;
    };
    for (const Case k : { Case { 0, 7, nullptr, false }, Case { 0, 8, shuffled, false }, Case { 3, 8, nullptr, true },
                          Case { 7, 8, nullptr, false } })
    {
        SCOPED_TRACE(testing::Message() << k.from << ".." << k.to << (k.order ? " shuffled" : "") << (k.fast ? " fast" : ""));
        RenderStats one, many;
        for (RenderStats* s : { &one, &many })
        {
            s->wantTrace = true;
            s->wantCurve = true;
            s->limiterBaseLatencyOnly = k.fast;
        }
        many.threads = 6;
        std::vector<float> l1, r1, l2, r2;
        render(p, c.left.data(), c.right.data(), n, c.sampleRate, l1, r1, one, k.from, k.to, k.order);
        render(p, c.left.data(), c.right.data(), n, c.sampleRate, l2, r2, many, k.from, k.to, k.order);
        EXPECT_TRUE(l1 == l2 && r1 == r2);
        for (auto [x, y] : { std::pair { one.lufs, many.lufs }, std::pair { one.truePeak, many.truePeak },
                             std::pair { one.clipAvg, many.clipAvg }, std::pair { one.limitAvg, many.limitAvg },
                             std::pair { one.limitMax, many.limitMax }, std::pair { one.limitP95, many.limitP95 },
                             std::pair { one.limitMaxAt, many.limitMaxAt }, std::pair { one.psrLow, many.psrLow },
                             std::pair { one.loudLufs, many.loudLufs }, std::pair { one.mbAvg[0], many.mbAvg[0] },
                             std::pair { one.mbAvg[2], many.mbAvg[2] }, std::pair { one.repairAvg[0], many.repairAvg[0] },
                             std::pair { one.sculptorAvg[0], many.sculptorAvg[0] } })
            EXPECT_TRUE(lt::test::sameBits(x, y)) << x << " vs " << y;
        EXPECT_EQ(one.trace, many.trace);
        EXPECT_EQ(one.curve, many.curve);
        EXPECT_FALSE(many.cancelled);
    }
}

// The Sculptor working hard (following the kick, cutting on its hits, its
// band levels at full speed) alone and between the modules around it, as the
// verification renders it whole and the solve renders the excerpt, aligned
// and as played: on many threads its decisions and its bells run on a thread
// each, and the samples and its figures are those of one thread, bit for bit,
// over a track many times longer than the decisions in flight between them.
TEST(SolveThreads, SculptorOnTwoThreadsEqualsOneThread)
{
    const Mix mix = halving();
    AllP p = solvedAllOn(mix);
    p.sc = ScP {};
    p.sc.target = 0;
    p.sc.mode = 1;
    p.sc.process = 2;
    p.sc.focus = 1;
    p.sc.amount = 80.0f;
    p.sc.speed = 100.0f;
    p.scCurve = buildScCurve(mix.settings, analyse(mix.capture, false), 0.0f, 0.0f);
    const auto& c = mix.capture;
    const int n = static_cast<int>(c.left.size());

    struct Case
    {
        int from, to;
        bool played;
    };
    for (const Case k : { Case { 2, 3, false }, Case { 2, 3, true }, Case { 0, 7, false }, Case { 1, 4, true } })
    {
        SCOPED_TRACE(testing::Message() << k.from << ".." << k.to << (k.played ? " played" : ""));
        RenderStats one, many;
        one.played = many.played = k.played;
        many.threads = 4;
        std::vector<float> l1, r1, l2, r2;
        render(p, c.left.data(), c.right.data(), n, c.sampleRate, l1, r1, one, k.from, k.to);
        render(p, c.left.data(), c.right.data(), n, c.sampleRate, l2, r2, many, k.from, k.to);
        ASSERT_FALSE(many.cancelled);
        EXPECT_TRUE(l1 == l2 && r1 == r2);
        EXPECT_TRUE(lt::test::sameBits(one.sculptorAvg[0], many.sculptorAvg[0]));
        EXPECT_TRUE(lt::test::sameBits(one.sculptorAvg[1], many.sculptorAvg[1]));
        EXPECT_TRUE(lt::test::sameBits(one.lufs, many.lufs));
        if (k.from == 2)
        {
            // Not a bypass: the Sculptor moved the track by decibels.
            EXPECT_GT(one.sculptorAvg[0], 0.3f);
            double most = 0.0;
            for (int i = 0; i < n; ++i)
                most = std::max(most, std::abs(static_cast<double>(l1[static_cast<size_t>(i)]) - c.left[static_cast<size_t>(i)]));
            EXPECT_GT(most, 0.01);
        }
    }
}

// Each module's output taken from one render of the chain, on one thread and
// as a pipeline, in the chain order and shuffled: the samples a render of
// that module alone gives on the output of the module before it (the solve's
// credit of each module is measured on these).
TEST(SolveThreads, ModuleOutputsOfOneRenderEqualEachModuleAlone)
{
    const Mix mix = halving();
    AllP p = solvedAllOn(mix);
    p.on[3] = false; // a module that does not run leaves its output empty
    const int* shuffled = kShuffled;
    const auto& c = mix.capture;
    const int n = static_cast<int>(c.left.size());

    for (const int* order : { static_cast<const int*>(nullptr), shuffled })
        for (const int threads : { 1, 6 })
        {
            SCOPED_TRACE(testing::Message() << (order ? "shuffled" : "chain order") << ", threads " << threads);
            std::vector<float> taps[kNumModules][2];
            RenderStats stats;
            stats.limiterBaseLatencyOnly = true;
            stats.audioOnly = true;
            stats.threads = threads;
            stats.taps = &taps;
            std::vector<float> outL, outR;
            render(p, c.left.data(), c.right.data(), n, c.sampleRate, outL, outR, stats, 0, 8, order);
            ASSERT_FALSE(stats.cancelled);

            std::vector<float> l = c.left, r = c.right;
            for (int k = 0; k < kNumModules; ++k)
            {
                const int m = (order ? order : kDefaultOrder)[k];
                SCOPED_TRACE(kModName[m]);
                if (!p.on[m] || m == 8)
                {
                    EXPECT_TRUE(taps[m][0].empty() && taps[m][1].empty());
                    continue;
                }
                RenderStats alone;
                alone.limiterBaseLatencyOnly = true;
                alone.audioOnly = true;
                std::vector<float> nextL, nextR;
                render(p, l.data(), r.data(), n, c.sampleRate, nextL, nextR, alone, m, m + 1);
                l.swap(nextL);
                r.swap(nextR);
                EXPECT_TRUE(taps[m][0] == l && taps[m][1] == r);
            }
            EXPECT_TRUE(outL == l && outR == r);
        }
}

// A pipelined render stops when asked, whether the flag is up before it
// starts or is raised while the modules run, and leaves no thread behind.
TEST(SolveThreads, PipelinedRenderStopsWhenCancelled)
{
    test::MixOptions o;
    o.seconds = 120.0;
    const Capture c = test::syntheticMix(o);
    AllP p;
    for (int m = 0; m < 7; ++m)
        p.on[m] = true;
    const int n = static_cast<int>(c.left.size());
    for (const int delayMs : { -1, 30 })
    {
        std::atomic<bool> cancel { delayMs < 0 };
        RenderStats s;
        s.threads = 7;
        s.cancel = &cancel;
        std::thread raiser([&] {
            if (delayMs >= 0)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                cancel.store(true);
            }
        });
        std::vector<float> l, r;
        render(p, c.left.data(), c.right.data(), n, c.sampleRate, l, r, s, 0, 7);
        raiser.join();
        EXPECT_TRUE(s.cancelled) << delayMs;
    }
}

} // namespace
} // namespace lt
