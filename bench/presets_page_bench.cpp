// The presets page on a 33 ms panel tick: the screen's refresh and the page's
// paint with the folder listing cached, and the same paint when it reads a
// folder of 100 presets again.

#include "support/PanelFixtures.h"
#include "support/StateKit.h"

#include <benchmark/benchmark.h>

namespace
{
using lt::test::PanelFixture;
using lt::test::PanelState;

struct PresetsRig
{
    PanelFixture fx { PanelState::measuredMix };
    lt::test::TempPresetFolder presets;
    juce::Image target { juce::Image::ARGB, 904, 476, true };

    PresetsRig()
    {
        for (int i = 0; i < 100; ++i)
            presets.folder.getChildFile("Master " + juce::String(i) + ".lumentrace").replaceWithText("x");
        {
            const lt::ResultsLock::ScopedLockType lock(fx.proc->assistant.resultsLock);
            fx.proc->assistant.presetName = "Master 3";
        }
        fx.panel->showPage(lt::ui::kPagePresets);
        fx.tick(3);
    }

    void paint()
    {
        juce::Graphics g(target);
        fx.panel->screen.paintEntireComponent(g, false);
    }
};

PresetsRig& rig()
{
    static PresetsRig r;
    return r;
}

void BM_PresetsPageRefreshAndPaint(benchmark::State& state)
{
    auto& r = rig();
    auto& screen = r.fx.panel->screen;
    r.paint();
    for (auto _ : state)
    {
        screen.refresh();
        r.paint();
    }
    benchmark::DoNotOptimize(screen.presetHits.size());
}
BENCHMARK(BM_PresetsPageRefreshAndPaint)->Unit(benchmark::kMillisecond);

void BM_PresetsPagePaintRescan100(benchmark::State& state)
{
    auto& r = rig();
    auto& screen = r.fx.panel->screen;
    for (auto _ : state)
    {
        screen.presetsScannedAt = 0;
        r.paint();
    }
    if (screen.userPresetNames.size() != 100)
        state.SkipWithError("the folder was not read");
}
BENCHMARK(BM_PresetsPagePaintRescan100)->Unit(benchmark::kMillisecond);
} // namespace
