// The survey tool as it is run by hand: a folder of mixes in, one TSV line per
// file and a summary of shares out.

#include "support/SiblingTool.h"
#include "support/AudioFiles.h"
#include "support/SyntheticMix.h"
#include "support/TempHome.h"

#include "audit/WordsAudit.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace
{
using SurveyRun = lt::test::ToolRun;

SurveyRun survey(const juce::StringArray& args)
{
    // --verify runs the assistant, which keeps its settings in a home: this
    // test process's own, never the real one.
    static const lt::test::TempHome home;
    return lt::test::runSiblingTool("lt_survey", args);
}

// The table's rows by file name, each a map from column name to value.
std::map<juce::String, std::map<juce::String, juce::String>> rows(const juce::String& table)
{
    std::map<juce::String, std::map<juce::String, juce::String>> out;
    const auto lines = juce::StringArray::fromLines(table.trimEnd());
    if (lines.isEmpty())
        return out;
    const auto header = juce::StringArray::fromTokens(lines[0], "\t", "");
    for (int i = 1; i < lines.size(); ++i)
    {
        const auto cells = juce::StringArray::fromTokens(lines[i], "\t", "");
        auto& row = out[cells[0]];
        for (int c = 0; c < cells.size() && c < header.size(); ++c)
            row[header[c]] = cells[c];
    }
    return out;
}
} // namespace

TEST(SurveyTool, JudgesEveryMixOfAFolderAndSumsUp)
{
    lt::test::TempFolder tmp;
    lt::test::MixOptions a;
    a.seconds = 20.0;
    a.sampleRate = 44100.0;
    a.bpm = 124.0f;
    ASSERT_TRUE(lt::test::writeWav(tmp.file("a.wav"), lt::test::syntheticMix(a), 2, 24));
    lt::test::MixOptions b;
    b.seconds = 20.0;
    b.bpm = 140.0f;
    b.harshBand = false;
    b.sideBass = false;
    ASSERT_TRUE(tmp.file("sub").createDirectory());
    ASSERT_TRUE(lt::test::writeWav(tmp.file("sub/b.wav"), lt::test::syntheticMix(b), 1, 16));
    // A damaged file is reported and the others are still judged; a file
    // that is no audio is not taken.
    ASSERT_TRUE(tmp.file("c.wav").replaceWithText("RIFF, but nothing after it"));
    ASSERT_TRUE(tmp.file("notes.txt").replaceWithText("not audio"));

    const juce::File table = tmp.file("survey.tsv"), summary = tmp.file("summary.txt");
    const SurveyRun r = survey({ tmp.dir.getFullPathName(), "--threads", "2", "--out", table.getFullPathName(),
                                 "--summary", summary.getFullPathName() });
    EXPECT_EQ(r.status, 1) << r.output; // one file could not be read

    auto t = rows(table.loadFileAsString());
    ASSERT_EQ(t.size(), 3u) << table.loadFileAsString();
    EXPECT_EQ(t["c.wav"]["status"], "error");
    const std::pair<const char*, float> mixes[] = { { "a.wav", 124.0f }, { "sub/b.wav", 140.0f } };
    for (const auto& [name, bpm] : mixes)
    {
        auto& row = t[name];
        SCOPED_TRACE(name);
        EXPECT_EQ(row["status"], "ok");
        EXPECT_NEAR(row["seconds"].getDoubleValue(), 20.0, 0.01);
        EXPECT_NEAR(row["tempo"].getDoubleValue(), bpm, bpm * 0.02);
        EXPECT_EQ(row["pulsed"], "1");
        EXPECT_GT(row["pulse"].getDoubleValue(), 0.5);
        EXPECT_NE(row["closest"], "-");
        EXPECT_NE(row["picked"], "-");
        EXPECT_TRUE(row["findings"].contains("loudness"));
        // The master lands on the genre's target unless the report says why not.
        const bool onTarget = std::abs(row["landed"].getDoubleValue() - row["target"].getDoubleValue()) <= 1.0;
        EXPECT_TRUE(onTarget || row["issues"].contains("loudnessHeldBack") || row["problems"].contains("targetOutOfReach"))
            << row["landed"] << " against " << row["target"] << "; " << row["issues"] << "; " << row["problems"];
    }
    // The first mix carries a 60 Hz tone in the side; the second is mono.
    EXPECT_TRUE(t["a.wav"]["issues"].contains("stereoBass")) << t["a.wav"]["issues"];
    EXPECT_FALSE(t["sub/b.wav"]["issues"].contains("stereoBass")) << t["sub/b.wav"]["issues"];

    const juce::String s = summary.loadFileAsString();
    EXPECT_TRUE(s.contains("files\t3\tjudged\t2")) << s;
    EXPECT_TRUE(s.contains("pulsed (steady kick found)\t2\t100 %")) << s;
    EXPECT_TRUE(s.contains("  loudness\t2\t100 %\tOVER HALF")) << s;
    EXPECT_TRUE(s.contains("\ncontradictions\t")) << s;
}

TEST(SurveyTool, RefusesAMissingFolderAndUnknownOptions)
{
    EXPECT_EQ(survey({ "/nonexistent-folder-of-mixes" }).status, 2);
    EXPECT_EQ(survey({ "/tmp", "--genre", "Polka" }).status, 2);
    EXPECT_EQ(survey({}).status, 2);
}

// --verify: the mix goes through the assistant itself (measured, solved,
// verified on the whole track, its guide built) and the words of that
// finished result are audited, rule by rule, with the verdicts per file.
TEST(SurveyTool, VerifyRunsTheAssistantAndAuditsItsWords)
{
    lt::test::TempFolder tmp;
    lt::test::MixOptions a;
    a.seconds = 20.0;
    ASSERT_TRUE(lt::test::writeWav(tmp.file("a.wav"), lt::test::syntheticMix(a), 2, 24));
    const juce::File table = tmp.file("survey.tsv"), summary = tmp.file("summary.txt");
    const SurveyRun r = survey({ tmp.dir.getFullPathName(), "--verify", "--threads", "1", "--target", "-10", "--style",
                                 "Punchy", "--out", table.getFullPathName(), "--summary", summary.getFullPathName() });
    ASSERT_EQ(r.status, 0) << r.output;

    auto t = rows(table.loadFileAsString());
    auto& row = t["a.wav"];
    EXPECT_EQ(row["status"], "ok");
    EXPECT_EQ(row["target"], "-10.0");
    // The master is the verified one: it lands on the target unless the report says why not.
    EXPECT_TRUE(std::abs(row["landed"].getDoubleValue() + 10.0) <= 0.5 || row["issues"].contains("loudnessHeldBack"))
        << row["landed"] << "; " << row["issues"];
    EXPECT_NE(row["audit"], "-");

    const juce::String s = summary.loadFileAsString();
    EXPECT_TRUE(s.contains("audit of the words\tfiles\t1\t")) << s;
    for (const auto& rule : { "title-direction", "move-direction", "fixed-inside", "partly-nearer", "advice-agrees",
                              "audible-step", "amount-in-force", "one-figure", "band-of-advice", "element-found",
                              "fixed-and-needs-you" })
        EXPECT_TRUE(s.contains(juce::String("\n  ") + rule + "\t")) << rule;
    EXPECT_TRUE(s.contains("\naudit a.wav: ")) << s;
    EXPECT_EQ(survey({ tmp.dir.getFullPathName(), "--verify", "--style", "Loud" }).status, 2);
}

// --verify over a small folder at two threads: each file's verdicts are
// printed under its own name, as many lines as its count says, each naming a
// rule of the table; the TSV's audit cell counts the same lines per rule and
// the table per rule is their sum over the files. A file that cannot be read
// is not audited at all. The master's columns are the verified master's.
TEST(SurveyTool, VerifyVerdictsPerFileAgreeWithTheTableAndTheSums)
{
    lt::test::TempFolder tmp;
    lt::test::MixOptions a;
    a.seconds = 16.0;
    ASSERT_TRUE(lt::test::writeWav(tmp.file("a.wav"), lt::test::syntheticMix(a), 2, 24));
    lt::test::MixOptions b;
    b.seconds = 16.0;
    b.bpm = 132.0f;
    b.gainDb = -14.0f;
    b.harshBand = false;
    b.boomingNote = false;
    ASSERT_TRUE(lt::test::writeWav(tmp.file("b.wav"), lt::test::syntheticMix(b), 2, 24));
    ASSERT_TRUE(tmp.file("c.wav").replaceWithText("RIFF, but nothing after it"));
    const juce::File table = tmp.file("survey.tsv"), summary = tmp.file("summary.txt");
    const SurveyRun r = survey({ tmp.dir.getFullPathName(), "--verify", "--threads", "2", "--out",
                                 table.getFullPathName(), "--summary", summary.getFullPathName() });
    EXPECT_EQ(r.status, 1) << r.output; // one file could not be read

    std::map<juce::String, int> ruleIndex;
    for (int k = 0; k < lt::audit::kNumRules; ++k)
        ruleIndex[lt::audit::kRules[k].id] = k;

    // The summary's verdicts, file by file: "audit NAME: N", then N lines
    // "  rule | where | what".
    std::map<juce::String, std::vector<int>> printed;
    std::vector<int> tableTotals(lt::audit::kNumRules, -1);
    const auto lines = juce::StringArray::fromLines(summary.loadFileAsString());
    bool inVerdicts = false, inTable = false;
    for (int i = 0; i < lines.size(); ++i)
    {
        const juce::String& line = lines[i];
        if (line.startsWith("audit of the words\t"))
        {
            inTable = true;
            continue;
        }
        if (line == "verdicts per file")
        {
            inTable = false;
            inVerdicts = true;
            continue;
        }
        if (inTable && line.startsWith("  ") && !line.startsWith("  rule\t"))
        {
            const auto cells = juce::StringArray::fromTokens(line.trim(), "\t", "");
            ASSERT_EQ(cells.size(), 3) << line;
            ASSERT_EQ(ruleIndex.count(cells[0]), 1u) << line;
            tableTotals[static_cast<size_t>(ruleIndex[cells[0]])] = cells[1].getIntValue();
            continue;
        }
        if (!inVerdicts || !line.startsWith("audit "))
            continue;
        const juce::String name = line.fromFirstOccurrenceOf("audit ", false, false).upToLastOccurrenceOf(": ", false, false);
        const int n = line.fromLastOccurrenceOf(": ", false, false).getIntValue();
        ASSERT_EQ(printed.count(name), 0u) << "printed twice: " << name;
        auto& counts = printed[name];
        counts.assign(lt::audit::kNumRules, 0);
        for (int k = 1; k <= n; ++k)
        {
            ASSERT_LT(i + k, lines.size()) << name;
            const juce::String& v = lines[i + k];
            ASSERT_TRUE(v.startsWith("  ")) << v;
            const auto parts = juce::StringArray::fromTokens(v.trim(), "|", "");
            ASSERT_GE(parts.size(), 3) << v;
            const juce::String rule = parts[0].trim();
            ASSERT_EQ(ruleIndex.count(rule), 1u) << v;
            EXPECT_TRUE(parts[1].trim().isNotEmpty() && parts[2].trim().isNotEmpty()) << v;
            ++counts[static_cast<size_t>(ruleIndex[rule])];
        }
        // The next line starts the next file, or the summary ends.
        if (i + n + 1 < lines.size())
        {
            EXPECT_FALSE(lines[i + n + 1].startsWith("  ")) << name << " has more verdict lines than its count";
        }
        i += n;
    }
    EXPECT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed.count("c.wav"), 0u) << "a file that could not be read has no verdicts";

    auto t = rows(table.loadFileAsString());
    EXPECT_EQ(t["c.wav"]["status"], "error");
    std::vector<int> sums(lt::audit::kNumRules, 0);
    for (const char* name : { "a.wav", "b.wav" })
    {
        SCOPED_TRACE(name);
        auto& row = t[name];
        ASSERT_EQ(row["status"], "ok");
        ASSERT_EQ(printed.count(name), 1u);
        const auto& counts = printed[name];
        // The cell: "0", or "rule:n" for each rule with violations.
        std::vector<int> cell(lt::audit::kNumRules, 0);
        if (row["audit"] != "0")
        {
            for (const auto& part : juce::StringArray::fromTokens(row["audit"], ",", ""))
            {
                const juce::String rule = part.upToFirstOccurrenceOf(":", false, false);
                ASSERT_EQ(ruleIndex.count(rule), 1u) << row["audit"];
                cell[static_cast<size_t>(ruleIndex[rule])] = part.fromFirstOccurrenceOf(":", false, false).getIntValue();
                EXPECT_GT(cell[static_cast<size_t>(ruleIndex[rule])], 0) << row["audit"];
            }
        }
        EXPECT_EQ(cell, counts) << row["audit"];
        for (int k = 0; k < lt::audit::kNumRules; ++k)
            sums[static_cast<size_t>(k)] += counts[static_cast<size_t>(k)];

        // The verified master: on its target unless the report says why not,
        // under its ceiling, and the chain that made it named.
        const double lufs = row["master_lufs"].getDoubleValue();
        EXPECT_NEAR(lufs, row["landed"].getDoubleValue(), 0.051);
        EXPECT_TRUE(std::abs(lufs - row["target"].getDoubleValue()) <= 0.5 || row["issues"].contains("loudnessHeldBack"))
            << lufs << " against " << row["target"] << "; " << row["issues"];
        EXPECT_LE(row["master_true_peak"].getDoubleValue(), -0.95) << row["master_true_peak"];
        EXPECT_TRUE(row["chain"].length() >= 1 && row["chain"].length() <= 16) << row["chain"];
        EXPECT_TRUE(row["chain"].containsOnly("0123456789abcdef")) << row["chain"];
    }
    EXPECT_EQ(sums, tableTotals);
    // Two different mixes are given different chains.
    EXPECT_NE(t["a.wav"]["chain"], t["b.wav"]["chain"]);
}
