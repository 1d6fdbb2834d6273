// The host state: saving and restoring it for a fresh instance and for a full
// one (eight references, four snapshots, a basis, findings, issues and
// notes), with the state's size as a counter; how long the writer holds the
// results lock; and loading a whole-master preset.

#include "state/HostState.h"
#include "support/StateKit.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace lt::test;

std::unique_ptr<LumentraceProcessor> instance(bool full)
{
    auto p = makeProcessor();
    if (full)
        fillFullState(*p);
    return p;
}

void BM_SaveState(benchmark::State& state)
{
    auto p = instance(state.range(0) != 0);
    juce::MemoryBlock block;
    for (auto _ : state)
    {
        p->getStateInformation(block);
        benchmark::DoNotOptimize(block.getData());
    }
    state.counters["state_bytes"] = static_cast<double>(block.getSize());
}
BENCHMARK(BM_SaveState)->ArgName("full")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RestoreState(benchmark::State& state)
{
    auto source = instance(state.range(0) != 0);
    const auto block = saveState(*source);
    auto p = makeProcessor();
    stopWorker(*p); // the re-read request of a restored mix stays untaken
    for (auto _ : state)
        p->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    state.counters["state_bytes"] = static_cast<double>(block.getSize());
}
BENCHMARK(BM_RestoreState)->ArgName("full")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The part of the writer that runs under the results lock, lock included.
void BM_WriterHoldsResultsLock(benchmark::State& state)
{
    auto p = instance(state.range(0) != 0);
    for (auto _ : state)
    {
        juce::ValueTree node("LUMENTRACE");
        const lt::ResultsLock::ScopedLockType lock(p->resultsLock);
        auto copy = lt::writeAssistantLocked(*p, node);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_WriterHoldsResultsLock)->ArgName("full")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LoadPreset(benchmark::State& state)
{
    TempPresetFolder folder;
    auto p = instance(true);
    p->savePreset("Bench");
    for (auto _ : state)
        p->loadPreset("Bench");
    state.counters["file_bytes"] =
        static_cast<double>(folder.folder.getChildFile("Bench.lumentrace").getSize());
}
BENCHMARK(BM_LoadPreset)->Unit(benchmark::kMicrosecond);
} // namespace
