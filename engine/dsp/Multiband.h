#pragma once

#include "engine/dsp/Module.h"
#include "params/Params.h"

namespace lt::dsp
{

// Pass-through for now: the real Multiband replaces this class; latency 0.
class Multiband : public Module
{
public:
    void prepare(double sampleRate, int) override
    {
        rate = sampleRate;
        reset();
    }
    void reset() override {}
    void process(float*, float*, int) override {}

    MbP params;
    double rate = 48000.0;
};

} // namespace lt::dsp
