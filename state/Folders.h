#pragma once
// The small file operations of the preset and settings stores.

#include <juce_core/juce_core.h>

#include <memory>

namespace lt
{

// The text of a regular file of at most maxBytes (empty otherwise: missing
// files, folders, pipes and devices are never read).
juce::String readSmallTextFile(const juce::File& file, juce::int64 maxBytes = 1 << 20);

// A regular XML file parsed; null when it is missing, no regular file, too
// large or no XML.
std::unique_ptr<juce::XmlElement> readXmlFile(const juce::File& file);

// Writes text (UTF-8, no byte-order mark) to a hidden temporary file next to
// target, checks it, then replaces target with it. False when nothing was
// replaced (the old file is then untouched).
bool writeTextReplacing(const juce::File& target, const juce::String& text);

} // namespace lt
