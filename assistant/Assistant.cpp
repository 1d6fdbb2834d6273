// The assistant's life cycle and its tick: the timer's stages in order.

#include "assistant/Assistant.h"

#include "text/Quantities.h"

#include <cmath>

namespace
{
constexpr const char* kFirstRunAsk =
    "Choose a genre and a style, then drop the exported mix on the screen or press LISTEN and play the track.";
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
    notes.push_back({ -1, firstRunNote(), false });

    refreshSculptorCurve(true);

    workerThread.startThread();
}

juce::String firstRunNoteOf(const bool on[lt::kNumModules], juce::uint64 order, float limiterGain)
{
    // The chain in force, in the order it plays.
    juce::StringArray names;
    bool limiter = false;
    for (int k = 0; k < lt::kNumModules; ++k)
    {
        const int m = static_cast<int>((order >> (4 * k)) & 0xFu);
        if (m >= lt::kNumModules || !on[m])
            continue;
        limiter = limiter || m == 7;
        names.add(m == 7 ? "LIMITER (GAIN " + lt::signedDbText(limiterGain) + ")" : juce::String(lt::kModName[m]));
    }
    const juce::String ask(kFirstRunAsk);
    if (names.size() == 1 && limiter && std::abs(limiterGain) < 0.05f)
        return ask + " Until then only the limiter is on, holding peaks under the ceiling.";
    if (names.isEmpty())
        return ask + " Until then every module is off (set by you or your DAW): the track plays through unchanged.";
    const juce::String list = names.size() == 1 ? names[0]
                                                : names.joinIntoString(", ", 0, names.size() - 1) + " and "
                                                      + names[names.size() - 1];
    return ask + " Until then Lumentrace changes nothing; on now, as set by you or your DAW: " + list + ".";
}

juce::String Assistant::firstRunNote() const
{
    bool on[lt::kNumModules] = {};
    for (int m = 0; m < lt::kNumModules; ++m)
        on[m] = onRaw[m] != nullptr && onRaw[m]->load() > 0.5f;
    const auto* gain = paramHost.rawValue("li_gain");
    return firstRunNoteOf(on, engine.pendingOrder.load(std::memory_order_acquire),
                          gain != nullptr ? gain->load() : 0.0f);
}

void Assistant::followFirstRunNote()
{
    // Before any mix is measured, the note that opens the list says what
    // plays now: a host may restore its own values after the first tick.
    if (analysisValid.load())
        return;
    const lt::ResultsLock::ScopedLockType sl(resultsLock);
    if (notes.size() != 1 || notes.front().mod != -1 || !notes.front().text.startsWith(kFirstRunAsk))
        return;
    const juce::String now = firstRunNote();
    if (notes.front().text != now)
        notes.front().text = now;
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
    // An offline render: before its first block this tick may put in place
    // what is on its way (the render waits for it); while it runs nothing
    // changes the chain, and what comes waits for its end.
    const int phase = engine.renderPhase.load(std::memory_order_acquire);
    int starting = lt::Engine::renderStarting;
    const bool claimed = phase == starting
                         && engine.renderPhase.compare_exchange_strong(starting, lt::Engine::renderApplying,
                                                                       std::memory_order_acq_rel);
    const bool hold = phase == lt::Engine::renderRunning || (phase == lt::Engine::renderStarting && !claimed);
    const int changesBefore = changeGen.load();
    const auto ended = engine.renderEnded.load(std::memory_order_acquire);
    const bool renderEnded = ended != renderEndsSeen;
    renderEndsSeen = ended;

    runDelayedReset(now);
    if (!hold)
        refreshSculptorCurve(false);
    refreshProblems(false);
    if (!hold && genreDirty.exchange(false, std::memory_order_acq_rel))
        followNewMix();
    if (!hold)
        guideAndSelfCheck();
    followFirstRunNote();
    updatePhaseKernel();
    measureSnapshotLoudness();
    matchSnapshotLevels();
    reportLatency();
    if (!hold)
        followTargetKnob(now);
    resolveAfterAmount(now);
    solveAfterListenEnds();
    checkHandSet(now);
    handOverListen();
    postReadNote();
    rememberRecentMix();
    // The master's problems are found again in the same tick, so no page
    // shows the new master beside the report of the one before.
    if (!hold)
        take(verifyDone, [this] {
            adoptVerification();
            refreshProblems(false);
        });
    if (!hold)
        take(presetFitDone, [this] { takePresetFit(); });
    followSelfChange();
    reverifyWhenStill(now);
    if (!hold)
    {
        take(solveDone, [this, now] { applyPlanResult(now); });
        take(gainDone, [this, now] { applyGainResult(now); });
    }
    settleBusyState();

    // A render that began without the word, its wait at its cap, after a
    // result was put in place for it, plays that result as it stood: what
    // was still to come (a check at least) was not in it.
    if (phase == lt::Engine::renderRunning && appliedForRender)
    {
        appliedForRender = false;
        renderPlaysUnchecked = true;
    }
    if (hold && !heldForRender && chainWillChange())
    {
        heldForRender = true;
        postRenderNote(renderPlaysUnchecked
                           ? juce::String("The offline render waited 30 seconds for the new master, the longest it "
                                          "waits, and plays it as far as it had come, not yet checked: the rest "
                                          "follows when the render ends.")
                           : juce::String("A new master came while your DAW rendered offline: it waits for the "
                                          "render to end, so this render plays the master as it was."));
    }
    else if (renderEnded && heldForRender && phase == lt::Engine::renderNone)
    {
        heldForRender = false;
        postRenderNote("The offline render has ended and the new master is in place now: render again to have it.");
    }
    if (phase == lt::Engine::renderNone)
        renderPlaysUnchecked = false;
    if (claimed)
    {
        // What was put in place for a render before counts for that render only.
        if (const auto count = engine.renderCount.load(std::memory_order_acquire); count != renderClaimed)
        {
            renderClaimed = count;
            appliedForRender = false;
            renderPlaysUnchecked = false;
        }
        appliedForRender = appliedForRender || changeGen.load() != changesBefore;
        if (!chainWillChange())
        {
            if (appliedForRender)
                postRenderNote("The offline render waited for the new master and plays it from its first sample.");
            appliedForRender = false;
            heldForRender = false;
            engine.renderGo.store(engine.renderCount.load(std::memory_order_acquire), std::memory_order_release);
        }
        engine.renderPhase.store(lt::Engine::renderStarting, std::memory_order_release);
    }
}

bool Assistant::chainWillChange() const
{
    const int job = engine.jobState.load(std::memory_order_acquire);
    if (!workerIdle() || (job != lt::Engine::jobIdle && job != lt::Engine::jobListening))
        return true;
    if (solveDone.load() || gainDone.load() || verifyDone.load() || presetFitDone.load() || reqVerify.load()
        || genreDirty.load() || presetFitting.load())
        return true;
    if (guidePending || amountStamp != 0 || tgtLufsChangedAt != 0)
        return true;
    // A chain other than the one verified: its check (and trim) follows.
    if (verifyShownValid && haveCapture.load() && chainHash() != verifiedHash)
        return true;
    // A target moved that the timer has not seen yet.
    if (auto* raw = paramHost.rawValue("tgt_lufs"))
    {
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        if (std::abs(raw->load() - tgtLufsSeen) > 0.01f)
            return true;
    }
    return false;
}

void Assistant::postRenderNote(const juce::String& sentence)
{
    {
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        lt::replaceGeneralNote(notes, renderNote, sentence);
    }
    ++changeGen;
}

void Assistant::updatePhaseKernel()
{
    lt::AllP cur;
    readParams(cur);
    engine.updatePhaseKernel(cur.eq);
}

} // namespace lt
