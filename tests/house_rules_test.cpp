// The rooms of the house, checked on the sources: who may include whom (the
// audio engine stands on params/ and its own dsp/ only; the assistant and the
// saved state never reach into the plug-in shell), and no class is the host's
// processor, a timer and a thread at once.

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
juce::StringArray includesUnder(const juce::File& root, const juce::String& folder, bool headersOnly = false)
{
    juce::StringArray out;
    for (const auto& file : sourcesUnder(root, folder))
    {
        if (headersOnly && !file.hasFileExtension("h"))
            continue;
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

struct Rule
{
    const char* folder;
    std::vector<const char*> forbidden;
    bool headersOnly = false;
};

} // namespace

TEST(HouseRules, FoldersIncludeOnlyWhatStandsBelowThem)
{
    const juce::File root = sourceRoot();
    ASSERT_TRUE(root.getChildFile("engine/Engine.h").existsAsFile()) << root.getFullPathName();

    const std::vector<Rule> rules = {
        // The engine includes params/ headers: they stand on nothing above.
        { "params", { "engine/", "analysis/", "solver/", "explain/", "presets/", "assistant/", "state/", "plugin/", "ui/" }, true },
        { "engine", { "analysis/", "solver/", "explain/", "presets/", "assistant/", "state/", "plugin/", "ui/" } },
        { "assistant", { "plugin/", "ui/" } },
        { "state", { "plugin/", "ui/" } },
        { "analysis", { "assistant/", "state/", "plugin/", "ui/" } },
        { "solver", { "assistant/", "state/", "plugin/", "ui/" } },
        { "explain", { "assistant/", "state/", "plugin/", "ui/" } },
        { "presets", { "assistant/", "state/", "plugin/", "ui/" } },
    };
    int checked = 0;
    for (const auto& rule : rules)
    {
        const auto includes = includesUnder(root, rule.folder, rule.headersOnly);
        EXPECT_FALSE(includes.isEmpty()) << rule.folder;
        for (const auto& inc : includes)
        {
            ++checked;
            const auto target = inc.fromFirstOccurrenceOf(": ", false, false);
            for (const char* f : rule.forbidden)
                EXPECT_FALSE(target.startsWith(f)) << inc;
        }
    }
    EXPECT_GT(checked, 100);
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
