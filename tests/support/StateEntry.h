#pragma once
// The host state reader as a host drives it, for the libFuzzer target and
// for the test that replays its corpus: restore the bytes, save, restore
// what was saved, here and in a second instance whose knobs stood elsewhere
// (so every value goes through its knob again); and every tree the bytes
// carry read as the program reads stored trees. Anything wrong ends in a
// trap, which both report.

#include "analysis/Analysis.h"
#include "plugin/PluginProcessor.h"
#include "params/SafeXml.h"
#include "solver/Plan.h"
#include "state/DamagedState.h"

#include <cstddef>
#include <cstdlib>
#include <cstdint>

namespace lt::test
{

inline LumentraceProcessor& stateReader()
{
    // Made once and never destroyed: a fuzzer ends the process at any time.
    static LumentraceProcessor* p = []
    {
        // No copy of a damaged state can be written (a folder under a device
        // is never made): a fuzzer makes them by the million.
        ::setenv("XDG_DATA_HOME", "/dev/null/lumentrace-states", 1);
        juce::initialiseJuce_GUI();
        return new LumentraceProcessor();
    }();
    return *p;
}

// The second instance, and a state of its own to restore first: every knob
// at its default, so a saved value other than that goes through its knob.
inline LumentraceProcessor& secondReader()
{
    static LumentraceProcessor* p = []
    {
        stateReader();
        return new LumentraceProcessor();
    }();
    return *p;
}

inline const juce::MemoryBlock& defaultState()
{
    static const juce::MemoryBlock b = []
    {
        LumentraceProcessor fresh;
        juce::MemoryBlock out;
        fresh.getStateInformation(out);
        return out;
    }();
    return b;
}

inline void readTrees(const juce::ValueTree& t)
{
    if (t.hasType("FINDING"))
    {
        const auto f = lt::Finding::fromTree(t);
        if (!(lt::Finding::fromTree(f.toTree()) == f))
            __builtin_trap(); // a finding read back must save and read the same
    }
    for (int i = 0; i < t.getNumProperties(); ++i)
    {
        const auto name = t.getPropertyName(i);
        if (!name.toString().containsIgnoreCase("analysis"))
            continue;
        juce::MemoryOutputStream bytes;
        if (!juce::Base64::convertFromBase64(bytes, t.getProperty(name).toString()))
            continue;
        lt::Analysis a;
        if (lt::restoreAnalysis(bytes.getData(), bytes.getDataSize(), a) && !a.isSound())
            __builtin_trap();
    }
    for (const auto& child : t)
        readTrees(child);
}

// True for a block in the host binary form (the magic word, a stated
// length) whose text the XML gate refuses and whose root, as far as it
// stands, is the parameter tree's: a damaged state of ours.
inline bool damagedState(const void* data, std::size_t size)
{
    const auto check = lt::checkXmlBlock(data, size);
    if (check == lt::XmlCheck::ok || check == lt::XmlCheck::empty || check == lt::XmlCheck::badHeader)
        return false;
    const auto root = lt::salvageXmlBlock(data, size).rootTag;
    return root.isEmpty() || root.equalsIgnoreCase("PARAMS");
}

// True when the last restore handed p a state it keeps as it came (a
// damaged one, or one with values no knob takes): a save hands it back
// until anything changes.
inline bool keptAsItCame(LumentraceProcessor& p)
{
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    return p.assistant.keptState.original != nullptr;
}

// What the instance holds now, as a save gives it once anything has changed
// after a damaged state was restored (until then a save hands that state back).
inline juce::MemoryBlock ownState(LumentraceProcessor& p)
{
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        p.assistant.keptState.original.reset();
    }
    juce::MemoryBlock b;
    p.getStateInformation(b);
    return b;
}

// One input: returns 0 (the fuzzer's convention).
inline int readHostState(const std::uint8_t* data, std::size_t size)
{
    auto& p = stateReader();
    const int n = static_cast<int>(std::min<std::size_t>(size, 1u << 30));
    p.setStateInformation(data, n);
    juce::MemoryBlock saved;
    p.getStateInformation(saved);
    if (n > 8 && damagedState(data, static_cast<std::size_t>(n)))
    {
        // A damaged state goes back as it came: the project loses nothing.
        if (static_cast<std::size_t>(n) <= lt::kMaxKeptStateBytes && !saved.matches(data, static_cast<std::size_t>(n)))
            __builtin_trap();
        saved = ownState(p);
    }
    else if (keptAsItCame(p))
    {
        // So does one with values no knob takes.
        if (!saved.matches(data, static_cast<std::size_t>(n)))
            __builtin_trap();
        saved = ownState(p);
    }
    if (lt::checkXmlBlock(saved.getData(), saved.getSize()) != lt::XmlCheck::ok)
        __builtin_trap(); // what the plug-in saves it must read
    p.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    juce::MemoryBlock again;
    p.getStateInformation(again);
    if (again != saved)
        __builtin_trap(); // a restored state saves the same bytes
    auto& q = secondReader();
    q.setStateInformation(defaultState().getData(), static_cast<int>(defaultState().getSize()));
    q.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    juce::MemoryBlock elsewhere;
    q.getStateInformation(elsewhere);
    if (elsewhere != saved)
        __builtin_trap(); // the same bytes at once, whatever the knobs stood at

    if (auto xml = lt::parseXmlBlock(data, size))
        readTrees(juce::ValueTree::fromXml(*xml));
    return 0;
}

} // namespace lt::test
