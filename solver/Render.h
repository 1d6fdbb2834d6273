#pragma once
// The offline renderer: a stretch of stereo audio through a fresh, private
// copy of the processing chain, with the output measured.

#include "params/Params.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace lt
{

// The switches of one render (inputs) and what it measured (outputs).
// Outputs a call does not produce keep the values the record held before.
struct RenderStats
{
    float lufs = -100.0f;     // gated integrated loudness after the warm-up
    float truePeak = -100.0f; // dBTP after the warm-up; stays when skipTruePeak
    float mbAvg[3] = {};      // Multiband average gain reduction per band, dB
    float clipAvg = 0.0f;     // share of samples the Clipper acted on
    float limitAvg = 0.0f;    // Limiter average gain reduction per sample, dB
    float limitMax = 0.0f;    // Limiter largest gain reduction, dB
    float repairAvg[6] = {};  // Repair average cut per band, dB
    float repairMax[6] = {};  // Repair largest cut per band, dB
    float sculptorAvg[2] = {}; // Sculptor mean |gain change| and mean cut, dB
    float limitP95 = 0.0f;    // 95th percentile of the 10 ms reduction maxima, dB
    float limitMaxAt = 0.0f;  // output time of the largest reduction, s
    float psrLow = 0.0f;      // low peak-to-short-term-loudness ratio of the loud parts, dB
    float loudLufs = -100.0f; // loudness of the loud parts

    bool wantCurve = false;
    bool skipTruePeak = false;
    bool limiterBaseLatencyOnly = false; // the Limiter in its fast mode
    bool wantTrace = false;
    bool audioOnly = false; // the audio, the module figures and the trace only: no meters over the output
    // As the chain playing runs the modules: each one hears everything the
    // one before put out, what it played during its latency included (an
    // oversampler's answer to a track that starts loud), and its tail past
    // the end. Otherwise each module starts on the aligned signal, so that a
    // render carried on from another's output equals a render in one piece.
    bool played = false;
    // Threads the render may use: above 1, the modules run as a pipeline, a
    // thread each (the Sculptor two: its decisions and its bells), and the
    // meters over the output side by side; the samples and figures are the
    // same as on one thread, bit for bit.
    int threads = 1;
    std::vector<float> trace; // largest reduction of each 10 ms tick, aligned to the output
    // When set (and not played), each running module's own output as the
    // next module hears it, aligned with the input (n samples): taps[m] for
    // module m; the others are left empty. The same samples as a render of
    // that module alone on the output of the one before.
    std::vector<float> (*taps)[kNumModules][2] = nullptr;

    const std::atomic<bool>* cancel = nullptr;
    const std::atomic<bool>* cancelToo = nullptr; // a second flag that stops the render as cancel does
    std::atomic<float>* progress = nullptr;
    float progressFrom = 0.0f;
    float progressTo = 1.0f;

    bool cancelled = false;
    std::vector<float> curve; // short-term loudness once a second
};

// Renders n samples of left/right through the enabled modules with index in
// [from, to), in the sequence of the chain order given (module index order
// when order is null or not a valid chain order), into outLeft/outRight (n
// samples each, aligned with the input), and fills stats. Reentrant: each call
// owns its modules, meters and buffers.
void render(const AllP& p, const float* left, const float* right, int n, double sampleRate,
            std::vector<float>& outLeft, std::vector<float>& outRight, RenderStats& stats, int from, int to,
            const int* order = nullptr);

// Output buffers for renders whose output is read and let go, as a search's
// tries: each try takes a pair and gives it back, so the tries of a search
// reuse memory already touched instead of faulting in fresh pages every time.
// Holds no more pairs than were taken at once. Safe to share between threads.
class ScratchBuffers
{
public:
    struct Pair
    {
        std::vector<float> left, right;
    };

    Pair take();
    void give(Pair&& pair);

private:
    std::mutex lock;
    std::vector<Pair> spare;
};

// The true peak (dBTP) of n samples as lt::render measures its output's: after
// the same warm-up.
float outputTruePeak(const float* left, const float* right, int n, double sampleRate);
// The gated integrated loudness (LUFS) of n samples as lt::render measures
// its output's: after the same warm-up.
float outputLoudness(const float* left, const float* right, int n, double sampleRate);

// The latency in samples lt::render drops for p's enabled modules [from, to)
// (the Limiter in its fast mode when fastLimiter is set).
int renderLatency(const AllP& p, int from, int to, double sampleRate, bool fastLimiter = false,
                  const int* order = nullptr);

// lt::render within the caller's buffers: left and right hold the n input
// samples and room samples in all; with room for n plus renderLatency, the
// output takes the input's place at left[0..n), right[0..n), the same samples
// as lt::render gives (with less room, it renders through buffers of its
// own first).
void renderInPlace(const AllP& p, float* left, float* right, int n, size_t room, double sampleRate,
                   RenderStats& stats, int from, int to, const int* order = nullptr);

// One module of p run over a stream fed in pieces, as lt::render runs it over
// the whole stream: the input followed by latency() zeros gives lt::render's
// output delayed by latency() samples, sample for sample, when every piece but
// the last is a multiple of 512 samples long. trace (may be null) receives
// the Limiter's reduction per 10 ms tick.
class ModuleStream
{
public:
    ModuleStream(const AllP& p, int module, double sampleRate, bool fastLimiter, std::vector<float>* trace);
    ~ModuleStream();
    ModuleStream(const ModuleStream&) = delete;
    ModuleStream& operator=(const ModuleStream&) = delete;

    int latency() const noexcept;
    // Processes n samples in place.
    void process(float* left, float* right, int n) noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// True for a permutation of the nine module indices ending in Limiter, Dither.
bool isChainOrder(const int* order) noexcept;

} // namespace lt
