#include "plugin/PluginProcessor.h"
#include "params/Switch.h"

#include "state/HostState.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>


//==============================================================================
LumentraceProcessor::LumentraceProcessor()
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, "PARAMS", lt::makeLayout())
{
    // Bindings of every host parameter's raw value to its field of `live`.
    if (!bindParams(apvts, engine.live, engine.bindings))
        engine.bindings.clear();

    // A host may read the latency before it prepares the plug-in (a VST3
    // host after setting up processing, before activating): the chain's
    // latency is the same at every rate, so it is right from here on.
    setLatencySamples(engine.fixedLatency());
    // Ardour, and its headless session tool (luasession, in Ardour's own
    // folder), give the play head of the output.
    playHeadAtOutput = juce::PluginHostType().isArdour()
                       || juce::File(juce::PluginHostType::getHostPath())
                              .getParentDirectory()
                              .getFileName()
                              .startsWithIgnoreCase("ardour");

    if (const auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
        timerThread.store(juce::Thread::getCurrentThreadId());

    assistant.start();
    startTimer(66);
}

LumentraceProcessor::~LumentraceProcessor()
{
    stopTimer();
    assistant.stop();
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
    juce::Optional<juce::AudioPlayHead::PositionInfo> pos;
    if (auto* head = getPlayHead())
    {
        pos = head->getPosition();
        if (pos)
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
                transport.timeInSamples = *t + (playHeadAtOutput ? getLatencySamples() : 0);
            }
        }
    }
    const bool offline = isNonRealtime();
    if (engine.followRender(offline, transport))
    {
        // An offline render begins: nothing plays in real time, so its first
        // block waits until the assistant has put in place what it has on its
        // way (its timer gives the word), and the whole render plays one
        // master. A host that renders on the message thread, where that timer
        // runs, cannot wait for it: the assistant then holds what comes until
        // the render ends.
        if (timerThread.load(std::memory_order_acquire) != juce::Thread::getCurrentThreadId())
        {
            const auto render = engine.renderCount.load(std::memory_order_acquire);
            const double from = juce::Time::getMillisecondCounterHiRes();
            while (engine.renderGo.load(std::memory_order_acquire) != render
                   && juce::Time::getMillisecondCounterHiRes() < from + renderWaitMs.load(std::memory_order_acquire))
                juce::Thread::sleep(1);
        }
        engine.beginRender();
    }
    engine.processBlock(buffer, bypassed, offline, transport);
    if (hostLog.enabled())
        hostLog.blockDone(pos ? &*pos : nullptr, buffer.getNumSamples(), offline, engine.transportJumped,
                          engine.jobState.load(), engine.captureCount.load(), engine.listenStopped.load(),
                          engine.listenStopReason.load());
}


void LumentraceProcessor::setOn(int module, bool on)
{
    if (module < 0 || module >= lt::kNumModules)
        return;
    if (auto* p = apvts.getParameter(lt::VisitIds::onIds[module]))
        lt::setParamNormalised(*p, p->convertTo0to1(on ? 1.0f : 0.0f));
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
        const juce::SpinLock::ScopedLockType lock(assistant.scCurveLock);
        curve = assistant.scCurve;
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
                        lt::setParamNormalised(*param, param->convertTo0to1(lt::fieldToFloat(field)));
                    });
}


void LumentraceProcessor::timerCallback()
{
    // While the host prepares the chain, the latency and the Eq kernels are
    // its own; the next tick comes back to them.
    timerThread.store(juce::Thread::getCurrentThreadId(), std::memory_order_release);
    const juce::ScopedTryLock prepared(engine.prepareLock);
    if (!prepared.isLocked())
        return;

    // A host that wrote an in-between value to a switch, or a value that is
    // not a number, hears the value the parameter acts on.
    lt::settleParametersForHost(getParameters());

    assistant.tick();
    hostLog.tick(*this);
}

//==============================================================================
void LumentraceProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    lt::writeHostState(apvts, assistant, destData);
}

void LumentraceProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    lt::readHostState(apvts, assistant, data, sizeInBytes);
}
