#pragma once
// The solver: a measured mix becomes a complete plan (settings for all nine
// modules, one finding per decision, notes, explanations), and a plan is
// checked on the whole track.

#include "analysis/Analysis.h"
#include "analysis/Capture.h"
#include "solver/Plan.h"

#include <atomic>
#include <vector>

namespace lt
{

// Solves a plan for the analysed mix. source is the captured audio the
// analysis was made from (null, or empty, when only a saved analysis is
// known): its loud excerpt is rendered to set thresholds and to measure every
// decision before and after. An analysis that is not valid gives the generic
// plan. cancel (may be null) is polled between the stages and inside the
// renders and gain searches: once it is raised the solve stops and returns a
// default plan marked cancelled. threads: 1 makes every render and gain probe
// one after another on the calling thread; more let the renders of the chain
// run their modules side by side and the gain searches probe side by side
// (and ahead, where the next probes do not depend on the last); 0 uses every
// core this process may run on. The plan is the same, bit for bit, whatever
// the threads.
Plan solve(const Analysis& analysis, const Capture* source, const SolveSettings& settings,
           const std::atomic<bool>* cancel = nullptr, int threads = 0);

// Renders the plan's chain over the whole track, re-aims the limiter GAIN on
// it when regain is set (held back by HOLD QUALITY), measures the limiting on
// the loud sections and analyses the master (and its per-second insight when
// wantInsight is set). cancel (may be null) is polled throughout; progress
// (may be null) receives 0..1. order is the chain order to verify (the one
// playing); null or an invalid order means module index order. threads: 1
// renders each pass over the whole track in one piece; more split every pass
// into that many sections rendered side by side; 0 uses every core this
// process may run on. around: the digital silence the mix file holds before
// and after the capture (which was cut from it to measure the mix), or the
// song a host played before a LISTEN capture's first sound: the chain renders
// the file or the song as the plug-in plays it, silence included, the master
// it keeps is that long, and the master is analysed over the capture's part,
// on the analysis' own time line. The samples played there (before or after
// of them, valid for the call: a file's noise under the silence level, a
// DAW's fade-in) are rendered as they are; where none are given, digital
// zeros.
struct SilenceAround
{
    size_t before = 0;
    size_t after = 0;
    const float* beforeLeft = nullptr;
    const float* beforeRight = nullptr;
    const float* afterLeft = nullptr;
    const float* afterRight = nullptr;
};
VerifyResult verifyWhole(const AllP& params, const Capture& capture, const Analysis& analysis,
                         const SolveSettings& settings, bool regain, const std::atomic<bool>* cancel,
                         std::atomic<float>* progress, bool wantInsight, const int* order = nullptr,
                         int threads = 0, SilenceAround around = {}, bool keepIt = true);

// The whole track through the verified chain (its GAIN as verified) with
// each module that plays and is marked in which switched off in turn, the
// rest as verified, analysed as the master is (with its insight). Nothing of
// it is kept as a master. cancel (may be null) is polled throughout.
WholeCredit creditOnWholeTrack(const AllP& verified, const Capture& capture, const Analysis& analysis,
                               const SolveSettings& settings, const bool (&which)[kNumModules],
                               const std::atomic<bool>* cancel, const int* order = nullptr, int threads = 0,
                               SilenceAround around = {});

// One Multiband band's average gain reduction (dB, positive) when params run
// over left/right (equal lengths) through a fresh module; 0 when nothing was
// processed. The inputs are not changed.
float simulateMb(const MbP& params, int band, const std::vector<float>& left, const std::vector<float>& right,
                 double sampleRate, const std::atomic<bool>* cancel = nullptr);

// Hands memory freed by the renders over a whole track back to the system.
// The allocator keeps freed blocks under its adaptive mapping threshold for
// reuse, so a track's buffers freed between passes would otherwise stay
// resident and the next pass add its own on top of them. For the worker
// between passes, never the audio thread (it walks the allocator's heaps).
void handBackFreedMemory();

// Stage timing: when the environment variable LT_PROFILE is defined at
// start-up, every solve writes one line per stage to standard error.
extern bool profOn;

} // namespace lt
