// CPU of the processing modules in percent of real time at 48 kHz (512-sample
// calls, stereo noise, settings that keep every part of a module working),
// and of the whole chain with every module on.

#include "plugin/PluginProcessor.h"
#include "engine/dsp/Modules.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Percent of real time: CPU seconds per second of audio, times 100.
void realTimeCounter(benchmark::State& state)
{
    state.counters["rt_pct"] =
        benchmark::Counter(kBlock / kRate / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct Noise
{
    std::vector<float> left, right;
    Noise()
    {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(-0.5f, 0.5f);
        for (int i = 0; i < 1 << 16; ++i)
        {
            left.push_back(u(rng));
            right.push_back(u(rng));
        }
    }
};

template <typename M>
void runModule(benchmark::State& state, M& m)
{
    static const Noise noise;
    std::vector<float> l(kBlock), r(kBlock);
    size_t at = 0;
    for (auto _ : state)
    {
        std::copy_n(noise.left.begin() + static_cast<long>(at), kBlock, l.begin());
        std::copy_n(noise.right.begin() + static_cast<long>(at), kBlock, r.begin());
        at = (at + kBlock) % (noise.left.size() - kBlock);
        m.process(l.data(), r.data(), kBlock);
        benchmark::DoNotOptimize(l.data());
    }
    realTimeCounter(state);
}

void BM_Repair(benchmark::State& state)
{
    lt::dsp::Repair m;
    for (int b = 0; b < 6; ++b)
    {
        m.bands[b] = lt::rpDefault(b);
        m.bands[b].on = true;
        m.bands[b].ms = b % 3;
        m.bands[b].thr = -50.0f;
        m.bands[b].d = -9.0f;
    }
    m.prepare(kRate, kBlock);
    runModule(state, m);
}

void BM_Multiband(benchmark::State& state)
{
    lt::dsp::Multiband m;
    for (auto& b : m.params.band)
    {
        b.thr = -40.0f;
        b.rat = 4.0f;
    }
    m.prepare(kRate, kBlock);
    runModule(state, m);
}

void BM_Stereo(benchmark::State& state)
{
    lt::dsp::Stereo m;
    m.params.mono = 120.0f;
    m.params.wl = 50.0f;
    m.params.wh = 150.0f;
    m.prepare(kRate, kBlock);
    runModule(state, m);
}

void BM_Saturation(benchmark::State& state)
{
    lt::dsp::Saturation m;
    m.params.type = static_cast<int>(state.range(0));
    m.params.drive = 12.0f;
    m.params.x = 80.0f;
    m.prepare(kRate, kBlock);
    runModule(state, m);
}

void BM_Clipper(benchmark::State& state)
{
    lt::dsp::Clipper m;
    m.params.ceil = -6.0f;
    m.params.soft = static_cast<float>(state.range(0));
    m.params.drive = 6.0f;
    m.prepare(kRate, kBlock);
    runModule(state, m);
}

// The processor with all nine modules on (and all six Repair bands).
void BM_ChainAllOn(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto p = std::make_unique<LumentraceProcessor>();
    for (const char* id : { "rp_on", "eq_on", "sc_on", "mb_on", "sa_on", "st_on", "cl_on", "li_on", "di_on", "rp_1_on",
                            "rp_2_on", "rp_3_on", "rp_4_on", "rp_5_on", "rp_6_on" })
        if (auto* param = p->apvts.getParameter(id))
            param->setValueNotifyingHost(1.0f);
    p->setPlayConfigDetails(2, 2, kRate, kBlock);
    p->prepareToPlay(kRate, kBlock);
    static const Noise noise;
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    size_t at = 0;
    for (auto _ : state)
    {
        buffer.copyFrom(0, 0, noise.left.data() + at, kBlock);
        buffer.copyFrom(1, 0, noise.right.data() + at, kBlock);
        at = (at + kBlock) % (noise.left.size() - kBlock);
        p->processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    realTimeCounter(state);
    p->releaseResources();
}
} // namespace

BENCHMARK(BM_Repair);
BENCHMARK(BM_Multiband);
BENCHMARK(BM_Stereo);
BENCHMARK(BM_Saturation)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_Clipper)->Arg(0)->Arg(40);
BENCHMARK(BM_ChainAllOn)->Iterations(2000);
