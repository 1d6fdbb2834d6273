#include "assistant/ListenHandover.h"

#include "assistant/Assistant.h"
#include "text/Quantities.h"

#include <algorithm>
#include <cmath>

namespace lt
{

SilentEdges silentEdgesOf(const Capture& capture)
{
    const size_t n = std::min(capture.left.size(), capture.right.size());
    const auto silent = [&capture](size_t i)
    { return std::abs(capture.left[i]) < kCaptureSilence && std::abs(capture.right[i]) < kCaptureSilence; };
    size_t first = 0;
    while (first < n && silent(first))
        ++first;
    if (first == n)
        return {};
    size_t end = n;
    while (end > first && silent(end - 1))
        --end;
    SilentEdges edges;
    edges.lead = first;
    edges.tail = n - end;
    return edges;
}

void cutEdges(Capture& capture, SilentEdges& edges)
{
    const size_t n = std::min(capture.left.size(), capture.right.size());
    if (edges.lead + edges.tail == 0 || edges.lead + edges.tail >= n)
        return;
    // What is cut is kept where it is not all digital zero.
    const auto keep = [](const std::vector<float>& channel, size_t from, size_t count, std::vector<float>& into)
    {
        const auto a = channel.begin() + static_cast<std::ptrdiff_t>(from);
        const auto b = a + static_cast<std::ptrdiff_t>(count);
        into.clear();
        if (std::any_of(a, b, [](float x) { return x != 0.0f; }))
            into.assign(a, b);
    };
    keep(capture.left, 0, edges.lead, edges.leadLeft);
    keep(capture.right, 0, edges.lead, edges.leadRight);
    keep(capture.left, n - edges.tail, edges.tail, edges.tailLeft);
    keep(capture.right, n - edges.tail, edges.tail, edges.tailRight);
    for (auto* channel : { &capture.left, &capture.right })
    {
        channel->resize(n - edges.tail);
        channel->erase(channel->begin(), channel->begin() + static_cast<std::ptrdiff_t>(edges.lead));
    }
}

SilentEdges trimSilentEdges(Capture& capture)
{
    SilentEdges edges = silentEdgesOf(capture);
    cutEdges(capture, edges);
    return edges;
}

SilenceAround silenceAround(const SilentEdges& edges) noexcept
{
    SilenceAround around;
    around.before = edges.lead;
    around.after = edges.tail;
    const auto held = [](const std::vector<float>& channel, size_t count)
    { return channel.size() == count ? channel.data() : nullptr; };
    around.beforeLeft = held(edges.leadLeft, edges.lead);
    around.beforeRight = held(edges.leadRight, edges.lead);
    around.afterLeft = held(edges.tailLeft, edges.tail);
    around.afterRight = held(edges.tailRight, edges.tail);
    return around;
}

HeardSpan heardSpan(juce::int64 endTime, double rate, double seconds)
{
    if (endTime < 0 || !(rate > 0.0))
        return {};
    HeardSpan span;
    span.to = static_cast<double>(endTime) / rate;
    span.from = std::max(0.0, span.to - std::max(seconds, 0.0));
    return span;
}

size_t leadInSong(size_t lead, size_t total, juce::int64 endTime)
{
    if (endTime < 0 || lead > total)
        return 0;
    // The song position of the capture's first sample, and of the first sound.
    const juce::int64 start = endTime - static_cast<juce::int64>(total);
    const juce::int64 sound = start + static_cast<juce::int64>(lead);
    return static_cast<size_t>(std::clamp<juce::int64>(sound, 0, static_cast<juce::int64>(lead)));
}

namespace
{
juce::String songTime(double seconds)
{
    return timeText(static_cast<float>(seconds));
}

// "heard 0:08 to 0:14", or "at 0:14" for a span too short to show two times.
juce::String spanWords(const HeardSpan& span)
{
    const juce::String from = songTime(span.from), to = songTime(span.to);
    return from == to ? "at " + to : "heard " + from + " to " + to;
}
} // namespace

juce::String listenStopSentence(int reason, float stopSeconds, double heardSeconds, const HeardSpan& span)
{
    const bool placed = span.known();
    const juce::String heard = placed ? " LISTEN heard " + songTime(span.from) + " to " + songTime(span.to) + "."
                                      : juce::String();
    // Where it stopped: in the song when the host said, else in the capture.
    const juce::String t = placed ? songTime(span.to) : timeText(stopSeconds);
    switch (reason)
    {
        case 2:
            return "Cut at " + t + ": the transport jumped away from there (a loop or a locate)."
                   + (placed ? heard : juce::String(" Everything before it was heard."));
        case 1:
            return "Stopped with the transport at " + t + "." + heard;
        case 3:
            return "Stopped at " + t + " after 5 s of silence: the end of the song." + heard;
        case 4:
            return "Stopped at the " + juce::String(juce::roundToInt(stopSeconds / 60.0f)) + " minute limit." + heard;
        default:
            return "Stopped by hand at "
                   + (placed ? t : timeText(static_cast<float>(heardSeconds))) + "." + heard;
    }
}

juce::String listenShortSentence(int reason, double seconds, bool reference, const HeardSpan& span)
{
    // Under the minimum by definition: a length that would round up to it
    // reads as the tenth below.
    const double shown = std::clamp(seconds, 0.0, kListenMinSeconds - 0.1);
    const juce::String length = juce::String(shown, 1) + " s";
    const juce::String where = span.known() ? ", " + spanWords(span) : juce::String();
    const juce::String after = "LISTEN stopped after " + length + where + ": ";
    const juce::String again = juce::String("Play the ") + (reference ? "reference" : "track") + " from the start again";
    switch (reason)
    {
        case 2:
            return after + "your DAW moved the playhead. " + again + ".";
        case 1:
            return after + "your DAW's transport stopped. " + again + " and let it run.";
        case 3:
            if (seconds < 0.05)
                return "LISTEN stopped: it heard 5 s of silence and nothing else. Check that the "
                       + juce::String(reference ? "reference" : "track")
                       + " plays through the bus Lumentrace is on, then play it from the start again.";
            return after + "5 s of silence followed. " + again + ".";
        case 4:
            return after + "it reached its length limit. " + again + ".";
        default:
            return "LISTEN stopped by hand after " + length + where + ", "
                   + (reference ? "too short to learn from" : "too short to measure")
                   + ": nothing was changed. Let it hear at least "
                   + juce::String(juce::roundToInt(kListenMinSeconds)) + " seconds.";
    }
}

} // namespace lt

//==============================================================================
// Timer stage: the audio thread ended a capture; hand it to the worker as the
// heard mix. Afterwards, buffers no capture uses any more are given back.
void lt::Assistant::handOverListen()
{
    // A capture the host's stop ended waits a moment: when the host rolls on
    // meanwhile, the audio thread marks it as cut by a move of the playhead.
    const bool ended = engine.jobState.load(std::memory_order_acquire) == lt::Engine::jobListening
                       && engine.listenStopped.load(std::memory_order_acquire);
    bool settled = ended;
    if (ended && engine.listenStopReason.load() == 1)
    {
        const juce::uint32 now = clockMs();
        if (listenStopSeenAt == 0)
            listenStopSeenAt = std::max<juce::uint32>(now, 1);
        settled = now - listenStopSeenAt >= kStopSettleMs;
    }
    if (!ended)
        listenStopSeenAt = 0;

    lt::Capture heard;
    if (settled && engine.takeCapture(heard))
    {
        listenStopSeenAt = 0;
        lt::SilentEdges cut = lt::silentEdgesOf(heard);
        // What the host played from the song's first sample up to the first
        // sound: the master is rendered with it, so that it starts where the
        // song does, as the plug-in plays the song.
        const size_t lead = lt::leadInSong(cut.lead, heard.left.size(), engine.captureEndTime.load());
        std::vector<float> leadL(heard.left.begin() + static_cast<std::ptrdiff_t>(cut.lead - lead),
                                 heard.left.begin() + static_cast<std::ptrdiff_t>(cut.lead));
        std::vector<float> leadR(heard.right.begin() + static_cast<std::ptrdiff_t>(cut.lead - lead),
                                 heard.right.begin() + static_cast<std::ptrdiff_t>(cut.lead));
        lt::cutEdges(heard, cut);
        const double rate = std::max(heard.sampleRate, 1.0);
        const double seconds = static_cast<double>(heard.left.size()) / rate;
        const int reason = engine.listenStopReason.load();
        const float stopSec = engine.listenStopSec.load();
        const bool reference = engine.listenRef.load();
        // From the first sound to the stop (the silence the stop came in is
        // part of that time; the silence before the music is not).
        const double stoppedAt = static_cast<double>(heard.left.size() + cut.tail) / rate;
        const auto span = lt::heardSpan(engine.captureEndTime.load(), rate, stoppedAt);

        // Less than LISTEN needs, whatever ended it: nothing is measured and
        // nothing changes; the sentence says why, on the face and first among
        // the notes. The length is what was heard, silence before the music
        // left out.
        const double heardLength = std::min(seconds, static_cast<double>(stopSec));
        if (heardLength < lt::kListenMinSeconds)
        {
            heard = lt::Capture {};
            engine.jobState.store(lt::Engine::jobIdle);
            postListenEnd(lt::listenShortSentence(reason, heardLength, reference, span));
            engine.releaseCaptureBuffers();
            wakeWorker(); // work LISTEN held back (a verification it stopped) goes on
            return;
        }

        // The capture keeps the storage of the buffers; what it does not use
        // goes back. A nearly full buffer is kept as it is, which spares a
        // copy of minutes of audio within the tick.
        for (auto* channel : { &heard.left, &heard.right })
            if (channel->capacity() - channel->size() > channel->size() / 8)
                channel->shrink_to_fit();
        heard.whole = seconds >= 60.0;
        heard.songStart = span.known() ? span.from : -1.0;
        const auto sentence = lt::listenStopSentence(reason, stopSec, stoppedAt, span);
        {
            const lt::ResultsLock::ScopedLockType sl(resultsLock);
            readNote = sentence;
            ++readNoteGen;
            pendingCapture = std::move(heard);
            pendingLead.left = std::move(leadL);
            pendingLead.right = std::move(leadR);
        }
        const auto s = currentSettings();
        {
            const lt::ResultsLock::ScopedLockType sl(resultsLock);
            solveSettings = s;
        }
        reqAnalyse.store(true, std::memory_order_release);
        wakeWorker();
    }
    engine.releaseCaptureBuffers();
}

bool lt::Assistant::stopListenByHand()
{
    const bool capturing = engine.jobState.load() == lt::Engine::jobListening && !engine.listenStopped.load();
    const double rate = std::max(engine.sampleRate.load(), 1.0);
    const double seconds = engine.captureCount.load() / rate;
    const auto span = lt::heardSpan(engine.captureEndTime.load(), rate, seconds);
    const bool reference = engine.listenRef.load();
    if (engine.stopListenByHand())
        return true;
    if (capturing && engine.jobState.load() == lt::Engine::jobIdle)
    {
        postListenEnd(lt::listenShortSentence(0, seconds, reference, span));
        wakeWorker(); // work LISTEN held back (a verification it stopped) goes on
    }
    return false;
}

void lt::Assistant::postListenEnd(const juce::String& sentence)
{
    {
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        if (listenEnd == sentence)
            return;
        lt::replaceGeneralNote(notes, listenEnd, sentence);
    }
    ++changeGen;
}

juce::String lt::Assistant::listenEndText() const
{
    const lt::ResultsLock::ScopedLockType sl(resultsLock);
    return listenEnd;
}

juce::String lt::Assistant::heardStopText() const
{
    const lt::ResultsLock::ScopedLockType sl(resultsLock);
    return analysisValid.load() && mixFile.isEmpty() ? mixReadNote : juce::String();
}

// Timer stage: the sentence about the audio the worker received (a file read,
// a LISTEN's stop) goes first among the notes, in place of the one before it.
// A note the worker dropped with its audio (too little signal) is not posted.
void lt::Assistant::postReadNote()
{
    {
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        if (readNotePosted == readNoteGen)
            return;
        readNotePosted = readNoteGen;
        lt::replaceGeneralNote(notes, postedReadNote, readNote);
    }
    ++changeGen;
}
