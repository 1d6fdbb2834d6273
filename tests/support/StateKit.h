#pragma once
// Host states for tests: saving, restoring, editing the XML of a state, and
// a temporary preset folder.

#include "plugin/PluginProcessor.h"
#include "support/ProcessorHarness.h"
#include "support/WorkerWait.h"

#include <cstdlib>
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

// A state of the state corpus (tests/data/state-corpus); empty when missing.
inline juce::MemoryBlock corpusState(const char* name)
{
    const char* dir = std::getenv("LT_TEST_DATA");
    juce::MemoryBlock b;
    juce::File(juce::String(dir != nullptr ? dir : "")).getChildFile("state-corpus").getChildFile(name).loadFileAsData(b);
    return b;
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

// Gives p everything the assistant keeps: eight references, four snapshots, a
// basis, findings, issues, self-notes, a Sculptor fix, notes, a mix file and
// an analysis.
inline void fillFullState(LumentraceProcessor& p)
{
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        for (int i = 0; i < 8; ++i)
        {
            lt::Reference r;
            r.name = "Reference " + juce::String(i);
            r.source = i % 3;
            r.values[0] = -9.0f - static_cast<float>(i);
            for (int b = 0; b < lt::kNumBands; ++b)
                r.ltas[b] = static_cast<float>(b - 15) * 0.5f;
            p.assistant.references.push_back(r);
        }
        p.assistant.basis.valid = true;
        p.assistant.basis.name = "snapshot B";
        for (int i = 0; i < 6; ++i)
        {
            lt::Finding f;
            f.kind = static_cast<lt::Kind>(i * 2);
            f.mod = i;
            f.slot = i % 6;
            f.title = "Finding " + juce::String(i);
            f.params = { "eq_b1_g", "rp_2_d" };
            // Some measured without their move, some from before that figure.
            f.hasWithout = i % 2 == 0;
            f.without = f.hasWithout ? -2.5f + static_cast<float>(i) : 0.0f;
            p.assistant.findings.push_back(f);
        }
        for (int i = 0; i < 4; ++i)
        {
            lt::Issue is;
            is.id = static_cast<lt::IssueId>(i * 5);
            is.severity = i % 3;
            is.title = "Issue " + juce::String(i);
            p.assistant.issues.push_back(is);
        }
        p.assistant.selfNotes[7 * 16 + 2] = "halved";
        p.assistant.scFix.valid = true;
        p.assistant.scFix.kind = 4;
        p.assistant.scFix.row = 3;
        p.assistant.notes.push_back({ 2, "Sculptor note", false });
        p.assistant.notes.push_back({ -1, "Loud note", true });
        p.assistant.moduleWhy[3] = "Multiband glue";
        p.assistant.analysis = lt::Analysis {};
        p.assistant.analysis.valid = true;
        p.assistant.analysis.cellCount = 12;
        p.assistant.analysis.ringCount = 2;
        p.assistant.analysis.ringsFound = 2;
        p.assistant.analysisValid = true;
        p.assistant.mixFile = "/nowhere/mix.wav";
    }
    for (int k = 0; k < 4; ++k)
    {
        if (auto* param = p.apvts.getParameter("sa_drive"))
            param->setValueNotifyingHost(0.2f * static_cast<float>(k));
        p.assistant.storeSnap(k);
    }
}

// A fresh folder under the system's temporary folder (a unique name: test
// processes run side by side), deleted afterwards; the processor's preset
// folder points there while it lives.
struct TempPresetFolder
{
    TempPresetFolder()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("lt-presets-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
        lt::Assistant::presetFolderOverride() = folder;
    }
    ~TempPresetFolder()
    {
        lt::Assistant::presetFolderOverride() = juce::File();
        folder.deleteRecursively();
    }
    juce::File folder;
};

} // namespace lt::test
