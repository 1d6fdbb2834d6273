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
    // Nothing is solved while LISTEN captures.
    if (engine.jobState.load() == lt::Engine::jobListening)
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

void lt::Assistant::openMixFile(const juce::File& file)
{
    int listening = lt::Engine::jobListening;
    engine.jobState.compare_exchange_strong(listening, lt::Engine::jobIdle);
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
    }
    storePlanValues(); // later hand changes are measured against this plan
    ++changeGen;
}
