#pragma once
// A host with a play head whose assistant timer ticks when the test says so,
// on a clock the test moves: the worker runs its jobs for real, the timer's
// debounces count the test's time.

#include "support/AudioFiles.h"
#include "support/HostRig.h"
#include "support/SyntheticMix.h"
#include "support/WorkerWait.h"

#include <functional>

namespace lt::test
{

inline juce::uint32 gNow = 1000;
inline juce::uint32 testClock()
{
    return gNow;
}

inline constexpr double kRate = 48000.0;

// A host with a play head, whose timer ticks when the test says so, 66 ms of
// the test's clock apart.
struct TimedRig : Rig
{
    TimedRig() : Rig(kRate, 480)
    {
        proc->assistant.clockMs = &testClock;
        gNow = 1000;
    }
    void tick()
    {
        gNow += 66;
        proc->timerCallback();
    }
    // Ticks until pred holds (false after the wall-clock time-out). The
    // time-out only ends a hang: ten minutes, which no load on the machine
    // makes a solve and verification outlast.
    bool tickUntil(const std::function<bool()>& pred, double seconds = 600.0)
    {
        return waitFor(
            [&]
            {
                tick();
                return pred();
            },
            seconds);
    }
    lt::Assistant& a() { return proc->assistant; }
};

inline juce::File writeMix(const TempFolder& tmp, const juce::String& name, double seconds = 30.0)
{
    MixOptions o;
    o.seconds = seconds;
    o.sampleRate = 44100.0;
    const juce::File f = tmp.file(name);
    return writeWav(f, syntheticMix(o), 2, 24) ? f : juce::File();
}

inline bool shownVerification(lt::Assistant& a)
{
    lt::VerifyResult v;
    return a.verified(v);
}

inline bool settled(TimedRig& rig)
{
    auto& a = rig.a();
    return rig.proc->engine.jobState.load() == lt::Engine::jobIdle && a.workerIdle() && !a.reqVerify.load()
           && !a.verifyDone.load() && a.amountStamp == 0 && shownVerification(a) && !a.verifyPending.load()
           && !a.guidePending;
}


} // namespace lt::test
