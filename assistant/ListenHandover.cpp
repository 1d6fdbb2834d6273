#include "assistant/ListenHandover.h"

#include "assistant/Assistant.h"
#include "explain/Text.h"

#include <algorithm>
#include <cmath>

namespace lt
{

void trimLeadingSilence(Capture& capture)
{
    const size_t n = std::min(capture.left.size(), capture.right.size());
    size_t first = 0;
    while (first < n && std::abs(capture.left[first]) < kCaptureSilence
           && std::abs(capture.right[first]) < kCaptureSilence)
        ++first;
    if (first == 0 || first == n)
        return;
    capture.left.erase(capture.left.begin(), capture.left.begin() + static_cast<std::ptrdiff_t>(first));
    capture.right.erase(capture.right.begin(), capture.right.begin() + static_cast<std::ptrdiff_t>(first));
}

juce::String listenStopSentence(int reason, float stopSeconds, double heardSeconds)
{
    const juce::String t = timeText(stopSeconds);
    switch (reason)
    {
        case 2:
            return "Cut at " + t + ": the transport jumped there (a loop or a locate). Everything before it was heard.";
        case 1:
            return "Stopped with the transport at " + t + ".";
        case 3:
            return "Stopped at " + t + " after 5 s of silence: the end of the song.";
        case 4:
            return "Stopped at the " + juce::String(juce::roundToInt(stopSeconds / 60.0f)) + " minute limit.";
        default:
            return "Stopped by hand at " + timeText(static_cast<float>(heardSeconds)) + ".";
    }
}

} // namespace lt

//==============================================================================
// Timer stage: the audio thread ended a capture; hand it to the worker as the
// heard mix. Afterwards, buffers no capture uses any more are given back.
void lt::Assistant::handOverListen()
{
    lt::Capture heard;
    if (engine.jobState.load(std::memory_order_acquire) == lt::Engine::jobListening && engine.listenStopped.load(std::memory_order_acquire)
        && engine.takeCapture(heard))
    {
        lt::trimLeadingSilence(heard);
        // The capture keeps the storage of the buffers; what it does not use
        // goes back. A nearly full buffer is kept as it is, which spares a
        // copy of minutes of audio within the tick.
        for (auto* channel : { &heard.left, &heard.right })
            if (channel->capacity() - channel->size() > channel->size() / 8)
                channel->shrink_to_fit();
        const double rate = std::max(heard.sampleRate, 1.0);
        const double seconds = static_cast<double>(heard.left.size()) / rate;
        heard.whole = seconds >= 60.0;
        const auto sentence = lt::listenStopSentence(engine.listenStopReason.load(), engine.listenStopSec.load(), seconds);
        {
            const lt::ResultsLock::ScopedLockType sl(resultsLock);
            readNote = sentence;
            ++readNoteGen;
            pendingCapture = std::move(heard);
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
        if (postedReadNote.isNotEmpty())
            notes.erase(std::remove_if(notes.begin(), notes.end(),
                                       [this](const lt::Note& n) { return n.mod == -1 && n.text == postedReadNote; }),
                        notes.end());
        postedReadNote = readNote;
        if (readNote.isNotEmpty())
            notes.insert(notes.begin(), lt::Note { -1, readNote, false });
    }
    ++changeGen;
}
