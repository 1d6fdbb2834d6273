// lt_assistant: drives the real processor without a host or a display, the
// way the panel opens a mix, lets the worker run until it is idle and writes
// a plain report (one "key value" per line). A test and scripting harness; it
// is not installed.
//
//   lt_assistant MIX [--report FILE] [--genre NAME] [--style NAME] [--target LUFS]
//                [--look NAME] [--ref FILE]... [--out MASTER.wav] [--listen]
//                [--state-in FILE] [--state-out FILE] [--timeout SECONDS]
//
// Exit status: 0 when the run ended as asked, 1 when the mix was refused or
// the time-out passed, 2 on a usage error.

#include "engine/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace
{
constexpr const char* kUsage =
    "usage: lt_assistant MIX [--report FILE] [--genre NAME] [--style NAME] [--target LUFS] [--look NAME]\n"
    "                    [--ref FILE]... [--out MASTER.wav] [--listen] [--state-in FILE] [--state-out FILE]\n"
    "                    [--timeout SECONDS]\n";

// Options whose work the assistant cannot do yet, with the reason given.
struct Refused
{
    const char* option;
    const char* why;
};
constexpr Refused kNotYet[] = {
    { "--genre", "choosing a genre is not built yet" },
    { "--style", "choosing a style is not built yet" },
    { "--look", "looks are not built yet" },
    { "--out", "applying the plan and rendering the master are not built yet" },
    { "--listen", "handing a LISTEN capture to the worker is not built yet" },
};

struct Options
{
    juce::File mix;
    juce::File report;
    juce::Array<juce::File> refs;
    juce::File stateIn, stateOut;
    bool hasTarget = false;
    float target = -9.0f;
    double timeout = 600.0;
};

juce::File fileArg(const juce::String& s)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(s);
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
        bool served = true;
        for (const auto& r : kNotYet)
            if (a == r.option)
            {
                std::fprintf(stderr, "lt_assistant: %s is refused: %s.\n", r.option, r.why);
                served = false;
            }
        if (!served)
            return false;

        if (a == "--report")
        {
            if (!value(v))
                return false;
            o.report = fileArg(v);
        }
        else if (a == "--ref")
        {
            if (!value(v))
                return false;
            o.refs.add(fileArg(v));
        }
        else if (a == "--state-in" || a == "--state-out")
        {
            if (!value(v))
                return false;
            (a == "--state-in" ? o.stateIn : o.stateOut) = fileArg(v);
        }
        else if (a == "--target" || a == "--timeout")
        {
            if (!value(v))
                return false;
            const double x = v.getDoubleValue();
            if (!v.containsOnly("0123456789.-+eE") || !std::isfinite(x) || (a == "--timeout" && x <= 0.0)
                || (a == "--target" && (x < -24.0 || x > -5.0)))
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

// The file's own sample rate, or 48000 Hz when its header cannot be read.
double rateOf(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    return reader != nullptr && reader->sampleRate >= 8000.0 ? reader->sampleRate : 48000.0;
}

juce::String num(double v)
{
    return juce::String(v, 3);
}

int run(const Options& o)
{
    LumentraceProcessor proc;
    proc.setRateAndBufferSizeDetails(rateOf(o.mix), 512);
    proc.prepareToPlay(rateOf(o.mix), 512);

    if (o.stateIn != juce::File())
    {
        juce::MemoryBlock state;
        if (!o.stateIn.loadFileAsData(state))
        {
            std::fprintf(stderr, "lt_assistant: cannot read %s\n", o.stateIn.getFullPathName().toRawUTF8());
            return 2;
        }
        proc.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    }
    if (o.hasTarget)
        if (auto* p = proc.apvts.getParameter("tgt_lufs"))
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost(p->convertTo0to1(o.target));
            p->endChangeGesture();
        }

    proc.openMixFile(o.mix);
    for (const auto& r : o.refs)
        proc.addReferenceFile(r);

    // Let the worker run, the message loop turning, and time its stages.
    static constexpr const char* kStages[] = { "idle", "reading", "analysing", "solving", "verifying" };
    double stageSeconds[5] = {};
    const double start = juce::Time::getMillisecondCounterHiRes();
    double last = start;
    bool timedOut = false;
    auto* mm = juce::MessageManager::getInstance();
    while (!proc.workerIdle())
    {
        mm->runDispatchLoopUntil(5);
        const double now = juce::Time::getMillisecondCounterHiRes();
        const int stage = juce::jlimit(0, 4, proc.workStage.load());
        stageSeconds[stage] += (now - last) / 1000.0;
        last = now;
        if ((now - start) / 1000.0 > o.timeout)
        {
            timedOut = true;
            break;
        }
    }

    juce::StringArray lines;
    bool valid = false;
    {
        const lt::ResultsLock::ScopedLockType lock(proc.resultsLock);
        const lt::Analysis& a = proc.analysis;
        valid = proc.analysisValid.load();
        lines.add("mix " + o.mix.getFullPathName());
        lines.add("read_note " + proc.readNote);
        for (const auto& n : proc.notes)
            lines.add("note " + n.text);
        lines.add(juce::String("analysis_valid ") + (valid ? "1" : "0"));
        lines.add(juce::String("insight_valid ") + (proc.insightValid.load() ? "1" : "0"));
        lines.add("integrated_lufs " + num(valid ? a.integrated : -100.0f));
        lines.add("true_peak_dbtp " + num(valid ? a.truePeak : -100.0f));
        lines.add("loudness_range_lu " + num(valid ? a.loudnessRange : 0.0f));
        lines.add("tempo_bpm " + num(valid ? a.tempo : 0.0f));
        lines.add("duration_s " + num(valid ? a.duration : 0.0f));
        lines.add("references " + juce::String(static_cast<int>(proc.references.size())));
        lines.add("sample_rate_hz " + num(proc.sampleRate.load()));
    }
    for (int s = 1; s < 5; ++s)
        lines.add(juce::String("time_") + kStages[s] + "_s " + num(stageSeconds[s]));
    lines.add("time_total_s " + num((last - start) / 1000.0));
    lines.add(juce::String("timed_out ") + (timedOut ? "1" : "0"));
    lines.add("peak_rss_mb " + num(peakResidentMb()));
    const juce::String text = lines.joinIntoString("\n") + "\n";

    if (o.report != juce::File())
    {
        if (!o.report.replaceWithText(text))
        {
            std::fprintf(stderr, "lt_assistant: cannot write %s\n", o.report.getFullPathName().toRawUTF8());
            return 1;
        }
    }
    else
    {
        std::fputs(text.toRawUTF8(), stdout);
    }

    if (o.stateOut != juce::File())
    {
        juce::MemoryBlock state;
        proc.getStateInformation(state);
        if (!o.stateOut.replaceWithData(state.getData(), state.getSize()))
        {
            std::fprintf(stderr, "lt_assistant: cannot write %s\n", o.stateOut.getFullPathName().toRawUTF8());
            return 1;
        }
    }

    if (timedOut)
    {
        std::fprintf(stderr, "lt_assistant: time-out after %.0f s\n", o.timeout);
        return 1;
    }
    return valid ? 0 : 1;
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
