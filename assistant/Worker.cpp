// The worker thread: its pass over the raised requests, and the measuring
// jobs (heard capture, opened mix, re-read of the saved mix).

#include "analysis/Analyse.h"
#include "analysis/Decode.h"
#include "assistant/Assistant.h"
#include "solver/SolveStages.h"
#include "solver/VerifiedMaster.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace
{
constexpr double kReadLimitSeconds = 720.0;

constexpr const char* kNotEnoughSignal =
    "Not enough signal to listen to. Play the track (at least 6 seconds), or drop the exported mix on the screen.";
} // namespace

void lt::Assistant::run()
{
    while (!threadShouldExit())
    {
        wakeEvent.wait(-1);
        if (threadShouldExit())
            break;
        workerBusy.store(true);
        wakePending.store(false);
        workerPass();
    }
}

void lt::Assistant::setStage(int stage, float at)
{
    if (stage != workAnalysing)
        measuringPartSec.store(0.0f);
    workStage.store(stage);
    progress.store(at, std::memory_order_release);
}

void lt::Assistant::startReading(const juce::File& file)
{
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        readingFile = file.getFullPathName();
    }
    setStage(workReading);
}

std::function<bool(float)> lt::Assistant::makeProgress(float from, float to)
{
    return [this, from, to](float p)
    {
        progress.store(from + (to - from) * p, std::memory_order_release);
        return !threadShouldExit();
    };
}

void lt::Assistant::workerPass()
{
    workerBusy.store(true);
    ++workerPasses;
    const auto stop = [this] { return threadShouldExit(); };

    // Busy before the request is taken, so the buffers never look free in between.
    engine.listenBuffersBusy.store(true);
    if (engine.reqListenBuffers.exchange(false))
        engine.prepareListenBuffers();
    engine.listenBuffersBusy.store(false);
    if (reqAnalyse.exchange(false))
        jobHeard();
    if (!stop() && reqOpenMix.exchange(false))
        jobOpenMix();
    if (!stop() && reqRereadMix.exchange(false))
        jobRereadMix();
    if (!stop() && reqReference.exchange(false))
        jobReferences();

    workerSolving.store(true);
    // A stop raised for an earlier solve does not reach the next one; the
    // destructor raises it after asking the thread to exit, so that one stays.
    solveCancel.store(false);
    if (stop())
        solveCancel.store(true);
    if (!stop() && reqSolve.exchange(false))
        jobSolve();
    // A gain search works on the chain playing, never on one a plan or
    // another result is about to change: it waits until the timer has taken
    // them (the timer wakes the worker once it has).
    if (!stop() && !reqSolve.load() && !resultUntaken() && reqGain.exchange(false))
        jobGain();
    if (workStage.load() == workSolving)
        setStage(workIdle);
    workerSolving.store(false);

    if (!stop() && reqPresetFit.exchange(false))
        jobPresetFit();

    // A verification stopped for the work just done is asked for again; not
    // while LISTEN captures (the mix it hears may replace the one held).
    bool verifyStopped = false;
    if (engine.jobState.load() != lt::Engine::jobListening)
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        std::swap(verifyStopped, verifyAgain);
    }
    if (verifyStopped && !stop() && haveCapture.load() && !reqVerify.load())
    {
        cancel.store(false);
        reqVerify.store(true);
    }

    // A verification waits for every pending job and every untaken result.
    const bool resultWaits = resultUntaken();
    const bool jobWaits = reqAnalyse.load() || reqOpenMix.load() || reqSolve.load() || reqGain.load()
                          || reqPresetFit.load();
    if (reqVerify.load() && !jobWaits && !resultWaits && !stop())
        jobVerify();

    setStage(workIdle);

    // Another pass at once for any request raised meanwhile. A verification
    // held back only by an untaken result waits instead: the timer wakes the
    // worker after it has taken the result.
    const bool again = reqAnalyse.load() || reqOpenMix.load() || reqRereadMix.load() || reqReference.load()
                       || reqSolve.load() || (reqGain.load() && !resultUntaken()) || engine.reqListenBuffers.load();
    const bool verifyCanRun = reqVerify.load() && !resultUntaken();
    workerBusy.store(false);
    if (again || verifyCanRun)
        wakeWorker();
}

bool lt::Assistant::resultUntaken() const noexcept
{
    // The flags before takingResult: the timer raises takingResult before it
    // lowers a flag, so a lowered flag seen here is either applied already or
    // being applied now.
    const bool waits = solveDone.load() || gainDone.load() || presetFitDone.load() || verifyDone.load();
    return waits || takingResult.load();
}

bool lt::Assistant::workerIdle() const noexcept
{
    if (workerBusy.load() || wakePending.load())
        return false;
    if (reqAnalyse.load() || reqOpenMix.load() || reqRereadMix.load() || reqReference.load() || reqSolve.load()
        || reqGain.load() || reqPresetFit.load() || engine.reqListenBuffers.load())
        return false;
    return !reqVerify.load() || resultUntaken();
}

//==============================================================================

//==============================================================================
bool lt::Assistant::storeMixResult(lt::Capture&& capture, const lt::Analysis& a, lt::Insight&& ins,
                                         const juce::String& name, bool read, lt::SilentEdges edges)
{
    // Under the lock a host restore drops the read under: stored whole or not at all.
    const auto dropped = [this, &name, read]
    {
        if (!read)
            return false;
        if (mixRead != name)
            return true;
        mixRead.clear();
        return false;
    };
    if (!a.valid)
    {
        {
            const lt::ResultsLock::ScopedLockType lock(resultsLock);
            if (dropped())
                return false;
            notes.clear();
            const juce::String why = kNotEnoughSignal;
            notes.push_back({ -1, why, false });
            readNotePosted = readNoteGen; // its read note went with the audio
            // A LISTEN that gave nothing to measure says so on the face too.
            if (!read && name.isEmpty())
                listenEnd = why;
        }
        ++changeGen;
        engine.jobState.store(lt::Engine::jobIdle);
        return true;
    }

    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        if (dropped())
            return false;
        analysis = a;
        insight = std::move(ins);
        insightValid.store(insight.valid);
        ++insightGen;
        scLeadBand[0] = insight.leadBand[0];
        scLeadBand[1] = insight.leadBand[1];
        heardFrom = capture.songStart;
        heardCapture = std::make_shared<const lt::Capture>(std::move(capture));
        heardEdges = edges;
        analysisValid.store(true);
        haveCapture.store(true);
        heardSec.store(a.duration);
        heardWhole.store(a.whole);
        mixFile = name;
        mixReadNote = readNote;
        if (read)
        {
            // A mix file is in place of the one held: the fit to the one
            // before and what was stopped for it are of no use any more.
            fitArmed = false;
            solveStoppedForMix = verifyStoppedForMix = false;
            if (std::exchange(readRecent, false))
                recentToAdd = name;
        }
        listenEnd.clear();
        verifyShownValid = false;
        verifyPending.store(false);
        verifyAgain = false;
        // What the face shows of the plan in place is the mix's before this one
        // until the new mix's own plan is applied.
        ++mixGen;
        selfChange = SelfChange {};
        ++verifyGen;
        genreDirty.store(true);
    }
    ++changeGen;
    return true;
}

void lt::Assistant::jobHeard()
{
    lt::Capture cap;
    lt::HeardLead lead;
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        cap.left = std::move(pendingCapture.left);
        cap.right = std::move(pendingCapture.right);
        pendingCapture.left.clear();
        pendingCapture.right.clear();
        cap.sampleRate = pendingCapture.sampleRate;
        cap.tempo = pendingCapture.tempo;
        cap.lossy = pendingCapture.lossy;
        cap.whole = pendingCapture.whole;
        cap.levelTrusted = pendingCapture.levelTrusted;
        cap.songStart = pendingCapture.songStart;
        lead = std::move(pendingLead);
        pendingLead = {};
    }
    const bool reference = engine.listenRef.load();
    // While a mix heard is measured, it is the mix on its way.
    struct Measuring
    {
        std::atomic<bool>& flag;
        ~Measuring() { flag.store(false); }
    } measuring { heardMixMeasuring };
    heardMixMeasuring.store(!reference);
    // A mix heard only in part is measured as that part, not as the track.
    const double seconds = static_cast<double>(cap.left.size()) / std::max(cap.sampleRate, 1.0);
    measuringPartSec.store(reference || cap.whole ? 0.0f : static_cast<float>(seconds));
    setStage(workAnalysing);
    const lt::Analysis a = lt::analyse(cap, reference, makeProgress(0.0f, reference ? 1.0f : 0.6f));
    if (threadShouldExit())
        return;

    if (reference)
    {
        int learned = 0;
        {
            const lt::ResultsLock::ScopedLockType lock(resultsLock);
            learned = static_cast<int>(references.size());
        }
        learnReference(a, "Played reference " + juce::String(learned + 1), engine.listenSlot.load());
        engine.jobState.store(lt::Engine::jobIdle);
        return;
    }

    lt::Insight ins;
    if (a.valid)
        ins = lt::measureInsight(cap, a, makeProgress(0.6f, 1.0f));
    if (threadShouldExit())
        return;
    // A mix heard with LISTEN is rendered from where the song started.
    lt::SilentEdges edges;
    edges.lead = std::min(lead.left.size(), lead.right.size());
    edges.leadLeft = std::move(lead.left);
    edges.leadRight = std::move(lead.right);
    storeMixResult(std::move(cap), a, std::move(ins), {}, false, std::move(edges));
}

void lt::Assistant::jobOpenMix()
{
    juce::String path;
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        path = pendingFile;
        mixRead = path;
        readRecent = pendingRecent;
    }
    // A read a host restore dropped: the assistant is idle again unless more was asked for.
    const auto dropped = [this]
    {
        if (!reqOpenMix.load() && !reqAnalyse.load())
        {
            int measuring = lt::Engine::jobMeasuring;
            engine.jobState.compare_exchange_strong(measuring, lt::Engine::jobIdle);
        }
    };
    if (path.isEmpty())
    {
        dropped();
        return;
    }
    const juce::File file(path);
    startReading(file);
    lt::Capture cap;
    const lt::DecodeResult read = lt::decodeFile(file, cap, kReadLimitSeconds, &workerExit, &progress);
    if (threadShouldExit())
        return;
    if (!read.ok)
    {
        if (!refuseMix(path, lt::fileDisplayName(file), read.error, false))
            dropped();
        return;
    }

    // Measured from its first sound to its last, as LISTEN hears it; a file
    // long enough to measure whose sound alone is not (a tone of exactly 3 s
    // whose first sample is 0) is measured whole, as a measurement of its
    // length. A read of it again tells the two apart by the length measured.
    lt::SilentEdges edges = lt::silentEdgesOf(cap);
    const size_t sound = cap.left.size() - std::min(cap.left.size(), edges.lead + edges.tail);
    if (lt::longEnoughToMeasure(cap.left.size(), cap.sampleRate) && !lt::longEnoughToMeasure(sound, cap.sampleRate))
        edges = {};
    lt::cutEdges(cap, edges);
    cap.tempo = engine.hostBpm.load();
    {
        const juce::String note = lt::readNoteText(lt::fileDisplayName(file), read);
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        if (mixRead != path)
        {
            dropped();
            return;
        }
        readNote = note;
        ++readNoteGen; // the timer posts it
    }

    setStage(workAnalysing);
    const lt::Analysis a = lt::analyse(cap, false, makeProgress(0.0f, 0.6f));
    if (threadShouldExit())
        return;
    // Read, but nothing in it to measure: refused like a file that cannot be
    // read, and the mix held before stays.
    if (!a.valid)
    {
        if (!refuseMix(path, lt::fileDisplayName(file), lt::whyNotMeasured(cap, a), true))
            dropped();
        return;
    }
    lt::Insight ins = lt::measureInsight(cap, a, makeProgress(0.6f, 1.0f));
    if (threadShouldExit())
        return;
    if (!storeMixResult(std::move(cap), a, std::move(ins), path, true, edges))
        dropped();
}

bool lt::Assistant::refuseMix(const juce::String& path, const juce::String& name, const juce::String& reason,
                              bool read)
{
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        if (mixRead != path)
            return false;
        mixRead.clear();
        readRecent = false;
        readNotePosted = readNoteGen; // what was read is not said: the refusal is
        notes.insert(notes.begin(), lt::Note { -1, (read ? "Could not measure " : "Could not read ") + name + ": "
                                                       + reason + ".",
                                               false });
        refusal = { false, read, name, reason, analysisValid.load() };
        refusalGen.fetch_add(1);
        // What the file handed over stopped for the mix held goes on.
        bool solving = false;
        if (std::exchange(solveStoppedForMix, false) && analysisValid.load() && !reqOpenMix.load())
        {
            reqSolve.store(true);
            solving = true;
        }
        if (std::exchange(verifyStoppedForMix, false) && !reqOpenMix.load())
            verifyAgain = true;
        if (!reqOpenMix.load() && !reqAnalyse.load())
            engine.jobState.store(solving ? lt::Engine::jobSolving : lt::Engine::jobIdle);
    }
    ++changeGen;
    return true;
}

void lt::Assistant::jobRereadMix()
{
    juce::File file;
    juce::String held;
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        if (mixFile.isEmpty() || !juce::File::isAbsolutePath(mixFile))
            return;
        held = mixFile;
        file = juce::File(mixFile);
    }
    startReading(file);
    lt::Capture cap;
    const lt::DecodeResult read = lt::decodeFile(file, cap, kReadLimitSeconds, &workerExit, &progress);
    if (!read.ok || threadShouldExit())
        return; // nothing to verify or fit with; the stored analysis stays

    lt::Analysis a;
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        a = analysis;
    }
    // Cut as when it was opened: the saved analysis measured the mix from its
    // first sound to its last, unless it was saved by a version that
    // measured the whole file (its length tells).
    lt::SilentEdges edges = lt::silentEdgesOf(cap);
    const double rate = std::max(cap.sampleRate, 1.0);
    const double fileSeconds = static_cast<double>(cap.left.size()) / rate;
    const double cutSeconds = fileSeconds - static_cast<double>(edges.lead + edges.tail) / rate;
    if (std::abs(static_cast<double>(a.duration) - fileSeconds) < std::abs(static_cast<double>(a.duration) - cutSeconds))
        edges = {};
    lt::cutEdges(cap, edges);
    cap.tempo = a.tempo;
    setStage(workAnalysing);
    lt::Insight ins;
    if (a.valid)
        ins = lt::measureInsight(cap, a, makeProgress(0.0f, 1.0f));
    if (threadShouldExit())
        return;
    setStage(workReading, 1.0f);

    {
        // Only for the mix still held: a later restore may have named another.
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        if (mixFile != held || !analysisValid.load())
            return;
        heardSec.store(static_cast<float>(static_cast<double>(cap.left.size()) / std::max(cap.sampleRate, 1.0)));
        heardCapture = std::make_shared<const lt::Capture>(std::move(cap));
        heardEdges = edges;
        insight = std::move(ins);
        insightValid.store(insight.valid);
        ++insightGen;
        scLeadBand[0] = insight.leadBand[0];
        scLeadBand[1] = insight.leadBand[1];
        haveCapture.store(true);
    }
    cancel.store(false);
    verifyWholeTrack.store(false);
    reqVerify.store(true); // taken later in this pass, or the next one
}

//==============================================================================
bool lt::Assistant::verified(lt::VerifyResult& out) const
{
    const lt::ResultsLock::ScopedLockType lock(resultsLock);
    if (!verifyShownValid)
        return false;
    out = verifyShown;
    return true;
}

std::shared_ptr<const lt::Capture> lt::Assistant::verifiedMasterPlaying() const
{
    lt::VerifiedMaster kept = lt::lastVerifiedMaster();
    const auto& master = kept.audio;
    size_t heard = 0; // the mix as played: the capture and the silence cut around it
    double rate = 0.0;
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        if (heardCapture != nullptr)
        {
            heard = heardCapture->left.size() + heardEdges.lead + heardEdges.tail;
            rate = heardCapture->sampleRate;
        }
    }
    if (master == nullptr || master->sampleRate != rate || master->left.size() != heard
        || master->right.size() != master->left.size())
        return {};

    lt::AllP now;
    readParams(now);
    int playing[lt::kNumModules] = {};
    engine.unpackOrder(engine.pendingOrder.load(), playing);
    if (now.in != 0.0f || now.on[8] || engine.phaseMode.load() != 0
        || !std::equal(std::begin(kept.order), std::end(kept.order), std::begin(playing)))
        return {};
    lt::AllP& rendered = kept.params;
    if (std::abs(now.li.gain - rendered.li.gain) > 1e-4f || engine.limiterTrim.load() != kept.trim)
        return {};
    rendered.li.gain = now.li.gain;
    return lt::sameModules(rendered, now, 0, lt::kNumModules) ? master : nullptr;
}

juce::String lt::Assistant::readingFileName() const
{
    const lt::ResultsLock::ScopedLockType lock(resultsLock);
    const juce::String& path = reqOpenMix.load() ? pendingFile : readingFile;
    return path.isEmpty() ? juce::String() : lt::fileDisplayName(juce::File(path));
}

juce::String lt::Assistant::mixFileName() const
{
    const lt::ResultsLock::ScopedLockType lock(resultsLock);
    if (mixFile.isEmpty())
        return {};
    return juce::File::isAbsolutePath(mixFile) ? lt::fileDisplayName(juce::File(mixFile))
                                               : mixFile.fromLastOccurrenceOf("/", false, false);
}
