#pragma once

#include "engine/dsp/Module.h"
#include "params/Params.h"

namespace lt::dsp
{

// Pass-through for now: the real Limiter replaces this class; latency 0.
class Limiter : public Module
{
public:
    void prepare(double sampleRate, int) override
    {
        rate = sampleRate;
        reset();
    }
    void reset() override {}
    void process(float*, float*, int) override {}

    LiP params;
    bool delta = false; // play what the limiter removes
    std::atomic<float> grNow { 0.0f }; // largest gain reduction of the last tick, dB
    double rate = 48000.0;
};

} // namespace lt::dsp
