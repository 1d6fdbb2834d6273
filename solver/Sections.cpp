#include "solver/Sections.h"

#include "engine/dsp/Filters.h"
#include "engine/dsp/Meters.h"
#include "solver/Parallel.h"
#include "solver/Render.h"
#include "solver/SolveStages.h"

#include <algorithm>
#include <cstdint>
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
    // The element detector compares the element with its own long average,
    // which only moves while the element plays.
    return m == 2 && p.on[2] && p.sc.focus != 0;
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

void renderInSections(const AllP& p, const float* left, const float* right, int n, double sampleRate,
                      float* outLeft, float* outRight, SectionedRender& r)
{
    r.lufs = -100.0f;
    r.trace.clear();
    r.cancelled = false;
    if (n <= 0 || left == nullptr || right == nullptr)
    {
        r.sections = 0;
        return;
    }

    const long long grid = sectionGrid(sampleRate);
    int threads = r.threads > 0 ? r.threads : usableThreads();
    for (int m = std::max(r.from, 0); m < std::min(r.to, kNumModules); ++m)
        if (remembersTheTrack(p, m))
            threads = 1;
    const int warmUp = sectionWarmUp(p, r.from, r.to, sampleRate);
    // Every section but the first renders its warm-up again: sections at
    // least twice as long as it keep that within half the track, so a long
    // release (a warm-up of a minute) splits a short track in few sections or
    // none instead of rendering it many times over.
    const long long longEnough = std::max<long long>(grid, 2LL * warmUp);
    const int count = static_cast<int>(std::clamp<long long>(std::min(n / grid, n / longEnough), 1, std::max(threads, 1)));
    const long long margin = grid + 8192; // more than the look-ahead of the whole chain

    std::vector<Section> parts(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
    {
        auto& sec = parts[static_cast<size_t>(k)];
        const auto at = [&](int j) {
            return j == 0 ? 0LL : (j == count ? static_cast<long long>(n) : (static_cast<long long>(n) * j / count) / grid * grid);
        };
        sec.s = static_cast<int>(at(k));
        sec.e = static_cast<int>(at(k + 1));
        sec.a = k == 0 ? 0 : static_cast<int>(std::max(0LL, (sec.s - static_cast<long long>(warmUp)) / grid * grid));
        sec.b = k == count - 1 ? n : static_cast<int>(std::min<long long>(n, sec.e + margin));
    }
    r.sections = count;
    r.bufL.resize(static_cast<size_t>(count));
    r.bufR.resize(static_cast<size_t>(count));

    const int tick = dsp::publishPeriod(sampleRate, 0.01);
    // Rendering in place, a section's kept samples may be another's warm-up
    // or margin still to be read: they are copied out once every section has
    // finished.
    const bool inPlace = outLeft == left && outRight == right;
    std::atomic<int> finished { 0 };
    runConcurrently(count, [&](int k) {
        auto& sec = parts[static_cast<size_t>(k)];
        auto& L = r.bufL[static_cast<size_t>(k)];
        auto& R = r.bufR[static_cast<size_t>(k)];
        RenderStats st;
        st.audioOnly = true;
        st.limiterBaseLatencyOnly = r.fastLimiter;
        st.wantTrace = r.wantTrace;
        st.cancel = r.cancel;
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
        if (r.wantLoudness)
        {
            // As lt::render measures: the first section leaves out the track's own warm-up.
            const int from = k == 0 ? std::min(std::min(n / 4, static_cast<int>(sampleRate * 0.5)), keep1) : keep0;
            auto loud = std::make_unique<dsp::Loudness>();
            loud->prepare(sampleRate);
            loud->process(L.data(), R.data(), from);
            loud->clearHistograms();
            loud->process(L.data() + from, R.data() + from, keep1 - from);
            for (int i = 0; i < dsp::Loudness::kBins; ++i)
                sec.lufsHist[i] = loud->momentaryHist[i].load(std::memory_order_relaxed);
        }
        if (r.wantTrace)
        {
            const size_t t0 = std::min(static_cast<size_t>(keep0 / tick), st.trace.size());
            const size_t t1 = k == count - 1 ? st.trace.size()
                                             : std::clamp(static_cast<size_t>(keep1 / tick), t0, st.trace.size());
            sec.trace.assign(st.trace.begin() + static_cast<std::ptrdiff_t>(t0),
                             st.trace.begin() + static_cast<std::ptrdiff_t>(t1));
        }
        const int done = finished.fetch_add(1, std::memory_order_acq_rel) + 1;
        if (r.progress != nullptr)
            r.progress->store(r.progressFrom + (r.progressTo - r.progressFrom) * static_cast<float>(done)
                                                   / static_cast<float>(count),
                              std::memory_order_release);
    });

    for (const auto& sec : parts)
        if (sec.cancelled)
            r.cancelled = true;
    if (r.cancelled)
        return;

    if (inPlace)
        runConcurrently(count, [&](int k) {
            const auto& sec = parts[static_cast<size_t>(k)];
            const auto& L = r.bufL[static_cast<size_t>(k)];
            const auto& R = r.bufR[static_cast<size_t>(k)];
            std::copy(L.begin() + (sec.s - sec.a), L.begin() + (sec.e - sec.a), outLeft + sec.s);
            std::copy(R.begin() + (sec.s - sec.a), R.begin() + (sec.e - sec.a), outRight + sec.s);
        });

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

} // namespace lt
