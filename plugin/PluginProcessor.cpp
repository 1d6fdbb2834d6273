#include "plugin/PluginProcessor.h"
#include "params/Switch.h"

#include "state/HostState.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace
{
constexpr const char* kFirstRunNote =
    "Choose a genre and a style, then drop the exported mix on the screen or press LISTEN and play the "
    "track. Until then only the limiter is on, holding peaks under the ceiling.";
} // namespace

//==============================================================================
LumentraceProcessor::LumentraceProcessor()
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      Thread("Lumentrace listen"),
      apvts(*this, nullptr, "PARAMS", lt::makeLayout())
{
    // Bindings of every host parameter's raw value to its field of `live`.
    if (!bindParams(apvts, engine.live, engine.bindings))
        engine.bindings.clear();

    for (int m = 0; m < lt::kNumModules; ++m)
        onRaw[m] = apvts.getRawParameterValue(lt::VisitIds::onIds[m]);

    // The genre standard is the loudness target; -8.5 LUFS until a genre is measured.
    target = 8;
    if (auto* p = apvts.getParameter("tgt_lufs"))
        setParamNormalised(*p, p->convertTo0to1(-8.5f));
    if (auto* raw = apvts.getRawParameterValue("tgt_lufs"))
        tgtLufsSeen = raw->load();

    headline = "Lumentrace";
    notes.push_back({ -1, kFirstRunNote, false });

    refreshSculptorCurve(true);

    startThread();
    startTimer(66);
}

LumentraceProcessor::~LumentraceProcessor()
{
    stopTimer();
    signalThreadShouldExit();
    workerExit.store(true);
    solveCancel.store(true);
    cancel.store(true);
    wakeEvent.signal();
    stopThread(30000);
}

bool LumentraceProcessor::bindParams(juce::AudioProcessorValueTreeState& tree, lt::AllP& target, std::vector<Field>& out)
{
    out.clear();
    out.reserve(lt::kNumParams);
    int visited = 0;
    lt::visitParams(target,
                    [&](const char* id, auto& field)
                    {
                        ++visited;
                        auto* raw = tree.getRawParameterValue(id);
                        if (raw == nullptr)
                            return;
                        Field f;
                        f.raw = raw;
                        using T = std::remove_reference_t<decltype(field)>;
                        if constexpr (std::is_same_v<T, float>)
                            f.f = &field;
                        else if constexpr (std::is_same_v<T, int>)
                            f.i = &field;
                        else
                            f.b = &field;
                        out.push_back(f);
                    });
    // readParams reads the list by position: it must hold every visited parameter, in order.
    return visited == lt::kNumParams && static_cast<int>(out.size()) == lt::kNumParams;
}

bool LumentraceProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

//==============================================================================
void LumentraceProcessor::prepareToPlay(double newRate, int)
{
    // The host calls this on its own thread while the timer may be building a
    // linear-phase kernel or reporting the latency on the message thread.
    const juce::ScopedLock prepared(engine.prepareLock);
    lt::AllP current;
    readParams(current);
    engine.prepare(newRate, current);
    setLatencySamples(engine.reportedLatency.load());
}

//==============================================================================
void LumentraceProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processHostBlock(buffer, false);
}

void LumentraceProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processHostBlock(buffer, true);
}

void LumentraceProcessor::processHostBlock(juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    lt::Engine::Transport transport;
    if (auto* head = getPlayHead())
    {
        if (const auto pos = head->getPosition())
        {
            transport.hasPosition = true;
            transport.playing = pos->getIsPlaying();
            if (const auto bpm = pos->getBpm())
            {
                transport.hasBpm = true;
                transport.bpm = *bpm;
            }
            if (const auto t = pos->getTimeInSamples())
            {
                transport.hasTime = true;
                transport.timeInSamples = *t;
            }
        }
    }
    engine.processBlock(buffer, bypassed, isNonRealtime(), transport);
}


void LumentraceProcessor::setParamNormalised(juce::RangedAudioParameter& p, float t)
{
    if (std::abs(p.getValue() - t) < 1e-7f)
        return;
    p.beginChangeGesture();
    p.setValueNotifyingHost(t);
    p.endChangeGesture();
}

void LumentraceProcessor::setOn(int module, bool on)
{
    if (module < 0 || module >= lt::kNumModules)
        return;
    if (auto* p = apvts.getParameter(lt::VisitIds::onIds[module]))
        setParamNormalised(*p, p->convertTo0to1(on ? 1.0f : 0.0f));
}

void LumentraceProcessor::readParams(lt::AllP& out) const
{
    float raw[lt::kNumParams];
    const bool positional = static_cast<int>(engine.bindings.size()) == lt::kNumParams;
    if (positional)
        for (int k = 0; k < lt::kNumParams; ++k)
            raw[k] = engine.bindings[static_cast<size_t>(k)].raw->load(std::memory_order_acquire);

    lt::ScCurve curve;
    {
        const juce::SpinLock::ScopedLockType lock(scCurveLock);
        curve = scCurve;
    }

    int k = 0;
    lt::visitParams(out,
                    [&](const char* id, auto& field)
                    {
                        float v = 0.0f;
                        if (positional)
                            v = raw[k];
                        else if (auto* r = apvts.getRawParameterValue(id))
                            v = r->load(std::memory_order_acquire);
                        else
                            v = lt::fieldToFloat(field);
                        lt::floatToField(v, field);
                        ++k;
                    });
    out.scCurve = curve;
}

void LumentraceProcessor::writeParams(const lt::AllP& p)
{
    lt::AllP copy = p;
    lt::visitParams(copy,
                    [this](const char* id, auto& field)
                    {
                        auto* param = apvts.getParameter(id);
                        if (param == nullptr)
                            return;
                        setParamNormalised(*param, param->convertTo0to1(lt::fieldToFloat(field)));
                    });
}


// The assistant's heartbeat: the same stages in the same order on every tick.
// Worker results reach the host parameters, the chain and the reported
// latency from here only.
void LumentraceProcessor::timerCallback()
{
    // While the host prepares the chain, the latency and the Eq kernels are
    // its own; the next tick comes back to them.
    const juce::ScopedTryLock prepared(engine.prepareLock);
    if (!prepared.isLocked())
        return;

    // A host that wrote an in-between value to a switch hears the 0 or 1 it acts on.
    lt::settleSwitchesForHost(getParameters());

    const juce::uint32 now = clockMs();
    // After a stage takes a worker result, the worker is woken: it may hold a
    // verification back until the result is taken.
    const auto took = [this](std::atomic<bool>& flag)
    {
        if (!flag.exchange(false, std::memory_order_acq_rel))
            return false;
        wakeWorker();
        return true;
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
    checkHandSet(now);
    handOverListen();
    if (took(verifyDone))
        adoptVerification();
    if (took(presetFitDone))
        takePresetFit();
    reverifyWhenStill(now);
    if (took(solveDone))
        applyPlanResult(now);
    if (took(gainDone))
        applyGainResult(now);
    settleBusyState();
}

void LumentraceProcessor::updatePhaseKernel()
{
    lt::AllP cur;
    readParams(cur);
    engine.updatePhaseKernel(cur.eq);
}


//==============================================================================
void LumentraceProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    lt::writeHostState(*this, destData);
}

void LumentraceProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    lt::readHostState(*this, data, sizeInBytes);
}
