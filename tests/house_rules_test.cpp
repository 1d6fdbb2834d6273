// The rooms of the house, checked on the sources: who may include whom (each
// floor stands only on the floors below it), the guide's rooms stay small,
// and no class is the host's processor, a timer and a thread at once.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace
{

juce::File sourceRoot()
{
    const char* data = std::getenv("LT_TEST_DATA");
    return data != nullptr ? juce::File(data).getParentDirectory().getParentDirectory() : juce::File();
}

juce::Array<juce::File> sourcesUnder(const juce::File& root, const juce::String& folder)
{
    juce::Array<juce::File> out;
    for (const auto& entry : juce::RangedDirectoryIterator(root.getChildFile(folder), true, "*.h;*.cpp"))
        out.add(entry.getFile());
    return out;
}

// Every quoted include of every source file under folder, as "file: include".
juce::StringArray includesUnder(const juce::File& root, const juce::String& folder)
{
    juce::StringArray out;
    for (const auto& file : sourcesUnder(root, folder))
    {
        juce::StringArray lines;
        lines.addLines(file.loadFileAsString());
        for (const auto& line : lines)
        {
            const auto t = line.trim();
            if (t.startsWith("#include \""))
                out.add(file.getRelativePathFrom(root) + ": "
                        + t.fromFirstOccurrenceOf("\"", false, false).upToFirstOccurrenceOf("\"", false, false));
        }
    }
    return out;
}

// The classes of text whose base list names juce::AudioProcessor, a Timer
// and a Thread together.
std::vector<std::string> processorTimerThreads(const std::string& text)
{
    std::vector<std::string> out;
    static const std::regex head(R"((?:class|struct)\s+(\w+)\s*(?:final\s*)?:([^{;]*)\{)");
    static const std::regex processor(R"((^|[^\w])(juce::)?AudioProcessor\b(?!Editor|Parameter|Graph|ValueTree))");
    static const std::regex timer(R"((^|[^\w])(juce::)?(Timer|HighResolutionTimer)\b)");
    static const std::regex thread(R"((^|[^\w])(juce::)?Thread\b)");
    for (std::sregex_iterator it(text.begin(), text.end(), head), end; it != end; ++it)
    {
        const std::string bases = (*it)[2].str();
        if (std::regex_search(bases, processor) && std::regex_search(bases, timer) && std::regex_search(bases, thread))
            out.push_back((*it)[1].str());
    }
    return out;
}

// The floors of the house, top to bottom. A folder includes from its own
// floor and the floors below it, never from one above: the face (ui/) stands
// on the shell, the shell on the saved state and the assistant, down to the
// quantity texts that every floor prints with. tests/, tools/ and bench/
// stand beside the house and may include anything.
const std::vector<juce::String> kFloors = { "ui", "plugin", "state", "assistant", "presets", "explain",
                                            "solver", "analysis", "engine", "params", "platform", "text" };

int floorOf(const juce::String& path)
{
    const auto folder = path.upToFirstOccurrenceOf("/", false, false);
    for (size_t i = 0; i < kFloors.size(); ++i)
        if (kFloors[i] == folder)
            return static_cast<int>(i);
    return -1;
}

// The includes of the list ("file: include") that reach a floor above the
// including file's own.
juce::StringArray upwardIncludes(const juce::StringArray& includes)
{
    juce::StringArray out;
    for (const auto& inc : includes)
    {
        const int from = floorOf(inc.upToFirstOccurrenceOf(": ", false, false));
        const int to = floorOf(inc.fromFirstOccurrenceOf(": ", false, false));
        if (from >= 0 && to >= 0 && to < from)
            out.add(inc);
    }
    return out;
}

} // namespace

// The scanner tells an include that reaches up from one that stands on a
// floor below or beside the house.
TEST(HouseRules, UpwardIncludeScannerFindsTheShape)
{
    struct Case
    {
        const char* include;
        bool upward;
    };
    const Case cases[] = {
        { "solver/SolveEq.cpp: explain/Diagnose.h", true },
        { "analysis/Analyse.cpp: solver/Parallel.h", true },
        { "plugin/HostLog.cpp: ui/screen/GuideSteps.h", true },
        { "params/ParamIo.cpp: explain/Words.h", true },
        { "engine/dsp/Eq.cpp: analysis/Analysis.h", true },
        { "explain/Guide.cpp: solver/Recheck.h", false },
        { "params/ParamIo.cpp: text/Quantities.h", false },
        { "solver/SolveEq.cpp: solver/SolveStages.h", false },
        { "ui/Panel.cpp: plugin/PluginProcessor.h", false },
        { "tests/guide_test.cpp: ui/Panel.h", false },
        { "solver/Plan.cpp: support/Fixture.h", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(upwardIncludes(juce::StringArray(c.include)).size() == 1, c.upward) << c.include;
}

TEST(HouseRules, FoldersIncludeOnlyWhatStandsBelowThem)
{
    const juce::File root = sourceRoot();
    ASSERT_TRUE(root.getChildFile("engine/Engine.h").existsAsFile()) << root.getFullPathName();

    int checked = 0;
    for (const auto& floor : kFloors)
    {
        const auto includes = includesUnder(root, floor);
        EXPECT_FALSE(includes.isEmpty()) << floor;
        checked += includes.size();
        for (const auto& inc : upwardIncludes(includes))
            ADD_FAILURE() << "reaches up a floor: " << inc;
    }
    EXPECT_GT(checked, 500);
}

// The guide's rooms stay small enough to read whole: every file under
// explain/ does one job, and none grows past about 900 lines.
TEST(HouseRules, ExplainFilesStayReadableWhole)
{
    const juce::File root = sourceRoot();
    const auto files = sourcesUnder(root, "explain");
    ASSERT_GT(files.size(), 10);
    for (const auto& file : files)
    {
        juce::StringArray lines;
        lines.addLines(file.loadFileAsString());
        EXPECT_LE(lines.size(), 900) << file.getRelativePathFrom(root);
        const int first = lines[0].trim() == "#pragma once" ? 1 : 0;
        EXPECT_TRUE(lines[first].startsWith("//")) << file.getRelativePathFrom(root)
                                                   << " opens without a comment saying its job";
    }
}

// The face (ui/) reaches the parts through the shell and their public
// headers: of the assistant its class and its tables, never the worker's or
// the timer's inner headers; never the saved state, which is the shell's.
TEST(HouseRules, TheFaceIncludesTheShellAndPublicHeadersOnly)
{
    const juce::File root = sourceRoot();
    const juce::StringArray assistantFace { "assistant/Assistant.h", "assistant/Looks.h", "assistant/Targets.h",
                                            "assistant/PlanMemory.h", "assistant/ModulePresetActions.h" };
    const auto includes = includesUnder(root, "ui");
    ASSERT_FALSE(includes.isEmpty());
    int shell = 0;
    for (const auto& inc : includes)
    {
        const auto target = inc.fromFirstOccurrenceOf(": ", false, false);
        EXPECT_FALSE(target.startsWith("state/")) << inc;
        EXPECT_FALSE(target.endsWith(".cpp")) << inc;
        if (target.startsWith("assistant/"))
        {
            EXPECT_TRUE(assistantFace.contains(target)) << inc;
        }
        if (target.startsWith("plugin/"))
        {
            EXPECT_EQ(target, "plugin/PluginProcessor.h") << inc;
        }
        shell += target == "plugin/PluginProcessor.h" ? 1 : 0;
    }
    EXPECT_GT(shell, 0);
}

// The scanner finds the shape it forbids (the shell as it once was) and
// passes the shapes that are allowed.
TEST(HouseRules, ProcessorTimerThreadScannerFindsTheShape)
{
    struct Case
    {
        const char* text;
        bool found;
    };
    const Case cases[] = {
        { "class LumentraceProcessor : public juce::AudioProcessor, public juce::Timer, public juce::Thread\n{", true },
        { "struct P final : AudioProcessor,\n    private juce::Timer,\n    protected Thread {", true },
        { "class LumentraceProcessor : public juce::AudioProcessor, public lt::ParamHost, public juce::Timer\n{", false },
        { "class Editor : public juce::AudioProcessorEditor, juce::Timer, juce::Thread {", false },
        { "class WorkerThread : public juce::Thread\n{", false },
        { "class LumentraceProcessor;", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(!processorTimerThreads(c.text).empty(), c.found) << c.text;
}

TEST(HouseRules, NoClassIsProcessorTimerAndThreadAtOnce)
{
    const juce::File root = sourceRoot();
    ASSERT_TRUE(root.getChildFile("plugin/PluginProcessor.h").existsAsFile()) << root.getFullPathName();
    int files = 0;
    for (const char* folder : { "plugin", "engine", "assistant", "state", "ui", "params", "analysis", "solver",
                                "explain", "presets", "platform", "tools" })
        for (const auto& file : sourcesUnder(root, folder))
        {
            ++files;
            for (const auto& name : processorTimerThreads(file.loadFileAsString().toStdString()))
                ADD_FAILURE() << file.getRelativePathFrom(root) << ": " << name;
        }
    EXPECT_GT(files, 100);
}
