// The host saves and restores the state on its own thread every 50 ms while
// the assistant runs: the audio thread processes blocks, the message thread
// ticks the timer, stores and recalls snapshots, loads a preset and asks for
// solves, and the worker measures the mix, reads it again after each restore
// and solves. Built with -DLT_SANITIZE=thread, ThreadSanitizer reports any
// member they share without the results lock or an atomic; in every build
// nothing deadlocks and the last state saved restores to itself.
//
// LT_RACE_SECONDS sets how long the threads run together (3 s by default).

#include "support/AudioFiles.h"
#include "support/StateKit.h"
#include "support/SyntheticMix.h"
#include "support/WorkerWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
using namespace lt::test;
using Clock = std::chrono::steady_clock;

double raceSeconds()
{
    const char* text = std::getenv("LT_RACE_SECONDS");
    const double s = text != nullptr ? std::atof(text) : 3.0;
    return s > 0.0 ? s : 3.0;
}

// Ends the process when the threads are not done in time: a deadlock.
class Watchdog
{
public:
    explicit Watchdog(double seconds)
        : thread([this, seconds] {
              const auto until = Clock::now() + std::chrono::duration<double>(seconds);
              while (!done.load())
              {
                  if (Clock::now() > until)
                  {
                      std::fprintf(stderr, "FAIL: the threads did not finish: a deadlock\n");
                      std::fflush(stderr);
                      std::_Exit(3);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
              }
          })
    {
    }
    ~Watchdog()
    {
        done = true;
        thread.join();
    }

private:
    std::atomic<bool> done { false };
    std::thread thread;
};
} // namespace

TEST(StateRace, HostSavesAndRestoresWhileTheAssistantRuns)
{
    TempFolder tmp;
    TempPresetFolder presets;
    MixOptions mix;
    mix.seconds = 8.0;
    const auto mixFile = tmp.file("Race Mix.wav");
    ASSERT_TRUE(writeWav(mixFile, syntheticMix(mix)));

    auto p = makeProcessor();
    p->prepareToPlay(48000.0, 512);
    fillFullState(*p); // references, snapshots, findings, a basis
    ASSERT_TRUE(p->assistant.savePreset("Race"));
    p->assistant.openMixFile(mixFile);

    const double seconds = raceSeconds();
    Watchdog dog(seconds + 240.0 * timeoutScale());
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, rounds { 0 };

    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        juce::Random random(5);
        while (!stop.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample(ch, i, 0.5f * (random.nextFloat() - 0.5f));
            p->processBlock(buffer, midi);
            ++blocks;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    std::thread host([&] {
        while (!stop.load())
        {
            const auto saved = saveState(*p);
            restoreState(*p, saved);
            ++rounds;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    int tick = 0;
    while (Clock::now() < until || rounds.load() < 3)
    {
        p->timerCallback();
        if (tick % 10 == 3)
            p->assistant.requestSolve();
        if (tick % 16 == 5)
            p->assistant.storeSnap(tick % 4);
        if (tick % 16 == 13)
            p->assistant.recallSnap((tick / 16) % 4);
        if (tick % 40 == 21)
            p->assistant.loadPreset("Race");
        if (tick % 7 == 0)
            setParam(*p, "eq_b2_g", static_cast<float>(tick % 9) - 4.0f);
        ++tick;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop = true;
    audio.join();
    host.join();

    std::printf("%d host rounds, %d audio blocks, %d ticks, %d worker passes\n", rounds.load(), blocks.load(), tick,
                p->assistant.workerPasses.load());
    EXPECT_GT(blocks.load(), 0);
    EXPECT_GE(rounds.load(), 3);
    ASSERT_TRUE(workerIdle(*p, 240.0)) << "the worker ends its work";
    p->timerCallback();
    EXPECT_TRUE(p->assistant.analysisValid.load()) << "the mix was measured";

    // What the host saves last restores to the same state in a new instance.
    const auto last = saveState(*p);
    auto mirror = makeProcessor();
    restoreState(*mirror, last);
    {
        // A restore that found the mix file gone (an earlier state restored
        // over a newer measurement names a mix that is not there) reports it
        // again, unless the notes already begin with that report.
        const lt::ResultsLock::ScopedLockType lock(mirror->assistant.resultsLock);
        const lt::ResultsLock::ScopedLockType ownLock(p->assistant.resultsLock);
        const auto moved = [](const std::vector<lt::Note>& n)
        { return !n.empty() && n.front().text.startsWith("The mix file "); };
        if (moved(mirror->assistant.notes) && !moved(p->assistant.notes))
            mirror->assistant.notes.erase(mirror->assistant.notes.begin());
    }
    EXPECT_EQ(assistantText(*mirror), assistantText(*p));
}
