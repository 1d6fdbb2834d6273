// lt_assistant: drives the real processor without a host or a display. It
// opens a mix the way the panel does (or plays it through the audio path
// with LISTEN armed), lets the worker and the 66 ms timer run until the plan
// is applied and verified, writes the master and a plain report (one
// "key value" per line). A test and scripting harness; it is not installed.
//
//   lt_assistant MIX [--report FILE] [--genre NAME] [--style NAME] [--target LUFS]
//                [--look NAME] [--ref FILE]... [--out MASTER.wav] [--listen]
//                [--state-in FILE] [--state-out FILE] [--timeout SECONDS]
//                [--render-out MASTER.wav] [--render-lead SAMPLES] [--reopen]
//                [--switch-off MODULE] [--face FACE.png] [--face-before FACE.png]
//
// The master is the verification's own final render when the chain playing
// is the one it verified (natural-phase Eq, no input gain, DITHER off, the
// Limiter's output trim it found);
// otherwise the mix is played through the plug-in offline again.
// --render-out plays the mix through the plug-in offline into that file too;
// --render-lead plays that many samples of silence before it (dropped again),
// as a DAW whose transport starts ahead of the song.
// --reopen (with --state-in) reopens the saved session as a host loading its
// project does: the state is restored and the mix it names read again and
// verified, without opening MIX or choosing anything.
//
// --switch-off MODULE (a module's name or code, e.g. eq) switches that module
// off once the master is verified, as its chain key does, and lets the
// assistant check the master again; the report then holds the guide before the
// switch (before_guide_*) and after it. --face paints the face (the panel as
// the editor shows it while the mix plays: six seconds of it through the
// chain, the last three with the panel's timer running on its own clock, so
// the picture is the same however busy the machine) into a PNG at the end,
// and a guide longer than the screen once more scrolled to its end
// (FACE-end.png); --face-before paints it before the switch.
//
// Exit status: 0 when the run ended as asked, 1 when the mix was refused or
// the time-out passed, 2 on a usage error.
//
// --listen plays the mix in real time; LT_LISTEN_SPEED (a factor, e.g. 8) in
// the environment plays it faster, as a host's offline bounce would.
// LT_STATE_CHURN_MS (e.g. 50) adds a host thread that saves and restores the
// state at that interval during the run, for ThreadSanitizer builds.

#include "analysis/Decode.h"
#include "analysis/Standards.h"
#include "assistant/Looks.h"
#include "explain/Guide.h"
#include "params/SafeXml.h"
#include "plugin/PluginProcessor.h"
#include "solver/SolveStages.h"
#include "ui/Panel.h"
#include "solver/VerifiedMaster.h"
#include "platform/SafeWrite.h"
#include "tools/Headless.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
constexpr const char* kUsage =
    "usage: lt_assistant MIX [--report FILE] [--genre NAME] [--style NAME] [--target LUFS] [--look NAME]\n"
    "                    [--ref FILE]... [--out MASTER.wav] [--listen] [--state-in FILE] [--state-out FILE]\n"
    "                    [--timeout SECONDS] [--render-out MASTER.wav] [--render-lead SAMPLES] [--reopen]\n"
    "                    [--switch-off MODULE] [--face FACE.png] [--face-before FACE.png]\n";

struct Options
{
    juce::File mix;
    juce::File report;
    juce::File out;
    juce::Array<juce::File> refs;
    juce::File stateIn, stateOut;
    int genre = -1, style = -1, look = -1;
    bool hasTarget = false;
    float target = -9.0f;
    juce::File rendered;
    juce::File face, faceBefore;
    int switchOff = -1;
    int renderLead = 0;
    bool listen = false;
    bool reopen = false;
    double timeout = 600.0;
};

juce::File fileArg(const juce::String& s)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(s);
}

// The index of name in names (ignoring case), or -1 after saying which names exist.
template <size_t N>
int pick(const char* option, const juce::String& name, const char* const (&names)[N])
{
    for (size_t i = 0; i < N; ++i)
        if (name.equalsIgnoreCase(names[i]))
            return static_cast<int>(i);
    juce::StringArray known;
    for (const char* n : names)
        known.add(juce::String("\"") + n + "\"");
    std::fprintf(stderr, "lt_assistant: %s %s is unknown; one of %s\n", option, name.toRawUTF8(),
                 known.joinIntoString(", ").toRawUTF8());
    return -1;
}

// Parses the command line; on a usage error prints why and returns false.
bool parse(int argc, char** argv, Options& o)
{
    bool haveMix = false;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String a = juce::String::fromUTF8(argv[i]);
        const auto value = [&](juce::String& out)
        {
            if (i + 1 >= argc)
            {
                std::fprintf(stderr, "lt_assistant: %s needs a value\n", a.toRawUTF8());
                return false;
            }
            out = juce::String::fromUTF8(argv[++i]);
            return true;
        };
        juce::String v;
        if (a == "--face" || a == "--face-before")
        {
            if (!value(v))
                return false;
            (a == "--face" ? o.face : o.faceBefore) = fileArg(v);
        }
        else if (a == "--switch-off")
        {
            if (!value(v))
                return false;
            for (int m = 0; m < lt::kNumModules && o.switchOff < 0; ++m)
                if (v.equalsIgnoreCase(lt::kModCode[m]))
                    o.switchOff = m;
            if (o.switchOff < 0)
                o.switchOff = pick("--switch-off", v, lt::kModName);
            if (o.switchOff < 0)
                return false;
        }
        else if (a == "--report" || a == "--out" || a == "--ref" || a == "--state-in" || a == "--state-out"
                 || a == "--render-out")
        {
            if (!value(v))
                return false;
            const juce::File f = fileArg(v);
            if (a == "--report")
                o.report = f;
            else if (a == "--out")
                o.out = f;
            else if (a == "--ref")
                o.refs.add(f);
            else if (a == "--render-out")
                o.rendered = f;
            else
                (a == "--state-in" ? o.stateIn : o.stateOut) = f;
        }
        else if (a == "--genre" || a == "--style" || a == "--look")
        {
            if (!value(v))
                return false;
            if (a == "--genre")
                o.genre = pick("--genre", v, lt::kGenreNames);
            else if (a == "--style")
                o.style = pick("--style", v, lt::kStyleNames);
            else
            {
                const char* looks[lt::kNumLooks];
                for (int k = 0; k < lt::kNumLooks; ++k)
                    looks[k] = lt::kLooks[k].name;
                o.look = pick("--look", v, looks);
            }
            if ((a == "--genre" && o.genre < 0) || (a == "--style" && o.style < 0) || (a == "--look" && o.look < 0))
                return false;
        }
        else if (a == "--listen")
        {
            o.listen = true;
        }
        else if (a == "--reopen")
        {
            o.reopen = true;
        }

        else if (a == "--render-lead")
        {
            if (!value(v))
                return false;
            const int k = v.getIntValue();
            if (v.isEmpty() || !v.containsOnly("0123456789") || k < 0 || k > 1000000)
            {
                std::fprintf(stderr, "lt_assistant: --render-lead %s is out of range\n", v.toRawUTF8());
                return false;
            }
            o.renderLead = k;
        }
        else if (a == "--target" || a == "--timeout")
        {
            if (!value(v))
                return false;
            const double x = v.getDoubleValue();
            if (v.isEmpty() || !v.containsOnly("0123456789.-+eE") || !std::isfinite(x)
                || (a == "--timeout" && x <= 0.0) || (a == "--target" && (x < -24.0 || x > -5.0)))
            {
                std::fprintf(stderr, "lt_assistant: %s %s is out of range\n", a.toRawUTF8(), v.toRawUTF8());
                return false;
            }
            if (a == "--target")
            {
                o.hasTarget = true;
                o.target = static_cast<float>(x);
            }
            else
            {
                o.timeout = x;
            }
        }
        else if (a.startsWith("--"))
        {
            std::fprintf(stderr, "lt_assistant: unknown option %s\n", a.toRawUTF8());
            return false;
        }
        else if (!haveMix)
        {
            o.mix = fileArg(a);
            haveMix = true;
        }
        else
        {
            std::fprintf(stderr, "lt_assistant: one mix only (%s)\n", a.toRawUTF8());
            return false;
        }
    }
    if (!haveMix)
        std::fprintf(stderr, "lt_assistant: no mix given\n");
    if (haveMix && o.reopen
        && (o.stateIn == juce::File() || o.listen || o.genre >= 0 || o.style >= 0 || o.look >= 0 || o.hasTarget
            || !o.refs.isEmpty()))
    {
        std::fprintf(stderr, "lt_assistant: --reopen needs --state-in and takes no --listen and no choices\n");
        return false;
    }
    return haveMix;
}

double peakResidentMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return -1.0;
}

juce::String num(double v)
{
    return juce::String(v, 3);
}

// A host's audio thread with a transport: plays the mix once through
// processBlock, stops the transport at its end and goes on with silence, the
// way a host keeps calling a plug-in on a stopped transport.
class Player : public juce::Thread, public juce::AudioPlayHead
{
public:
    Player(LumentraceProcessor& p, juce::AudioBuffer<float>&& mix, double rate, double speed)
        : juce::Thread("lt_assistant audio"), proc(p), audio(std::move(mix)), sampleRate(rate), pace(speed)
    {
    }
    ~Player() override { stopThread(5000); }

    void play() { playing.store(true); }
    bool finished() const { return done.load(); }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(rolling.load(std::memory_order_relaxed));
        info.setTimeInSamples(position);
        info.setTimeInSeconds(static_cast<double>(position) / sampleRate);
        return info;
    }

    void run() override
    {
        constexpr int kBlock = 512;
        juce::AudioBuffer<float> block(2, kBlock);
        juce::MidiBuffer midi;
        const int total = audio.getNumSamples();
        double start = juce::Time::getMillisecondCounterHiRes();
        juce::int64 played = 0; // blocks' worth of samples since the start, for pacing
        while (!threadShouldExit())
        {
            // Faster than real time, the song could outrun the pre-roll ring
            // LISTEN keeps until the worker has sized the capture: wait for
            // the buffers rather than lose the start of the song.
            bool waited = false;
            while (playing.load() && proc.engine.prerollFull(kBlock) && !threadShouldExit())
            {
                juce::Thread::sleep(2);
                waited = true;
            }
            if (waited)
            {
                start = juce::Time::getMillisecondCounterHiRes();
                played = 0;
            }
            // One look at the transport per block: the block played and the
            // play head agree even when play() comes in between.
            const bool on = playing.load();
            rolling.store(on, std::memory_order_relaxed);
            block.clear();
            if (on)
            {
                const int n = static_cast<int>(juce::jmin<juce::int64>(kBlock, total - position));
                for (int ch = 0; ch < 2; ++ch)
                    block.copyFrom(ch, 0, audio, ch, static_cast<int>(position), n);
            }
            proc.processBlock(block, midi);
            if (on)
            {
                position += kBlock;
                if (position >= total)
                {
                    playing.store(false); // the transport stops at the end of the song
                    done.store(true);
                }
            }
            played += kBlock;
            const double due = start + 1000.0 * static_cast<double>(played) / (sampleRate * pace);
            const double wait = due - juce::Time::getMillisecondCounterHiRes();
            if (wait > 1.0)
                juce::Thread::sleep(static_cast<int>(wait));
        }
    }

private:
    LumentraceProcessor& proc;
    juce::AudioBuffer<float> audio;
    double sampleRate;
    double pace;
    std::atomic<bool> playing { false }, done { false };
    std::atomic<bool> rolling { false }; // the transport as the block being played sees it
    juce::int64 position = 0; // audio thread only
};

// A host thread that saves the state and restores it again every few
// milliseconds while the assistant runs, as some hosts do for undo and
// autosave (LT_STATE_CHURN_MS; a check for races, not a normal run).
class StateChurn : public juce::Thread
{
public:
    StateChurn(LumentraceProcessor& p, int ms) : juce::Thread("lt_assistant state"), proc(p), interval(ms) {}
    ~StateChurn() override { stopThread(10000); }
    std::atomic<int> rounds { 0 };

    void run() override
    {
        while (!threadShouldExit())
        {
            juce::MemoryBlock state;
            proc.getStateInformation(state);
            proc.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
            ++rounds;
            wait(interval);
        }
    }

private:
    LumentraceProcessor& proc;
    int interval;
};

//==============================================================================
// A 32-bit float stereo WAV writer replacing OUT, or null when it cannot be
// opened.
std::unique_ptr<juce::AudioFormatWriter> openMasterWriter(const juce::File& out, double rate)
{
    out.deleteFile();
    auto stream = out.createOutputStream();
    if (stream == nullptr)
        return nullptr;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), rate, 2, 32, {}, 0));
    if (writer != nullptr)
        stream.release(); // the writer owns it now
    return writer;
}

//==============================================================================
// Plays the mix through processBlock offline (non-realtime, from a fresh
// prepare) with the reported latency taken off, into a 32-bit float WAV file.
// lead: samples of silence played before the mix and dropped from the
// output, as a DAW's transport started ahead of the song puts the mix
// elsewhere on the 512-sample chunks.
bool renderMaster(LumentraceProcessor& proc, const juce::File& mixFile, const juce::File& out, double rate,
                  int lead = 0)
{
    juce::String error;
    const juce::AudioBuffer<float> mix = lt::tools::readWhole(mixFile, error);
    if (mix.getNumSamples() == 0)
        return false;
    const std::unique_ptr<juce::AudioFormatWriter> writer = openMasterWriter(out, rate);
    if (writer == nullptr)
        return false;

    constexpr int kBlock = 512;
    proc.setPlayHead(nullptr);
    proc.setNonRealtime(true);
    proc.prepareToPlay(rate, kBlock);
    const juce::int64 total = mix.getNumSamples();
    juce::int64 skip = proc.getLatencySamples() + lead; // output samples still to drop
    juce::int64 written = 0, fed = -lead; // fed: the mix's sample the next block starts on
    juce::AudioBuffer<float> block(2, kBlock);
    juce::MidiBuffer midi;
    while (written < total)
    {
        block.clear();
        const juce::int64 from = juce::jmax<juce::int64>(fed, 0);
        const auto at = static_cast<int>(juce::jmin<juce::int64>(from - fed, kBlock)); // silence before the mix in this block
        const int n = static_cast<int>(juce::jlimit<juce::int64>(0, kBlock - at, total - from));
        for (int ch = 0; ch < 2 && n > 0; ++ch)
            block.copyFrom(ch, at, mix, ch, static_cast<int>(from), n);
        fed += kBlock;
        proc.processBlock(block, midi);
        const int drop = static_cast<int>(juce::jmin<juce::int64>(skip, kBlock));
        skip -= drop;
        const int keep = static_cast<int>(juce::jmin<juce::int64>(kBlock - drop, total - written));
        if (keep > 0)
        {
            const float* ch[2] = { block.getReadPointer(0, drop), block.getReadPointer(1, drop) };
            if (!writer->writeFromFloatArrays(ch, 2, keep))
                return false;
            written += keep;
        }
    }
    proc.setNonRealtime(false);
    return writer->flush();
}

// Writes a verified master's audio as renderMaster writes a render.
bool writeMaster(const lt::Capture& master, const juce::File& out, double rate)
{
    const std::unique_ptr<juce::AudioFormatWriter> writer = openMasterWriter(out, rate);
    if (writer == nullptr)
        return false;

    constexpr size_t kPiece = 65536;
    const size_t total = std::min(master.left.size(), master.right.size());
    for (size_t at = 0; at < total; at += kPiece)
    {
        const float* ch[2] = { master.left.data() + at, master.right.data() + at };
        if (!writer->writeFromFloatArrays(ch, 2, static_cast<int>(std::min(kPiece, total - at))))
            return false;
    }
    return writer->flush();
}

//==============================================================================
// A line of the guide as the screen shows it: state, title, what the master
// did, the measurement, what to do in the mix, and what a module could do.
juce::String guideItemLine(const lt::GuideItem& item)
{
    const int st = juce::jlimit(0, lt::GuideState::count - 1, item.state);
    return juce::String("guide_item ") + lt::kGuideStateNames[st] + " | " + item.title + " | " + item.did + " | "
           + item.compare + " | " + item.mixFix + (item.toDo.isNotEmpty() ? " | could: " + item.toDo : juce::String());
}

// The clock the face is painted by: the panel's ticks 33 ms apart from a fixed
// start, so what it shows (a blink, audio still flowing, a guide rebuilt)
// does not hang on how fast this machine runs them.
std::atomic<juce::uint32> faceClockMs { 0 };
juce::uint32 faceClock()
{
    return faceClockMs.load();
}

// The face as the editor shows it, painted into a PNG: a few seconds of the
// mix (from a third of the way in) played through the chain first, so the
// meters read what a user hears, then the panel's timer run as it runs on
// screen, three seconds of it on its own clock.
bool paintFace(LumentraceProcessor& proc, const juce::File& mixFile, const juce::File& png)
{
    struct OwnClock
    {
        LumentraceProcessor& proc;
        juce::uint32 (*const before)();
        explicit OwnClock(LumentraceProcessor& p) : proc(p), before(p.assistant.clockMs)
        {
            faceClockMs.store(1000000);
            proc.assistant.clockMs = &faceClock;
        }
        ~OwnClock() { proc.assistant.clockMs = before; }
    } clock(proc);

    // Six seconds of the mix from a third of the way in: the last three of
    // them a few blocks between the panel's ticks, as a host plays while the
    // editor is open.
    constexpr int kBlock = 512, kTicks = 90, kBlocksPerTick = 3;
    juce::String error;
    const juce::AudioBuffer<float> mix = lt::tools::readWhole(mixFile, error);
    const int rate = juce::roundToInt(proc.engine.sampleRate.load());
    const int from = mix.getNumSamples() / 3;
    const int to = juce::jmin(mix.getNumSamples(), from + 6 * rate);
    int at = from;
    juce::AudioBuffer<float> block(2, kBlock);
    juce::MidiBuffer midi;
    auto play = [&](int until)
    {
        for (; at + kBlock <= juce::jmin(until, to); at += kBlock)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom(ch, 0, mix, ch, at, kBlock);
            proc.processBlock(block, midi);
        }
    };
    play(to - kTicks * kBlocksPerTick * kBlock);
    lt::ui::Panel panel(proc);
    for (int i = 0; i < kTicks; ++i)
    {
        play(at + kBlocksPerTick * kBlock);
        faceClockMs += 33;
        panel.timerCallback();
    }
    auto write = [&panel](const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        const juce::Image image = panel.createComponentSnapshot(panel.getLocalBounds(), true, 1.0f);
        file.deleteFile();
        juce::FileOutputStream out(file);
        juce::PNGImageFormat format;
        return out.openedOk() && format.writeImageToStream(image, out);
    };
    if (!write(png))
        return false;
    // A guide longer than the screen: its end too, scrolled there as the wheel would.
    auto& screen = panel.screen;
    const float hidden = screen.guideContentHeight - screen.guideListArea.getHeight();
    if (hidden <= 0.0f)
        return true;
    screen.guideScroll = hidden;
    return write(png.getSiblingFile(png.getFileNameWithoutExtension() + "-end.png"));
}

juce::String paramLine(juce::AudioProcessorParameter* raw)
{
    auto* p = dynamic_cast<juce::RangedAudioParameter*>(raw);
    if (p == nullptr)
        return {};
    return "param " + p->paramID + " " + juce::String(p->convertFrom0to1(p->getValue()), 6);
}

int run(const Options& o)
{
    const double rate = lt::tools::mixRate(o.mix);
    LumentraceProcessor proc;
    lt::keepVerifiedMasters(o.out != juce::File());
    proc.setRateAndBufferSizeDetails(rate, 512);
    proc.prepareToPlay(rate, 512);
    auto* mm = juce::MessageManager::getInstance();

    if (o.stateIn != juce::File())
    {
        // The same checks a preset file gets: a regular file, within the
        // state reader's limit (plus its binary header).
        juce::MemoryBlock state;
        if (!lt::readRegularFile(o.stateIn, lt::kMaxXmlBytes + 64, state))
        {
            std::fprintf(stderr, "lt_assistant: cannot read %s\n", o.stateIn.getFullPathName().toRawUTF8());
            return 2;
        }
        proc.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        // A restored state may ask the worker to read its own mix again: let
        // that settle first, as it would while a host loads the project.
        const double until = juce::Time::getMillisecondCounterHiRes() + o.timeout * 1000.0;
        while (!proc.assistant.workerIdle() && juce::Time::getMillisecondCounterHiRes() < until)
            mm->runDispatchLoopUntil(5);
    }

    // The choices, as the panel makes them; the target as a turn of its knob.
    if (o.genre >= 0)
        proc.assistant.setGenreInternal(o.genre, true, true);
    if (o.look >= 0)
        proc.assistant.applyLook(o.look);
    if (o.style >= 0)
    {
        {
            const lt::ResultsLock::ScopedLockType lock(proc.assistant.resultsLock);
            proc.assistant.settings.style = juce::jlimit(0, lt::kNumStyles - 1, o.style);
            proc.assistant.fitArmed = false;
        }
        proc.assistant.requestSolve();
    }
    if (o.hasTarget)
        proc.assistant.writeParamValue("tgt_lufs", o.target);
    for (const auto& r : o.refs)
        proc.assistant.addReferenceFile(r);

    std::unique_ptr<Player> player;
    if (o.listen)
    {
        juce::String error;
        juce::AudioBuffer<float> mix = lt::tools::readWhole(o.mix, error);
        if (mix.getNumSamples() == 0)
        {
            std::fprintf(stderr, "lt_assistant: cannot read %s: %s\n", o.mix.getFullPathName().toRawUTF8(),
                         error.toRawUTF8());
            return 1;
        }
        const char* speedText = std::getenv("LT_LISTEN_SPEED");
        const double speed = speedText != nullptr ? juce::jlimit(0.1, 1000.0, std::atof(speedText)) : 1.0;
        player = std::make_unique<Player>(proc, std::move(mix), rate, std::isfinite(speed) ? speed : 1.0);
        proc.setPlayHead(player.get());
        player->startThread(juce::Thread::Priority::highest);
        if (!proc.assistant.startListen(false, false, 0))
        {
            std::fprintf(stderr, "lt_assistant: LISTEN refused: the assistant is busy\n");
            return 1;
        }
        // The transport starts at once, as a user presses play right after
        // arming LISTEN: the capture holds the song from its first block.
        player->play();
    }
    else if (!o.reopen)
    {
        proc.assistant.openMixFile(o.mix);
    }

    std::unique_ptr<StateChurn> churn;
    if (const char* ms = std::getenv("LT_STATE_CHURN_MS"); ms != nullptr && std::atoi(ms) > 0)
    {
        churn = std::make_unique<StateChurn>(proc, std::atoi(ms));
        churn->startThread();
    }

    // Let the worker and the timer run, the message loop turning, and time the stages.
    static constexpr const char* kStages[] = { "idle", "reading", "analysing", "solving", "verifying" };
    double stageSeconds[5] = {};
    double listeningSeconds = 0.0;
    const double start = juce::Time::getMillisecondCounterHiRes();
    double last = start, verifiedAt = -1.0;
    bool timedOut = false;
    lt::tools::Settled settled;
    // Runs the loop until the assistant settles on a verified master, stays
    // idle without one, or the time-out passes.
    auto settle = [&]
    {
        double idleSince = -1.0;
        while (true)
        {
            mm->runDispatchLoopUntil(5);
            const double now = juce::Time::getMillisecondCounterHiRes();
            const int stage = juce::jlimit(0, 4, proc.assistant.workStage.load());
            if (proc.engine.jobState.load() == lt::Engine::jobListening)
                listeningSeconds += (now - last) / 1000.0;
            else
                stageSeconds[stage] += (now - last) / 1000.0;
            last = now;

            settled = lt::tools::settledState(proc);
            if (!settled.idle)
                idleSince = -1.0;
            else if (idleSince < 0.0)
                idleSince = now;
            if (settled.verified)
            {
                verifiedAt = now;
                return;
            }
            // Idle and staying so without a verification: the mix was refused or
            // the assistant cannot verify it.
            if (settled.idle && now - idleSince > 2000.0 && (player == nullptr || player->finished()))
                return;
            if ((now - start) / 1000.0 > o.timeout)
            {
                timedOut = true;
                return;
            }
        }
    };
    settle();

    // A module switched off on the verified master, as its chain key does:
    // the guide as it stood, then the master checked again.
    juce::StringArray before;
    if (o.switchOff >= 0 && settled.verified && !timedOut)
    {
        proc.assistant.refreshProblems(false);
        const lt::Guide g = proc.assistant.guide();
        before.add("before_guide_headline " + g.headline);
        for (const auto& item : g.items)
            before.add("before_" + guideItemLine(item));
        if (o.faceBefore != juce::File() && !paintFace(proc, o.mix, o.faceBefore))
            std::fprintf(stderr, "lt_assistant: cannot paint %s\n", o.faceBefore.getFullPathName().toRawUTF8());
        proc.setOn(o.switchOff, false);
        settle();
    }
    if (churn != nullptr)
    {
        churn->stopThread(10000);
        std::fprintf(stderr, "lt_assistant: the state was saved and restored %d times\n", churn->rounds.load());
    }
    if (player != nullptr)
    {
        player->stopThread(5000);
        proc.setPlayHead(nullptr);
    }

    // The problem reports follow a verification on the timer's next tick: take
    // that step here, so the report shows what the face shows a moment later.
    proc.assistant.refreshProblems(false);
    juce::StringArray lines;
    bool valid = false;
    lt::SolveSettings s = proc.assistant.currentSettings();
    const lt::Guide guide = proc.assistant.guide();
    {
        const lt::ResultsLock::ScopedLockType lock(proc.assistant.resultsLock);
        const lt::Analysis& a = proc.assistant.analysis;
        valid = proc.assistant.analysisValid.load();
        lines.add("mix " + o.mix.getFullPathName());
        // The read note as posted among the notes the user sees (empty when it never was).
        juce::String posted;
        for (const auto& n : proc.assistant.notes)
            if (n.mod == -1 && n.text == proc.assistant.postedReadNote && n.text.isNotEmpty())
                posted = n.text;
        lines.add("read_note " + posted);
        lines.add("headline " + proc.assistant.headline);
        for (const auto& n : proc.assistant.notes)
            lines.add("note " + n.text);
        lines.add(juce::String("analysis_valid ") + (valid ? "1" : "0"));
        lines.add(juce::String("insight_valid ") + (proc.assistant.insightValid.load() ? "1" : "0"));
        lines.add("integrated_lufs " + num(valid ? a.integrated : -100.0f));
        lines.add("true_peak_dbtp " + num(valid ? a.truePeak : -100.0f));
        lines.add("loudness_range_lu " + num(valid ? a.loudnessRange : 0.0f));
        lines.add("sample_peak_dbfs " + num(valid ? a.samplePeak : -100.0f));
        lines.add("clip_runs " + juce::String(valid ? a.clipRuns : 0));
        {
            // The long-term spectrum behind the tonal lines: level per third-octave band, and per region.
            juce::StringArray bands, regions;
            for (float v : a.bandLevel)
                bands.add(num(valid ? v : -100.0f));
            for (float v : a.regionLevel)
                regions.add(num(valid ? v : 0.0f));
            lines.add("band_levels " + bands.joinIntoString(" "));
            lines.add("region_levels " + regions.joinIntoString(" "));
        }
        lines.add("tempo_bpm " + num(valid ? a.tempo : 0.0f));
        lines.add("duration_s " + num(valid ? a.duration : 0.0f));
        lines.add("references " + juce::String(static_cast<int>(proc.assistant.references.size())));
        lines.add("sample_rate_hz " + num(proc.engine.sampleRate.load()));

        const bool shown = proc.assistant.verifyShownValid;
        lines.add(juce::String("verified ") + (settled.verified ? "1" : "0"));
        lines.add("verified_lufs " + num(shown ? proc.assistant.verifyShown.analysis.integrated : -100.0f));
        lines.add("verified_true_peak_dbtp " + num(shown ? proc.assistant.verifyShown.analysis.truePeak : -100.0f));
        lines.add("verified_trim_db " + num(shown ? proc.assistant.verifyShown.trim : 0.0f));
        lines.add("limiter_trim_db " + num(proc.engine.limiterTrim.load()));
        // The whole-track renders with one module off, where the worker made
        // them: each metric of the master, then with each module off.
        if (shown && proc.assistant.verifyShown.wholeCredit != nullptr && proc.assistant.verifyShown.insight.valid)
        {
            const auto& w = *proc.assistant.verifyShown.wholeCredit;
            const auto metrics = [](const lt::Insight& in) {
                juce::String t;
                for (int k = 0; k <= lt::lowHitOverHeld; ++k)
                    t << " " << (in.measured[k] ? juce::String(in.metric[k], 2) : juce::String("-"));
                return t;
            };
            lines.add("whole_credit master" + metrics(proc.assistant.verifyShown.insight));
            for (int m = 0; m < lt::kNumModules; ++m)
                if (w.known[m])
                    lines.add("whole_credit " + juce::String(lt::kModName[m]) + "_off" + metrics(w.without[m]));
        }
        lines.add("genre " + juce::String(lt::kGenreNames[juce::jlimit(0, lt::kNumGenres - 1, s.genre)]));
        lines.add("style " + juce::String(lt::kStyleNames[juce::jlimit(0, lt::kNumStyles - 1, s.style)]));
        lines.add("target_lufs " + num(s.targetLufs));
        int handSet = 0;
        for (const auto& f : proc.assistant.findings)
        {
            lines.add("finding " + f.title + ": " + f.did);
            // The figures behind the finding: kind, applied, before -> after, range, taken out.
            lines.add(juce::String("finding_values ") + lt::kKindIds[static_cast<int>(f.kind)] + " applied "
                      + num(f.applied) + " before " + (f.hasBefore ? num(f.before) : juce::String("-")) + " after "
                      + (f.hasAfter ? num(f.after) : juce::String("-")) + " range " + num(f.rangeLo) + " "
                      + num(f.rangeHi) + " dropped " + (f.dropped ? "1" : "0") + " without "
                      + (f.hasWithout ? num(f.without) : juce::String("-")));
            if (f.kind == lt::Kind::loudness && shown)
                lines.add("verified_sentence " + f.did);
            handSet += f.handSet ? 1 : 0;
        }
        lines.add("hand_set " + juce::String(handSet));
        for (const auto& i : proc.assistant.issues)
            lines.add("issue " + i.title);
        for (const auto& i : proc.assistant.issues)
            lines.add("issue_evidence " + i.title + ": " + i.evidence);
        for (int m = 0; m < lt::kNumModules; ++m)
            if (proc.assistant.moduleWhy[m].isNotEmpty())
                lines.add(juce::String("module_why ") + lt::kModName[m] + " " + proc.assistant.moduleWhy[m]);
        lines.add("problems_summary " + proc.assistant.problems.summary);
        lines.add(juce::String("problems_valid ") + (proc.assistant.problems.valid ? "1" : "0"));
        lines.add(juce::String("master_problems_valid ") + (proc.assistant.masterProblems.valid ? "1" : "0"));
        for (const auto& p : proc.assistant.problems.problems)
            lines.add("problem mix: " + p.title);
        // One the master moved by less than the step from the mix's figure
        // is no problem of the master's, nor one whose figure sits inside its
        // range: the guide does not list them.
        for (const auto& p : proc.assistant.masterProblems.problems)
            lines.add("problem master: " + p.title
                      + (!lt::masterProblemStands(p, proc.assistant.problems,
                                                  proc.assistant.insightValid.load() ? &proc.assistant.insight : nullptr)
                             ? juce::String(" (not listed: within the step of the mix's figure)")
                         : lt::problemInsideItsRange(p)
                             ? juce::String(" (not listed: its figure sits inside the typical range)")
                             : juce::String()));
        for (const auto& [id, v] : proc.assistant.planValues)
            lines.add("plan " + id + " " + juce::String(v, 6));
    }
    lines.addArray(before);
    lines.add("guide_items " + juce::String(static_cast<int>(guide.items.size())));
    lines.add("guide_headline " + guide.headline);
    // Under the sections the face shows, with their names and counts.
    int perGroup[lt::GuideGroup::count] = {};
    for (const auto& item : guide.items)
        ++perGroup[juce::jlimit(0, lt::GuideGroup::count - 1, item.group)];
    int lastGroup = -1;
    for (const auto& item : guide.items)
    {
        const int gr = juce::jlimit(0, lt::GuideGroup::count - 1, item.group);
        if (gr != lastGroup)
            lines.add(juce::String("guide_section ") + lt::kGuideGroupNames[gr] + " (" + juce::String(perGroup[gr])
                      + ")");
        lastGroup = gr;
        lines.add(guideItemLine(item));
    }
    // What each line found, in the same order.
    for (const auto& item : guide.items)
        lines.add("guide_found " + item.title + " | " + item.found);
    if (auto* gain = proc.apvts.getParameter("li_gain"))
        lines.add("gain_db " + num(gain->convertFrom0to1(gain->getValue())));
    for (auto* p : proc.getParameters())
        if (const juce::String line = paramLine(p); line.isNotEmpty())
            lines.add(line);
    lines.add("job_state " + juce::String(proc.engine.jobState.load()));
    lines.add("work_stage " + juce::String(proc.assistant.workStage.load()));
    if (o.listen)
        lines.add("time_listening_s " + num(listeningSeconds));
    for (int st = 1; st < 5; ++st)
        lines.add(juce::String("time_") + kStages[st] + "_s " + num(stageSeconds[st]));
    lines.add("time_total_s " + num((last - start) / 1000.0));
    lines.add("time_to_verified_s " + num(verifiedAt >= 0.0 ? (verifiedAt - start) / 1000.0 : -1.0));
    lines.add(juce::String("timed_out ") + (timedOut ? "1" : "0"));

    // Asked for: a verified master. Anything else (a refused or silent mix, a
    // verification that never came) ends with 1.
    int status = timedOut || !settled.verified ? 1 : 0;
    if (o.stateOut != juce::File())
    {
        juce::MemoryBlock state;
        proc.getStateInformation(state);
        const auto written = lt::platform::writeFileSafely(o.stateOut, state.getData(), state.getSize());
        if (!written.ok)
        {
            std::fprintf(stderr, "lt_assistant: cannot write %s: %s\n", o.stateOut.getFullPathName().toRawUTF8(),
                         written.reason.toRawUTF8());
            status = 1;
        }
    }
    if (o.out != juce::File())
    {
        if (!settled.verified)
        {
            std::fprintf(stderr, "lt_assistant: nothing verified, no master written\n");
            status = 1;
        }
        else
        {
            const auto verified = lt::tools::verifiedMaster(proc, !o.listen, rate);
            if (!(verified != nullptr ? writeMaster(*verified, o.out, rate) : renderMaster(proc, o.mix, o.out, rate)))
            {
                std::fprintf(stderr, "lt_assistant: cannot write %s\n", o.out.getFullPathName().toRawUTF8());
                status = 1;
            }
            else
            {
                lines.add("master " + o.out.getFullPathName());
                lines.add(juce::String("master_from ") + (verified != nullptr ? "verification" : "render"));
            }
        }
    }
    if (o.rendered != juce::File())
    {
        if (!settled.verified || !renderMaster(proc, o.mix, o.rendered, rate, o.renderLead))
        {
            std::fprintf(stderr, "lt_assistant: no render written to %s\n", o.rendered.getFullPathName().toRawUTF8());
            status = 1;
        }
    }
    if (o.face != juce::File() && !paintFace(proc, o.mix, o.face))
    {
        std::fprintf(stderr, "lt_assistant: cannot paint %s\n", o.face.getFullPathName().toRawUTF8());
        status = 1;
    }
    lines.add("peak_rss_mb " + num(peakResidentMb()));
    const juce::String text = lines.joinIntoString("\n") + "\n";

    if (o.report != juce::File())
    {
        const auto written = lt::platform::writeFileSafely(o.report, text);
        if (!written.ok)
        {
            std::fprintf(stderr, "lt_assistant: cannot write %s: %s\n", o.report.getFullPathName().toRawUTF8(),
                         written.reason.toRawUTF8());
            return 1;
        }
    }
    else
    {
        std::fputs(text.toRawUTF8(), stdout);
    }

    if (timedOut)
        std::fprintf(stderr, "lt_assistant: time-out after %.0f s\n", o.timeout);
    return status;
}
} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o))
    {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    return run(o);
}
