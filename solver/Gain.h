#pragma once
// The limiter gain search and the limiter's character per genre and style.

#include "analysis/Capture.h"
#include "solver/Plan.h"

#include <atomic>
#include <limits>
#include <vector>

namespace lt
{

// The limiter GAIN that brings the audio to the settings' loudness target, and
// what the limiter then does. With audio it renders the chain up to the
// Limiter once and probes the Limiter alone at candidate gains on parallel
// threads; without audio (null or empty capture) it estimates from
// sourceLufs and sourceTruePeak. hold applies HOLD QUALITY; hint (NaN for
// none) is a gain near which the answer is expected. cancel (may be null),
// when raised, stops the search early with an unmeasured result.
GainResult solveGain(const AllP& p, const Capture* capture, const SolveSettings& settings, bool hold,
                     float sourceLufs, float sourceTruePeak, float hint, const std::atomic<bool>* cancel = nullptr);

// The chain through the Limiter as the search's final measurement rendered
// it: the settings it ran with and its audio.
struct GainLanding
{
    AllP settings;
    std::vector<float> left, right;
};

// The search with audio, on the chain before the Limiter already rendered
// with p's settings: n samples of preLeft/preRight at sampleRate, whose true
// peak is preTruePeak (dBTP; NaN: measured here, beside the first probes). landed (may be null) receives the audio of the
// final measurement. threads: 1 probes one gain after another; more probe
// side by side, and with a hint probe the first pass alongside the probe at
// gain 0; 0: side by side. The result is the same whatever the threads.
// near: the hint is a gain found for nearly the same audio (the chain before
// the Limiter changed a little since): the tenths within 0.2 dB of it are
// probed side by side, and the one nearest the target lands when it is within
// 0.05 LU of it and HOLD QUALITY has nothing to hold; otherwise the search
// runs as without near, from there. likely (NaN for none): with near, the
// tenth expected to land; on more threads its landing is rendered beside the
// probes, and used when they pick it (the result is the same either way).
GainResult solveGainOn(const AllP& p, const float* preLeft, const float* preRight, int n, double sampleRate,
                       float preTruePeak, const SolveSettings& settings, bool hold, float hint,
                       GainLanding* landed = nullptr, const std::atomic<bool>* cancel = nullptr, int threads = 0,
                       bool near = false, float likely = std::numeric_limits<float>::quiet_NaN());

// Sets the Limiter's ceiling, release, adaptive release, look-ahead and link
// from the genre's profile, the style and the recipes; the gain is untouched.
void limiterCharacter(LiP& li, const Profile& genre, const SolveSettings& settings);

// Average limiting (dB) the style and recipes allow on the loud parts.
float limitAllowance(const SolveSettings& settings) noexcept;

// Lowest peak-to-short-term-loudness ratio (dB) the style and recipes accept.
float psrFloor(const SolveSettings& settings) noexcept;

// True when the figures of a HOLD QUALITY stop are ones a search can report:
// none without figures; average limiting past the allowance of some style and
// recipes, or limiting on the loudest moments past that allowance plus 3 dB,
// within what a limiter can take; peaks squeezed under the floor some style
// keeps. A stop read back from a saved state is checked with it, and no
// sentence quotes one that fails it.
bool soundHoldStop(HoldStop by, float value, float bound) noexcept;

namespace detail
{
// Counts the probe threads of the gain search (for tests and benchmarks).
struct ProbeThreads
{
    std::atomic<int> live { 0 };    // running now
    std::atomic<int> peak { 0 };    // most running at once since reset
    std::atomic<int> started { 0 }; // probe renders since reset

    void reset() noexcept
    {
        live = 0;
        peak = 0;
        started = 0;
    }
};
ProbeThreads& probeThreads() noexcept;
} // namespace detail

} // namespace lt
