// The processor's tick, driven by hand with a clock the test controls.

#include "assistant/ListenHandover.h"
#include "assistant/Verification.h"
#include "solver/Texts.h"
#include "support/HostRig.h"
#include "support/StateKit.h"
#include "support/WorkerWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <thread>

using lt::test::Rig;

namespace
{
constexpr double kRate = 48000.0;

juce::uint32 gNow = 1;
juce::uint32 testClock()
{
    return gNow;
}

struct TickRig : Rig
{
    TickRig() : Rig(kRate, 480)
    {
        proc->assistant.clockMs = &testClock;
        gNow = 1000;
    }
    void tickAt(juce::uint32 now)
    {
        gNow = now;
        proc->timerCallback();
    }
};

void quietWorker(LumentraceProcessor& p)
{
    ASSERT_TRUE(lt::test::stopWorker(p));
}

// Arms LISTEN and waits until the worker has handed the buffers over.
void armListen(LumentraceProcessor& p, bool reference = false, int source = 0)
{
    ASSERT_TRUE(p.assistant.startListen(reference, false, source));
    // Sizing the capture buffers can take a while on a machine under heavy load.
    const auto until = juce::Time::getMillisecondCounter() + 120000;
    while (p.engine.captureCapacity.load() == 0 && juce::Time::getMillisecondCounter() < until)
        juce::Thread::sleep(2);
    ASSERT_GT(p.engine.captureCapacity.load(), 0);
}

int sec(double s)
{
    return static_cast<int>(s * kRate);
}
} // namespace

//==============================================================================
TEST(ListenHandover, StopSentences)
{
    struct Case
    {
        int reason;
        float stopSec;
        double heardSec;
        const char* text;
        lt::HeardSpan span {}; // where in the song, when the host said
    };
    const Case cases[] = {
        { 2, 65.0f, 60.0, "Cut at 1:05: the transport jumped away from there (a loop or a locate). Everything before it was heard." },
        { 1, 200.4f, 190.0, "Stopped with the transport at 3:20." },
        { 3, 184.0f, 180.0, "Stopped at 3:04 after 5 s of silence: the end of the song." },
        { 4, 720.0f, 715.0, "Stopped at the 12 minute limit." },
        { 4, 360.0f, 360.0, "Stopped at the 6 minute limit." },
        { 0, 30.0f, 28.0, "Stopped by hand at 0:28." },
        { 5, 30.0f, 28.0, "Stopped by hand at 0:28." },
        { -1, 30.0f, 9.6, "Stopped by hand at 0:10." },
        // In song time, with the span heard.
        { 2, 6.0f, 6.0, "Cut at 0:14: the transport jumped away from there (a loop or a locate). LISTEN heard 0:08 to 0:14.",
          { 8.0, 14.0 } },
        { 1, 8.0f, 8.0, "Stopped with the transport at 1:08. LISTEN heard 1:00 to 1:08.", { 60.0, 68.0 } },
        { 3, 233.7f, 233.7, "Stopped at 3:54 after 5 s of silence: the end of the song. LISTEN heard 0:00 to 3:54.",
          { 0.0, 233.7 } },
        { 4, 720.0f, 720.0, "Stopped at the 12 minute limit. LISTEN heard 0:30 to 12:30.", { 30.0, 750.0 } },
        { 0, 12.0f, 11.0, "Stopped by hand at 1:12. LISTEN heard 1:01 to 1:12.", { 61.0, 72.0 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(lt::listenStopSentence(c.reason, c.stopSec, c.heardSec, c.span), juce::String(c.text)) << c.reason;

    // What was heard ends where the capture ended and begins no earlier than the song.
    const auto span = lt::heardSpan(48000 * 14, 48000.0, 6.0);
    EXPECT_DOUBLE_EQ(span.from, 8.0);
    EXPECT_DOUBLE_EQ(span.to, 14.0);
    EXPECT_DOUBLE_EQ(lt::heardSpan(48000, 48000.0, 3.0).from, 0.0);
    EXPECT_FALSE(lt::heardSpan(-1, 48000.0, 3.0).known());
}

// How much of the silence cut before a capture's first sound the song holds
// (the master is rendered with it): what lies at or after the song's first
// sample, nothing when the host gave no position.
TEST(ListenHandover, LeadInTheSongIsWhatFollowsItsFirstSample)
{
    struct Case
    {
        const char* what;
        size_t lead, total;
        juce::int64 endTime;
        size_t expected;
    };
    const Case cases[] = {
        { "a pre-roll of 2800 samples, the first sound 4 samples into the song", 2804, 100000, 97200, 4 },
        { "the song's first sample sounds", 2800, 100000, 97200, 0 },
        { "heard from the middle, 500 samples of silence there", 500, 100000, 1100000, 500 },
        { "a sound before the song's first sample (a count-in)", 1000, 100000, 97000, 0 },
        { "no position from the host", 2804, 100000, -1, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(lt::leadInSong(c.lead, c.total, c.endTime), c.expected) << c.what;
}

// The digital silence before the first sound and after the last is cut, in
// either channel; a capture silent throughout stays whole.
TEST(ListenHandover, TrimsDigitalSilenceAtBothEnds)
{
    struct Case
    {
        const char* name;
        std::vector<float> left, right;
        size_t lead, tail;
    };
    const Case cases[] = {
        { "left starts the music", { 0, 0, 0.5f, 0.2f }, { 0, 0, 0, 0 }, 2, 0 },
        { "right starts it", { 0, 0, 0, 0.1f }, { 0, -0.000001f, 0, 0 }, 1, 0 },
        { "below the threshold is silence", { 0.0000009f, 0, 0.2f }, { -0.0000009f, 0, 0.1f }, 2, 0 },
        { "signal from the first sample", { 0.3f, 0.1f }, { 0, 0 }, 0, 0 },
        { "silent throughout stays whole", { 0, 0, 0 }, { 0, 0.0000005f, 0 }, 0, 0 },
        { "the last sound in the right", { 0.2f, 0, 0, 0 }, { 0, 0.3f, 0.0000009f, 0 }, 0, 2 },
        { "silence around one sample", { 0, 0, -0.4f, 0, 0 }, { 0, 0, 0, 0, 0 }, 2, 2 },
    };
    for (const Case& c : cases)
    {
        lt::Capture cap;
        cap.left = c.left;
        cap.right = c.right;
        const lt::SilentEdges cut = lt::trimSilentEdges(cap);
        EXPECT_EQ(cut.lead, c.lead) << c.name;
        EXPECT_EQ(cut.tail, c.tail) << c.name;
        const size_t kept = c.left.size() - c.lead - c.tail;
        ASSERT_EQ(cap.left.size(), kept) << c.name;
        ASSERT_EQ(cap.right.size(), kept) << c.name;
        EXPECT_TRUE(std::equal(cap.left.begin(), cap.left.end(), c.left.begin() + static_cast<std::ptrdiff_t>(c.lead)))
            << c.name;
        EXPECT_TRUE(std::equal(cap.right.begin(), cap.right.end(), c.right.begin() + static_cast<std::ptrdiff_t>(c.lead)))
            << c.name;
    }
}

// A capture that the audio thread ended is handed to the worker on the next
// tick: trimmed, labelled, with its sentence and the analysis request.
TEST(ListenHandover, TickHandsTheCaptureToTheWorker)
{
    TickRig rig;
    auto& p = *rig.proc;
    armListen(p);
    quietWorker(p); // keep the request for the test to see
    // Stand in for the audio thread: 61 s recorded, the first 2 s digital silence.
    const int count = sec(61);
    for (int i = sec(2); i < count; ++i)
        p.engine.captureL[static_cast<size_t>(i)] = p.engine.captureR[static_cast<size_t>(i)] = 0.25f;
    p.engine.captureCount.store(count);
    p.engine.listenStopSec.store(61.0f);
    p.engine.listenStopReason.store(0);
    p.engine.listenStopped.store(true);

    rig.tickAt(2000);
    EXPECT_EQ(p.engine.jobState.load(), lt::Engine::jobMeasuring);
    EXPECT_TRUE(p.assistant.reqAnalyse.load());
    const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
    EXPECT_EQ(p.assistant.pendingCapture.left.size(), static_cast<size_t>(sec(59)));
    EXPECT_EQ(p.assistant.pendingCapture.left.front(), 0.25f);
    EXPECT_FALSE(p.assistant.pendingCapture.whole) << "59 s after the trim";
    EXPECT_TRUE(p.assistant.pendingCapture.levelTrusted);
    EXPECT_FALSE(p.assistant.pendingCapture.lossy);
    EXPECT_EQ(p.assistant.readNote, juce::String("Stopped by hand at 0:59."));
    EXPECT_TRUE(p.engine.captureL.empty()) << "the buffers moved into the capture";
    EXPECT_EQ(p.assistant.pendingCapture.left.capacity(), p.assistant.pendingCapture.left.size()) << "unused storage given back";
}

// The audio thread may still be inside its last chunk: the tick waits for it.
TEST(ListenHandover, WaitsForTheLastChunk)
{
    TickRig rig;
    auto& p = *rig.proc;
    armListen(p);
    quietWorker(p);
    const int count = sec(8);
    for (int i = 0; i < count - 480; ++i)
        p.engine.captureL[static_cast<size_t>(i)] = p.engine.captureR[static_cast<size_t>(i)] = 0.5f;
    p.engine.captureCount.store(count - 480);
    p.engine.listenStopReason.store(1);
    p.engine.listenStopSec.store(8.0f);
    p.engine.captureWriting.store(true);
    p.engine.listenStopped.store(true);
    // A capture the transport ended waits a moment for the host to roll on (a locate).
    rig.tickAt(2000);
    EXPECT_EQ(p.engine.jobState.load(), lt::Engine::jobListening);

    std::thread audio(
        [&p, count]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            for (int i = count - 480; i < count; ++i)
                p.engine.captureL[static_cast<size_t>(i)] = p.engine.captureR[static_cast<size_t>(i)] = -0.5f;
            p.engine.captureCount.store(count);
            p.engine.captureWriting.store(false);
        });
    rig.tickAt(2000 + lt::kStopSettleMs);
    audio.join();
    const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
    ASSERT_EQ(p.assistant.pendingCapture.left.size(), static_cast<size_t>(count));
    EXPECT_EQ(p.assistant.pendingCapture.left.back(), -0.5f);
    EXPECT_EQ(p.assistant.readNote, juce::String("Stopped with the transport at 0:08."));
}

// Through the audio path: a real capture ended by the transport, handed over.
TEST(ListenHandover, RealCaptureEndedByTheTransport)
{
    TickRig rig;
    auto& p = *rig.proc;
    rig.head.playing = true;
    armListen(p);
    quietWorker(p);
    rig.play(sec(1), lt::test::silence());
    rig.play(sec(7), lt::test::noise(0.1f));
    rig.head.playing = false;
    rig.play(480, lt::test::noise(0.1f));
    ASSERT_TRUE(p.engine.listenStopped.load());
    rig.tickAt(2000);
    rig.tickAt(2000 + lt::kStopSettleMs);
    EXPECT_EQ(p.engine.jobState.load(), lt::Engine::jobMeasuring);
    const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
    EXPECT_NEAR(static_cast<double>(p.assistant.pendingCapture.left.size()), sec(7), 1.0) << "the silent second is cut";
    // Where it stopped in the song, and the stretch heard: without the silent second.
    EXPECT_EQ(p.assistant.readNote, juce::String("Stopped with the transport at 0:08. LISTEN heard 0:01 to 0:08."));
    EXPECT_NEAR(p.assistant.pendingCapture.songStart, 1.0, 0.02);
}

TEST(ListenHandover, UnusedBuffersAreFreed)
{
    TickRig rig;
    auto& p = *rig.proc;
    armListen(p);
    rig.tickAt(2000);
    EXPECT_FALSE(p.engine.captureL.empty()) << "kept while capturing";
    p.engine.jobState.store(lt::Engine::jobIdle); // a listen cancelled before any hand-over
    rig.tickAt(2100);
    EXPECT_TRUE(p.engine.captureL.empty());
    EXPECT_TRUE(p.engine.captureR.empty());
    EXPECT_EQ(p.engine.captureL.capacity(), 0u);
}

//==============================================================================
TEST(Tick, DelayedStatisticsReset)
{
    TickRig rig;
    auto& p = *rig.proc;
    const auto dirty = [&p]
    {
        p.engine.maxShortTerm.store(-7.0f);
        p.engine.maxMomentary.store(-5.0f);
        p.engine.maxLoudGr.store(3.0f);
        p.engine.outTruePeak.peak.store(0.9f);
        p.engine.minCorrelation.store(-0.4f);
        p.engine.overCount.store(12);
        p.engine.resetMeters.store(false);
    };
    dirty();
    p.assistant.meterResetAt = 0;
    rig.tickAt(0);
    rig.tickAt(5000);
    EXPECT_EQ(p.engine.maxShortTerm.load(), -7.0f) << "a deadline of 0 never fires";

    p.assistant.meterResetAt = 6000;
    rig.tickAt(5999);
    EXPECT_EQ(p.engine.maxShortTerm.load(), -7.0f);
    rig.tickAt(6000);
    EXPECT_EQ(p.assistant.meterResetAt, 0u);
    EXPECT_EQ(p.engine.maxShortTerm.load(), -100.0f);
    EXPECT_EQ(p.engine.maxMomentary.load(), -100.0f);
    EXPECT_EQ(p.engine.maxLoudGr.load(), 0.0f);
    EXPECT_EQ(p.engine.outTruePeak.peak.load(), 0.0f);
    EXPECT_EQ(p.engine.minCorrelation.load(), 1.0f);
    EXPECT_EQ(p.engine.overCount.load(), 0);
    EXPECT_TRUE(p.engine.resetMeters.load());

    dirty();
    rig.tickAt(9000);
    EXPECT_EQ(p.engine.maxShortTerm.load(), -7.0f) << "fires once";
}

// Slots filled by hand: the loudness of the active one follows the level
// match only with enough audio, the compared side, and a signal on both meters.
TEST(Tick, SnapshotLoudness)
{
    TickRig rig;
    auto& p = *rig.proc;
    auto& slot = p.engine.snaps[1];
    slot.stored.store(true);
    p.engine.activeSnap.store(1);
    p.assistant.snapSamples = 1000;
    p.engine.levelMatchDb.store(2.0f);
    p.engine.inLoudness.shortTerm.store(-20.0f);
    p.engine.outLoudness.shortTerm.store(-12.0f);

    juce::uint64 played = 1000;
    juce::uint32 t = 2000;
    const auto advance = [&](double seconds)
    {
        played += static_cast<juce::uint64>(seconds * kRate);
        p.engine.samplesPlayed.store(played);
        rig.tickAt(t += 66);
    };
    advance(3.5);
    EXPECT_FALSE(slot.loudnessKnown.load()) << "not after exactly 3.5 s";
    advance(0.01);
    ASSERT_TRUE(slot.loudnessKnown.load());
    EXPECT_EQ(slot.loudness.load(), 2.0f);

    p.engine.levelMatchDb.store(4.0f);
    rig.tickAt(t += 66);
    EXPECT_EQ(slot.loudness.load(), 2.0f) << "no audio since the last tick";
    advance(0.07);
    EXPECT_NEAR(slot.loudness.load(), 2.1f, 1e-6);

    p.engine.abFlip.store(true);
    advance(0.07);
    EXPECT_NEAR(slot.loudness.load(), 2.1f, 1e-6) << "the other side plays";
    p.engine.abFlip.store(false);
    p.engine.inLoudness.shortTerm.store(-50.0f);
    advance(0.07);
    EXPECT_NEAR(slot.loudness.load(), 2.1f, 1e-6) << "input at -50 LUFS";
    p.engine.inLoudness.shortTerm.store(-20.0f);
    p.engine.outLoudness.shortTerm.store(-60.0f);
    advance(0.07);
    EXPECT_NEAR(slot.loudness.load(), 2.1f, 1e-6) << "output below -50 LUFS";
}

TEST(Tick, SnapshotLevelMatch)
{
    struct Case
    {
        const char* name;
        bool stored[4];
        bool known[4];
        float loud[4];
        int active;
        float match;
    };
    const Case cases[] = {
        { "one slot stored", { false, true, false, false }, { false, true, false, false }, { 0, 3, 0, 0 }, 1, 0.0f },
        { "the first stored slot plays", { false, true, true, false }, { false, true, true, false }, { 0, 3, -1, 0 }, 1, 0.0f },
        { "level with the first", { false, true, true, false }, { false, true, true, false }, { 0, 3, -1, 0 }, 2, 4.0f },
        { "unknown loudness", { true, false, true, false }, { true, false, false, false }, { 1, 0, 5, 0 }, 2, 0.0f },
        { "limited to 18 dB", { true, true, false, true }, { true, true, false, true }, { -10, 0, 0, 15 }, 3, -18.0f },
        { "no active slot", { true, true, false, false }, { true, true, false, false }, { 1, 2, 0, 0 }, -1, 0.0f },
    };
    for (const Case& c : cases)
    {
        TickRig rig;
        auto& p = *rig.proc;
        p.engine.snapMatchDb.store(99.0f);
        for (int i = 0; i < 4; ++i)
        {
            p.engine.snaps[i].stored.store(c.stored[i]);
            p.engine.snaps[i].loudnessKnown.store(c.known[i]);
            p.engine.snaps[i].loudness.store(c.loud[i]);
        }
        p.engine.activeSnap.store(c.active);
        rig.tickAt(2000);
        EXPECT_EQ(p.engine.snapMatchDb.load(), c.match) << c.name;
    }
}

TEST(Tick, ReportsLatencyChanges)
{
    TickRig rig;
    auto& p = *rig.proc;
    p.engine.reportedLatency.store(1234);
    rig.tickAt(2000);
    EXPECT_EQ(p.getLatencySamples(), 1234);
}

// The hand-set check compares the listed parameters of each finding with the
// plan, within the change tolerance of their rows, at most every 301 ms.
TEST(Tick, HandSetCheck)
{
    TickRig rig;
    auto& p = *rig.proc;
    lt::AllP cur;
    p.readParams(cur);
    lt::Finding bell, noPlan, tiny;
    bell.params = { "eq_b2_g" };
    noPlan.params = { "li_rel" };
    tiny.params = { "eq_b1_f" };
    {
        const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
        p.assistant.planValues = lt::captureParams(cur);
        p.assistant.planValues.erase("li_rel");
        p.assistant.findings = { bell, noPlan, tiny };
    }
    p.assistant.loudTick = 1000;
    rig.set("eq_b2_g", 2.0f);
    rig.set("li_rel", 400.0f);
    // eq_b1_f spans 20..20000 Hz: a move of 1.99 Hz is inside the tolerance of 1.998 Hz.
    rig.set("eq_b1_f", cur.eq.bf[0] + 1.99f);
    const int gen = p.assistant.changeGen.load();

    rig.tickAt(1300);
    EXPECT_FALSE(p.assistant.findings[0].handSet) << "checked at most every 301 ms";
    rig.tickAt(1301);
    EXPECT_TRUE(p.assistant.findings[0].handSet);
    EXPECT_FALSE(p.assistant.findings[1].handSet) << "an id the plan does not hold";
    EXPECT_FALSE(p.assistant.findings[2].handSet) << "within the tolerance";
    EXPECT_EQ(p.assistant.changeGen.load(), gen + 1);

    rig.set("eq_b1_f", cur.eq.bf[0] + 2.1f);
    rig.tickAt(1500);
    EXPECT_FALSE(p.assistant.findings[2].handSet);
    rig.tickAt(1602);
    EXPECT_TRUE(p.assistant.findings[2].handSet);
    EXPECT_EQ(p.assistant.changeGen.load(), gen + 2);
}

TEST(Tick, BusyStateSettles)
{
    struct Case
    {
        const char* name;
        std::atomic<bool> lt::Assistant::*flag;
        int after;
    };
    const Case cases[] = {
        { "nothing left", nullptr, lt::Engine::jobIdle },
        { "gain requested", &lt::Assistant::reqGain, lt::Engine::jobSolving },
        { "worker solving", &lt::Assistant::workerSolving, lt::Engine::jobSolving },
    };
    for (const Case& c : cases)
    {
        TickRig rig;
        auto& p = *rig.proc;
        quietWorker(p);
        p.engine.jobState.store(lt::Engine::jobSolving);
        if (c.flag != nullptr)
            (p.assistant.*(c.flag)).store(true);
        rig.tickAt(2000);
        EXPECT_EQ(p.engine.jobState.load(), c.after) << c.name;
    }
}

//==============================================================================
// A move of the loudness target is custom at once and asks for one gain solve
// once the knob has stood still for 601 ms; each move restarts the wait.
TEST(Tick, TargetKnobDebounce)
{
    TickRig rig;
    auto& p = *rig.proc;
    quietWorker(p);
    p.assistant.analysisValid.store(true);
    p.assistant.target = 3;
    p.assistant.tgtLufsSeen = p.apvts.getRawParameterValue("tgt_lufs")->load();
    const float start = p.assistant.tgtLufsSeen;

    p.assistant.tgtLufsSeen = start - 0.0099f; // a move of 0.01 LU or less
    rig.tickAt(1000);
    EXPECT_EQ(p.assistant.target, 3) << "0.01 LU is no change";
    EXPECT_EQ(p.assistant.tgtLufsChangedAt, 0u);

    rig.set("tgt_lufs", start - 1.0f);
    rig.tickAt(2000);
    EXPECT_EQ(p.assistant.target, 7) << "custom at once";
    rig.set("tgt_lufs", start - 2.0f);
    rig.tickAt(2500); // restarts the wait
    rig.tickAt(3100);
    EXPECT_FALSE(p.assistant.reqGain.load()) << "600 ms after the last move";
    rig.tickAt(3101);
    EXPECT_TRUE(p.assistant.reqGain.load());
    EXPECT_EQ(p.engine.jobState.load(), lt::Engine::jobSolving);
    EXPECT_EQ(p.assistant.tgtLufsChangedAt, 0u);
    const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
    EXPECT_NEAR(p.assistant.solveSettings.targetLufs, start - 2.0f, 1e-3);
}

// A gain search is asked for only when the settled target is not the one the
// solve or search asked for last works to: a second search of the same chain
// starts from another gain and may land elsewhere, so whether it ran would
// hang on when the knob settled against the work in flight. Each case moves
// the knob 2 LU down after a solve at the start target was asked for, does
// its step, and lets the knob stage run until the move settles.
TEST(Tick, TargetKnobAsksForWorkOnlyForATargetNotAskedFor)
{
    struct Case
    {
        const char* name;
        void (*between)(LumentraceProcessor&); // after the move is seen, before it settles
        bool gain;                              // a gain search asked for once it settles
    };
    const auto moveBack = [](LumentraceProcessor& p) {
        auto* knob = p.apvts.getParameter("tgt_lufs");
        knob->setValueNotifyingHost(knob->convertTo0to1(p.assistant.tgtLufsSeen + 2.0f));
        p.assistant.followTargetKnob(1300);
    };
    const Case cases[] = {
        { "no work asked since the move", [](LumentraceProcessor&) {}, true },
        { "a solve asked for after the move reads it", [](LumentraceProcessor& p) { p.assistant.requestSolve(); },
          false },
        { "a mix measured after the move: the solve that follows it reads it",
          [](LumentraceProcessor& p) { p.assistant.genreDirty.store(true); }, false },
        { "moved back to the target of the solve asked for", +moveBack, false },
        { "moved back after the work asked for was dropped (a restored state, a new mix)",
          [](LumentraceProcessor& p) {
              {
                  const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
                  p.assistant.dropReplacedWork(false);
              }
              auto* knob = p.apvts.getParameter("tgt_lufs");
              knob->setValueNotifyingHost(knob->convertTo0to1(p.assistant.tgtLufsSeen + 2.0f));
              p.assistant.followTargetKnob(1300);
          },
          true },
    };
    for (const Case& c : cases)
    {
        TickRig rig;
        auto& p = *rig.proc;
        quietWorker(p);
        p.assistant.analysisValid.store(true);
        const float start = p.apvts.getRawParameterValue("tgt_lufs")->load();
        p.assistant.requestSolve(); // the solve for the mix, at the start target
        p.assistant.reqSolve.store(false);

        rig.set("tgt_lufs", start - 2.0f);
        p.assistant.followTargetKnob(1000);
        c.between(p);
        p.assistant.reqSolve.store(false);
        const auto settled = p.assistant.tgtLufsChangedAt + 601;
        p.assistant.followTargetKnob(settled - 1);
        EXPECT_FALSE(p.assistant.reqGain.load()) << c.name << ": before it settles";
        p.assistant.followTargetKnob(settled);
        EXPECT_EQ(p.assistant.reqGain.load(), c.gain) << c.name;
        EXPECT_EQ(p.assistant.tgtLufsChangedAt, 0u) << c.name;
    }
}

TEST(Tick, TargetMoveWhileListeningOrUnmeasured)
{
    {
        TickRig rig;
        auto& p = *rig.proc;
        quietWorker(p);
        p.assistant.analysisValid.store(true);
        p.engine.jobState.store(lt::Engine::jobListening);
        rig.set("tgt_lufs", -12.0f);
        rig.tickAt(1000);
        rig.tickAt(1700);
        EXPECT_EQ(p.assistant.tgtLufsChangedAt, 0u) << "the stamp is cleared";
        EXPECT_FALSE(p.assistant.reqGain.load()) << "nothing is solved while listening";
    }
    {
        TickRig rig;
        auto& p = *rig.proc;
        rig.set("li_on", 0.0f);
        rig.set("tgt_lufs", -12.0f);
        rig.tickAt(1000);
        rig.tickAt(1700);
        lt::AllP cur;
        p.readParams(cur);
        EXPECT_TRUE(cur.on[7]) << "without a measured mix the limiter-only plan is applied again";
        EXPECT_FALSE(p.assistant.reqGain.load());
    }
}

// Three AMOUNT changes 100 ms apart: one solve, 301 ms after the last, and only
// once the worker is idle.
TEST(Tick, AmountResolveDebounce)
{
    TickRig rig;
    auto& p = *rig.proc;
    quietWorker(p);
    p.assistant.analysisValid.store(true);
    for (juce::uint32 t : { 1000u, 1100u, 1200u })
    {
        p.assistant.amountStamp = t;
        rig.tickAt(t);
    }
    rig.tickAt(1500);
    EXPECT_FALSE(p.assistant.reqSolve.load());
    p.engine.jobState.store(lt::Engine::jobMeasuring);
    rig.tickAt(1501);
    EXPECT_FALSE(p.assistant.reqSolve.load()) << "waits while a job runs";
    EXPECT_EQ(p.assistant.amountStamp, 1200u);
    p.engine.jobState.store(lt::Engine::jobIdle);
    p.assistant.fitArmed = true;
    rig.tickAt(1600);
    EXPECT_TRUE(p.assistant.reqSolve.load());
    EXPECT_EQ(p.assistant.amountStamp, 0u);
    EXPECT_FALSE(p.assistant.fitArmed);
}

//==============================================================================
namespace
{
// Counts host change gestures and records which parameters moved.
struct GestureSpy : juce::AudioProcessorListener
{
    explicit GestureSpy(LumentraceProcessor& p) : proc(p) { static_cast<juce::AudioProcessor&>(proc).addListener(this); }
    ~GestureSpy() override { static_cast<juce::AudioProcessor&>(proc).removeListener(this); }
    void audioProcessorParameterChanged(juce::AudioProcessor* p, int index, float) override
    {
        moved.insert(p->getParameters()[index]->getName(64));
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++gestures; }
    LumentraceProcessor& proc;
    std::set<juce::String> moved;
    int gestures = 0;
};

lt::Finding findingOf(lt::Kind kind, int slot = 0)
{
    lt::Finding f;
    f.kind = kind;
    f.slot = slot;
    f.params = lt::paramsOf(kind, slot);
    return f;
}
} // namespace

// A plan arrives: hand-set values of a matching finding survive, the input,
// target, Sculptor, Dither and phase mode stay, and only moved values are written.
TEST(ApplyPlan, KeepsHandSetValuesAndLeavesTheUsersControls)
{
    TickRig rig;
    auto& p = *rig.proc;
    quietWorker(p);
    lt::AllP cur;
    p.readParams(cur);

    // The user lowered the first EQ bell and a Repair band's depth by hand.
    rig.set("eq_b1_g", -4.0f);
    rig.set("rp_2_d", -7.0f);
    {
        const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
        auto bell = findingOf(lt::Kind::mid);
        bell.params = { "eq_b1_g", "eq_b1_f", "eq_b1_q" };
        bell.handSet = true;
        auto ring = findingOf(lt::Kind::ring, 1);
        ring.handSet = true;
        p.assistant.findings = { bell, ring };
    }
    lt::Plan plan;
    plan.params = cur;
    plan.params.eq.bg[0] = 2.0f;
    plan.params.eq.bf[0] = 900.0f;
    plan.params.eq.bg[1] = -1.5f;  // another bell follows the plan
    plan.params.rp[1].d = -2.0f;   // ring of slot 2: not the hand-set slot 1
    plan.params.in = 6.0f;
    plan.params.tgt_lufs = -6.0f;
    plan.params.on[2] = true;
    plan.params.sc.amount = 90.0f;
    plan.params.on[8] = !cur.on[8];
    plan.params.eq.phase = 1;
    auto bell = findingOf(lt::Kind::mid);
    bell.params = { "eq_b1_g", "eq_b1_f", "eq_b1_q" };
    plan.findings = { bell, findingOf(lt::Kind::ring, 2) };
    plan.targetLine = "House / Clean / -9.0 LUFS";
    {
        const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
        p.assistant.plan = plan;
    }
    p.engine.activeSnap.store(2);
    p.engine.jobState.store(lt::Engine::jobSolving);
    p.assistant.solveDone.store(true);

    GestureSpy spy(p);
    rig.tickAt(5000);
    lt::AllP after;
    p.readParams(after);
    EXPECT_EQ(after.eq.bg[0], -4.0f) << "the hand-set bell keeps its gain";
    EXPECT_EQ(after.eq.bf[0], cur.eq.bf[0]) << "and its frequency";
    EXPECT_EQ(after.eq.bg[1], -1.5f);
    EXPECT_NEAR(after.rp[1].d, -2.0f, 1e-4) << "a hand change survives only into the same slot";
    EXPECT_EQ(after.in, cur.in);
    EXPECT_EQ(after.tgt_lufs, cur.tgt_lufs);
    EXPECT_EQ(after.on[2], cur.on[2]);
    EXPECT_EQ(after.sc, cur.sc);
    EXPECT_EQ(after.on[8], cur.on[8]);
    EXPECT_EQ(after.eq.phase, cur.eq.phase);
    EXPECT_EQ(spy.gestures, 2) << "only the two moved values are written";
    EXPECT_EQ(p.engine.activeSnap.load(), -1);
    EXPECT_EQ(p.engine.jobState.load(), lt::Engine::jobIdle) << "settled in the same tick";
    EXPECT_EQ(p.assistant.meterResetAt, 6500u);
    const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
    EXPECT_TRUE(p.assistant.findings[0].handSet);
    EXPECT_FALSE(p.assistant.findings[1].handSet);
    EXPECT_EQ(p.assistant.headline, juce::String("House / Clean / -9.0 LUFS"));
    EXPECT_EQ(p.assistant.planValues.size(), static_cast<size_t>(lt::kNumParams));
}

TEST(ApplyPlan, ChainOrderLevelMatchAndVerification)
{
    struct Case
    {
        const char* name;
        bool fitted, hadAudio;
        float landed, in;
        bool gainKnown;
        bool fitOrderUsed;
    };
    const Case cases[] = {
        { "unfitted plan: default order", false, true, -9.0f, -15.0f, true, false },
        { "fitted plan: the basis order", true, true, -9.0f, -15.0f, true, true },
        { "no audio", false, false, -9.0f, -15.0f, false, false },
        { "mix at -70 LUFS", false, true, -9.0f, -70.0f, false, false },
    };
    for (const Case& c : cases)
    {
        TickRig rig;
        auto& p = *rig.proc;
        quietWorker(p);
        const int fitOrder[lt::kNumModules] = { 6, 5, 4, 3, 2, 1, 0, 7, 8 };
        std::copy(fitOrder, fitOrder + lt::kNumModules, p.assistant.fitOrder);
        p.engine.pendingOrder.store(lt::Engine::packOrder(fitOrder)); // a reordered chain playing
        p.engine.abPlanGainDb.store(1.25f);
        p.assistant.haveCapture.store(true);
        lt::Plan plan;
        p.readParams(plan.params);
        plan.fitted = c.fitted;
        plan.hadAudio = c.hadAudio;
        plan.landedLufs = c.landed;
        plan.planInLufs = c.in;
        {
            const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
            p.assistant.plan = plan;
        }
        p.assistant.solveDone.store(true);
        rig.tickAt(5000);

        int order[lt::kNumModules];
        lt::Engine::unpackOrder(p.engine.pendingOrder.load(), order);
        EXPECT_EQ(order[0], c.fitOrderUsed ? 6 : 0) << c.name;
        EXPECT_EQ(order[6], c.fitOrderUsed ? 0 : 6) << c.name;
        EXPECT_EQ(p.engine.abPlanGainDb.load(), c.gainKnown ? 6.0f : 1.25f) << c.name;
        EXPECT_TRUE(p.assistant.reqVerify.load()) << c.name;
        EXPECT_TRUE(p.assistant.verifyWholeTrack.load()) << c.name;
    }
}

TEST(ApplyPlan, GainResultEndsWithTheLoudnessFinding)
{
    TickRig rig;
    auto& p = *rig.proc;
    quietWorker(p);
    {
        const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
        p.assistant.findings = { findingOf(lt::Kind::loudness), findingOf(lt::Kind::mid), findingOf(lt::Kind::top) };
        p.assistant.gainResult.gain = 4.3f;
        p.assistant.gainResult.landedLufs = -9.0f;
        p.assistant.gainResult.measured = true;
        p.assistant.solveSettings.genre = 0;
        p.assistant.solveSettings.style = 1;
        p.assistant.solveSettings.targetLufs = -9.0f;
        p.assistant.planValues["li_gain"] = 0.0f;
    }
    p.assistant.gainDone.store(true);
    rig.tickAt(4000);
    lt::AllP after;
    p.readParams(after);
    EXPECT_NEAR(after.li.gain, 4.3f, 1e-4);
    const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
    ASSERT_EQ(p.assistant.findings.size(), 3u);
    EXPECT_EQ(p.assistant.findings[0].kind, lt::Kind::mid);
    EXPECT_EQ(p.assistant.findings[1].kind, lt::Kind::top);
    EXPECT_EQ(p.assistant.findings[2].kind, lt::Kind::loudness);
    EXPECT_EQ(p.assistant.headline, juce::String("House / Warm / -9.0 LUFS"));
    EXPECT_EQ(p.assistant.planValues["li_gain"], 4.3f);
    EXPECT_EQ(p.assistant.meterResetAt, 5500u);
}

//==============================================================================
TEST(Verification, Sentences)
{
    lt::VerifyResult v;
    v.analysis.integrated = -9.04f;
    v.analysis.truePeak = -1.02f;
    v.limitAvg = 1.84f;
    v.limitMax = 4.46f;
    v.limitMaxAt = 125.0f;
    v.gain = 6.3f;
    lt::SolveSettings s;
    s.targetLufs = -9.0f;
    EXPECT_EQ(lt::verifiedSentence(v, s, true),
              juce::String("Verified on the whole track: -9.0 LUFS, true peak -1.0 dBTP, 1.8 dB average limiting on the "
                           "loud parts (4.5 dB at most, at 2:05). GAIN +6.3 dB"));
    v.corrected = true;
    v.gain = -0.4f;
    EXPECT_EQ(lt::verifiedSentence(v, s, false),
              juce::String("Verified on everything heard: -9.0 LUFS, true peak -1.0 dBTP, 1.8 dB average limiting on the "
                           "loud parts (4.5 dB at most, at 2:05). GAIN -0.4 dB (set on the loudest stretch, adjusted "
                           "once the whole track was measured)"));

    // A master short of the target with the GAIN at its end stop says so, by
    // how much and why.
    {
        lt::VerifyResult e = v;
        e.corrected = false;
        e.gain = 24.0f;
        e.analysis.integrated = -14.77f;
        EXPECT_EQ(lt::verifiedSentence(e, s, true),
                  juce::String("Verified on the whole track: -14.8 LUFS, 5.8 LU under the target, held back by GAIN "
                               "at its +24 dB end stop, true peak -1.0 dBTP, 1.8 dB average limiting on the loud "
                               "parts (4.5 dB at most, at 2:05). GAIN +24.0 dB"));
        e.analysis.integrated = -9.46f; // under half an LU short: on target
        EXPECT_FALSE(lt::verifiedSentence(e, s, true).contains("under the target"));
    }
    // A limiter that takes nothing has no hit to point at: no time beside
    // its 0.0 dB; the least reduction that prints keeps its time.
    {
        lt::VerifyResult idle = v;
        idle.corrected = false;
        idle.limitAvg = 0.0f;
        idle.limitMaxAt = 0.0f;
        const struct
        {
            float most;
            const char* shown;
        } idles[] = { { 0.0f, "(0.0 dB at most). GAIN" }, { 0.04f, "(0.0 dB at most). GAIN" },
                      { 0.06f, "(0.1 dB at most, at 0:00). GAIN" } };
        for (const auto& c : idles)
        {
            idle.limitMax = c.most;
            EXPECT_TRUE(lt::verifiedSentence(idle, s, true).contains(c.shown)) << lt::verifiedSentence(idle, s, true);
        }
    }

    v.heldBack = true;
    v.corrected = false;
    v.gain = 5.0f;
    v.analysis.integrated = -10.46f;
    s.style = 3;
    s.recipes = lt::Recipe::keepDynamics | lt::Recipe::loudAndDense;
    EXPECT_EQ(lt::verifiedSentence(v, s, true),
              juce::String("Verified on the whole track: -10.5 LUFS, 1.5 LU under the target, held so the loud parts "
                           "take at most 3.6 dB of limiting. GAIN +5.0 dB"));
    // Named by the measure that held it.
    v.stopBy = lt::HoldStop::loudest;
    v.stopValue = 8.2f;
    v.stopBound = 6.6f;
    v.limitMax = 9.4f; // the deepest reduction, on one hit: named apart from the bound
    EXPECT_EQ(lt::verifiedSentence(v, s, true),
              juce::String("Verified on the whole track: -10.5 LUFS, 1.5 LU under the target, held so the most "
                           "limited 5 % of the loud parts take at most 6.6 dB of limiting (the deepest reduction, on "
                           "the hit at 2:05: 9.4 dB). GAIN +5.0 dB"));
    v.stopBy = lt::HoldStop::average;
    v.stopValue = 4.0f;
    v.stopBound = 3.6f;
    EXPECT_EQ(lt::verifiedSentence(v, s, true),
              juce::String("Verified on the whole track: -10.5 LUFS, 1.5 LU under the target, held so the loud parts "
                           "take at most 3.6 dB of average limiting. GAIN +5.0 dB"));
}

// What the GAIN in force came from, after each kind of verification: one that
// aimed the GAIN itself says so; one that verified the same GAIN again keeps
// what it came from (held only while still short of the target); a GAIN moved
// by hand since came from neither.
TEST(Verification, LandingFollowsWhatTheGainCameFrom)
{
    lt::Landing corrected;
    corrected.gain = 6.9f;
    corrected.corrected = true;
    corrected.verified = true;
    lt::Landing held = corrected;
    held.heldBack = true;
    held.stopBy = lt::HoldStop::loudest;
    held.stopValue = 6.4f;
    held.stopBound = 5.0f;
    lt::Landing plan; // a plan held back on the excerpt
    plan.gain = 5.2f;
    plan.heldBack = true;

    struct Case
    {
        const char* what;
        lt::Landing before;
        bool vCorrected, vHeld;
        float vGain, vLanded;
        bool corrected, heldBack;
        lt::HoldStop stopBy;
    };
    const Case cases[] = {
        { "corrected by the verification", plan, true, false, 6.0f, -9.0f, true, false, lt::HoldStop::none },
        { "held by the verification", plan, true, true, 5.8f, -10.4f, true, true, lt::HoldStop::average },
        { "held without moving the GAIN", corrected, false, true, 6.9f, -10.4f, false, true, lt::HoldStop::average },
        { "the corrected GAIN verified again", corrected, false, false, 6.9f, -9.0f, true, false, lt::HoldStop::none },
        { "a held GAIN verified again", held, false, false, 6.92f, -10.0f, true, true, lt::HoldStop::loudest },
        { "a held GAIN now at the target", held, false, false, 6.9f, -9.02f, true, false, lt::HoldStop::none },
        { "the plan's held GAIN verified", plan, false, false, 5.2f, -10.1f, false, true, lt::HoldStop::none },
        { "a GAIN moved by hand", held, false, false, 5.0f, -12.0f, false, false, lt::HoldStop::none },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        lt::VerifyResult v;
        v.ok = true;
        v.corrected = c.vCorrected;
        v.heldBack = c.vHeld;
        if (c.vHeld)
        {
            v.stopBy = lt::HoldStop::average;
            v.stopValue = 3.1f;
            v.stopBound = 2.5f;
        }
        v.gain = c.vGain;
        v.analysis.integrated = c.vLanded;
        const lt::Landing l = lt::verifiedLanding(c.before, v, -9.0f);
        EXPECT_EQ(l.gain, c.vGain);
        EXPECT_EQ(l.landedLufs, c.vLanded);
        EXPECT_EQ(l.targetLufs, -9.0f);
        EXPECT_TRUE(l.verified);
        EXPECT_EQ(l.corrected, c.corrected);
        EXPECT_EQ(l.heldBack, c.heldBack);
        EXPECT_EQ(l.stopBy, c.stopBy);
    }
}

// A true peak over the ceiling is never written as the ceiling or under it:
// it takes two decimals, rounded up; at or under the ceiling one decimal.
TEST(Verification, TruePeakOverTheCeilingIsNotRoundedIntoIt)
{
    struct Case
    {
        float peak, ceiling;
        const char* text;
    };
    const Case cases[] = {
        { -0.994f, -1.0f, "-0.99" }, { -0.9999f, -1.0f, "-0.99" }, { -0.96f, -1.0f, "-0.96" },
        { -0.949f, -1.0f, "-0.9" },  { -1.0f, -1.0f, "-1.0" },     { -1.004f, -1.0f, "-1.0" },
        { -0.46f, -0.5f, "-0.46" },  { -1.5f, -2.0f, "-1.5" },     { 0.004f, 0.0f, "0.01" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(lt::truePeakText(c.peak, c.ceiling), juce::String(c.text)) << c.peak << " against " << c.ceiling;

    lt::VerifyResult v;
    v.analysis.integrated = -9.04f;
    v.analysis.truePeak = -0.994f;
    v.limitAvg = 1.84f;
    v.limitMax = 4.46f;
    v.limitMaxAt = 125.0f;
    v.gain = 6.3f;
    lt::SolveSettings s;
    s.targetLufs = -9.0f;
    s.ceiling = -1.0f;
    EXPECT_EQ(lt::verifiedSentence(v, s, true),
              juce::String("Verified on the whole track: -9.0 LUFS, true peak -0.99 dBTP, 1.8 dB average limiting on the "
                           "loud parts (4.5 dB at most, at 2:05). GAIN +6.3 dB"));
}

// The output trim of an adopted verification is what the chain plays: the
// processor's output is the untrimmed one times the trim's gain once it has
// glided in. A saved state keeps the trim and a restore into another
// instance plays it; a state without one plays untrimmed.
TEST(Verification, AdoptedTrimIsPlayedAndSaved)
{
    TickRig plain, trimmed;
    for (TickRig* rig : { &plain, &trimmed })
    {
        quietWorker(*rig->proc);
        rig->allModulesOff();
        rig->set("li_on", 1.0f);
        rig->set("li_gain", 9.0f);
    }
    {
        auto& a = trimmed.proc->assistant;
        const lt::ResultsLock::ScopedLockType sl(a.resultsLock);
        a.verifyResult.ok = true;
        a.verifyResult.gain = 9.0f;
        a.verifyResult.trim = -0.37f;
        a.verifyResult.analysis.integrated = -9.0f;
    }
    trimmed.proc->assistant.verifyDone.store(true);
    trimmed.tickAt(4000);
    EXPECT_EQ(trimmed.proc->engine.limiterTrim.load(), -0.37f);
    // An adopted check starts the chain afresh where the transport next
    // starts; the plain chain does the same, so the trim is all that differs.
    EXPECT_TRUE(trimmed.proc->engine.restartAtStart.load());
    plain.proc->engine.restartAtStart.store(true);

    std::vector<float> aL, aR, bL, bR;
    plain.play(sec(1.5), lt::test::noise(0.3f, 5), &aL, &aR);
    trimmed.play(sec(1.5), lt::test::noise(0.3f, 5), &bL, &bR);
    ASSERT_EQ(aL.size(), bL.size());
    const auto g = static_cast<float>(std::pow(10.0, -0.37 / 20.0));
    for (size_t i = static_cast<size_t>(sec(1.0)); i < aL.size(); ++i)
    {
        ASSERT_EQ(bL[i], aL[i] * g) << i;
        ASSERT_EQ(bR[i], aR[i] * g) << i;
    }

    const auto saved = lt::test::saveState(*trimmed.proc);
    const auto xml = lt::test::stateXml(saved);
    EXPECT_EQ(xml->getChildByName("LUMENTRACE")->getStringAttribute("limiterTrim").getFloatValue(), -0.37f);
    TickRig other;
    quietWorker(*other.proc);
    lt::test::restoreState(*other.proc, saved);
    EXPECT_EQ(other.proc->engine.limiterTrim.load(), -0.37f);
    lt::test::restoreState(*other.proc, lt::test::saveState(*plain.proc));
    EXPECT_EQ(other.proc->engine.limiterTrim.load(), 0.0f);
}

// A verification that corrected the GAIN writes it, and the plan value follows,
// so the loudness finding is not marked as set by hand.
TEST(Verification, AdoptsACorrectedGain)
{
    TickRig rig;
    auto& p = *rig.proc;
    quietWorker(p);
    lt::AllP cur;
    p.readParams(cur);
    {
        const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
        p.assistant.findings = { findingOf(lt::Kind::loudness) };
        p.assistant.planValues = lt::captureParams(cur);
        p.assistant.verifyResult.ok = true;
        p.assistant.verifyResult.corrected = true;
        p.assistant.verifyResult.gain = 3.7f;
        p.assistant.verifyResult.analysis.integrated = -9.1f;
        p.assistant.verifyResult.analysis.loudLoudness = -8.0f;
        p.assistant.analysis.loudLoudness = -14.5f;
    }
    p.assistant.verifyPending.store(true);
    const int gen = p.assistant.verifyGen.load();
    p.assistant.verifyDone.store(true);
    p.assistant.loudTick = 0;
    rig.tickAt(4000);
    lt::AllP after;
    p.readParams(after);
    EXPECT_NEAR(after.li.gain, 3.7f, 1e-4);
    EXPECT_FALSE(p.assistant.verifyPending.load());
    EXPECT_EQ(p.assistant.verifyGen.load(), gen + 1);
    EXPECT_EQ(p.assistant.verifiedHash, p.assistant.chainHash());
    EXPECT_EQ(p.engine.abPlanGainDb.load(), 6.5f);
    rig.tickAt(4400); // the hand-set check runs
    const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
    EXPECT_FALSE(p.assistant.findings[0].handSet);
    EXPECT_TRUE(p.assistant.findings[0].hasAfter);
    EXPECT_TRUE(p.assistant.findings[0].did.startsWith("Verified on everything heard: -9.1 LUFS"));
    // The loudness lines name the corrected GAIN, not the excerpt's estimate.
    const auto loud = std::find_if(p.assistant.notes.begin(), p.assistant.notes.end(), [](const lt::Note& n) { return n.loud; });
    ASSERT_NE(loud, p.assistant.notes.end());
    EXPECT_TRUE(loud->text.startsWith("Loudness: GAIN +3.7 dB")) << loud->text;
}

// A plan held back on the excerpt and verified at its own GAIN: every loudness
// line says the verified landing, not the excerpt's.
TEST(Verification, LoudnessLinesSayTheVerifiedLanding)
{
    TickRig rig;
    auto& p = *rig.proc;
    quietWorker(p);
    rig.set("tgt_lufs", -9.0f);
    lt::AllP cur;
    p.readParams(cur);
    {
        const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
        p.assistant.findings = { findingOf(lt::Kind::loudness) };
        p.assistant.planValues = lt::captureParams(cur);
        p.assistant.landing.heldBack = true;
        p.assistant.landing.gain = cur.li.gain;
        p.assistant.notes = { lt::Note { 7, "Loudness: Landed at -11.1 LUFS, 2.1 LU under the target: going further would take "
                                  "2.6 dB of average limiting on the loud parts, over the 2.0 dB the style allows. "
                                  "GAIN +5.0 dB. Target -9.0 LUFS.",
                               true } };
        p.assistant.verifyResult.ok = true;
        p.assistant.verifyResult.corrected = false;
        p.assistant.verifyResult.gain = cur.li.gain;
        p.assistant.verifyResult.analysis.integrated = -14.2f;
        p.assistant.verifyResult.analysis.truePeak = -1.0f;
        p.assistant.verifyResult.limitAvg = 1.0f;
        p.assistant.verifyResult.limitMax = 3.0f;
    }
    p.assistant.verifyPending.store(true);
    p.assistant.verifyDone.store(true);
    p.assistant.loudTick = 0;
    rig.tickAt(4000);
    const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
    EXPECT_TRUE(p.assistant.findings[0].did.startsWith("Verified on everything heard: -14.2 LUFS")) << p.assistant.findings[0].did;
    int loudLines = 0;
    for (const auto& n : p.assistant.notes)
        if (n.loud)
        {
            ++loudLines;
            EXPECT_FALSE(n.text.contains("-11.1")) << n.text;
        }
    EXPECT_GE(loudLines, 2);
    const auto loud = std::find_if(p.assistant.notes.begin(), p.assistant.notes.end(), [](const lt::Note& n) { return n.loud; });
    ASSERT_NE(loud, p.assistant.notes.end());
    EXPECT_TRUE(loud->text.startsWith("Loudness: Landed at -14.2 LUFS, 5.2 LU under the target: going further would "
                                      "take more limiting than the style allows. GAIN "))
        << loud->text;
}

// A change by hand is verified once the chain stood still for 1.5 s; a move
// and back within that time verifies nothing and clears the pending mark.
TEST(Verification, ReverifiesAfterStillness)
{
    TickRig rig;
    auto& p = *rig.proc;
    quietWorker(p);
    p.assistant.haveCapture.store(true);
    p.assistant.verifyShownValid = true;
    p.assistant.verifiedHash = p.assistant.verifyHash = p.assistant.chainHash();
    const float eqGain = 0.0f;

    rig.set("eq_b2_g", 1.0f);
    rig.tickAt(1000);
    EXPECT_TRUE(p.assistant.verifyPending.load());
    EXPECT_TRUE(p.assistant.cancel.load()) << "a verification of an older chain stops";
    rig.set("eq_b2_g", eqGain);
    rig.tickAt(1500);
    EXPECT_FALSE(p.assistant.verifyPending.load()) << "back to the verified chain";
    rig.tickAt(4000);
    EXPECT_FALSE(p.assistant.reqVerify.load());

    // Reordering alone changes the chain.
    const int reversed[lt::kNumModules] = { 6, 5, 4, 3, 2, 1, 0, 7, 8 };
    p.engine.pendingOrder.store(lt::Engine::packOrder(reversed));
    rig.tickAt(5000);
    EXPECT_TRUE(p.assistant.verifyPending.load());
    rig.tickAt(6500);
    EXPECT_FALSE(p.assistant.reqVerify.load());
    rig.tickAt(6501);
    EXPECT_TRUE(p.assistant.reqVerify.load());
    EXPECT_FALSE(p.assistant.verifyWholeTrack.load()) << "no GAIN correction for a change by hand";
}

//==============================================================================
TEST(GuideInputs, SculptorFixInForce)
{
    lt::ScP fix;
    fix.amount = 70.0f;
    fix.lo = 200.0f;
    fix.hi = 2000.0f;
    struct Case
    {
        const char* name;
        bool on;
        std::function<void(lt::ScP&)> move;
        bool inForce;
    };
    const Case cases[] = {
        { "unchanged", true, [](lt::ScP&) {}, true },
        { "amount by 0.4", true, [](lt::ScP& s) { s.amount += 0.4f; }, true },
        { "amount by 0.6", true, [](lt::ScP& s) { s.amount += 0.6f; }, false },
        { "switched off", false, [](lt::ScP&) {}, false },
        { "lo 200 to 220 Hz", true, [](lt::ScP& s) { s.lo = 220.0f; }, false },
        { "lo 200 to 202 Hz", true, [](lt::ScP& s) { s.lo = 202.0f; }, true },
        { "another focus", true, [](lt::ScP& s) { s.focus = 3; }, false },
        { "enhance by 0.06", true, [](lt::ScP& s) { s.enhance += 0.06f; }, false },
    };
    for (const Case& c : cases)
    {
        lt::ScP now = fix;
        c.move(now);
        EXPECT_EQ(lt::sculptorFixInForce(c.on, now, fix), c.inForce) << c.name;
    }
}

TEST(GuideInputs, BeforeAndWhileChecking)
{
    TickRig rig;
    auto& p = *rig.proc;
    quietWorker(p);
    {
        lt::GuideSources s;
        p.assistant.gatherGuideSources(s);
        EXPECT_EQ(s.input.masterInsight, nullptr);
        EXPECT_EQ(s.input.mixInsight, nullptr);
        EXPECT_EQ(s.input.analysis, nullptr);
        EXPECT_EQ(s.input.verify, nullptr);
        EXPECT_FALSE(s.input.fixApplied);
        EXPECT_TRUE(s.input.fixTitle.isEmpty());
        EXPECT_FALSE(s.input.masterPending);
    }
    p.assistant.haveCapture.store(true);
    p.assistant.insightValid.store(true);
    {
        lt::GuideSources s;
        p.assistant.gatherGuideSources(s);
        EXPECT_NE(s.input.mixInsight, nullptr);
        EXPECT_EQ(s.input.verify, nullptr);
        EXPECT_TRUE(s.input.masterPending);
    }
    {
        const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
        p.assistant.verifyShownValid = true;
        p.assistant.verifyShown.insight.valid = false;
    }
    {
        lt::GuideSources s;
        p.assistant.gatherGuideSources(s);
        EXPECT_NE(s.input.verify, nullptr);
        EXPECT_EQ(s.input.masterInsight, nullptr);
        EXPECT_TRUE(s.input.masterPending);
    }
}


//==============================================================================
// Stages run in a fixed order within one tick: a plan applied late in the
// tick leaves the busy state idle at its end; a verification adopted in the
// tick reaches the guide step only on the next one.
TEST(Tick, StageOrderWithinATick)
{
    TickRig rig;
    auto& p = *rig.proc;
    quietWorker(p);
    p.assistant.haveCapture.store(true);
    p.engine.jobState.store(lt::Engine::jobSolving);
    {
        const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
        p.readParams(p.assistant.plan.params);
    }
    p.assistant.solveDone.store(true);
    rig.tickAt(2000);
    EXPECT_EQ(p.engine.jobState.load(), lt::Engine::jobIdle) << "applied and idle in the same tick";
    EXPECT_TRUE(p.assistant.reqVerify.load());

    p.assistant.reqVerify.store(false);
    p.assistant.insightValid.store(true);
    {
        const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
        p.assistant.insight.valid = true;
        p.assistant.verifyResult.ok = true;
        p.assistant.verifyResult.insight.valid = true;
    }
    p.assistant.refreshProblems(false); // the reports are current: the tick's refresh keeps them
    {
        const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
        p.assistant.masterProblems.valid = true; // a guide step after the adoption would finish at once
    }
    p.assistant.guidePending = true;
    p.assistant.verifyDone.store(true);
    rig.tickAt(2100);
    EXPECT_TRUE(p.assistant.verifyShownValid);
    EXPECT_TRUE(p.assistant.guidePending) << "the guide step ran before the adoption";
    lt::AllP now;
    p.readParams(now);
    rig.set("eq_b1_g", now.eq.bg[0] + 1.0f); // the chain moved on since the verification
    rig.tickAt(2200);
    EXPECT_FALSE(p.assistant.guidePending) << "the next tick's guide step saw the verification";
}

// Linear phase waits for a kernel of the current EQ; natural phase is at once;
// tiny EQ moves and phase switches with unchanged settings build nothing.
TEST(Tick, LinearPhaseKernel)
{
    TickRig rig;
    auto& p = *rig.proc;
    quietWorker(p);
    auto& kernel = p.engine.eq.linearPhase;
    lt::AllP start;
    p.readParams(start);
    rig.set("eq_b2_g", start.eq.bg[1] + 2.0f); // the prepared kernel no longer fits the EQ
    kernel.pending.store(1); // an earlier kernel the audio thread has not taken yet
    rig.set("eq_phase", 1.0f);
    rig.tickAt(2000);
    EXPECT_EQ(p.engine.phaseMode.load(), 0) << "no kernel could be built yet";
    kernel.adoptPending();
    rig.tickAt(2100);
    EXPECT_EQ(p.engine.phaseMode.load(), 1);
    EXPECT_EQ(kernel.pending.load(), 1) << "a kernel was built";
    kernel.adoptPending();

    lt::AllP now;
    p.readParams(now);
    rig.set("eq_b1_g", now.eq.bg[0] + 0.00005f);
    rig.tickAt(2200);
    EXPECT_EQ(kernel.pending.load(), 0) << "a move within 0.0001 builds nothing";
    rig.set("eq_b1_g", now.eq.bg[0] + 1.0f);
    rig.tickAt(2300);
    EXPECT_EQ(kernel.pending.load(), 1) << "a real move builds a new kernel";
    kernel.adoptPending();

    rig.set("eq_phase", 0.0f);
    rig.tickAt(2400);
    EXPECT_EQ(p.engine.phaseMode.load(), 0) << "natural phase at once";
    rig.set("eq_phase", 1.0f);
    rig.tickAt(2500);
    EXPECT_EQ(p.engine.phaseMode.load(), 1);
    EXPECT_EQ(kernel.pending.load(), 0) << "the kernel of the unchanged EQ is used again";
}

// What a capture may be trusted for depends on where it came from.
TEST(ListenHandover, FlagsBySource)
{
    struct Case
    {
        bool reference;
        int source;
        bool lossy, levelTrusted;
    };
    const Case cases[] = {
        { true, 0, false, true }, { true, 1, true, true }, { true, 2, true, false },
        { false, 0, false, true }, { false, 1, false, true }, { false, 2, false, true },
    };
    for (const Case& c : cases)
    {
        lt::test::Rig rig(8000.0, 80); // a small rate keeps the capture buffers small
        auto& p = *rig.proc;
        p.assistant.clockMs = &testClock;
        armListen(p, c.reference, c.source);
        quietWorker(p);
        const int count = 8 * 8000;
        for (int i = 0; i < count; ++i)
            p.engine.captureL[static_cast<size_t>(i)] = p.engine.captureR[static_cast<size_t>(i)] = 0.25f;
        p.engine.captureCount.store(count);
        p.engine.listenStopReason.store(0);
        p.engine.listenStopSec.store(8.0f);
        p.engine.listenStopped.store(true);
        gNow = 2000;
        p.timerCallback();
        const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
        const auto name = juce::String(c.reference ? "reference" : "mix") + " from source " + juce::String(c.source);
        ASSERT_EQ(p.assistant.pendingCapture.left.size(), static_cast<size_t>(count)) << name;
        EXPECT_EQ(p.assistant.pendingCapture.lossy, c.lossy) << name;
        EXPECT_EQ(p.assistant.pendingCapture.levelTrusted, c.levelTrusted) << name;
    }
}

//==============================================================================
// After the first verified plan of a new mix, a move the master made worse at
// 100 % is halved once, with its note, and solved again; one at 50 % or set by
// hand is left alone, and two guide lines naming one move halve it once.
namespace
{
// A mix measured and its master verified, the problem reports of both in:
// what the self-check looks at (the worker stopped, so nothing else moves).
void measuredAndVerified(LumentraceProcessor& p)
{
    quietWorker(p);
    p.assistant.haveCapture.store(true);
    p.assistant.insightValid.store(true);
    const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
    p.assistant.insight.valid = true;
    p.assistant.verifyShown.ok = true;
    p.assistant.verifyShown.insight.valid = true;
    p.assistant.verifyShownValid = true;
    p.assistant.problems.valid = true;
    p.assistant.masterProblems.valid = true;
}
} // namespace

TEST(SelfCheck, HalvesAMoveThatMadeTheMasterWorse)
{
    struct Case
    {
        const char* name;
        float amount;
        bool handSet;
        bool twoLines;
        float after;
        bool halvedBefore = false; // this check halved it on an earlier look
        float remaining = 0.0f;    // held at its limit with this much left undone
    };
    const Case cases[] = {
        { "at 100 %", 1.0f, false, false, 0.5f },
        { "at 50 % by the user", 0.5f, false, false, 0.5f },
        { "set by hand", 1.0f, true, false, 1.0f },
        { "two lines name it", 1.0f, false, true, 0.5f },
        // Halved before and still worse: taken out.
        { "halved before", 0.5f, false, false, 0.0f, true },
        // A 2 dB move held at its limit with 2 dB undone: half of it as it
        // plays is AMOUNT 25 % (25 % of 4 dB, 1 dB); 50 % would still play
        // the whole 2 dB.
        { "held at its limit", 1.0f, false, false, 0.25f, false, 2.0f },
    };
    for (const Case& c : cases)
    {
        TickRig rig;
        auto& p = *rig.proc;
        measuredAndVerified(p);
        {
            const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
            lt::Problem mud;
            mud.kind = lt::ProblemKind::mud;
            mud.severity = 2;
            mud.sure = 0.8f;
            mud.loHz = 150.0f;
            mud.hiHz = 400.0f;
            mud.title = "Muddy low mids";
            p.assistant.masterProblems.problems = { mud };
            if (c.twoLines)
            {
                lt::Problem boom = mud;
                boom.kind = lt::ProblemKind::bassBoom;
                boom.loHz = 60.0f;
                boom.hiHz = 200.0f;
                boom.title = "Booming bass";
                p.assistant.masterProblems.problems.push_back(boom);
            }
            auto f = findingOf(lt::Kind::lowmid);
            f.hz = 180.0f;
            f.hzHi = 350.0f;
            f.applied = 2.0f;
            f.amount = c.amount;
            f.handSet = c.handSet;
            f.capped = c.remaining > 0.0f;
            f.remaining = c.remaining;
            f.did = "raised 180 to 350 Hz by 2 dB";
            p.assistant.findings = { f };
            if (c.halvedBefore)
                p.assistant.selfNotes[static_cast<int>(lt::Kind::lowmid) * 16] =
                    "Lumentrace halved this itself: at 100 % it made \"Muddy low mids\" worse on the master.";
        }
        p.assistant.verifiedHash = p.assistant.chainHash();
        p.assistant.guidePending = true;
        const auto changes = p.assistant.changeGen.load();
        p.assistant.guideAndSelfCheck();

        const bool halved = c.after != c.amount;
        const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
        // A change is looked at again once its master is checked.
        EXPECT_EQ(p.assistant.guidePending, halved) << c.name;
        EXPECT_FLOAT_EQ(p.assistant.findings[0].amount, c.after) << c.name;
        EXPECT_EQ(p.assistant.changeGen.load() != changes, halved) << c.name;
        const int key = static_cast<int>(lt::Kind::lowmid) * 16;
        if (halved)
        {
            ASSERT_EQ(p.assistant.selfNotes.count(key), 1u) << c.name;
            EXPECT_TRUE(p.assistant.selfNotes[key].startsWith(
                c.halvedBefore ? "Lumentrace took this out itself: at half it still made \"Muddy low mids\" worse"
                               : "Lumentrace halved this itself: at 100 % it made \""))
                << c.name << ": " << p.assistant.selfNotes[key];
            EXPECT_EQ(p.assistant.amountStamp, gNow) << c.name << ": a re-solve is due, stamped by the tick's clock";
        }
        else
        {
            EXPECT_EQ(p.assistant.selfNotes.count(key), 0u) << c.name;
        }
        if (!halved)
            continue;
        // Its re-solve placed and checking: the look waits for that check.
        // A change by hand meanwhile leaves nothing of its own to look at.
        p.assistant.amountStamp = 0;
        p.assistant.verifyPending.store(true);
        for (const bool byHand : { false, true })
        {
            if (byHand)
                p.assistant.selfChange = lt::Assistant::SelfChange {};
            const lt::ResultsLock::ScopedUnlockType unlocked(p.assistant.resultsLock);
            p.assistant.guideAndSelfCheck();
            EXPECT_EQ(p.assistant.guidePending, !byHand) << c.name << (byHand ? ": by hand" : ": its own");
        }
    }
}

// A line measured worse on the whole track with a module switched off as a
// whole names no one move of it: every move the solve set in that module is
// halved, the low shelf that cannot reach the hats' band as well as the
// presence bell that can, but never the high-pass. Where only the Limiter moves it back, the line is
// the price of the target and no move is touched. Where the Limiter moves it
// back the most, a style move (the glue) that moves it back by the step as
// well is turned down all the same; the EQ's moves, each answering a line of
// its own, are not.
TEST(SelfCheck, AModuleMeasuredOnTheWholeTrackHasEveryMoveHalved)
{
    struct Case
    {
        const char* name;
        float eqOff, limiterOff, glueOff; // the hats' figure on the whole track with each off (4.6 with all on)
        bool byEq;                        // the EQ's moves are turned down
        bool byGlue;                      // the glue is
    };
    const Case cases[] = {
        { "the EQ moves it back", 2.6f, 4.7f, 4.6f, true, false },
        { "only the Limiter moves it back", 4.5f, 2.9f, 4.6f, false, false },
        { "the Limiter the most, the glue by the step as well", 4.5f, 2.9f, 4.0f, false, true },
        { "the Limiter the most, the EQ by the step as well", 4.0f, 2.9f, 4.6f, false, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const bool byEq = c.byEq;
        TickRig rig;
        auto& p = *rig.proc;
        measuredAndVerified(p);
        {
            const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
            const auto figure = [](float v) {
                lt::Insight in;
                in.valid = true;
                in.metric[lt::InsightMetric::spikeHigh] = v;
                in.measured[lt::InsightMetric::spikeHigh] = true;
                return in;
            };
            p.assistant.insight = figure(2.5f);
            p.assistant.verifyShown.insight = figure(4.6f);
            lt::Problem hats;
            hats.kind = lt::ProblemKind::sharpHits;
            hats.metric = lt::InsightMetric::spikeHigh;
            hats.high = true;
            hats.severity = 2;
            hats.sure = 0.8f;
            hats.loHz = 6300.0f;
            hats.hiHz = 12500.0f;
            hats.typicalLo = -0.8f;
            hats.typicalHi = 3.4f;
            hats.measured = 4.6f;
            hats.title = "Sharp hats and esses (6-12 kHz)";
            p.assistant.masterProblems.problems = { hats };
            auto shelf = findingOf(lt::Kind::low);
            shelf.mod = 1;
            shelf.hz = 90.0f;
            shelf.applied = 2.0f;
            shelf.did = "Low shelf +2.0 dB at 90 Hz";
            auto bell = findingOf(lt::Kind::presence);
            bell.mod = 1;
            bell.hz = 6300.0f;
            bell.applied = 1.5f;
            bell.did = "Broad bell +1.5 dB at 6.30 kHz";
            // The high-pass that takes out the mix's DC offset has no band
            // the line could be in, and stays whatever the line.
            auto highPass = findingOf(lt::Kind::subsonic);
            highPass.mod = 1;
            highPass.applied = 20.0f;
            highPass.did = "High-pass at 20.0 Hz, 24 dB/oct";
            auto glue = findingOf(lt::Kind::glue);
            glue.mod = 3;
            glue.applied = 0.8f;
            glue.did = "Low band below 120 Hz at 2.0:1, 30 / 200 ms, about 0.8 dB";
            p.assistant.findings = { shelf, bell, highPass, glue };
            auto credit = std::make_shared<lt::WholeCredit>();
            credit->known[1] = credit->known[3] = credit->known[7] = true;
            credit->without[1] = figure(c.eqOff);
            credit->without[3] = figure(c.glueOff);
            credit->without[7] = figure(c.limiterOff);
            p.assistant.verifyShown.wholeCredit = credit;
        }
        p.assistant.verifiedHash = p.assistant.chainHash();
        p.assistant.guidePending = true;
        p.assistant.guideAndSelfCheck();

        const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
        EXPECT_FLOAT_EQ(p.assistant.findings[1].amount, byEq ? 0.5f : 1.0f) << "the presence bell";
        EXPECT_FLOAT_EQ(p.assistant.findings[0].amount, byEq ? 0.5f : 1.0f) << "the low shelf";
        EXPECT_FLOAT_EQ(p.assistant.findings[2].amount, 1.0f) << "the high-pass";
        EXPECT_FLOAT_EQ(p.assistant.findings[3].amount, c.byGlue ? 0.5f : 1.0f) << "the glue";
        // The low shelf, far from the hats' band, was turned down with the
        // rest of the EQ: its note says so.
        if (byEq)
        {
            const auto& shelf = p.assistant.findings[0];
            const auto note = p.assistant.selfNotes.find(static_cast<int>(shelf.kind) * 16 + shelf.slot);
            ASSERT_NE(note, p.assistant.selfNotes.end());
            EXPECT_EQ(note->second, "Lumentrace halved this itself: at 100 % it made \"Sharp hats and esses (6-12 kHz)\" "
                                    "worse on the master, with the EQ's other moves.");
        }
    }
}

// The Sculptor's values the self-check writes to the host at once are its
// own change until the plan solved with them is in place; anything else
// moved since makes the change the user's.
TEST(SelfCheck, TheSculptorsOwnWritesStayItsChange)
{
    TickRig rig;
    auto& p = *rig.proc;
    quietWorker(p);
    p.assistant.verifiedHash = p.assistant.chainHash();
    p.assistant.writeParamValue("sc_on", 0.0f);
    {
        const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
        p.assistant.selfChange = lt::Assistant::SelfChange {};
        p.assistant.selfChange.active = true;
        p.assistant.selfChange.settingsKey = p.assistant.settingsKey(p.assistant.currentSettings());
        p.assistant.selfChange.written = p.assistant.chainHash();
    }
    p.assistant.followSelfChange();
    EXPECT_TRUE(p.assistant.selfChangeOnItsWay().active);
    p.assistant.writeParamValue("in", 3.0f);
    p.assistant.followSelfChange();
    EXPECT_FALSE(p.assistant.selfChangeOnItsWay().active);
}

// A wait for stillness stamped for a chain that was then placed and verified
// at once (the self-check's own Sculptor write, then its plan) ends once the
// verified chain plays: nothing is left to check, and nothing waits.
TEST(Verification, AStampedWaitEndsWhenTheVerifiedChainPlays)
{
    TickRig rig;
    auto& p = *rig.proc;
    quietWorker(p);
    p.assistant.haveCapture.store(true);
    {
        const lt::ResultsLock::ScopedLockType sl(p.assistant.resultsLock);
        p.assistant.verifyShownValid = true;
    }
    p.assistant.verifiedHash = p.assistant.chainHash();
    p.assistant.verifyStamp = 900;
    p.assistant.verifyPending.store(false);
    p.assistant.reverifyWhenStill(5000);
    EXPECT_EQ(p.assistant.verifyStamp, 0u);
    EXPECT_FALSE(p.assistant.verifyPending.load());
    EXPECT_FALSE(p.assistant.reqVerify.load());
}
