#pragma once

#include "engine/dsp/Module.h"
#include "params/Params.h"

#include <juce_core/juce_core.h>

namespace lt::dsp
{

// Pass-through for now: the real Eq (natural and linear phase) replaces this
// class; latency 0 in both paths.
class Eq : public Module
{
public:
    void prepare(double sampleRate, int) override
    {
        rate = sampleRate;
        reset();
    }
    void reset() override {}
    void process(float*, float*, int) override {}
    int latency() const override { return linear ? linearLatency() : 0; }

    // Latency of the linear-phase path at the prepared rate.
    int linearLatency() const { return 0; }
    // Builds the linear-phase kernel for p straight into the active set and
    // clears any pending exchange (used while audio is stopped).
    void buildActiveKernel(const EqP&) {}
    // Builds a kernel for p into the spare set and marks it pending; false
    // while an earlier exchange is still pending or before prepare.
    bool buildSpareKernel(const EqP&) { return true; }

    EqP params;
    bool linear = false;
    double rate = 48000.0;
};

} // namespace lt::dsp
