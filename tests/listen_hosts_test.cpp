// LISTEN as a real host drives it: block sequences recorded from Ardour 7.3
// (Dummy backend, 48 kHz, 1024-sample cycles, the plug-in on the master bus;
// tools/ardour/listen_in_ardour.sh prints them) played through the processor
// block by block, with the timer ticking on a test clock that follows the
// audio and the worker measuring, solving and verifying for real. Each case
// checks what the capture kept, why it stopped, and the sentence the face
// shows once the assistant is done.

#include "assistant/ListenHandover.h"
#include "support/HostRig.h"
#include "support/Screens.h"
#include "support/StateKit.h"
#include "support/WorkerWait.h"
#include "ui/Panel.h"
#include "ui/screen/GuideSteps.h"
#include "ui/screen/ProcessorFeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <vector>

using lt::test::Rig;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kCycle = 1024;
// Ardour reports the play head of a master-bus plug-in this many samples
// after the transport (standing still and rolling alike).
constexpr juce::int64 kOffset = 272;

juce::uint32 gNow = 1;
juce::uint32 testClock()
{
    return gNow;
}

// One host block as Ardour delivered it, or a press between blocks.
struct Block
{
    enum Action
    {
        none,
        arm,      // LISTEN, build fresh
        pressKey  // the LISTEN key on the panel
    };
    int n = kCycle;
    bool playing = false;
    bool hasPosition = true;
    juce::int64 time = 0;  // the play head's time in samples
    juce::int64 song = -1; // the song's sample this block plays (below 0: silence)
    Action action = none;
};

// A host's session as the recorded logs show it, written block by block.
struct Session
{
    std::vector<Block> blocks;
    juce::int64 at = 0; // the transport's position (the song's sample)

    void press(Block::Action a)
    {
        Block b;
        b.n = 0;
        b.action = a;
        blocks.push_back(b);
    }
    void block(int n, bool playing, juce::int64 time, juce::int64 song)
    {
        blocks.push_back({ n, playing, true, time, song, Block::none });
    }
    // Standing still: Ardour goes on processing, the play head where the transport is.
    void stopped(int cycles)
    {
        for (int k = 0; k < cycles; ++k)
            block(kCycle, false, at + kOffset, -1);
    }
    void locate(juce::int64 sample) { at = sample; }
    // Roll: a pre-roll of 2048 samples (the chain's latency) before the
    // position, cut 1024 + 336 + 688; before the song's start the play head
    // reports 0 until the pre-roll is through.
    void roll()
    {
        juce::int64 from = at + kOffset - 2048;
        for (const int n : { 1024, 336, 688 })
        {
            block(n, true, std::max<juce::int64>(from, 0), from - kOffset);
            from += n;
        }
    }
    // Plays on for whole cycles; a loop range wraps back to its start, the
    // cycle that reaches its end cut there.
    void play(double seconds, juce::int64 loopFrom = -1, juce::int64 loopTo = -1)
    {
        juce::int64 left = static_cast<juce::int64>(seconds * kRate) / kCycle * kCycle;
        int rest = 0; // what is left of a cycle the loop's end cut
        while (left > 0)
        {
            int n = rest > 0 ? rest : kCycle;
            rest = 0;
            if (loopTo > 0 && at + n > loopTo)
            {
                rest = static_cast<int>(at + n - loopTo);
                n -= rest;
            }
            block(n, true, at + kOffset, at);
            at += n;
            left -= n;
            if (loopTo > 0 && at >= loopTo)
                at = loopFrom;
        }
    }
    // Ardour's count-in before recording at the position: two bars (4 s at
    // 120 bpm) of blocks that move the play head while it reports no play,
    // the last ones cut, then a pre-roll of 512 samples.
    void countIn()
    {
        juce::int64 t = at + kOffset - 192000;
        for (int k = 0; k < 186; ++k, t += kCycle)
            block(kCycle, false, t, -1);
        block(848, false, t, -1);
        block(176, false, t + 848, -1);
        block(512, true, at + kOffset - 512, at - 512);
        block(512, true, at + kOffset, at);
        at += 512;
    }
    // A locate while rolling: Ardour stops (three cycles where it stood),
    // moves (three cycles standing at the new place) and rolls from there.
    void locateWhileRolling(juce::int64 sample)
    {
        stopped(3);
        locate(sample);
        stopped(3);
        roll();
    }
    // A host that reports no position at all.
    void unplaced(double seconds, juce::int64 song)
    {
        for (juce::int64 k = 0; k < static_cast<juce::int64>(seconds * kRate) / kCycle; ++k)
            blocks.push_back({ kCycle, false, false, 0, song < 0 ? -1 : song + k * kCycle, Block::none });
    }
};

// Plays a session into a processor as the host does, block by block: the
// head says what the log says, the buffer holds the song where the transport
// plays it, and the timer ticks every 66 ms of audio on the test clock.
struct HostPlay
{
    HostPlay(Rig& r, lt::ui::Panel& p, lt::test::Signal s) : rig(r), panel(p), song(std::move(s))
    {
        rig.proc->assistant.clockMs = &testClock;
        panel.stopTimer();
        gNow = 1000;
    }

    void deliver(const Block& b)
    {
        auto& p = *rig.proc;
        rig.head.hasPosition = b.hasPosition;
        rig.head.playing = b.playing;
        rig.head.time = b.time;
        rig.buffer.setSize(2, b.n, false, false, true);
        for (int i = 0; i < b.n; ++i)
        {
            float l = 0.0f, r = 0.0f;
            if (b.song >= 0)
                song(b.song + i, l, r);
            rig.buffer.setSample(0, i, l);
            rig.buffer.setSample(1, i, r);
        }
        p.processBlock(rig.buffer, rig.midi);
        clock += b.n * 1000.0 / kRate;
        gNow = static_cast<juce::uint32>(clock);
        if (gNow - lastTick >= 66)
        {
            lastTick = gNow;
            p.timerCallback();
        }
        last = b;
        last.action = Block::none;
        // What the face says while the worker measures the capture.
        if (p.assistant.workStage.load() == lt::Assistant::workAnalysing)
        {
            analysed = true;
            const auto measuring = lt::ui::guideStatus(lt::ui::guideStageOf(p), p.assistant.guide()).text;
            if (measuring.startsWith("Measuring"))
                measuringSeen = measuring;
        }
    }

    // The session's blocks and presses (of LISTEN, or of REFERENCE for a
    // reference); false when LISTEN could not be armed.
    bool run(const Session& session, bool reference)
    {
        auto& p = *rig.proc;
        for (const Block& b : session.blocks)
        {
            if (b.action == Block::arm)
            {
                if (!p.assistant.startListen(reference, false, 0) || !lt::test::listenReady(p))
                    return false;
            }
            else if (b.action == Block::pressKey)
            {
                if (reference)
                    panel.pressReference();
                else
                    panel.pressListen();
            }
            else
            {
                deliver(b);
            }
        }
        return true;
    }

    // The host standing still where it last was: one block.
    void standStill()
    {
        Block still = last;
        still.n = kCycle;
        still.playing = false;
        still.song = -1;
        deliver(still);
    }

    // The host stands still while the assistant finishes: measured, solved
    // and verified, or back to idle with nothing measured.
    bool finish()
    {
        auto& p = *rig.proc;
        lt::VerifyResult v;
        return lt::test::waitFor(
            [&]
            {
                standStill();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const bool idle = p.engine.jobState.load() == lt::Engine::jobIdle
                                  && p.assistant.workStage.load() == 0 && p.assistant.workerIdle();
                return idle
                       && (!p.assistant.analysisValid.load()
                           || (p.assistant.verified(v) && !p.assistant.verifyPending.load()));
            },
            180.0);
    }

    Rig& rig;
    lt::ui::Panel& panel;
    lt::test::Signal song;
    double clock = 1000.0;
    juce::uint32 lastTick = 1000;
    Block last;
    // The measuring sentence seen, and whether the worker measured at all.
    juce::String measuringSeen;
    bool analysed = false;
};

struct Case
{
    const char* name;
    Session session;
    bool silentSong = false;
    int reason;              // why the capture stopped
    juce::int64 count;       // samples it kept
    juce::String shown;      // the face's status sentence starts with it
    // The status sentence while the capture is measured starts with it (nullptr: never measured).
    const char* measuring = nullptr;
    // A REFERENCE capture: shown is also the first note; learned when a reference came of it.
    bool reference = false, learned = false;
    // A song with one full-scale click at this sample (below 0: none), and
    // places in the song the guide then names (its lines' where).
    juce::int64 clickAt = -1;
    std::vector<const char*> named = {};
};

struct Recorded
{
    juce::String name;
    std::function<void(Session&)> write;
};

Session written(const std::function<void(Session&)>& write)
{
    Session s;
    write(s);
    return s;
}
} // namespace

TEST(ListenInHosts, RecordedSequences)
{
    const juce::String partial = " The master is built from those ";
    const char* heard8 = "Measuring the 8 s heard: loudness,";
    const Case cases[] = {
        { "start from zero, 8 s, stop",
          written([](Session& s) {
              s.stopped(20);
              s.press(Block::arm);
              s.stopped(10);
              s.roll();
              s.play(8.0);
              s.stopped(5);
          }),
          false, 1, 2048 + 375 * 1024,
          "Stopped with the transport at 0:08. LISTEN heard 0:00 to 0:08." + partial + "8 s only.", heard8 },
        { "start from the middle (1:00), 8 s, stop",
          written([](Session& s) {
              s.locate(60 * 48000);
              s.stopped(10);
              s.press(Block::arm);
              s.stopped(10);
              s.roll();
              s.play(8.0);
              s.stopped(5);
          }),
          false, 1, 2048 + 375 * 1024,
          "Stopped with the transport at 1:08. LISTEN heard 1:00 to 1:08." + partial + "8 s only.", heard8 },
        { "armed while rolling, then a locate to the start",
          written([](Session& s) {
              s.stopped(5);
              s.roll();
              s.play(3.0);
              s.press(Block::arm);
              s.play(8.0);
              s.locateWhileRolling(0);
              s.play(2.0);
              s.stopped(5);
          }),
          false, 2, 375 * 1024,
          "Cut at 0:11: the transport jumped away from there (a loop or a locate). LISTEN heard 0:03 to 0:11." + partial
              + "8 s only.",
          heard8 },
        // Fragments under the six seconds LISTEN needs change nothing, whatever ends them.
        { "armed while rolling at 0:08, a locate 3 s later",
          written([](Session& s) {
              s.stopped(5);
              s.roll();
              s.play(8.0);
              s.press(Block::arm);
              s.play(3.0);
              s.locateWhileRolling(40 * 48000);
              s.play(2.0);
              s.stopped(5);
          }),
          false, 2, 140 * 1024,
          "LISTEN stopped after 3.0 s, heard 0:08 to 0:11: your DAW moved the playhead. Play the track from the "
          "start again." },
        { "armed while rolling at 0:08, a locate 5 s later",
          written([](Session& s) {
              s.stopped(5);
              s.roll();
              s.play(8.0);
              s.press(Block::arm);
              s.play(5.0);
              s.locateWhileRolling(40 * 48000);
              s.play(2.0);
              s.stopped(5);
          }),
          false, 2, 234 * 1024,
          "LISTEN stopped after 5.0 s, heard 0:08 to 0:13: your DAW moved the playhead. Play the track from the "
          "start again." },
        { "a loop from 0:20 to 0:30, rolled round",
          written([](Session& s) {
              s.locate(20 * 48000);
              s.stopped(5);
              s.press(Block::arm);
              s.stopped(5);
              s.roll();
              s.play(14.0, 20 * 48000, 30 * 48000);
              s.stopped(5);
          }),
          false, 2, 2048 + 10 * 48000,
          "Cut at 0:30: the transport jumped away from there (a loop or a locate). LISTEN heard 0:20 to 0:30." + partial
              + "10 s only.",
          "Measuring the 10 s heard: loudness,", false, false, 25 * 48000, { "at 0:25", "the drop (0:20-0:30)" } },
        { "recording with a count-in at 0:10",
          written([](Session& s) {
              s.locate(10 * 48000);
              s.stopped(5);
              s.press(Block::arm);
              s.stopped(5);
              s.countIn();
              s.play(8.0);
              s.stopped(5);
          }),
          false, 1, 1024 + 375 * 1024,
          "Stopped with the transport at 0:18. LISTEN heard 0:10 to 0:18." + partial + "8 s only.", heard8 },
        { "a locate 0.3 s after the start",
          written([](Session& s) {
              s.press(Block::arm);
              s.stopped(5);
              s.roll();
              s.play(0.3);
              s.locateWhileRolling(0);
              s.play(1.0);
              s.stopped(5);
          }),
          false, 2, 2048 + 14 * 1024,
          "LISTEN stopped after 0.3 s, at 0:00: your DAW moved the playhead. Play the track from the start again." },
        { "LISTEN pressed again after 3 s",
          written([](Session& s) {
              s.press(Block::arm);
              s.stopped(5);
              s.roll();
              s.play(3.0);
              s.press(Block::pressKey);
              s.play(1.0);
              s.stopped(5);
          }),
          false, 0, 2048 + 140 * 1024,
          "LISTEN stopped by hand after 3.0 s, heard 0:00 to 0:03, too short to measure: nothing was changed. Let it "
          "hear at least 6 seconds." },
        { "the track does not reach the plug-in",
          written([](Session& s) {
              s.press(Block::arm);
              s.stopped(5);
              s.roll();
              s.play(7.0);
              s.stopped(5);
          }),
          true, 3, 512,
          "LISTEN stopped: it heard 5 s of silence and nothing else. Check that the track plays through the bus "
          "Lumentrace is on, then play it from the start again." },
        { "a host that reports no position: the music taken, the silence around it left out",
          written([](Session& s) {
              s.press(Block::arm);
              s.unplaced(2.0, -1);
              s.unplaced(7.0, 0);
              s.unplaced(2.0, -1);
              s.press(Block::pressKey);
              s.unplaced(1.0, -1);
          }),
          false, 0, 328 * 1024, "Stopped by hand at 0:07." + partial + "7 s only.",
          "Measuring the 7 s heard: loudness," },
        { "a reference: a locate 0.3 s after the start",
          written([](Session& s) {
              s.press(Block::arm);
              s.stopped(5);
              s.roll();
              s.play(0.3);
              s.locateWhileRolling(0);
              s.play(1.0);
              s.stopped(5);
          }),
          false, 2, 2048 + 14 * 1024,
          "LISTEN stopped after 0.3 s, at 0:00: your DAW moved the playhead. Play the reference from the start again.",
          nullptr, true },
        { "a reference: the transport stopped after 0.5 s",
          written([](Session& s) {
              s.press(Block::arm);
              s.stopped(5);
              s.roll();
              s.play(0.5);
              s.stopped(30);
          }),
          false, 1, 2048 + 23 * 1024,
          "LISTEN stopped after 0.5 s, at 0:00: your DAW's transport stopped. Play the reference from the start again "
          "and let it run.",
          nullptr, true },
        { "a reference: REFERENCE pressed again after 3 s",
          written([](Session& s) {
              s.press(Block::arm);
              s.stopped(5);
              s.roll();
              s.play(3.0);
              s.press(Block::pressKey);
              s.play(1.0);
              s.stopped(5);
          }),
          false, 0, 2048 + 140 * 1024,
          "LISTEN stopped by hand after 3.0 s, heard 0:00 to 0:03, too short to learn from: nothing was changed. Let "
          "it hear at least 6 seconds.",
          nullptr, true },
        { "a reference that does not reach the plug-in",
          written([](Session& s) {
              s.press(Block::arm);
              s.stopped(5);
              s.roll();
              s.play(7.0);
              s.stopped(5);
          }),
          true, 3, 512,
          "LISTEN stopped: it heard 5 s of silence and nothing else. Check that the reference plays through the bus "
          "Lumentrace is on, then play it from the start again.",
          nullptr, true },
        { "a reference of 8 s, stopped: learned as it was heard",
          written([](Session& s) {
              s.press(Block::arm);
              s.stopped(5);
              s.roll();
              s.play(8.0);
              s.stopped(5);
          }),
          false, 1, 2048 + 375 * 1024, "Reference 'Played reference 1' learned from 8 s (partial: under a minute).",
          nullptr, true, true },
    };

    const lt::test::Signal music = lt::test::noise(0.1f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig rig(kRate, kCycle);
        auto& p = *rig.proc;
        lt::ui::Panel panel(p);
        const lt::test::Signal song = c.silentSong ? lt::test::silence()
                                                   : lt::test::Signal([&](juce::int64 i, float& l, float& r)
                                                                      {
                                                                          music(i, l, r);
                                                                          if (i == c.clickAt)
                                                                              l = r = 1.0f;
                                                                      });
        HostPlay host(rig, panel, song);
        ASSERT_TRUE(host.run(c.session, c.reference));
        ASSERT_TRUE(host.finish()) << "the assistant never finished";
        lt::VerifyResult v;

        EXPECT_EQ(p.engine.listenStopReason.load(), c.reason);
        EXPECT_EQ(p.engine.captureCount.load(), c.count);

        auto stage = lt::ui::guideStageOf(p);
        stage.verified = p.assistant.verified(v);
        const auto status = lt::ui::guideStatus(stage, p.assistant.guide());
        if (!c.learned)
        {
            EXPECT_TRUE(status.text.startsWith(c.shown)) << status.text;
        }
        if (c.reference)
        {
            std::vector<lt::Reference> refs;
            p.assistant.copyReferences(refs);
            EXPECT_EQ(refs.size(), c.learned ? 1u : 0u);
            const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
            ASSERT_FALSE(p.assistant.notes.empty());
            EXPECT_TRUE(p.assistant.notes.front().text.startsWith(c.shown)) << p.assistant.notes.front().text;
        }
        // A capture too short to measure changes nothing and says so among
        // the notes too; the worker never measures it.
        if (c.measuring == nullptr && !c.reference)
        {
            EXPECT_FALSE(host.analysed);
            EXPECT_FALSE(p.assistant.analysisValid.load());
            const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
            ASSERT_FALSE(p.assistant.notes.empty());
            EXPECT_EQ(p.assistant.notes.front().text, c.shown);
        }
        // Places are named in the song, not in the capture: the click, the
        // stretch the problems were heard in.
        const auto guide = p.assistant.guide();
        for (const char* place : c.named)
            EXPECT_TRUE(std::any_of(guide.items.begin(), guide.items.end(),
                                    [&](const lt::GuideItem& item) { return item.where.contains(place); }))
                << place;
        // Seen only when a poll falls inside the measuring, which is short.
        if (host.measuringSeen.isNotEmpty() && !c.reference)
        {
            ASSERT_NE(c.measuring, nullptr) << host.measuringSeen;
            EXPECT_TRUE(host.measuringSeen.startsWith(c.measuring)) << host.measuringSeen;
        }

        // The face as the user finds it, to look at: build/screens/listen-hosts/.
        for (int k = 0; k < 40; ++k)
            panel.timerCallback();
        lt::test::paintScreen(panel, "listen-hosts/" + juce::String(&c - cases));
    }
}

// The sentences of a LISTEN that ended without a master or a reference.
TEST(ListenInHosts, ShortCaptureSentences)
{
    struct Row
    {
        int reason;
        double seconds;
        const char* text;
        bool reference = false;
        lt::HeardSpan span {};
    };
    const Row rows[] = {
        { 2, 0.43, "LISTEN stopped after 0.4 s: your DAW moved the playhead. Play the track from the start again." },
        { 1, 0.2,
          "LISTEN stopped after 0.2 s: your DAW's transport stopped. Play the track from the start again and let it "
          "run." },
        { 3, 1.26, "LISTEN stopped after 1.3 s: 5 s of silence followed. Play the track from the start again." },
        { 3, 0.0,
          "LISTEN stopped: it heard 5 s of silence and nothing else. Check that the track plays through the bus "
          "Lumentrace is on, then play it from the start again." },
        { 4, 5.0, "LISTEN stopped after 5.0 s: it reached its length limit. Play the track from the start again." },
        { 0, 3.04,
          "LISTEN stopped by hand after 3.0 s, too short to measure: nothing was changed. Let it hear at least 6 "
          "seconds." },
        { 2, 0.43, "LISTEN stopped after 0.4 s: your DAW moved the playhead. Play the reference from the start again.",
          true },
        { 1, 0.2,
          "LISTEN stopped after 0.2 s: your DAW's transport stopped. Play the reference from the start again and let "
          "it run.",
          true },
        { 3, 1.26, "LISTEN stopped after 1.3 s: 5 s of silence followed. Play the reference from the start again.",
          true },
        { 3, 0.0,
          "LISTEN stopped: it heard 5 s of silence and nothing else. Check that the reference plays through the bus "
          "Lumentrace is on, then play it from the start again.",
          true },
        { 4, 5.0, "LISTEN stopped after 5.0 s: it reached its length limit. Play the reference from the start again.",
          true },
        { 0, 3.04,
          "LISTEN stopped by hand after 3.0 s, too short to learn from: nothing was changed. Let it hear at least 6 "
          "seconds.",
          true },
        // Where the host said where it played: the span heard, in song time.
        { 2, 4.0,
          "LISTEN stopped after 4.0 s, heard 1:04 to 1:08: your DAW moved the playhead. Play the track from the start "
          "again.",
          false, { 64.2, 68.2 } },
        { 0, 5.99,
          "LISTEN stopped by hand after 5.9 s, heard 1:02 to 1:08, too short to measure: nothing was changed. Let it "
          "hear at least 6 seconds.",
          false, { 62.2, 68.2 } },
        { 1, 0.4,
          "LISTEN stopped after 0.4 s, at 0:12: your DAW's transport stopped. Play the track from the start again and "
          "let it run.",
          false, { 11.7, 12.1 } },
    };
    for (const Row& r : rows)
        EXPECT_EQ(lt::listenShortSentence(r.reason, r.seconds, r.reference, r.span), juce::String(r.text)) << r.reason;
}

namespace
{
// What the face shows of a master: the findings, the problems heard in the
// mix and in the master, the guide, its steps and status line, and the
// readout's source line.
struct Face
{
    std::vector<lt::Finding> findings;
    lt::ProblemReport mix, master;
    lt::Guide guide;
    std::array<lt::ui::GuideStep, 5> steps;
    juce::String status, source;
};

Face faceOf(LumentraceProcessor& p)
{
    Face f;
    p.assistant.copyFindings(f.findings);
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        f.mix = p.assistant.problems;
        f.master = p.assistant.masterProblems;
    }
    f.guide = p.assistant.guide();
    auto stage = lt::ui::guideStageOf(p);
    lt::VerifyResult v;
    stage.verified = p.assistant.verified(v);
    stage.verifiedLufs = v.analysis.integrated;
    stage.verifiedPeak = v.analysis.truePeak;
    f.steps = lt::ui::guideSteps(stage, f.guide);
    f.status = lt::ui::guideStatus(stage, f.guide).text;
    f.source = lt::ui::computeReadout(lt::ui::readoutInputs(p)).sourceLine;
    return f;
}

juce::StringArray titlesOf(const lt::ProblemReport& r)
{
    juce::StringArray t;
    for (const auto& p : r.problems)
        t.add(p.title + " | " + p.where);
    return t;
}

juce::StringArray linesOf(const lt::Guide& g)
{
    juce::StringArray t;
    for (const auto& item : g.items)
        t.add(juce::String(lt::kGuideStateNames[item.state]) + " " + item.title + " | " + item.where + " | "
              + item.compare);
    return t;
}
} // namespace

// A master LISTEN made, saved with the host's project and reopened in a new
// instance: the audio it heard is not in the project, yet the findings, the
// problems, the guide and its check come back as they were saved; a change
// afterwards says that a new check needs the track played again.
TEST(ListenInHosts, HeardMasterReopensAsSaved)
{
    Rig rig(kRate, kCycle);
    auto& p = *rig.proc;
    lt::ui::Panel panel(p);
    HostPlay host(rig, panel, lt::test::noise(0.1f));
    Session session;
    session.locate(20 * 48000);
    session.stopped(5);
    session.press(Block::arm);
    session.stopped(5);
    session.roll();
    session.play(12.0);
    session.stopped(5);
    ASSERT_TRUE(host.run(session, false));
    ASSERT_TRUE(host.finish()) << "the assistant never finished";
    for (int k = 0; k < 20; ++k) // the problem reports follow the check on the timer
        host.standStill();
    const Face saved = faceOf(p);
    ASSERT_TRUE(saved.mix.valid);
    ASSERT_TRUE(saved.master.valid);
    ASSERT_FALSE(saved.mix.problems.empty());
    ASSERT_EQ(saved.steps[3].state, 2) << saved.steps[3].sub;
    const auto state = lt::test::saveState(p);

    // The project opened again: a new instance is handed the state and the
    // host stands still while the timer runs.
    Rig reopened(kRate, kCycle);
    auto& q = *reopened.proc;
    lt::ui::Panel panel2(q);
    HostPlay host2(reopened, panel2, lt::test::silence());
    lt::test::restoreState(q, state);
    for (int k = 0; k < 40; ++k)
        host2.standStill();
    const Face now = faceOf(q);

    EXPECT_EQ(now.findings, saved.findings);
    EXPECT_EQ(titlesOf(now.mix), titlesOf(saved.mix));
    EXPECT_EQ(titlesOf(now.master), titlesOf(saved.master));
    EXPECT_EQ(linesOf(now.guide), linesOf(saved.guide));
    EXPECT_TRUE(now.guide.items == saved.guide.items);
    EXPECT_TRUE(std::equal(std::begin(now.guide.counts), std::end(now.guide.counts), std::begin(saved.guide.counts)));
    EXPECT_TRUE(std::equal(std::begin(now.guide.modules), std::end(now.guide.modules), std::begin(saved.guide.modules)));
    EXPECT_EQ(now.guide.headline, saved.guide.headline);
    for (size_t k = 0; k < now.steps.size(); ++k)
    {
        EXPECT_EQ(now.steps[k].state, saved.steps[k].state) << saved.steps[k].title;
        EXPECT_EQ(now.steps[k].sub, saved.steps[k].sub) << saved.steps[k].title;
    }
    EXPECT_EQ(now.status, saved.status);
    EXPECT_EQ(now.source, saved.source);
    // Saved again, it is the state it was given.
    EXPECT_EQ(lt::test::assistantText(q), lt::test::assistantText(p));

    // A change after the reopen: the check saved no longer holds, and a new
    // one needs the track played again.
    reopened.set("eq_ls_g", 2.5f);
    for (int k = 0; k < 10; ++k)
        host2.standStill();
    const Face changed = faceOf(q);
    EXPECT_EQ(changed.steps[3].sub, "play it again with LISTEN");
    EXPECT_TRUE(changed.status.startsWith("You changed something: the master no longer matches the check saved with "
                                          "this session."))
        << changed.status;
    EXPECT_TRUE(changed.status.contains("play the track again with LISTEN")) << changed.status;
    EXPECT_EQ(changed.source, "CHANGED" + juce::String(juce::CharPointer_UTF8("  \xc2\xb7  ")) + "NOT CHECKED");
}
