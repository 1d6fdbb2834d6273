#pragma once
// Reading an audio file into a Capture.

#include "analysis/Capture.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

namespace lt
{

// Highest sample rate a file may have; higher rates are refused as an
// unsupported format.
inline constexpr double kHighestSampleRate = 384000.0;

struct DecodeResult
{
    bool ok = false;      // the file was read completely into the capture
    juce::String error;   // why not
    bool lossy = false;   // copy of the capture's lossy flag after a read
    bool truncated = false; // longer than the limit: only its start was read
    double sampleRate = 0.0;
    double seconds = 0.0; // samples read / sample rate
    juce::int64 damaged = 0; // NaN, infinite or far over full scale samples (per channel value) read as silence
    int channels = 0;        // the file's channels; only the first two are read
    bool cutShort = false;   // the file breaks off before the audio its header promises: what is there was read
    bool lengthUnstated = false; // the header gives its audio no length (left at 0): read to the end of the file
    bool statedShorter = false;  // the header counts fewer frames than its audio chunk holds: all were read
    bool headerDamaged = false;  // the header could not be read: the audio was read without it
    // Stretches of the audio that could not be decoded (damaged frames), read
    // as silence: where each starts and how long it is, in seconds, in order.
    struct Stretch
    {
        double start = 0.0, seconds = 0.0;
    };
    std::vector<Stretch> damagedStretches;
};

// A float sample beyond this magnitude (+60 dB over full scale) is damage,
// not audio: it reads as silence and counts as damaged.
inline constexpr float kFarBeyondFullScale = 1000.0f;

// Whether a dragged file is worth offering to the assistant (by its name only).
bool isAudioFile(const juce::File& file);

// Reads at most maxSeconds of the file into capture (left, right,
// sampleRate, lossy and whole are replaced; tempo and levelTrusted kept).
// The reader is chosen by what the file's first bytes show it to be (WAV,
// RF64, AIFF, FLAC, Ogg Vorbis, MP3), then by its extension; a format that is
// recognised but not read (Opus, AAC) is refused by name.
// cancel, when given and raised, stops the read between blocks; progress,
// when given, receives the fraction read after every block.
DecodeResult decodeFile(const juce::File& file, Capture& capture, double maxSeconds,
                        const std::atomic<bool>* cancel, std::atomic<float>* progress);

// The sentence about a file read: "Read " and the file name, the limit when
// the file was cut there, where a file that breaks off ends, a damaged header
// read past, a length the header does not give, that only the first two
// channels were read of a file with more, where damaged stretches were read
// as silence and how many damaged samples were.
juce::String readNoteText(const juce::String& fileName, const DecodeResult& result);

// The file's name as text that can be shown and saved: a name that is not
// valid UTF-8 has each stray byte replaced by U+FFFD, and so has each control
// character (a line break in a name never breaks a note) and each
// bidirectional control (a name never shows reversed).
juce::String fileDisplayName(const juce::File& file);

// A name from outside (a preset file's name as its folder lists it) as it
// can be shown, by the same rules as fileDisplayName.
juce::String shownName(const juce::String& name);

// A name the user typed (a preset's) as a file can be named by it and a
// line can show it: a tab or a line break becomes a space, every other
// control character and every bidirectional control is left out.
juce::String typedNameText(const juce::String& typed);

// Extensions (lower case, with the leading dot) of the platform's own
// audio-file service, the last reader decodeFile tries (Core Audio on macOS;
// elsewhere MP3 and WAV files named .wave).
juce::StringArray platformAudioExtensions();

} // namespace lt
