#pragma once
// Drives a LumentraceProcessor the way a host does: a play head under the
// test's control, host blocks of a chosen length and signals by sample index.

#include "plugin/PluginProcessor.h"
#include "support/ProcessorHarness.h"

#include <functional>
#include <memory>

namespace lt::test
{

// A play head whose position the test sets; hasPosition false reports none.
class FakeHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override;

    bool hasPosition = true;
    bool hasTime = true;
    bool playing = true;
    juce::int64 time = 0;
    double bpm = 124.0;
};

// A stereo signal by absolute sample index.
using Signal = std::function<void(juce::int64 index, float& left, float& right)>;

// Deterministic noise in [-amplitude, amplitude] (both channels differ).
Signal noise(float amplitude, unsigned seed = 1);
Signal silence();

struct Rig
{
    explicit Rig(double rate = 48000.0, int block = 512, bool prepare = true);

    // Sets a host parameter to a value in its own unit.
    void set(const char* id, float value);
    // Switches every module off.
    void allModulesOff();
    // Plays n samples of s in host blocks; the head advances while playing.
    // Each block's output is appended to outL/outR when given. Stops early
    // (returning the samples played) when until() turns true after a block.
    // Allocations made inside processBlock are added to *allocations when given.
    juce::int64 play(juce::int64 n, const Signal& s, std::vector<float>* outL = nullptr,
                     std::vector<float>* outR = nullptr, const std::function<bool()>& until = {},
                     std::size_t* allocations = nullptr);

    std::unique_ptr<LumentraceProcessor> proc;
    FakeHead head;
    double rate;
    int block;
    juce::int64 index = 0; // next sample index of the signal
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

} // namespace lt::test
