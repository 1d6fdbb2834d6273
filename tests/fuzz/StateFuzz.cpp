// Feeds damaged host states, whole-master presets and user module presets to
// the real processor, built with AddressSanitizer and
// UndefinedBehaviorSanitizer. The damage comes from fixed seeds, so every run
// checks the same cases. After every case the plug-in must still be usable:
// parameters finite and in range, a valid chain order, a finite processed
// block, a checked or empty analysis, a saved state that the reader accepts
// within its size limit and that restores to itself, a copy of it with an
// attribute given twice that is refused and goes back to the host as it
// came (as every damaged state does until anything changes), a restore that
// ends within seconds, and a worker that still answers a solve request. A watchdog ends the run
// when one case hangs.
//
//   lt_state_fuzz [CASES] [SEED]

#include "analysis/Analyse.h"
#include "params/SafeXml.h"
#include "plugin/PluginProcessor.h"
#include "presets/ModulePresets.h"
#include "state/Stored.h"
#include "support/StateEntry.h"
#include "support/StateKit.h"
#include "support/StateMutations.h"
#include "support/SyntheticMix.h"
#include "support/WorkerWait.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>

namespace
{
using Clock = std::chrono::steady_clock;

std::atomic<long long> deadline { 0 }; // ms since epoch of the clock; 0 none
std::atomic<int> currentCase { -1 };
std::atomic<bool> finished { false };

long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

void watchdog()
{
    while (!finished.load())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const long long d = deadline.load();
        if (d != 0 && nowMs() > d)
        {
            std::fprintf(stderr, "FAIL: case %d did not finish within its time\n", currentCase.load());
            std::fflush(stderr);
            std::_Exit(3);
        }
    }
}

int failures = 0;
double slowestRestoreMs = 0.0;
constexpr double kRestoreLimitMs = 5000.0;

void fail(int c, const juce::String& what)
{
    ++failures;
    if (failures <= 50)
        std::fprintf(stderr, "FAIL: case %d: %s\n", c, what.toRawUTF8());
}

juce::MemoryBlock save(LumentraceProcessor& p)
{
    juce::MemoryBlock b;
    p.getStateInformation(b);
    return b;
}

void restore(LumentraceProcessor& p, const juce::MemoryBlock& b)
{
    p.setStateInformation(b.getData(), static_cast<int>(b.getSize()));
}

juce::String assistantPart(const juce::MemoryBlock& b)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary(b.getData(), static_cast<int>(b.getSize()));
    auto* node = xml != nullptr ? xml->getChildByName("LUMENTRACE") : nullptr;
    return node != nullptr ? node->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader()) : juce::String();
}

// Everything the assistant keeps, with the analysis of a measured mix.
juce::MemoryBlock richState(LumentraceProcessor& p)
{
    lt::test::fillFullState(p);
    lt::test::MixOptions mix;
    mix.seconds = 20.0;
    const lt::Analysis measured = lt::analyse(lt::test::syntheticMix(mix), false);
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        p.assistant.analysis = measured;
        p.assistant.analysisValid = measured.valid;
    }
    return save(p);
}

// The state the harness saved after a real run (measured, solved, verified),
// kept in the state corpus; written by the state_corpus_seeds target.
juce::MemoryBlock harnessState()
{
    const char* data = std::getenv("LT_TEST_DATA");
    juce::MemoryBlock b;
    const juce::File f = juce::File(juce::String(data != nullptr ? data : ""))
                             .getChildFile("state-corpus/real-harness-run.bin");
    if (data == nullptr || !f.loadFileAsData(b) || b.isEmpty())
    {
        std::fprintf(stderr, "the harness run's state (%s) is missing\n", f.getFullPathName().toRawUTF8());
        std::exit(1);
    }
    return b;
}

// Hand-made states of the two earlier formats.
juce::MemoryBlock olderState(const juce::MemoryBlock& rich, int version)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary(rich.getData(), static_cast<int>(rich.getSize()));
    auto* node = xml->getChildByName("LUMENTRACE");
    if (version == 1)
    {
        node->removeAttribute("stateVersion");
        node->setAttribute("order", "0,1,2,3,4,5,6");
        node->setAttribute("ref", juce::String::repeatedString("-20,", 30) + "-20");
        node->setAttribute("refLufs", -9.5);
        node->deleteAllChildElementsWithTagName("REFERENCE");
    }
    else
    {
        node->setAttribute("stateVersion", 2);
        node->setAttribute("order", "0,1,2,3,4,5,6,7");
    }
    if (auto* snaps = node->getChildByName("SNAPS"))
    {
        for (auto* snap : snaps->getChildWithTagNameIterator("SNAP"))
        {
            snap->removeAttribute("v");
            snap->setAttribute("order", version == 1 ? "0,1,2,3,4,5,6" : "0,1,2,3,4,5,6,7");
        }
    }
    return lt::test::StateMutator::wrap(*xml);
}

// The state with one of its attributes (picked by n) given a second time,
// with another value; empty when it has none.
juce::MemoryBlock withRepeatedAttribute(const juce::MemoryBlock& block, int n)
{
    if (block.getSize() < 10)
        return {};
    const std::string text(static_cast<const char*>(block.getData()) + 8, block.getSize() - 9);
    // Every attribute of every opening tag: where its name starts and ends,
    // and where its quoted value ends (values hold no "<": it is escaped).
    struct Attribute
    {
        std::size_t name, nameEnd, valueEnd;
    };
    std::vector<Attribute> found;
    for (std::size_t i = text.find('<'); i != std::string::npos; i = text.find('<', i + 1))
    {
        if (i + 1 >= text.size() || text[i + 1] == '/' || text[i + 1] == '?')
            continue;
        std::size_t k = i + 1;
        while (k < text.size() && text[k] != ' ' && text[k] != '>' && text[k] != '/')
            ++k;
        for (;;)
        {
            while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k])) != 0)
                ++k;
            if (k >= text.size() || text[k] == '>' || text[k] == '/')
                break;
            const auto name = k;
            while (k < text.size() && text[k] != '=' && std::isspace(static_cast<unsigned char>(text[k])) == 0)
                ++k;
            const auto nameEnd = k;
            while (k < text.size() && text[k] != '"' && text[k] != '\'')
                ++k;
            if (k >= text.size())
                return {};
            const auto close = text.find(text[k], k + 1);
            if (close == std::string::npos)
                return {};
            found.push_back({ name, nameEnd, close });
            k = close + 1;
        }
    }
    if (found.empty())
        return {};
    const auto& a = found[static_cast<size_t>(n) % found.size()];
    const auto grown = text.substr(0, a.valueEnd + 1) + " " + text.substr(a.name, a.nameEnd - a.name) + "=\"0\""
                       + text.substr(a.valueEnd + 1);
    juce::MemoryBlock out;
    juce::MemoryOutputStream s(out, false);
    s.writeInt(0x21324356);
    s.writeInt(static_cast<int>(grown.size() + 1));
    s.write(grown.data(), grown.size());
    s.writeByte(0);
    return out;
}

struct Checker
{
    LumentraceProcessor& p;
    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi {};
    juce::Random random { 7 };

    void run(int c)
    {
        for (const auto& row : lt::kSpecs)
        {
            const float v = p.apvts.getRawParameterValue(row.id)->load();
            if (!std::isfinite(v) || v < row.min || v > row.max)
                fail(c, juce::String("parameter ") + row.id + " is " + juce::String(v));
        }
        int order[lt::kNumModules];
        lt::Engine::unpackOrder(p.engine.pendingOrder.load(), order);
        if (!lt::Engine::validOrder(order))
            fail(c, "chain order " + lt::stored::orderText(order));

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample(ch, i, random.nextFloat() - 0.5f);
        p.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (!std::isfinite(buffer.getSample(ch, i)))
                {
                    fail(c, "processed block not finite");
                    ch = 2;
                    break;
                }

        {
            const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
            if (!p.assistant.analysis.isSound())
                fail(c, "analysis in memory fails its checks");
            if (p.assistant.analysisValid.load() && !p.assistant.analysis.valid)
                fail(c, "analysis flag without a valid record");
            if (p.assistant.references.size() > 8)
                fail(c, "more than eight references");
            for (const auto& n : p.assistant.notes)
                if (n.mod < -1 || n.mod > 8)
                    fail(c, "note module " + juce::String(n.mod));
            for (const auto& f : p.assistant.findings)
                if (f.mod < -1 || f.mod > 8)
                    fail(c, "finding module " + juce::String(f.mod));
        }

        // The state saved now is one the reader accepts, within its size limit.
        const auto saved = save(p);
        if (saved.getSize() > lt::kMaxXmlBytes + 9)
            fail(c, "saved state of " + juce::String(static_cast<juce::int64>(saved.getSize())) + " bytes is over the limit");
        if (const auto gate = lt::checkXmlBlock(saved.getData(), saved.getSize()); gate != lt::XmlCheck::ok)
            fail(c, juce::String("saved state refused by the reader: ") + lt::describe(gate));
        // It restores to the same state in a new instance.
        auto fresh = std::make_unique<LumentraceProcessor>();
        auto& mirror = *fresh;
        restore(mirror, saved);
        {
            // A mix file that is not there is reported again by every restore
            // of a state whose notes do not already begin with that report.
            const lt::ResultsLock::ScopedLockType lock(mirror.assistant.resultsLock);
            const lt::ResultsLock::ScopedLockType ownLock(p.assistant.resultsLock);
            // (The note a damaged state's restore put first is not saved.)
            const auto moved = [](const std::vector<lt::Note>& n, const juce::String& unsaved)
            {
                const auto first = std::find_if(n.begin(), n.end(), [&](const lt::Note& x) { return x.text != unsaved; });
                return first != n.end() && first->text.startsWith("The mix file ");
            };
            if (moved(mirror.assistant.notes, {}) && !moved(p.assistant.notes, p.assistant.keptState.note))
                mirror.assistant.notes.erase(mirror.assistant.notes.begin());
        }
        const auto again = save(mirror);
        if (assistantPart(again) != assistantPart(saved))
        {
            fail(c, "saved state does not restore to itself");
            if (std::getenv("LT_FUZZ_SHOW") != nullptr)
            {
                const auto a = assistantPart(saved), b = assistantPart(again);
                int i = 0;
                while (i < a.length() && a[i] == b[i])
                    ++i;
                std::fprintf(stderr, "  saved: ...%s\n  again: ...%s\n", a.substring(i - 80, i + 120).toRawUTF8(),
                             b.substring(i - 80, i + 120).toRawUTF8());
            }
        }
        for (const auto& row : lt::kSpecs)
        {
            const float a = p.apvts.getRawParameterValue(row.id)->load();
            const float b = mirror.apvts.getRawParameterValue(row.id)->load();
            if (std::abs(a - b) > 1e-6f * std::max(1.0f, std::abs(a)))
                fail(c, juce::String("parameter ") + row.id + " does not restore: " + juce::String(a) + " vs "
                            + juce::String(b));
        }

        // The same state with one attribute given twice is refused as
        // damaged, and goes back to the host as it came.
        const auto twice = withRepeatedAttribute(saved, static_cast<int>(random.nextInt(1 << 20)));
        if (twice.getSize() > 0)
        {
            if (lt::checkXmlBlock(twice.getData(), twice.getSize()) != lt::XmlCheck::repeatedAttribute)
                fail(c, "a repeated attribute passes the reader");
            restore(mirror, twice);
            if (save(mirror) != twice)
                fail(c, "a state with a repeated attribute does not go back as it came");
        }
    }

    // The worker still answers: with a measured mix a solve request ends in a
    // plan; without one (the request is then served at once with the
    // limiter-only plan) the worker still makes a pass when woken.
    void workerAnswers(int c)
    {
        if (!lt::test::workerIdle(p, 60.0))
        {
            fail(c, "the worker is still busy with the restored state");
            return;
        }
        if (p.assistant.analysisValid.load())
        {
            p.assistant.solveDone.store(false);
            p.assistant.requestSolve();
            if (!lt::test::waitFor([this] { return p.assistant.solveDone.load(); }, 60.0))
                fail(c, "no plan for a solve request");
            // Taken as the timer takes it.
            p.assistant.solveDone.store(false);
            p.engine.jobState.store(lt::Engine::jobIdle);
        }
        else
        {
            const int passes = p.assistant.workerPasses.load();
            p.assistant.wakeWorker();
            if (!lt::test::waitFor([this, passes] { return p.assistant.workerPasses.load() > passes; }, 60.0))
                fail(c, "the worker makes no pass when woken");
        }
    }
};

// Where the user module presets live during the run.
void pointDataHomeInto(const juce::File& folder)
{
    const auto data = folder.getChildFile("data");
    data.createDirectory();
    ::setenv("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);
}

// Applies user module preset "Fuzz" of a module the way the panel does: read
// into the current values, then applied and recorded as a user preset.
void applyModulePreset(LumentraceProcessor& p, int module)
{
    lt::AllP before;
    p.readParams(before);
    lt::PresetResult result;
    result.params = before;
    if (lt::loadUserPreset(result.params, module, "Fuzz"))
        p.assistant.finishModulePreset(module, lt::kUserPresetIndex, before, result, "Fuzz");
}
} // namespace

int main(int argc, char** argv)
{
    const int cases = argc > 1 ? std::atoi(argv[1]) : 3000;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 20261214u;
    juce::initialiseJuce_GUI();
    std::thread dog(watchdog);

    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("lt-state-fuzz-" + juce::Uuid().toString());
    folder.createDirectory();
    lt::Assistant::presetFolderOverride() = folder;
    pointDataHomeInto(folder);

    int passed = 0;
    {
        auto target = std::make_unique<LumentraceProcessor>();
        auto seedMaker = std::make_unique<LumentraceProcessor>();
        target->prepareToPlay(48000.0, 512);

        std::vector<juce::MemoryBlock> seeds;
        seeds.push_back(save(*seedMaker));
        seeds.push_back(harnessState());
        seeds.push_back(olderState(seeds[1], 1));
        seeds.push_back(olderState(seeds[1], 2));
        // Every child kind at its count, which one run does not produce.
        seeds.push_back(richState(*seedMaker));
        seedMaker->assistant.savePreset("Seed");
        const auto presetSeed = folder.getChildFile("Seed.lumentrace").loadFileAsString();
        // A user preset of every module, from the full state's values.
        juce::StringArray moduleSeeds;
        {
            lt::AllP values;
            seedMaker->readParams(values);
            for (int m = 0; m < lt::kNumModules; ++m)
            {
                lt::saveUserPreset(values, m, "Seed");
                moduleSeeds.add(lt::userPresetFolder(m).getChildFile("Seed.xml").loadFileAsString());
            }
        }
        seedMaker.reset();

        Checker check { *target };
        const char* onlyText = std::getenv("LT_FUZZ_ONLY"); // one case, to look at it alone
        const int only = onlyText != nullptr ? std::atoi(onlyText) : -1;
        lt::test::StateMutator mutator(seed);
        for (int c = 0; c < cases; ++c)
        {
            currentCase = c;
            deadline = nowMs() + 120000; // a 100,000-piece list under the sanitizers takes seconds
            const int kind = c % lt::test::StateMutator::kKinds;
            const int before = failures;
            if (c % 10 == 3)
            {
                const int module = mutator.below(lt::kNumModules);
                const auto text = mutator.mutateText(moduleSeeds[module], kind);
                if (only >= 0 && c != only)
                    continue;
                if (only >= 0)
                    folder.getChildFile("case.xml").replaceWithText(text);
                lt::userPresetFolder(module).getChildFile("Fuzz.xml").replaceWithText(text, false, false, nullptr);
                applyModulePreset(*target, module);
            }
            else if (c % 5 == 4)
            {
                const auto text = mutator.mutateText(presetSeed, kind);
                if (only >= 0 && c != only)
                    continue;
                if (only >= 0)
                    folder.getChildFile("case.xml").replaceWithText(text);
                folder.getChildFile("Fuzz.lumentrace").replaceWithText(text, false, false, nullptr);
                target->assistant.loadPreset("Fuzz");
            }
            else
            {
                const auto& s = seeds[static_cast<size_t>(mutator.below(static_cast<int>(seeds.size())))];
                const auto block = mutator.mutateBlock(s, kind);
                if (only >= 0 && c != only)
                    continue;
                if (only >= 0)
                    folder.getChildFile("case.bin").replaceWithData(block.getData(), block.getSize());
                // Restoring is bounded work: even under the sanitizers a state
                // of at most 16 MB restores within seconds.
                const auto t0 = Clock::now();
                restore(*target, block);
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                slowestRestoreMs = std::max(slowestRestoreMs, ms);
                if (ms > kRestoreLimitMs)
                    fail(c, "restoring took " + juce::String(ms, 0) + " ms");
                // A damaged state goes back as it came until anything
                // changes, and so does one with values no knob takes; what
                // the instance holds is checked below as the save after a
                // change gives it.
                const bool damaged = block.getSize() > 8 && lt::test::damagedState(block.getData(), block.getSize());
                if (damaged || lt::test::keptAsItCame(*target))
                {
                    if (block.getSize() <= lt::kMaxKeptStateBytes && save(*target) != block)
                        fail(c, damaged ? "a damaged state does not go back as it came"
                                        : "a state with values no knob takes does not go back as it came");
                    lt::test::ownState(*target);
                }
            }
            check.run(c);
            {
                const auto t0 = Clock::now();
                check.workerAnswers(c);
                if (std::getenv("LT_FUZZ_TIMES") != nullptr)
                    std::fprintf(stderr, "case %d: worker %s %.0f ms\n", c, target->assistant.analysisValid.load() ? "solve" : "pass",
                                 std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
            deadline = 0;
            if (failures == before)
                ++passed;
        }
        lt::Assistant::presetFolderOverride() = juce::File();
    }
    folder.deleteRecursively();
    finished = true;
    dog.join();
    std::printf("state fuzz (seed %u): %d passed, %d failed; slowest restore %.0f ms\n", seed, passed, cases - passed,
                slowestRestoreMs);
    return failures == 0 ? 0 : 1;
}
