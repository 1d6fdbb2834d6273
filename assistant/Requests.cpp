// What the message thread asks of the worker: a solve, a LISTEN capture, a
// reference file, a verification, an opened mix; and the limiter-only plan
// used before anything has been measured.

#include "engine/PluginProcessor.h"
#include "solver/Texts.h"

void LumentraceProcessor::wakeWorker()
{
    wakePending.store(true);
    wakeEvent.signal();
}

void LumentraceProcessor::requestSolve()
{
    // Nothing is solved while LISTEN captures.
    if (jobState.load() == jobListening)
        return;
    if (!analysisValid.load())
    {
        applyGeneric();
        return;
    }
    const lt::SolveSettings s = currentSettings();
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        solveSettings = s;
    }
    jobState.store(jobSolving);
    reqSolve.store(true);
    // A solve already running works on older inputs: stop it, the next pass solves again.
    if (workerSolving.load())
        solveCancel.store(true);
    wakeWorker();
}

bool LumentraceProcessor::startListen(bool reference, bool fit, int slot)
{
    if (jobState.load() != jobIdle)
        return false;
    cancel.store(true);
    if (!reference)
    {
        if (fit)
        {
            armFit();
        }
        else
        {
            const lt::ResultsLock::ScopedLockType lock(resultsLock);
            fitArmed = false;
        }
    }

    const double rate = sampleRate.load();
    const int capacity = static_cast<int>((rate > 50000.0 ? 360.0 : 720.0) * rate);
    // No room until the buffers are ready: the audio thread writes nothing.
    captureCapacity.store(0);
    while (captureWriting.load())
        juce::Thread::yield();

    captureRate = rate;
    listenRef.store(reference);
    listenSlot.store(slot);
    captureCount.store(0);
    captureStarted.store(false);
    listenStopReason.store(0);
    silenceSamples = 0;
    listenStopped.store(false);

    // Sizing and zero-filling minutes of audio takes seconds: the worker does
    // it and then hands the buffers to the audio thread. Buffers of the right
    // size are handed over at once.
    const bool ready = !listenBuffersPending() && captureAllocated.load() == capacity;
    if (!ready)
    {
        listenBufferSize.store(capacity);
        reqListenBuffers.store(true);
    }
    jobState.store(jobListening);
    if (ready)
        captureCapacity.store(capacity); // last: the buffers now belong to the audio thread
    else
        wakeWorker();
    return true;
}

void LumentraceProcessor::addReferenceFile(const juce::File& file)
{
    cancel.store(true);
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        pendingRefFiles.add(file.getFullPathName());
    }
    reqReference.store(true);
    wakeWorker();
}

void LumentraceProcessor::requestVerify()
{
    if (!haveCapture.load())
        return;
    cancel.store(false);
    verifyWholeTrack.store(false);
    verifyHash = chainHash();
    reqVerify.store(true);
    wakeWorker();
}

void LumentraceProcessor::openMixFile(const juce::File& file)
{
    int listening = jobListening;
    jobState.compare_exchange_strong(listening, jobIdle);
    cancel.store(true);
    solveCancel.store(true); // a solve of the previous mix is of no use any more
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        pendingFile = file.getFullPathName();
    }
    const lt::SolveSettings s = currentSettings();
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        solveSettings = s;
        fitArmed = false;
    }
    jobState.store(jobMeasuring);
    reqOpenMix.store(true);
    wakeWorker();
}

void LumentraceProcessor::applyGeneric()
{
    const lt::SolveSettings s = currentSettings();
    const lt::Plan plan = lt::genericPlan(s);

    const auto put = [this](const char* id, float value)
    {
        if (auto* p = apvts.getParameter(id))
            setParamNormalised(*p, p->convertTo0to1(value));
    };
    put("li_on", 1.0f);
    put("li_gain", plan.params.li.gain);
    put("li_rel", plan.params.li.rel);
    put("li_look", plan.params.li.look);
    put("li_adapt", plan.params.li.adapt);
    put("li_link", plan.params.li.link);

    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        showPlanTexts(plan);
    }
    storePlanValues(); // later hand changes are measured against this plan
    ++changeGen;
}
