#pragma once

#include "engine/dsp/Module.h"
#include "params/Params.h"

namespace lt::dsp
{

// Pass-through for now: the real Repair replaces this class; latency 0.
class Repair : public Module
{
public:
    void prepare(double sampleRate, int) override
    {
        rate = sampleRate;
        reset();
    }
    void reset() override {}
    void process(float*, float*, int) override {}

    RpBand bands[6] = { rpDefault(0), rpDefault(1), rpDefault(2), rpDefault(3), rpDefault(4), rpDefault(5) };
    double rate = 48000.0;
};

} // namespace lt::dsp
