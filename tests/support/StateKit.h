#pragma once
// Host states for tests: saving, restoring, editing the XML of a state, and
// a temporary preset folder.

#include "engine/PluginProcessor.h"
#include "support/ProcessorHarness.h"

#include <functional>
#include <memory>

namespace lt::test
{

inline juce::MemoryBlock saveState(LumentraceProcessor& p)
{
    juce::MemoryBlock b;
    p.getStateInformation(b);
    return b;
}

inline void restoreState(LumentraceProcessor& p, const juce::MemoryBlock& b)
{
    p.setStateInformation(b.getData(), static_cast<int>(b.getSize()));
}

// Ends the worker thread, so that requests stay raised for a test to see.
inline void stopWorker(LumentraceProcessor& p)
{
    p.signalThreadShouldExit();
    p.wakeEvent.signal();
    p.stopThread(5000);
}

// The XML of a host-state block, parsed by the framework's own reader.
inline std::unique_ptr<juce::XmlElement> stateXml(const juce::MemoryBlock& b)
{
    return juce::AudioProcessor::getXmlFromBinary(b.getData(), static_cast<int>(b.getSize()));
}

inline juce::MemoryBlock blockOf(const juce::XmlElement& xml)
{
    juce::MemoryBlock b;
    juce::AudioProcessor::copyXmlToBinary(xml, b);
    return b;
}

// The state of p with its "LUMENTRACE" element edited.
inline juce::MemoryBlock editedState(LumentraceProcessor& p, const std::function<void(juce::XmlElement&)>& edit)
{
    auto xml = stateXml(saveState(p));
    auto* node = xml->getChildByName("LUMENTRACE");
    edit(*node);
    return blockOf(*xml);
}

// The assistant part of a saved state as text (the parameters left out), to
// compare two states.
inline juce::String assistantText(LumentraceProcessor& p)
{
    auto xml = stateXml(saveState(p));
    auto* node = xml->getChildByName("LUMENTRACE");
    return node != nullptr ? node->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader()) : juce::String();
}

// A fresh folder under the system's temporary folder, deleted afterwards;
// the processor's preset folder points there while it lives.
struct TempPresetFolder
{
    TempPresetFolder()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("lt-presets", "", false))
    {
        folder.createDirectory();
        LumentraceProcessor::presetFolderOverride() = folder;
    }
    ~TempPresetFolder()
    {
        LumentraceProcessor::presetFolderOverride() = juce::File();
        folder.deleteRecursively();
    }
    juce::File folder;
};

} // namespace lt::test
