#pragma once
// The plug-in shell: the juce::AudioProcessor hosts know. It owns the
// parameter tree, the audio engine (engine/), the assistant (assistant/) and
// the editor, forwards prepare, the blocks and the host state to them, and
// runs the assistant's 66 ms tick. See plugin/README.md for which part owns
// which member.

#include "assistant/Assistant.h"
#include "engine/Engine.h"
#include "params/ParamHost.h"
#include "params/Params.h"
#include "plugin/HostLog.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

class LumentraceProcessor : public juce::AudioProcessor, public lt::ParamHost, public juce::Timer
{
public:
    using Field = lt::Engine::Field;

    LumentraceProcessor();
    ~LumentraceProcessor() override;

    //==========================================================================
    // juce::AudioProcessor.
    const juce::String getName() const override { return "Lumentrace"; }
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    // The host clears the plug-in's state (between renders, on a stop): the
    // next block starts the chain afresh if a new master waits, and ends an
    // offline render. Any thread; sets a flag only.
    void reset() override { engine.hostReset.store(true, std::memory_order_release); }
    using AudioProcessor::processBlock;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // The host's Bypass: the input delayed by the reported latency (see Engine::processChunk).
    using AudioProcessor::processBlockBypassed;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // Both: hands the block to the engine with the host's transport.
    void processHostBlock(juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;
    // The longest the first block of an offline render waits for the
    // assistant to put in place what it has on its way.
    static constexpr double kRenderWaitMs = 30000.0;
    // The wait in force, read at every step of it: kRenderWaitMs, unless a
    // test ends a wait as if it had reached its cap.
    std::atomic<double> renderWaitMs { kRenderWaitMs };
    // The thread the timer runs on (the message thread), as the audio thread
    // may ask without a lock: known from the first tick, or from construction
    // on that thread.
    std::atomic<juce::Thread::ThreadID> timerThread { nullptr };
    // The host's play head gives the song position of what the plug-in puts
    // out, its reported latency behind what comes in (Ardour: it aligns the
    // play head to the output, measured with Ardour 7.3); otherwise the
    // position of what comes in. The engine is handed the position of its
    // input. Set at construction; a test may set it as such a host would.
    bool playHeadAtOutput = false;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "Lumentrace"; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // The assistant's heartbeat (message thread, every 66 ms): settles the
    // switches for the host, then runs the assistant's tick, unless the host
    // is preparing the chain.
    void timerCallback() override;

    //==========================================================================
    // lt::ParamHost over the parameter tree (message thread; readParams any thread).
    void readParams(lt::AllP& out) const override;
    void writeParams(const lt::AllP& p) override;
    juce::RangedAudioParameter* parameter(juce::StringRef id) const override { return apvts.getParameter(id); }
    std::atomic<float>* rawValue(juce::StringRef id) const override { return apvts.getRawParameterValue(id); }
    int hostLatency() const override { return getLatencySamples(); }
    void setHostLatency(int samples) override { setLatencySamples(samples); }

    // Switches a module on or off through its host parameter.
    void setOn(int module, bool on);

    // Binds every parameter of the tree to its field of target, in visiting
    // order; false (and a list to discard) unless all 129 were bound.
    static bool bindParams(juce::AudioProcessorValueTreeState& tree, lt::AllP& target, std::vector<Field>& out);

    //==========================================================================
    // The owned parts, in construction order.
    juce::AudioProcessorValueTreeState apvts;
    lt::Engine engine;
    lt::Assistant assistant { *this, engine };
    // The debug log of the host's play head and of LISTEN (off unless LT_HOST_LOG is set).
    lt::HostLog hostLog;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LumentraceProcessor)
};
