// The guide page on the panel fixtures: its paint (the long guide of a
// 12-minute mix measures every item and draws the visible ones), the guide
// the screen rebuilds every 400 ms, and one step of a node drag on the Eq page
// (the parameter writes, re-reading the parameters, the nodes and the paint).
// All of it has to fit well inside the panel's 33 ms tick.

#include "ui/screen/Screen.h"

#include "support/FixtureSet.h"
#include "support/PanelFixtures.h"
#include "support/Screens.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
lt::test::PanelFixture& guideFixture(int state)
{
    static lt::bench::FixtureSet set;
    return set(state);
}
} // namespace

// Arg 1: scrolled to the middle with an item selected (the long guide).
static void BM_GuidePagePaint(benchmark::State& state)
{
    auto& fx = guideFixture(static_cast<int>(state.range(0)));
    auto& screen = fx.panel->screen;
    screen.page = -1;
    juce::Image image(juce::Image::ARGB, screen.getWidth(), screen.getHeight(), true);
    if (state.range(1) == 1)
    {
        {
            juce::Graphics g(image);
            screen.paintEntireComponent(g, false);
        }
        screen.guideScroll = std::max(screen.guideContentHeight / 2.0f - screen.guideListArea.getHeight() / 2.0f, 0.0f);
        for (size_t i = 0; i < screen.guide.items.size(); ++i)
            if (screen.guide.items[i].findingIndex >= 0)
            {
                screen.selectGuideItem(static_cast<int>(i));
                break;
            }
    }
    for (auto _ : state)
    {
        juce::Graphics g(image);
        screen.paintEntireComponent(g, false);
    }
    state.counters["items"] = static_cast<double>(screen.guide.items.size());
    state.SetLabel(lt::test::fixtureName(lt::test::kPanelStates[state.range(0)]));
    screen.guideScroll = 0.0f;
    screen.selectGuideItem(-1);
}
BENCHMARK(BM_GuidePagePaint)
    ->Args({ 0, 0 })
    ->Args({ 1, 0 })
    ->Args({ 2, 0 })
    ->Args({ 3, 0 })
    ->Args({ 3, 1 })
    ->Unit(benchmark::kMicrosecond);

// The guide the screen takes every 400 ms (or when the assistant's counters move).
static void BM_GuideRebuild(benchmark::State& state)
{
    auto& fx = guideFixture(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        auto g = fx.proc->assistant.guide();
        benchmark::DoNotOptimize(g.items.data());
    }
    state.SetLabel(lt::test::fixtureName(lt::test::kPanelStates[state.range(0)]));
}
BENCHMARK(BM_GuideRebuild)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// One drag step of an Eq bell: two parameter writes with their host
// notifications, the parameters read back, the nodes rebuilt, the page painted.
static void BM_NodeDragStep(benchmark::State& state)
{
    auto& fx = guideFixture(1);
    auto& screen = fx.panel->screen;
    screen.page = 1;
    screen.refresh();
    juce::Image image(juce::Image::ARGB, screen.getWidth(), screen.getHeight(), true);
    const auto start = screen.nodes[3].pos;
    screen.mouseDown(lt::test::mouseEvent(screen, start, start));
    float t = 0.0f;
    for (auto _ : state)
    {
        t += 0.01f;
        const juce::Point<float> to { 100.0f + 400.0f * std::abs(std::sin(t)), 100.0f + 150.0f * std::abs(std::cos(t)) };
        screen.mouseDrag(lt::test::mouseEvent(screen, to, start));
        juce::Graphics g(image);
        screen.paintEntireComponent(g, false);
    }
    screen.mouseUp(lt::test::mouseEvent(screen, start, start));
    screen.page = -1;
}
BENCHMARK(BM_NodeDragStep)->Unit(benchmark::kMicrosecond);
