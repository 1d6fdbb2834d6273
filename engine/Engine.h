#pragma once
// The real-time audio engine: the nine modules in their slots, the chain
// order, latency, the host's bypass and the gains, the monitoring aids, the
// meters, rings, histories and running statistics, and the audio side of the
// LISTEN capture. It knows nothing of the host: the shell hands it the
// parameters' raw values (bindings), the sample rate and each block with the
// transport; it knows nothing of the assistant either, which reaches it
// through the members and calls below.
//
// Threads. Each group below says who writes it and how the others read it:
//   audio     the host's audio thread (processBlock and everything it calls)
//   prepare   the host's thread in prepare (holding prepareLock)
//   message   the message thread (timer ticks, the user's actions)
//   worker    the assistant's worker thread
// "atomic" means others read it with a load (acquire where it publishes
// other data); "audio only" means nobody else may read it while audio runs.

#include "engine/Capture.h"
#include "engine/dsp/Filters.h"
#include "engine/dsp/Meters.h"
#include "engine/dsp/Modules.h"
#include "params/Params.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <vector>

namespace lt
{

class Engine
{
public:
    //==========================================================================
    // Nested types.

    // One binding of a host parameter's raw value to its field of `live`.
    struct Field
    {
        std::atomic<float>* raw = nullptr;
        float* f = nullptr;
        int* i = nullptr;
        bool* b = nullptr;
    };

    using DelayLine = lt::dsp::DelayLine;

    struct Slot
    {
        bool active = false;
        int settle = 0;
        float fade = 0.0f;
        DelayLine delayL, delayR;
    };

    // An A/B snapshot slot. The message thread writes all of it (holding the
    // assistant's results lock for tree and label); the audio thread reads
    // the atomics for the compare's level match.
    struct SnapSlot
    {
        std::atomic<bool> stored { false }; // read by the audio thread
        juce::ValueTree tree;
        juce::String label;
        std::atomic<float> loudness { 0.0f };
        std::atomic<bool> loudnessKnown { false };
    };

    // What the host's play head said for one block (all false when it said nothing).
    struct Transport
    {
        bool hasPosition = false;
        bool playing = false;
        bool hasBpm = false;
        double bpm = 0.0;
        bool hasTime = false;
        juce::int64 timeInSamples = 0;
    };

    enum JobState : int
    {
        jobIdle = 0,
        jobListening = 1,
        jobMeasuring = 2,
        jobSolving = 3
    };

    //==========================================================================
    Engine();

    // prepare (the caller holds prepareLock): sizes everything for the rate
    // and starts the modules from current; the latency to report is
    // reportedLatency afterwards.
    void prepare(double sampleRate, const lt::AllP& current);

    // The latency the chain reports with its modules as they are set now,
    // the same at every rate up to kFixedLatencyRate: what a host reads before
    // the first prepare, or before the one for a new rate (prepare, or any
    // thread while audio is stopped).
    int fixedLatency() const noexcept;

    // audio: one host block, in place. The chain keeps running while the host
    // bypasses it; a change of bypass crossfades.
    void processBlock(juce::AudioBuffer<float>& buffer, bool bypassed, bool nonRealtime,
                      const Transport& transport) noexcept;
    // audio: n samples (1..chunkSize) in place.
    void processChunk(float* left, float* right, int n, bool nonRealtime) noexcept;
    // audio (or prepare): the chain as a fresh prepare leaves it, without
    // allocating: the host values taken, every module that is on reset and
    // steady, a waiting order or phase taken at once, every delay line cleared.
    void restartChain() noexcept;

    // Offline renders, as the audio thread sees them (see renderPhase).
    enum RenderPhase : int
    {
        renderNone = 0,     // no offline render runs
        renderStarting = 1, // one begins: its first block waits for the assistant's word (renderGo)
        renderRunning = 2,  // one runs: the chain must not change until it ends
        renderApplying = 3  // one begins, and the message thread changes the chain before its first block
    };
    // audio: what this block of the host means for offline renders; call
    // before processBlock. True when an offline render begins with it.
    bool followRender(bool nonRealtime, const Transport& transport) noexcept;
    // audio: the render that began plays from here on (after the message
    // thread's changes in hand, if any: it waits for them to end).
    void beginRender() noexcept;
    // audio: the LISTEN stage of a chunk (while listening and not stopped).
    void captureChunk(const float* left, const float* right, int n) noexcept;

    // message: requests a chain order from the audio thread; false for an invalid order.
    bool setOrder(const int order[lt::kNumModules]);
    // The order the audio thread plays (only safe to read while audio is stopped).
    const int* currentOrder() const noexcept { return order; }
    // Packs an order four bits per position with bit 63 set.
    static juce::uint64 packOrder(const int order[lt::kNumModules]) noexcept;
    static void unpackOrder(juce::uint64 packed, int order[lt::kNumModules]) noexcept;
    static bool validOrder(const int order[lt::kNumModules]) noexcept;

    // message (holding prepareLock): builds the linear-phase kernel the EQ
    // needs for current and switches the phase mode.
    void updatePhaseKernel(const lt::EqP& current);

    // message: clears the playing statistics (meters' histograms, maxima, held peaks).
    void resetPlayingStatistics();

    // LISTEN, message-thread side.
    // Arms a capture of the given kind (the caller checked that the job is
    // idle): resets the counters and sizes the buffers, or asks the worker to
    // (then true: wake the worker).
    bool armCapture(bool reference, int slot);
    // LISTEN needs this much of the track: the LISTEN key drops a shorter
    // capture, and a shorter one that cannot be measured says why it stopped.
    static constexpr double kListenMinSeconds = 6.0;
    // The LISTEN key while listening: a capture of kListenMinSeconds or more
    // ends and waits for the hand-over (true); a shorter one is dropped (false).
    bool stopListenByHand();
    // Claims an ended capture from the audio thread (the job then counts as
    // measuring) once the audio thread has left the buffers: the number of
    // samples they hold, or -1 when no ended capture is waiting.
    int claimCapture();
    // Claims an ended capture and moves the buffers' storage into out (the
    // members are left empty); false when no ended capture is waiting.
    bool takeCapture(lt::Capture& out);
    // Frees the capture buffers once no capture uses them.
    void releaseCaptureBuffers();
    // worker: sizes the buffers asked for, then hands them to the audio thread.
    void prepareListenBuffers();
    // audio, or the message thread once the capture is claimed: copies up to
    // most samples of the pre-roll into the start of the capture buffers.
    void copyPreroll(int most) noexcept;
    // True while the worker still prepares the LISTEN buffers.
    bool listenBuffersPending() const noexcept { return reqListenBuffers.load() || listenBuffersBusy.load(); }
    // True while the capture is still kept in the pre-roll ring and n more
    // samples would overwrite its start. Audio that comes in real time never
    // fills the ring; a player that runs faster than real time (an offline
    // bounce, the test harness) waits on it before it plays on.
    bool prerollFull(int n) const noexcept;

    //==========================================================================
    // Modules. The message thread may read their published atomics (meters,
    // gain reduction, kernel sizes); the rest is the audio thread's and
    // prepare's.
    lt::dsp::Repair repair;
    lt::dsp::Eq eq;
    lt::dsp::Sculptor sculptor;
    lt::dsp::Multiband multiband;
    lt::dsp::Saturation saturation;
    lt::dsp::Stereo stereo;
    lt::dsp::Clipper clipper;
    lt::dsp::Limiter limiter;
    lt::dsp::Dither dither;

    // Meters, rings and histories: written by the audio thread (cleared by
    // prepare); others read the atomics.
    lt::dsp::Loudness inLoudness;
    lt::dsp::Loudness outLoudness;
    lt::dsp::TruePeak inTruePeak;
    lt::dsp::TruePeak outTruePeak;
    std::atomic<float> correlation { 1.0f };
    std::atomic<float> sideToMidDb { -60.0f };
    double corrCoef = 0.0;                       // audio only
    double corrLR[3] = { 0.0, 0.0, 0.0 };        // audio only
    // Rings of raw samples; the screen reads them while the audio thread writes
    // (sample values relaxed, positions released; index = position AND 0x7fff).
    static constexpr int kRingSize = 32768;
    using Ring = std::vector<std::atomic<float>>;
    Ring inRingL = Ring(kRingSize), inRingR = Ring(kRingSize);
    std::atomic<int> inRingPos { 0 };
    Ring outRingL = Ring(kRingSize), outRingR = Ring(kRingSize);
    std::atomic<int> outRingPos { 0 };
    // Ten values a second; histPos is released after the values.
    static constexpr int kHistSize = 600;
    std::atomic<float> histOutShort[kHistSize];
    std::atomic<float> histInShort[kHistSize];
    std::atomic<float> histOutMomentary[kHistSize];
    std::atomic<float> histLimiterGr[kHistSize];
    std::atomic<int> histPos { 0 };
    std::atomic<float> levelMatchDb { 0.0f };
    std::atomic<float> minCorrelation { 1.0f };
    std::atomic<float> maxSamplePeak { 0.0f };
    std::atomic<float> previewGainDb { 0.0f };
    std::atomic<int> overCount { 0 };
    lt::dsp::Loudness monoLoudness;

    // Running statistics: written by the audio thread, cleared by the
    // message thread (resetPlayingStatistics); atomic.
    std::atomic<float> maxShortTerm { -100.0f };
    std::atomic<float> maxMomentary { -100.0f };
    std::atomic<float> rmsDb { -100.0f };
    std::atomic<float> loudRmsDb { -100.0f };
    std::atomic<float> meanLoudGr { 0.0f };
    std::atomic<float> maxLoudGr { 0.0f };
    std::atomic<float> maxLoudGrSec { 0.0f };

    // Monitoring controls: set by the message thread, read by the audio thread; atomic.
    std::atomic<bool> abActive { false };
    std::atomic<bool> abFlip { false };
    std::atomic<bool> blindTest { false };
    std::atomic<bool> blindSwap { false };
    std::atomic<bool> monitorMono { false };
    std::atomic<bool> monitorSide { false };
    std::atomic<bool> monitorSmall { false };
    std::atomic<bool> monitorDelta { false };
    std::atomic<float> auditionHz { 0.0f };
    std::atomic<float> auditionQ { 4.0f };
    std::atomic<int> soloBand { 0 };
    std::atomic<int> streamPreview { 0 };
    std::atomic<int> sculptorListen { 0 };
    std::atomic<float> snapMatchDb { 0.0f };
    std::atomic<float> abPlanGainDb { 0.0f };
    std::atomic<float> abMeasuredGainDb { 0.0f }; // the audio thread's measured match
    std::atomic<bool> abPlanGainKnown { false };
    std::atomic<bool> resetMeters { false };      // raised by the message thread, taken by the audio thread
    // The Limiter's output trim in dB (0 or less), written by the message
    // thread from the verified master (and a restored state), read by the
    // audio thread each chunk.
    std::atomic<float> limiterTrim { 0.0f };
    int outRestartIn = -1;                        // audio only: samples until the output meters restart (-1: none due)

    // Starting afresh. Raised by the message thread when the assistant has
    // put a new master in place (a plan, a gain, a verified trim); taken by
    // the audio thread where the host's transport starts, an offline render
    // begins or the host resets the plug-in, never while it plays: the
    // chain then restarts (restartChain), so what the settings before left
    // in the modules' state does not reach the playback of the new master.
    // (An offline render restarts the chain at its first block in any case.)
    std::atomic<bool> restartAtStart { false };
    // Raised by the host's reset (any thread), taken at the next block.
    std::atomic<bool> hostReset { false };

    // Offline renders. renderPhase is written by the audio thread (and
    // prepare, which ends a render) and read by the message thread;
    // renderCount counts the renders begun. The message thread answers a
    // starting render by storing its count into renderGo once nothing more
    // will change the chain; renderEnded counts the renders that ended.
    std::atomic<int> renderPhase { renderNone };
    std::atomic<juce::uint32> renderCount { 0 }, renderGo { 0 }, renderEnded { 0 };
    bool renderHeardRolling = false;              // audio only: the render's transport has played
    bool renderBegins = false;                    // audio only: this block begins a render

    // Snapshot slots (see SnapSlot) and the active one: the message thread
    // writes them under the assistant's results lock; the audio thread reads the atomics.
    SnapSlot snaps[4];
    std::atomic<int> activeSnap { -1 };
    // Samples the audio thread has played (atomic).
    std::atomic<juce::uint64> samplesPlayed { 0 };

    // Chain and parameters. bindings are set once by the shell before audio
    // runs; live is the audio thread's copy of the parameter values (and
    // prepare's); the order is the audio thread's, requested through
    // pendingOrder (atomic).
    lt::dsp::Module* modules[lt::kNumModules];
    std::vector<Field> bindings;
    lt::AllP live;
    std::atomic<double> sampleRate { 48000.0 };  // written by prepare; atomic
    int chunkSize = 512;                         // prepare
    juce::AudioBuffer<float> scratch;            // audio only (sized by prepare)
    Slot slots[lt::kNumModules];                 // audio only
    int latencies[lt::kNumModules] = {};         // audio only
    // The chain's latency: the modules' and the pad, which brings it to the
    // same count at every rate (see fixedLatency) (audio only).
    int totalLatency = 0;                        // audio only
    int latencyPad = 0;                          // prepare
    DelayLine padL, padR;                        // audio only (sized by prepare)
    std::atomic<int> reportedLatency { 0 };      // published by audio and prepare
    int order[lt::kNumModules] = { 0, 1, 2, 3, 4, 5, 6, 7, 8 };
    std::atomic<juce::uint64> pendingOrder { 0x8000000876543210ull };
    std::atomic<int> phaseMode { 0 };            // wanted by the message thread
    std::atomic<bool> phasePending { false };

    // Audio-path state: the audio thread's own (and prepare's).
    float chainGain = 1.0f;
    int chainHold = 0;
    bool chainFading = false;
    double inGainNow = 1.0, inGainTarget = 1.0, inGainCoef = 0.0;
    double outGainNow = 1.0, outGainTarget = 1.0, outGainCoef = 0.0;
    double abGainNow = 1.0, abGainTarget = 1.0, abGainCoef = 0.0;
    double abMix = 1.0;
    double rmsMs = 0.0;
    double loudSum = 0.0, loudGrSum = 0.0;
    juce::int64 loudCount = 0, loudGrCount = 0;
    juce::int64 statSamples = 0;
    float hearHz = -1.0f, hearQ = -1.0f;
    lt::dsp::BQ hearCoef;
    lt::dsp::BQState hearState[2];
    DelayLine dryDelayL, dryDelayR;
    int histTick = 0;
    float grPeak = 0.0f;
    int soloDesigned = -1;
    lt::dsp::SvfCoef soloCoef[2];
    lt::dsp::SvfState soloFilterState[2][2][2]; // [edge][channel][stage] of the LR4 pairs
    lt::dsp::BQ smallCoef[3];
    lt::dsp::BQState smallState[3];
    // Host bypass: the block's request and the bypassed path's share of the
    // output, which moves over 15 ms when the request changes.
    // The first block after a prepare takes the host's state without a fade.
    bool hostBypass = false;
    float bypassMix = 0.0f;
    bool bypassStarting = true;

    // prepare (host thread) and the timer (message thread) both size the
    // Eq's kernels, set the latency and read lpEqParams: this lock keeps them
    // apart. The audio thread never takes it.
    juce::CriticalSection prepareLock;
    lt::EqP lpEqParams;                          // under prepareLock
    bool lpEqValid = false;                      // under prepareLock

    // LISTEN capture and host transport. jobState is the assistant's job as
    // the audio thread sees it (atomic, written by message, worker and
    // audio). The counters are the audio thread's while listening (atomic);
    // the message thread arms and claims them. The buffers belong to whoever
    // holds them by the hand-over: the worker while it sizes them, the audio
    // thread once captureCapacity is above 0, the message thread once claimed.
    std::atomic<int> jobState { jobIdle };
    std::atomic<bool> listenRef { false };
    std::atomic<bool> captureStarted { false };
    std::atomic<bool> captureWriting { false };
    std::atomic<int> listenSlot { 0 };
    std::vector<float> captureL, captureR;
    std::atomic<int> captureCount { 0 };
    std::atomic<int> captureCapacity { 0 };
    std::atomic<bool> listenStopped { false };
    std::atomic<int> listenStopReason { 0 };
    std::atomic<float> listenStopSec { 0.0f };
    std::atomic<int> silenceSamples { 0 };       // audio; reset by armCapture (message) before the capture runs
    bool hostPlaying = false;                    // audio only
    bool hostRolling = false;                    // audio only: the last block's play head said playing
    bool hostHasPosition = false;                // audio only
    bool transportJumped = false;                // audio only
    // audio only: the play head's position at the start of the chunk in
    // hand, in samples (-1: the host gave none for its block).
    juce::int64 chunkTime = -1;
    // Where the capture ends in the host's song: the play head's position
    // just after the last sample it kept, in samples; -1 when the host gave
    // no position for that sample's block. Written by the audio thread as it
    // appends (before listenStopped), reset by armCapture.
    std::atomic<juce::int64> captureEndTime { -1 };
    juce::int64 expectedPlayPos = -1;            // audio only
    // audio only: the play head carried on from the last block (a jump is
    // judged only once it does: hosts pre-roll at a start, and a host that
    // starts before the song's first sample reports the start until it rolls).
    bool playSettled = false;
    // audio only: this capture ended on the host's stop and waits for the
    // hand-over; the host rolling again first means it was a locate.
    bool captureEndedByStop = false;
    std::atomic<float> hostBpm { 0.0f };
    // Rate the current capture is recorded at: written by armCapture (message),
    // read by prepare and by the claim (atomic).
    std::atomic<double> captureRate { 48000.0 };
    // The worker's sizing of the buffers (atomic).
    std::atomic<bool> reqListenBuffers { false }, listenBuffersBusy { false };
    std::atomic<int> listenBufferSize { 0 };    // samples per channel wanted
    std::atomic<int> captureAllocated { 0 };    // samples per channel the buffers hold

    // Pre-roll. While the worker sizes the buffers the audio thread captures
    // into a ring of the last kPrerollSeconds (sized by armCapture, kept for
    // the next capture); at the first chunk after the buffers arrive it moves
    // the capture into them: the ring's samples go to their start, in order,
    // a bounded piece per chunk (claimCapture copies what is left), and new
    // audio follows them. The counters are atomic: the audio thread writes
    // them while listening, the message thread arms and claims them.
    static constexpr double kPrerollSeconds = 30.0;
    static constexpr int kPrerollCopyPerChunk = 32768;
    std::vector<float> prerollL, prerollR;
    std::atomic<int> prerollSize { 0 };         // ring length in use (0: the capture starts in the buffers)
    std::atomic<int> prerollWritten { 0 };      // capture samples written into the ring
    std::atomic<bool> captureInBuffers { false }; // the capture has moved into captureL/captureR
    std::atomic<int> prerollFrom { 0 };         // capture sample the buffers start with
    std::atomic<int> prerollTotal { 0 };        // ring samples that go to the buffers' start
    std::atomic<int> prerollCopied { 0 };       // of those, copied so far

private:
    // Stage 1 of a chunk: the host values into live.
    void readBindings() noexcept;
    // Module m's slot as a start leaves it: on and steady, or off.
    void startSlotSteady(int m) noexcept;
    void moveCaptureIntoBuffers() noexcept;
    // The capture's samples held by the ring: the first capture sample it
    // holds and how many (the capture that never reached the buffers).
    int prerollFirst() const noexcept;
    void readSoundInput(float* left, float* right, int n) noexcept;
    void meterInput(const float* left, const float* right, int n) noexcept;
    void meterOutput(float* left, float* right, int n) noexcept;
    // The audio thread's side of resetPlayingStatistics: the input meters
    // restart at once, the output meters after the chain's latency.
    void restartInputMeters() noexcept;
    void restartOutputMeters() noexcept;
    // Output metering of a chunk (measure: false while the output is not
    // metered), restarting the output meters where the countdown ends.
    void meterOutputFrom(float* left, float* right, int n, bool measure) noexcept;
    void runSlot(int position, float* left, float* right, int n) noexcept;
    void runChainFade(float* left, float* right, int n, juce::uint64 requested) noexcept;
    void monitorCompare(float* left, float* right, int n, bool nonRealtime, int listenMode) noexcept;
    void monitorAids(float* left, float* right, int n) noexcept;
    void switchPhase(bool toLinear) noexcept;
    void mixBypass(float* left, float* right, int n) noexcept;

    JUCE_DECLARE_NON_COPYABLE(Engine)
};

} // namespace lt
