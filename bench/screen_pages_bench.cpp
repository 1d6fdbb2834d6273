// The analysis page and the full picture on a panel tick: the screen's
// refresh and the page's paint, on the long fixture (a 720 s analysis, 30
// problems, 20 findings) and the measured mix. The analysis page draws up to
// 7 x 470 map columns and lays out its summary, notes and the open problem's
// detail anew on every paint; the full picture lays out its list texts.

#include "support/FixtureSet.h"
#include "support/PanelFixtures.h"
#include "support/ScreenRig.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
lt::test::PanelFixture& pagesFixture(int state)
{
    // With the mix checks the worker makes beside the solve.
    static lt::bench::FixtureSet set([](lt::test::PanelFixture& f) { lt::test::addMixChecks(*f.proc); });
    return set(state);
}

juce::uint32 gPagesNow = 7000000;

// One tick of the screen on a page: refresh, then paint (with the glass).
void tickAndPaint(lt::ui::Screen& screen, juce::Image& image, bool forceProblems)
{
    gPagesNow += 33;
    lt::test::setFixtureClock(gPagesNow);
    if (forceProblems)
        screen.problemsSeen = -1;
    screen.refresh();
    juce::Graphics g(image);
    screen.paintEntireComponent(g, false);
}
} // namespace

// Args: fixture (1 measured mix, 3 long), and 0 as in use, 1 with the problem
// report copied again on every tick, 2 with every map cell lit (7 x 470 cells).
static void BM_AnalysisPageTick(benchmark::State& state)
{
    auto& fx = pagesFixture(static_cast<int>(state.range(0)));
    auto& screen = fx.panel->screen;
    fx.panel->showPage(lt::ui::kPageAnalysis);
    screen.selectedProblem = screen.problems.problems.empty() ? -1 : 1;
    const int mode = static_cast<int>(state.range(1));
    juce::Image image(juce::Image::ARGB, screen.getWidth(), screen.getHeight(), true);
    tickAndPaint(screen, image, true);
    for (auto _ : state)
    {
        if (mode == 2)
        {
            state.PauseTiming();
            screen.problemsSeen = -1;
            screen.refresh();
            for (auto& second : screen.problems.timeline)
                second.fill(0.8f);
            state.ResumeTiming();
            juce::Graphics g(image);
            screen.paintEntireComponent(g, false);
        }
        else
            tickAndPaint(screen, image, mode == 1);
    }
    state.SetLabel(juce::String(lt::test::fixtureName(lt::test::kPanelStates[state.range(0)])).toStdString() + ", "
                   + std::to_string(screen.problems.timeline.size()) + " s, "
                   + std::to_string(screen.problems.problems.size()) + " problems");
}
BENCHMARK(BM_AnalysisPageTick)->ArgsProduct({ { 1, 3 }, { 0, 1, 2 } })->Unit(benchmark::kMicrosecond);

// Args: fixture (1, 2, 3), list shown (0 findings, 1 mix checks).
static void BM_FullPictureTick(benchmark::State& state)
{
    auto& fx = pagesFixture(static_cast<int>(state.range(0)));
    auto& screen = fx.panel->screen;
    fx.panel->showPage(lt::ui::kPageFull);
    screen.listShown = static_cast<int>(state.range(1));
    juce::Image image(juce::Image::ARGB, screen.getWidth(), screen.getHeight(), true);
    tickAndPaint(screen, image, false);
    for (auto _ : state)
        tickAndPaint(screen, image, false);
    state.SetLabel(juce::String(lt::test::fixtureName(lt::test::kPanelStates[state.range(0)])).toStdString() + ", "
                   + std::to_string(screen.findings.size()) + " findings, " + std::to_string(screen.issues.size())
                   + " checks");
    screen.listShown = 0;
}
BENCHMARK(BM_FullPictureTick)->ArgsProduct({ { 1, 2, 3 }, { 0, 1 } })->Unit(benchmark::kMicrosecond);
