#pragma once
// Audio to analyse: a decoded file or a LISTEN capture.

#include <vector>

namespace lt
{

struct Capture
{
    std::vector<float> left;
    std::vector<float> right;
    double sampleRate = 48000.0;
    float tempo = 120.0f;
    bool lossy = false;
    bool whole = false;
    bool levelTrusted = true;
};

} // namespace lt
