#pragma once
// Whole-track renders split into sections rendered side by side. Each section
// after the first starts early by a warm-up longer than the slowest release
// and look-ahead of the modules it runs; the warm-up is rendered and dropped,
// so the joined output matches one render of the whole track to within the
// rounding its filters carry from where a render began (a few samples a
// rounding step apart). Where the sections lie depends on the track and the
// modules alone, never on the threads that render them, so a render gives the
// same samples on any number of cores.

#include "params/Params.h"

#include <atomic>
#include <cstddef>
#include <vector>

namespace lt
{

// Threads this process may run on (its CPU affinity), at least 1.
int usableThreads() noexcept;

// The switches of one sectioned render (inputs) and what it measured.
struct SectionedRender
{
    int from = 0, to = kNumModules; // modules [from, to), as for lt::render
    const int* order = nullptr;
    bool fastLimiter = false;       // the Limiter in its fast mode
    bool wantLoudness = false;      // integrated loudness after the warm-up, as lt::render measures it
    bool wantTrace = false;         // the Limiter's 10 ms reduction trace, as lt::render gives it
    int threads = 0;                // sections rendered at once (never where they lie); 0: usableThreads()
    const std::atomic<bool>* cancel = nullptr;
    std::atomic<float>* progress = nullptr;
    float progressFrom = 0.0f, progressTo = 1.0f;

    float lufs = -100.0f;
    std::vector<float> trace;
    bool cancelled = false;
    int sections = 0; // how many sections the last render used

    // Per-section buffers, kept for the next render with the same record.
    std::vector<std::vector<float>> bufL, bufR;
};

// The most sections a track is split into, whatever the threads.
inline constexpr int kMostSections = 4;

// Warm-up in samples that lets a section's modules [from, to) of p settle
// before its first kept sample.
int sectionWarmUp(const AllP& p, int from, int to, double sampleRate) noexcept;

// True when module m of p keeps state from the whole track so far, so no
// warm-up can stand in for it (the Sculptor: its element detector and the
// track's learned shape average over everything played before): a sectioned
// render that includes it runs as one section.
bool remembersTheTrack(const AllP& p, int m) noexcept;

// Renders n samples of left/right through p's modules [r.from, r.to) into
// outLeft/outRight (n samples each, may be null when only the figures are
// wanted, or left/right themselves to render the track in place) and fills
// r's outputs. Sections are at least twice the warm-up long, at most
// kMostSections of them, rendered r.threads at a time. A track too short to
// split comes down to one render of the whole track.
// The figures of one module alone (the Limiter's tries) are streamed through
// small buffers of each section's own, with no copy of the track.
void renderInSections(const AllP& p, const float* left, const float* right, int n, double sampleRate,
                      float* outLeft, float* outRight, SectionedRender& r);

// As renderInSections, within the vectors that hold the track (in place) or
// receive it (into): while the sections render they lie side by side in the
// vectors, which grow to sectionedRoom samples (reserve that beforehand to
// keep them where they are) and end n samples long. Only the output is ever
// held besides the input: no buffers of the sections' own.
void renderInSectionsInPlace(const AllP& p, std::vector<float>& left, std::vector<float>& right, int n,
                             double sampleRate, SectionedRender& r);
void renderInSectionsInto(const AllP& p, const float* left, const float* right, int n, double sampleRate,
                          std::vector<float>& outLeft, std::vector<float>& outRight, SectionedRender& r);
size_t sectionedRoom(const AllP& p, int n, double sampleRate, const SectionedRender& r);

} // namespace lt
