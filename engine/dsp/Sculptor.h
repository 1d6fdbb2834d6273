#pragma once

#include "engine/dsp/Module.h"
#include "params/Params.h"

namespace lt::dsp
{

// Pass-through for now: the real Sculptor replaces this class; latency 0.
class Sculptor : public Module
{
public:
    void prepare(double sampleRate, int) override
    {
        rate = sampleRate;
        reset();
    }
    void reset() override {}
    void process(float*, float*, int) override {}

    // Hands a new target block in from another thread.
    void setCurve(const ScCurve& c) { curve = c; }

    // Copies the listen signal of the last call over the output.
    void copyListen(float*, float*, int) noexcept {}

    ScP params;
    ScCurve curve;
    int listenMode = 0;
    double rate = 48000.0;
};

} // namespace lt::dsp
