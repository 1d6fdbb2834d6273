#pragma once
// A debug log of what the host's play head says and what LISTEN makes of it,
// for finding out how a real host drives the plug-in. Off unless the
// environment variable LT_HOST_LOG is set (read once, when the first
// instance is made):
//   LT_HOST_LOG=1            lines go to standard error
//   LT_HOST_LOG=<file>       lines are appended to that file
// The audio thread only fills fixed records of a ring allocated up front
// (no lock, no allocation, no I/O there); the processor's timer prints them
// on the message thread, with LISTEN's own events (armed, stopped and why,
// handed over, the sentence posted, measured, solved, verified).
//
// Every instance numbers itself (1, 2, ... in the order the host makes them)
// and marks its lines with the number: "[lt   12.345 #2] ...".
//
// For scripted runs in a host without the editor, LT_HOST_KEYS=<file> lets a
// script press LISTEN: the timer reads that file when it appears, deletes it
// and acts on the word on its first line: "fresh" (LISTEN, build fresh),
// "fit" (LISTEN, fit to the settings) or "listen" (the LISTEN key while
// listening: stops a capture of 6 s or more, drops a shorter one), "guide"
// (prints the guide as the face shows it: its counts, steps, lines, module
// rows, status line and the readout's source line), "open" (opens the mix
// file named on the second line, as one dropped on the face) or "master"
// (writes the verified master into the file named on the second line, a
// 32-bit float stereo WAV, when the chain playing is the one verified; with
// LT_HOST_KEYS set, every verification keeps its master for it). Paths are
// absolute, one line each; the master's file name ends in .wav, in a folder
// that exists, and is replaced only once written whole. A word followed by
// an instance's number ("fresh 2") is for that instance only: the others
// leave the file where it is (a host may keep a closed project's instance
// alive). An empty file is left alone too: its writer has not written the
// word yet. A key that cannot act is logged as ignored, with why.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdio>
#include <vector>

class LumentraceProcessor;

namespace lt
{

class HostLog
{
public:
    // What one host block said and what the capture did with it.
    struct Record
    {
        juce::int64 block = 0;       // blocks since the instance was made
        juce::int64 time = 0;        // the play head's time in samples
        double ppq = 0.0;            // its position in quarter notes
        double loopStart = 0.0, loopEnd = 0.0; // the loop, in quarter notes
        juce::int64 hostNs = 0;      // the host's clock for the block (0: none)
        int samples = 0;             // the block's length
        int captureCount = 0;        // samples captured after the block
        int jobState = 0;
        int stopReason = -1;         // the capture's stop reason once it stopped, else -1
        bool hasPosition = false, hasTime = false, playing = false, recording = false, looping = false;
        bool hasPpq = false, nonRealtime = false;
        bool jumped = false;         // the engine took the block as a jump of the transport
    };

    // Reads the environment; the log stays off when LT_HOST_LOG is not set.
    HostLog();
    ~HostLog();

    bool enabled() const noexcept { return out != nullptr; }
    // This instance's number in its lines (0 when the log is off).
    int number() const noexcept { return instance; }

    // audio: one record per host block (nothing when off).
    void blockDone(const juce::AudioPlayHead::PositionInfo* position, int samples, bool nonRealtime,
                   bool jumped, int jobState, int captureCount, bool stopped, int stopReason) noexcept;

    // message (the processor's timer): prints what the audio thread recorded
    // and what LISTEN did since the last call, then takes a scripted key.
    void tick(LumentraceProcessor& processor);

    // Formats one record (also for tests).
    static juce::String describe(const Record& r);

private:
    void line(const juce::String& text);
    void printBlocks();
    void printListen(LumentraceProcessor& processor);
    void takeKey(LumentraceProcessor& processor);
    // Defined with the face (ui/HostLogGuide.cpp), which alone knows what
    // the screen shows.
    void printGuide(LumentraceProcessor& processor);

    static constexpr int kRingSize = 1 << 15;
    std::vector<Record> ring;
    std::atomic<juce::int64> written { 0 }; // records written (the audio thread's, released)
    juce::int64 blocks = 0;                 // audio only
    juce::int64 read = 0;                   // message only

    // Runs of ordinary blocks (playing on from where the last one ended, or
    // standing still) are printed as their first and last record.
    Record runLast;
    juce::int64 runLength = 0;

    std::FILE* out = nullptr;
    bool ownFile = false;
    int instance = 0;
    juce::File keys;

    // LISTEN as last printed.
    int lastJob = -1, lastReadGen = -1, lastVerifyGen = -1, lastChangeGen = -1;
    bool lastStopped = false;
    juce::String lastFirstNote, lastListenEnd;
    double started = 0.0;
};

} // namespace lt
