#pragma once
// Reading a FLAC file frame by frame, on past damage: a frame that fails its
// checksum, or a stretch of frames lost to damage, reads as silence of its
// length and is named; a damaged header is read past from the frames, which
// carry what decoding needs. Used by decodeFile.

#include "analysis/Capture.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

namespace lt
{

class FlacFrames
{
public:
    // A stretch of the audio, in samples.
    struct Stretch
    {
        juce::int64 start = 0, length = 0;
    };

    // A frame that passed its checksum: where it lies in the file and the
    // number of its first sample.
    struct Frame
    {
        juce::int64 offset = 0;
        int size = 0;
        juce::int64 start = 0;
        int samples = 0;
    };

    // What reading gave.
    struct Outcome
    {
        juce::String error;       // empty when the frames were read
        bool truncated = false;   // stopped at the limit with more to come
        bool cutShort = false;    // the file ends inside the audio its header states
        bool lengthWrong = false; // the stream ends whole before the length its header states
        std::vector<Stretch> damaged; // stretches that could not be decoded, read as silence, in order
        juce::int64 damagedSamples() const noexcept;
    };

    // Walks the file's header and finds its first frame. `in` reads the
    // whole file.
    explicit FlacFrames(std::unique_ptr<juce::InputStream> in);
    ~FlacFrames();
    FlacFrames(const FlacFrames&) = delete;
    FlacFrames& operator=(const FlacFrames&) = delete;

    // Why the file cannot be read (empty when it can).
    const juce::String& error() const noexcept { return why; }
    // The stream's sample rate (0 when none is known) and channels.
    double sampleRate() const noexcept { return rate; }
    int channels() const noexcept { return channelCount; }
    // The header could not be walked (its metadata is damaged): the audio is
    // read from the frames without it.
    bool headerDamaged() const noexcept { return damagedHeader; }

    // Decodes every frame into capture's two channels (a mono stream into
    // both), at most `limit` samples. cancel stops between frames; progress
    // gets the share of the file read.
    Outcome read(Capture& capture, juce::int64 limit, const std::atomic<bool>* cancel, std::atomic<float>* progress);

private:
    struct Decoding;

    std::unique_ptr<juce::InputStream> input;
    juce::String why;
    double rate = 0.0;
    int channelCount = 0;
    bool damagedHeader = false;
    juce::int64 fileEnd = 0;         // where the frames end (a trailing ID3 tag is left out)
    juce::int64 framesStart = 0;     // the first frame's offset
    std::vector<Frame> frames;       // those that passed their checksums, in file order
    juce::int64 statedSamples = 0;   // the length the header states, 0 when unknown or impossible
    juce::int64 firstSample = 0;     // the number of the capture's first sample in the stream
    int blockSize = 0;               // of every frame but the last in a stream of fixed blocks, else 0
    std::vector<juce::uint8> streamHeader; // "fLaC" and a stream info block that describes the frames
};

} // namespace lt
