// The headless assistant harness as scripts run it: a synthetic minute in, a
// report of "key value" lines out, and its exit status.

#include "support/AudioFiles.h"
#include "support/Ebur128Oracle.h"
#include "support/SyntheticMix.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
struct HarnessRun
{
    int status = -1;
    juce::String output;
};

HarnessRun harness(const juce::StringArray& args)
{
    const juce::File tool = juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                                .getSiblingFile("lt_assistant");
    juce::StringArray command { tool.getFullPathName() };
    command.addArray(args);
    juce::ChildProcess child;
    HarnessRun r;
    if (!child.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return r;
    r.output = child.readAllProcessOutput();
    child.waitForProcessToFinish(300000);
    r.status = static_cast<int>(child.getExitCode());
    return r;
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
    const HarnessRun r = harness({ file.getFullPathName(), "--report", report.getFullPathName(), "--timeout", "240" });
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
        { { missing, "--out", "master.wav" }, 2, "--out is refused" },
        { { missing, "--genre", "Techno" }, 2, "--genre is refused" },
        { { missing, "--listen" }, 2, "--listen is refused" },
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

// The state saved after a run, restored before the next run of the same mix,
// comes back byte for byte, a parameter set in the first run included; a
// damaged state file changes nothing and the mix is still measured.
TEST(AssistantHarness, StateRoundTrip)
{
    lt::test::TempFolder tmp;
    lt::test::MixOptions o;
    o.seconds = 20.0;
    o.sampleRate = 44100.0;
    const juce::File file = tmp.file("short.wav");
    ASSERT_TRUE(lt::test::writeWav(file, lt::test::syntheticMix(o), 2, 24));
    const juce::String mix = file.getFullPathName();
    const juce::File first = tmp.file("first.state"), second = tmp.file("second.state");

    HarnessRun r = harness({ mix, "--target", "-10", "--state-out", first.getFullPathName() });
    ASSERT_EQ(r.status, 0) << r.output;
    juce::MemoryBlock a, b;
    ASSERT_TRUE(first.loadFileAsData(a));
    const std::string bytes(static_cast<const char*>(a.getData()), a.getSize());
    EXPECT_NE(bytes.find("<PARAM id=\"tgt_lufs\" value=\"-10.0\"/>"), std::string::npos);

    r = harness({ mix, "--state-in", first.getFullPathName(), "--state-out", second.getFullPathName() });
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(second.loadFileAsData(b));
    EXPECT_TRUE(a == b) << "the restored state saves back the same bytes";

    const juce::File damaged = tmp.file("damaged.state");
    ASSERT_TRUE(damaged.replaceWithData(a.getData(), a.getSize() / 3));
    r = harness({ mix, "--state-in", damaged.getFullPathName() });
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(r.output.contains("analysis_valid 1")) << r.output;

    r = harness({ mix, "--state-in", tmp.file("absent.state").getFullPathName() });
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.output.contains("cannot read")) << r.output;
}
