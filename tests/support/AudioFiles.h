#pragma once
// Audio files written for tests, in a temporary folder removed afterwards.

#include "analysis/Capture.h"

#include <juce_core/juce_core.h>

namespace lt::test
{

// A fresh folder under the system's temporary folder, deleted with its contents.
struct TempFolder
{
    TempFolder();
    ~TempFolder();
    juce::File file(const juce::String& name) const { return dir.getChildFile(name); }

    juce::File dir;
};

// Writes the capture as a WAV file (one channel: the left only). False when
// the file could not be written.
bool writeWav(const juce::File& file, const Capture& c, int channels = 2, int bits = 24);

} // namespace lt::test
