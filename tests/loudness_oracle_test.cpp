// The analysis' loudness figures against a second implementation (libebur128).

#include "analysis/Analyse.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <future>
#include <vector>

#if LT_HAVE_EBUR128
#include <ebur128.h>

using lt::Capture;
namespace t = lt::test;

namespace
{
struct Reference
{
    double integrated = -100.0, range = 0.0, truePeakDb = -100.0;
};

Reference measureWithLibebur128(const Capture& c)
{
    ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(c.sampleRate),
                                     EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
    std::vector<float> frames(c.left.size() * 2);
    for (size_t i = 0; i < c.left.size(); ++i)
    {
        frames[2 * i] = c.left[i];
        frames[2 * i + 1] = c.right[i];
    }
    ebur128_add_frames_float(st, frames.data(), c.left.size());
    Reference r;
    ebur128_loudness_global(st, &r.integrated);
    ebur128_loudness_range(st, &r.range);
    double tl = 0.0, tr = 0.0;
    ebur128_true_peak(st, 0, &tl);
    ebur128_true_peak(st, 1, &tr);
    r.truePeakDb = 20.0 * std::log10(std::max(std::max(tl, tr), 1e-12));
    ebur128_destroy(&st);
    return r;
}

// A low-passed noise that leans towards the low end, like a mix.
void addWarmNoise(Capture& c, double amplitude, std::uint32_t seed, double t0, double t1)
{
    Capture n = t::silence(c.sampleRate, static_cast<double>(c.left.size()) / c.sampleRate);
    t::addNoise(n, amplitude, seed, false, t0, t1);
    float l = 0.0f, r = 0.0f;
    for (size_t i = 0; i < n.left.size(); ++i)
    {
        l += 0.2f * (n.left[i] - l);
        r += 0.2f * (n.right[i] - r);
        c.left[i] += 2.0f * l;
        c.right[i] += 2.0f * r;
    }
}
} // namespace

TEST(LoudnessOracle, AgreesWithLibebur128)
{
    struct Programme
    {
        const char* name;
        double fs;
        std::function<void(Capture&)> make;
    };
    const Programme programmes[] = {
        { "noise in three sections", 48000.0,
          [](Capture& c) {
              addWarmNoise(c, 0.3, 1, 0.0, 15.0);
              addWarmNoise(c, 0.08, 2, 15.0, 25.0);
              addWarmNoise(c, 0.6, 3, 25.0, 40.0);
          } },
        { "kick, bass and hats with a break", 44100.0,
          [](Capture& c) {
              t::addKicks(c, 126.0, 50.0, 0.7, 1, 0.0, 16.0);
              t::addKicks(c, 126.0, 50.0, 0.7, 1, 24.0, 40.0);
              t::addSine(c, 55.0, 0.2, true, true, 0.0, 40.0);
              t::addNoise(c, 0.05, 4, false, 0.0, 40.0);
              t::addSine(c, 660.0, 0.1, true, false, 16.0, 24.0);
          } },
        { "unequal channels and a quarter-rate tone", 48000.0,
          [](Capture& c) {
              t::addSine(c, 12000.0, 0.7, true, false, 0.0, 40.0, 0.7853981633974483);
              t::addNoise(c, 0.2, 5, false, 10.0, 30.0);
          } },
        { "quiet and loud halves at 96 kHz", 96000.0,
          [](Capture& c) {
              addWarmNoise(c, 0.05, 6, 0.0, 15.0);
              addWarmNoise(c, 0.5, 7, 15.0, 30.0);
              t::addSine(c, 3000.0, 0.2, true, true, 0.0, 30.0);
          } },
    };
    std::vector<std::future<std::pair<lt::Analysis, Reference>>> runs;
    for (const Programme& p : programmes)
        runs.push_back(std::async(std::launch::async, [&p] {
            Capture c = t::silence(p.fs, p.fs > 90000.0 ? 30.0 : 40.0);
            p.make(c);
            return std::pair { lt::analyse(c, false), measureWithLibebur128(c) };
        }));
    for (size_t i = 0; i < runs.size(); ++i)
    {
        const auto [a, ref] = runs[i].get();
        const char* name = programmes[i].name;
        ASSERT_TRUE(a.valid) << name;
        EXPECT_NEAR(a.integrated, ref.integrated, 0.1) << name;
        EXPECT_NEAR(a.loudnessRange, ref.range, 1.0) << name;
        EXPECT_NEAR(a.truePeak, ref.truePeakDb, 0.3) << name;
    }
}
#else
TEST(LoudnessOracle, AgreesWithLibebur128)
{
    GTEST_SKIP() << "libebur128 is not installed";
}
#endif
