// The screen's live analysis of the output ring.

#include "ui/screen/LiveAnalyser.h"

#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double kPi = 3.141592653589793;

// An output ring written the way the engine writes it: samples relaxed, the
// 32-bit counter released after each chunk.
struct TestRing
{
    std::vector<std::atomic<float>> l = std::vector<std::atomic<float>>(32768);
    std::vector<std::atomic<float>> r = std::vector<std::atomic<float>>(32768);
    std::atomic<int> pos { 0 };
    double phase = 0.0;

    lt::ui::OutputRing view() const { return { l.data(), r.data(), &pos }; }

    // n samples of a sine (amp 0 writes silence), both channels alike unless sideOnly.
    void write(int n, double hz, double amp, double rate, bool sideOnly = false)
    {
        auto p = static_cast<std::uint32_t>(pos.load(std::memory_order_relaxed));
        for (int i = 0; i < n; ++i, ++p)
        {
            const auto v = static_cast<float>(amp * std::sin(phase));
            phase += 2.0 * kPi * hz / rate;
            l[p & 0x7fffu].store(v, std::memory_order_relaxed);
            r[p & 0x7fffu].store(sideOnly ? -v : v, std::memory_order_relaxed);
        }
        pos.store(static_cast<int>(p), std::memory_order_release);
    }
};
} // namespace

// Band 90's centre is 998.03 Hz; a full-scale sine there reads 0 dB, and with
// no side at all the side-against-mid line sinks towards -40.
TEST(LiveAnalyser, SineReadsZeroDbAndNoSide)
{
    EXPECT_NEAR(lt::ui::LiveAnalyser::displayCentre(90), 998.03, 0.01);
    auto a = std::make_unique<lt::ui::LiveAnalyser>();
    TestRing ring;
    ring.write(32768, lt::ui::LiveAnalyser::displayCentre(90), 1.0, 48000.0);
    for (int tick = 0; tick < 60; ++tick)
        a->run(ring.view(), 48000.0, -1);
    EXPECT_NEAR(a->spectrum[90], 0.0f, 0.01f);
    EXPECT_LT(a->spectrum[40], -60.0f);
    EXPECT_LT(a->sideMinusMid[90], -39.0f);
    EXPECT_GE(a->sideMinusMid[90], -40.0f);

    // All side: the line rises towards +10 (the clamp).
    auto b = std::make_unique<lt::ui::LiveAnalyser>();
    TestRing side;
    side.write(32768, 998.03, 0.5, 48000.0, true);
    for (int tick = 0; tick < 80; ++tick)
        b->run(side.view(), 48000.0, 5);
    EXPECT_NEAR(b->sideMinusMid[90], 10.0f, 0.1f);
}

// After the output falls silent the display falls by exactly 0.6 dB a tick.
TEST(LiveAnalyser, FallsBySixTenthsPerTick)
{
    auto a = std::make_unique<lt::ui::LiveAnalyser>();
    TestRing ring;
    ring.write(32768, 998.03, 1.0, 48000.0);
    a->run(ring.view(), 48000.0, 7);
    const float start = a->spectrum[90];
    ring.write(32768, 998.03, 0.0, 48000.0);
    for (int tick = 1; tick <= 50; ++tick)
    {
        a->run(ring.view(), 48000.0, 7);
        ASSERT_NEAR(a->spectrum[90], start - 0.6f * tick, 1e-3f) << tick;
    }
    // A sound above the falling line takes it at once.
    ring.write(32768, 998.03, 0.1, 48000.0);
    for (int tick = 0; tick < 10; ++tick)
        a->run(ring.view(), 48000.0, 7);
    EXPECT_NEAR(a->spectrum[90], -20.0f, 0.05f);
}

// The long-term levels average the power with a one-pole of coefficient
// 0.011049628 per tick, starting from the first reading.
TEST(LiveAnalyser, LongTermOnePole)
{
    auto a = std::make_unique<lt::ui::LiveAnalyser>();
    TestRing ring;
    const int band1k = 17; // 1000 Hz in the third-octave table
    ASSERT_EQ(lt::kBandHz[band1k], 1000.0f);
    ring.write(32768, 1000.0, 1.0, 48000.0);
    a->run(ring.view(), 48000.0, 3); // a page without long-term levels
    EXPECT_FALSE(a->longTermStarted);
    a->run(ring.view(), 48000.0, 1);
    ASSERT_TRUE(a->longTermStarted);
    EXPECT_NEAR(a->longTerm[band1k], 0.0f, 0.02f);

    ring.write(32768, 1000.0, 0.5, 48000.0); // a quarter of the power
    double q = std::pow(10.0, a->longTerm[band1k] / 10.0);
    for (int tick = 1; tick <= 200; ++tick)
    {
        a->run(ring.view(), 48000.0, tick % 2 == 0 ? 96 : -1);
        q = q + 0.011049628 * (0.25 - q);
        ASSERT_NEAR(a->longTerm[band1k], 10.0 * std::log10(q), 0.02) << tick;
    }
    // Frozen while a page that does not show them is up.
    const float held = a->longTerm[band1k];
    a->run(ring.view(), 48000.0, 5);
    EXPECT_EQ(a->longTerm[band1k], held);
}

// The scope is copied only on the Stereo page, oldest sample first.
TEST(LiveAnalyser, ScopeOnlyOnTheStereoPage)
{
    auto a = std::make_unique<lt::ui::LiveAnalyser>();
    TestRing ring;
    ring.write(40000, 440.0, 0.8, 48000.0);
    a->run(ring.view(), 48000.0, 96);
    for (int i = 0; i < lt::ui::LiveAnalyser::kScope; ++i)
        ASSERT_EQ(a->scopeL[i], 0.0f);
    a->run(ring.view(), 48000.0, 5);
    const auto p = static_cast<std::uint32_t>(ring.pos.load());
    for (int i = 0; i < lt::ui::LiveAnalyser::kScope; ++i)
    {
        const std::uint32_t at = (p - 2048u + static_cast<std::uint32_t>(i)) & 0x7fffu;
        ASSERT_EQ(a->scopeL[i], ring.l[at].load()) << i;
        ASSERT_EQ(a->scopeR[i], ring.r[at].load()) << i;
    }
    // A counter past 2^31 (negative as an int) still reads the right samples.
    TestRing wrapped;
    wrapped.pos.store(static_cast<int>(0xfffff000u));
    wrapped.write(8192, 300.0, 0.5, 48000.0);
    auto c = std::make_unique<lt::ui::LiveAnalyser>();
    c->run(wrapped.view(), 48000.0, 5);
    const auto wp = static_cast<std::uint32_t>(wrapped.pos.load());
    EXPECT_EQ(c->scopeL[2047], wrapped.l[(wp - 1u) & 0x7fffu].load());
    EXPECT_NE(c->scopeL[2047], 0.0f);
}

// A rate of 0 (or not finite) leaves every array at its start values.
TEST(LiveAnalyser, NoRateDoesNothing)
{
    TestRing ring;
    ring.write(32768, 998.03, 1.0, 48000.0);
    for (double rate : { 0.0, -48000.0, std::nan(""), HUGE_VAL })
    {
        auto a = std::make_unique<lt::ui::LiveAnalyser>();
        for (int page : { -1, 5, 1, 96 })
            a->run(ring.view(), rate, page);
        for (int j = 0; j < 160; ++j)
        {
            ASSERT_EQ(a->spectrum[j], -120.0f);
            ASSERT_EQ(a->sideMinusMid[j], -40.0f);
        }
        EXPECT_FALSE(a->longTermStarted);
        for (float v : a->scopeL)
            ASSERT_EQ(v, 0.0f);
    }
}

// Non-finite samples in the ring never reach the results.
TEST(LiveAnalyser, NonFiniteSamplesStayOut)
{
    auto a = std::make_unique<lt::ui::LiveAnalyser>();
    TestRing ring;
    ring.write(32768, 998.03, 1.0, 48000.0);
    ring.l[100].store(std::nanf(""));
    ring.r[200].store(INFINITY);
    for (int page : { -1, 5 })
        a->run(ring.view(), 48000.0, page);
    for (int j = 0; j < 160; ++j)
    {
        ASSERT_TRUE(std::isfinite(a->spectrum[j]));
        ASSERT_TRUE(std::isfinite(a->sideMinusMid[j]));
    }
    for (float v : a->longTerm)
        ASSERT_TRUE(std::isfinite(v));
    for (int i = 0; i < lt::ui::LiveAnalyser::kScope; ++i)
        ASSERT_TRUE(std::isfinite(a->scopeL[i]) && std::isfinite(a->scopeR[i]));
}

// The analyser reads the real engine's ring while an audio thread keeps
// processing (for ThreadSanitizer builds; a plain build checks the results).
TEST(LiveAnalyser, ReadsWhileTheAudioThreadWrites)
{
    lt::test::ensureJuce();
    auto proc = lt::test::makeProcessor();
    proc->prepareToPlay(48000.0, 512);
    std::atomic<bool> stop { false };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        double phase = 0.0;
        while (!stop.load())
        {
            for (int i = 0; i < 512; ++i, phase += 2.0 * kPi * 998.03 / 48000.0)
                buffer.setSample(0, i, static_cast<float>(0.5 * std::sin(phase))), buffer.setSample(1, i, buffer.getSample(0, i));
            proc->processBlock(buffer, midi);
        }
    });
    auto a = std::make_unique<lt::ui::LiveAnalyser>();
    const lt::ui::OutputRing ring { proc->engine.outRingL.data(), proc->engine.outRingR.data(), &proc->engine.outRingPos };
    for (int tick = 0; tick < 100; ++tick)
        a->run(ring, proc->engine.sampleRate.load(), tick % 4 == 0 ? 5 : -1);
    while (static_cast<std::uint32_t>(proc->engine.outRingPos.load()) < 2u * 32768u)
        std::this_thread::yield();
    for (int tick = 0; tick < 5; ++tick)
        a->run(ring, proc->engine.sampleRate.load(), -1);
    stop.store(true);
    audio.join();
    for (int j = 0; j < 160; ++j)
        ASSERT_TRUE(std::isfinite(a->spectrum[j]));
    EXPECT_GT(a->spectrum[90], -40.0f);
}
