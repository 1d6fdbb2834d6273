// The measure of how far an exported master lies from the verified one
// (lt_masterdiff): where the master is found in the export, the worst
// sample and the worst second's margin outside the first and last second.
// Expected figures come from the fixtures' construction: a second scaled by
// 1 + e differs from the master by e times the master, a margin of
// -20 log10(e) dB whatever the signal, and a sine's peak is known.

#include "tools/MasterDistance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>

namespace
{
using lt::tools::StereoAudio;

constexpr double kRate = 8000.0;
constexpr int kSecond = 8000;

// 500 Hz at 8 kHz: 16 samples a cycle, whole cycles in every second, and
// sample 4 of each cycle on the peak. Left 0.5, right 0.25.
StereoAudio sine(double seconds)
{
    StereoAudio a;
    const auto n = static_cast<size_t>(seconds * kRate);
    for (size_t i = 0; i < n; ++i)
    {
        const double s = std::sin(2.0 * 3.141592653589793 * 500.0 * static_cast<double>(i) / kRate);
        a.left.push_back(static_cast<float>(0.5 * s));
        a.right.push_back(static_cast<float>(0.25 * s));
    }
    return a;
}

// Deterministic noise (no period a sine's alignment could slip by).
StereoAudio noise(double seconds, unsigned seed = 7)
{
    StereoAudio a;
    std::uint32_t x = seed;
    const auto next = [&x] {
        x = x * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<double>(x >> 8) / 16777216.0 - 0.5) * 0.6f;
    };
    const auto n = static_cast<size_t>(seconds * kRate);
    for (size_t i = 0; i < n; ++i)
    {
        a.left.push_back(next());
        a.right.push_back(next());
    }
    return a;
}

StereoAudio slice(const StereoAudio& a, std::int64_t from, std::int64_t n)
{
    StereoAudio s;
    for (std::int64_t i = from; i < from + n; ++i)
    {
        const bool in = i >= 0 && i < a.size();
        s.left.push_back(in ? a.left[static_cast<size_t>(i)] : 0.0f);
        s.right.push_back(in ? a.right[static_cast<size_t>(i)] : 0.0f);
    }
    return s;
}

void scale(StereoAudio& a, std::int64_t from, std::int64_t to, float g)
{
    for (std::int64_t i = from; i < to; ++i)
    {
        a.left[static_cast<size_t>(i)] *= g;
        a.right[static_cast<size_t>(i)] *= g;
    }
}

void add(StereoAudio& a, std::int64_t at, float v)
{
    a.left[static_cast<size_t>(at)] += v;
}
} // namespace

TEST(MasterDistance, MeasuresOutsideTheFirstAndLastSecondOverTheSecondsThatSound)
{
    struct Case
    {
        const char* name;
        // Makes the export and the master; at: where the master starts in the export.
        std::function<void(StereoAudio& exported, StereoAudio& master, std::int64_t& at)> make;
        double sample;  // worst sample, dBFS (-240: the same bits)
        double sampleAt; // its second (whole part), -1: not checked
        double margin;  // worst second's margin, dB (300: none below the floor)
        double marginAt;
        int seconds;    // seconds judged
        bool within;
    };
    const Case cases[] = {
        { "the same bits",
          [](StereoAudio& e, StereoAudio& m, std::int64_t&) { m = sine(10.0); e = m; },
          -240.0, -1.0, 300.0, 0.0, 8, true },
        // 1 % more in second 3: the margin is 40 dB and the worst sample 1 % of the left peak.
        { "one second 1 % louder",
          [](StereoAudio& e, StereoAudio& m, std::int64_t&) {
              m = sine(10.0);
              e = m;
              scale(e, 3 * kSecond, 4 * kSecond, 1.01f);
          },
          20.0 * std::log10(0.005), 3.0, 40.0, 3.0, 8, false },
        // Anything in the first and the last second (a host's fades) is left out.
        { "differences in the first and last second",
          [](StereoAudio& e, StereoAudio& m, std::int64_t&) {
              m = sine(10.0);
              e = m;
              add(e, kSecond / 2, 0.5f);
              add(e, 9 * kSecond + kSecond / 2, 0.5f);
              scale(e, 0, 64, 0.0f);
          },
          -240.0, -1.0, 300.0, 0.0, 8, true },
        // A second under -60 dBFS RMS is not judged (its difference is as
        // loud as itself), but its samples count: -66 dBFS.
        { "a quiet second",
          [](StereoAudio& e, StereoAudio& m, std::int64_t&) {
              m = sine(10.0);
              scale(m, 5 * kSecond, 6 * kSecond, 0.001f);
              e = m;
              scale(e, 5 * kSecond, 6 * kSecond, 2.0f);
          },
          20.0 * std::log10(0.0005), 5.0, 300.0, 0.0, 7, true },
        // A LISTEN master: six seconds heard from 1.543 s; the whole seconds
        // it covers outside the export's first second are 2 to 6.
        { "a master heard from the middle",
          [](StereoAudio& e, StereoAudio& m, std::int64_t& at) {
              e = sine(10.0);
              at = 12345;
              m = slice(e, at, 6 * kSecond);
          },
          -240.0, -1.0, 300.0, 0.0, 5, true },
        // Nothing beyond the export's first second to compare: not within.
        { "a master inside the first second",
          [](StereoAudio& e, StereoAudio& m, std::int64_t&) {
              e = sine(10.0);
              m = slice(e, 0, kSecond / 2);
          },
          -240.0, -1.0, 300.0, 0.0, 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StereoAudio e, m;
        std::int64_t at = 0;
        c.make(e, m, at);
        const auto d = lt::tools::measureDistance(e, m, at, kRate);
        EXPECT_NEAR(d.sample, c.sample, 0.01);
        if (c.sampleAt >= 0.0)
        {
            EXPECT_EQ(std::floor(d.sampleAt), c.sampleAt);
        }
        if (c.margin < 300.0)
        {
            EXPECT_NEAR(d.margin, c.margin, 0.01);
            EXPECT_EQ(d.marginAt, c.marginAt);
        }
        else
        {
            EXPECT_GT(d.margin, 200.0);
        }
        EXPECT_EQ(d.seconds, c.seconds);
        EXPECT_EQ(d.withinBound(), c.within);
    }
}

// The master is found where it lies in the export, early or late against
// where it should be, even when the export differs from it a little.
TEST(MasterDistance, FindsTheMasterInTheExport)
{
    const StereoAudio song = noise(10.0);
    struct Case
    {
        const char* name;
        StereoAudio exported, master;
        std::int64_t expected, radius, found;
    };
    StereoAudio late = slice(song, -300, song.size() + 300); // the export 300 samples late
    StereoAudio early = slice(song, 1208, song.size() - 1208);  // the export a latency early
    StereoAudio noisy = late;
    for (size_t i = 0; i < noisy.left.size(); i += 3)
        noisy.left[i] += (i % 2 == 0 ? 1e-3f : -1e-3f);
    Case cases[] = {
        { "300 samples late", late, song, 0, 1000, 300 },
        { "a latency early", early, song, 0, 2000, -1208 },
        { "heard from the middle", song, slice(song, 12345, 6 * kSecond), 12000, 1000, 12345 },
        { "with a -60 dBFS difference", noisy, song, 0, 1000, 300 },
        { "where it should be", song, song, 0, 1000, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lt::tools::findMaster(c.exported, c.master, c.expected, c.radius, kSecond), c.found);
    }
}
