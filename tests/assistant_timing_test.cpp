// The assistant's timing through the real processor: the worker thread runs
// its jobs, the timer ticks on a clock the test moves, and the host restores
// states and moves knobs between them.

#include "assistant/ChainIdentity.h"
#include "support/AudioFiles.h"
#include "support/HostRig.h"
#include "support/StateKit.h"
#include "support/SyntheticMix.h"
#include "support/TimedRig.h"
#include "support/WorkerWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using lt::test::waitFor;

namespace
{
using lt::test::gNow;
using lt::test::kRate;
using lt::test::settled;
using lt::test::shownVerification;
using lt::test::TimedRig;
using lt::test::writeMix;

// Opens the mix as the panel does and runs the timer until its plan is
// applied and verified and nothing more is pending.
bool openAndSettle(TimedRig& rig, const juce::File& mix)
{
    rig.a().openMixFile(mix);
    return rig.tickUntil([&rig] { return settled(rig); });
}

float param(LumentraceProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue(id)->load();
}

juce::uint64 knobs(LumentraceProcessor& p)
{
    lt::AllP now;
    p.readParams(now);
    return lt::hashParams(now);
}

std::vector<lt::Note> notesOf(lt::Assistant& a)
{
    const lt::ResultsLock::ScopedLockType lock(a.resultsLock);
    return a.notes;
}

int countNotes(const std::vector<lt::Note>& notes, const juce::String& text)
{
    return static_cast<int>(std::count_if(notes.begin(), notes.end(), [&](const lt::Note& n) { return n.text == text; }));
}

bool holdQuality(lt::Assistant& a)
{
    const lt::ResultsLock::ScopedLockType lock(a.resultsLock);
    return a.settings.holdQuality;
}

// A value of the EQ's second bell that differs from the one playing.
float otherBellGain(LumentraceProcessor& p)
{
    const float now = param(p, "eq_b2_g");
    return now > 2.0f ? now - 3.0f : now + 3.0f;
}
} // namespace

//==============================================================================
// The first verification of a new mix belongs to the chain the worker
// rendered: a knob moved while it renders is verified again once the chain
// has stood still; a knob moved before the render started is part of it.
TEST(AssistantTiming, FirstVerificationBelongsToTheChainRendered)
{
    for (const bool duringRender : { true, false })
    {
        SCOPED_TRACE(duringRender ? "moved while the worker renders" : "moved before the render starts");
        lt::test::TempFolder tmp;
        const juce::File mix = writeMix(tmp, "first.wav");
        ASSERT_NE(mix, juce::File());
        TimedRig rig;
        auto& p = *rig.proc;
        auto& a = rig.a();

        a.openMixFile(mix);
        ASSERT_TRUE(waitFor([&a] { return a.genreDirty.load(); }));
        rig.tick(); // the new mix: its solve is asked for
        ASSERT_TRUE(waitFor([&a] { return a.solveDone.load(); }));
        ASSERT_FALSE(shownVerification(a));

        const float moved = otherBellGain(p);
        if (duringRender)
        {
            rig.tick(); // the plan is applied and its verification asked for
            ASSERT_TRUE(a.reqVerify.load() || a.workStage.load() == lt::Assistant::workVerifying || a.verifyDone.load());
            // Once the render shows progress, it has read the knobs.
            ASSERT_TRUE(waitFor([&a] {
                return (a.workStage.load() == lt::Assistant::workVerifying && a.progress.load() > 0.0f) || a.verifyDone.load();
            }));
            rig.set("eq_b2_g", moved);
        }
        else
        {
            // The worker waits for the results lock before it reads the knobs.
            const lt::ResultsLock::ScopedLockType hold(a.resultsLock);
            rig.tick();
            rig.set("eq_b2_g", moved);
        }
        ASSERT_TRUE(waitFor([&a] { return a.verifyDone.load(); }));
        const int gen = a.verifyGen.load();
        rig.tick();
        ASSERT_EQ(a.verifyGen.load(), gen + 1) << "adopted";
        ASSERT_TRUE(shownVerification(a));

        if (!duringRender)
        {
            EXPECT_EQ(a.verifiedHash, a.chainHash()) << "the knob was rendered";
            EXPECT_FALSE(a.verifyPending.load());
            continue;
        }
        EXPECT_NE(a.verifiedHash, a.chainHash()) << "verified is the chain rendered, not the one playing";
        EXPECT_TRUE(a.verifyPending.load());
        const juce::uint32 adoptedAt = gNow;
        ASSERT_TRUE(rig.tickUntil([&a] { return a.reqVerify.load() || a.workStage.load() == lt::Assistant::workVerifying; }));
        EXPECT_GE(gNow - adoptedAt, 1501u) << "once the chain stood still";
        EXPECT_FALSE(a.verifyWholeTrack.load()) << "no GAIN correction for a change by hand";
        ASSERT_TRUE(rig.tickUntil([&a, gen] { return a.verifyGen.load() == gen + 2; }));
        EXPECT_EQ(a.verifiedHash, a.chainHash());
        EXPECT_FALSE(a.verifyPending.load());
        EXPECT_NEAR(param(p, "eq_b2_g"), moved, 0.01f) << "the hand's value stays";
    }
}

//==============================================================================
// A host restore replaces the state: a plan or a gain solved for the state it
// replaced is never applied over the restored knobs, whether its result
// waits for the timer or the worker is still at it. A restore of the very
// state in place (a host saving and restoring on a project save) keeps the
// work, and a restore naming the held mix keeps what was heard of it.
TEST(AssistantTiming, RestoreDropsWorkForTheReplacedState)
{
    enum class Work
    {
        solveWaits,
        solveRuns,
        gainWaits
    };
    struct Case
    {
        const char* name;
        Work work;
        bool sameState;
    };
    const Case cases[] = {
        { "another state, a plan waits", Work::solveWaits, false },
        { "another state, the solve runs", Work::solveRuns, false },
        { "another state, a gain waits", Work::gainWaits, false },
        { "the same state, a plan waits", Work::solveWaits, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        lt::test::TempFolder tmp;
        const juce::File mix = writeMix(tmp, "restored.wav");
        ASSERT_NE(mix, juce::File());
        TimedRig rig;
        auto& p = *rig.proc;
        auto& a = rig.a();
        ASSERT_TRUE(openAndSettle(rig, mix));

        // The state the host will restore: a bell set by hand.
        const float restoredBell = otherBellGain(p);
        juce::MemoryBlock saved;
        if (!c.sameState)
        {
            const float planned = param(p, "eq_b2_g");
            rig.set("eq_b2_g", restoredBell);
            saved = lt::test::saveState(p);
            rig.set("eq_b2_g", planned);
        }

        // Work for the state in place.
        if (c.work == Work::gainWaits)
        {
            rig.set("tgt_lufs", param(p, "tgt_lufs") - 2.0f);
            // Ticks stop once the request is up: from then on it is raised, being worked on or done, and a
            // further tick would apply the result before the restore.
            ASSERT_TRUE(rig.tickUntil([&a] { return a.reqGain.load() || a.workerBusy.load() || a.gainDone.load(); }));
            ASSERT_TRUE(waitFor([&a] { return a.gainDone.load(); }));
        }
        else
        {
            a.setHoldQuality(!holdQuality(a));
            ASSERT_TRUE(waitFor([&a, &c] {
                return c.work == Work::solveRuns ? a.workerSolving.load() && a.workStage.load() == lt::Assistant::workSolving
                                                  : a.solveDone.load();
            }));
        }
        if (c.sameState)
            saved = lt::test::saveState(p);

        lt::test::restoreState(p, saved);
        const juce::uint64 restored = knobs(p);
        EXPECT_TRUE(a.haveCapture.load()) << "the restore names the held mix";
        EXPECT_TRUE(shownVerification(a));

        // A plan or a gain applied arms the delayed meter reset.
        rig.tick();
        EXPECT_EQ(a.meterResetAt == gNow + 1500, c.sameState) << "applied on the next tick";
        if (c.sameState)
            continue;
        ASSERT_TRUE(rig.tickUntil([&] { return p.engine.jobState.load() == lt::Engine::jobIdle && a.workerIdle(); }));
        for (int k = 0; k < 10; ++k)
            rig.tick();
        EXPECT_FALSE(a.solveDone.load() || a.gainDone.load() || a.reqSolve.load() || a.reqGain.load());
        EXPECT_EQ(knobs(p), restored) << "nothing was applied over the restored knobs";
        EXPECT_NEAR(param(p, "eq_b2_g"), restoredBell, 0.01f);
    }
}

//==============================================================================
// HOLD QUALITY pressed while LISTEN captures. Before anything was measured,
// the limiter-only plan is made again at once. With a mix held and a LISTEN
// that hears too little to replace it, the held mix is solved again with the
// new setting once LISTEN is over.
TEST(AssistantTiming, HoldQualityDuringListen)
{
    {
        SCOPED_TRACE("the first LISTEN");
        TimedRig rig;
        auto& p = *rig.proc;
        auto& a = rig.a();
        ASSERT_TRUE(a.startListen(false, false, 0));
        rig.play(static_cast<juce::int64>(kRate), lt::test::noise(0.2f));
        ASSERT_EQ(p.engine.jobState.load(), lt::Engine::jobListening);
        const bool hold = holdQuality(a);
        const int gen = a.changeGen.load();
        a.setHoldQuality(!hold);
        EXPECT_EQ(a.changeGen.load(), gen + 1);
        EXPECT_EQ(holdQuality(a), !hold);
        {
            const lt::ResultsLock::ScopedLockType lock(a.resultsLock);
            EXPECT_EQ(a.headline, juce::String("Limiter only, not listened yet"));
        }
        EXPECT_FALSE(a.reqSolve.load());
        EXPECT_EQ(p.engine.jobState.load(), lt::Engine::jobListening) << "the capture goes on";
    }
    {
        SCOPED_TRACE("a LISTEN of silence with a mix held");
        lt::test::TempFolder tmp;
        const juce::File mix = writeMix(tmp, "held.wav");
        ASSERT_NE(mix, juce::File());
        TimedRig rig;
        auto& p = *rig.proc;
        auto& a = rig.a();
        ASSERT_TRUE(openAndSettle(rig, mix));
        ASSERT_TRUE(a.startListen(false, false, 0));
        rig.play(static_cast<juce::int64>(kRate), lt::test::silence());
        a.setHoldQuality(!holdQuality(a));
        EXPECT_FALSE(a.reqSolve.load()) << "nothing is solved while LISTEN captures";
        rig.play(static_cast<juce::int64>(8 * kRate), lt::test::silence());
        ASSERT_TRUE(p.engine.listenStopped.load());
        bool solved = false;
        ASSERT_TRUE(rig.tickUntil([&] {
            solved = solved || a.reqSolve.load() || a.solveDone.load() || a.workerSolving.load();
            return solved;
        }, 60.0));
        ASSERT_TRUE(rig.tickUntil([&rig] { return settled(rig); }));
        EXPECT_TRUE(a.analysisValid.load()) << "the held mix stays";
    }
}

//==============================================================================
// What was read or heard is said where the user reads notes: a mix file's
// note (damaged samples read as silence included) first while it is measured
// and above the plan's notes afterwards, once; a LISTEN's stop sentence at the
// hand-over.
TEST(AssistantTiming, ReadNoteIsPosted)
{
    {
        SCOPED_TRACE("a mix file with damaged samples");
        lt::test::TempFolder tmp;
        lt::test::MixOptions o;
        o.seconds = 30.0;
        o.sampleRate = 44100.0;
        lt::Capture c = lt::test::syntheticMix(o);
        c.left[1000] = std::nanf("");
        c.right[2000] = 1e30f;
        const juce::File mix = tmp.file("float-nan-samples.wav");
        ASSERT_TRUE(lt::test::writeWav(mix, c, 2, 32));
        const juce::String note = "Read float-nan-samples.wav. 2 damaged samples were read as silence.";

        TimedRig rig;
        auto& a = rig.a();
        a.openMixFile(mix);
        ASSERT_TRUE(waitFor([&a] { return a.workStage.load() == lt::Assistant::workAnalysing || a.genreDirty.load(); }));
        rig.tick();
        auto notes = notesOf(a);
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(notes.front().text, note);
        EXPECT_EQ(notes.front().mod, -1);

        ASSERT_TRUE(rig.tickUntil([&rig] { return settled(rig); }));
        notes = notesOf(a);
        ASSERT_GT(notes.size(), 1u);
        EXPECT_EQ(notes.front().text, note) << "above the plan's notes";
        EXPECT_EQ(countNotes(notes, note), 1);
    }
    {
        SCOPED_TRACE("a LISTEN stopped with the transport");
        TimedRig rig;
        auto& p = *rig.proc;
        auto& a = rig.a();
        rig.head.playing = true;
        ASSERT_TRUE(a.startListen(false, false, 0));
        rig.play(static_cast<juce::int64>(8 * kRate), lt::test::noise(0.1f));
        rig.head.playing = false;
        rig.play(480, lt::test::noise(0.1f));
        ASSERT_TRUE(p.engine.listenStopped.load());
        // Handed over once the host has stood still for a moment (no locate).
        ASSERT_TRUE(rig.tickUntil([&p] { return p.engine.jobState.load() != lt::Engine::jobListening; }));
        EXPECT_EQ(p.engine.jobState.load(), lt::Engine::jobMeasuring);
        const auto notes = notesOf(a);
        ASSERT_FALSE(notes.empty());
        // The rig's transport reports its position from 0:00: the song time heard follows.
        EXPECT_EQ(notes.front().text, juce::String("Stopped with the transport at 0:08. LISTEN heard 0:00 to 0:08."));
    }
}

//==============================================================================
// The same actions give the same master whenever the timer's debounce of the
// loudness target ends: a target set just before a mix is opened is solved
// with the mix, whether the knob stood still before the mix was measured,
// while its plan was solved or after the plan was applied. A gain search for
// it never works on the chain the plan is about to replace.
TEST(AssistantTiming, TargetSetBeforeAMixGivesOneMaster)
{
    enum class Settles
    {
        beforeMeasured,
        whileSolving,
        afterApplied
    };
    struct Case
    {
        const char* name;
        Settles when;
    };
    const Case cases[] = {
        { "the knob stands still before the mix is measured", Settles::beforeMeasured },
        { "the knob stands still while the plan is solved", Settles::whileSolving },
        { "the knob stands still after the plan is applied", Settles::afterApplied },
    };
    lt::test::TempFolder tmp;
    const juce::File mix = writeMix(tmp, "target.wav");
    ASSERT_NE(mix, juce::File());
    std::vector<juce::uint64> masters;
    std::vector<float> gains;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TimedRig rig;
        auto& p = *rig.proc;
        auto& a = rig.a();
        rig.set("tgt_lufs", -9.0f);
        rig.tick(); // the knob is seen moving
        if (c.when == Settles::beforeMeasured)
        {
            gNow += 700;
            rig.tick(); // stood still: nothing measured, the limiter-only plan
            ASSERT_EQ(a.tgtLufsChangedAt, 0u);
        }
        a.openMixFile(mix);
        ASSERT_TRUE(waitFor([&a] { return a.genreDirty.load(); }));
        p.timerCallback(); // the clock stands: the new mix asks for its solve
        if (c.when == Settles::whileSolving)
        {
            ASSERT_TRUE(waitFor([&a] { return a.workerSolving.load() && a.workStage.load() == lt::Assistant::workSolving; }));
            gNow += 700;
            p.timerCallback();
            ASSERT_EQ(a.tgtLufsChangedAt, 0u) << "the debounce ended while the solve runs";
        }
        else if (c.when == Settles::afterApplied)
        {
            ASSERT_TRUE(waitFor([&a] { return a.solveDone.load(); }));
            p.timerCallback(); // the plan is applied, the clock still within the debounce
            ASSERT_NE(a.tgtLufsChangedAt, 0u);
        }
        ASSERT_TRUE(rig.tickUntil([&rig] { return settled(rig); }));
        EXPECT_NEAR(param(p, "tgt_lufs"), -9.0f, 0.01f);
        masters.push_back(knobs(p));
        gains.push_back(param(p, "li_gain"));
    }
    for (size_t k = 1; k < masters.size(); ++k)
    {
        SCOPED_TRACE(cases[k].name);
        EXPECT_NEAR(gains[k], gains[0], 0.01f);
        EXPECT_EQ(masters[k], masters[0]) << "every knob as when the knob stood still first";
    }
}

namespace
{
juce::String heldMix(lt::Assistant& a)
{
    const lt::ResultsLock::ScopedLockType lock(a.resultsLock);
    return a.mixFile;
}

// Holds the results lock once the worker reads or measures the mix and has
// not stored it: the worker cannot store it until the lock is let go, while
// this thread (the lock is recursive) saves and restores states.
struct HeldBeforeStore
{
    explicit HeldBeforeStore(lt::Assistant& a) : assistant(a)
    {
        ok = waitFor([&a] {
            const int stage = a.workStage.load();
            return stage == lt::Assistant::workReading || stage == lt::Assistant::workAnalysing;
        });
        if (!ok)
            return;
        a.resultsLock.enter();
        held = true;
        ok = !a.genreDirty.load() && !a.analysisValid.load();
    }
    ~HeldBeforeStore() { letGo(); }
    void letGo()
    {
        if (held)
            assistant.resultsLock.exit();
        held = false;
    }
    lt::Assistant& assistant;
    bool ok = false, held = false;
};
} // namespace

//==============================================================================
// A host restore while a mix file is read: a state naming another mix
// replaces the one being read, which is neither stored nor solved; a state
// naming that very file lets the read end as usual, and so does a state that
// names no mix at all (it leaves the mix alone).
TEST(AssistantTiming, RestoreWhileAMixIsRead)
{
    enum class Names
    {
        anotherMix,
        thatFile,
        noMix
    };
    struct Case
    {
        const char* name;
        Names names;
    };
    const Case cases[] = {
        { "the restored state names another mix", Names::anotherMix },
        { "the restored state names the file being read", Names::thatFile },
        { "the restored state names no mix", Names::noMix },
    };
    lt::test::TempFolder tmp;
    const juce::File other = writeMix(tmp, "other.wav", 20.0);
    lt::test::MixOptions o;
    o.seconds = 60.0;
    o.sampleRate = 44100.0;
    o.gainDb = -12.0f;
    o.seed = 99;
    const juce::File reading = tmp.file("reading.wav");
    ASSERT_TRUE(lt::test::writeWav(reading, lt::test::syntheticMix(o), 2, 24));

    // The states the host restores, saved by instances of their own.
    juce::MemoryBlock namingOther, namingReading, namingNone;
    {
        TimedRig rig;
        namingNone = lt::test::saveState(*rig.proc);
        ASSERT_TRUE(openAndSettle(rig, other));
        namingOther = lt::test::saveState(*rig.proc);
    }
    {
        TimedRig rig;
        ASSERT_TRUE(openAndSettle(rig, reading));
        namingReading = lt::test::saveState(*rig.proc);
    }

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TimedRig rig;
        auto& p = *rig.proc;
        auto& a = rig.a();
        a.openMixFile(reading);
        {
            HeldBeforeStore hold(a);
            ASSERT_TRUE(hold.ok) << "the mix is still being read";
            lt::test::restoreState(p, c.names == Names::anotherMix ? namingOther
                                      : c.names == Names::thatFile ? namingReading
                                                                   : namingNone);
        }
        const juce::uint64 restored = knobs(p);
        if (c.names != Names::anotherMix)
        {
            ASSERT_TRUE(rig.tickUntil([&rig] { return settled(rig); }));
            EXPECT_EQ(heldMix(a), reading.getFullPathName());
            EXPECT_TRUE(a.haveCapture.load());
            EXPECT_EQ(countNotes(notesOf(a), "Read reading.wav."), 1);
            continue;
        }
        // The restored mix is read again for its capture; nothing of the other is stored or solved.
        ASSERT_TRUE(rig.tickUntil([&] { return p.engine.jobState.load() == lt::Engine::jobIdle && a.workerIdle(); }));
        for (int k = 0; k < 10; ++k)
            rig.tick();
        EXPECT_EQ(heldMix(a), other.getFullPathName());
        EXPECT_FALSE(a.genreDirty.load() || a.solveDone.load() || a.reqSolve.load() || a.gainDone.load());
        EXPECT_EQ(knobs(p), restored) << "nothing was solved over the restored knobs";
        EXPECT_EQ(countNotes(notesOf(a), "Read reading.wav."), 0);
        EXPECT_TRUE(a.analysisValid.load());
        {
            const lt::ResultsLock::ScopedLockType lock(a.resultsLock);
            EXPECT_NEAR(a.analysis.duration, 20.0f, 0.1f) << "the restored mix's analysis";
        }
    }
}

//==============================================================================
// A state saved while the first mix was measured (it names none) and restored
// once the worker has stored the mix: the analysis and its capture stay
// together, and the mix is solved and verified. Also for a LISTEN capture.
TEST(AssistantTiming, StateSavedBeforeTheStoreKeepsAnalysisAndCapture)
{
    for (const bool listen : { false, true })
    {
        SCOPED_TRACE(listen ? "a LISTEN capture" : "a mix file");
        lt::test::TempFolder tmp;
        lt::test::MixOptions o;
        o.seconds = 30.0;
        o.sampleRate = kRate;
        const lt::Capture song = lt::test::syntheticMix(o);
        TimedRig rig;
        auto& p = *rig.proc;
        auto& a = rig.a();
        if (listen)
        {
            rig.head.playing = true;
            ASSERT_TRUE(a.startListen(false, false, 0));
            const lt::test::Signal play = [&song](juce::int64 i, float& l, float& r)
            {
                const auto k = static_cast<size_t>(i);
                l = k < song.left.size() ? song.left[k] : 0.0f;
                r = k < song.right.size() ? song.right[k] : 0.0f;
            };
            rig.play(static_cast<juce::int64>(song.left.size()), play);
            rig.head.playing = false;
            rig.play(480, lt::test::silence());
            ASSERT_TRUE(p.engine.listenStopped.load());
            // Handed to the worker once the host has stood still for a moment.
            ASSERT_TRUE(rig.tickUntil([&p] { return p.engine.jobState.load() != lt::Engine::jobListening; }));
        }
        else
        {
            const juce::File mix = tmp.file("first.wav");
            ASSERT_TRUE(lt::test::writeWav(mix, song, 2, 24));
            a.openMixFile(mix);
        }
        juce::MemoryBlock saved;
        {
            HeldBeforeStore hold(a);
            ASSERT_TRUE(hold.ok) << "saved before the mix is stored";
            saved = lt::test::saveState(p);
        }
        ASSERT_TRUE(waitFor([&a] { return a.genreDirty.load(); })) << "stored";
        lt::test::restoreState(p, saved);
        EXPECT_TRUE(a.analysisValid.load());
        EXPECT_TRUE(a.haveCapture.load()) << "the capture stays with its analysis";
        ASSERT_TRUE(rig.tickUntil([&rig] { return settled(rig); }));
        EXPECT_TRUE(a.analysisValid.load() && a.haveCapture.load());
    }
}

//==============================================================================
// A state saved before the plan came, restored after the plan was applied and
// verified (a host's undo, or its autosave restored): saved once the mix was
// measured, or before the mix was stored at all (it then names no mix, and its
// genre waits for one to be picked from). The restore brings back the knobs
// from before the plan, and the mix held is followed again as a mix just
// measured: its genre is picked from it again instead of staying the one the
// state held, and it ends planned and verified with the same plan instead of
// measured and left unsolved.
TEST(AssistantTiming, StateSavedBeforeThePlanResumesTheSolve)
{
    for (const bool beforeTheStore : { false, true })
    {
        SCOPED_TRACE(beforeTheStore ? "saved before the mix was stored" : "saved once the mix was measured");
        lt::test::TempFolder tmp;
        const juce::File mix = writeMix(tmp, "resumed.wav");
        ASSERT_NE(mix, juce::File());
        TimedRig rig;
        auto& p = *rig.proc;
        auto& a = rig.a();
        const auto findingCount = [&a] {
            std::vector<lt::Finding> f;
            a.copyFindings(f);
            return f.size();
        };
        a.openMixFile(mix);
        juce::MemoryBlock saved;
        if (beforeTheStore)
        {
            HeldBeforeStore hold(a);
            ASSERT_TRUE(hold.ok) << "saved before the mix is stored";
            saved = lt::test::saveState(p);
        }
        else
        {
            ASSERT_TRUE(waitFor([&a] { return a.genreDirty.load(); })) << "measured and stored, not followed yet";
            saved = lt::test::saveState(p);
        }
        const juce::uint64 unplanned = knobs(p);
        const int before = a.currentSettings().genre;

        ASSERT_TRUE(rig.tickUntil([&rig] { return settled(rig); }));
        const juce::uint64 planned = knobs(p);
        const int picked = a.currentSettings().genre;
        ASSERT_NE(planned, unplanned);
        ASSERT_GT(findingCount(), 0u);
        ASSERT_NE(picked, before) << "the mix is picked as another genre than the state holds";

        lt::test::restoreState(p, saved);
        EXPECT_EQ(knobs(p), unplanned) << "the restored knobs";
        EXPECT_TRUE(a.haveCapture.load() && a.analysisValid.load()) << "the mix held stays";
        ASSERT_TRUE(rig.tickUntil([&] { return settled(rig) && findingCount() > 0; }));
        EXPECT_EQ(a.currentSettings().genre, picked);
        EXPECT_EQ(knobs(p), planned) << "the same mix, followed again, gives the same plan";
        lt::VerifyResult v;
        ASSERT_TRUE(a.verified(v));
        EXPECT_TRUE(v.ok);
    }
}

//==============================================================================
// A reference added while the first verification of a mix renders stops that
// render so the reference is read at once; the master is still verified
// afterwards, as nothing about it changed.
TEST(AssistantTiming, AReferenceAddedDuringTheFirstVerificationLeavesItToRunAgain)
{
    lt::test::TempFolder tmp;
    const juce::File mix = writeMix(tmp, "verified.wav", 60.0);
    const juce::File reference = writeMix(tmp, "reference.wav", 10.0);
    ASSERT_NE(mix, juce::File());
    ASSERT_NE(reference, juce::File());
    TimedRig rig;
    auto& a = rig.a();
    a.openMixFile(mix);
    ASSERT_TRUE(rig.tickUntil([&a] { return a.workStage.load() == lt::Assistant::workVerifying; }));
    a.addReferenceFile(reference);
    ASSERT_TRUE(rig.tickUntil([&rig] { return settled(rig); })) << "the master is verified";
    std::vector<lt::Reference> refs;
    a.copyReferences(refs);
    EXPECT_EQ(refs.size(), 1u);
}
