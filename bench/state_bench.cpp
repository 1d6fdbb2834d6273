// The host state: saving and restoring it for a fresh instance and for a full
// one (eight references, four snapshots, a basis, findings, issues and
// notes), with the state's size as a counter; the largest states the XML gate
// lets through, restored again and again and restored first in a fresh
// process; how long the writer holds the results lock; and loading a
// whole-master preset.

#include "params/SafeXml.h"
#include "state/HostState.h"
#include "support/GrownStates.h"
#include "support/ResidentMemory.h"
#include "support/StateEntry.h"
#include "support/StateKit.h"
#include "support/TempHome.h"
#include "support/WorstStates.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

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
// state saved back after the restore once anything changed (it must stay
// within the limit).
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
    // A state the gate refuses is damaged: its copy goes to a data folder of
    // the run's own.
    TempHome home;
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
    state.counters["saved_back_bytes"] = static_cast<double>(ownState(*p).getSize());
    state.SetLabel(kind.piece);
}
BENCHMARK(BM_RestoreHostileState)->DenseRange(0, 7)->Iterations(1)->Unit(benchmark::kMillisecond);

// The largest states the XML gate lets through, made from a full state,
// and for comparison the costliest state the program saves itself and a
// normal full state:
// 0: as many attributes in all and different names as allowed, their values
//    filling 16 MB;
// 1: a note of references costing the reader as much as allowed;
// 2: the same after plain text, as far into a value as references may come;
// 3: as many elements and texts between tags as allowed, the texts as long as
//    allowed, blanks between tags filling 16 MB;
// 4: the costliest text the program saves itself: nine notes of "xx>" cut by
//    the budget of written text (saved as "xx&gt;");
// 5: the full state itself;
// 6: as 0, the names as long as the gate allows, all but their numbers alike.
constexpr int kWorstCases = 7;
// The longest attribute name of case 6.
constexpr std::size_t kLongestName = lt::kMaxXmlNameBytes;

juce::MemoryBlock worstLegalState(int which)
{
    auto source = instance(true);
    const auto full = saveState(*source);
    switch (which)
    {
        case 0: return attributesAtTheLimit(full, lt::kMaxXmlBytes - 64);
        case 1: return referencesAtTheBound(full, 0);
        case 2: return referencesAtTheBound(full, lt::kMaxXmlReferenceReach - 8'192);
        case 3:
        {
            auto xml = stateXml(full);
            int elements = 0, attributes = 0;
            countElements(*xml, elements, attributes);
            // The texts share their bytes; blanks between tags fill the rest.
            std::string children;
            const std::string text(lt::kMaxXmlTextBytes / lt::kMaxXmlTexts, 'b');
            for (int k = 0; k < lt::kMaxXmlElements - elements; ++k)
                children += k < lt::kMaxXmlTexts ? "<a/>" + text : "<a/>";
            const auto base = stateText(full);
            children += std::string(lt::kMaxXmlBytes - 64 - base.size() - children.size(), ' ');
            return grownState(full, "<LUMENTRACE", children, base.size() + children.size());
        }
        case 4:
        {
            const auto raw = "<NOTE mod=\"-1\" text=\"" + repeatedText("xx>", 30'000) + "\"/>";
            const auto notes = repeatedText(raw, 9);
            auto writer = makeProcessor();
            stopWorker(*writer);
            restoreState(*writer, grownState(full, "<LUMENTRACE", notes, stateText(full).size() + notes.size()));
            return saveState(*writer);
        }
        case 6: return attributesAtTheLimit(full, lt::kMaxXmlBytes - 64, kLongestName);
        default: return full;
    }
}

// Restoring the worst legal states again and again in one process (its heap
// already grown by the restores before); compare with BM_RestoreState (full)
// for a normal one.
void BM_RestoreWorstLegalState(benchmark::State& state)
{
    const auto block = worstLegalState(static_cast<int>(state.range(0)));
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
BENCHMARK(BM_RestoreWorstLegalState)->DenseRange(0, kWorstCases - 1)->Unit(benchmark::kMillisecond);

// The first restore in a fresh process, as a host opening a project makes it:
// each iteration runs this program once more, where BM_RestoreOnceInAFreshProcess
// makes an instance, reads the state from a file and restores it once. The
// time is that restore's; cpu_ms the processor time it took (the mean of the
// runs; a loaded machine stretches it less); peak_MB is how far the process's
// peak resident memory rose over what it held just before it (the largest of
// the runs).
void BM_FirstRestoreWorstLegalState(benchmark::State& state)
{
    const auto block = worstLegalState(static_cast<int>(state.range(0)));
    if (lt::checkXmlBlock(block.getData(), block.getSize()) != lt::XmlCheck::ok)
    {
        state.SkipWithError("the gate refuses the state");
        return;
    }
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("lt-first-restore-" + juce::Uuid().toString());
    folder.createDirectory();
    const auto stateFile = folder.getChildFile("state.bin"), resultFile = folder.getChildFile("result.txt");
    stateFile.replaceWithData(block.getData(), block.getSize());
    ::setenv("LT_BENCH_STATE", stateFile.getFullPathName().toRawUTF8(), 1);
    ::setenv("LT_BENCH_RESULT", resultFile.getFullPathName().toRawUTF8(), 1);
    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    double peakMb = 0.0, cpuMs = 0.0;
    int runs = 0;
    for (auto _ : state)
    {
        resultFile.deleteFile();
        juce::ChildProcess child;
        if (!child.start(juce::StringArray { self, "--benchmark_filter=^BM_RestoreOnceInAFreshProcess/" }))
        {
            state.SkipWithError("cannot run this program again");
            break;
        }
        child.readAllProcessOutput();
        child.waitForProcessToFinish(120'000);
        juce::StringArray result;
        result.addTokens(resultFile.loadFileAsString(), " ", "");
        if (result.size() != 3)
        {
            state.SkipWithError("the fresh process gave no figures");
            break;
        }
        state.SetIterationTime(result[0].getDoubleValue() / 1000.0);
        peakMb = std::max(peakMb, result[1].getDoubleValue() / 1024.0);
        cpuMs += result[2].getDoubleValue();
        ++runs;
    }
    ::unsetenv("LT_BENCH_STATE");
    ::unsetenv("LT_BENCH_RESULT");
    folder.deleteRecursively();
    state.counters["state_MB"] = static_cast<double>(block.getSize()) / (1 << 20);
    state.counters["peak_MB"] = peakMb;
    state.counters["cpu_ms"] = runs > 0 ? cpuMs / runs : 0.0;
}
BENCHMARK(BM_FirstRestoreWorstLegalState)
    ->DenseRange(0, kWorstCases - 1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Run by BM_FirstRestoreWorstLegalState in a fresh process (the state file
// and the file for its figures named in the environment): one restore, its
// time in ms, the rise of the peak resident memory in kB and its processor
// time in ms.
void BM_RestoreOnceInAFreshProcess(benchmark::State& state)
{
    const char* stateFile = std::getenv("LT_BENCH_STATE");
    const char* resultFile = std::getenv("LT_BENCH_RESULT");
    if (stateFile == nullptr || resultFile == nullptr)
    {
        state.SkipWithError("runs only as BM_FirstRestoreWorstLegalState's fresh process");
        return;
    }
    auto p = makeProcessor();
    stopWorker(*p);
    juce::MemoryBlock block;
    lt::readRegularFile(juce::File(stateFile), lt::kMaxXmlBytes + 64, block);
    const auto cpuMs = [] {
        timespec t {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
    };
    double ms = 0.0, cpu = 0.0;
    long peakKb = 0;
    for (auto _ : state)
    {
        const long before = startPeakMeasure();
        const double c0 = cpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        p->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        cpu = cpuMs() - c0;
        peakKb = residentKb("VmHWM:") - before;
    }
    juce::File(resultFile).replaceWithText(juce::String(ms, 3) + " " + juce::String(peakKb) + " " + juce::String(cpu, 3));
}
BENCHMARK(BM_RestoreOnceInAFreshProcess)->Iterations(1)->Unit(benchmark::kMillisecond);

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
