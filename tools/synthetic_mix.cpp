// Writes the tests' synthetic mix into a 32-bit float WAV at 48 kHz: a
// four-to-the-floor kick, a bass line with one booming note, a held tone at
// 3.15 kHz, a wide pad and some bass in the side channel, with a quieter break
// in the middle. The README's picture of the face is painted from a run of
// the assistant on it (the readme_face target).
//
//   synthetic_mix OUT.wav [SECONDS]     (SECONDS 5 to 600, 90 unless given)

#include "tests/support/SyntheticMix.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf(stderr, "usage: synthetic_mix OUT.wav [SECONDS]\n");
        return 2;
    }
    lt::test::MixOptions o;
    o.seconds = 90.0;
    if (argc == 3)
    {
        const juce::String s(argv[2]);
        if (!s.containsOnly("0123456789.") || s.getDoubleValue() < 5.0 || s.getDoubleValue() > 600.0)
        {
            std::fprintf(stderr, "synthetic_mix: SECONDS is a number from 5 to 600\n");
            return 2;
        }
        o.seconds = s.getDoubleValue();
    }
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));
    const lt::Capture mix = lt::test::syntheticMix(o);

    file.getParentDirectory().createDirectory();
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
    {
        std::fprintf(stderr, "synthetic_mix: cannot write %s\n", file.getFullPathName().toRawUTF8());
        return 1;
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), mix.sampleRate, 2, 32, {}, 0));
    if (writer == nullptr)
        return 1;
    stream.release();
    const float* channels[2] = { mix.left.data(), mix.right.data() };
    return writer->writeFromFloatArrays(channels, 2, static_cast<int>(mix.left.size())) ? 0 : 1;
}
