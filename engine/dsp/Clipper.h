#pragma once
// Oversampled clipper (4x, 2x above 50 kHz) with a drive in front and a soft
// knee below the ceiling. It publishes its clip depth every 10 ms into a ring,
// the call's largest depth as its meter, and counters of the samples it touched.

#include "engine/dsp/Filters.h"
#include "engine/dsp/Meters.h"
#include "engine/dsp/Module.h"
#include "engine/dsp/Oversampler.h"
#include "params/Params.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace lt::dsp
{

class Clipper : public Module
{
public:
    Clipper();
    ~Clipper() override;

    void prepare(double sampleRate, int maxBlock) override;
    void reset() override;
    int latency() const override { return latencySamples; }
    int fixedLatency() const override { return std::max(latencySamples, Oversampler::largestLatency()); }
    void process(float* left, float* right, int n) override;

    MeterRing depthRing;      // largest clip depth (dB) of each 10 ms tick
    double clipHits = 0.0;    // oversampled channel samples above the knee start
    double clipSamples = 0.0; // oversampled channel samples processed

    ClP params;
    Oversampler oversampler;

    Smoothed ceiling, softness, drive;
    double sampleRate = 48000.0;
    int latencySamples = 0;
    int factor = 4;
    int blockMax = 16;
    int tickCount = 0;
    float tickDepth = 0.0f;
};

} // namespace lt::dsp
