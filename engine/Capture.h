#pragma once
// Audio to analyse: a decoded file or a LISTEN capture (the engine records
// captures, the analysis measures them).

#include <vector>

namespace lt
{

// The lowest sample rate a file is read at and a capture measured at (Hz).
inline constexpr double kLowestSampleRate = 8000.0;

struct Capture
{
    std::vector<float> left;
    std::vector<float> right;
    double sampleRate = 48000.0;
    float tempo = 120.0f;
    bool lossy = false;
    bool whole = false;
    bool levelTrusted = true;
    // Where the audio begins in the host's song, in seconds: a LISTEN capture
    // that began mid-song names its times in song time. Below 0: unknown (a
    // file, a host that reports no position).
    double songStart = -1.0;
};

} // namespace lt
