// The assistant's worker driven through the real processor: requests go in
// through its methods and flags, results are read under the results lock, and
// the test takes result flags where the processor timer would.

#include "analysis/Analyse.h"
#include "explain/Diagnose.h"
#include "presets/Catalogue.h"
#include "solver/Texts.h"
#include "support/AudioFiles.h"
#include "support/HostRig.h"
#include "support/ProcessorHarness.h"
#include "support/SparseMix.h"
#include "support/SyntheticMix.h"
#include "support/WorkerWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

using lt::test::waitFor;
using lt::test::workerIdle;

namespace
{
lt::Capture mix(double seconds, double rate = 44100.0, unsigned seed = 1234)
{
    lt::test::MixOptions o;
    o.seconds = seconds;
    o.sampleRate = rate;
    o.seed = seed;
    return lt::test::syntheticMix(o);
}

// What the processor timer does when a LISTEN has stopped: the capture goes
// to the worker as the heard request.
void handOver(LumentraceProcessor& p, const lt::Capture& c, bool reference = false, int slot = 0)
{
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        p.assistant.pendingCapture = c;
    }
    p.engine.listenRef.store(reference);
    p.engine.listenSlot.store(slot);
    p.engine.jobState.store(lt::Engine::jobMeasuring);
    p.assistant.reqAnalyse.store(true);
    p.assistant.wakeWorker();
}

// A processor holding a measured mix heard through LISTEN.
std::unique_ptr<LumentraceProcessor> measured(double seconds = 20.0)
{
    auto p = lt::test::makeProcessor();
    handOver(*p, mix(seconds));
    EXPECT_TRUE(workerIdle(*p));
    EXPECT_TRUE(p->assistant.analysisValid.load());
    EXPECT_TRUE(p->assistant.haveCapture.load());
    return p;
}

std::vector<juce::String> noteTexts(LumentraceProcessor& p)
{
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    std::vector<juce::String> out;
    for (const auto& n : p.assistant.notes)
        out.push_back(n.text);
    return out;
}

std::vector<juce::String> referenceNames(LumentraceProcessor& p)
{
    std::vector<lt::Reference> list;
    p.assistant.copyReferences(list);
    std::vector<juce::String> out;
    for (const auto& r : list)
        out.push_back(r.name);
    return out;
}

// Holds the results lock with the worker stopped inside a pass, at the point
// where it takes the waiting reference files: whatever is requested meanwhile
// is taken by that same pass, as requests made before a wake are.
struct WorkerHeld
{
    explicit WorkerHeld(LumentraceProcessor& proc) : p(proc), lock(proc.assistant.resultsLock)
    {
        p.assistant.reqReference.store(true);
        p.assistant.wakeWorker();
        EXPECT_TRUE(waitFor([this] { return p.assistant.workerBusy.load() && !p.assistant.reqReference.load(); }, 30.0));
    }
    LumentraceProcessor& p;
    lt::ResultsLock::ScopedLockType lock;
};

double processCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

int threadCount()
{
    return juce::File("/proc/self/task").getNumberOfChildFiles(juce::File::findDirectories);
}
} // namespace

//==============================================================================
TEST(WorkerOpenMix, MissingFileIsReportedFirst)
{
    lt::test::TempFolder tmp;
    {
        // Asked for, the mix shows as being measured at once: looked at with
        // the worker stopped, so that no answer can come before the look.
        auto held = lt::test::makeProcessor();
        ASSERT_TRUE(lt::test::stopWorker(*held));
        held->assistant.openMixFile(tmp.file("Gone Mix.wav"));
        EXPECT_EQ(held->engine.jobState.load(), lt::Engine::jobMeasuring);
    }
    auto proc = lt::test::makeProcessor();
    auto& p = *proc;
    p.assistant.openMixFile(tmp.file("Gone Mix.wav"));
    ASSERT_TRUE(workerIdle(p));
    const auto notes = noteTexts(p);
    ASSERT_GE(notes.size(), 2u) << "the first-run note stays behind it";
    EXPECT_EQ(notes[0], "Could not read Gone Mix.wav: file not found.");
    EXPECT_EQ(p.engine.jobState.load(), lt::Engine::jobIdle);
    EXPECT_FALSE(p.assistant.analysisValid.load());
}

TEST(WorkerOpenMix, LongFileIsMeasuredUpToTheLimit)
{
    lt::test::TempFolder tmp;
    lt::test::MixOptions o;
    o.seconds = 900.0;
    o.sampleRate = 8000.0;
    const lt::Capture c = lt::test::syntheticMix(o);
    const juce::File file = tmp.file("long.wav");
    ASSERT_TRUE(lt::test::writeWav(file, c, 1, 16));

    auto proc = lt::test::makeProcessor();
    auto& p = *proc;
    p.assistant.openMixFile(file);
    ASSERT_TRUE(workerIdle(p, 300.0));
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    EXPECT_EQ(p.assistant.readNote, "Read long.wav, the first 12 minutes (the limit).");
    ASSERT_TRUE(p.assistant.analysisValid.load());
    EXPECT_NEAR(p.assistant.analysis.duration, 720.0f, 0.01f);
    EXPECT_NEAR(p.assistant.heardSec.load(), 720.0f, 0.01f);
    ASSERT_NE(p.assistant.heardCapture, nullptr);
    EXPECT_EQ(p.assistant.heardCapture->left.size(), 720u * 8000u);
    EXPECT_EQ(p.assistant.mixFile, file.getFullPathName());
    EXPECT_EQ(p.assistant.mixFileName(), "long.wav");
    EXPECT_TRUE(p.assistant.genreDirty.load());
    EXPECT_EQ(p.engine.jobState.load(), lt::Engine::jobMeasuring) << "the timer takes it from here";
}

// The stages an opened mix goes through: reading, then analysing with the
// progress rising to 1, then idle.
TEST(WorkerOpenMix, StagesAndProgress)
{
    lt::test::TempFolder tmp;
    const juce::File file = tmp.file("mix.wav");
    ASSERT_TRUE(lt::test::writeWav(file, mix(40.0)));

    auto proc = lt::test::makeProcessor();
    auto& p = *proc;
    std::atomic<bool> watching { true }, started { false };
    std::atomic<int> lastSeen { -1 };
    std::vector<int> stages;
    std::thread watcher(
        [&]
        {
            while (watching.load())
            {
                const int s = p.assistant.workStage.load();
                if (stages.empty() || stages.back() != s)
                    stages.push_back(s);
                lastSeen.store(s);
                started.store(true);
            }
        });
    ASSERT_TRUE(waitFor([&] { return started.load(); }, 10.0));

    p.assistant.openMixFile(file);
    // The read is short, and a watcher starved on a loaded machine could miss it.
    // The worker stores the read note under the results lock before it starts
    // analysing, so reading seen with the lock held stays until the lock goes:
    // hold it there until the watcher has seen the read too.
    bool reading = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!reading && p.assistant.workStage.load() != lt::Assistant::workAnalysing
           && std::chrono::steady_clock::now() < giveUp)
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        reading = p.assistant.workStage.load() == lt::Assistant::workReading;
        if (reading)
        {
            EXPECT_TRUE(waitFor([&] { return lastSeen.load() == lt::Assistant::workReading; }, 30.0));
        }
    }
    EXPECT_TRUE(reading) << "the read shows as reading";
    // With the results lock held from the start of the measurement the
    // worker cannot store the result, so the progress it reached stays to be read.
    const bool measuring = waitFor([&] { return p.assistant.workStage.load() == 2; }, 60.0);
    EXPECT_TRUE(measuring);
    if (measuring)
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        EXPECT_TRUE(waitFor([&] { return p.assistant.progress.load() == 1.0f; }, 30.0));
    }
    const bool idle = workerIdle(p);
    watching.store(false);
    watcher.join();
    ASSERT_TRUE(idle);

    if (stages.size() == 4 && stages.back() == 0)
        stages.pop_back(); // the watcher may stop before it sees the end
    const std::vector<int> expected { 0, 1, 2 };
    EXPECT_EQ(stages, expected);
    EXPECT_EQ(p.assistant.workStage.load(), lt::Assistant::workIdle);
    EXPECT_EQ(p.assistant.progress.load(), 0.0f);
    EXPECT_TRUE(p.assistant.insightValid.load());
}

// A mix is measured from its first sound to its last, as LISTEN hears it:
// the same sparse music in files with and without digital silence around it
// measures the same, bit for bit. Measured with the silence, a fraction of a
// second before the music moved every grid the measurement steps on (100 ms
// blocks, seconds, beat windows, the low end sampled at about 1 kHz) against
// the music, and the plan with them.
TEST(WorkerOpenMix, SilenceAroundTheMusicIsNotMeasured)
{
    struct Case
    {
        double lead, tail;
    };
    const Case cases[] = { { 0.0, 0.0 }, { 0.22, 0.0 }, { 0.0, 1.5 }, { 0.22, 1.5 } };
    lt::test::TempFolder tmp;
    lt::Analysis first;
    lt::Insight firstInsight;
    std::shared_ptr<const lt::Capture> firstAudio;
    lt::SilentEdges firstEdges;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(juce::String(c.lead) + " s before, " + juce::String(c.tail) + " s after");
        lt::test::SparseOptions o;
        o.seconds = 30.0;
        o.leadSilence = c.lead;
        o.tailSilence = c.tail;
        const juce::File file = tmp.file("sparse.wav");
        ASSERT_TRUE(lt::test::writeWav(file, lt::test::sparseMix(o), 2, 32));

        auto proc = lt::test::makeProcessor();
        auto& p = *proc;
        p.assistant.openMixFile(file);
        ASSERT_TRUE(workerIdle(p, 120.0));
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        ASSERT_TRUE(p.assistant.analysisValid.load());
        ASSERT_NE(p.assistant.heardCapture, nullptr);
        EXPECT_NEAR(p.assistant.heardSec.load(), 30.0f, 0.5f);
        if (firstAudio == nullptr)
        {
            first = p.assistant.analysis;
            firstInsight = p.assistant.insight;
            firstAudio = p.assistant.heardCapture;
            firstEdges = p.assistant.heardEdges;
            continue;
        }
        // What was cut: the silence added, and what the music's own edges hold.
        EXPECT_EQ(p.assistant.heardEdges.lead, firstEdges.lead + static_cast<size_t>(c.lead * o.sampleRate));
        EXPECT_EQ(p.assistant.heardEdges.tail, firstEdges.tail + static_cast<size_t>(c.tail * o.sampleRate));
        EXPECT_TRUE(p.assistant.heardCapture->left == firstAudio->left);
        EXPECT_TRUE(p.assistant.heardCapture->right == firstAudio->right);
        EXPECT_EQ(std::memcmp(&p.assistant.analysis, &first, sizeof(first)), 0);
        EXPECT_EQ(p.assistant.analysis.tempo, first.tempo);
        EXPECT_EQ(p.assistant.analysis.kickHits, first.kickHits);
        ASSERT_TRUE(p.assistant.insight.valid);
        for (int m = 0; m <= static_cast<int>(lt::InsightMetric::lowHitOverHeld); ++m)
            EXPECT_EQ(p.assistant.insight.metric[m], firstInsight.metric[m]) << "insight metric " << m;
        EXPECT_EQ(p.assistant.insight.seconds.size(), firstInsight.seconds.size());
    }
}

//==============================================================================
// A LISTEN while the host plays silence: the capture ends after 5 s of it
// with nothing kept, and the timer hands that over.
TEST(WorkerHeard, SilenceKeepsThePreviousMix)
{
    lt::test::Rig rig(48000.0, 480);
    auto& p = *rig.proc;
    handOver(p, mix(20.0));
    ASSERT_TRUE(workerIdle(p));
    ASSERT_TRUE(p.assistant.analysisValid.load());
    p.engine.jobState.store(lt::Engine::jobIdle);
    lt::Analysis before;
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        before = p.assistant.analysis;
        p.assistant.notes.push_back({ 3, "an older line", false });
    }
    const int gen = p.assistant.changeGen.load();

    ASSERT_TRUE(p.assistant.startListen(false, false, 0));
    ASSERT_TRUE(lt::test::listenReady(p));
    rig.play(10 * 48000, lt::test::silence());
    ASSERT_TRUE(p.engine.listenStopped.load());
    EXPECT_EQ(p.engine.listenStopReason.load(), 3);
    lt::Capture quiet;
    ASSERT_TRUE(p.engine.takeCapture(quiet));
    EXPECT_LT(quiet.left.size(), static_cast<size_t>(3 * 48000));
    handOver(p, quiet);
    ASSERT_TRUE(workerIdle(p));

    const auto notes = noteTexts(p);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "Not enough signal to listen to. Play the track (at least 6 seconds), or drop the "
                        "exported mix on the screen.");
    EXPECT_EQ(p.engine.jobState.load(), lt::Engine::jobIdle);
    EXPECT_EQ(p.assistant.changeGen.load(), gen + 1);
    EXPECT_TRUE(p.assistant.analysisValid.load());
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    EXPECT_EQ(std::memcmp(&p.assistant.analysis, &before, sizeof(before)), 0) << "the previous analysis is kept";
    EXPECT_EQ(p.assistant.heardCapture->left.size(), static_cast<size_t>(20 * 44100));
}

TEST(WorkerHeard, PlayedReferencesAreNumbered)
{
    auto proc = lt::test::makeProcessor();
    auto& p = *proc;
    for (int k = 0; k < 2; ++k)
    {
        handOver(p, mix(12.0, 48000.0, 7u + static_cast<unsigned>(k)), true, 1);
        ASSERT_TRUE(workerIdle(p));
        EXPECT_EQ(p.engine.jobState.load(), lt::Engine::jobIdle);
    }
    const std::vector<juce::String> expected { "Played reference 1", "Played reference 2" };
    EXPECT_EQ(referenceNames(p), expected);
    std::vector<lt::Reference> list;
    p.assistant.copyReferences(list);
    EXPECT_EQ(list[0].source, 1);
    EXPECT_TRUE(list[0].lossy);
    EXPECT_FALSE(p.assistant.analysisValid.load()) << "a reference is no mix";
}

//==============================================================================
TEST(WorkerReread, RestoresCaptureAndInsightAndVerifies)
{
    lt::test::TempFolder tmp;
    const juce::File file = tmp.file("saved.wav");
    const lt::Capture c = mix(20.0);
    ASSERT_TRUE(lt::test::writeWav(file, c, 2, 24));

    // As a reopened project: a stored path and analysis, no audio, no insight.
    lt::Analysis stored = lt::analyse(c, false);
    ASSERT_TRUE(stored.valid);
    stored.tempo = 127.0f;
    stored.integrated = -7.25f; // marks the stored record: it must not be measured again

    for (const bool exists : { false, true })
    {
        SCOPED_TRACE(exists ? "file exists" : "file missing");
        auto proc = lt::test::makeProcessor();
        auto& p = *proc;
        {
            const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
            p.assistant.analysis = stored;
            p.assistant.mixFile = exists ? file.getFullPathName() : tmp.file("moved.wav").getFullPathName();
        }
        p.assistant.analysisValid.store(true);
        const auto notesBefore = noteTexts(p);
        const int insightGen = p.assistant.insightGen.load();
        p.assistant.reqRereadMix.store(true);
        p.assistant.wakeWorker();
        ASSERT_TRUE(workerIdle(p));

        EXPECT_EQ(noteTexts(p), notesBefore);
        EXPECT_EQ(p.engine.jobState.load(), lt::Engine::jobIdle);
        EXPECT_EQ(p.assistant.haveCapture.load(), exists);
        EXPECT_EQ(p.assistant.insightValid.load(), exists);
        EXPECT_EQ(p.assistant.insightGen.load(), insightGen + (exists ? 1 : 0));
        EXPECT_EQ(p.assistant.verifyDone.load(), exists) << "a verification runs on the restored audio";
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        EXPECT_EQ(std::memcmp(&p.assistant.analysis, &stored, sizeof(stored)), 0);
        if (exists)
        {
            ASSERT_NE(p.assistant.heardCapture, nullptr);
            EXPECT_EQ(p.assistant.heardCapture->left.size(), c.left.size());
            EXPECT_FLOAT_EQ(p.assistant.heardCapture->tempo, 127.0f);
            EXPECT_NEAR(p.assistant.heardSec.load(), 20.0f, 1e-3f);
            EXPECT_TRUE(p.assistant.verifyResult.ok);
        }
        else
        {
            EXPECT_EQ(p.assistant.heardCapture, nullptr);
        }
    }
}

//==============================================================================
TEST(WorkerSolve, RequestsBeforeTheWakeRunOnceWithTheLastInputs)
{
    auto proc = measured();
    auto& p = *proc;
    std::atomic<bool> watching { true };
    std::atomic<int> solves { 0 };
    std::thread watcher(
        [&]
        {
            int last = 0;
            while (watching.load())
            {
                const int s = p.assistant.workStage.load();
                if (s == lt::Assistant::workSolving && last != s)
                    ++solves;
                last = s;
            }
        });
    {
        WorkerHeld held(p);
        lt::test::setParam(p, "tgt_lufs", -10.0f);
        p.assistant.requestSolve();
        lt::test::setParam(p, "tgt_lufs", -12.0f);
        p.assistant.requestSolve();
        // A genre chosen after the request and before the job is solved with.
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        p.assistant.settings.genre = 2;
    }
    EXPECT_EQ(p.engine.jobState.load(), lt::Engine::jobSolving);
    const bool idle = workerIdle(p, 300.0);
    watching.store(false);
    watcher.join();
    ASSERT_TRUE(idle);
    EXPECT_EQ(solves.load(), 1) << "one solve took both requests";
    EXPECT_TRUE(p.assistant.solveDone.load());
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    EXPECT_EQ(p.assistant.plan.targetLine, "Techno / Clean / -12.0 LUFS");
    EXPECT_FALSE(p.assistant.plan.cancelled);
    EXPECT_TRUE(p.assistant.plan.hadAudio);
    // The diagnosis comes with it: twenty seconds are not the whole track.
    const bool partial = std::any_of(p.assistant.pendingIssues.begin(), p.assistant.pendingIssues.end(),
                                     [](const lt::Issue& i) { return i.id == lt::IssueId::notWhole; });
    EXPECT_TRUE(partial);
}

//==============================================================================
// A verification held back by a solve result that the timer has not taken
// yet: the worker sleeps (no pass, no CPU) until the timer wakes it.
TEST(WorkerVerify, WaitsForAnUntakenResultWithoutSpinning)
{
    auto proc = measured();
    auto& p = *proc;
    p.assistant.solveDone.store(true); // a result the timer has not taken yet
    p.assistant.requestVerify();
    ASSERT_TRUE(workerIdle(p));
    const int passes = p.assistant.workerPasses.load();
    const double cpu0 = processCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // a measuring window
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = processCpuSeconds() - cpu0;
    EXPECT_EQ(p.assistant.workerPasses.load(), passes);
    EXPECT_LT(cpu, 0.05 * wall) << "CPU " << cpu << " s in " << wall << " s";
    EXPECT_TRUE(p.assistant.reqVerify.load());
    EXPECT_FALSE(p.assistant.verifyDone.load());

    // The timer takes the result and wakes the worker: now it verifies.
    ASSERT_TRUE(p.assistant.solveDone.exchange(false));
    p.assistant.wakeWorker();
    ASSERT_TRUE(waitFor([&] { return p.assistant.verifyDone.load(); }, 120.0));
    EXPECT_FALSE(p.assistant.reqVerify.load());
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    EXPECT_TRUE(p.assistant.verifyResult.ok);
}

TEST(WorkerVerify, WithoutAudioOrAnalysisItIsDropped)
{
    for (const bool withCapture : { false, true })
    {
        SCOPED_TRACE(withCapture ? "capture, no valid analysis" : "no capture");
        auto proc = lt::test::makeProcessor();
        auto& p = *proc;
        if (withCapture)
        {
            const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
            p.assistant.heardCapture = std::make_shared<const lt::Capture>(mix(10.0));
            p.assistant.haveCapture.store(true);
        }
        const auto notes = noteTexts(p);
        p.assistant.reqVerify.store(true);
        p.assistant.wakeWorker();
        ASSERT_TRUE(workerIdle(p));
        EXPECT_FALSE(p.assistant.reqVerify.load());
        EXPECT_FALSE(p.assistant.verifyDone.load());
        EXPECT_EQ(noteTexts(p), notes);
    }
}

TEST(WorkerVerify, CancelledByListenStoresNothing)
{
    auto proc = measured(60.0);
    auto& p = *proc;
    p.engine.jobState.store(lt::Engine::jobIdle); // as after the timer's follow-up
    p.assistant.requestVerify();
    ASSERT_TRUE(waitFor([&] { return p.assistant.workStage.load() == lt::Assistant::workVerifying; }, 60.0));
    ASSERT_TRUE(p.assistant.startListen(false, false, 0));
    ASSERT_TRUE(workerIdle(p));
    EXPECT_FALSE(p.assistant.verifyDone.load());
    const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
    EXPECT_FALSE(p.assistant.verifyResult.ok);
}

//==============================================================================
// A clipper preset that needs the track: the worker fits it by rendering the
// held audio, and a verification asked for meanwhile waits for that result.
TEST(WorkerPresetFit, FitsOnTheHeldAudio)
{
    auto proc = measured();
    auto& p = *proc;
    p.engine.jobState.store(lt::Engine::jobIdle);
    const auto& list = lt::defs(6);
    int index = -1;
    for (size_t k = 0; k < list.size() && index < 0; ++k)
        if (list[k].clipTarget > 0.0f)
            index = static_cast<int>(k);
    ASSERT_GE(index, 0);

    lt::AllP now;
    p.readParams(now);
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        p.assistant.presetFitModule = 6;
        p.assistant.presetFitIndex = index;
        p.assistant.presetFitParams = now;
    }
    p.assistant.presetFitting.store(true);
    p.assistant.cancel.store(true);
    p.assistant.reqPresetFit.store(true);
    p.assistant.requestVerify();
    ASSERT_TRUE(workerIdle(p));
    ASSERT_TRUE(p.assistant.presetFitDone.load());
    EXPECT_FALSE(p.assistant.verifyDone.load()) << "the verification waits for the fit's result";
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        EXPECT_TRUE(p.assistant.presetFitResult.fitted) << "fitted by rendering the track";
        EXPECT_TRUE(p.assistant.presetFitResult.params.on[6]);
        EXPECT_FALSE(p.assistant.presetFitResult.bands.isEmpty());
    }
    ASSERT_TRUE(p.assistant.presetFitDone.exchange(false));
    p.assistant.wakeWorker();
    EXPECT_TRUE(waitFor([&] { return p.assistant.verifyDone.load(); }, 120.0));
}

//==============================================================================
TEST(WorkerReferences, FilesInOrderBesideAMixAndAfterABadOne)
{
    lt::test::TempFolder tmp;
    const juce::File mixFile = tmp.file("The Mix.wav");
    const juce::File first = tmp.file("First.wav");
    const juce::File second = tmp.file("Second.flac.wav");
    const juce::File bad = tmp.file("Broken.wav");
    ASSERT_TRUE(lt::test::writeWav(mixFile, mix(20.0)));
    ASSERT_TRUE(lt::test::writeWav(first, mix(12.0, 48000.0, 5)));
    ASSERT_TRUE(lt::test::writeWav(second, mix(12.0, 48000.0, 6)));
    ASSERT_TRUE(bad.replaceWithText("RIFF and nothing of a wave file"));

    auto proc = lt::test::makeProcessor();
    auto& p = *proc;
    {
        WorkerHeld held(p); // all of it asked for before the worker goes on
        p.assistant.openMixFile(mixFile);
        p.assistant.addReferenceFile(second);
        p.assistant.addReferenceFile(bad);
        p.assistant.addReferenceFile(first);
    }
    ASSERT_TRUE(workerIdle(p));
    EXPECT_TRUE(p.assistant.analysisValid.load()) << "the mix job ran";
    const std::vector<juce::String> expected { "Second.flac", "First" };
    EXPECT_EQ(referenceNames(p), expected);
    const auto notes = noteTexts(p);
    ASSERT_GE(notes.size(), 3u);
    EXPECT_TRUE(notes[0].startsWith("Reference 'First' learned from 12 s")) << notes[0];
    EXPECT_TRUE(notes[1].startsWith("Could not read Broken.wav: ")) << notes[1];
    EXPECT_TRUE(notes[1].endsWith(".")) << notes[1];
    EXPECT_TRUE(notes[2].startsWith("Reference 'Second.flac' learned from 12 s")) << notes[2];
    EXPECT_EQ(p.engine.jobState.load(), lt::Engine::jobMeasuring) << "the reference job leaves the state alone";
}

// A reference that cannot be read keeps its note whatever batch the next
// files come in, until that file is read.
TEST(WorkerReferences, ReadFailuresStayUntilTheFileIsRead)
{
    lt::test::TempFolder tmp;
    const juce::File gone = tmp.file("Gone.wav");
    const juce::File folder = tmp.file("x.wav");
    ASSERT_TRUE(folder.createDirectory());

    auto proc = lt::test::makeProcessor();
    auto& p = *proc;
    const auto readFailures = [&p]
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        std::vector<juce::String> out;
        for (const auto& n : p.assistant.referenceReadNotes)
            out.push_back(n.text);
        return out;
    };
    p.assistant.addReferenceFile(gone);
    ASSERT_TRUE(workerIdle(p));
    p.assistant.addReferenceFile(folder);
    ASSERT_TRUE(workerIdle(p));
    const std::vector<juce::String> both { "Could not read x.wav: it is a folder, not a file.",
                                           "Could not read Gone.wav: file not found." };
    EXPECT_EQ(readFailures(), both);

    p.assistant.addReferenceFile(gone); // the same failure again: one note, now first
    ASSERT_TRUE(workerIdle(p));
    const std::vector<juce::String> again { both[1], both[0] };
    EXPECT_EQ(readFailures(), again);

    ASSERT_TRUE(lt::test::writeWav(gone, mix(12.0, 48000.0, 5)));
    p.assistant.addReferenceFile(gone);
    ASSERT_TRUE(workerIdle(p));
    EXPECT_EQ(referenceNames(p), std::vector<juce::String> { "Gone" });
    EXPECT_EQ(readFailures(), std::vector<juce::String> { both[0] });
}

//==============================================================================
// Destroying the processor while each job runs: the destructor returns soon
// and leaves no thread behind.
TEST(WorkerShutdown, DestroyedInTheMiddleOfEachJob)
{
    lt::test::TempFolder tmp;
    const juce::File big = tmp.file("big.wav");
    ASSERT_TRUE(lt::test::writeWav(big, mix(360.0, 48000.0), 2, 16));
    const juce::File small = tmp.file("small.wav");
    ASSERT_TRUE(lt::test::writeWav(small, mix(120.0, 48000.0), 2, 16));

    // The framework's own timer thread lives on once started: count after it.
    lt::test::makeProcessor().reset();
    const int baseline = threadCount();

    struct Case
    {
        const char* job;
        std::function<void(LumentraceProcessor&)> start;
        std::function<bool(LumentraceProcessor&)> running;
    };
    const auto stageIs = [](int stage, float lo, float hi)
    {
        return [=](LumentraceProcessor& p)
        {
            const float v = p.assistant.progress.load();
            return p.assistant.workStage.load() == stage && v >= lo && v <= hi;
        };
    };
    const auto solveOrVerify = [&](LumentraceProcessor& p, bool verify)
    {
        handOver(p, mix(120.0, 48000.0));
        ASSERT_TRUE(workerIdle(p));
        if (verify)
            p.assistant.requestVerify();
        else
            p.assistant.requestSolve();
    };
    const Case cases[] = {
        { "decode", [&](LumentraceProcessor& p) { p.assistant.openMixFile(big); }, stageIs(1, 0.05f, 0.9f) },
        { "analysis", [&](LumentraceProcessor& p) { p.assistant.openMixFile(small); }, stageIs(2, 0.0f, 0.5f) },
        { "insight", [&](LumentraceProcessor& p) { p.assistant.openMixFile(small); }, stageIs(2, 0.6f, 0.95f) },
        { "solve", [&](LumentraceProcessor& p) { solveOrVerify(p, false); }, stageIs(3, 0.0f, 1.0f) },
        { "verification", [&](LumentraceProcessor& p) { solveOrVerify(p, true); }, stageIs(4, 0.05f, 0.9f) },
    };
    double worst = 0.0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.job);
        auto proc = lt::test::makeProcessor();
        c.start(*proc);
        ASSERT_TRUE(waitFor([&] { return c.running(*proc); }, 120.0));
        if (std::string(c.job) == "solve")
            std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // well inside the solve
        const auto t0 = std::chrono::steady_clock::now();
        proc.reset();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        worst = std::max(worst, seconds);
        EXPECT_LT(seconds, 10.0) << "a third of the 30 s the destructor waits at most";
        EXPECT_TRUE(waitFor([&] { return threadCount() <= baseline; }, 5.0)) << threadCount() << " > " << baseline;
        std::printf("[ destroyed during %s in %.3f s ]\n", c.job, seconds);
    }
    std::printf("[ worst destruction time %.3f s ]\n", worst);
}
