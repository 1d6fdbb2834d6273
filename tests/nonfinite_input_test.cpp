// One NaN or infinite sample from the host must not silence the master: the
// chain reads it as silence, the output stays finite and the meters go on
// reading the programme, for every module alone and for all of them on.

#include "support/ProcessorHarness.h"
#include "support/Programme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using lt::test::Stereo;

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 480;

struct Result
{
    Stereo out;
    float inShort = 0, outShort = 0, inIntegrated = 0, outIntegrated = 0, correlation = 0;
};

// Runs the programme through a fresh processor with only the listed module on
// (-1: all nine on).
Result run(const Stereo& in, int module)
{
    auto p = lt::test::makeProcessor();
    for (int m = 0; m < lt::kNumModules; ++m)
        lt::test::setParam(*p, lt::VisitIds::onIds[m], (module < 0 || m == module) ? 1.0f : 0.0f);
    p->setPlayConfigDetails(2, 2, kRate, kBlock);
    p->prepareToPlay(kRate, kBlock);
    Result r;
    r.out = lt::test::runBlocks(*p, in, kBlock);
    r.inShort = p->engine.inLoudness.shortTerm.load();
    r.outShort = p->engine.outLoudness.shortTerm.load();
    r.inIntegrated = p->engine.inLoudness.integrated();
    r.outIntegrated = p->engine.outLoudness.integrated();
    r.correlation = p->engine.correlation.load();
    return r;
}

double rmsDb(const std::vector<float>& x, size_t from)
{
    double s = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        s += static_cast<double>(x[i]) * x[i];
    return 10.0 * std::log10(s / static_cast<double>(x.size() - from) + 1e-30);
}

} // namespace

// Parameter: the module that is on alone, or -1 for all nine on.
class NonFiniteInput : public testing::TestWithParam<int>
{
};

TEST_P(NonFiniteInput, OneBadSampleDoesNotSilenceTheMaster)
{
    const int module = GetParam();
    const auto prog = lt::test::programme(22.0, kRate, 0.25f);
    const Stereo clean { prog.left, prog.right };
    const int badAt = static_cast<int>(1.3 * kRate) + 17;
    const int firstCleanBlock = (badAt / kBlock + 1) * kBlock;
    const size_t lastFive = clean.l.size() - static_cast<size_t>(5 * kRate);

    const float bads[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity() };
    const char* badNames[] = { "NaN", "+Inf", "-Inf" };

    {
        const std::string config = module < 0 ? std::string("all on") : std::string(lt::kModName[module]);
        const Result ref = run(clean, module);
        ASSERT_GT(ref.outShort, -40.0f) << config;

        for (int b = 0; b < 3; ++b)
        {
            const std::string where = config + ", " + badNames[b];
            Stereo in = clean;
            (b == 1 ? in.r : in.l)[static_cast<size_t>(badAt)] = bads[b];
            const Result got = run(in, module);

            int firstBad = -1;
            for (size_t i = static_cast<size_t>(firstCleanBlock); i < got.out.l.size() && firstBad < 0; ++i)
                if (!std::isfinite(got.out.l[i]) || !std::isfinite(got.out.r[i]))
                    firstBad = static_cast<int>(i);
            EXPECT_EQ(firstBad, -1) << where << ": non-finite output from sample " << firstBad;

            // The meters read the programme as they do without the bad sample.
            EXPECT_NEAR(got.inShort, ref.inShort, 0.3) << where;
            EXPECT_NEAR(got.outShort, ref.outShort, 0.3) << where;
            EXPECT_NEAR(got.inIntegrated, ref.inIntegrated, 0.2) << where;
            EXPECT_NEAR(got.outIntegrated, ref.outIntegrated, 0.2) << where;
            EXPECT_TRUE(std::isfinite(got.correlation)) << where;
            EXPECT_NEAR(got.correlation, ref.correlation, 0.02) << where;
            // And the output has its level back.
            EXPECT_NEAR(rmsDb(got.out.l, lastFive), rmsDb(ref.out.l, lastFive), 0.2) << where;
            EXPECT_NEAR(rmsDb(got.out.r, lastFive), rmsDb(ref.out.r, lastFive), 0.2) << where;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachModuleAloneAndAllOn, NonFiniteInput, testing::Range(-1, lt::kNumModules),
                         [](const testing::TestParamInfo<int>& i)
                         { return i.param < 0 ? std::string("AllOn") : std::string(lt::kModName[i.param]); });

// Samples far beyond any real level (a broken plug-in before this one) read
// as silence too, so nothing inside the chain overflows.
TEST(NonFiniteSamples, AbsurdSamplesReadAsSilence)
{
    const auto prog = lt::test::programme(6.0, kRate, 0.25f);
    Stereo in { prog.left, prog.right };
    in.l[30000] = 3.0e38f;
    in.r[30001] = -3.0e38f;
    in.l[60000] = std::numeric_limits<float>::denorm_min();
    const Result got = run(in, -1);
    for (size_t i = 0; i < got.out.l.size(); ++i)
        ASSERT_TRUE(std::isfinite(got.out.l[i]) && std::isfinite(got.out.r[i])) << i;
    EXPECT_GT(got.outShort, -40.0f);
    EXPECT_TRUE(std::isfinite(got.correlation));
}
