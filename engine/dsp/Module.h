#pragma once
// The processing-module interface shared by the live chain and the offline renderer.

#include <atomic>

namespace lt::dsp
{

class Module
{
public:
    virtual ~Module() = default;

    // Stores the rate, derives coefficients, sizes buffers, then calls reset().
    virtual void prepare(double sampleRate, int maxBlock) = 0;
    // Clears filter and envelope state; the current parameters become the start point.
    virtual void reset() = 0;
    // Delay that process() adds, in samples at the prepared rate.
    virtual int latency() const { return 0; }
    // The delay the chain reports for this module whatever the rate, up to
    // kFixedLatencyRate: never below latency(). A host may read the chain's
    // latency before it prepares the plug-in for a new rate, so what it reads
    // must not depend on the rate; the chain pads each module up to this.
    virtual int fixedLatency() const { return latency(); }
    static constexpr double kFixedLatencyRate = 192000.0;
    // Processes n samples of both channels in place; never allocates or locks.
    virtual void process(float* left, float* right, int n) = 0;

    // Headline meter of the module, read by the user interface.
    std::atomic<float> meter { 0.0f };
};

} // namespace lt::dsp
