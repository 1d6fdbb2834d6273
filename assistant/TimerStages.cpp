// The small stages of the processor's 66 ms tick: the delayed statistics
// reset, the snapshot level match, the latency report, the loudness-target
// debounce, the AMOUNT re-solve, the hand-set check and the busy state.

#include "assistant/PlanMemory.h"
#include "assistant/Assistant.h"

#include <algorithm>
#include <cmath>


void lt::Assistant::runDelayedReset(juce::uint32 now)
{
    if (meterResetAt != 0 && static_cast<juce::int32>(now - meterResetAt) >= 0)
    {
        meterResetAt = 0;
        engine.resetPlayingStatistics();
    }
}

void lt::Assistant::measureSnapshotLoudness()
{
    const juce::uint64 s = engine.samplesPlayed.load(std::memory_order_acquire);
    const juce::uint64 previous = lastSamplesSeen;
    lastSamplesSeen = s;
    if (s == previous || engine.abFlip.load(std::memory_order_acquire))
        return;
    if (engine.inLoudness.shortTerm.load(std::memory_order_relaxed) <= -50.0f
        || engine.outLoudness.shortTerm.load(std::memory_order_relaxed) <= -50.0f)
        return;
    const float v = engine.levelMatchDb.load(std::memory_order_relaxed);

    // The slots, the active one and the time it became active are also the
    // host state's: a restore on the host's thread replaces them all at once.
    const lt::ResultsLock::ScopedLockType sl(resultsLock);
    const int a = engine.activeSnap.load(std::memory_order_acquire);
    if (a < 0 || a > 3 || !engine.snaps[a].stored.load(std::memory_order_acquire))
        return;
    if (static_cast<double>(s - snapSamples) <= 3.5 * engine.sampleRate.load())
        return;
    auto& slot = engine.snaps[a];
    if (slot.loudnessKnown.load())
        slot.loudness.store(slot.loudness.load() + 0.05f * (v - slot.loudness.load()));
    else
        slot.loudness.store(v);
    slot.loudnessKnown.store(true);
}

void lt::Assistant::matchSnapshotLevels()
{
    float match = 0.0f;
    {
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        const int a = engine.activeSnap.load(std::memory_order_acquire);
        int first = -1, stored = 0;
        for (int i = 0; i < 4; ++i)
            if (engine.snaps[i].stored.load(std::memory_order_acquire))
            {
                if (first < 0)
                    first = i;
                ++stored;
            }
        if (a >= 0 && a < 4 && stored >= 2 && engine.snaps[first].loudnessKnown.load() && engine.snaps[a].loudnessKnown.load())
            match = std::clamp(engine.snaps[first].loudness.load() - engine.snaps[a].loudness.load(), -18.0f, 18.0f);
    }
    engine.snapMatchDb.store(match, std::memory_order_release);
}

void lt::Assistant::reportLatency()
{
    const int lat = engine.reportedLatency.load(std::memory_order_acquire);
    if (lat != paramHost.hostLatency())
        paramHost.setHostLatency(lat);
}

void lt::Assistant::settleBusyState()
{
    if (engine.jobState.load(std::memory_order_acquire) == lt::Engine::jobSolving && !reqSolve.load(std::memory_order_acquire)
        && !reqGain.load(std::memory_order_acquire) && !workerSolving.load(std::memory_order_acquire)
        && !solveDone.load(std::memory_order_acquire) && !gainDone.load(std::memory_order_acquire))
        engine.jobState.store(lt::Engine::jobIdle, std::memory_order_release);
}

void lt::Assistant::checkHandSet(juce::uint32 now)
{
    if (now - loudTick < 301)
        return;
    loudTick = now;
    lt::AllP cur;
    readParams(cur);
    const lt::ParamMap current = lt::captureParams(cur);

    bool marked = false;
    {
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        if (planValues.empty())
            return;
        for (auto& f : findings)
        {
            if (f.handSet || f.params.isEmpty())
                continue;
            for (const auto& id : f.params)
            {
                const auto planned = planValues.find(id);
                const auto now_ = current.find(id);
                if (planned == planValues.end() || now_ == current.end())
                    continue;
                if (std::abs(now_->second - planned->second) > lt::changeTolerance(id.toRawUTF8()))
                {
                    f.handSet = true;
                    marked = true;
                    break;
                }
            }
        }
    }
    if (marked)
        ++changeGen;
}

void lt::Assistant::followTargetKnob(juce::uint32 now)
{
    const float v = paramHost.rawValue("tgt_lufs")->load();
    {
        // The host state and a recalled snapshot set these too, on other threads.
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        if (std::abs(v - tgtLufsSeen) > 0.01f)
        {
            tgtLufsSeen = v;
            tgtLufsChangedAt = now;
            target = 7; // custom
        }
        if (tgtLufsChangedAt == 0 || now - tgtLufsChangedAt < 601)
            return;
        tgtLufsChangedAt = 0;
    }
    // Released before parameters are written (applyGeneric) or read for a solve.
    if (!analysisValid.load(std::memory_order_acquire))
    {
        applyGeneric();
        return;
    }
    if (engine.jobState.load(std::memory_order_acquire) == lt::Engine::jobListening)
    {
        solveAfterListen.store(true); // the new target takes effect with the solve after LISTEN
        return;
    }
    // A mix just measured is followed by a solve that reads the knob itself.
    if (genreDirty.load(std::memory_order_acquire))
        return;
    const lt::SolveSettings s = currentSettings();
    {
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        // The knob settled on the target the solve or gain search asked for
        // last already works to (it moved before that work read its
        // settings, or moved away and back): that result serves it. Searched
        // again from the gain in place, the limiter GAIN could land a tenth
        // of a dB apart, and the master would hang on when the knob settled
        // against the work in flight.
        if (std::abs(s.targetLufs - targetAsked) <= 0.01f)
            return;
        solveSettings = s;
        targetAsked = s.targetLufs;
    }
    engine.jobState.store(lt::Engine::jobSolving, std::memory_order_release);
    reqGain.store(true, std::memory_order_release);
    wakeWorker();
}

void lt::Assistant::resolveAfterAmount(juce::uint32 now)
{
    if (amountStamp == 0 || now - amountStamp < 301 || engine.jobState.load(std::memory_order_acquire) != lt::Engine::jobIdle)
        return;
    amountStamp = 0;
    {
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        if (amountEpoch != stateEpoch)
            return; // a restored state brought its own AMOUNTs and knobs
        fitArmed = false;
    }
    requestSolve();
}

void lt::Assistant::solveAfterListenEnds()
{
    if (engine.jobState.load(std::memory_order_acquire) != lt::Engine::jobIdle
        || !solveAfterListen.exchange(false, std::memory_order_acq_rel))
        return;
    requestSolve();
}

void lt::Assistant::takePresetFit()
{
    int module = 0, index = 0;
    lt::AllP params;
    lt::PresetResult result;
    {
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        module = presetFitModule;
        index = presetFitIndex;
        params = presetFitParams;
        result = presetFitResult;
    }
    finishModulePreset(module, index, params, result, {});
    presetFitting.store(false, std::memory_order_release);
}
