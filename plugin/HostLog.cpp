/*
 * Turns what the audio thread saw of each host block into text lines, and lets a script drive
 * LISTEN through a small key file. blockDone fills one ring record per block and publishes it by
 * raising the counter `written`; tick, run from the processor's timer, reads up to that counter,
 * reports changes in the engine and the assistant, and then acts on a key. With the log off, `out`
 * stays null and both entry points return at once. The constructor must set the output, the
 * number, the ring and the start time before the first line is printed.
 */
#include "plugin/HostLog.h"

#include "platform/SafeWrite.h"
#include "plugin/PluginProcessor.h"
#include "solver/VerifiedMaster.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace lt
{

namespace
{
// Shared by the whole process and atomic, so two instances made at once on different threads still
// get different numbers.
std::atomic<int> instancesMade { 0 };
} // namespace

HostLog::HostLog()
{
    // Unset and empty both mean off: `out` stays null, the number stays 0, the ring stays empty
    // and LT_HOST_KEYS is not looked at.
    const char* where = std::getenv("LT_HOST_LOG");
    if (where == nullptr || *where == '\0')
        return;
    const juce::String path = juce::String::fromUTF8(where);
    if (path == "1" || path == "-" || path == "stderr")
    {
        out = stderr;
    }
    else
    {
        out = std::fopen(path.toRawUTF8(), "a");
        // Set before the fallback to stderr below, so it is true only for a file opened here. The
        // destructor relies on it to leave stderr open.
        ownFile = out != nullptr;
        if (out == nullptr)
            out = stderr;
    }
    // Counting up before use makes the first logging instance number 1; 0 is left to mean that the
    // log is off.
    instance = ++instancesMade;
    // The only allocation of the ring. It happens here because blockDone runs on the audio thread
    // and may not allocate.
    ring.resize(static_cast<size_t>(kRingSize));
    if (const char* k = std::getenv("LT_HOST_KEYS"); k != nullptr && *k != '\0')
    {
        keys = juce::File(juce::String::fromUTF8(k));
        // For the "master" key: each verification keeps its master's audio.
        lt::keepVerifiedMasters(true);
    }
    // Must come before the first call of line, which prints its time as the distance from this
    // moment.
    started = juce::Time::getMillisecondCounterHiRes();
    line("log on (ring of " + juce::String(kRingSize) + " blocks)"
         + (keys != juce::File() ? ", keys from " + keys.getFullPathName() : juce::String()));
}

HostLog::~HostLog()
{
    if (ownFile)
        std::fclose(out);
}

void HostLog::blockDone(const juce::AudioPlayHead::PositionInfo* position, int samples, bool nonRealtime,
                        bool jumped, int jobState, int captureCount, bool stopped, int stopReason) noexcept
{
    // Also guards the ring access below: with the log off the ring has no elements.
    if (out == nullptr)
        return;
    // Relaxed is enough, as the audio thread is the only writer of this counter and reads back its
    // own value.
    const juce::int64 at = written.load(std::memory_order_relaxed);
    // The mask replaces a modulo and works only while kRingSize is a power of two. With 32768
    // records, record 32770 lands in slot 2, over the old record 2.
    Record& r = ring[static_cast<size_t>(at & (kRingSize - 1))];
    // The slot may still hold an older block. Clearing it makes sure that whatever the host does
    // not report now reads as absent and not as a leftover.
    r = Record {};
    r.block = blocks++;
    r.samples = samples;
    r.nonRealtime = nonRealtime;
    r.jumped = jumped;
    r.jobState = jobState;
    r.captureCount = captureCount;
    r.stopReason = stopped ? stopReason : -1;
    if (position != nullptr)
    {
        r.hasPosition = true;
        r.playing = position->getIsPlaying();
        r.recording = position->getIsRecording();
        r.looping = position->getIsLooping();
        if (const auto t = position->getTimeInSamples())
        {
            r.hasTime = true;
            r.time = *t;
        }
        if (const auto q = position->getPpqPosition())
        {
            r.hasPpq = true;
            r.ppq = *q;
        }
        if (const auto loop = position->getLoopPoints())
        {
            r.loopStart = loop->ppqStart;
            r.loopEnd = loop->ppqEnd;
        }
        if (const auto ns = position->getHostTimeNs())
            r.hostNs = static_cast<juce::int64>(*ns);
    }
    // Raised only after the record is filled. The release pairs with the acquire in printBlocks,
    // so a reader that sees the new count also sees the fields.
    written.store(at + 1, std::memory_order_release);
}

// Builds the text from the record alone, so it needs no instance. A playing block may read "block
// 12  n 512  play 1  t 6144  ppq 0.250  | job 0  count 0"; "t -" marks a position without a time,
// and the other optional parts are simply left out.
juce::String HostLog::describe(const Record& r)
{
    juce::String s;
    s << "block " << r.block << "  n " << r.samples;
    if (!r.hasPosition)
        s << "  no position";
    else
    {
        s << "  play " << (r.playing ? 1 : 0);
        if (r.hasTime)
            s << "  t " << r.time;
        else
            s << "  t -";
        if (r.hasPpq)
            s << "  ppq " << juce::String(r.ppq, 3);
        if (r.looping)
            s << "  loop " << juce::String(r.loopStart, 3) << ".." << juce::String(r.loopEnd, 3);
        if (r.recording)
            s << "  rec";
    }
    if (r.nonRealtime)
        s << "  offline";
    if (r.jumped)
        s << "  JUMP";
    s << "  | job " << r.jobState << "  count " << r.captureCount;
    if (r.stopReason >= 0)
        s << "  stopped " << r.stopReason;
    return s;
}

// Needs `out` to be set, which its callers ensure by returning early when the log is off. It does
// file output, so it must not be called from the audio thread.
void HostLog::line(const juce::String& text)
{
    const double t = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    std::fprintf(out, "[lt %8.3f #%d] %s\n", t, instance, text.toRawUTF8());
    // Flushed line by line, so the last lines are not lost in a buffer if the host crashes or is
    // killed.
    std::fflush(out);
}

// The key comes last, so the lines about blocks and LISTEN describe the state before the key
// acted. What the key sets going shows up from the next tick on.
void HostLog::tick(LumentraceProcessor& processor)
{
    if (out == nullptr)
        return;
    printBlocks();
    printListen(processor);
    takeKey(processor);
}

void HostLog::printBlocks()
{
    const juce::int64 end = written.load(std::memory_order_acquire);
    // The writer never waits for the reader, so a late reader loses the oldest records. With end
    // 40000 and read 5000, 2232 blocks are reported lost and reading resumes at 7232. The run is
    // dropped too, since its last record no longer borders on the next one.
    if (end - read > kRingSize)
    {
        line("(" + juce::String(end - kRingSize - read) + " blocks lost: the log was read too late)");
        read = end - kRingSize;
        runLength = 0;
    }
    // Closes a run whose first record is already printed. A run of 1 adds nothing, a run of 2 adds
    // its last record, and a run of 5 adds "... 3 more like it" and then its last record. Zeroing
    // the length makes the next block print in full.
    auto flushRun = [this]
    {
        if (runLength > 1)
        {
            if (runLength > 2)
                line("  ... " + juce::String(runLength - 2) + " more like it");
            line(describe(runLast));
        }
        runLength = 0;
    };
    for (; read < end; ++read)
    {
        const Record r = ring[static_cast<size_t>(read & (kRingSize - 1))];
        // An ordinary block carries on from the last one: same state, the
        // play head where the last block ended (or standing still), no stop.
        const Record& p = runLength > 0 ? runLast : r;
        // The time must fit exactly: after a playing block of 512 samples at 1000 the next must be
        // at 1512, after a standing one at 1000 again. Without a run there is nothing to compare
        // with, so the block is printed.
        const bool ordinary = runLength > 0 && r.hasPosition == p.hasPosition && r.playing == p.playing
                              && r.hasTime == p.hasTime && r.looping == p.looping && r.samples == p.samples
                              && r.jobState == p.jobState && r.stopReason == p.stopReason && !r.jumped
                              && r.nonRealtime == p.nonRealtime
                              && (!r.hasTime || r.time == p.time + (r.playing ? p.samples : 0));
        if (ordinary)
        {
            runLast = r;
            ++runLength;
            continue;
        }
        flushRun();
        line(describe(r));
        runLast = r;
        runLength = 1;
    }
    // A run still going is printed when it ends; a long quiet one now and then.
    if (runLength > 2000)
        flushRun();
}

// Each event is found by comparing the present value with the one kept from the last tick, so a
// state that comes and goes between two ticks is not seen.
void HostLog::printListen(LumentraceProcessor& processor)
{
    auto& e = processor.engine;
    auto& a = processor.assistant;
    const int job = e.jobState.load();
    const bool stopped = e.listenStopped.load();
    if (stopped && !lastStopped && job == lt::Engine::jobListening)
        line("LISTEN stopped: reason " + juce::String(e.listenStopReason.load()) + ", "
             + juce::String(e.listenStopSec.load(), 3) + " s, " + juce::String(e.captureCount.load())
             + " samples");
    // Tests the old job against the new one, so it has to run before lastJob is updated further
    // down.
    if (lastJob == lt::Engine::jobListening && job == lt::Engine::jobMeasuring && stopped)
        line("LISTEN handed over: reason " + juce::String(e.listenStopReason.load()) + ", "
             + juce::String(e.listenStopSec.load(), 3) + " s");
    lastStopped = stopped;
    if (job != lastJob)
    {
        static const char* const names[] = { "idle", "listening", "measuring", "solving" };
        // The range check keeps an unexpected job number from indexing past the four names; it
        // prints "?" instead.
        line(juce::String("job ") + (job >= 0 && job <= 3 ? names[job] : "?")
             + (job == lt::Engine::jobListening ? (e.listenRef.load() ? " (reference)" : " (mix)") : ""));
        lastJob = job;
    }

    juce::String firstNote, readNote, headline;
    int readGen = 0;
    float heard = 0.0f;
    {
        // Takes copies only. The lines are printed after the lock is released, so slow file output
        // does not hold up others who need the results.
        const lt::ResultsLock::ScopedLockType sl(a.resultsLock);
        readGen = a.readNoteGen;
        readNote = a.readNote;
        if (!a.notes.empty())
            firstNote = a.notes.front().text;
        headline = a.headline;
        heard = a.heardSec.load();
    }
    if (readGen != lastReadGen)
    {
        // The counter kept here starts at -1, so the first tick only notes where it stands and
        // prints no note from before the log looked.
        if (lastReadGen >= 0)
            line("read note: " + readNote);
        lastReadGen = readGen;
    }
    const juce::String end = a.listenEndText();
    if (end != lastListenEnd)
    {
        line("on the face: " + (end.isNotEmpty() ? end : juce::String("(no LISTEN sentence)")));
        lastListenEnd = end;
    }
    if (firstNote != lastFirstNote)
    {
        line("first note: " + firstNote);
        lastFirstNote = firstNote;
    }
    const int changeGen = a.changeGen.load();
    if (changeGen != lastChangeGen)
    {
        const juce::String stop = a.heardStopText();
        // The new count is remembered below even if nothing is printed, so a change met without a
        // valid analysis is passed over and not reported later.
        if (lastChangeGen >= 0 && a.analysisValid.load())
            line("mix: " + juce::String(heard, 2) + " s heard" + (a.heardWhole.load() ? " (whole)" : "")
                 + (stop.isNotEmpty() ? ", " + stop : juce::String()) + "; headline: " + headline);
        lastChangeGen = changeGen;
    }
    const int verifyGen = a.verifyGen.load();
    if (verifyGen != lastVerifyGen)
    {
        lt::VerifyResult v;
        // verified both decides whether there is a result to print and fills v with it.
        if (lastVerifyGen >= 0 && a.verified(v))
            line("verified: " + juce::String(v.analysis.integrated, 1) + " LUFS, "
                 + juce::String(v.analysis.truePeak, 1) + " dBTP");
        lastVerifyGen = verifyGen;
    }
}

namespace
{
// Why a path a key names cannot be used ("" when it can): it must be whole
// (absolute) and one line of printable characters.
juce::String pathProblem(const juce::String& path)
{
    if (path.isEmpty())
        return "no path on the key's second line";
    // Refuses every character below 0x20, tabs included. A carriage return at the line's end does
    // no harm, as takeKey trims it first.
    for (auto c = path.getCharPointer(); !c.isEmpty();)
        if (c.getAndAdvance() < 0x20)
            return "the path holds a control character";
    // The second test is not redundant: outside Windows the framework also counts a path starting
    // with "~" as absolute.
    if (!juce::File::isAbsolutePath(path) || !path.startsWithChar('/'))
        return "the path is not absolute";
    return {};
}

// The master as a 32-bit float stereo WAV at its own rate, replacing target
// only once it is written whole.
juce::String writeMaster(const lt::Capture& master, const juce::File& target)
{
    // The shorter channel sets the length, so neither is read past its end.
    const size_t total = std::min(master.left.size(), master.right.size());
    juce::MemoryBlock bytes;
    // Two channels of 4 bytes: 480000 samples a side reserve 3840000 bytes plus 1024. The surplus
    // is cut off when the stream closes, which is why the bytes are used only after the inner
    // block ends.
    bytes.ensureSize(total * 2 * sizeof(float) + 1024); // the samples and the header, grown once
    {
        auto stream = std::make_unique<juce::MemoryOutputStream>(bytes, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), master.sampleRate, 2, 32, {}, 0));
        // Checked before the release below: a refused stream still belongs to `stream`, which then
        // frees it.
        if (writer == nullptr)
            return "the WAV writer refused the master";
        stream.release(); // the writer owns it now, and closes it into bytes
        constexpr size_t kPiece = 65536;
        // Pieces keep each count well inside an int. 150000 samples go out as 65536, 65536 and
        // 18928. A failure here returns before the target is touched.
        for (size_t at = 0; at < total; at += kPiece)
        {
            const float* ch[2] = { master.left.data() + at, master.right.data() + at };
            if (!writer->writeFromFloatArrays(ch, 2, static_cast<int>(std::min(kPiece, total - at))))
                return "the WAV writer failed";
        }
        writer->flush();
    } // the header is finished and the stream closed into bytes
    const auto outcome = lt::platform::writeFileSafely(target, bytes.getData(), bytes.getSize());
    return outcome.ok ? juce::String() : outcome.reason;
}
} // namespace

// Takes at most one key per tick. Every check that leaves the key for later, or for another
// instance, must come before the file is deleted.
void HostLog::takeKey(LumentraceProcessor& processor)
{
    if (keys == juce::File() || !keys.existsAsFile())
        return;
    const juce::String text = keys.loadFileAsString();
    // The word and the instance it is for on the first line; a path, for the
    // keys that take one, on the second.
    const juce::String said = text.upToFirstOccurrenceOf("\n", false, false).trim();
    if (said.isEmpty())
        return; // made, not yet written: its writer is still at it
    // "fresh 2" gives the word "fresh" and the number "2". Without a space the whole line is the
    // word and the number is empty, which any logging instance accepts.
    const juce::String word = said.upToFirstOccurrenceOf(" ", false, false);
    const juce::String to = said.fromFirstOccurrenceOf(" ", false, false).trim();
    if (to.isNotEmpty() && to != juce::String(instance))
        return; // another instance's key
    const juce::String path = text.fromFirstOccurrenceOf("\n", false, false)
                                  .upToFirstOccurrenceOf("\n", false, false)
                                  .trimCharactersAtEnd("\r");
    // Deleted before acting, so the next tick does not find the same key and carry it out twice.
    keys.deleteFile();
    auto& e = processor.engine;
    bool done = false;
    juce::String why; // why a key was ignored, when it says
    if (word == "fresh" || word == "fit")
    {
        // Both words start a LISTEN and differ only in the second argument; the call's answer
        // decides whether the key is logged as ignored.
        done = processor.assistant.startListen(false, word == "fit", 0);
    }
    else if (word == "listen")
    {
        // Applies only to a running LISTEN of the mix. While idle, or while a reference is being
        // heard, the key is logged as ignored.
        if (e.jobState.load() == lt::Engine::jobListening && !e.listenRef.load())
        {
            processor.assistant.stopListenByHand();
            done = true;
        }
    }
    else if (word == "guide")
    {
        printGuide(processor);
        done = true;
    }
    else if (word == "open")
    {
        // As a mix dropped on the face: read, measured, mastered and verified.
        why = pathProblem(path);
        if (why.isEmpty() && !juce::File(path).existsAsFile())
            why = "no such file";
        if (why.isEmpty())
        {
            processor.assistant.openMixFile(juce::File(path), true);
            done = true;
        }
    }
    else if (word == "master")
    {
        // From here on an empty `why` means that nothing has gone wrong yet. Each step runs only
        // then, so the first problem found is the one logged, and the master is fetched only for a
        // usable path.
        why = pathProblem(path);
        const juce::File target(path);
        if (why.isEmpty() && !target.hasFileExtension("wav"))
            why = "the file's name does not end in .wav";
        else if (why.isEmpty() && !target.getParentDirectory().isDirectory())
            why = "no folder " + target.getParentDirectory().getFullPathName();
        else if (why.isEmpty() && target.isDirectory())
            why = "a folder has that name";
        const auto master = why.isEmpty() ? processor.assistant.verifiedMasterPlaying() : nullptr;
        if (why.isEmpty() && master == nullptr)
            why = "no verified master of the chain playing";
        if (why.isEmpty())
            why = writeMaster(*master, target);
        if (why.isEmpty())
        {
            done = true;
            // Where the master starts in the song: the first sound heard, less
            // what the song played before it that the master was rendered with.
            double from = -1.0;
            size_t before = 0;
            {
                const lt::ResultsLock::ScopedLockType lock(processor.assistant.resultsLock);
                from = processor.assistant.heardFrom;
                before = processor.assistant.heardEdges.lead;
            }
            // At 48000 Hz, a first sound at 2.5 s with 4800 samples before it gives 120000 - 4800
            // = 115200. A first sound at 0.05 s would give -2400, which is printed as 0. If `from`
            // is negative the position is left out.
            const auto start = std::llround(from * master->sampleRate) - static_cast<long long>(before);
            line("master written: " + target.getFullPathName() + ", " + juce::String(master->left.size())
                 + " samples at " + juce::String(master->sampleRate, 0) + " Hz"
                 + (from >= 0.0 ? ", heard from song sample " + juce::String(static_cast<juce::int64>(std::max(start, 0LL)))
                                : juce::String()));
        }
    }
    // An unknown word matches no branch and ends up here as ignored, without a reason.
    line("key \"" + word + "\"" + (done ? "" : " ignored") + (!done && why.isNotEmpty() ? ": " + why : juce::String()));
}

} // namespace lt
