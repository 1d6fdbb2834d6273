// The module pages on a panel tick: the screen's refresh for the page shown
// (copies, the page's readings, the analyser) and its paint, on the measured
// mix with the six Repair rings of the long guide fixture on, so the Repair
// page designs every ring for each of its 2 x 240 curve points.

#include "support/FixtureSet.h"
#include "support/PanelFixtures.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
lt::test::PanelFixture& pagesFixture(int state)
{
    static lt::bench::FixtureSet set;
    return set(state);
}
juce::uint32 gPagesNow = 7000000;
} // namespace

// Arguments: fixture (1 measured mix, 3 long guide with six rings), page 0..8.
static void BM_ModulePageRefreshAndPaint(benchmark::State& state)
{
    auto& fx = pagesFixture(static_cast<int>(state.range(0)));
    auto& screen = fx.panel->screen;
    screen.page = static_cast<int>(state.range(1));
    juce::Image image(juce::Image::ARGB, screen.getWidth(), screen.getHeight(), true);
    for (auto _ : state)
    {
        gPagesNow += 33;
        lt::test::setFixtureClock(gPagesNow);
        screen.refresh();
        juce::Graphics g(image);
        screen.paintEntireComponent(g, false);
    }
    state.SetLabel(lt::test::fixtureName(lt::test::kPanelStates[state.range(0)]));
}
BENCHMARK(BM_ModulePageRefreshAndPaint)
    ->ArgsProduct({ { 1, 3 }, { 0, 1, 2, 3, 4, 5, 6, 7, 8 } })
    ->Unit(benchmark::kMicrosecond);
