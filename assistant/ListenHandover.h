#pragma once
// Turning an ended LISTEN capture into the heard mix: the digital silence
// before its first sound and after its last is cut and one sentence says why
// and where the capture stopped. An opened mix file is cut the same way, so
// that the same track heard and opened is measured alike.

#include "analysis/Capture.h"
#include "engine/Engine.h"
#include "solver/Solve.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace lt
{

// A sample counts as signal from this magnitude on.
inline constexpr float kCaptureSilence = 0.000001f;

// How many samples of digital silence were cut before the first sound and
// after the last, and those samples themselves where any of them is not zero
// (a file's dither or noise under the threshold, which the chain plays as it
// plays the song); empty where all are.
struct SilentEdges
{
    size_t lead = 0;
    size_t tail = 0;
    std::vector<float> leadLeft, leadRight, tailLeft, tailRight;
};

// Drops the samples before the first one at or above the silence threshold
// in either channel and those after the last one. What is measured of a
// mix, heard or opened, is the audio from its first sound to its last: a
// host plays silence before the song (its pre-roll, the time until the user
// starts the song) and after it (until the transport stops), and the file
// the song was exported to may start or end silent. A capture silent
// throughout is left as it is.
SilentEdges trimSilentEdges(Capture& capture);
// The same in two steps: what would be cut, and the cut.
SilentEdges silentEdgesOf(const Capture& capture);
void cutEdges(Capture& capture, SilentEdges& edges);

// The file's silence around a capture cut by edges, for verifying the mix as
// the plug-in plays the file: valid while edges is.
SilenceAround silenceAround(const SilentEdges& edges) noexcept;

inline constexpr double kListenMinSeconds = Engine::kListenMinSeconds;

// A capture the host's stop ended waits this long before it is handed over:
// a DAW that stops, moves and rolls on to move the playhead while playing
// rolls again within it, and the capture then counts as cut by the move.
inline constexpr juce::uint32 kStopSettleMs = 1000;

// Where in the host's song a capture lies, in seconds: from its first kept
// sample to just after its last. Unknown (both below 0) when the host gave
// no position.
struct HeardSpan
{
    double from = -1.0;
    double to = -1.0;

    bool known() const noexcept { return from >= 0.0 && to >= from; }
};

// The span of `seconds` of audio that ended at the song position endTime
// (samples at rate; below 0: unknown); it begins no earlier than the song.
HeardSpan heardSpan(juce::int64 endTime, double rate, double seconds);

// How much of the silence cut before a capture's first sound lies in the
// song: lead samples were cut from a capture of total samples that ended at
// the song position endTime (below 0: unknown, and nothing is kept). A host
// rolls ahead of the song's first sample (its pre-roll, a count-in); from
// that sample on, what it played before the music is part of the song as
// the plug-in plays it, and the master is rendered with it.
size_t leadInSong(size_t lead, size_t total, juce::int64 endTime);

// The samples a host played between the song's first sample and a capture's
// first sound (under the silence level: a DAW's fade-in, noise under
// -120 dBFS), both channels alike long.
struct HeardLead
{
    std::vector<float> left, right;
};

// Why the capture stopped: reason 1 transport stopped, 2 transport jumped,
// 3 five seconds of silence, 4 the length limit; anything else counts as
// stopped by hand. stopSeconds is the length the audio thread recorded,
// heardSeconds the time from the first sound to the stop. With a known span
// the sentence names song times and what was heard ("LISTEN heard 0:08 to
// 0:14."); without one, times count from the capture's start.
juce::String listenStopSentence(int reason, float stopSeconds, double heardSeconds, const HeardSpan& span = {});

// Why a LISTEN ended without a master, for a capture shorter than
// kListenMinSeconds: dropped by hand, or too short to measure. reason as
// above (anything outside 1 to 4: by hand); seconds: what it had captured;
// a known span says where in the song that was. For a reference the words
// are of the reference and of learning from it.
juce::String listenShortSentence(int reason, double seconds, bool reference = false, const HeardSpan& span = {});

} // namespace lt
