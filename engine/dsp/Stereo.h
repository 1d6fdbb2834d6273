#pragma once

#include "engine/dsp/Module.h"
#include "params/Params.h"

namespace lt::dsp
{

// Pass-through for now: the real Stereo replaces this class; latency 0.
class Stereo : public Module
{
public:
    void prepare(double sampleRate, int) override
    {
        rate = sampleRate;
        reset();
    }
    void reset() override {}
    void process(float*, float*, int) override {}

    StP params;
    double rate = 48000.0;
};

} // namespace lt::dsp
