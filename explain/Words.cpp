// The region names and the ring's notch advice that the problems, the
// diagnosis, the guide and the pages share.

#include "explain/Words.h"

#include "analysis/Standards.h"

#include <algorithm>
#include <cmath>

namespace lt
{

juce::String regionName(int region)
{
    static constexpr const char* words[6] = { "the sub", "the bass", "the low mids", "the mids", "the presence range",
                                              "the air" };
    return words[region < 0 ? 0 : region > 5 ? 5 : region];
}

juce::String regionWords(int region, bool leading)
{
    const int r = region < 0 ? 0 : region > 5 ? 5 : region;
    const juce::String w = regionName(r) + ", " + hzRangeText(kRegionEdges[r][0], kRegionEdges[r][1]);
    return leading ? "T" + w.substring(1) : w;
}

float ringNotchDb(float excess)
{
    // Level with its surroundings: the height as printed, never deeper than
    // one notch should go.
    const float height = std::isfinite(excess) ? std::round(excess * 10.0f) / 10.0f : 0.0f;
    return std::clamp(height, 0.0f, kRingNotchMostDb);
}

juce::String ringNotchAdvice(float excess)
{
    const float depth = ringNotchDb(excess);
    const float height = std::isfinite(excess) ? std::round(excess * 10.0f) / 10.0f : 0.0f;
    return "a narrow cut of up to " + juce::String(depth, 1) + " dB "
           + (height > depth ? "(it stands " + juce::String(height, 1)
                                   + " dB over its surroundings, more than one notch should take)"
                             : juce::String("takes it level with its surroundings"))
           + "; listen while you cut and stop where it no longer sticks out (often 3-6 dB)";
}

} // namespace lt
