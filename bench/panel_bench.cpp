// The face: its first paint (with the faceplate print) and a later full paint,
// the 33 ms tick with nothing new and with every widget changing, and the
// paint a real tick causes (the screen and the readout repaint every tick and
// are not opaque, so the face and the print beneath them repaint too).

#include "support/PanelFixtures.h"

#include <benchmark/benchmark.h>

namespace
{
using lt::test::PanelFixture;
using lt::test::PanelState;

PanelFixture& fixture()
{
    static PanelFixture fx(PanelState::measuredMix);
    static const bool settled = [] {
        fx.tick(90);
        return true;
    }();
    (void)settled;
    return fx;
}

void paintPanel(lt::ui::Panel& panel, juce::Image& target, float scale, const juce::RectangleList<int>* clip)
{
    juce::Graphics g(target);
    g.addTransform(juce::AffineTransform::scale(scale));
    if (clip != nullptr)
        g.reduceClipRegion(*clip);
    panel.paintEntireComponent(g, false);
}

void BM_PanelFirstPaint(benchmark::State& state)
{
    auto& panel = *fixture().panel;
    juce::Image target(juce::Image::ARGB, 1280, 920, true);
    for (auto _ : state)
    {
        state.PauseTiming();
        panel.printLayer = {};
        panel.backdrop = {};
        state.ResumeTiming();
        paintPanel(panel, target, 1.0f, nullptr);
    }
}
BENCHMARK(BM_PanelFirstPaint)->Unit(benchmark::kMillisecond);

void BM_PanelPaint(benchmark::State& state)
{
    auto& panel = *fixture().panel;
    const float scale = static_cast<float>(state.range(0)) / 10000.0f;
    juce::Image target(juce::Image::ARGB, juce::roundToInt(1280 * scale), juce::roundToInt(920 * scale), true);
    paintPanel(panel, target, scale, nullptr);
    for (auto _ : state)
        paintPanel(panel, target, scale, nullptr);
}
BENCHMARK(BM_PanelPaint)->Arg(10000)->Arg(8804)->Unit(benchmark::kMillisecond);

// What a tick repaints every time: the face under the screen and the readout.
void BM_PanelTickPaint(benchmark::State& state)
{
    auto& panel = *fixture().panel;
    const float scale = static_cast<float>(state.range(0)) / 10000.0f;
    juce::Image target(juce::Image::ARGB, juce::roundToInt(1280 * scale), juce::roundToInt(920 * scale), true);
    juce::RectangleList<int> clip;
    clip.add(panel.screen.getBounds());
    clip.add(panel.readout.getBounds());
    paintPanel(panel, target, scale, nullptr);
    for (auto _ : state)
        paintPanel(panel, target, scale, &clip);
}
BENCHMARK(BM_PanelTickPaint)->Arg(10000)->Arg(8804)->Unit(benchmark::kMillisecond);

void BM_PanelTickIdle(benchmark::State& state)
{
    auto& fx = fixture();
    auto& panel = *fx.panel;
    const int before = panel.repaintRequests();
    for (auto _ : state)
        panel.timerCallback();
    state.counters["repaints"] = static_cast<double>(panel.repaintRequests() - before);
}
BENCHMARK(BM_PanelTickIdle)->Unit(benchmark::kMicrosecond);

// Two processor states far apart, swapped before every tick: keys, lamps,
// lines, rows, needles and windows all change.
void BM_PanelTickAllChange(benchmark::State& state)
{
    auto& fx = fixture();
    auto& p = *fx.proc;
    auto& panel = *fx.panel;
    bool flip = false;
    const int before = panel.repaintRequests();
    std::int64_t ticks = 0;
    for (auto _ : state)
    {
        flip = !flip;
        p.engine.abActive.store(flip);
        p.engine.monitorMono.store(flip);
        p.engine.monitorSide.store(!flip);
        p.engine.monitorSmall.store(flip);
        p.engine.monitorDelta.store(flip);
        p.engine.soloBand.store(flip ? 3 : 0);
        p.engine.streamPreview.store(flip ? 1 : 2);
        p.engine.activeSnap.store(flip ? 2 : -1);
        p.engine.snaps[0].stored.store(flip);
        p.engine.jobState.store(flip ? 1 : 0);
        p.engine.captureStarted.store(flip);
        p.engine.captureCount.store(flip ? 480000 : 0);
        p.engine.pendingOrder.store(flip ? 0x8000000876543210ull : 0x8000000865432101ull);
        p.engine.limiter.grNow.store(flip ? 12.0f : 0.0f);
        p.engine.outLoudness.momentary.store(flip ? -3.0f : -40.0f);
        panel.storeArmed = flip;
        lt::test::setFixtureClock(flip ? 800u : 1200u);
        panel.showPage(flip ? 2 : -1);
        panel.timerCallback();
        ++ticks;
    }
    state.counters["repaints/tick"] =
        static_cast<double>(panel.repaintRequests() - before) / static_cast<double>(std::max<std::int64_t>(ticks, 1));
    panel.showPage(-1);
}
BENCHMARK(BM_PanelTickAllChange)->Unit(benchmark::kMicrosecond);

} // namespace
