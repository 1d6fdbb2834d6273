// The host's Bypass: the plug-in keeps its reported latency, passes the input
// delayed by exactly that latency, and crossfades over 15 ms when the host
// switches Bypass on or off.

#include "support/AllocCounter.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{

constexpr double kPi = 3.14159265358979323846;

lt::test::Stereo sine(int n, double hz, double rate, float amplitude)
{
    lt::test::Stereo s;
    s.l.resize(static_cast<size_t>(n));
    s.r.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        s.l[static_cast<size_t>(i)] = static_cast<float>(amplitude * std::sin(2.0 * kPi * hz * i / rate));
        s.r[static_cast<size_t>(i)] = static_cast<float>(amplitude * std::cos(2.0 * kPi * hz * i / rate));
    }
    return s;
}

// Runs the signal in host blocks; bypassed(start) says whether the host's
// Bypass is on for the block that starts at that sample.
lt::test::Stereo run(LumentraceProcessor& p, const lt::test::Stereo& in, int block,
                     const std::function<bool(int)>& bypassed, std::size_t* allocations = nullptr)
{
    lt::test::Stereo out { in.l, in.r };
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    const int total = static_cast<int>(in.l.size());
    for (int start = 0; start < total; start += block)
    {
        const int n = std::min(block, total - start);
        buffer.setSize(2, n, false, false, true);
        buffer.copyFrom(0, 0, in.l.data() + start, n);
        buffer.copyFrom(1, 0, in.r.data() + start, n);
        {
            lt::test::AllocationScope scope;
            if (bypassed(start))
                p.processBlockBypassed(buffer, midi);
            else
                p.processBlock(buffer, midi);
            if (allocations != nullptr)
                *allocations += scope.count();
        }
        std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + n, out.l.data() + start);
        std::copy(buffer.getReadPointer(1), buffer.getReadPointer(1) + n, out.r.data() + start);
    }
    return out;
}

} // namespace

// Bypassed from the start, in natural and in linear phase, with every module
// on and a hot input gain: the output is the input delayed by the reported
// latency, bit for bit, at any block size.
TEST(HostBypass, PassesTheInputDelayedByTheReportedLatency)
{
    for (int phase : { 0, 1 })
        for (int block : { 64, 512, 1000 })
        {
            SCOPED_TRACE(testing::Message() << (phase == 1 ? "linear" : "natural") << " phase, block " << block);
            auto p = lt::test::makeProcessor();
            for (int m = 0; m < 9; ++m)
                p->setOn(m, true);
            lt::test::setParam(*p, "in", 9.0f);
            lt::test::setParam(*p, "eq_phase", static_cast<float>(phase));
            p->prepareToPlay(48000.0, block);
            const int latency = p->getLatencySamples();
            EXPECT_EQ(latency > 4000, phase == 1) << latency;
            const auto in = lt::test::noise(latency + 6000, 0.7f, 4);
            std::size_t allocations = 0;
            const auto out = run(*p, in, block, [](int) { return true; }, &allocations);
            EXPECT_EQ(allocations, 0u);
            for (size_t i = 0; i < in.l.size(); ++i)
            {
                const float eL = i >= static_cast<size_t>(latency) ? in.l[i - static_cast<size_t>(latency)] : 0.0f;
                const float eR = i >= static_cast<size_t>(latency) ? in.r[i - static_cast<size_t>(latency)] : 0.0f;
                ASSERT_EQ(out.l[i], eL) << i;
                ASSERT_EQ(out.r[i], eR) << i;
            }
        }
}

// Toggling Bypass on a sine: the chain plays the sine 6 dB down (input gain
// -6 dB, nothing else on), the bypassed path plays it at full level, both in
// time. The output moves between them in a straight 15 ms ramp, never by a
// step larger than the sine's own slope plus the ramp's share.
TEST(HostBypass, TogglingCrossfadesOver15ms)
{
    const double rate = 48000.0;
    auto p = lt::test::makeProcessor();
    lt::test::setParam(*p, "in", -6.0f);
    p->prepareToPlay(rate, 480);
    const int latency = p->getLatencySamples();
    ASSERT_GT(latency, 0);
    const float a = 0.5f;
    const double hz = 997.0;
    const auto in = sine(48000, hz, rate, a);
    // On from 9600, off from 24000 (blocks of 480).
    const auto out = run(*p, in, 480, [](int start) { return start >= 9600 && start < 24000; });

    const double ramp = 0.015 * rate; // 720 samples
    const double chainGain = std::pow(10.0, -6.0 / 20.0);
    double worst = 0.0, largestStep = 0.0;
    for (int i = latency + 10; i < 48000; ++i)
    {
        // Share of the bypassed path at sample i.
        double share = 0.0;
        if (i >= 9600 && i < 24000)
            share = std::min(1.0, (i - 9600 + 1) / ramp);
        else if (i >= 24000)
            share = std::max(0.0, 1.0 - (i - 24000 + 1) / ramp);
        const double dry = in.l[static_cast<size_t>(i - latency)];
        const double expected = dry * (share + (1.0 - share) * chainGain);
        worst = std::max(worst, std::abs(out.l[static_cast<size_t>(i)] - expected));
        largestStep = std::max(largestStep, static_cast<double>(std::abs(out.l[static_cast<size_t>(i)] - out.l[static_cast<size_t>(i - 1)])));
    }
    EXPECT_LT(worst, 2e-4) << "the output follows the 15 ms ramp between the two aligned paths";
    const double sineSlope = 2.0 * kPi * hz / rate * a;
    const double allowed = sineSlope + a * (1.0 - chainGain) / ramp + 1e-4;
    EXPECT_LE(largestStep, allowed);
    std::printf("bypass toggles: largest step %.5f, allowed %.5f\n", largestStep, allowed);
}

// The input meters keep measuring the input while the host bypasses the plug-in.
TEST(HostBypass, InputMetersKeepMeasuring)
{
    const auto in = sine(48000, 1000.0, 48000.0, 0.5f);
    auto bypassed = lt::test::makeProcessor();
    auto playing = lt::test::makeProcessor();
    for (auto* p : { bypassed.get(), playing.get() })
        p->prepareToPlay(48000.0, 512);
    run(*bypassed, in, 512, [](int) { return true; });
    run(*playing, in, 512, [](int) { return false; });
    EXPECT_EQ(bypassed->engine.inTruePeak.peak.load(), playing->engine.inTruePeak.peak.load());
    EXPECT_EQ(bypassed->engine.inLoudness.shortTerm.load(), playing->engine.inLoudness.shortTerm.load());
    EXPECT_GT(bypassed->engine.inLoudness.shortTerm.load(), -12.0f);
}
