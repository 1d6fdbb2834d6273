#pragma once
// Drives a LumentraceProcessor the way a host does, for engine tests.

#include "plugin/PluginProcessor.h"

#include <memory>
#include <vector>

namespace lt::test
{

// Initialises the framework's message manager for the test binary.
void ensureJuce();

std::unique_ptr<LumentraceProcessor> makeProcessor();

// Sets a parameter (in its own unit) through the host, as automation does.
void setParam(LumentraceProcessor& p, const char* id, float value);

// Runs the signal through in host blocks of blockSize; returns the output.
struct Stereo
{
    std::vector<float> l, r;
};
Stereo runBlocks(LumentraceProcessor& p, const Stereo& in, int blockSize);

// Deterministic white noise in -amp..amp.
Stereo noise(int samples, float amp = 0.5f, unsigned seed = 1);

} // namespace lt::test
