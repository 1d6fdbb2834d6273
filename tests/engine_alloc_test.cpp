// The audio thread makes no heap call and takes no lock, at every common rate,
// at block sizes from 1 to 4096, on mono and six-channel buses, while the Eq
// switches to linear phase and back, a LISTEN capture runs (from its pre-roll
// into the buffers the worker sizes), a saved state is restored between blocks
// and the chain starts afresh for an offline render.

#include "support/AllocCounter.h"
#include "support/HostRig.h"
#include "support/ProcessorHarness.h"

#include "support/WorkerWait.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>

namespace
{
struct Bus
{
    const char* name;
    int channels;
};
constexpr Bus kBuses[] = { { "Mono", 1 }, { "Stereo", 2 }, { "SixChannels", 6 } };
constexpr double kRates[] = { 44100.0, 96000.0, 192000.0 };
constexpr int kBlocks[] = { 1, 2, 3, 7, 64, 100, 511, 512, 513, 1000, 2048, 4096, 31, 4095 };

class AudioThreadCalls : public testing::TestWithParam<std::tuple<int, int>>
{
};
} // namespace

TEST_P(AudioThreadCalls, NoHeapCallOrLockWhateverTheChainDoes)
{
    ASSERT_EQ(lt::test::countersMissed(), "");

    const double rate = kRates[std::get<0>(GetParam())];
    const Bus bus = kBuses[std::get<1>(GetParam())];
    auto p = lt::test::makeProcessor();
    const int io = bus.channels == 1 ? 1 : 2;
    p->setPlayConfigDetails(io, io, rate, 4096);
    p->prepareToPlay(rate, 4096);
    for (int m = 0; m < lt::kNumModules; ++m)
        p->setOn(m, true);
    p->engine.monitorMono = true;
    p->engine.soloBand = 2;
    p->engine.auditionHz = 2000.0f;
    juce::MemoryBlock saved;
    p->getStateInformation(saved);

    const auto total = static_cast<int>(1.6 * rate);
    const auto in = lt::test::noise(total, 0.4f, 5);
    juce::AudioBuffer<float> buffer(bus.channels, 4096);
    juce::MidiBuffer midi;

    std::size_t heapCalls = 0, lockCalls = 0;
    std::string where;
    int block = 0, pos = 0;
    bool listened = false, handedOver = false, linear = false, back = false, restored = false, afresh = false;
    for (; pos < total; ++block)
    {
        const int n = std::min(kBlocks[block % std::size(kBlocks)], total - pos);
        // Message-thread events between blocks.
        if (!linear && pos > total / 8)
        {
            lt::test::setParam(*p, "eq_phase", 1.0f);
            p->timerCallback();
            p->timerCallback();
            linear = true;
        }
        // LISTEN armed while the worker is away: the capture starts in the
        // pre-roll, then moves into the buffers the worker sizes.
        if (!listened && pos > total / 4)
            listened = lt::test::stopWorker(*p) && p->assistant.startListen(false, false, 0);
        if (listened && !handedOver && pos > 3 * total / 8)
        {
            p->assistant.workerThread.startThread();
            p->assistant.wakeWorker();
            handedOver = lt::test::listenReady(*p) && p->engine.captureCapacity.load() > 0;
        }
        if (!restored && pos > total / 2)
        {
            p->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
            restored = true;
        }
        // A new master waits for the next start, the host resets the plug-in
        // and renders offline from here: the chain starts afresh at once.
        if (!afresh && pos > 5 * total / 8)
        {
            p->engine.restartAtStart.store(true);
            p->reset();
            p->setNonRealtime(true);
            afresh = true;
        }
        if (!back && pos > 3 * total / 4)
        {
            lt::test::setParam(*p, "eq_phase", 0.0f);
            p->timerCallback();
            back = true;
        }

        buffer.setSize(bus.channels, n, false, false, true);
        for (int c = 0; c < bus.channels; ++c)
            buffer.copyFrom(c, 0, (c % 2 == 0 ? in.l : in.r).data() + pos, n);

        lt::test::AllocationScope scope;
        p->processBlock(buffer, midi);
        const auto h = scope.count(), l = scope.locks();
        if ((h > 0 || l > 0) && where.empty())
            where = "first at block " + std::to_string(block) + " of " + std::to_string(n) + " samples";
        heapCalls += h;
        lockCalls += l;
        pos += n;
    }
    EXPECT_TRUE(linear && listened && handedOver && restored && back && afresh);
    EXPECT_FALSE(p->engine.restartAtStart.load()) << "the chain started afresh";
    EXPECT_TRUE(p->engine.captureInBuffers.load());
    EXPECT_TRUE(p->engine.captureCount.load() > 0);
    EXPECT_EQ(heapCalls, 0u) << where;
    EXPECT_EQ(lockCalls, 0u) << where;
    for (int c = 0; c < std::min(2, bus.channels); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE(std::isfinite(buffer.getSample(c, i)));
}

INSTANTIATE_TEST_SUITE_P(RatesAndBuses, AudioThreadCalls,
                         testing::Combine(testing::Range(0, 3), testing::Range(0, 3)),
                         [](const testing::TestParamInfo<std::tuple<int, int>>& i)
                         {
                             return std::to_string(static_cast<int>(kRates[std::get<0>(i.param)])) + "Hz"
                                    + kBuses[std::get<1>(i.param)].name;
                         });

// The host log (LT_HOST_LOG) keeps the audio thread free of heap calls and
// locks: a block only fills a record of a ring made up front; the timer prints.
TEST(AudioThreadCalls, HostLogOn)
{
    ASSERT_EQ(lt::test::countersMissed(), "");
    const juce::File log = juce::File::createTempFile(".log");
    ::setenv("LT_HOST_LOG", log.getFullPathName().toRawUTF8(), 1);
    lt::test::Rig rig(48000.0, 1024);
    ::unsetenv("LT_HOST_LOG");
    auto& p = *rig.proc;
    ASSERT_TRUE(p.hostLog.enabled());
    ASSERT_TRUE(p.assistant.startListen(false, false, 0));
    ASSERT_TRUE(lt::test::listenReady(p));

    std::size_t heapCalls = 0;
    rig.head.playing = false;
    rig.play(10 * 1024, lt::test::noise(0.1f), nullptr, nullptr, {}, &heapCalls);
    rig.head.playing = true;
    rig.play(100 * 1024, lt::test::noise(0.1f), nullptr, nullptr, {}, &heapCalls);
    rig.head.time += 48000; // a jump
    rig.play(10 * 1024, lt::test::noise(0.1f), nullptr, nullptr, {}, &heapCalls);
    EXPECT_EQ(heapCalls, 0u);

    p.timerCallback();
    const juce::String text = log.loadFileAsString();
    EXPECT_TRUE(text.contains("block 10  n 1024  play 1  t 0")) << text;
    EXPECT_TRUE(text.contains("JUMP")) << text;
    EXPECT_TRUE(text.contains("stopped 2")) << text;
    log.deleteFile();
}
