#include "support/AudioFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <stdlib.h>

namespace lt::test
{

TempFolder::TempFolder()
{
    // mkdtemp picks the name and creates the folder in one step, so two test
    // processes starting at once never share a folder.
    const juce::String pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                     .getChildFile("lt-test-XXXXXX")
                                     .getFullPathName();
    std::vector<char> path(pattern.toRawUTF8(), pattern.toRawUTF8() + pattern.getNumBytesAsUTF8() + 1);
    if (::mkdtemp(path.data()) == nullptr)
    {
        std::fprintf(stderr, "no temporary folder at %s: %s\n", path.data(), std::strerror(errno));
        std::abort();
    }
    dir = juce::File(juce::String::fromUTF8(path.data()));
}

TempFolder::~TempFolder()
{
    dir.deleteRecursively();
}

bool writeWav(const juce::File& file, const Capture& c, int channels, int bits)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (!stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
        stream.get(), c.sampleRate, static_cast<unsigned>(channels), bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    const int n = static_cast<int>(std::min(c.left.size(), c.right.size()));
    const float* chans[2] = { c.left.data(), c.right.data() };
    constexpr int kBlock = 65536;
    for (int at = 0; at < n; at += kBlock)
    {
        const float* part[2] = { chans[0] + at, chans[1] + at };
        if (!writer->writeFromFloatArrays(part, channels, std::min(kBlock, n - at)))
            return false;
    }
    return true;
}

} // namespace lt::test
