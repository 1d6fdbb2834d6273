#pragma once
// A deterministic synthetic electronic mix for solver tests and benchmarks:
// a four-to-the-floor kick, a bass line with one booming note, a harsh held
// band around 3 kHz, a wide pad, and some bass in the side channel.

#include "analysis/Capture.h"

namespace lt::test
{

struct MixOptions
{
    double seconds = 60.0;
    double sampleRate = 48000.0;
    float bpm = 124.0f;
    float gainDb = -6.0f;       // overall level of the mix
    bool boomingNote = true;    // one note of the bass line much louder
    bool harshBand = true;      // a held narrow band at 3.15 kHz
    bool sideBass = true;       // a low tone in the side channel
    unsigned seed = 1234;
};

Capture syntheticMix(const MixOptions& options = {});

} // namespace lt::test
