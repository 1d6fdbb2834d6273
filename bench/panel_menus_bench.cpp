// The panel's message-thread work on a click: a page switch with its knob
// binding, a band switch on the Eq page, and building a module's presets menu
// with a measured mix held (each built-in preset outside "Start" is previewed).

#include "support/PanelFixtures.h"
#include "ui/PanelMenus.h"

#include <benchmark/benchmark.h>

namespace
{
using lt::test::PanelFixture;
using lt::test::PanelState;

PanelFixture& fixture()
{
    static PanelFixture fx(PanelState::measuredMix);
    static const bool settled = [] {
        fx.panel->stopTimer();
        fx.tick(30);
        return true;
    }();
    (void)settled;
    return fx;
}

void BM_PageSwitch(benchmark::State& state)
{
    auto& panel = *fixture().panel;
    int page = 0;
    for (auto _ : state)
    {
        panel.showPage(page);
        page = (page + 1) % lt::kNumModules;
    }
}
BENCHMARK(BM_PageSwitch)->Unit(benchmark::kMicrosecond);

void BM_EqBandSwitch(benchmark::State& state)
{
    auto& panel = *fixture().panel;
    panel.showPage(1);
    int band = 0;
    for (auto _ : state)
    {
        panel.selectBand(band);
        band = (band + 1) % 7;
    }
}
BENCHMARK(BM_EqBandSwitch)->Unit(benchmark::kMicrosecond);

void BM_ModulePresetMenu(benchmark::State& state)
{
    auto& panel = *fixture().panel;
    const int module = static_cast<int>(state.range(0));
    if (!panel.processor.assistant.analysisValid.load())
        state.SkipWithError("no measured mix");
    for (auto _ : state)
        benchmark::DoNotOptimize(lt::ui::modulePresetMenu(panel.presetMenuInputs(module)));
}
BENCHMARK(BM_ModulePresetMenu)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

} // namespace
