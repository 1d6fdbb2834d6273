#include "solver/Sections.h"

#include "analysis/Parallel.h"
#include "engine/dsp/Filters.h"
#include "engine/dsp/Meters.h"
#include "solver/Render.h"
#include "solver/SolveStages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <memory>
#include <numeric>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace lt
{

int usableThreads() noexcept
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(CPU_COUNT(&set), 1);
#endif
    return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

int sectionWarmUp(const AllP& p, int from, int to, double sampleRate) noexcept
{
    const auto runs = [&](int m) { return m >= from && m < to && p.on[m]; };
    // Filters, smoothers and short detectors settle within a few seconds.
    double seconds = 4.0;
    if (runs(3))
        for (const auto& b : p.mb.band)
            seconds = std::max(seconds, 12.0 * std::max(b.att, b.rel) * 0.001);
    if (runs(7))
    {
        // The adaptive release floor follows a detector of five times the release (0.4 s at the least).
        const double h = std::max(static_cast<double>(p.li.rel) * 0.001, 0.001);
        const double slowest = p.li.adapt > 0.0f ? std::max(5.0 * h, 0.4) : h;
        seconds = std::max(seconds, 12.0 * slowest);
    }
    return static_cast<int>(std::min(seconds * sampleRate, 1.0e9));
}

bool remembersTheTrack(const AllP& p, int m) noexcept
{
    // The Sculptor, whatever it follows. The element detector compares the
    // element with its own long average, which only moves while the element
    // plays; the track's own shape is learned over everything played so far
    // (an average over 20 s of signal once there is that much), and so is
    // the peak its activity is judged against.
    return m == 2 && p.on[2];
}

namespace
{
// The grid every section starts on: whole render chunks, Limiter ticks and
// loudness blocks, so each section's modules and meters step exactly as in a
// render of the whole track.
long long sectionGrid(double sampleRate)
{
    const long long tick = dsp::publishPeriod(sampleRate, 0.01);
    const long long block = std::max(1, static_cast<int>(std::round(sampleRate * 0.1)));
    return std::lcm(std::lcm(512LL, tick), block);
}

struct Section
{
    int a = 0; // first rendered sample (warm-up start)
    int s = 0; // first kept sample
    int e = 0; // end of the kept samples
    int b = 0; // end of the rendered input
    std::uint32_t lufsHist[dsp::Loudness::kBins] {};
    std::vector<float> trace;
    bool cancelled = false;
};
} // namespace

namespace
{
// Where each section lies, and how much room a layout of them side by side
// in one buffer takes: section k's slot starts at slot[k] and holds its
// rendered input and the latency of the modules run.
struct Layout
{
    std::vector<Section> parts;
    std::vector<size_t> slot;
    size_t room = 0;
    int latency = 0;
    int count = 0;
};

Layout layoutOf(const AllP& p, int n, double sampleRate, const SectionedRender& r, bool withLatency)
{
    Layout out;
    const long long grid = sectionGrid(sampleRate);
    // The layout depends on the track and the modules, never on the threads:
    // filters carry the rounding of where a render began, so sections that
    // began elsewhere on another machine would give a different master.
    int most = kMostSections;
    for (int m = std::max(r.from, 0); m < std::min(r.to, kNumModules); ++m)
        if (remembersTheTrack(p, m))
            most = 1;
    const int warmUp = sectionWarmUp(p, r.from, r.to, sampleRate);
    // Every section but the first renders its warm-up again: sections at
    // least twice as long as it keep that within half the track, so a long
    // release (a warm-up of a minute) splits a short track in few sections or
    // none instead of rendering it many times over.
    const long long longEnough = std::max<long long>(grid, 2LL * warmUp);
    const int count = static_cast<int>(std::clamp<long long>(std::min(n / grid, n / longEnough), 1, most));
    const long long margin = grid + 8192; // more than the look-ahead of the whole chain

    out.count = count;
    out.parts.resize(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
    {
        auto& sec = out.parts[static_cast<size_t>(k)];
        const auto at = [&](int j) {
            return j == 0 ? 0LL : (j == count ? static_cast<long long>(n) : (static_cast<long long>(n) * j / count) / grid * grid);
        };
        sec.s = static_cast<int>(at(k));
        sec.e = static_cast<int>(at(k + 1));
        sec.a = k == 0 ? 0 : static_cast<int>(std::max(0LL, (sec.s - static_cast<long long>(warmUp)) / grid * grid));
        sec.b = k == count - 1 ? n : static_cast<int>(std::min<long long>(n, sec.e + margin));
    }
    out.latency = withLatency ? renderLatency(p, r.from, r.to, sampleRate, r.fastLimiter, r.order) : 0;
    out.slot.resize(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
    {
        out.slot[static_cast<size_t>(k)] = out.room;
        const auto& sec = out.parts[static_cast<size_t>(k)];
        out.room += static_cast<size_t>(sec.b - sec.a) + static_cast<size_t>(out.latency);
    }
    return out;
}

void clearOutputs(SectionedRender& r)
{
    r.lufs = -100.0f;
    r.trace.clear();
    r.cancelled = false;
}

// Section k's figures from its rendered audio L/R (the section's own input
// positions, from its warm-up start) and the trace of its render.
void sectionFigures(Section& sec, int k, int count, int n, double sampleRate, const float* L, const float* R,
                    const std::vector<float>& trace, const SectionedRender& r)
{
    const int keep0 = sec.s - sec.a, keep1 = sec.e - sec.a;
    if (r.wantLoudness)
    {
        // As lt::render measures: the first section leaves out the track's own warm-up.
        const int from = k == 0 ? std::min(std::min(n / 4, static_cast<int>(sampleRate * 0.5)), keep1) : keep0;
        auto loud = std::make_unique<dsp::Loudness>();
        loud->prepare(sampleRate);
        loud->process(L, R, from);
        loud->clearHistograms();
        loud->process(L + from, R + from, keep1 - from);
        for (int i = 0; i < dsp::Loudness::kBins; ++i)
            sec.lufsHist[i] = loud->momentaryHist[i].load(std::memory_order_relaxed);
    }
    if (r.wantTrace)
    {
        const int tick = dsp::publishPeriod(sampleRate, 0.01);
        const size_t t0 = std::min(static_cast<size_t>(keep0 / tick), trace.size());
        const size_t t1 = k == count - 1 ? trace.size() : std::clamp(static_cast<size_t>(keep1 / tick), t0, trace.size());
        sec.trace.assign(trace.begin() + static_cast<std::ptrdiff_t>(t0), trace.begin() + static_cast<std::ptrdiff_t>(t1));
    }
}

void reportDone(std::atomic<int>& finished, int count, const SectionedRender& r)
{
    const int done = finished.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (r.progress != nullptr)
        r.progress->store(r.progressFrom + (r.progressTo - r.progressFrom) * static_cast<float>(done)
                                               / static_cast<float>(count),
                          std::memory_order_release);
}

// The joined figures of the sections.
void joinFigures(const std::vector<Section>& parts, double sampleRate, SectionedRender& r)
{
    for (const auto& sec : parts)
        if (sec.cancelled)
            r.cancelled = true;
    if (r.cancelled)
        return;
    if (r.wantLoudness)
    {
        auto total = std::make_unique<dsp::Loudness>();
        total->prepare(sampleRate);
        for (int i = 0; i < dsp::Loudness::kBins; ++i)
        {
            std::uint32_t sum = 0;
            for (const auto& sec : parts)
                sum += sec.lufsHist[i];
            total->momentaryHist[i].store(sum, std::memory_order_relaxed);
        }
        r.lufs = total->integrated();
    }
    if (r.wantTrace)
        for (const auto& sec : parts)
            r.trace.insert(r.trace.end(), sec.trace.begin(), sec.trace.end());
}

int threadsOf(const SectionedRender& r)
{
    return r.threads > 0 ? r.threads : usableThreads();
}

RenderStats sectionStats(const SectionedRender& r, int count)
{
    RenderStats st;
    // Threads beyond one a section are shared among the sections (the same
    // samples on any number: a render's threads only pipeline its modules).
    st.threads = std::max(threadsOf(r) / std::max(count, 1), 1);
    st.audioOnly = true;
    st.limiterBaseLatencyOnly = r.fastLimiter;
    st.wantTrace = r.wantTrace;
    st.cancel = r.cancel;
    return st;
}

// The one module of p in [from, to) that runs, or -1 when none or several do.
int onlyModule(const AllP& p, int from, int to) noexcept
{
    int only = -1;
    for (int m = std::max(from, 0); m < std::min(to, kNumModules); ++m)
        if (p.on[m])
        {
            if (only >= 0)
                return -1;
            only = m;
        }
    return only;
}

// The figures of sections of one module, each streamed through a buffer of a
// few hundred milliseconds: no copy of the track is made.
void streamSections(const AllP& p, int module, const float* left, const float* right, int n, double sampleRate,
                    Layout& lay, SectionedRender& r)
{
    constexpr int kPiece = 32768; // a multiple of the render chunk
    std::atomic<int> finished { 0 };
    runOnWorkers(threadsOf(r), lay.count, [&](int k) {
        auto& sec = lay.parts[static_cast<size_t>(k)];
        std::vector<float> trace;
        ModuleStream stream(p, module, sampleRate, r.fastLimiter, r.wantTrace ? &trace : nullptr);
        const int lat = stream.latency();
        const int len = sec.b - sec.a;
        const int keep0 = sec.s - sec.a, keep1 = sec.e - sec.a;
        const int from = k == 0 ? std::min(std::min(n / 4, static_cast<int>(sampleRate * 0.5)), keep1) : keep0;
        std::unique_ptr<dsp::Loudness> loud;
        if (r.wantLoudness)
        {
            loud = std::make_unique<dsp::Loudness>();
            loud->prepare(sampleRate);
        }
        bool cleared = false;
        std::vector<float> L(static_cast<size_t>(kPiece)), R(static_cast<size_t>(kPiece));
        const long long total = static_cast<long long>(len) + lat;
        for (long long at = 0; at < total; at += kPiece)
        {
            if (r.cancel != nullptr && r.cancel->load(std::memory_order_acquire))
            {
                sec.cancelled = true;
                return;
            }
            const int piece = static_cast<int>(std::min<long long>(kPiece, total - at));
            const int real = static_cast<int>(std::clamp<long long>(len - at, 0, piece));
            std::copy(left + sec.a + at, left + sec.a + at + real, L.begin());
            std::copy(right + sec.a + at, right + sec.a + at + real, R.begin());
            std::fill(L.begin() + real, L.begin() + piece, 0.0f);
            std::fill(R.begin() + real, R.begin() + piece, 0.0f);
            stream.process(L.data(), R.data(), piece);
            if (loud == nullptr)
                continue;
            // Output j of the section is stream sample j + lat: measure the
            // output before `from`, clear, then the output up to keep1.
            const long long j0 = at - lat, j1 = at + piece - lat;
            const auto feed = [&](long long a, long long b) {
                a = std::max(a, j0);
                b = std::min(b, j1);
                if (b > a)
                    loud->process(L.data() + (a - j0), R.data() + (a - j0), static_cast<int>(b - a));
            };
            feed(0, from);
            if (!cleared && j1 >= from)
            {
                loud->clearHistograms();
                cleared = true;
            }
            feed(from, keep1);
        }
        if (loud != nullptr)
        {
            if (!cleared)
                loud->clearHistograms();
            for (int i = 0; i < dsp::Loudness::kBins; ++i)
                sec.lufsHist[i] = loud->momentaryHist[i].load(std::memory_order_relaxed);
        }
        if (r.wantTrace)
        {
            // As lt::render gives it: the ticks of the latency dropped.
            const int skip = lat / std::max(static_cast<int>(sampleRate * 0.01), 1);
            trace.erase(trace.begin(), trace.begin() + static_cast<std::ptrdiff_t>(std::min(static_cast<size_t>(skip), trace.size())));
            const int tick = dsp::publishPeriod(sampleRate, 0.01);
            const size_t t0 = std::min(static_cast<size_t>(keep0 / tick), trace.size());
            const size_t t1 = k == lay.count - 1 ? trace.size()
                                                 : std::clamp(static_cast<size_t>(keep1 / tick), t0, trace.size());
            sec.trace.assign(trace.begin() + static_cast<std::ptrdiff_t>(t0), trace.begin() + static_cast<std::ptrdiff_t>(t1));
        }
        reportDone(finished, lay.count, r);
    });
}

// Renders the sections laid out side by side in buf (room lay.room, each
// slot already holding its section's input), then moves each section's kept
// samples to their place at the front of buf.
void renderSlots(const AllP& p, float* bufL, float* bufR, int n, double sampleRate, Layout& lay, SectionedRender& r)
{
    std::atomic<int> finished { 0 };
    runOnWorkers(threadsOf(r), lay.count, [&](int k) {
        auto& sec = lay.parts[static_cast<size_t>(k)];
        float* L = bufL + lay.slot[static_cast<size_t>(k)];
        float* R = bufR + lay.slot[static_cast<size_t>(k)];
        RenderStats st = sectionStats(r, lay.count);
        const int len = sec.b - sec.a;
        renderInPlace(p, L, R, len, static_cast<size_t>(len) + static_cast<size_t>(lay.latency), sampleRate, st, r.from,
                      r.to, r.order);
        if (st.cancelled)
        {
            sec.cancelled = true;
            return;
        }
        sectionFigures(sec, k, lay.count, n, sampleRate, L, R, st.trace, r);
        reportDone(finished, lay.count, r);
    });
    joinFigures(lay.parts, sampleRate, r);
    if (r.cancelled)
        return;
    // In order: section k's kept samples end before section k + 1's slot starts.
    for (int k = 0; k < lay.count; ++k)
    {
        const auto& sec = lay.parts[static_cast<size_t>(k)];
        const size_t from = lay.slot[static_cast<size_t>(k)] + static_cast<size_t>(sec.s - sec.a);
        const auto len = static_cast<size_t>(sec.e - sec.s) * sizeof(float);
        std::memmove(bufL + sec.s, bufL + from, len);
        std::memmove(bufR + sec.s, bufR + from, len);
    }
}
} // namespace

size_t sectionedRoom(const AllP& p, int n, double sampleRate, const SectionedRender& r)
{
    return n <= 0 ? 0 : std::max(static_cast<size_t>(n), layoutOf(p, n, sampleRate, r, true).room);
}

void renderInSectionsInPlace(const AllP& p, std::vector<float>& left, std::vector<float>& right, int n,
                             double sampleRate, SectionedRender& r)
{
    clearOutputs(r);
    n = std::min({ n, static_cast<int>(left.size()), static_cast<int>(right.size()) });
    if (n <= 0)
    {
        r.sections = 0;
        return;
    }
    Layout lay = layoutOf(p, n, sampleRate, r, true);
    r.sections = lay.count;
    left.resize(lay.room);
    right.resize(lay.room);
    // Each section's input to its slot, the last first: a slot starts at or
    // after the end of every earlier section's input and at or after its own.
    for (int k = lay.count - 1; k >= 0; --k)
    {
        const auto& sec = lay.parts[static_cast<size_t>(k)];
        const auto len = static_cast<size_t>(sec.b - sec.a) * sizeof(float);
        std::memmove(left.data() + lay.slot[static_cast<size_t>(k)], left.data() + sec.a, len);
        std::memmove(right.data() + lay.slot[static_cast<size_t>(k)], right.data() + sec.a, len);
    }
    renderSlots(p, left.data(), right.data(), n, sampleRate, lay, r);
    left.resize(static_cast<size_t>(n));
    right.resize(static_cast<size_t>(n));
}

void renderInSectionsInto(const AllP& p, const float* left, const float* right, int n, double sampleRate,
                          std::vector<float>& outLeft, std::vector<float>& outRight, SectionedRender& r)
{
    clearOutputs(r);
    if (n <= 0 || left == nullptr || right == nullptr)
    {
        r.sections = 0;
        outLeft.clear();
        outRight.clear();
        return;
    }
    Layout lay = layoutOf(p, n, sampleRate, r, true);
    r.sections = lay.count;
    outLeft.resize(lay.room);
    outRight.resize(lay.room);
    for (int k = 0; k < lay.count; ++k)
    {
        const auto& sec = lay.parts[static_cast<size_t>(k)];
        std::copy(left + sec.a, left + sec.b, outLeft.begin() + static_cast<std::ptrdiff_t>(lay.slot[static_cast<size_t>(k)]));
        std::copy(right + sec.a, right + sec.b, outRight.begin() + static_cast<std::ptrdiff_t>(lay.slot[static_cast<size_t>(k)]));
    }
    renderSlots(p, outLeft.data(), outRight.data(), n, sampleRate, lay, r);
    outLeft.resize(static_cast<size_t>(n));
    outRight.resize(static_cast<size_t>(n));
}

void renderInSections(const AllP& p, const float* left, const float* right, int n, double sampleRate,
                      float* outLeft, float* outRight, SectionedRender& r)
{
    clearOutputs(r);
    if (n <= 0 || left == nullptr || right == nullptr)
    {
        r.sections = 0;
        return;
    }

    Layout lay = layoutOf(p, n, sampleRate, r, false);
    const int count = lay.count;
    r.sections = count;
    auto& parts = lay.parts;

    // The figures of one module alone need no copy of the track.
    const int only = onlyModule(p, r.from, r.to);
    if (outLeft == nullptr && outRight == nullptr && only >= 0)
    {
        streamSections(p, only, left, right, n, sampleRate, lay, r);
        joinFigures(parts, sampleRate, r);
        return;
    }

    r.bufL.resize(static_cast<size_t>(count));
    r.bufR.resize(static_cast<size_t>(count));

    // Rendering in place, a section's kept samples may be another's warm-up
    // or margin still to be read: they are copied out once every section has
    // finished.
    const bool inPlace = outLeft == left && outRight == right;
    std::atomic<int> finished { 0 };
    runOnWorkers(threadsOf(r), count, [&](int k) {
        auto& sec = parts[static_cast<size_t>(k)];
        auto& L = r.bufL[static_cast<size_t>(k)];
        auto& R = r.bufR[static_cast<size_t>(k)];
        RenderStats st = sectionStats(r, lay.count);
        renderCounted(p, left + sec.a, right + sec.a, sec.b - sec.a, sampleRate, L, R, st, r.from, r.to, r.order);
        if (st.cancelled)
        {
            sec.cancelled = true;
            return;
        }
        const int keep0 = sec.s - sec.a, keep1 = sec.e - sec.a;
        if (outLeft != nullptr && outRight != nullptr && !inPlace)
        {
            std::copy(L.begin() + keep0, L.begin() + keep1, outLeft + sec.s);
            std::copy(R.begin() + keep0, R.begin() + keep1, outRight + sec.s);
        }
        sectionFigures(sec, k, count, n, sampleRate, L.data(), R.data(), st.trace, r);
        reportDone(finished, count, r);
    });

    joinFigures(parts, sampleRate, r);
    if (r.cancelled)
        return;

    if (inPlace)
        runOnWorkers(threadsOf(r), count, [&](int k) {
            const auto& sec = parts[static_cast<size_t>(k)];
            const auto& L = r.bufL[static_cast<size_t>(k)];
            const auto& R = r.bufR[static_cast<size_t>(k)];
            std::copy(L.begin() + (sec.s - sec.a), L.begin() + (sec.e - sec.a), outLeft + sec.s);
            std::copy(R.begin() + (sec.s - sec.a), R.begin() + (sec.e - sec.a), outRight + sec.s);
        });
}

} // namespace lt
