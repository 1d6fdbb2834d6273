// The offline renderer, the loud excerpt and the limiter gain search.

#include "engine/dsp/Filters.h"
#include "engine/dsp/Meters.h"
#include "solver/Excerpt.h"
#include "solver/Gain.h"
#include "solver/Render.h"
#include "support/Ebur128Oracle.h"
#include "support/Programme.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

constexpr double kPi = 3.14159265358979323846;

struct Audio
{
    std::vector<float> l, r;
    double rate = 48000.0;
    int size() const { return static_cast<int>(l.size()); }
};

Audio programme(double seconds, double rate, float level = 0.3f, unsigned seed = 7)
{
    const auto c = lt::test::programme(seconds, rate, level, seed);
    Audio a;
    a.l = c.left;
    a.r = c.right;
    a.rate = rate;
    return a;
}

Audio sine(double seconds, double rate, double hz, float amp)
{
    Audio a;
    a.rate = rate;
    const int n = static_cast<int>(seconds * rate);
    for (int i = 0; i < n; ++i)
    {
        const auto v = static_cast<float>(amp * std::sin(2 * kPi * hz * i / rate));
        a.l.push_back(v);
        a.r.push_back(v);
    }
    return a;
}

// Modules run from `from` up to but not including `to`: 0 to 9 is the whole chain, 7 to 8 the
// Limiter alone, 0 to 7 what comes before it. The stats go in by value, carrying requests and
// preset figures, so the caller's own copy stays unchanged and can serve the next run.
lt::RenderStats run(const lt::AllP& p, const Audio& in, std::vector<float>& outL, std::vector<float>& outR, int from,
                    int to, lt::RenderStats s = {}, const int* order = nullptr)
{
    lt::render(p, in.l.data(), in.r.data(), in.size(), in.rate, outL, outR, s, from, to, order);
    return s;
}

// Mirrors the warm-up the renderer leaves out of its figures and must stay equal to it, as one
// test compares bit for bit. It is half a second, or a quarter of an input shorter than 2 s: 6 s
// at 48 kHz gives 24000 samples, 0.3 s gives 14400 / 4 = 3600.
int warmOf(int n, double rate) { return std::min(n / 4, static_cast<int>(rate * 0.5)); }

//==============================================================================
TEST(Renderer, AllOffIsAnIdentityMeasuredAfterTheWarmUp)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE(rate);
        const Audio in = programme(6.0, rate);
        lt::AllP p; // every module off
        std::vector<float> outL, outR;
        const auto s = run(p, in, outL, outR, 0, 9);
        EXPECT_EQ(outL, in.l);
        EXPECT_EQ(outR, in.r);

        const int warm = warmOf(in.size(), rate);
        const size_t rest = static_cast<size_t>(in.size() - warm);
        const auto ur = static_cast<unsigned>(rate);
        EXPECT_NEAR(s.lufs, lt::test::ebuIntegrated(in.l.data() + warm, in.r.data() + warm, rest, ur), 0.1);
        EXPECT_NEAR(s.truePeak, lt::test::ebuTruePeakDb(in.l.data() + warm, in.r.data() + warm, rest, ur), 0.3);
        EXPECT_EQ(s.limitAvg, 0.0f);
        EXPECT_EQ(s.clipAvg, 0.0f);
        EXPECT_FALSE(s.cancelled);
    }
}

TEST(Renderer, WarmUpIsLeftOutOfTheLoudness)
{
    // A loud burst early in the warm-up over a quiet rest: only the rest is
    // measured. (The meters keep their warmed-up filters and block ring, so
    // the burst ends well before the warm-up does.)
    Audio in = sine(4.0, 48000.0, 997.0, 0.05f);
    for (int i = 0; i < 4800; ++i)
        in.l[static_cast<size_t>(i)] = in.r[static_cast<size_t>(i)] = 0.9f * std::sin(2 * kPi * 440.0 * i / 48000.0);
    std::vector<float> outL, outR;
    const auto s = run(lt::AllP {}, in, outL, outR, 0, 9);
    const double rest = lt::test::ebuIntegrated(in.l.data() + 24000, in.r.data() + 24000, 4 * 48000 - 24000, 48000);
    const double whole = lt::test::ebuIntegrated(in.l.data(), in.r.data(), 4 * 48000, 48000);
    // Guards the test itself: the burst has to raise the loudness of the whole by over 3 LU, or a
    // renderer that measured the warm-up would pass too.
    ASSERT_GT(whole - rest, 3.0);
    EXPECT_NEAR(s.lufs, rest, 0.1);
    // The peak is that of the 0.05 sine, -26.0 dB. Had the burst's 0.9 been held over the warm-up,
    // it would read about -0.9 dB.
    EXPECT_NEAR(s.truePeak, 20 * std::log10(0.05), 0.05);
}

TEST(Renderer, LoudPartStatisticsAndCurve)
{
    struct Case
    {
        double seconds;
        size_t curveValues;
    };
    // B = n / 4800 blocks at 48 kHz: fewer than 4 gives no statistics, fewer
    // than 10 no curve.
    const Case cases[] = { { 10.0, 10 }, { 3.0, 3 }, { 1.0, 1 }, { 0.99, 0 }, { 0.35, 0 } };
    // The curve has one value per full second, ten blocks of 0.1 s. At 0.99 s there are 9 blocks:
    // enough for the loud-part figures, too few for the curve. At 0.35 s there are 3, and psrLow
    // and loudLufs read 0 and -100.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        const Audio in = sine(c.seconds, 48000.0, 997.0, 0.5f);
        lt::RenderStats s;
        s.wantCurve = true;
        // Twelve stale values, more than the longest case yields, show that a wanted curve is
        // replaced as a whole, and emptied when the input is too short for one.
        s.curve = { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f };
        std::vector<float> outL, outR;
        s = run(lt::AllP {}, in, outL, outR, 0, 9, s);
        ASSERT_EQ(s.curve.size(), c.curveValues);

        const double ref = lt::test::ebuIntegrated(in.l.data(), in.r.data(), in.l.size(), 48000);
        for (float v : s.curve)
            EXPECT_NEAR(v, ref, 0.05);
        if (c.seconds < 0.4)
        {
            EXPECT_EQ(s.psrLow, 0.0f);
            EXPECT_EQ(s.loudLufs, -100.0f);
        }
        else
        {
            // A steady sine: every judged block is loud, its PSR the peak over the loudness.
            EXPECT_NEAR(s.loudLufs, ref, 0.05);
            EXPECT_NEAR(s.psrLow, 20 * std::log10(0.5) - s.loudLufs, 0.02);
        }
    }

    // The psr percentile takes the lowest 5 % of the loud blocks.
    Audio in = sine(20.0, 48000.0, 997.0, 0.25f);
    // The spike fills one block of 200, in the left channel. It can raise the PSR of the blocks
    // near it, but a low percentile passes over raised values, so the expected figure still uses
    // the 0.25 peak.
    for (int i = 10 * 48000; i < 10 * 48000 + 4800; ++i)
        in.l[static_cast<size_t>(i)] = 0.99f; // one block with a spike
    std::vector<float> outL, outR;
    const auto s = run(lt::AllP {}, in, outL, outR, 0, 9);
    EXPECT_NEAR(s.psrLow, 20 * std::log10(0.25) - s.loudLufs, 0.05);
}

// The loudness and true peak a render states are those of the meters fed its
// output, their figures cleared after the warm-up, bit for bit, whatever the
// rate and length (a block length that does not divide the warm-up, fewer
// than four blocks, a tail shorter than a block).
TEST(Renderer, LoudnessAndTruePeakAreTheMetersOwn)
{
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0 })
        for (const double seconds : { 0.3, 1.05, 7.37 })
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << seconds << " s");
            const Audio in = programme(seconds, rate, 0.4f, 11);
            const int n = in.size();
            const int warm = warmOf(n, rate);
            std::vector<float> outL, outR;
            const auto s = run(lt::AllP {}, in, outL, outR, 0, 9);

            auto meter = std::make_unique<lt::dsp::Loudness>();
            meter->prepare(rate);
            // The split matters: the first call warms the filters, clearHistograms drops the
            // figures gathered so far but not the filter state, and the second call is what
            // counts. A fresh meter started at the end of the warm-up would see a step from
            // silence and could give different bits.
            meter->process(outL.data(), outR.data(), warm);
            meter->clearHistograms();
            meter->process(outL.data() + warm, outR.data() + warm, n - warm);
            EXPECT_EQ(s.lufs, meter->integrated());

            lt::dsp::TruePeak tp;
            tp.process(outL.data(), outR.data(), warm);
            tp.peak.store(0.0f);
            tp.process(outL.data() + warm, outR.data() + warm, n - warm);
            EXPECT_EQ(s.truePeak, static_cast<float>(lt::dsp::gainToDb(tp.peak.load())));
            EXPECT_EQ(lt::outputTruePeak(outL.data(), outR.data(), n, rate), s.truePeak);
        }
}

TEST(Renderer, OutputsNotAskedForKeepTheirValues)
{
    const Audio in = programme(2.0, 48000.0);
    lt::AllP p;
    p.on[7] = true;
    lt::RenderStats s;
    // Preset values that would show a write: skipTruePeak guards the true peak, and the curve and
    // trace, not asked for, must be neither filled nor cleared. The loudness check at the end
    // shows that the render did run.
    s.skipTruePeak = true;
    s.truePeak = 7.0f;
    s.curve = { 1.0f };
    s.trace = { 2.0f };
    std::vector<float> outL, outR;
    s = run(p, in, outL, outR, 7, 8, s);
    EXPECT_EQ(s.truePeak, 7.0f);
    EXPECT_EQ(s.curve, std::vector<float> { 1.0f });
    EXPECT_EQ(s.trace, std::vector<float> { 2.0f });
    EXPECT_GT(s.lufs, -30.0f);
}

TEST(Renderer, EmptyInput)
{
    lt::AllP p;
    p.on[7] = p.on[1] = true;
    Audio in;
    std::vector<float> outL { 1.0f }, outR { 1.0f };
    const auto s = run(p, in, outL, outR, 0, 9);
    EXPECT_TRUE(outL.empty());
    EXPECT_TRUE(outR.empty());
    // The floors differ by figure: -100 for the two loudness values, -240 for the true peak, which
    // is a peak of zero turned into dB, and 0 for the PSR.
    EXPECT_EQ(s.lufs, -100.0f);
    EXPECT_FLOAT_EQ(s.truePeak, -240.0f);
    EXPECT_EQ(s.psrLow, 0.0f);
    EXPECT_EQ(s.loudLufs, -100.0f);
}

TEST(Renderer, CancelBeforeTheCall)
{
    const Audio in = programme(2.0, 48000.0);
    lt::AllP p;
    p.on[1] = true;
    std::atomic<bool> cancel { true };
    lt::RenderStats s;
    // The flag is read through a pointer, so it must outlive the render. Already set on entry, it
    // makes the render report cancelled and leave the preset lufs of 3.
    s.cancel = &cancel;
    s.lufs = 3.0f;
    std::vector<float> outL, outR;
    s = run(p, in, outL, outR, 0, 7, s);
    EXPECT_TRUE(s.cancelled);
    EXPECT_EQ(s.lufs, 3.0f);

    cancel = false;
    // Starting from fresh stats drops the cancelled mark and the 3 carried back by the first run;
    // the pointer goes with them and has to be set again.
    s = {};
    s.cancel = &cancel;
    s = run(p, in, outL, outR, 0, 7, s);
    EXPECT_FALSE(s.cancelled);
    EXPECT_LT(s.lufs, 0.0f);
}

TEST(Renderer, ProgressEvery131072Samples)
{
    // 300,000 samples: progress is stored after the chunks at offsets 0,
    // 131072 and 262144 of each enabled module.
    const Audio in = programme(300000 / 48000.0, 48000.0);
    ASSERT_EQ(in.size(), 300000);
    struct Case
    {
        std::vector<int> on;
        float last;
    };
    // Progress is stored with a chunk's starting offset, so it stops short of progressTo: 262144 /
    // 300000 = 0.874 gives 0.2 + 0.874 * 0.4 = 0.550 for one module. With two, the share is (0.874
    // + 1) / 2, giving 0.575. The divisor counts enabled modules inside the range rendered.
    const float frac = 262144.0f / 300000.0f;
    const Case cases[] = {
        { {}, -1.0f },                                       // nothing runs: untouched
        { { 1 }, 0.2f + frac * 0.4f },                       // one module
        { { 1, 5 }, 0.2f + (frac + 1.0f) * 0.4f / 2.0f },    // the second of two
        { { 1, 5, 8 }, 0.2f + (frac + 1.0f) * 0.4f / 2.0f }, // the Dither lies outside 0..7
    };
    for (const auto& c : cases)
    {
        lt::AllP p;
        for (int m : c.on)
            p.on[m] = true;
        std::atomic<float> progress { -1.0f };
        lt::RenderStats s;
        s.progress = &progress;
        s.progressFrom = 0.2f;
        s.progressTo = 0.6f;
        std::vector<float> outL, outR;
        run(p, in, outL, outR, 0, 7, s);
        EXPECT_NEAR(progress.load(), c.last, 1e-5f) << c.on.size();
    }
}

TEST(Renderer, DeterministicWithEveryModuleOn)
{
    const Audio in = programme(3.0, 48000.0);
    lt::AllP p;
    for (auto& on : p.on)
        on = true;
    // Settings are moved off neutral so that the modules have work to do. Band 0 of mb and slot 2
    // of rp are among them, and those are the entries of mbAvg and repairAvg compared below.
    p.eq.bg[1] = 3.0f;
    p.mb.band[0].rat = 3.0f;
    p.sa.drive = 6.0f;
    p.st.wh = 140.0f;
    p.cl.drive = 4.0f;
    p.li.gain = 6.0f;
    p.rp[2].on = true;
    p.rp[2].thr = -50.0f;
    lt::RenderStats a, b;
    a.wantCurve = b.wantCurve = true;
    a.wantTrace = b.wantTrace = true;
    std::vector<float> al, ar, bl, br;
    a = run(p, in, al, ar, 0, 8, a);
    b = run(p, in, bl, br, 0, 8, b);
    EXPECT_EQ(al, bl);
    EXPECT_EQ(ar, br);
    EXPECT_EQ(a.lufs, b.lufs);
    EXPECT_EQ(a.truePeak, b.truePeak);
    EXPECT_EQ(a.limitAvg, b.limitAvg);
    EXPECT_EQ(a.limitP95, b.limitP95);
    EXPECT_EQ(a.clipAvg, b.clipAvg);
    EXPECT_EQ(a.mbAvg[0], b.mbAvg[0]);
    EXPECT_EQ(a.repairAvg[2], b.repairAvg[2]);
    EXPECT_EQ(a.psrLow, b.psrLow);
    EXPECT_EQ(a.curve, b.curve);
    EXPECT_EQ(a.trace, b.trace);
    EXPECT_EQ(al.size(), in.l.size());
}

// Output vectors handed in again (longer, holding an earlier render, with
// room to spare) give the same samples, bit for bit, as fresh ones.
TEST(Renderer, ReusedBuffersEqualFreshOnes)
{
    const Audio in = programme(3.0, 48000.0);
    const Audio longer = programme(5.0, 48000.0, 0.5f, 3);
    lt::AllP p;
    for (auto& on : p.on)
        on = true;
    p.sa.drive = 6.0f;
    p.cl.drive = 4.0f;
    p.li.gain = 6.0f;
    for (const bool fast : { false, true })
    {
        lt::RenderStats s;
        s.limiterBaseLatencyOnly = fast;
        std::vector<float> fl, fr, rl, rr;
        run(p, longer, rl, rr, 0, 8, s);
        // reserve keeps the old contents and adds capacity, so the next render meets both stale
        // samples and room it need not allocate.
        rl.reserve(rl.size() * 2);
        const lt::RenderStats a = run(p, in, fl, fr, 0, 8, s);
        const lt::RenderStats b = run(p, in, rl, rr, 0, 8, s);
        EXPECT_EQ(fl, rl) << "fast " << fast;
        EXPECT_EQ(fr, rr) << "fast " << fast;
        EXPECT_EQ(a.lufs, b.lufs);
        ASSERT_EQ(fl.size(), in.l.size());
    }
}

// Within the caller's buffers, with room for the latencies (or too little
// room), the same samples and figures as lt::render, bit for bit.
TEST(Renderer, InPlaceMatchesRender)
{
    const Audio in = programme(4.0, 44100.0);
    const int n = in.size();
    lt::AllP every;
    for (auto& on : every.on)
        on = true;
    every.on[8] = false;
    every.sa.drive = 6.0f;
    every.cl.drive = 4.0f;
    every.li.gain = 6.0f;
    lt::AllP limiter;
    limiter.on[7] = true;
    limiter.li.gain = 9.0f;
    struct Case
    {
        const char* name;
        lt::AllP p;
        int from, to;
        bool fast, roomy;
    };
    for (const Case& c : { Case { "every module", every, 0, 8, false, true },
                           Case { "before the Limiter", every, 0, 7, false, true },
                           Case { "the Limiter, fast", limiter, 7, 8, true, true },
                           Case { "every module, no room", every, 0, 8, false, false } })
    {
        lt::RenderStats a;
        a.wantTrace = true;
        a.limiterBaseLatencyOnly = c.fast;
        // Copied before the first render, so both runs start from the same requests and b holds
        // none of a's results.
        lt::RenderStats b = a;
        std::vector<float> L, R;
        lt::render(c.p, in.l.data(), in.r.data(), n, in.rate, L, R, a, c.from, c.to);

        // Each case has to have latency, or the row without room would test nothing: there the
        // buffers hold exactly n samples, too few for the delayed tail, and the result must still
        // match.
        const int latency = lt::renderLatency(c.p, c.from, c.to, in.rate, c.fast);
        EXPECT_EQ(latency > 0, c.from < 8) << c.name;
        const size_t room = static_cast<size_t>(n) + (c.roomy ? static_cast<size_t>(latency) : 0);
        // Samples past n hold 7, far above the programme's level, so taking the spare room for
        // input would show in the comparison.
        std::vector<float> bl(room, 7.0f), br(room, 7.0f);
        std::copy(in.l.begin(), in.l.end(), bl.begin());
        std::copy(in.r.begin(), in.r.end(), br.begin());
        lt::renderInPlace(c.p, bl.data(), br.data(), n, room, in.rate, b, c.from, c.to);
        bl.resize(static_cast<size_t>(n));
        br.resize(static_cast<size_t>(n));
        EXPECT_TRUE(bl == L && br == R) << c.name;
        EXPECT_EQ(a.lufs, b.lufs) << c.name;
        EXPECT_EQ(a.truePeak, b.truePeak) << c.name;
        EXPECT_EQ(a.limitAvg, b.limitAvg) << c.name;
        EXPECT_EQ(a.psrLow, b.psrLow) << c.name;
        EXPECT_EQ(a.trace, b.trace) << c.name;
    }
}

// A module streamed in pieces gives lt::render's samples, delayed by its
// latency, whatever the pieces (multiples of 512 samples before the last).
TEST(Renderer, ModuleStreamMatchesRender)
{
    const Audio in = programme(3.0, 48000.0, 0.6f, 5);
    const int n = in.size();
    lt::AllP p;
    p.on[7] = true;
    p.li.gain = 8.0f;
    for (const bool fast : { false, true })
        for (const int piece : { 512, 4096, 65536 })
        {
            lt::RenderStats s;
            s.limiterBaseLatencyOnly = fast;
            s.wantTrace = true;
            std::vector<float> L, R;
            lt::render(p, in.l.data(), in.r.data(), n, in.rate, L, R, s, 7, 8);

            std::vector<float> trace;
            lt::ModuleStream stream(p, 7, in.rate, fast, &trace);
            const int lat = stream.latency();
            std::vector<float> sl(in.l), sr(in.r);
            // The stream delays its output, so lat zeros are appended to push the last samples
            // out; without them the final lat samples of L would have no counterpart.
            sl.resize(static_cast<size_t>(n + lat), 0.0f);
            sr.resize(static_cast<size_t>(n + lat), 0.0f);
            for (int at = 0; at < n + lat; at += piece)
                stream.process(sl.data() + at, sr.data() + at, std::min(piece, n + lat - at));
            bool same = true;
            for (int i = 0; i < n && same; ++i)
                same = sl[static_cast<size_t>(i + lat)] == L[static_cast<size_t>(i)]
                       && sr[static_cast<size_t>(i + lat)] == R[static_cast<size_t>(i)];
            EXPECT_TRUE(same) << "fast " << fast << ", pieces of " << piece;
            // The trace holds one value per 10 ms, 480 samples at 48 kHz. The stream also writes
            // values while its delay fills, which render's trace lacks, so lat / 480 whole steps
            // are skipped: a latency of 1000 samples would skip 2.
            const size_t skip = static_cast<size_t>(lat / static_cast<int>(in.rate * 0.01));
            ASSERT_GE(trace.size(), skip);
            EXPECT_EQ(std::vector<float>(trace.begin() + static_cast<std::ptrdiff_t>(skip), trace.end()), s.trace)
                << "fast " << fast << ", pieces of " << piece;
        }
}

TEST(Renderer, FollowsTheChainOrderItIsGiven)
{
    // Saturation, Stereo and Clipper moved ahead of Repair: the render must
    // equal the modules run one at a time in that sequence.
    const Audio in = programme(2.0, 48000.0, 0.5f);
    lt::AllP p;
    p.on[1] = p.on[4] = p.on[5] = p.on[6] = true;
    p.eq.bg[0] = 6.0f;
    p.sa.drive = 12.0f;
    p.st.wh = 180.0f;
    p.cl.ceil = -6.0f;
    p.cl.drive = 6.0f;
    // Places hold module numbers in playing order. With modules 0, 2 and 3 off, those that play
    // are 6, 4, 5 and 1, the sequence the loop below runs one at a time, feeding each output to
    // the next.
    const int order[lt::kNumModules] = { 6, 4, 5, 0, 1, 2, 3, 7, 8 };

    std::vector<float> l, r;
    run(p, in, l, r, 0, 7, {}, order);

    Audio step = in;
    for (int m : { 6, 4, 5, 1 })
    {
        std::vector<float> sl, sr;
        run(p, step, sl, sr, m, m + 1);
        step.l = sl;
        step.r = sr;
    }
    EXPECT_EQ(l, step.l);
    EXPECT_EQ(r, step.r);

    // An order that is not a chain order falls back to module index order.
    const int bad[lt::kNumModules] = { 6, 6, 5, 0, 1, 2, 3, 7, 8 };
    std::vector<float> il, ir, bl, br;
    run(p, in, il, ir, 0, 7);
    run(p, in, bl, br, 0, 7, {}, bad);
    EXPECT_EQ(il, bl);
    EXPECT_EQ(ir, br);
}

TEST(Renderer, ChainOrderCheck)
{
    // An order is accepted when modules 0 to 6 fill the first seven places, in whatever sequence,
    // and 7 and 8 close it. dup lacks 5, late puts 7 before 6, and range holds 9, one past the
    // last module; a null pointer is refused too.
    const int good[9] = { 3, 1, 2, 0, 4, 6, 5, 7, 8 };
    const int dup[9] = { 3, 1, 2, 0, 4, 6, 6, 7, 8 };
    const int late[9] = { 0, 1, 2, 3, 4, 5, 7, 6, 8 };
    const int range[9] = { 0, 1, 2, 3, 4, 5, 9, 7, 8 };
    EXPECT_TRUE(lt::isChainOrder(good));
    EXPECT_TRUE(lt::isChainOrder(lt::kDefaultOrder));
    EXPECT_FALSE(lt::isChainOrder(dup));
    EXPECT_FALSE(lt::isChainOrder(late));
    EXPECT_FALSE(lt::isChainOrder(range));
    EXPECT_FALSE(lt::isChainOrder(nullptr));
}

//==============================================================================
lt::Capture captureOf(double seconds, double rate)
{
    lt::Capture c;
    c.sampleRate = rate;
    const int n = static_cast<int>(seconds * rate);
    // Each sample states its own index, negated on the right, so a value in an excerpt tells its
    // place and channel. float holds whole numbers exactly up to 16,777,216; the longest capture
    // here, 120 s at 48 kHz, ends at 5,759,999.
    for (int i = 0; i < n; ++i)
    {
        c.left.push_back(static_cast<float>(i));
        c.right.push_back(static_cast<float>(-i));
    }
    c.tempo = 128.0f;
    c.lossy = true;
    c.levelTrusted = false;
    c.whole = true;
    return c;
}

lt::Analysis windows(float start, float length, float start2, float length2)
{
    lt::Analysis a;
    a.valid = true;
    a.excerptStart = start;
    a.excerptLength = length;
    a.excerpt2Start = start2;
    a.excerpt2Length = length2;
    return a;
}

TEST(Excerpt, WindowsAndFullCopies)
{
    struct Case
    {
        const char* name;
        double seconds;
        float start, length, start2, length2;
        long long samples; // -1: a full copy
        long long firstSample;
    };
    // A full copy results when the capture is less than a second longer than the windows (30.9 s
    // against 30) or the first window runs past the end. A second window that merely ends too late
    // is dropped and the first kept: 110 + 15 > 120. One of excessive length counts in the total
    // and so gives a full copy. At 1e30 s the sample count fits no built-in integer, and
    // converting it would be undefined, so bounds must be checked in floating point.
    const Case cases[] = {
        { "40 s with a 30 s window", 40, 5, 30, 0, 0, 30 * 48000, 5 * 48000 },
        { "window covers the capture", 20, 0, 20, 0, 0, -1, 0 },
        { "less than a second over", 30.9, 0, 30, 0, 0, -1, 0 },
        { "no window", 40, 0, 0, 0, 0, -1, 0 },
        { "two windows", 120, 10, 30, 70, 15, 45 * 48000 - 480, 10 * 48000 },
        { "second window past the end", 120, 10, 30, 110, 15, 30 * 48000, 10 * 48000 },
        { "windows too long together", 45.5, 0, 30, 30, 15, -1, 0 },
        { "first window past the end", 60, 40, 30, 0, 0, -1, 0 },
        // Windows of a damaged stored analysis, far outside any track.
        { "first window far too long", 40, 0, 1e30f, 0, 0, -1, 0 },
        { "first window starts far past the end", 40, 1e30f, 30, 0, 0, -1, 0 },
        { "second window far too long", 120, 10, 30, 70, 1e30f, -1, 0 },
        { "second window starts far past the end", 120, 10, 30, 1e30f, 15, 30 * 48000, 10 * 48000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto in = captureOf(c.seconds, 48000.0);
        const auto out = lt::excerptOf(in, windows(c.start, c.length, c.start2, c.length2));
        if (c.samples < 0)
        {
            EXPECT_EQ(out.left, in.left);
            EXPECT_EQ(out.right, in.right);
            EXPECT_TRUE(out.whole);
        }
        else
        {
            ASSERT_EQ(static_cast<long long>(out.left.size()), c.samples);
            ASSERT_EQ(out.right.size(), out.left.size());
            EXPECT_EQ(out.left[0], static_cast<float>(c.firstSample));
            EXPECT_EQ(out.right[0], -static_cast<float>(c.firstSample));
            EXPECT_FALSE(out.whole);
        }
        EXPECT_EQ(out.sampleRate, 48000.0);
        EXPECT_EQ(out.tempo, 128.0f);
        EXPECT_TRUE(out.lossy);
        EXPECT_FALSE(out.levelTrusted);
    }
}

TEST(Excerpt, CrossfadeIntoTheSecondWindow)
{
    const auto in = captureOf(120, 48000.0);
    const auto out = lt::excerptOf(in, windows(10, 30, 70, 15));
    // The crossfade is 480 samples, 10 ms, and overlaps the two windows, which is why the
    // two-window case above counts 45 s less 480 samples.
    const int d = 30 * 48000, m = 480, s1 = 10 * 48000, s2 = 70 * 48000;
    for (int i : { 0, 1, 239, 479 })
    {
        // The weight runs from 1/481 to 480/481, so neither end repeats a pure sample of one
        // window. At i = 239 it is 240/481, just under half.
        const float f = static_cast<float>(i + 1) / static_cast<float>(m + 1);
        const float want = static_cast<float>(s1 + d - m + i) * (1 - f) + f * static_cast<float>(s2 + i);
        EXPECT_FLOAT_EQ(out.left[static_cast<size_t>(d - m + i)], want) << i;
    }
    EXPECT_EQ(out.left[static_cast<size_t>(d - m - 1)], static_cast<float>(s1 + d - m - 1));
    // The second window's first 480 samples are spent in the blend, so index d holds its sample
    // 480: 3,360,000 + 480.
    EXPECT_EQ(out.left[static_cast<size_t>(d)], static_cast<float>(s2 + m));
    EXPECT_EQ(out.left.back(), static_cast<float>(s2 + 15 * 48000 - 1));

    // Short windows: the crossfade is half the shorter window.
    const auto small = captureOf(10, 1000.0);
    // At 1000 Hz the second window is 8.5 samples, cut to 8. A 10 ms crossfade would be 10, longer
    // than the window, so it shrinks to 8 / 2 = 4, and 2000 + 8 - 4 = 2004 samples remain.
    const auto o2 = lt::excerptOf(small, windows(0, 2, 5, 0.0085f));
    EXPECT_EQ(o2.left.size(), 2000u + 8u - 4u);
}

} // namespace
