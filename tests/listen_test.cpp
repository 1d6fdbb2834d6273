#include "support/HostRig.h"

#include "support/WorkerWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

using lt::test::Rig;
using lt::test::Signal;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 480; // 100 blocks per second: stop times fall on whole blocks

// Music: noise at about -20 dBFS; the value of sample i is known to the test.
const Signal kMusic = lt::test::noise(0.1f);

float musicL(juce::int64 i)
{
    float l = 0.0f, r = 0.0f;
    kMusic(i, l, r);
    return l;
}

juce::int64 sec(double s)
{
    return static_cast<juce::int64>(s * kRate);
}

bool stopped(Rig& rig)
{
    return rig.proc->engine.listenStopped.load();
}
} // namespace

//==============================================================================
// Every way a capture ends by itself, with its reason and length, on a host
// that reports its transport.
TEST(ListenCapture, StopReasonsAndLengths)
{
    struct Case
    {
        const char* name;
        std::function<void(Rig&)> drive;
        int reason;
        juce::int64 count;
        juce::int64 firstMusic; // capture index holding signal sample 0 of the music, -1 none
    };
    const Case cases[] = {
        { "transport stops after 10 s",
          [](Rig& r)
          {
              r.play(sec(10), kMusic);
              r.head.playing = false;
              r.play(kBlock, kMusic); // nothing of the stopped block is kept
          },
          1, sec(10), 0 },
        { "transport jumps back 10 s",
          [](Rig& r)
          {
              r.play(sec(10), kMusic);
              r.head.time -= sec(10);
              r.play(kBlock, kMusic);
          },
          2, sec(10), 0 },
        { "a jump of exactly 64 samples is no jump",
          [](Rig& r)
          {
              r.play(sec(7), kMusic);
              r.head.time += 64;
              r.play(sec(1), kMusic);
              r.head.time += 65;
              r.play(kBlock, kMusic);
          },
          2, sec(8), 0 },
        { "music ends, host keeps playing",
          [](Rig& r)
          {
              r.play(sec(8), kMusic);
              int silentBlocks = 0;
              r.play(sec(7), lt::test::silence(), nullptr, nullptr,
                     [&]
                     {
                         ++silentBlocks;
                         return r.proc->engine.listenStopped.load();
                     });
              // More than 5 s of silence, counted in whole chunks: 240 000 / 480 = 500, so 501 chunks.
              EXPECT_EQ(silentBlocks, 501);
          },
          3, sec(8), 0 },
        { "leading silence counts only from the second chunk",
          [](Rig& r) { r.play(sec(7), lt::test::silence(), nullptr, nullptr, [&] { return stopped(r); }); }, 3,
          kBlock, -1 },
        { "transport starts before the music",
          [](Rig& r)
          {
              r.play(sec(2), lt::test::silence());
              r.play(sec(6), [](juce::int64 i, float& l, float& rr) { kMusic(i - sec(2), l, rr); });
              r.head.playing = false;
              r.play(kBlock, kMusic);
          },
          1, sec(8), sec(2) },
        { "the buffer fills",
          [](Rig& r)
          {
              r.proc->engine.captureCapacity.store(100000); // 208.33 chunks: the last one only partly fits
              EXPECT_EQ(r.play(sec(3), kMusic, nullptr, nullptr, [&] { return stopped(r); }), 209 * kBlock);
          },
          4, 100000, 0 },
    };

    // One instance for all cases: each new capture starts from idle, as after a finished job.
    Rig rig(kRate, kBlock);
    auto& p = *rig.proc;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        rig.head.playing = true;
        p.engine.jobState.store(lt::Engine::jobIdle);
        ASSERT_TRUE(p.assistant.startListen(false, false, 0));
        ASSERT_TRUE(lt::test::listenReady(p));
        EXPECT_EQ(p.engine.captureCapacity.load(), 720 * 48000);
        const juce::int64 base = rig.index;
        c.drive(rig);

        EXPECT_TRUE(p.engine.listenStopped.load());
        EXPECT_EQ(p.engine.listenStopReason.load(), c.reason);
        EXPECT_EQ(p.engine.captureCount.load(), c.count);
        EXPECT_FLOAT_EQ(p.engine.listenStopSec.load(), static_cast<float>(c.count / kRate));
        EXPECT_EQ(p.engine.jobState.load(), lt::Engine::jobListening);

        // Once ended, further audio leaves the capture alone.
        const int count = p.engine.captureCount.load();
        rig.play(sec(0.5), kMusic);
        EXPECT_EQ(p.engine.captureCount.load(), count);

        lt::Capture cap;
        ASSERT_TRUE(p.engine.takeCapture(cap));
        EXPECT_EQ(p.engine.jobState.load(), lt::Engine::jobMeasuring);
        ASSERT_EQ(static_cast<juce::int64>(cap.left.size()), c.count);
        if (c.firstMusic >= 0)
        {
            for (juce::int64 k : { juce::int64 { 0 }, juce::int64 { 4321 }, c.count - c.firstMusic - 1 })
                EXPECT_EQ(cap.left[static_cast<size_t>(c.firstMusic + k)], musicL(base + k)) << k;
        }
    }
}

// LISTEN captures from the first block after arming, also while the worker
// has not yet sized the buffers (it is busy, or slow to come): the pre-roll
// keeps the capture and hands it over in order. A stopped worker stands in
// for one busy with a long job; it comes back when the case says so.
TEST(ListenCapture, HoldsEverythingFromTheFirstBlock)
{
    struct Case
    {
        const char* name;
        bool workerBusy;       // the worker does not come before `before` is played
        double before, after;  // seconds played before and after the buffers are there
        bool stopEarly;        // the transport stops before the buffers come
        double firstHeld;      // the music's second the capture starts with
        bool copyLeft = false; // the audio thread had no time to copy the pre-roll over
    };
    const Case cases[] = {
        { "worker idle, audio at once", false, 10.0, 0.0, false, 0.0 },
        { "worker busy for 8 s", true, 8.0, 4.0, false, 0.0 },
        { "stopped a chunk after the buffers came", true, 20.0, 0.01, false, 0.0, true },
        { "stopped before the buffers came", true, 7.0, 0.0, true, 0.0 },
        { "busy for longer than the pre-roll keeps", true, 35.0, 2.0, false, 5.0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig rig(kRate, kBlock);
        auto& p = *rig.proc;
        if (c.workerBusy)
        {
            ASSERT_TRUE(lt::test::stopWorker(p));
        }
        ASSERT_TRUE(p.assistant.startListen(false, false, 0));
        const juce::int64 base = rig.index;
        rig.play(sec(c.before), kMusic);
        if (c.workerBusy)
        {
            EXPECT_EQ(p.engine.captureCapacity.load(), 0) << "the buffers cannot be there yet";
            EXPECT_EQ(p.engine.captureCount.load(), sec(c.before)) << "counted from the first block";
            // A player faster than real time waits on this before it plays on.
            EXPECT_EQ(p.engine.prerollFull(kBlock), sec(c.before) + kBlock > sec(lt::Engine::kPrerollSeconds));
        }
        if (!c.stopEarly)
        {
            if (c.workerBusy)
            {
                p.assistant.workerThread.startThread();
                p.assistant.wakeWorker();
            }
            ASSERT_TRUE(lt::test::listenReady(p));
            EXPECT_FALSE(p.engine.prerollFull(kBlock)) << "the buffers have room";
            rig.play(sec(c.after), kMusic);
        }
        const juce::int64 played = rig.index - base;
        rig.head.playing = false;
        rig.play(kBlock, kMusic);
        ASSERT_TRUE(p.engine.listenStopped.load());
        if (c.copyLeft)
        {
            EXPECT_LT(p.engine.prerollCopied.load(), p.engine.prerollTotal.load());
        }

        lt::Capture cap;
        ASSERT_TRUE(p.engine.takeCapture(cap));
        const juce::int64 first = sec(c.firstHeld);
        ASSERT_EQ(static_cast<juce::int64>(cap.left.size()), played - first);
        ASSERT_EQ(cap.right.size(), cap.left.size());
        juce::int64 wrong = 0, firstWrong = -1;
        for (juce::int64 k = 0; k < played - first; ++k)
        {
            float l = 0.0f, r = 0.0f;
            kMusic(base + first + k, l, r);
            if (cap.left[static_cast<size_t>(k)] != l || cap.right[static_cast<size_t>(k)] != r)
            {
                if (wrong++ == 0)
                    firstWrong = k;
            }
        }
        EXPECT_EQ(wrong, 0) << "first wrong sample " << firstWrong;
        if (c.stopEarly)
            p.assistant.workerThread.startThread();
    }
}

// A host that reports no position: only chunks with signal are taken, the
// capture never ends by silence and waits for the LISTEN key or the limit.
TEST(ListenCapture, HostWithoutPosition)
{
    for (const bool noHead : { false, true })
    {
        SCOPED_TRACE(noHead ? "no play head" : "play head without a position");
        Rig rig(kRate, kBlock);
        auto& p = *rig.proc;
        rig.head.hasPosition = false;
        if (noHead)
            p.setPlayHead(nullptr);
        ASSERT_TRUE(p.assistant.startListen(false, false, 0));
        ASSERT_TRUE(lt::test::listenReady(p));

        const Signal quiet = lt::test::noise(5e-5f); // above silence, below the start level
        rig.play(sec(1), lt::test::silence());
        rig.play(sec(2), kMusic);
        rig.play(sec(3), quiet);
        rig.play(sec(6), lt::test::silence());
        rig.play(sec(4), kMusic);

        EXPECT_FALSE(p.engine.listenStopped.load());
        EXPECT_EQ(p.engine.captureCount.load(), sec(6));
        EXPECT_EQ(p.engine.captureL[0], musicL(sec(1)));
        EXPECT_EQ(p.engine.captureL[static_cast<size_t>(sec(2))], musicL(sec(12)));

        EXPECT_TRUE(p.engine.stopListenByHand());
        EXPECT_EQ(p.engine.listenStopReason.load(), 0);
        EXPECT_FLOAT_EQ(p.engine.listenStopSec.load(), 6.0f);
    }
}

// The capture takes the chunk after the input gain, before the modules.
TEST(ListenCapture, SeesTheSignalAfterTheInputGain)
{
    Rig rig(kRate, kBlock, false);
    rig.set("in", 6.0f);
    rig.set("sc_on", 1.0f);
    rig.proc->prepareToPlay(kRate, kBlock);
    ASSERT_TRUE(rig.proc->assistant.startListen(false, false, 0));
    ASSERT_TRUE(lt::test::listenReady(*rig.proc));
    std::vector<float> outL;
    rig.play(sec(1), kMusic, &outL);

    const auto g = static_cast<float>(std::pow(10.0, 6.0 / 20.0));
    auto& p = *rig.proc;
    ASSERT_EQ(p.engine.captureCount.load(), sec(1));
    for (juce::int64 k = 0; k < sec(1); k += 997)
        EXPECT_FLOAT_EQ(p.engine.captureL[static_cast<size_t>(k)], musicL(k) * g) << k;
}

// The LISTEN key keeps a capture of at least 6 s and drops a shorter one.
TEST(ListenCapture, StopByHand)
{
    struct Case
    {
        double seconds;
        bool kept;
    };
    for (const Case c : { Case { 7.0, true }, Case { 5.99, false } })
    {
        Rig rig(kRate, kBlock);
        auto& p = *rig.proc;
        ASSERT_TRUE(p.assistant.startListen(false, false, 0));
        ASSERT_TRUE(lt::test::listenReady(p));
        EXPECT_FALSE(p.assistant.startListen(false, false, 0)) << "only one capture at a time";
        rig.play(static_cast<juce::int64>(c.seconds * kRate) / kBlock * kBlock, kMusic);
        EXPECT_EQ(p.engine.stopListenByHand(), c.kept);
        EXPECT_EQ(p.engine.listenStopped.load(), c.kept);
        EXPECT_EQ(p.engine.jobState.load(), c.kept ? lt::Engine::jobListening : lt::Engine::jobIdle);
        if (c.kept)
        {
            EXPECT_EQ(p.engine.listenStopReason.load(), 0);
            EXPECT_NEAR(p.engine.listenStopSec.load(), c.seconds, 1e-4);
        }
        else
        {
            EXPECT_TRUE(p.assistant.startListen(false, false, 0)) << "a dropped capture frees LISTEN";
            EXPECT_EQ(p.engine.captureCount.load(), 0);
        }
    }
}

// A new prepare ends a started capture with what it holds and drops an armed one.
TEST(ListenCapture, PrepareEndsOrDropsTheCapture)
{
    for (const bool started : { true, false })
    {
        Rig rig(kRate, kBlock);
        auto& p = *rig.proc;
        ASSERT_TRUE(p.assistant.startListen(false, false, 0));
        ASSERT_TRUE(lt::test::listenReady(p));
        rig.head.playing = started;
        rig.play(sec(2), kMusic);
        p.prepareToPlay(44100.0, 256);
        if (started)
        {
            EXPECT_TRUE(p.engine.listenStopped.load());
            EXPECT_EQ(p.engine.captureCount.load(), sec(2));
            EXPECT_FLOAT_EQ(p.engine.listenStopSec.load(), 2.0f);
            lt::Capture cap;
            ASSERT_TRUE(p.engine.takeCapture(cap));
            EXPECT_EQ(cap.sampleRate, kRate) << "the capture keeps the rate it was recorded at";
            EXPECT_EQ(cap.left.size(), static_cast<size_t>(sec(2)));
        }
        else
        {
            EXPECT_EQ(p.engine.jobState.load(), lt::Engine::jobIdle);
        }
    }
}

// The hand-over labels the capture from the request: reference source, length, tempo.
TEST(ListenCapture, HandOverDescribesTheCapture)
{
    struct Case
    {
        bool reference;
        int slot;
        juce::int64 count;
        bool lossy, trusted, whole;
    };
    const Case cases[] = {
        { false, 0, sec(59.99), false, true, false }, { false, 2, sec(60), false, true, true },
        { true, 0, sec(10), false, true, false },     { true, 1, sec(10), true, true, false },
        { true, 2, sec(10), true, false, false },
    };
    Rig rig(kRate, kBlock);
    auto& p = *rig.proc;
    for (const Case& c : cases)
    {
        p.engine.jobState.store(lt::Engine::jobIdle);
        ASSERT_TRUE(p.assistant.startListen(c.reference, false, c.slot));
        ASSERT_TRUE(lt::test::listenReady(p));
        const juce::int64 base = rig.index;
        rig.play(kBlock, kMusic);
        lt::Capture cap;
        EXPECT_FALSE(p.engine.takeCapture(cap)) << "nothing to take while listening";
        // Stand in for a long capture: the audio thread has stopped writing.
        p.engine.captureCount.store(static_cast<int>(c.count));
        p.engine.listenStopped.store(true);
        ASSERT_TRUE(p.engine.takeCapture(cap));
        EXPECT_EQ(static_cast<juce::int64>(cap.right.size()), c.count);
        EXPECT_EQ(cap.left[0], musicL(base));
        EXPECT_EQ(cap.lossy, c.lossy);
        EXPECT_EQ(cap.levelTrusted, c.trusted);
        EXPECT_EQ(cap.whole, c.whole);
        EXPECT_EQ(cap.tempo, 124.0f);
        EXPECT_FALSE(p.engine.takeCapture(cap)) << "taken once";
    }
}

// Capacity follows the rate: 720 s of samples, 360 s above 50 kHz.
TEST(ListenCapture, CapacityFollowsTheRate)
{
    struct Case
    {
        double rate;
        int capacity;
    };
    for (const Case c : { Case { 44100.0, 31752000 }, Case { 96000.0, 34560000 } })
    {
        Rig rig(c.rate, 512);
        ASSERT_TRUE(rig.proc->assistant.startListen(false, false, 0));
        ASSERT_TRUE(lt::test::listenReady(*rig.proc));
        EXPECT_EQ(rig.proc->engine.captureCapacity.load(), c.capacity);
        EXPECT_EQ(static_cast<int>(rig.proc->engine.captureL.size()), c.capacity);
    }
}

//==============================================================================
// Each side of the two-flag handshake in a fixed order. The audio side raises
// captureWriting and then reads jobState again, so a capture stage that began
// before the message thread took the buffers writes nothing. The message side
// moves jobState first and then waits for the capture stage to finish.
TEST(ListenCapture, HandshakeOrder)
{
    Rig rig(kRate, kBlock);
    auto& p = *rig.proc;
    std::vector<float> chunk(kBlock, 0.1f);

    // Audio side: the stage entered on a stale "listening" sees the new state.
    for (const int state : { int { lt::Engine::jobMeasuring }, int { lt::Engine::jobIdle } })
    {
        p.engine.jobState.store(lt::Engine::jobIdle);
        ASSERT_TRUE(p.assistant.startListen(false, false, 0));
        ASSERT_TRUE(lt::test::listenReady(p));
        rig.play(kBlock, kMusic);
        ASSERT_EQ(p.engine.captureCount.load(), kBlock);
        p.engine.jobState.store(state);
        p.engine.captureChunk(chunk.data(), chunk.data(), kBlock);
        EXPECT_EQ(p.engine.captureCount.load(), kBlock) << state;
        EXPECT_NE(p.engine.captureL[kBlock], 0.1f) << state;
        EXPECT_FALSE(p.engine.captureWriting.load());
    }

    // Message side: both the hand-over and a new request wait while the stage
    // runs. The test holds captureWriting raised, so a call that waits cannot
    // get past its wait: once the call is seen to have taken its first step,
    // it must neither return nor touch the buffers until the flag is lowered.
    struct Case
    {
        const char* name;
        std::function<bool(LumentraceProcessor&)> call;
        int stateWhileWaiting;
        std::function<bool(LumentraceProcessor&)> reachedWait; // the step taken before the wait
        std::function<bool(LumentraceProcessor&)> untouched; // what the call changes only after the wait
    };
    const Case cases[] = {
        { "hand-over",
          [](LumentraceProcessor& q)
          {
              lt::Capture c;
              return q.engine.takeCapture(c);
          },
          lt::Engine::jobMeasuring,
          [](LumentraceProcessor& q) { return q.engine.jobState.load() != lt::Engine::jobListening; },
          [](LumentraceProcessor& q) { return q.engine.captureAllocated.load() > 0; } },
        { "new request", [](LumentraceProcessor& q) { return q.assistant.startListen(false, false, 0); },
          lt::Engine::jobIdle, [](LumentraceProcessor& q) { return q.engine.captureCapacity.load() == 0; },
          [](LumentraceProcessor& q) { return q.engine.captureCount.load() == kBlock && q.engine.listenStopped.load(); } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        p.engine.jobState.store(lt::Engine::jobIdle);
        ASSERT_TRUE(p.assistant.startListen(false, false, 0));
        ASSERT_TRUE(lt::test::listenReady(p));
        rig.play(kBlock, kMusic);
        ASSERT_EQ(p.engine.captureCount.load(), kBlock);
        p.engine.listenStopped.store(true);
        if (c.stateWhileWaiting == lt::Engine::jobIdle)
            p.engine.jobState.store(lt::Engine::jobIdle);
        ASSERT_FALSE(c.reachedWait(p));
        ASSERT_TRUE(c.untouched(p));
        p.engine.captureWriting.store(true); // the audio thread is inside the capture stage
        std::atomic<bool> returned { false };
        std::thread message(
            [&]
            {
                EXPECT_TRUE(c.call(p));
                returned.store(true);
            });
        // However slowly the message thread runs, it takes its first step and
        // then stays in the wait for as long as the flag is held.
        const bool reached = lt::test::waitFor([&] { return c.reachedWait(p); }, 60.0);
        EXPECT_TRUE(reached) << "the call never took its first step";
        EXPECT_FALSE(lt::test::waitFor([&] { return returned.load() || !c.untouched(p); }, reached ? 0.05 : 0.0))
            << "the call went on while the capture stage ran";
        EXPECT_EQ(p.engine.jobState.load(), c.stateWhileWaiting) << "the state moves before the wait";
        p.engine.captureWriting.store(false);
        message.join();
        EXPECT_TRUE(returned.load());
        EXPECT_FALSE(c.untouched(p)) << "the call finished its work after the wait";
    }
}

//==============================================================================
// The buffers change owner between the audio thread and the message thread
// under load: every capture holds consecutive samples of what was played, and
// once it is taken no late audio write moves its count.
TEST(ListenCapture, HandshakeUnderContention)
{
    Rig rig(kRate, 16);
    auto& p = *rig.proc;
    rig.head.hasPosition = false; // capture whatever has signal, never stop by silence
    // Sample i carries i itself: 0.25 + (i mod 2^21) / 2^23, exact in float, always above the start level.
    const Signal counter = [](juce::int64 i, float& l, float& r)
    { l = r = 0.25f + static_cast<float>(i & 0x1fffff) * (1.0f / 8388608.0f); };
    auto indexOf = [](float v) { return static_cast<juce::int64>(std::lround((v - 0.25f) * 8388608.0f)); };
    auto spinFor = [](int micros)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(micros);
        while (std::chrono::steady_clock::now() < until)
        {
        }
    };

    std::atomic<bool> done { false };
    std::thread audio(
        [&]
        {
            while (!done.load())
                rig.play(16, counter);
        });

    std::mt19937 rng(7);
    int taken = 0, dropped = 0, torn = 0, late = 0;
    for (int round = 0; round < 3000; ++round)
    {
        ASSERT_TRUE(p.assistant.startListen(false, false, 0));
        ASSERT_TRUE(lt::test::listenReady(p));
        spinFor(static_cast<int>(rng() % 30));
        if (rng() % 3 == 0)
        {
            // Drop while the audio thread may be appending; the next round arms again at once.
            p.engine.jobState.store(lt::Engine::jobIdle);
            ++dropped;
            continue;
        }
        p.engine.listenStopped.store(true); // stop while the audio thread may be appending
        // Claimed in place: the samples stay in the buffers for the next round.
        const int count = p.engine.claimCapture();
        ASSERT_GE(count, 0);
        ++taken;
        for (size_t k = 1; k < static_cast<size_t>(count); ++k)
            if (((indexOf(p.engine.captureL[k - 1]) + 1) & 0x1fffff) != indexOf(p.engine.captureL[k]))
            {
                ++torn;
                break;
            }
        spinFor(5);
        if (p.engine.captureCount.load() != count)
            ++late;
        p.engine.jobState.store(lt::Engine::jobIdle);
    }
    done.store(true);
    audio.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(late, 0);
    EXPECT_GT(taken, 1000);
    EXPECT_GT(dropped, 500);
}

// The timer frees buffers no capture uses while the worker may still be
// sizing them for a capture that was dropped meanwhile: it leaves them to the
// worker until it is done, and frees them on a later tick. (Under
// ThreadSanitizer this is where the release once read the buffers while the
// worker filled them.)
TEST(ListenCapture, BuffersFreedOnlyOnceTheWorkerIsDone)
{
    Rig rig(kRate, kBlock);
    auto& p = *rig.proc;
    auto& e = p.engine;
    for (int round = 0; round < 400; ++round)
    {
        // A capture armed and dropped at once: the worker sizes its buffers anyway.
        e.jobState.store(lt::Engine::jobIdle);
        e.listenBufferSize.store(20000 + 97 * (round % 13));
        e.reqListenBuffers.store(true);
        p.assistant.wakeWorker();
        // The timer's release, tick after tick, while the worker works.
        while (e.listenBuffersPending())
            e.releaseCaptureBuffers();
        e.releaseCaptureBuffers();
        ASSERT_TRUE(e.captureL.empty()) << round;
        ASSERT_TRUE(e.captureR.empty()) << round;
        ASSERT_EQ(e.captureAllocated.load(), 0) << round;
        ASSERT_EQ(e.captureCapacity.load(), 0) << round << ": nothing reaches the audio thread";
    }
}
