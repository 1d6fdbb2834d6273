#pragma once
// What the harness tools that drive the assistant without a host share
// (lt_assistant, lt_survey --verify): the rate a mix is played at, and when a
// run is over (nothing runs, waits or is scheduled) and whether the chain
// playing is the one verified. They poll it between turns of the message
// loop, which is the message thread.

#include "analysis/Decode.h"
#include "plugin/PluginProcessor.h"
#include "solver/SolveStages.h"
#include "solver/VerifiedMaster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace lt::tools
{

// The file's own sample rate (read from its first moment of audio), or
// 48000 Hz when the decoder refuses it: then the worker's read says why.
inline double mixRate(const juce::File& file)
{
    lt::Capture start;
    const lt::DecodeResult r = lt::decodeFile(file, start, 0.01, nullptr, nullptr);
    return r.ok ? r.sampleRate : 48000.0;
}

// What the assistant shows once everything settled.
struct Settled
{
    bool idle = false;     // nothing runs, waits or is scheduled
    bool verified = false; // and the chain playing is the verified one
};

inline Settled settledState(LumentraceProcessor& p)
{
    Settled s;
    if (!p.assistant.workerIdle() || p.engine.jobState.load() != lt::Engine::jobIdle)
        return s;
    if (p.assistant.solveDone.load() || p.assistant.gainDone.load() || p.assistant.presetFitDone.load() || p.assistant.verifyDone.load()
        || p.assistant.reqVerify.load() || p.assistant.genreDirty.load())
        return s;
    // The timer's own deadlines (the message thread reads them: this is it).
    if (p.assistant.guidePending || p.assistant.amountStamp != 0 || p.assistant.tgtLufsChangedAt != 0 || p.assistant.verifyStamp != 0)
        return s;
    {
        // A verified master's problem report is built on a later tick.
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        if (p.assistant.verifyShownValid && p.assistant.verifyShown.insight.valid && !p.assistant.masterProblems.valid)
            return s;
        s.verified = p.assistant.verifyShownValid;
    }
    s.idle = true;
    s.verified = s.verified && !p.assistant.verifyPending.load() && p.assistant.verifiedHash == p.assistant.chainHash();
    return s;
}

// The mix is read by the product's own decoder, with its checks: only a
// regular file is opened (a named pipe or a device is refused, never waited
// on), sample rates outside 8 to 384 kHz are refused, at most this many
// seconds are read and a header claiming more than the file holds costs
// nothing.
constexpr double kMixLimitSeconds = 720.0;

// The mix as a stereo buffer (a mono file on both channels), read as the
// product reads it; empty with the decoder's reason when it cannot be.
inline juce::AudioBuffer<float> readWhole(const juce::File& file, juce::String& error)
{
    lt::Capture c;
    const lt::DecodeResult r = lt::decodeFile(file, c, kMixLimitSeconds, nullptr, nullptr);
    if (!r.ok || c.left.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    {
        error = r.ok ? juce::String("too long") : r.error;
        return {};
    }
    const int n = static_cast<int>(c.left.size());
    juce::AudioBuffer<float> b(2, n);
    b.copyFrom(0, 0, c.left.data(), n);
    b.copyFrom(1, 0, c.right.data(), n);
    return b;
}

// The last verification's master audio when it is what the chain now plays
// over the whole mix file as read (not a LISTEN capture): the same modules
// and settings (the GAIN as its parameter holds it, within a ten-thousandth
// of a dB), the same order, the Eq in natural phase, no input gain and
// DITHER off. Null otherwise.
inline std::shared_ptr<const lt::Capture> verifiedMaster(LumentraceProcessor& proc, bool readFromFile, double rate)
{
    auto master = readFromFile ? proc.assistant.verifiedMasterPlaying() : nullptr;
    return master != nullptr && master->sampleRate == rate ? master : nullptr;
}

} // namespace lt::tools
