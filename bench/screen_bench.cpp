// The screen's and the readout's work on a 33 ms panel tick: the live
// analyser of the output ring on pages that compute more or less of it, and
// the readout's texts from one tick's readings.

#include "ui/screen/LiveAnalyser.h"
#include "ui/screen/ReadoutCells.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
struct FilledRing
{
    std::vector<std::atomic<float>> l = std::vector<std::atomic<float>>(32768);
    std::vector<std::atomic<float>> r = std::vector<std::atomic<float>>(32768);
    std::atomic<int> pos { 0 };

    FilledRing()
    {
        unsigned seed = 1;
        for (int i = 0; i < 32768; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const float n = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
            l[static_cast<size_t>(i)].store(0.3f * std::sin(0.05f * i) + 0.2f * n);
            r[static_cast<size_t>(i)].store(0.3f * std::sin(0.05f * i) - 0.1f * n);
        }
        pos.store(123456);
    }
    lt::ui::OutputRing view() const { return { l.data(), r.data(), &pos }; }
};
} // namespace

// Page argument: 0 Repair (spectrum only), -1 the guide (side against mid and
// long-term levels too), 5 Stereo (side against mid and the scope).
static void BM_LiveAnalyser(benchmark::State& state)
{
    FilledRing ring;
    auto a = std::make_unique<lt::ui::LiveAnalyser>();
    const int page = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        a->run(ring.view(), 48000.0, page);
        benchmark::DoNotOptimize(a->spectrum[90]);
    }
}
BENCHMARK(BM_LiveAnalyser)->Arg(0)->Arg(-1)->Arg(5)->Unit(benchmark::kMicrosecond);

static void BM_ReadoutTexts(benchmark::State& state)
{
    lt::ui::ReadoutInputs in;
    in.verified = state.range(0) != 0;
    in.master.valid = in.mix.valid = true;
    in.master.integrated = -9.0f;
    in.master.truePeak = -1.0f;
    in.mix.integrated = -14.0f;
    in.mix.duration = 200.0f;
    in.mix.whole = true;
    in.live.integrated = -10.0f;
    in.live.truePeak = 0.9f;
    in.abOn = true;
    in.references.resize(3);
    for (auto _ : state)
    {
        auto t = lt::ui::computeReadout(in);
        benchmark::DoNotOptimize(t.cells[0].valueText);
    }
}
BENCHMARK(BM_ReadoutTexts)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

static void BM_LiveLoudnessRange(benchmark::State& state)
{
    std::vector<std::uint32_t> counts(900, 0);
    for (int i = 500; i < 800; ++i)
        counts[static_cast<size_t>(i)] = static_cast<std::uint32_t>(i % 17);
    for (auto _ : state)
        benchmark::DoNotOptimize(lt::ui::liveLoudnessRange(counts.data(), 900));
}
BENCHMARK(BM_LiveLoudnessRange)->Unit(benchmark::kMicrosecond);

//==============================================================================
// On the panel fixtures (a processor played and put into one of four states,
// with the Panel on it): the screen's refresh (its gated copies, the analysis
// and verification copied every tick, the analyser), the readout's refresh
// and paint, and the paint a tick causes: the screen and the readout repaint
// on every tick and are not opaque, so the face beneath them repaints too.

#include "support/FixtureSet.h"
#include "support/PanelFixtures.h"

namespace
{
lt::test::PanelFixture& fixture(int state)
{
    static lt::bench::FixtureSet set;
    return set(state);
}

juce::uint32 gBenchNow = 5000000;
} // namespace

static void BM_ScreenRefresh(benchmark::State& state)
{
    auto& fx = fixture(static_cast<int>(state.range(0)));
    auto& screen = fx.panel->screen;
    screen.page = static_cast<int>(state.range(1));
    for (auto _ : state)
    {
        gBenchNow += 33; // the guide is rebuilt every 13th tick, as in use
        lt::test::setFixtureClock(gBenchNow);
        screen.refresh();
        benchmark::DoNotOptimize(screen.spectrum[90]);
    }
    state.SetLabel(lt::test::fixtureName(lt::test::kPanelStates[state.range(0)]));
}
BENCHMARK(BM_ScreenRefresh)
    ->ArgsProduct({ { 0, 1, 2, 3 }, { -1, 7 } })
    ->Unit(benchmark::kMicrosecond);

static void BM_ReadoutRefreshAndPaint(benchmark::State& state)
{
    auto& fx = fixture(static_cast<int>(state.range(0)));
    auto& readout = fx.panel->readout;
    juce::Image image(juce::Image::ARGB, readout.getWidth(), readout.getHeight(), true);
    for (auto _ : state)
    {
        readout.refresh();
        juce::Graphics g(image);
        readout.paintEntireComponent(g, false);
    }
    state.SetLabel(lt::test::fixtureName(lt::test::kPanelStates[state.range(0)]));
}
BENCHMARK(BM_ReadoutRefreshAndPaint)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The panel painted under the screen's and the readout's bounds (the area a
// tick repaints), with the screen on the guide page's frame and on page 98.
static void BM_TickPaint(benchmark::State& state)
{
    auto& fx = fixture(static_cast<int>(state.range(0)));
    auto& panel = *fx.panel;
    panel.screen.page = static_cast<int>(state.range(1));
    juce::Image image(juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    juce::RectangleList<int> area;
    area.add(panel.screen.getBounds());
    area.add(panel.readout.getBounds());
    for (auto _ : state)
    {
        juce::Graphics g(image);
        g.reduceClipRegion(area);
        panel.paintEntireComponent(g, false);
    }
    state.SetLabel(lt::test::fixtureName(lt::test::kPanelStates[state.range(0)]));
}
BENCHMARK(BM_TickPaint)->ArgsProduct({ { 0, 1, 2, 3 }, { -1, 98 } })->Unit(benchmark::kMicrosecond);

// One whole panel tick (its timer with the screen's and the readout's refresh)
// and the paint it causes.
static void BM_WholeTick(benchmark::State& state)
{
    auto& fx = fixture(static_cast<int>(state.range(0)));
    auto& panel = *fx.panel;
    panel.screen.page = -1;
    juce::Image image(juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    juce::RectangleList<int> area;
    area.add(panel.screen.getBounds());
    area.add(panel.readout.getBounds());
    for (auto _ : state)
    {
        gBenchNow += 33;
        lt::test::setFixtureClock(gBenchNow);
        fx.tick(1);
        juce::Graphics g(image);
        g.reduceClipRegion(area);
        panel.paintEntireComponent(g, false);
    }
    state.SetLabel(lt::test::fixtureName(lt::test::kPanelStates[state.range(0)]));
}
BENCHMARK(BM_WholeTick)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The screen alone (guide frame and page 98), and the readout's paint alone.
static void BM_ScreenPaint(benchmark::State& state)
{
    auto& fx = fixture(static_cast<int>(state.range(0)));
    auto& screen = fx.panel->screen;
    screen.page = static_cast<int>(state.range(1));
    juce::Image image(juce::Image::ARGB, screen.getWidth(), screen.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        screen.paintEntireComponent(g, false);
    }
    state.SetLabel(lt::test::fixtureName(lt::test::kPanelStates[state.range(0)]));
}
BENCHMARK(BM_ScreenPaint)->ArgsProduct({ { 0, 3 }, { -1, 0, 98 } })->Unit(benchmark::kMicrosecond);

static void BM_ReadoutPaint(benchmark::State& state)
{
    auto& fx = fixture(static_cast<int>(state.range(0)));
    auto& readout = fx.panel->readout;
    juce::Image image(juce::Image::ARGB, readout.getWidth(), readout.getHeight(), true);
    const bool withGlass = state.range(1) != 0;
    const juce::Image glass = readout.glass;
    if (!withGlass)
        readout.glass = juce::Image();
    for (auto _ : state)
    {
        juce::Graphics g(image);
        readout.paintEntireComponent(g, false);
    }
    readout.glass = glass;
}
BENCHMARK(BM_ReadoutPaint)->ArgsProduct({ { 0, 3 }, { 0, 1 } })->Unit(benchmark::kMicrosecond);
