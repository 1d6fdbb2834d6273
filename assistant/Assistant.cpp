// The assistant's life cycle and its tick: the timer's stages in order.

#include "assistant/Assistant.h"

namespace
{
constexpr const char* kFirstRunNote =
    "Choose a genre and a style, then drop the exported mix on the screen or press LISTEN and play the "
    "track. Until then only the limiter is on, holding peaks under the ceiling.";
} // namespace

namespace lt
{

Assistant::Assistant(lt::ParamHost& host, lt::Engine& eng) : paramHost(host), engine(eng)
{
}

Assistant::~Assistant()
{
    stop();
}

void Assistant::start()
{
    for (int m = 0; m < lt::kNumModules; ++m)
        onRaw[m] = paramHost.rawValue(lt::VisitIds::onIds[m]);

    // The genre standard is the loudness target; -8.5 LUFS until a genre is measured.
    target = 8;
    if (auto* p = paramHost.parameter("tgt_lufs"))
        setParamNormalised(*p, p->convertTo0to1(-8.5f));
    if (auto* raw = paramHost.rawValue("tgt_lufs"))
        tgtLufsSeen = raw->load();

    headline = "Lumentrace";
    notes.push_back({ -1, kFirstRunNote, false });

    refreshSculptorCurve(true);

    workerThread.startThread();
}

void Assistant::stop()
{
    workerThread.signalThreadShouldExit();
    workerExit.store(true);
    solveCancel.store(true);
    cancel.store(true);
    wakeEvent.signal();
    workerThread.stopThread(30000);
}

// The assistant's heartbeat: the same stages in the same order on every tick.
// Worker results reach the host parameters, the chain and the reported
// latency from here only. The caller holds the engine's prepare lock.
void Assistant::tick()
{
    const juce::uint32 now = clockMs();
    // A stage that takes a worker result brings it to the parameters before
    // the worker is woken: the worker holds a gain search and a verification
    // back until then, so neither reads a chain half written.
    const auto take = [this](std::atomic<bool>& flag, auto&& stage)
    {
        if (!flag.load(std::memory_order_acquire))
            return;
        takingResult.store(true);
        if (flag.exchange(false, std::memory_order_acq_rel))
            stage();
        takingResult.store(false);
        wakeWorker();
    };
    runDelayedReset(now);
    refreshSculptorCurve(false);
    refreshProblems(false);
    if (genreDirty.exchange(false, std::memory_order_acq_rel))
        followNewMix();
    guideAndSelfCheck();
    updatePhaseKernel();
    measureSnapshotLoudness();
    matchSnapshotLevels();
    reportLatency();
    followTargetKnob(now);
    resolveAfterAmount(now);
    solveAfterListenEnds();
    checkHandSet(now);
    handOverListen();
    postReadNote();
    rememberRecentMix();
    // The master's problems are found again in the same tick, so no page
    // shows the new master beside the report of the one before.
    take(verifyDone, [this] {
        adoptVerification();
        refreshProblems(false);
    });
    take(presetFitDone, [this] { takePresetFit(); });
    reverifyWhenStill(now);
    take(solveDone, [this, now] { applyPlanResult(now); });
    take(gainDone, [this, now] { applyGainResult(now); });
    settleBusyState();
}

void Assistant::updatePhaseKernel()
{
    lt::AllP cur;
    readParams(cur);
    engine.updatePhaseKernel(cur.eq);
}

} // namespace lt
