// The host state: saving and restoring it for a fresh instance and for a full
// one (eight references, four snapshots, a basis, findings, issues and
// notes), with the state's size as a counter; how long the writer holds the
// results lock; and loading a whole-master preset.

#include "params/SafeXml.h"
#include "state/HostState.h"
#include "support/GrownStates.h"
#include "support/StateKit.h"
#include "support/WorstStates.h"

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

// Restoring a full state grown to the reader's 16 MB limit with one kind of
// child a hostile or damaged project could repeat: empty notes, bases,
// parameters (unknown ones, and copies of a real one), references, findings,
// and notes inside a snapshot. Counters: the state's size and the size of the
// state saved back after the restore (it must stay within the limit).
void BM_RestoreHostileState(benchmark::State& state)
{
    struct Kind
    {
        const char* tag;
        const char* piece;
    };
    static const Kind kinds[] = {
        { "<LUMENTRACE", "<NOTE/>" },
        { "<SNAPS", "<BASIS/>" },
        { "<PARAMS", "<PARAM/>" },
        { "<PARAMS", "<PARAM id=\"x\" value=\"1\"/>" },
        { "<PARAMS", "<PARAM id=\"li_gain\" value=\"6\"/>" },
        { "<LUMENTRACE", "<REFERENCE/>" },
        { "<LUMENTRACE", "<FINDING/>" },
        { "<SNAP ", "<NOTE/>" },
    };
    const auto& kind = kinds[state.range(0)];
    auto source = instance(true);
    source->assistant.storeSnap(0);
    const auto block = grownState(saveState(*source), kind.tag, kind.piece, lt::kMaxXmlBytes - 64);
    if (block.getSize() == 0)
    {
        state.SkipWithError("no place to grow the state");
        return;
    }
    auto p = makeProcessor();
    stopWorker(*p);
    for (auto _ : state)
        p->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    state.counters["state_bytes"] = static_cast<double>(block.getSize());
    state.counters["saved_back_bytes"] = static_cast<double>(saveState(*p).getSize());
    state.SetLabel(kind.piece);
}
BENCHMARK(BM_RestoreHostileState)->DenseRange(0, 7)->Iterations(1)->Unit(benchmark::kMillisecond);

// Restoring the largest states the XML gate lets through, made from a full
// state; compare with BM_RestoreState (full) for a normal one. 0: every
// element at the limit of attributes, as many different names as allowed,
// grown to 16 MB with elements of as many attributes; 1: a note of
// references costing the reader as much as allowed; 2: the same after a
// megabyte of plain text, as far into a value as references may come; 3: the
// worst text the program saves itself, a note of "xx>" cut by the budget of
// written text (saved as "xx&gt;").
void BM_RestoreWorstLegalState(benchmark::State& state)
{
    auto source = instance(true);
    const auto full = saveState(*source);
    juce::MemoryBlock block;
    switch (state.range(0))
    {
        case 0: block = attributesAtTheLimit(full, lt::kMaxXmlBytes - 64); break;
        case 1: block = referencesAtTheBound(full, 0); break;
        case 2: block = referencesAtTheBound(full, lt::kMaxXmlReferenceReach - 8'192); break;
        default:
        {
            const auto raw = "<NOTE mod=\"-1\" text=\"" + repeatedText("xx>", 200'000) + "\"/>";
            auto writer = makeProcessor();
            stopWorker(*writer);
            restoreState(*writer, grownState(full, "<LUMENTRACE", raw, stateText(full).size() + raw.size()));
            block = saveState(*writer);
            break;
        }
    }
    if (lt::checkXmlBlock(block.getData(), block.getSize()) != lt::XmlCheck::ok)
    {
        state.SkipWithError("the gate refuses the state");
        return;
    }
    auto p = makeProcessor();
    stopWorker(*p);
    for (auto _ : state)
        p->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    state.counters["state_bytes"] = static_cast<double>(block.getSize());
    state.counters["saved_back_bytes"] = static_cast<double>(saveState(*p).getSize());
}
BENCHMARK(BM_RestoreWorstLegalState)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The part of the writer that runs under the results lock, lock included.
void BM_WriterHoldsResultsLock(benchmark::State& state)
{
    auto p = instance(state.range(0) != 0);
    for (auto _ : state)
    {
        juce::ValueTree node("LUMENTRACE");
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        auto copy = lt::writeAssistantLocked(p->assistant, node);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_WriterHoldsResultsLock)->ArgName("full")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LoadPreset(benchmark::State& state)
{
    TempPresetFolder folder;
    auto p = instance(true);
    p->assistant.savePreset("Bench");
    for (auto _ : state)
        p->assistant.loadPreset("Bench");
    state.counters["file_bytes"] =
        static_cast<double>(folder.folder.getChildFile("Bench.lumentrace").getSize());
}
BENCHMARK(BM_LoadPreset)->Unit(benchmark::kMicrosecond);
} // namespace
