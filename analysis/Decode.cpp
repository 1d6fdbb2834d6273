#include "analysis/Decode.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace lt
{

namespace
{
constexpr int kBlock = 65536;

struct PlatformReader
{
    std::unique_ptr<juce::AudioFormat> format;
    juce::StringArray extensions; // as the service reports them
};

// The platform's audio-file service, the last reader tried. On macOS it is
// Core Audio with every extension it reports. Elsewhere it is made of the
// framework's readers for the files that service would take and the first
// four readers do not: MP3, and WAV files named .wave (which the front
// panel offers).
std::vector<PlatformReader> makePlatformReaders()
{
    std::vector<PlatformReader> list;
#if JUCE_MAC || JUCE_IOS
    auto coreAudio = std::make_unique<juce::CoreAudioFormat>();
    auto ext = coreAudio->getFileExtensions();
    list.push_back({ std::move(coreAudio), ext });
#else
    list.push_back({ std::make_unique<juce::MP3AudioFormat>(), { ".mp3" } });
    list.push_back({ std::make_unique<juce::WavAudioFormat>(), { ".wave" } });
#endif
    return list;
}

juce::StringArray normalisedExtensions(const juce::StringArray& raw)
{
    juce::StringArray out;
    for (auto e : raw)
    {
        e = e.trim().toLowerCase();
        if (e.isEmpty())
            continue;
        if (!e.startsWithChar('.'))
            e = "." + e;
        out.addIfNotAlreadyThere(e);
    }
    return out;
}

struct Candidate
{
    std::unique_ptr<juce::AudioFormat> format;
    juce::StringArray extensions;
    bool uncompressed;
};

std::vector<Candidate> makeCandidates()
{
    std::vector<Candidate> list;
    auto add = [&list](std::unique_ptr<juce::AudioFormat> f, juce::StringArray ext, bool uncompressed) {
        list.push_back({ std::move(f), normalisedExtensions(ext), uncompressed });
    };
    add(std::make_unique<juce::WavAudioFormat>(), { ".wav", ".bwf" }, true);
    add(std::make_unique<juce::AiffAudioFormat>(), { ".aiff", ".aif" }, true);
    add(std::make_unique<juce::FlacAudioFormat>(), { ".flac" }, false);
    add(std::make_unique<juce::OggVorbisAudioFormat>(), { ".ogg" }, false);
    for (auto& p : makePlatformReaders())
    {
        const bool pcm = dynamic_cast<juce::WavAudioFormat*>(p.format.get()) != nullptr;
        add(std::move(p.format), p.extensions, pcm);
    }
    return list;
}
} // namespace

juce::StringArray platformAudioExtensions()
{
    juce::StringArray all;
    for (const auto& p : makePlatformReaders())
        all.addArray(normalisedExtensions(p.extensions));
    all.removeDuplicates(false);
    return all;
}

bool isAudioFile(const juce::File& file)
{
    static const char* const kExtensions[] = { ".m4a", ".aac", ".wav", ".wave", ".aif",
                                               ".aiff", ".flac", ".mp3", ".ogg" };
    const auto ext = file.getFileExtension().toLowerCase();
    for (const char* e : kExtensions)
        if (ext == e)
            return true;
    return false;
}

DecodeResult decodeFile(const juce::File& file, Capture& capture, double maxSeconds,
                        const std::atomic<bool>* cancel, std::atomic<float>* progress)
{
    DecodeResult result;
    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
    {
        result.error = "file not found";
        return result;
    }

    const auto ext = file.getFileExtension().toLowerCase();
    auto candidates = makeCandidates();
    std::unique_ptr<juce::AudioFormatReader> reader;
    bool uncompressed = false;
    for (auto& c : candidates)
    {
        if (!c.extensions.contains(ext))
            continue;
        auto stream = file.createInputStream();
        if (stream == nullptr || stream->failedToOpen())
            continue;
        reader.reset(c.format->createReaderFor(stream.release(), true));
        if (reader != nullptr)
        {
            uncompressed = c.uncompressed;
            break;
        }
    }
    if (reader == nullptr)
    {
        result.error = "not a readable audio file";
        return result;
    }

    const double rate = reader->sampleRate;
    if (!(rate >= kLowestSampleRate) || !std::isfinite(rate) || reader->numChannels == 0)
    {
        result.error = "unsupported format";
        return result;
    }

    juce::int64 len = reader->lengthInSamples;
    const double capD = maxSeconds > 0.0 ? rate * maxSeconds : 0.0;
    const auto cap = capD >= 9.0e18 ? std::numeric_limits<juce::int64>::max() : static_cast<juce::int64>(capD);
    if (len > cap)
    {
        result.truncated = true;
        len = cap;
    }
    // A damaged header may claim more audio than the file holds: an
    // uncompressed file cannot hold more frames than its bytes allow.
    if (uncompressed && reader->bitsPerSample > 0)
    {
        const juce::int64 frameBytes = static_cast<juce::int64>(reader->numChannels)
                                       * std::max<juce::int64>(reader->bitsPerSample / 8, 1);
        len = std::min(len, file.getSize() / frameBytes);
    }
    if (len <= 0)
    {
        result.error = "empty file";
        return result;
    }

    std::vector<float> left, right;
    try
    {
        left.assign(static_cast<size_t>(len), 0.0f);
        right.assign(static_cast<size_t>(len), 0.0f);
    }
    catch (const std::bad_alloc&)
    {
        result.error = "not enough memory to read it";
        result.truncated = false;
        return result;
    }

    capture.left = std::move(left);
    capture.right = std::move(right);
    capture.sampleRate = rate;
    static const char* const kLossy[] = { ".mp3", ".m4a", ".aac", ".mp4", ".ogg", ".opus" };
    capture.lossy = std::any_of(std::begin(kLossy), std::end(kLossy), [&ext](const char* e) { return ext == e; });
    capture.whole = !result.truncated;

    const int ch = static_cast<int>(std::min<unsigned int>(reader->numChannels, 2));
    auto fail = [&](const char* text) {
        result.error = text;
        capture.left.clear();
        capture.left.shrink_to_fit();
        capture.right.clear();
        capture.right.shrink_to_fit();
        return result;
    };
    for (juce::int64 offset = 0; offset < len; offset += kBlock)
    {
        if (cancel != nullptr && cancel->load(std::memory_order_acquire))
            return fail("cancelled");
        const int n = static_cast<int>(std::min<juce::int64>(len - offset, kBlock));
        float* dest[2] = { capture.left.data() + offset, capture.right.data() + offset };
        if (!reader->read(dest, ch, offset, n))
            return fail("read error");
        // A damaged float file may hold NaN or infinite samples: they carry no
        // sound and would poison every measurement, so they read as silence.
        if (reader->usesFloatingPointData)
            for (int c = 0; c < ch; ++c)
                for (int i = 0; i < n; ++i)
                    if (!std::isfinite(dest[c][i]))
                        dest[c][i] = 0.0f;
        if (ch == 1)
            std::copy(dest[0], dest[0] + n, dest[1]);
        if (progress != nullptr)
            progress->store(static_cast<float>(static_cast<double>(offset + n) / static_cast<double>(len)),
                            std::memory_order_release);
    }

    result.ok = true;
    result.lossy = capture.lossy;
    result.sampleRate = rate;
    result.seconds = static_cast<double>(len) / rate;
    return result;
}

} // namespace lt
