// lt_masterdiff: compares a master a host exported with the verified master
// the plug-in wrote (its "master" host key): where the master lies in the
// export, the largest difference of any sample and the smallest margin of
// any second between the master and the difference, both outside the
// export's first and last second (where a host's fade changes the input),
// over the seconds whose master is above -60 dBFS RMS. A measuring tool for
// checks by hand (tools/ardour/listen_in_ardour.sh); it is not installed.
//
//   lt_masterdiff EXPORT.wav MASTER.wav [--at SAMPLES] [--search SAMPLES]
//
// --at: the export sample the master should start on (default 0; a LISTEN
// master starts where the music did); --search: how far from there the
// master is looked for (default 4096 samples), by the smallest difference
// over its loudest second. The place found is printed against --at, so a
// host that did not make up for the plug-in's latency shows it.
//
// Exit status: 0 when the export is within the bound (no sample more than
// -60 dBFS off, every second judged 60 dB under its signal), 1 when it is not
// or nothing could be compared, 2 on a usage error or a file that cannot be read.

#include "tools/MasterDistance.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
constexpr const char* kUsage = "usage: lt_masterdiff EXPORT.wav MASTER.wav [--at SAMPLES] [--search SAMPLES]\n";

// The file's audio (a mono file on both channels) and its rate; false with
// the reason when it cannot be read whole.
bool readAudio(const juce::File& file, lt::tools::StereoAudio& out, double& rate, juce::String& why)
{
    if (!file.existsAsFile())
    {
        why = "no such file";
        return false;
    }
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
    {
        why = "not an audio file this tool reads";
        return false;
    }
    if (reader->lengthInSamples <= 0 || reader->lengthInSamples > (juce::int64 { 1 } << 31) - 1
        || reader->numChannels < 1 || !(reader->sampleRate > 0.0))
    {
        why = "no audio, or too long";
        return false;
    }
    const int n = static_cast<int>(reader->lengthInSamples);
    juce::AudioBuffer<float> b(static_cast<int>(std::min(reader->numChannels, 2u)), n);
    if (!reader->read(&b, 0, n, 0, true, b.getNumChannels() > 1))
    {
        why = "the file ends early";
        return false;
    }
    out.left.assign(b.getReadPointer(0), b.getReadPointer(0) + n);
    const float* right = b.getReadPointer(b.getNumChannels() > 1 ? 1 : 0);
    out.right.assign(right, right + n);
    rate = reader->sampleRate;
    return true;
}

bool number(const char* text, juce::int64& out)
{
    const juce::String s = juce::String::fromUTF8(text);
    if (s.isEmpty() || !s.containsOnly("-0123456789") || s.length() > 12)
        return false;
    out = s.getLargeIntValue();
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    juce::StringArray files;
    juce::int64 at = 0, search = 4096;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String a = juce::String::fromUTF8(argv[i]);
        if (a == "--at" || a == "--search")
        {
            juce::int64 v = 0;
            if (i + 1 >= argc || !number(argv[++i], v) || (a == "--search" && (v < 0 || v > 10 * 48000)))
            {
                std::fprintf(stderr, "lt_masterdiff: %s needs a whole number of samples\n%s", a.toRawUTF8(), kUsage);
                return 2;
            }
            (a == "--at" ? at : search) = v;
        }
        else if (a.startsWith("--"))
        {
            std::fprintf(stderr, "lt_masterdiff: unknown option %s\n%s", a.toRawUTF8(), kUsage);
            return 2;
        }
        else
        {
            files.add(a);
        }
    }
    if (files.size() != 2)
    {
        std::fputs(kUsage, stderr);
        return 2;
    }

    lt::tools::StereoAudio exported, master;
    double exportRate = 0.0, masterRate = 0.0;
    juce::String why;
    const juce::File exportFile = juce::File::getCurrentWorkingDirectory().getChildFile(files[0]);
    const juce::File masterFile = juce::File::getCurrentWorkingDirectory().getChildFile(files[1]);
    if (!readAudio(exportFile, exported, exportRate, why) || !readAudio(masterFile, master, masterRate, why))
    {
        std::fprintf(stderr, "lt_masterdiff: cannot read %s: %s\n",
                     (exported.size() == 0 ? files[0] : files[1]).toRawUTF8(), why.toRawUTF8());
        return 2;
    }
    if (exportRate != masterRate)
    {
        std::fprintf(stderr, "lt_masterdiff: the export is at %.0f Hz, the master at %.0f Hz\n", exportRate, masterRate);
        return 2;
    }

    const auto window = static_cast<juce::int64>(exportRate);
    const juce::int64 found = lt::tools::findMaster(exported, master, at, search, window);
    const auto d = lt::tools::measureDistance(exported, master, found, exportRate);
    std::printf("export %.3f s, master %.3f s at %.0f Hz\n", static_cast<double>(exported.size()) / exportRate,
                static_cast<double>(master.size()) / masterRate, exportRate);
    if (found == at)
        std::printf("aligned: the master starts at export sample %lld, as expected\n", static_cast<long long>(found));
    else
        std::printf("aligned: the master starts at export sample %lld, %lld samples %s than expected\n",
                    static_cast<long long>(found), static_cast<long long>(std::abs(found - at)),
                    found > at ? "later" : "earlier");
    if (!d.compared)
    {
        std::printf("nothing compared: the master does not reach past the export's first and last second\n");
        return 1;
    }
    std::printf("worst sample: %.1f dBFS at %.3f s\n", d.sample, d.sampleAt);
    if (d.seconds > 0)
        std::printf("worst second: %.1f dB under the signal at %.0f s (%d seconds above %.0f dBFS RMS judged)\n",
                    d.margin, d.marginAt, d.seconds, lt::tools::kJudgedSecondDbfs);
    else
        std::printf("worst second: none judged (no second above %.0f dBFS RMS)\n", lt::tools::kJudgedSecondDbfs);
    std::printf("%s the bound (%.0f dBFS per sample, %.0f dB under the signal per second)\n",
                d.withinBound() ? "within" : "OUTSIDE", lt::tools::kWorstSampleBoundDb, lt::tools::kSecondMarginBoundDb);
    return d.withinBound() ? 0 : 1;
}
