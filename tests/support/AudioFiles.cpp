#include "support/AudioFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace lt::test
{

TempFolder::TempFolder()
{
    dir = juce::File::getSpecialLocation(juce::File::tempDirectory)
              .getNonexistentChildFile("lt-test", "", false);
    dir.createDirectory();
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
