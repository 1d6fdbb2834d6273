#pragma once
// The long mix the problem and guide benchmarks measure: an insight whose
// every measure wanders around the genre's range second by second, with
// stretches far out so that every kind of problem has runs to find, and an
// analysis cut into 8 s cells.

#include "support/ProblemFixtures.h"

#include <cstdint>
#include <random>

namespace lt::bench
{

inline constexpr int kWanderGenre = 1;
inline constexpr int kTwelveMinutes = 720;

// push: how far out every third 20 s stretch lies; the genre-level metrics
// move by three quarters of it.
inline lt::Insight wanderingInsight(int seconds, unsigned seed, float push)
{
    lt::Insight in = lt::test::plainInsight(seconds, kWanderGenre);
    std::mt19937 rng(seed);
    std::normal_distribution<float> n(0.0f, 1.0f);
    for (int t = 0; t < seconds; ++t)
    {
        auto& s = in.seconds[static_cast<size_t>(t)];
        const bool out = (t / 20) % 3 == 1;
        const float p = out ? push : 0.0f;
        s.cellClass = static_cast<std::uint8_t>(t % 64 < 8 ? 1 : 2);
        s.cellLoudness = -9.0f + n(rng);
        s.mud += p + n(rng);
        s.presence += p + n(rng);
        s.bassBoom += p + n(rng);
        s.kickOverBass -= p + n(rng);
        s.leadOverRest -= p + n(rng);
        s.peakOverLevel -= p + n(rng);
        for (auto& part : s.bandLevels)
            for (float& b : part)
                b += 3.0f * n(rng);
        for (float& b : s.bandPeak)
            b += n(rng) + (out ? 2.0f : 0.0f);
        for (float& c : s.centreShare)
            c = out ? -0.3f + 0.1f * n(rng) : 0.8f;
    }
    for (int k = 0; k < lt::kInsightStdRows; ++k)
        in.metric[k] += push * 0.75f;
    return in;
}

// A plain analysis of the given length in 8 s cells, one in eight of them quiet.
inline lt::Analysis cellAnalysis(int seconds)
{
    lt::Analysis a = lt::test::plainAnalysis(static_cast<float>(seconds));
    a.cellSeconds = 8.0f;
    a.cellCount = seconds / 8;
    for (int i = 0; i < a.cellCount; ++i)
        a.cellClass[i] = static_cast<std::uint8_t>(i % 8 == 0 ? 1 : 2);
    return a;
}

} // namespace lt::bench
