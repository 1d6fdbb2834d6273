#include "support/ProcessorHarness.h"

#include <random>

namespace lt::test
{

void ensureJuce()
{
    // Initialised once and never shut down: a shutdown from a static destructor
    // runs after the framework's own function-local statics are gone and crashes
    // the test binary at exit.
    static const bool initialised = []
    {
        juce::initialiseJuce_GUI();
        return true;
    }();
    (void)initialised;
}

std::unique_ptr<LumentraceProcessor> makeProcessor()
{
    ensureJuce();
    return std::make_unique<LumentraceProcessor>();
}

void setParam(LumentraceProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter(id);
    jassert(param != nullptr);
    param->setValueNotifyingHost(param->convertTo0to1(value));
}

Stereo runBlocks(LumentraceProcessor& p, const Stereo& in, int blockSize)
{
    Stereo out { in.l, in.r };
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    const int total = static_cast<int>(in.l.size());
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min(blockSize, total - start);
        buffer.setSize(2, n, false, false, true);
        buffer.copyFrom(0, 0, in.l.data() + start, n);
        buffer.copyFrom(1, 0, in.r.data() + start, n);
        p.processBlock(buffer, midi);
        std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + n, out.l.data() + start);
        std::copy(buffer.getReadPointer(1), buffer.getReadPointer(1) + n, out.r.data() + start);
    }
    return out;
}

Stereo noise(int samples, float amp, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-amp, amp);
    Stereo s;
    s.l.resize(static_cast<size_t>(samples));
    s.r.resize(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
    {
        s.l[static_cast<size_t>(i)] = d(rng);
        s.r[static_cast<size_t>(i)] = d(rng);
    }
    return s;
}

} // namespace lt::test
