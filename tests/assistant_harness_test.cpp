// The headless assistant harness as scripts run it: a synthetic minute in, a
// report of "key value" lines out, and its exit status.

#include "support/ProcessorHarness.h"
#include "support/Screens.h"
#include "support/SiblingTool.h"
#include "support/AudioFiles.h"
#include "support/Ebur128Oracle.h"
#include "support/Programme.h"
#include "support/SparseMix.h"
#include "support/SyntheticMix.h"
#include "support/TempHome.h"

#include "analysis/Analyse.h"
#include "explain/Guide.h"
#include "ui/Layout.h"
#include "params/Params.h"
#include "solver/MasterPeak.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include <sys/stat.h>

namespace
{
using HarnessRun = lt::test::ToolRun;

// environment: NAME=VALUE settings for the run, optionally followed by a
// command the harness runs under (as "/usr/bin/timeout", "30").
HarnessRun harness(const juce::StringArray& args, const juce::StringArray& environment = {})
{
    // The harness keeps the recent-mixes list like the plug-in: in a home of
    // this test process's own, never the real one or another test's.
    static const lt::test::TempHome home;
    juce::StringArray prefix;
    if (!environment.isEmpty())
    {
        prefix.add("/usr/bin/env");
        prefix.addArray(environment);
    }
    return lt::test::runSiblingTool("lt_assistant", args, prefix);
}

std::map<juce::String, juce::String> keys(const juce::String& report)
{
    std::map<juce::String, juce::String> out;
    for (const auto& line : juce::StringArray::fromLines(report))
        if (line.isNotEmpty() && !line.startsWith("note "))
            out[line.upToFirstOccurrenceOf(" ", false, false)] = line.fromFirstOccurrenceOf(" ", false, false);
    return out;
}
} // namespace

TEST(AssistantHarness, MeasuresAMixAndReports)
{
    lt::test::TempFolder tmp;
    lt::test::MixOptions o;
    o.seconds = 60.0;
    o.sampleRate = 44100.0;
    const lt::Capture mix = lt::test::syntheticMix(o);
    const juce::File file = tmp.file("minute.wav");
    ASSERT_TRUE(lt::test::writeWav(file, mix, 2, 24));
    const double oracle = lt::test::ebuIntegrated(mix.left.data(), mix.right.data(), mix.left.size(), 44100);

    const juce::File report = tmp.file("report.txt");
    const HarnessRun r = harness({ file.getFullPathName(), "--report", report.getFullPathName(), "--timeout", "600" });
    ASSERT_EQ(r.status, 0) << r.output;
    auto k = keys(report.loadFileAsString());
    EXPECT_EQ(k["analysis_valid"], "1");
    EXPECT_EQ(k["insight_valid"], "1");
    EXPECT_EQ(k["read_note"], "Read minute.wav.");
    EXPECT_NEAR(k["integrated_lufs"].getDoubleValue(), oracle, 0.1);
    EXPECT_NEAR(k["duration_s"].getDoubleValue(), 60.0, 0.01);
    EXPECT_NEAR(k["tempo_bpm"].getDoubleValue(), 124.0, 1.0);
    EXPECT_LT(k["true_peak_dbtp"].getDoubleValue(), 0.0);
    EXPECT_EQ(k["sample_rate_hz"].getDoubleValue(), 44100.0) << "prepared at the file's rate";
    for (const char* stage : { "time_reading_s", "time_analysing_s", "time_solving_s", "time_verifying_s" })
        EXPECT_EQ(k.count(stage), 1u) << stage;
    EXPECT_GT(k["time_analysing_s"].getDoubleValue(), 0.0);
    EXPECT_GT(k["peak_rss_mb"].getDoubleValue(), 1.0);
    EXPECT_EQ(k["timed_out"], "0");
}

TEST(AssistantHarness, RefusalsAndUsage)
{
    lt::test::TempFolder tmp;
    struct Case
    {
        juce::StringArray args;
        int status;
        const char* says;
    };
    const juce::String missing = tmp.file("nothing.wav").getFullPathName();
    const Case cases[] = {
        { {}, 2, "no mix given" },
        { { missing, "--genre", "Polka" }, 2, "--genre Polka is unknown; one of \"House\", \"Deep House\"" },
        { { missing, "--style", "Loud" }, 2, "\"Clean\", \"Warm\", \"Punchy\", \"Dense\"" },
        { { missing, "--look" }, 2, "needs a value" },
        { { missing, "--out" }, 2, "needs a value" },
        { { missing, "--timeout", "0" }, 2, "out of range" },
        { { missing, "--target", "-30" }, 2, "out of range" },
        { { missing, "--target" }, 2, "needs a value" },
        { { missing, "--target", "loud" }, 2, "out of range" },
        { { missing, "--frobnicate" }, 2, "unknown option" },
        { { missing }, 1, "note Could not read nothing.wav: file not found." },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args.joinIntoString(" "));
        const HarnessRun r = harness(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.output.contains(c.says)) << r.output;
    }
}

// The state saved after a run, restored before the next run of the same mix:
// what only the first run set (a target, a learned reference) is there again,
// and the mix measures to the same stored analysis. A damaged state file
// changes nothing and the mix is still measured.
TEST(AssistantHarness, StateRoundTrip)
{
    lt::test::TempFolder tmp;
    lt::test::MixOptions o;
    o.seconds = 20.0;
    o.sampleRate = 44100.0;
    const juce::File file = tmp.file("short.wav"), ref = tmp.file("ref.wav");
    ASSERT_TRUE(lt::test::writeWav(file, lt::test::syntheticMix(o), 2, 24));
    o.seed = 99;
    o.gainDb = -2.0f;
    ASSERT_TRUE(lt::test::writeWav(ref, lt::test::syntheticMix(o), 2, 24));
    const juce::String mix = file.getFullPathName();
    const juce::File first = tmp.file("first.state"), second = tmp.file("second.state");
    const auto bytesOf = [](const juce::File& f)
    {
        juce::MemoryBlock m;
        f.loadFileAsData(m);
        return std::string(static_cast<const char*>(m.getData()), m.getSize());
    };
    // The value of the first attribute called name.
    const auto attribute = [](const std::string& state, const std::string& name)
    {
        const auto at = state.find(" " + name + "=\"");
        if (at == std::string::npos)
            return std::string();
        const auto from = at + name.size() + 3;
        return state.substr(from, state.find('"', from) - from);
    };

    HarnessRun r = harness({ mix, "--target", "-10", "--ref", ref.getFullPathName(), "--state-out",
                             first.getFullPathName() });
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string a = bytesOf(first);
    EXPECT_NE(a.find("<PARAM id=\"tgt_lufs\" value=\"-10.0\"/>"), std::string::npos);
    EXPECT_NE(a.find("<REFERENCE "), std::string::npos);
    EXPECT_EQ(attribute(a, "mixFile"), mix.toStdString());

    r = harness({ mix, "--state-in", first.getFullPathName(), "--state-out", second.getFullPathName() });
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(r.output.contains("\nreferences 1\n")) << r.output;
    const std::string b = bytesOf(second);
    EXPECT_NE(b.find("<PARAM id=\"tgt_lufs\" value=\"-10.0\"/>"), std::string::npos);
    EXPECT_EQ(attribute(b, "analysis").size(), 8656u);
    EXPECT_EQ(attribute(a, "analysis"), attribute(b, "analysis"));
    const auto refAt = [](const std::string& s) { return s.substr(s.find("<REFERENCE "), 200); };
    EXPECT_EQ(refAt(a), refAt(b)) << "the reference comes back as it was learned";

    const juce::File damaged = tmp.file("damaged.state");
    ASSERT_TRUE(damaged.replaceWithData(a.data(), a.size() / 3));
    r = harness({ mix, "--state-in", damaged.getFullPathName() });
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(r.output.contains("analysis_valid 1")) << r.output;
    EXPECT_TRUE(r.output.contains("\nreferences 0\n")) << r.output;

    r = harness({ mix, "--state-in", tmp.file("absent.state").getFullPathName() });
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.output.contains("cannot read")) << r.output;
}

// What the product refuses, the harness refuses the same way, at once and
// without the memory a false header asks for: a named pipe in the mix's or
// the state's place (never waited on; the run is bounded by a time-out that
// ends in status 124) and a WAV whose header claims 2 GHz (the processor is
// never prepared at that rate).
TEST(AssistantHarness, RefusesWhatTheProductRefuses)
{
    lt::test::TempFolder tmp;
    const juce::File pipe = tmp.file("pipe.wav");
    ASSERT_EQ(::mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);

    // A 16-bit stereo WAV of one second of a tone, its header saying 2e9 Hz.
    const juce::File fast = tmp.file("fast.wav");
    {
        juce::MemoryOutputStream w;
        const int frames = 44100;
        w.write("RIFF", 4);
        w.writeInt(36 + frames * 4);
        w.write("WAVEfmt ", 8);
        w.writeInt(16);
        w.writeShort(1);
        w.writeShort(2);
        w.writeInt(2000000000);
        w.writeInt(static_cast<int>(2000000000u * 4u)); // the byte rate overflows, as a forged header's may
        w.writeShort(4);
        w.writeShort(16);
        w.write("data", 4);
        w.writeInt(frames * 4);
        for (int i = 0; i < frames; ++i)
        {
            const auto v = static_cast<short>(8000.0 * std::sin(i * 0.0627));
            w.writeShort(v);
            w.writeShort(v);
        }
        ASSERT_TRUE(fast.replaceWithData(w.getData(), w.getDataSize()));
    }
    const juce::String quick = tmp.file("quick.wav").getFullPathName();
    {
        lt::test::MixOptions o;
        o.seconds = 8.0;
        o.sampleRate = 44100.0;
        ASSERT_TRUE(lt::test::writeWav(juce::File(quick), lt::test::syntheticMix(o), 2, 16));
    }
    struct Case
    {
        juce::StringArray args;
        int status;
        juce::String says;
        bool report; // a report is written: its peak memory is read
    };
    const juce::String p = pipe.getFullPathName(), f = fast.getFullPathName();
    const Case cases[] = {
        { { p, "--timeout", "20" }, 1, "note Could not read pipe.wav: not a readable audio file.", true },
        { { p, "--listen" }, 1, "cannot read " + p + ": not a readable audio file", false },
        { { f, "--timeout", "20" }, 1,
          "note Could not read fast.wav: its sample rate, 2000000000 Hz, is not supported (8000 to 384000 Hz).", true },
        { { f, "--listen" }, 1,
          "cannot read " + f + ": its sample rate, 2000000000 Hz, is not supported (8000 to 384000 Hz)", false },
        { { quick, "--state-in", p, "--timeout", "20" }, 2, "cannot read " + p, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args.joinIntoString(" "));
        const HarnessRun r = harness(c.args, { "/usr/bin/timeout", "60" });
        EXPECT_EQ(r.status, c.status) << r.output; // 124: it waited on the pipe
        EXPECT_TRUE(r.output.contains(c.says)) << r.output;
        if (c.report)
        {
            auto k = keys(r.output);
            EXPECT_EQ(k["sample_rate_hz"].getDoubleValue(), 48000.0);
            EXPECT_EQ(k["timed_out"], "0");
            EXPECT_LT(k["peak_rss_mb"].getDoubleValue(), 200.0) << "prepared at the header's rate";
        }
    }
}

// Reference files that cannot be read (one missing, one a folder named like a
// WAV) beside a mix that is measured, solved and verified: their notes are
// still there at the end of the run, after the plan's notes were shown.
TEST(AssistantHarness, UnreadableReferencesKeepTheirNotes)
{
    lt::test::TempFolder tmp;
    lt::test::MixOptions o;
    o.seconds = 20.0;
    o.sampleRate = 44100.0;
    const juce::File file = tmp.file("mix.wav"), folder = tmp.file("x.wav");
    ASSERT_TRUE(lt::test::writeWav(file, lt::test::syntheticMix(o), 2, 24));
    ASSERT_TRUE(folder.createDirectory());
    const HarnessRun r = harness({ file.getFullPathName(), "--ref", tmp.file("gone.wav").getFullPathName(), "--ref",
                                   folder.getFullPathName(), "--timeout", "600" });
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(r.output.contains("\nverified 1\n")) << r.output;
    EXPECT_TRUE(r.output.contains("\nreferences 0\n")) << r.output;
    const auto notes = juce::StringArray::fromLines(r.output);
    EXPECT_TRUE(notes.contains("note Could not read gone.wav: file not found.")) << r.output;
    EXPECT_TRUE(notes.contains("note Could not read x.wav: it is a folder, not a file.")) << r.output;
}

namespace
{
// The lines of a report that start with "KEY ", the key taken off.
juce::StringArray linesOf(const juce::String& report, const juce::String& key)
{
    juce::StringArray out;
    for (const auto& line : juce::StringArray::fromLines(report))
        if (line.startsWith(key + " "))
            out.add(line.substring(key.length() + 1));
    return out;
}

// A master written by the harness, as a stereo capture.
bool readMaster(const juce::File& file, lt::Capture& out)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr || reader->numChannels != 2 || !reader->usesFloatingPointData || reader->bitsPerSample != 32)
        return false;
    const int n = static_cast<int>(reader->lengthInSamples);
    juce::AudioBuffer<float> b(2, n);
    reader->read(&b, 0, n, 0, true, true);
    out.sampleRate = reader->sampleRate;
    out.left.assign(b.getReadPointer(0), b.getReadPointer(0) + n);
    out.right.assign(b.getReadPointer(1), b.getReadPointer(1) + n);
    return true;
}

// What every run that reaches applied-and-verified must show, with the
// rendered master measured by libebur128 (BS.1770 loudness, and its 4x
// oversampled true peak).
void expectVerifiedMaster(const juce::String& report, const juce::File& master, double targetLufs, double seconds)
{
    auto k = keys(report);
    EXPECT_EQ(k["verified"], "1");
    EXPECT_EQ(k["analysis_valid"], "1");
    EXPECT_EQ(k["insight_valid"], "1");
    EXPECT_EQ(k["job_state"], "0");
    EXPECT_EQ(k["work_stage"], "0");
    EXPECT_EQ(k["hand_set"], "0") << "nothing is hand-set";
    EXPECT_GT(k["time_to_verified_s"].getDoubleValue(), 0.0);
    EXPECT_TRUE(k["verified_sentence"].startsWith("Verified on ")) << k["verified_sentence"];
    EXPECT_EQ(k["problems_valid"], "1");
    EXPECT_EQ(k["master_problems_valid"], "1");
    EXPECT_GT(k["guide_items"].getIntValue(), 0);
    EXPECT_NEAR(k["verified_lufs"].getDoubleValue(), targetLufs, 0.3);
    bool loudnessFinding = false;
    for (const auto& f : linesOf(report, "finding"))
        loudnessFinding = loudnessFinding || f.contains(k["verified_sentence"]);
    EXPECT_TRUE(loudnessFinding) << "the loudness finding carries the verified sentence";

    // The final parameters are the plan's values, by the hand-change rule
    // (0.0001 of the range).
    std::map<juce::String, double> params, plan;
    for (const auto& l : linesOf(report, "param"))
        params[l.upToFirstOccurrenceOf(" ", false, false)] = l.fromFirstOccurrenceOf(" ", false, false).getDoubleValue();
    for (const auto& l : linesOf(report, "plan"))
        plan[l.upToFirstOccurrenceOf(" ", false, false)] = l.fromFirstOccurrenceOf(" ", false, false).getDoubleValue();
    EXPECT_EQ(params.size(), static_cast<size_t>(lt::kNumParams));
    EXPECT_FALSE(plan.empty());
    for (const auto& spec : lt::kSpecs)
    {
        const auto p = plan.find(spec.id);
        if (p == plan.end())
            continue;
        const double tol = 0.0001 * std::max(1.0, static_cast<double>(spec.max - spec.min)) + 1e-6;
        EXPECT_NEAR(params[spec.id], p->second, tol) << spec.id;
    }
    EXPECT_NEAR(k["gain_db"].getDoubleValue(), params["li_gain"], 1e-3);

    lt::Capture m;
    ASSERT_TRUE(readMaster(master, m)) << "a 32-bit float stereo WAV";
    EXPECT_NEAR(static_cast<double>(m.left.size()) / m.sampleRate, seconds, 1e-3);
    const auto rate = static_cast<unsigned>(m.sampleRate);
    const double lufs = lt::test::ebuIntegrated(m.left.data(), m.right.data(), m.left.size(), rate);
    const double peak = lt::test::ebuTruePeakDb(m.left.data(), m.right.data(), m.left.size(), rate);
    EXPECT_NEAR(lufs, targetLufs, 0.3) << "the rendered master's loudness";
    // At or below the ceiling by libebur128: what the Limiter's detectors let
    // through between the samples, the output trim takes off.
    EXPECT_LE(peak, params["li_ceil"]) << "the rendered master's true peak";
    std::printf("master: %.2f LUFS, %.2f dBTP (ceiling %.2f), verified in %.1f s\n", lufs, peak, params["li_ceil"],
                k["time_to_verified_s"].getDoubleValue());
}

juce::File writeMix(const lt::test::TempFolder& tmp, const char* name, const lt::test::MixOptions& o)
{
    const juce::File file = tmp.file(name);
    return lt::test::writeWav(file, lt::test::syntheticMix(o), 2, 24) ? file : juce::File();
}

// How far the mix played through the plug-in (p) lies from the written master
// (m), the last tenth of a second aside (where the plug-in's modules ring on
// past the mix's end into the Limiter's look-ahead and the offline render
// cuts each module's tail): the worst second's difference against its signal
// (dB, every second with any signal) and the largest difference of any
// sample (dBFS).
struct Apart
{
    double worstSecond = -300.0;
    double largest = -240.0;
};

Apart playedAgainstWritten(const lt::Capture& m, const lt::Capture& p)
{
    const size_t body = m.left.size() - static_cast<size_t>(0.1 * m.sampleRate);
    const auto second = static_cast<size_t>(m.sampleRate);
    double largest = 0.0, worst = -300.0;
    for (size_t from = 0; from < body; from += second)
    {
        double d2 = 0.0, x2 = 0.0;
        for (size_t i = from; i < std::min(body, from + second); ++i)
            for (const auto* ch : { &m.left, &m.right })
            {
                const double x = (ch == &m.left ? p.left : p.right)[i];
                const double d = (*ch)[i] - x;
                d2 += d * d;
                x2 += x * x;
                largest = std::max(largest, std::abs(d));
            }
        if (x2 > 0.0)
            worst = std::max(worst, 10.0 * std::log10(std::max(d2, 1e-30) / x2));
    }
    return { worst, 20.0 * std::log10(std::max(largest, 1e-12)) };
}
} // namespace

// A dropped minute of a mix (kick, a bass with a booming note, a harsh held
// band, a pad, bass in the side) ends applied and verified at the target.
TEST(AssistantHarnessEndToEnd, DroppedMixIsAppliedAndVerified)
{
    lt::test::TempFolder tmp;
    lt::test::MixOptions o;
    o.sampleRate = 44100.0;
    const juce::File mix = writeMix(tmp, "drop.wav", o);
    ASSERT_NE(mix, juce::File());
    const juce::File report = tmp.file("report.txt"), master = tmp.file("master.wav");
    const HarnessRun r = harness({ mix.getFullPathName(), "--genre", "techno", "--look", "Club punch", "--target", "-12",
                                   "--out", master.getFullPathName(), "--report", report.getFullPathName(),
                                   "--timeout", "600" });
    ASSERT_EQ(r.status, 0) << r.output;
    const juce::String text = report.loadFileAsString();
    expectVerifiedMaster(text, master, -12.0, 60.0);
    auto k = keys(text);
    EXPECT_EQ(k["genre"], "Techno") << "chosen by hand, never picked over";
    EXPECT_EQ(k["style"], "Punchy") << "the look's style";
    EXPECT_TRUE(k["headline"].startsWith("Techno / Punchy / -12.0 LUFS")) << k["headline"];
}

// The same minute heard through LISTEN: played on an audio thread with a
// moving transport (eight times faster than real time, as an offline bounce),
// captured, handed over when the transport stops, then solved and verified.
TEST(AssistantHarnessEndToEnd, HeardMixIsAppliedAndVerified)
{
    lt::test::TempFolder tmp;
    lt::test::MixOptions o;
    o.sampleRate = 44100.0;
    const juce::File mix = writeMix(tmp, "heard.wav", o);
    ASSERT_NE(mix, juce::File());
    const juce::File report = tmp.file("report.txt"), master = tmp.file("master.wav");
    const HarnessRun r = harness({ mix.getFullPathName(), "--listen", "--target", "-12", "--out",
                                   master.getFullPathName(), "--style", "Warm", "--report", report.getFullPathName(),
                                   "--timeout", "600" },
                                 { "LT_LISTEN_SPEED=8" });
    ASSERT_EQ(r.status, 0) << r.output;
    const juce::String text = report.loadFileAsString();
    expectVerifiedMaster(text, master, -12.0, 60.0);
    EXPECT_EQ(keys(text)["style"], "Warm");
    EXPECT_GT(keys(text)["time_listening_s"].getDoubleValue(), 60.0 / 8.0 - 1.0);
    // The transport starts the moment LISTEN is armed: the whole minute is
    // heard, none of it lost while the worker sizes the capture buffers.
    EXPECT_NEAR(keys(text)["duration_s"].getDoubleValue(), 60.0, 0.002);
    // The stop sentence stands among the notes shown, in song time with the
    // stretch heard (the harness's transport reports its position from 0:00).
    EXPECT_EQ(keys(text)["read_note"], "Stopped with the transport at 1:00. LISTEN heard 0:00 to 1:00.");
    EXPECT_TRUE(text.contains("\nnote Stopped with the transport at 1:00. LISTEN heard 0:00 to 1:00.\n"));
}

// The same track opened and heard gives one master. A sparse, sub-heavy,
// nearly mono mix exported with a fifth of a second of digital silence before
// it and a second and a half after: LISTEN plays the whole file to its end
// (the silence included) and hears the music from its first sound to its
// last, and the opened file is measured the same way. The two runs measure,
// solve and verify the same audio: the same analysis, plan and GAIN. (Measured
// with the silence, the opened file put every measuring grid a fifth of a
// second off the music the capture starts on, and the plan moved with them.)
TEST(AssistantHarnessEndToEnd, HeardAndOpenedFileGiveOneMaster)
{
    lt::test::TempFolder tmp;
    lt::test::SparseOptions o;
    o.seconds = 30.0;
    o.leadSilence = 0.22;
    o.tailSilence = 1.5;
    const juce::File mix = tmp.file("sparse.wav");
    ASSERT_TRUE(lt::test::writeWav(mix, lt::test::sparseMix(o), 2, 32));

    const HarnessRun opened = harness({ mix.getFullPathName(), "--timeout", "600" });
    const HarnessRun heard = harness({ mix.getFullPathName(), "--listen", "--timeout", "600" }, { "LT_LISTEN_SPEED=8" });
    ASSERT_EQ(opened.status, 0) << opened.output;
    ASSERT_EQ(heard.status, 0) << heard.output;
    auto a = keys(opened.output), b = keys(heard.output);
    EXPECT_EQ(b["read_note"], "Stopped with the transport at 0:32. LISTEN heard 0:00 to 0:32.") << "the whole file played, to its end";
    for (const char* key : { "duration_s", "integrated_lufs", "loudness_range_lu", "tempo_bpm", "genre", "target_lufs",
                             "gain_db", "verified_lufs", "verified_true_peak_dbtp", "verified_trim_db" })
        EXPECT_EQ(a[key], b[key]) << key;
    EXPECT_NEAR(a["duration_s"].getDoubleValue(), 30.0, 0.05) << "the music, without the silence around it";
    // A capture under a minute is not called the whole track, an opened file
    // read to its end is: that wording is the one difference allowed.
    const juce::String heardOutput
        = heard.output.replace("Verified on everything heard:", "Verified on the whole track:");
    for (const char* key : { "param", "plan", "finding", "finding_values" })
        EXPECT_EQ(linesOf(opened.output, key).joinIntoString("\n"), linesOf(heardOutput, key).joinIntoString("\n"))
            << key;
}

// A host that saves and restores the state every 50 ms while LISTEN hears the
// mix and the assistant measures, solves and verifies it: every restore names
// the mix heard, so the heard capture stays and the run ends verified. Where
// a restore lands between the assistant's steps the plan can differ from run
// to run (a state saved before the genre was picked brings the genre before
// it back), so the master is held to what every verified master keeps: the
// target within 0.05 LU, or short of it with the reason said.
TEST(AssistantHarnessEndToEnd, HeardMixIsVerifiedUnderStateChurn)
{
    lt::test::TempFolder tmp;
    lt::test::MixOptions o;
    o.sampleRate = 44100.0;
    o.seconds = 30.0;
    const juce::File mix = writeMix(tmp, "churned.wav", o);
    ASSERT_NE(mix, juce::File());
    const HarnessRun r = harness({ mix.getFullPathName(), "--listen", "--target", "-12", "--timeout", "600" },
                                 { "LT_LISTEN_SPEED=8", "LT_STATE_CHURN_MS=50" });
    EXPECT_EQ(r.status, 0) << r.output;
    auto k = keys(r.output);
    EXPECT_EQ(k["verified"], "1") << r.output;
    const double under = -12.0 - k["verified_lufs"].getDoubleValue();
    const bool held = k["verified_sentence"].contains(" LU under the target");
    EXPECT_TRUE(std::abs(under) <= 0.05 || (held && under > 0.0 && under < 3.0)) << r.output;
    EXPECT_EQ(k["timed_out"], "0") << r.output;
    const juce::String rounds = r.output.fromFirstOccurrenceOf("the state was saved and restored ", false, false);
    EXPECT_GT(rounds.getIntValue(), 10) << r.output;
}

// A silent file ends with its note, unmeasured; a 3-second file is solved and
// verified as the whole track it is (read to its end, however short). Both
// leave the assistant idle.
TEST(AssistantHarnessEndToEnd, SilentAndShortFilesEndWithTheirNotes)
{
    lt::test::TempFolder tmp;
    struct Case
    {
        const char* name;
        double seconds;
        float gainDb;
        int status;
        const char* verified;
        const char* key; // a report line's key and text that must appear
        const char* text;
        const char* absent; // a report line that must not appear
    };
    const Case cases[] = {
        { "silent.wav", 20.0, -400.0f, 1, "0", "note", "Could not measure silent.wav: it is silent from start to end.",
          "" },
        { "short.wav", 3.0, -6.0f, 0, "1", "finding", "Loudness: Verified on the whole track: ",
          "issue Whole track not heard" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        lt::test::MixOptions o;
        o.sampleRate = 44100.0;
        o.seconds = c.seconds;
        o.gainDb = c.gainDb;
        const juce::File mix = writeMix(tmp, c.name, o);
        ASSERT_NE(mix, juce::File());
        const HarnessRun r = harness({ mix.getFullPathName(), "--timeout", "600" });
        EXPECT_EQ(r.status, c.status) << r.output;
        const juce::StringArray lines = linesOf(r.output, c.key);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&c](const juce::String& l) { return l.startsWith(c.text); }))
            << r.output;
        if (*c.absent != 0)
            EXPECT_FALSE(r.output.contains(c.absent)) << r.output;
        auto k = keys(r.output);
        EXPECT_EQ(k["verified"], c.verified);
        EXPECT_EQ(k["timed_out"], "0") << "ends at once, idle";
        EXPECT_EQ(k["job_state"], "0");
        EXPECT_EQ(k["work_stage"], "0");
    }
}

// The EQ switched off on a verified master, as its chain key does: the master
// is checked again, and the guide follows the chain that plays. No line says
// an EQ move was done or fixed anything; each is offered again, not applied.
// The face before the switch and after the check are painted into
// build/screens/guide-switched-off/.
TEST(AssistantHarnessEndToEnd, AModuleSwitchedOffLeavesTheGuideAsItPlays)
{
    lt::test::TempFolder tmp;
    lt::test::MixOptions o;
    o.seconds = 30.0;
    const juce::File mix = writeMix(tmp, "switch.wav", o);
    ASSERT_NE(mix, juce::File());
    const juce::File report = tmp.file("report.txt");
    const juce::File shots = lt::test::screensDir().getChildFile("guide-switched-off");
    const juce::File before = shots.getChildFile("before.png"), after = shots.getChildFile("after.png");
    before.deleteFile();
    after.deleteFile();
    const HarnessRun r = harness({ mix.getFullPathName(), "--switch-off", "eq", "--report", report.getFullPathName(),
                                   "--timeout", "600", "--face-before", before.getFullPathName(), "--face",
                                   after.getFullPathName() });
    ASSERT_EQ(r.status, 0) << r.output;
    // Both faces painted, and the switch shows between them: one module key
    // fewer lit beside the chain strip.
    const juce::Image b = juce::ImageFileFormat::loadFrom(before), a = juce::ImageFileFormat::loadFrom(after);
    ASSERT_TRUE(b.isValid() && a.isValid()) << r.output;
    ASSERT_EQ(a.getBounds(), b.getBounds());
    auto litKeys = [](const juce::Image& face) {
        std::vector<float> l;
        for (int i = 0; i < lt::layout::kChainRows; ++i)
        {
            const auto k = lt::layout::moduleKey(i);
            l.push_back(lt::test::meanLuminance(face, { k.x, k.y, k.w, k.h }));
        }
        const auto [dark, bright] = std::minmax_element(l.begin(), l.end());
        return std::count_if(l.begin(), l.end(), [&](float v) { return v > (*dark + *bright) / 2.0f; });
    };
    EXPECT_EQ(litKeys(a), litKeys(b) - 1);
    const juce::StringArray lines = juce::StringArray::fromLines(report.loadFileAsString());
    auto k = keys(report.loadFileAsString());
    EXPECT_EQ(k["verified"], "1") << "checked again after the switch";
    EXPECT_TRUE(lines.contains("param eq_on 0.000000")) << "the EQ stays off";

    // Each line: state | title | did | compare | mix fix [| could: ...].
    auto fields = [](const juce::String& line) {
        juce::StringArray f;
        f.addTokens(line.fromFirstOccurrenceOf(" ", false, false), "|", "");
        f.trim();
        return f;
    };
    juce::StringArray eqBefore;
    for (const auto& line : lines)
        if (line.startsWith("before_guide_item "))
        {
            // The lines whose EQ move played (not one taken out by the halving check).
            const auto f = fields(line);
            if (f[2].startsWith("EQ: ") && (f[0] == "FIXED" || f[0] == "PARTLY" || f[0] == "STYLE"))
                eqBefore.add(f[1]);
        }
    ASSERT_FALSE(eqBefore.isEmpty()) << "the plan used the EQ:\n" << lines.joinIntoString("\n");

    int offered = 0;
    for (const auto& line : lines)
    {
        if (!line.startsWith("guide_item "))
            continue;
        const auto f = fields(line);
        const bool applied = f[0] == "FIXED" || f[0] == "PARTLY" || f[0] == "STYLE";
        EXPECT_FALSE(applied && f[2].contains("EQ: ")) << line;
        if (eqBefore.contains(f[1]) && f[2].startsWith("EQ: "))
        {
            EXPECT_EQ(f[2], "EQ: switched off, so this is not applied") << line;
            EXPECT_NE(f[0], "FIXED") << line;
            offered += line.contains("| could: EQ: ") ? 1 : 0;
        }
    }
    EXPECT_GT(offered, 0) << lines.joinIntoString("\n");
}

// Credit by measurement: on a loud master of a mix cut off above 16 kHz, the
// top's figure (judged under the cut) moves by more than the EQ move there
// gives. Its line credits ("From") the modules whose switching off moves the
// master's figure back, as the re-check measures it on the whole track, and
// no other: neither the EQ move whose band matches alone, nor a module that
// did not move it (the Clipper and the Saturation, whose by-products reach
// the top, are switched off too).
TEST(AssistantHarnessEndToEnd, AFigureIsCreditedToTheModulesWhoseRemovalMovesItBack)
{
    lt::test::TempFolder tmp;
    const juce::File mix = tmp.file("cut16.wav");
    ASSERT_TRUE(lt::test::writeWav(mix, lt::test::programme(40.0, 48000.0, 0.3f, 7, true), 2, 24));
    const juce::StringArray loud = { "--style", "Punchy", "--target", "-9", "--timeout", "600" };

    // The top's line of a run ("Dull top" or "Top too bright"): its did and
    // its mix and master figures.
    struct TopLine
    {
        bool found = false;
        juce::String did;
        float mix = 0.0f, master = 0.0f;
    };
    const auto run = [&](const juce::String& switchOff) {
        const juce::File report = tmp.file("report-" + (switchOff.isEmpty() ? "plan" : switchOff) + ".txt");
        juce::StringArray args = { mix.getFullPathName(), "--report", report.getFullPathName() };
        args.addArray(loud);
        if (switchOff.isNotEmpty())
            args.addArray({ "--switch-off", switchOff });
        const HarnessRun r = harness(args);
        EXPECT_EQ(r.status, 0) << r.output;
        TopLine t;
        for (const auto& line : juce::StringArray::fromLines(report.loadFileAsString()))
        {
            if (!line.startsWith("guide_item "))
                continue;
            juce::StringArray f;
            f.addTokens(line.fromFirstOccurrenceOf(" ", false, false), "|", "");
            f.trim();
            if (f.size() < 4 || (f[1] != "Dull top" && f[1] != "Top too bright"))
                continue;
            t.found = true;
            t.did = f[2];
            const juce::String figures = f[3].upToFirstOccurrenceOf(" (", false, false);
            t.mix = figures.fromFirstOccurrenceOf("mix ", false, true).getFloatValue();
            t.master = figures.fromFirstOccurrenceOf("master ", false, true).getFloatValue();
        }
        return t;
    };
    const TopLine plan = run({});
    ASSERT_TRUE(plan.found);
    // The way the master moved the figure.
    const float way = plan.master > plan.mix ? 1.0f : -1.0f;
    ASSERT_GT(std::abs(plan.master - plan.mix), 2.0f) << "the master moved the top well away from the mix's: "
                                                      << plan.did;

    // The modules the line credits, and how far switching each off (and the
    // Sculptor, which the self-check fix switched on) brings the figure back.
    juce::StringArray named;
    const juce::String from = plan.did
                                  .fromFirstOccurrenceOf("What moved it, measured on the loudest part with each "
                                                         "module switched in and out: ",
                                                         false, false)
                                  .upToFirstOccurrenceOf(".", false, false);
    for (const auto& part : juce::StringArray::fromTokens(from, ",", ""))
        if (part.trim().isNotEmpty())
            named.add(part.trim().upToFirstOccurrenceOf(" ", false, false));
    ASSERT_FALSE(named.isEmpty()) << plan.did;
    juce::StringArray checked = named;
    for (const char* other : { "SCULPTOR", "CLIPPER", "SATURATION" })
        checked.addIfNotAlreadyThere(other);
    for (const auto& module : checked)
    {
        const TopLine off = run(module.toLowerCase());
        ASSERT_TRUE(off.found) << module;
        const float back = (plan.master - off.master) * way;
        if (named.contains(module))
            EXPECT_GE(back, 0.5f) << module << " is credited, and switched off it moves the top back by " << back;
        else
            EXPECT_LT(back, 1.0f) << module << " moves the top back by " << back << " and is not credited: "
                                  << plan.did;
    }
}

// The master the harness writes is the verification's own final render: the
// file measures as the verification reported, and it is a master of the
// chain the plug-in plays: the mix played through the plug-in in the same run
// (--render-out) has its loudness and true peak.
TEST(AssistantHarnessEndToEnd, WrittenMasterIsTheVerifiedRender)
{
    lt::test::TempFolder tmp;
    lt::test::MixOptions o;
    o.seed = 77;
    o.gainDb = -2.0f;
    const juce::File mix = writeMix(tmp, "written.wav", o);
    ASSERT_NE(mix, juce::File());
    const juce::File report = tmp.file("report.txt"), written = tmp.file("master.wav"),
                     rendered = tmp.file("rendered.wav");
    const HarnessRun r = harness({ mix.getFullPathName(), "--target", "-9", "--out", written.getFullPathName(),
                                   "--render-out", rendered.getFullPathName(), "--report", report.getFullPathName(),
                                   "--timeout", "600" });
    ASSERT_EQ(r.status, 0) << r.output;
    auto k = keys(report.loadFileAsString());
    EXPECT_EQ(k["master_from"], "verification");
    lt::Capture m, p;
    ASSERT_TRUE(readMaster(written, m)) << "a 32-bit float stereo WAV";
    ASSERT_TRUE(readMaster(rendered, p)) << "a 32-bit float stereo WAV";
    ASSERT_EQ(m.left.size(), p.left.size());
    EXPECT_EQ(m.sampleRate, p.sampleRate);

    const lt::Analysis a = lt::analyse(m, false);
    EXPECT_NEAR(a.integrated, k["verified_lufs"].getDoubleValue(), 0.0005);
    // The verification reports the strict true peak, at least the analysis' own.
    const float strict = lt::strictTruePeakDb(m.left, m.right, m.sampleRate, 0);
    EXPECT_NEAR(strict, k["verified_true_peak_dbtp"].getDoubleValue(), 0.0005);
    EXPECT_GE(strict, a.truePeak);
    // The plug-in plays the verification's output trim.
    EXPECT_EQ(k["limiter_trim_db"], k["verified_trim_db"]);

    const auto rate = static_cast<unsigned>(m.sampleRate);
    const double lufs = lt::test::ebuIntegrated(p.left.data(), p.right.data(), p.left.size(), rate);
    const double peak = lt::test::ebuTruePeakDb(p.left.data(), p.right.data(), p.left.size(), rate);
    EXPECT_NEAR(lt::test::ebuIntegrated(m.left.data(), m.right.data(), m.left.size(), rate), lufs, 0.05);
    EXPECT_NEAR(lt::test::ebuTruePeakDb(m.left.data(), m.right.data(), m.left.size(), rate), peak, 0.1);
    EXPECT_LE(peak, -1.0) << "what is played is at or under the ceiling too";
    std::printf("written from the verification: %.3f LUFS, %.3f dBTP; played through the plug-in: %.3f LUFS, %.3f dBTP\n",
                a.integrated, a.truePeak, lufs, peak);

    // Sample for sample: in every second the difference stays 60 dB under the
    // signal, and no sample differs by more than -60 dBFS.
    const Apart d = playedAgainstWritten(m, p);
    EXPECT_LT(d.worstSecond, -60.0);
    EXPECT_LT(d.largest, -60.0);
    std::printf("written against played: worst second %.1f dB under the signal, largest difference %.1f dBFS\n",
                -d.worstSecond, d.largest);
}

// Played from the file's first sample, the master is the verified one, also
// where the Sculptor decides the most from the least: a sparse, sub-heavy,
// nearly mono mix with a fifth of a second of silence before it, the
// Sculptor (set by hand in the session the run starts from) cutting its low
// end on the hits. In every second the mix played through the plug-in
// (--render-out) stays 60 dB under the signal from the verified master
// (--out) and no sample differs by more than -60 dBFS.
TEST(AssistantHarnessEndToEnd, PlayedFromTheFirstSampleIsTheVerifiedMaster)
{
    lt::test::TempFolder tmp;
    lt::test::SparseOptions o;
    o.seconds = 70.0;
    o.bpm = 122.0f;
    o.leadSilence = 0.22;
    const juce::File mix = tmp.file("sparse.wav");
    ASSERT_TRUE(lt::test::writeWav(mix, lt::test::sparseMix(o), 2, 32));
    const juce::File state = tmp.file("cut-on-hits.state");
    {
        auto proc = lt::test::makeProcessor();
        for (const auto& [id, v] : { std::pair { "sc_on", 1.0f }, { "sc_mode", 1.0f }, { "sc_target", 0.0f },
                                     { "sc_process", 2.0f }, { "sc_amount", 70.0f }, { "sc_lo", 20.0f },
                                     { "sc_hi", 150.0f } })
            lt::test::setParam(*proc, id, v);
        juce::MemoryBlock block;
        proc->getStateInformation(block);
        ASSERT_TRUE(state.replaceWithData(block.getData(), block.getSize()));
    }
    const juce::File report = tmp.file("report.txt"), written = tmp.file("master.wav"),
                     rendered = tmp.file("rendered.wav");
    const HarnessRun r = harness({ mix.getFullPathName(), "--state-in", state.getFullPathName(), "--genre", "Deep House",
                                   "--style", "Punchy", "--target", "-9", "--out", written.getFullPathName(),
                                   "--render-out", rendered.getFullPathName(), "--report", report.getFullPathName(),
                                   "--timeout", "600" });
    ASSERT_EQ(r.status, 0) << r.output;
    auto k = keys(report.loadFileAsString());
    EXPECT_EQ(k["master_from"], "verification");
    const auto params = linesOf(report.loadFileAsString(), "param");
    EXPECT_TRUE(params.contains("sc_on 1.000000") && params.contains("sc_process 2.000000"))
        << "the Sculptor cuts on the hits: " << params.joinIntoString(", ");
    lt::Capture m, p;
    ASSERT_TRUE(readMaster(written, m));
    ASSERT_TRUE(readMaster(rendered, p));
    ASSERT_EQ(m.left.size(), p.left.size());
    const Apart d = playedAgainstWritten(m, p);
    EXPECT_LT(d.worstSecond, -60.0);
    EXPECT_LT(d.largest, -60.0);
    std::printf("sparse mix, Sculptor cutting on hits: worst second %.1f dB under the signal, largest difference "
                "%.1f dBFS\n",
                -d.worstSecond, d.largest);
}

// A dropped minute mastered with the Club punch look, the session saved and
// then reopened (--reopen: the state restored, the mix read again and verified
// as a host loading the project does). Every text quoting the GAIN or the
// landing quotes the GAIN on the knob and the verified loudness, and the
// reopened session says what it said before.
TEST(AssistantHarnessEndToEnd, TextsQuoteTheLandingInForceAndSurviveAReopen)
{
    lt::test::TempFolder tmp;
    // At -9 LUFS HOLD QUALITY holds the minute back; with its first 18 s 8 dB
    // quieter (an intro), the whole track lands 2 dB under the loud excerpt
    // and the verification corrects the GAIN.
    struct Case
    {
        const char* target;
        float introDb;
        const char* says;
    };
    const Case cases[] = { { "-9", 0.0f, "LU under the target, held so" },
                           { "-12", -8.0f, "once the whole track was measured)" } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.target);
        lt::test::MixOptions o;
        o.sampleRate = 44100.0;
        lt::Capture m = lt::test::syntheticMix(o);
        const float intro = std::pow(10.0f, c.introDb / 20.0f);
        for (size_t i = 0; i < m.left.size() * 3 / 10; ++i)
        {
            m.left[i] *= intro;
            m.right[i] *= intro;
        }
        const juce::File mix = tmp.file("club.wav");
        ASSERT_TRUE(lt::test::writeWav(mix, m, 2, 24));
        const juce::File first = tmp.file("first.txt"), again = tmp.file("again.txt"),
                         state = tmp.file("session.state");
        const HarnessRun r = harness({ mix.getFullPathName(), "--genre", "techno", "--look", "Club punch", "--target",
                                       c.target, "--state-out", state.getFullPathName(), "--report",
                                       first.getFullPathName(), "--timeout", "600" });
        ASSERT_EQ(r.status, 0) << r.output;
        const juce::String before = first.loadFileAsString();
        auto k = keys(before);
        ASSERT_EQ(k["verified"], "1");
        ASSERT_TRUE(k["verified_sentence"].contains(c.says)) << k["verified_sentence"];

        // The guide's lines stand under the sections the face shows, and a
        // section the headline names is one of them.
        {
            juce::StringArray sections;
            int items = 0;
            for (const auto& l : juce::StringArray::fromLines(before))
            {
                if (l.startsWith("guide_section "))
                    sections.add(l.fromFirstOccurrenceOf("guide_section ", false, false)
                                     .upToLastOccurrenceOf(" (", false, false));
                else if (l.startsWith("guide_item "))
                {
                    ++items;
                    EXPECT_FALSE(sections.isEmpty()) << l;
                }
            }
            EXPECT_GT(items, 0);
            for (const auto& s : sections)
                EXPECT_TRUE(juce::StringArray(lt::kGuideGroupNames, lt::GuideGroup::count).contains(s)) << s;
            const juce::String headline = k["guide_headline"];
            const juce::String named = headline.fromLastOccurrenceOf(" under ", false, false).trimCharactersAtEnd(".");
            if (headline.contains(" under "))
                EXPECT_TRUE(sections.contains(named)) << headline;
        }

        // The figures in force, read from the parameters and the verification.
        const double gain = k["gain_db"].getDoubleValue(), landed = k["verified_lufs"].getDoubleValue();
        const auto tenth = [](double x) { return std::round(x * 10.0) / 10.0; };
        const juce::String gainText = (tenth(gain) > 0.0 ? "+" : "") + juce::String(tenth(gain), 1) + " dB";
        const juce::String landedText = juce::String(tenth(landed), 1) + " LUFS";
        juce::String limiter;
        for (const auto& line : linesOf(before, "module_why"))
            if (line.startsWith("LIMITER "))
                limiter = line;
        EXPECT_TRUE(limiter.startsWith("LIMITER Always on: it sets the loudness. GAIN " + gainText
                                       + " into it lands the master at " + landedText))
            << limiter;
        EXPECT_TRUE(k["verified_sentence"].contains(landedText)) << k["verified_sentence"];
        EXPECT_TRUE(k["verified_sentence"].contains("GAIN " + gainText)) << k["verified_sentence"];
        for (const auto& note : linesOf(before, "note"))
            if (note.startsWith("Loudness: "))
                EXPECT_TRUE(note.contains("GAIN " + gainText)) << note;

        const HarnessRun reopened = harness({ mix.getFullPathName(), "--state-in", state.getFullPathName(), "--reopen",
                                              "--report", again.getFullPathName(), "--timeout", "600" });
        ASSERT_EQ(reopened.status, 0) << reopened.output;
        const juce::String after = again.loadFileAsString();
        auto k2 = keys(after);
        EXPECT_EQ(k2["verified"], "1");
        EXPECT_EQ(k2["gain_db"], k["gain_db"]);
        for (const char* key : { "verified_sentence", "headline" })
            EXPECT_EQ(k2[key], k[key]) << key;
        for (const char* key : { "module_why", "issue_evidence", "note" })
            EXPECT_EQ(linesOf(after, key), linesOf(before, key)) << key;
        std::printf("%s\n%s\n", k["verified_sentence"].toRawUTF8(), limiter.toRawUTF8());
    }
}

namespace
{
// A 16-bit PCM WAV file made chunk by chunk: the format, then what lies
// between it and the audio, then the audio (channel 0 a tone, every other
// channel its inverse).
juce::MemoryBlock wavWith(juce::uint32 channels, juce::uint32 rate, const juce::MemoryBlock& between, int frames)
{
    juce::MemoryOutputStream o;
    o.write("RIFF\0\0\0\0WAVEfmt ", 16);
    o.writeInt(16);
    o.writeShort(1);
    o.writeShort(static_cast<short>(channels));
    o.writeInt(static_cast<int>(rate));
    o.writeInt(static_cast<int>(rate * channels * 2));
    o.writeShort(static_cast<short>(channels * 2));
    o.writeShort(16);
    o << between;
    o.write("data", 4);
    o.writeInt(static_cast<int>(static_cast<juce::int64>(frames) * channels * 2));
    for (int i = 0; i < frames; ++i)
    {
        const auto v = static_cast<short>(9000.0 * std::sin(i * 0.0575) + 2000.0 * std::sin(i * 0.31));
        o.writeShort(v);
        for (juce::uint32 c = 1; c < channels; ++c)
            o.writeShort(static_cast<short>(-v));
    }
    auto m = o.getMemoryBlock();
    const auto riff = static_cast<juce::uint32>(m.getSize() - 8);
    std::memcpy(static_cast<char*>(m.getData()) + 4, &riff, 4);
    return m;
}
} // namespace

namespace
{
// Six seconds of a 440 Hz tone at -10.5 dBFS in both channels, `valid` bits
// in containers of `container` bytes under a plain header (the bits field
// gives the valid bits, the block align the container), as recorders and
// converters write 20 bits in 24.
juce::MemoryBlock toneInContainers(int valid, int container)
{
    constexpr int kRate = 48000, kFrames = kRate * 6;
    juce::MemoryOutputStream o;
    o.write("RIFF\0\0\0\0WAVEfmt ", 16);
    o.writeInt(16);
    o.writeShort(1);
    o.writeShort(2);
    o.writeInt(kRate);
    o.writeInt(kRate * 2 * container);
    o.writeShort(static_cast<short>(2 * container));
    o.writeShort(static_cast<short>(valid));
    o.write("data", 4);
    o.writeInt(kFrames * 2 * container);
    const double amplitude = std::pow(10.0, -10.5 / 20.0) * std::ldexp(1.0, valid - 1);
    for (int i = 0; i < kFrames; ++i)
    {
        const auto q = static_cast<juce::int64>(std::lround(amplitude * std::sin(2.0 * 3.14159265358979323846 * 440.0 * i / kRate)));
        const auto word = static_cast<juce::uint32>(q * (juce::int64 { 1 } << (container * 8 - valid)));
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < container; ++k)
                o.writeByte(static_cast<char>((word >> (8 * k)) & 0xffu));
    }
    auto m = o.getMemoryBlock();
    const auto riff = static_cast<juce::uint32>(m.getSize() - 8);
    std::memcpy(static_cast<char*>(m.getData()) + 4, &riff, 4);
    return m;
}
} // namespace

// 20 valid bits in 24-bit containers and 12 in 16 are measured as the tone
// they hold ("it is silent from start to end" before): a sine at -10.5 dBFS
// peak in both channels is -11.18 LUFS (-0.691 + 10 log10 of its mean
// square, 0.0446 a channel, summed over two channels; the K-weighting adds
// 0.01 dB at 440 Hz).
TEST(AssistantHarnessEndToEnd, FewerValidBitsThanTheContainerAreMeasured)
{
    lt::test::TempFolder tmp;
    for (const auto& [name, valid, container] : { std::tuple { "twenty in 24.wav", 20, 3 }, std::tuple { "twelve in 16.wav", 12, 2 } })
    {
        SCOPED_TRACE(name);
        const juce::File f = tmp.file(name);
        const auto bytes = toneInContainers(valid, container);
        ASSERT_TRUE(f.replaceWithData(bytes.getData(), bytes.getSize()));
        const HarnessRun r = harness({ f.getFullPathName(), "--timeout", "600" });
        EXPECT_TRUE(linesOf(r.output, "read_note").contains("Read " + juce::String(name) + ".")) << r.output;
        EXPECT_FALSE(r.output.contains("silent")) << r.output;
        auto k = keys(r.output);
        EXPECT_NEAR(k["integrated_lufs"].getDoubleValue(), -11.2, 0.15) << r.output;
        EXPECT_NEAR(k["duration_s"].getDoubleValue(), 6.0, 0.01);
    }
}

// Damaged and unusual files through the harness: each ends with the true
// reason, never "empty file", a bare "unsupported format", a played track's
// "not enough signal" or "read error", and a name with a line break never
// breaks the note.
TEST(AssistantHarness, RefusalsSayTheTrueReason)
{
    lt::test::TempFolder tmp;
    const juce::File data(juce::String(std::getenv("LT_TEST_DATA")));
    const auto put = [&tmp](const char* name, const juce::MemoryBlock& bytes) {
        const juce::File f = tmp.file(name);
        EXPECT_TRUE(f.replaceWithData(bytes.getData(), bytes.getSize()));
        return f;
    };
    juce::MemoryOutputStream empties, list;
    for (int i = 0; i < 200000; ++i)
    {
        empties.write("zzzz", 4);
        empties.writeInt(0);
    }
    list.write("LIST", 4);
    list.writeInt(static_cast<int>(0xFFFFFFF0u));
    list.write("INFOINAM\x04\0\0\0abc", 16);
    juce::MemoryBlock mp3;
    ASSERT_TRUE(data.getChildFile("tone440-8s.mp3").loadFileAsData(mp3));
    mp3.setSize(mp3.getSize() * 6 / 10);
    // Ten minutes of digital silence (mono, 8 kHz).
    lt::Capture silence;
    silence.sampleRate = 8000.0;
    silence.left.assign(8000 * 600, 0.0f);
    silence.right = silence.left;
    const juce::File silent = tmp.file("quiet night.wav");
    ASSERT_TRUE(lt::test::writeWav(silent, silence, 1, 16));
    const juce::File newline = tmp.file("new\nline.wav");
    ASSERT_TRUE(newline.replaceWithText("not audio"));
    const juce::String fffd = juce::String::charToString(static_cast<juce::juce_wchar>(0xFFFD));
    // A right-to-left override would show this name as "evilvaw.jpg".
    const juce::File reversed = tmp.file("evil" + juce::String::charToString(static_cast<juce::juce_wchar>(0x202E)) + "gpj.wav");
    ASSERT_TRUE(reversed.replaceWithText("not audio"));

    struct Case
    {
        juce::File file;
        juce::String key, line; // a report line that must be there
    };
    const Case cases[] = {
        { put("channels.wav", wavWith(65535, 48000, {}, 20)), "note",
          "Could not measure channels.wav: it lasts under a tenth of a second, and a measurement needs at least 3 "
          "seconds." },
        { put("chunks.wav", wavWith(2, 48000, empties.getMemoryBlock(), 48000 * 8)), "read_note", "Read chunks.wav." },
        { put("list.wav", wavWith(2, 48000, list.getMemoryBlock(), 48000 * 8)), "read_note", "Read list.wav." },
        { put("one k.wav", wavWith(2, 1000, {}, 8000)), "note",
          "Could not read one k.wav: its sample rate, 1000 Hz, is not supported (8000 to 384000 Hz)." },
        { put("7999.wav", wavWith(2, 7999, {}, 8000)), "note",
          "Could not read 7999.wav: its sample rate, 7999 Hz, is not supported (8000 to 384000 Hz)." },
        { put("768k.wav", wavWith(2, 768000, {}, 8000)), "note",
          "Could not read 768k.wav: its sample rate, 768000 Hz, is not supported (8000 to 384000 Hz)." },
        { put("2 GHz.wav", wavWith(2, 2000000000u, {}, 8000)), "note",
          "Could not read 2 GHz.wav: its sample rate, 2000000000 Hz, is not supported (8000 to 384000 Hz)." },
        // Frames at 8 kHz under a stream info claiming 655,350 Hz: the frames
        // are what decodes, and they hold a fifth of a second.
        { data.getChildFile("known-limit-flac-655k-len4G.flac"), "note",
          "Could not measure known-limit-flac-655k-len4G.flac: it lasts 0.2 seconds, and a measurement needs at least 3 "
          "seconds." },
        { silent, "note", "Could not measure quiet night.wav: it is silent from start to end." },
        { put("cut.mp3", mp3), "read_note", "Read cut.mp3. The file breaks off after 4.8 seconds: only those were read." },
        { newline, "note", "Could not read new" + fffd + "line.wav: not a readable audio file." },
        { reversed, "note", "Could not read evil" + fffd + "gpj.wav: not a readable audio file." },
        { put("no channels.wav", wavWith(0, 48000, {}, 8000)), "note",
          "Could not read no channels.wav: its header gives no channels." },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file.getFileName());
        const HarnessRun r = harness({ c.file.getFullPathName(), "--timeout", "600" });
        EXPECT_TRUE(linesOf(r.output, c.key).contains(c.line)) << r.output;
        for (const char* misleading : { "empty file", ": unsupported format", "read error", "Not enough signal" })
            EXPECT_FALSE(r.output.contains(misleading)) << misleading;
        EXPECT_FALSE(juce::StringArray::fromLines(r.output).contains("line.wav: not a readable audio file."))
            << "a line break in a name starts a line of its own";
    }
}
