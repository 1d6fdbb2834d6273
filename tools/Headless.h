#pragma once
// What the harness tools that drive the assistant without a host share
// (lt_assistant, lt_survey --verify): the rate a mix is played at, and when a
// run is over (nothing runs, waits or is scheduled) and whether the chain
// playing is the one verified. They poll it between turns of the message
// loop, which is the message thread.

#include "analysis/Decode.h"
#include "plugin/PluginProcessor.h"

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

} // namespace lt::tools
