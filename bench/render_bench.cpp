// The offline renderer and the limiter gain search: a full-chain render in
// times real time at 44.1 and 48 kHz (every module on), and the gain search on
// a 45-second excerpt in seconds, with the number of probe renders.

#include "solver/Gain.h"
#include "solver/Render.h"
#include "support/Programme.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

// Every module on, each with settings that keep it working.
lt::AllP everyModuleOn()
{
    lt::AllP p;
    for (auto& on : p.on)
        on = true;
    p.rp[1].on = true;
    p.rp[1].f = 220.0f;
    p.rp[1].thr = -50.0f;
    p.rp[4].on = true;
    p.rp[4].f = 3500.0f;
    p.rp[4].thr = -50.0f;
    p.eq.hp_on = true;
    p.eq.hp_f = 25.0f;
    p.eq.ls_g = 1.5f;
    p.eq.bg[0] = -2.0f;
    p.eq.bg[2] = 1.5f;
    p.eq.hs_g = 1.0f;
    p.mb.band[0].rat = 2.0f;
    p.mb.band[0].thr = -30.0f;
    p.mb.band[2].rat = 3.0f;
    p.mb.band[2].thr = -35.0f;
    p.sa.drive = 4.0f;
    p.sa.x = 90.0f;
    p.st.mono = 120.0f;
    p.st.wh = 120.0f;
    p.cl.ceil = -3.0f;
    p.cl.drive = 2.0f;
    p.li.gain = 8.0f;
    return p;
}

void BM_RenderFullChain(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const double seconds = 30.0;
    const auto cap = lt::test::programme(seconds, rate, 0.15f, 3, true);
    const auto p = everyModuleOn();
    std::vector<float> l, r;
    for (auto _ : state)
    {
        lt::RenderStats s;
        s.wantCurve = true;
        lt::render(p, cap.left.data(), cap.right.data(), static_cast<int>(cap.left.size()), rate, l, r, s, 0,
                   lt::kNumModules);
        benchmark::DoNotOptimize(s.lufs);
    }
    // Seconds of audio per second of wall time.
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RenderFullChain)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The gain search on a 45 s excerpt: range(1) 1 renders the whole chain before
// the Limiter, 0 the Limiter alone (the probes' own cost).
void BM_GainSearch45s(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const auto cap = lt::test::programme(45.0, rate, 0.08f, 11, true);
    lt::SolveSettings s;
    s.targetLufs = -9.0f;
    s.style = 3;
    lt::AllP p;
    if (state.range(1) != 0)
        p = everyModuleOn();
    p.on[7] = true;
    p.on[8] = false;
    lt::limiterCharacter(p.li, lt::profileOf(0), s);
    auto& counts = lt::detail::probeThreads();
    int probes = 0;
    for (auto _ : state)
    {
        counts.reset();
        const auto r = lt::solveGain(p, &cap, s, true, -100.0f, -100.0f, std::nanf(""));
        probes = counts.started.load();
        benchmark::DoNotOptimize(r.gain);
    }
    state.counters["probe_renders"] = probes;
    state.counters["probe_threads_peak"] = counts.peak.load();
}
BENCHMARK(BM_GainSearch45s)
    ->ArgsProduct({ { 44100, 48000 }, { 1, 0 } })
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(2);

} // namespace
