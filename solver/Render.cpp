#include "solver/Render.h"

#include "analysis/Parallel.h"
#include "analysis/Standards.h"
#include "engine/dsp/Filters.h"
#include "engine/dsp/Meters.h"
#include "engine/dsp/Modules.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace lt
{

namespace
{
// The samples a render's output meters leave out while the chain settles:
// a quarter of the render, at most half a second.
int warmUpOf(int n, double sampleRate)
{
    return std::min(n / 4, static_cast<int>(sampleRate * 0.5));
}

constexpr int kChunk = 512;
// The stage of a pipelined render that plays the Sculptor's bells from the
// decisions the Sculptor's own stage made (see Chain::sculptorPlays).
constexpr int kSculptorPlays = kNumModules;
constexpr int kMaxStages = kNumModules + 1;
// The Sculptor's decisions on their way from one of its stages to the other:
// room for the fits of kFitSlots chunks, the deciding stage at most that many
// chunks ahead (more than twice the chunks between two looks at a stage's
// progress, so neither waits for the other for good).
constexpr int kFitSlots = 32;
constexpr int kFitsPerChunk = kChunk / dsp::Sculptor::kStep + 1;
constexpr int kMeterPiece = 4096;
constexpr int kPollEvery = 131072;

// A fresh set of the nine modules, owned by one render.
struct Chain
{
    dsp::Repair repair;
    dsp::Eq eq;
    dsp::Sculptor sculptor;
    dsp::Multiband multiband;
    dsp::Saturation saturation;
    dsp::Stereo stereo;
    dsp::Clipper clipper;
    dsp::Limiter limiter;
    dsp::Dither dither;
    // In a pipeline the Sculptor's work takes two threads: `sculptor` follows
    // the levels and decides, this one, set up alike, plays the bells.
    dsp::Sculptor sculptorPlays;
    std::vector<dsp::Sculptor::Fit> fits; // kFitSlots x kFitsPerChunk, while the Sculptor is split

    dsp::Sculptor::Fit* fitsOf(int offset) noexcept
    {
        return fits.data() + static_cast<size_t>((offset / kChunk) % kFitSlots) * kFitsPerChunk;
    }

    dsp::Module* at(int m) noexcept
    {
        dsp::Module* all[kMaxStages] = { &repair, &eq, &sculptor, &multiband, &saturation,
                                         &stereo, &clipper, &limiter, &dither, &sculptorPlays };
        return all[m];
    }
};

template <typename T>
double num(const T& v) noexcept
{
    return static_cast<double>(v);
}

// True once either of the render's stop flags is raised.
bool cancelled(const RenderStats& s) noexcept
{
    return (s.cancel != nullptr && s.cancel->load(std::memory_order_acquire))
           || (s.cancelToo != nullptr && s.cancelToo->load(std::memory_order_acquire));
}

// Zeroes the statistics that leave the warm-up out (Repair, Sculptor,
// Limiter); the Limiter's largest-reduction position restarts here.
void clearStatsOf(Chain& c, int m) noexcept
{
    if (m == 0)
    {
        for (int b = 0; b < 6; ++b)
        {
            c.repair.cutSum[b] = 0.0;
            c.repair.cutMax[b] = 0.0;
        }
        c.repair.samples = 0;
    }
    else if (m == 2)
    {
        c.sculptor.statAbs = 0.0;
        c.sculptor.statCut = 0.0;
        c.sculptor.statBlocks = 0;
    }
    else if (m == 7)
    {
        auto& li = c.limiter;
        li.grSum = 0.0;
        li.grMax = 0.0;
        li.grSamples = 0;
        for (auto& h : li.grHist)
            h = 0;
        li.grHistCount = 0;
        li.grMaxPos = li.samplePos;
    }
}

// What the modules counted, as averages. A module that did not run counted
// nothing and gives zeros.
void moduleStats(Chain& c, int limiterLatency, double sampleRate, RenderStats& s) noexcept
{
    const auto& mb = c.multiband;
    for (int b = 0; b < 3; ++b)
        s.mbAvg[b] = num(mb.samples) < 1.0 ? 0.0f : static_cast<float>(num(mb.grSum[b]) / num(mb.samples));

    const auto& cl = c.clipper;
    s.clipAvg = num(cl.clipSamples) > 0.0 ? static_cast<float>(num(cl.clipHits) / num(cl.clipSamples)) : 0.0f;

    const auto& li = c.limiter;
    s.limitAvg = num(li.grSamples) < 1.0 ? 0.0f : static_cast<float>(num(li.grSum) / num(li.grSamples));
    s.limitMax = static_cast<float>(li.grMax);
    s.limitP95 = 0.0f;
    const double ticks = num(li.grHistCount);
    if (ticks >= 1.0)
    {
        // The first 0.05 dB bin at which 95 % of the ticks are counted.
        const double need = std::ceil(0.95 * ticks);
        double sum = 0.0;
        for (int j = 0; j < static_cast<int>(std::size(li.grHist)); ++j)
        {
            sum += num(li.grHist[j]);
            if (sum >= need)
            {
                s.limitP95 = static_cast<float>((j + 0.5) * 0.05);
                break;
            }
        }
    }
    s.limitMaxAt = static_cast<float>((num(li.grMaxPos) - limiterLatency) / sampleRate);

    const auto& rp = c.repair;
    for (int b = 0; b < 6; ++b)
    {
        s.repairAvg[b] = num(rp.samples) < 1.0 ? 0.0f : static_cast<float>(num(rp.cutSum[b]) / num(rp.samples));
        s.repairMax[b] = static_cast<float>(rp.cutMax[b]);
    }

    const auto& sc = c.sculptor;
    const double blocks = num(sc.statBlocks);
    s.sculptorAvg[0] = blocks < 1.0 ? 0.0f : static_cast<float>(num(sc.statAbs) / blocks);
    s.sculptorAvg[1] = blocks < 1.0 ? 0.0f : static_cast<float>(num(sc.statCut) / blocks);
}

// Hands the settings to the modules the way the live chain does; the Eq keeps
// its natural-phase path and the Limiter's delta monitor stays off.
void configure(Chain& c, const AllP& p, bool fastLimiter)
{
    dsp::applyParams(c, p);
    c.eq.linear = false;
    c.sculptor.setCurve(p.scCurve);
    c.limiter.delta = false;
    c.limiter.fast = fastLimiter;
}

// The output in the loudness meter's 100 ms blocks: the mean square of the
// K-weighted channels (as the meter sums them) and the sample peak of each.
struct OutputBlocks
{
    int h = 1; // block length in samples
    std::vector<double> ms, pk;
};

OutputBlocks outputBlocks(const float* L, const float* R, int n, double sampleRate)
{
    OutputBlocks o;
    o.h = std::max(1, static_cast<int>(std::round(sampleRate * 0.1)));
    const int h = o.h;
    const int blocks = n / h;
    o.ms.resize(static_cast<size_t>(blocks));
    o.pk.resize(static_cast<size_t>(blocks));
    dsp::KWeighting k(sampleRate);
    for (int b = 0; b < blocks; ++b)
    {
        double sum = 0.0;
        float peak = 0.0f;
        for (int i = b * h; i < (b + 1) * h; ++i)
        {
            const double yl = k.run(0, static_cast<double>(L[i]));
            const double yr = k.run(1, static_cast<double>(R[i]));
            sum += yl * yl + yr * yr;
            peak = std::max({ peak, std::abs(L[i]), std::abs(R[i]) });
        }
        o.ms[static_cast<size_t>(b)] = sum / h;
        o.pk[static_cast<size_t>(b)] = peak;
    }
    return o;
}

// The gated integrated loudness of the blocks as a dsp::Loudness meter fed
// the output, its histograms cleared after the first warm samples, measures
// it: every momentary value of four blocks that ends at or after the warm-up.
float integratedOf(const OutputBlocks& o, int warm, double sampleRate)
{
    auto meter = std::make_unique<dsp::Loudness>();
    meter->prepare(sampleRate);
    const auto& ms = o.ms;
    for (size_t b = 3; b < ms.size(); ++b)
        if (static_cast<long long>(b + 1) * o.h > warm)
        {
            double m = 0.0;
            for (size_t k = 0; k < 4; ++k)
                m += ms[b - k];
            meter->countMomentary(m / 4.0);
        }
    return meter->integrated();
}

// Loud-part statistics and the once-a-second short-term curve.
void loudParts(const OutputBlocks& o, int warm, RenderStats& s)
{
    const int h = o.h;
    const int blocks = static_cast<int>(o.ms.size());
    const auto& ms = o.ms;
    const auto& pk = o.pk;
    std::vector<float> st;

    if (blocks < 4)
    {
        s.psrLow = 0.0f;
        s.loudLufs = -100.0f;
    }
    else
    {
        st.resize(static_cast<size_t>(blocks));
        for (int b = 0; b < blocks; ++b)
        {
            double mean = 0.0;
            const int first = std::max(0, b - 29);
            for (int j = first; j <= b; ++j) // exact mean, free of running-sum drift
                mean += ms[static_cast<size_t>(j)];
            mean /= (b - first + 1);
            st[static_cast<size_t>(b)] = mean > 1e-20 ? static_cast<float>(10.0 * std::log10(mean) - 0.691) : -100.0f;
        }

        const int l0 = std::min(blocks - 1, std::max(warm / h, 0) + 29);
        std::vector<float> above;
        for (int l = l0; l < blocks; ++l)
            if (st[static_cast<size_t>(l)] > -70.0f)
                above.push_back(st[static_cast<size_t>(l)]);
        const float gate = above.empty() ? -104.0f : percentileOf(above, 95.0f) - 4.0f;

        std::vector<float> psr;
        double sum = 0.0;
        int count = 0;
        for (int l = l0; l < blocks; ++l)
        {
            const float v = st[static_cast<size_t>(l)];
            if (v < gate || v < -70.0f)
                continue;
            double peak3 = 0.0;
            for (int j = std::max(0, l - 29); j <= l; ++j)
                peak3 = std::max(peak3, pk[static_cast<size_t>(j)]);
            psr.push_back(static_cast<float>(dsp::gainToDb(peak3)) - v);
            sum += ms[static_cast<size_t>(l)];
            ++count;
        }
        s.psrLow = psr.empty() ? -100.0f : percentileOf(psr, 5.0f);
        s.loudLufs = (count >= 1 && sum / count > 1e-20) ? static_cast<float>(10.0 * std::log10(sum / count) - 0.691)
                                                         : -100.0f;
    }

    if (s.wantCurve)
    {
        s.curve.clear();
        if (blocks > 9)
            for (int k = 24; k - 15 < blocks; k += 10)
                s.curve.push_back(st[static_cast<size_t>(std::min(k, blocks - 1))]);
    }
}
} // namespace

bool isChainOrder(const int* order) noexcept
{
    if (order == nullptr || order[kNumModules - 2] != 7 || order[kNumModules - 1] != 8)
        return false;
    bool seen[kNumModules] = {};
    for (int i = 0; i < kNumModules; ++i)
    {
        const int m = order[i];
        if (m < 0 || m >= kNumModules || seen[m])
            return false;
        seen[m] = true;
    }
    return true;
}

namespace
{
// The modules of p in [from, to) that run, in the chain order's sequence.
struct Running
{
    int seq[kMaxStages] = {};
    int count = 0;
};

Running runningModules(const AllP& p, int from, int to, const int* order) noexcept
{
    Running r;
    const int* seq = isChainOrder(order) ? order : kDefaultOrder;
    for (int i = 0; i < kNumModules; ++i)
        if (seq[i] >= from && seq[i] < to && p.on[seq[i]])
            r.seq[r.count++] = seq[i];
    return r;
}

// A chain set up as lt::render sets it up, its running modules prepared;
// returns the sum of their latencies.
size_t prepareChain(Chain& chain, const AllP& p, const Running& run, double sampleRate, bool fastLimiter)
{
    configure(chain, p, fastLimiter);
    size_t latency = 0;
    for (int i = 0; i < run.count; ++i)
    {
        chain.at(run.seq[i])->prepare(sampleRate, kChunk);
        latency += static_cast<size_t>(std::max(chain.at(run.seq[i])->latency(), 0));
    }
    return latency;
}

// Where each running module's aligned signal starts in the buffers: after
// the latencies of the modules before it. Each module runs over its stretch
// of the buffers: from its aligned signal on (n samples, then its latency's
// zeros), or, played, from the buffers' start to the end of every latency's
// samples.
struct Offsets
{
    size_t at[kMaxStages + 1] = {}; // at[count]: where the output starts
    int latency[kMaxStages] = {};
    size_t from[kMaxStages] = {}; // where module i's stretch starts
    int length[kMaxStages] = {};  // and how long it is
    bool played = false;
};

Offsets offsetsOf(Chain& chain, const Running& run, int n, bool played) noexcept
{
    Offsets o;
    o.played = played;
    for (int i = 0; i < run.count; ++i)
    {
        o.latency[i] = std::max(chain.at(run.seq[i])->latency(), 0);
        o.at[i + 1] = o.at[i] + static_cast<size_t>(o.latency[i]);
    }
    for (int i = 0; i < run.count; ++i)
    {
        o.from[i] = played ? 0 : o.at[i];
        o.length[i] = played ? n + static_cast<int>(o.at[run.count]) : n + o.latency[i];
    }
    return o;
}

// Module i of run over its stretch of the buffers, in 512-sample chunks.
// Aligned, its input is the n samples the module before left at its offset
// and latency zeros after them. Played, as the chain playing runs it, its
// input is everything the module before put out: first what it played during
// its latency (an oversampler's filter answers a track that starts loud
// before its delay has passed), and its tail past the end of the track.
// ready(offset, len) is asked before each chunk (false: stop, unfinished) and
// done(end) told after it; returns false when stopped or cancelled.
template <typename Ready, typename Done>
bool runModule(Chain& chain, const Running& run, const Offsets& o, int i, float* L0, float* R0, int n, int warm,
               RenderStats& stats, const std::atomic<bool>& stop, Ready&& ready, Done&& done)
{
    const int m = run.seq[i];
    dsp::Module& mod = *chain.at(m);
    const int total = o.length[i];
    float* const L = L0 + o.from[i];
    float* const R = R0 + o.from[i];
    if (!o.played || i == 0)
    {
        std::fill(L + n, L + total, 0.0f);
        std::fill(R + n, R + total, 0.0f);
    }
    // The output sample that is the signal's sample `warm`.
    const int statAt = static_cast<int>(o.at[i + 1] - o.from[i]) + warm;
    const int S = std::max(run.count, 1);

    // After each chunk: false when stopped or cancelled.
    const auto chunkDone = [&](int offset, int len) {
        done(offset + len);
        if (offset % kPollEvery == 0)
        {
            if (stop.load(std::memory_order_acquire))
                return false;
            if (cancelled(stats))
                return false;
            if (stats.progress != nullptr)
            {
                const float frac = static_cast<float>(offset) / static_cast<float>(total);
                const float v = stats.progressFrom
                                + ((frac + static_cast<float>(i)) * (stats.progressTo - stats.progressFrom))
                                      / static_cast<float>(S);
                stats.progress->store(v, std::memory_order_release);
            }
        }
        return true;
    };

    for (int offset = 0; offset < total; offset += kChunk)
    {
        const int len = std::min(kChunk, total - offset);
        if (!ready(offset, len))
            return false;
        if (statAt >= offset && statAt < offset + kChunk)
            clearStatsOf(chain, m);
        const bool decides = m == 2 && chain.sculptor.part == dsp::Sculptor::Part::decides;
        if (decides)
        {
            chain.sculptor.fitsOut = chain.fitsOf(offset);
            chain.sculptor.fitsUsed = 0;
        }
        else if (m == kSculptorPlays)
        {
            chain.sculptorPlays.fitsIn = chain.fitsOf(offset);
            chain.sculptorPlays.fitsUsed = 0;
        }
        mod.process(L + offset, R + offset, len);
        if (stats.taps != nullptr && !o.played && !decides)
        {
            // This chunk's samples of the module's aligned output (its first latency samples lead up to it).
            auto& tap = (*stats.taps)[m == kSculptorPlays ? 2 : m];
            const int lat = o.latency[i];
            const int first = std::max(offset, lat), last = std::min(offset + len, n + lat);
            for (int k = first; k < last; ++k)
            {
                tap[0][static_cast<size_t>(k - lat)] = L[k];
                tap[1][static_cast<size_t>(k - lat)] = R[k];
            }
        }
        if (!chunkDone(offset, len))
            return false;
    }
    return true;
}

// The modules one after another over the whole stretch, on this thread.
// Returns false when cancelled.
bool runModules(Chain& chain, const Running& run, const Offsets& o, float* L0, float* R0, int n, int warm,
                RenderStats& stats)
{
    const std::atomic<bool> never { false };
    for (int i = 0; i < run.count; ++i)
    {
        if (cancelled(stats))
            return false;
        if (!runModule(
                chain, run, o, i, L0, R0, n, warm, stats, never, [](int, int) { return true; }, [](int) {}))
            return false;
    }
    return true;
}

// The modules as a pipeline, each on a thread of its own, every module
// running its chunks exactly as runModules does: a chunk waits until the
// module before has finished the samples it reads (its chunk shifted by that
// module's latency), so the samples come out the same, bit for bit. Returns
// 1 when rendered, 0 when cancelled, -1 when the threads could not all be
// started (nothing was rendered then).
int runModulesSideBySide(Chain& chain, const Running& run, const Offsets& o, float* L0, float* R0, int n, int warm,
                         RenderStats& stats)
{
    constexpr int kStopped = std::numeric_limits<int>::max();
    const int S = run.count;
    std::atomic<int> done[kMaxStages];
    for (auto& d : done)
        d.store(0, std::memory_order_relaxed);
    std::atomic<bool> stop { false }, go { false }, failed { false };

    const auto stage = [&](int i) {
        const juce::ScopedNoDenormals noDenormals;
        auto& mine = done[i];
        // Published every few chunks; the last one always.
        const int total = o.length[i];
        const auto publish = [&](int end) {
            if (end == total || end % (8 * kChunk) == 0)
            {
                mine.store(end, std::memory_order_release);
                mine.notify_all();
            }
        };
        // The Sculptor's deciding stage stays within the room for its fits
        // ahead of the stage that plays them.
        const bool ahead = run.seq[i] == 2 && i + 1 < S && run.seq[i + 1] == kSculptorPlays;
        const auto ready = [&](int offset, int len) {
            if (ahead && offset >= kFitSlots * kChunk)
            {
                const int need = offset - (kFitSlots - 1) * kChunk;
                auto& after = done[i + 1];
                for (int seen = after.load(std::memory_order_acquire); seen < need;
                     seen = after.load(std::memory_order_acquire))
                    after.wait(seen, std::memory_order_acquire);
            }
            if (i > 0)
            {
                // The module before wrote this chunk's samples at its own offsets shifted by where its stretch starts.
                const int need = std::min(static_cast<int>(o.from[i] - o.from[i - 1]) + offset + len, o.length[i - 1]);
                auto& before = done[i - 1];
                for (int seen = before.load(std::memory_order_acquire); seen < need;
                     seen = before.load(std::memory_order_acquire))
                    before.wait(seen, std::memory_order_acquire);
            }
            return !stop.load(std::memory_order_acquire);
        };
        if (!runModule(chain, run, o, i, L0, R0, n, warm, stats, stop, ready, publish))
        {
            stop.store(true, std::memory_order_release);
            for (auto& d : done)
            {
                d.store(kStopped, std::memory_order_release);
                d.notify_all();
            }
        }
    };

    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(S - 1));
    for (int i = 1; i < S && !failed.load(); ++i)
    {
        try
        {
            threads.emplace_back([&, i] {
                go.wait(false, std::memory_order_acquire);
                if (!failed.load(std::memory_order_acquire))
                    stage(i);
            });
        }
        catch (...)
        {
            failed.store(true, std::memory_order_release);
        }
    }
    go.store(true, std::memory_order_release);
    go.notify_all();
    if (!failed.load())
        stage(0);
    for (auto& t : threads)
        t.join();
    if (failed.load())
        return -1;
    return stop.load() ? 0 : 1;
}

// The body of lt::render on buffers that hold the n input samples and room
// for every latency of the running modules after them. The audio runs in
// place; after each module its aligned output starts that module's latency
// further on, so the latencies are kept as an offset and dropped once at the
// end, when the output is moved to L[0..n), R[0..n).
void renderPrepared(Chain& chain, const Running& run, float* const L0, float* const R0, int n, double sampleRate,
                    RenderStats& stats)
{
    const int warm = warmUpOf(n, sampleRate);

    std::vector<float> trace;
    if (stats.wantTrace)
    {
        trace.reserve(static_cast<size_t>(n / std::max(sampleRate * 0.01, 1.0)) + 16);
        chain.limiter.traceOut = &trace;
    }

    Offsets o = offsetsOf(chain, run, n, stats.played);
    if (stats.taps != nullptr && !stats.played)
        for (int i = 0; i < run.count; ++i)
            for (auto& channel : (*stats.taps)[run.seq[i]])
                channel.assign(static_cast<size_t>(n), 0.0f);
    // How far the Limiter's output lags the signal, counted from where it started.
    int limiterLatency = 0;
    for (int i = 0; i < run.count; ++i)
        if (run.seq[i] == 7)
            limiterLatency = static_cast<int>(o.at[i + 1] - o.from[i]);
    const size_t at = o.at[run.count];

    int ran = -1;
    if (stats.threads > 1)
    {
        // The Sculptor's decisions and its bells on a thread each.
        Running piped;
        for (int i = 0; i < run.count; ++i)
        {
            piped.seq[piped.count++] = run.seq[i];
            if (run.seq[i] == 2)
                piped.seq[piped.count++] = kSculptorPlays;
        }
        const bool split = piped.count > run.count;
        if (split)
        {
            auto& plays = chain.sculptorPlays;
            plays.params = chain.sculptor.params;
            plays.setCurve(chain.sculptor.pending);
            plays.prepare(sampleRate, kChunk);
            plays.part = dsp::Sculptor::Part::plays;
            chain.sculptor.part = dsp::Sculptor::Part::decides;
            chain.fits.resize(static_cast<size_t>(kFitSlots) * kFitsPerChunk);
        }
        if (piped.count > 1)
            ran = runModulesSideBySide(chain, piped, offsetsOf(chain, piped, n, stats.played), L0, R0, n, warm, stats);
        chain.sculptor.part = dsp::Sculptor::Part::whole;
    }
    if (ran < 0)
        ran = runModules(chain, run, o, L0, R0, n, warm, stats) ? 1 : 0;
    if (ran == 0)
    {
        stats.cancelled = true;
        chain.limiter.traceOut = nullptr;
        return;
    }
    if (at > 0)
    {
        std::memmove(L0, L0 + at, static_cast<size_t>(n) * sizeof(float));
        std::memmove(R0, R0 + at, static_cast<size_t>(n) * sizeof(float));
    }

    // Loudness and true peak of the output after the warm-up, and the loud
    // parts: three measures of the same output, side by side when the render
    // may use more threads.
    const float* const L = L0;
    const float* const R = R0;
    // The loudness, the loud parts and the curve from one pass of the
    // loudness meter's weighting; the true peak beside it when the render
    // may use more threads.
    const auto loudness = [&] {
        const OutputBlocks blocks = outputBlocks(L, R, n, sampleRate);
        stats.lufs = integratedOf(blocks, warm, sampleRate);
        loudParts(blocks, warm, stats);
    };
    const auto truePeak = [&] { stats.truePeak = outputTruePeak(L, R, n, sampleRate); };
    if (!stats.audioOnly)
    {
        const bool peak = !stats.skipTruePeak;
        if (stats.threads > 1 && peak)
        {
            runConcurrently(2, [&](int k) {
                const juce::ScopedNoDenormals noDenormals;
                if (k == 0)
                    loudness();
                else
                    truePeak();
            });
        }
        else
        {
            loudness();
            if (peak)
                truePeak();
        }
    }

    moduleStats(chain, limiterLatency, sampleRate, stats);
    chain.limiter.traceOut = nullptr;

    if (stats.wantTrace)
    {
        const int skip = limiterLatency / std::max(static_cast<int>(sampleRate * 0.01), 1);
        const auto drop = std::min(static_cast<size_t>(skip), trace.size());
        stats.trace.assign(trace.begin() + static_cast<std::ptrdiff_t>(drop), trace.end());
    }

}
} // namespace

float outputTruePeak(const float* left, const float* right, int n, double sampleRate)
{
    const juce::ScopedNoDenormals noDenormals;
    n = std::max(n, 0);
    const int warm = warmUpOf(n, sampleRate);
    dsp::TruePeak tp;
    for (int i = 0; i < warm; i += kMeterPiece)
        tp.process(left + i, right + i, std::min(kMeterPiece, warm - i));
    tp.peak.store(0.0f);
    for (int i = warm; i < n; i += kMeterPiece)
        tp.process(left + i, right + i, std::min(kMeterPiece, n - i));
    return static_cast<float>(dsp::gainToDb(tp.peak.load()));
}

float outputLoudness(const float* left, const float* right, int n, double sampleRate)
{
    const juce::ScopedNoDenormals noDenormals;
    n = std::max(n, 0);
    return integratedOf(outputBlocks(left, right, n, sampleRate), warmUpOf(n, sampleRate), sampleRate);
}

void render(const AllP& p, const float* left, const float* right, int n, double sampleRate,
            std::vector<float>& outLeft, std::vector<float>& outRight, RenderStats& stats, int from, int to,
            const int* order)
{
    // Denormals are flushed, as on the audio path.
    juce::ScopedNoDenormals noDenormals;

    if (n < 0 || left == nullptr || right == nullptr)
        n = 0;

    const AllP q = p;
    auto chain = std::make_unique<Chain>();
    const Running run = runningModules(q, from, to, order);
    // The buffers are sized once, for the track plus every module's latency.
    const size_t room = static_cast<size_t>(n) + prepareChain(*chain, q, run, sampleRate, stats.limiterBaseLatencyOnly);
    outLeft.clear();
    outRight.clear();
    outLeft.reserve(room);
    outRight.reserve(room);
    outLeft.assign(left, left + n);
    outRight.assign(right, right + n);
    outLeft.resize(room);
    outRight.resize(room);
    renderPrepared(*chain, run, outLeft.data(), outRight.data(), n, sampleRate, stats);
    outLeft.resize(static_cast<size_t>(n));
    outRight.resize(static_cast<size_t>(n));
}

ScratchBuffers::Pair ScratchBuffers::take()
{
    const std::lock_guard<std::mutex> hold(lock);
    if (spare.empty())
        return {};
    Pair pair = std::move(spare.back());
    spare.pop_back();
    return pair;
}

void ScratchBuffers::give(Pair&& pair)
{
    const std::lock_guard<std::mutex> hold(lock);
    spare.push_back(std::move(pair));
}

int renderLatency(const AllP& p, int from, int to, double sampleRate, bool fastLimiter, const int* order)
{
    auto chain = std::make_unique<Chain>();
    return static_cast<int>(prepareChain(*chain, p, runningModules(p, from, to, order), sampleRate, fastLimiter));
}

void renderInPlace(const AllP& p, float* left, float* right, int n, size_t room, double sampleRate,
                   RenderStats& stats, int from, int to, const int* order)
{
    juce::ScopedNoDenormals noDenormals;
    if (n <= 0 || left == nullptr || right == nullptr)
        return;
    const AllP q = p;
    auto chain = std::make_unique<Chain>();
    const Running run = runningModules(q, from, to, order);
    const size_t need = static_cast<size_t>(n) + prepareChain(*chain, q, run, sampleRate, stats.limiterBaseLatencyOnly);
    if (room >= need)
    {
        renderPrepared(*chain, run, left, right, n, sampleRate, stats);
        return;
    }
    // Too little room: through buffers of its own.
    std::vector<float> L, R;
    render(p, left, right, n, sampleRate, L, R, stats, from, to, order);
    if (!stats.cancelled)
    {
        std::copy(L.begin(), L.end(), left);
        std::copy(R.begin(), R.end(), right);
    }
}

//==============================================================================
struct ModuleStream::Impl
{
    Chain chain;
    dsp::Module* module = nullptr;
    int latency = 0;
};

ModuleStream::ModuleStream(const AllP& p, int module, double sampleRate, bool fastLimiter, std::vector<float>* trace)
    : impl(std::make_unique<Impl>())
{
    Running run;
    if (module >= 0 && module < kNumModules)
    {
        run.seq[0] = module;
        run.count = 1;
    }
    impl->latency = static_cast<int>(prepareChain(impl->chain, p, run, sampleRate, fastLimiter));
    if (run.count == 1)
        impl->module = impl->chain.at(module);
    impl->chain.limiter.traceOut = trace;
}

ModuleStream::~ModuleStream() = default;

int ModuleStream::latency() const noexcept
{
    return impl->latency;
}

void ModuleStream::process(float* left, float* right, int n) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    if (impl->module == nullptr)
        return;
    for (int offset = 0; offset < n; offset += kChunk)
        impl->module->process(left + offset, right + offset, std::min(kChunk, n - offset));
}

} // namespace lt
