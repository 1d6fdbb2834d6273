#pragma once
// Where the whole-master presets and the settings live, and the small file
// operations of the preset and settings stores.

#include <juce_core/juce_core.h>

#include <memory>

namespace lt
{

// The whole-master preset folder: on Linux
// ${XDG_DATA_HOME:-~/.local/share}/Vantomere/Lumentrace/Presets; on macOS
// ~/Library/Audio/Presets/Vantomere/Lumentrace.
juce::File masterPresetFolder();

// The settings folder: on Linux ${XDG_CONFIG_HOME:-~/.config}/Vantomere/Lumentrace;
// on macOS ~/Library/Application Support/Vantomere/Lumentrace.
juce::File settingsHome();

// The text of a regular file of at most maxBytes (empty otherwise: missing
// files, folders, pipes and devices are never read).
juce::String readSmallTextFile(const juce::File& file, juce::int64 maxBytes = 1 << 20);

// A regular XML file parsed; null when it is missing, no regular file, too
// large or no XML.
std::unique_ptr<juce::XmlElement> readXmlFile(const juce::File& file);

// Writes text (UTF-8, no byte-order mark) to a hidden temporary file next to
// target, then replaces target with it. False when nothing was replaced.
bool writeTextReplacing(const juce::File& target, const juce::String& text);

} // namespace lt
