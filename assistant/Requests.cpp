// What the message thread asks of the worker: a solve, a LISTEN capture, a
// reference file, a verification, an opened mix; and the limiter-only plan
// used before anything has been measured.

#include "assistant/Assistant.h"
#include "solver/Texts.h"

void lt::Assistant::wakeWorker()
{
    wakePending.store(true);
    wakeEvent.signal();
}

void lt::Assistant::requestSolve()
{
    // Nothing measured yet: the limiter-only plan, at once, LISTEN or not.
    if (!analysisValid.load())
    {
        applyGeneric();
        return;
    }
    // The worker is not asked while LISTEN captures: the change takes effect
    // once the capture is over (a heard mix is solved with it anyway).
    if (engine.jobState.load() == lt::Engine::jobListening)
    {
        solveAfterListen.store(true);
        return;
    }
    solveAfterListen.store(false);
    const lt::SolveSettings s = currentSettings();
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        solveSettings = s;
        targetAsked = s.targetLufs;
    }
    engine.jobState.store(lt::Engine::jobSolving);
    reqSolve.store(true);
    // A solve already running works on older inputs: stop it, the next pass solves again.
    if (workerSolving.load())
        solveCancel.store(true);
    wakeWorker();
}

bool lt::Assistant::startListen(bool reference, bool fit, int slot)
{
    if (engine.jobState.load() != lt::Engine::jobIdle)
        return false;
    cancel.store(true);
    postListenEnd({});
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

    if (engine.armCapture(reference, slot))
        wakeWorker();
    return true;
}

void lt::Assistant::dropReplacedWork(bool mixReplaced)
{
    jassert(resultsLock.isHeldByCurrentThread());
    ++stateEpoch;
    targetAsked = std::numeric_limits<float>::quiet_NaN();
    for (auto* flag : { &reqSolve, &reqGain, &reqPresetFit, &reqVerify, &solveDone, &gainDone, &presetFitDone,
                        &verifyDone, &solveAfterListen })
        flag->store(false);
    // The follow-up of a mix no longer held; the assistant, waiting for it
    // to ask for a solve, is idle again unless another mix is on its way.
    if (mixReplaced && genreDirty.exchange(false) && !reqOpenMix.load() && !reqAnalyse.load())
    {
        int measuring = lt::Engine::jobMeasuring;
        engine.jobState.compare_exchange_strong(measuring, lt::Engine::jobIdle);
    }
    presetFitting.store(false);
    tgtLufsChangedAt = 0;
    verifyRenderedKnown = false;
    selfChange = SelfChange {};
    planMixGen = mixGen; // the findings restored are the restored mix's
    solvedMixKnown = false;
    verifyAgain = false;
    solveStoppedForMix = verifyStoppedForMix = false;
    solveCancel.store(true);
    cancel.store(true);
}

void lt::Assistant::dropMixRead()
{
    jassert(resultsLock.isHeldByCurrentThread());
    bool dropped = false;
    if (pendingFile.isNotEmpty() && pendingFile != mixFile)
    {
        // Cleared too when the worker has just taken the request: it then finds nothing to read.
        dropped = reqOpenMix.exchange(false);
        pendingFile.clear();
    }
    if (mixRead.isNotEmpty() && mixRead != mixFile)
    {
        mixRead.clear();
        readNotePosted = readNoteGen; // what it read is not said over the restored notes
        dropped = true;
    }
    if (!dropped)
        return;
    if (!reqAnalyse.load())
    {
        int measuring = lt::Engine::jobMeasuring;
        engine.jobState.compare_exchange_strong(measuring, lt::Engine::jobIdle);
    }
}

void lt::Assistant::addReferenceFile(const juce::File& file)
{
    cancel.store(true);
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        pendingRefFiles.add(file.getFullPathName());
    }
    reqReference.store(true);
    wakeWorker();
}

void lt::Assistant::requestVerify()
{
    if (!haveCapture.load())
        return;
    cancel.store(false);
    verifyWholeTrack.store(false);
    verifyHash = chainHash();
    reqVerify.store(true);
    wakeWorker();
}

void lt::Assistant::openMixFile(const juce::File& file, bool remember)
{
    int listening = lt::Engine::jobListening;
    engine.jobState.compare_exchange_strong(listening, lt::Engine::jobIdle);
    // What runs for the mix held stops, so that the file is read at once; it
    // goes on if the file is refused (and the fit to the mix held is given up
    // only once the new one is stored).
    cancel.store(true);
    solveCancel.store(true);
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        pendingFile = file.getFullPathName();
        pendingRecent = remember;
    }
    const lt::SolveSettings s = currentSettings();
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        solveSettings = s;
    }
    postListenEnd({});
    engine.jobState.store(lt::Engine::jobMeasuring);
    reqOpenMix.store(true);
    wakeWorker();
}

void lt::Assistant::applyGeneric()
{
    const lt::SolveSettings s = currentSettings();
    const lt::Plan plan = lt::genericPlan(s);

    const auto put = [this](const char* id, float value)
    {
        if (auto* p = paramHost.parameter(id))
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
        landing = lt::planLanding(plan, plan.params.li.gain);
        planMixGen = mixGen;
    }
    storePlanValues(); // later hand changes are measured against this plan
    ++changeGen;
    engine.restartAtStart.store(true, std::memory_order_release);
}
