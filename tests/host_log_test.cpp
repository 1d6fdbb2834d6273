// The host log's scripted keys (LT_HOST_KEYS) as a script drives a real host
// with them: a host may keep a closed project's instance alive beside the
// one it plays through, and a key meant for one must not be taken by the
// other.

#include "plugin/PluginProcessor.h"

#include "support/AudioFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <regex>

namespace
{
// The number each instance marks its lines with, in the order they said
// "log on"; empty when the lines carry none.
std::vector<juce::String> instanceNumbers(const juce::String& log)
{
    std::vector<juce::String> out;
    const std::regex on(R"(^\[lt +[0-9.]+ #(\d+)\] log on)");
    for (const auto& line : juce::StringArray::fromLines(log))
    {
        std::smatch m;
        const std::string s = line.toStdString();
        if (std::regex_search(s, m, on))
            out.push_back(m[1].str());
    }
    return out;
}

juce::StringArray linesOf(const juce::String& log, const juce::String& number)
{
    juce::StringArray out;
    for (const auto& line : juce::StringArray::fromLines(log))
        if (line.startsWith("[lt ") && line.upToFirstOccurrenceOf("]", false, false).endsWith(" #" + number))
            out.add(line.fromFirstOccurrenceOf("] ", false, false));
    return out;
}
} // namespace

TEST(HostLog, AKeyNamedForAnInstanceIsTakenByThatOneOnly)
{
    lt::test::TempFolder tmp;
    const juce::File log = tmp.file("plugin.log"), keys = tmp.file("keys");
    ::setenv("LT_HOST_LOG", log.getFullPathName().toRawUTF8(), 1);
    ::setenv("LT_HOST_KEYS", keys.getFullPathName().toRawUTF8(), 1);
    auto closed = std::make_unique<LumentraceProcessor>(); // the closed project's, still alive
    auto live = std::make_unique<LumentraceProcessor>();
    ::unsetenv("LT_HOST_LOG");
    ::unsetenv("LT_HOST_KEYS");

    const auto numbers = instanceNumbers(log.loadFileAsString());
    ASSERT_EQ(numbers.size(), 2u) << "each instance says which it is:\n" << log.loadFileAsString();
    ASSERT_NE(numbers[0], numbers[1]);
    const juce::String older = numbers[0], newer = numbers[1];

    // A key named for the live instance: the other leaves it; the live one takes it.
    ASSERT_TRUE(keys.replaceWithText("guide " + newer));
    closed->hostLog.tick(*closed);
    EXPECT_TRUE(keys.existsAsFile()) << "the closed project's instance took the live one's key";
    live->hostLog.tick(*live);
    EXPECT_FALSE(keys.existsAsFile());
    const juce::String text = log.loadFileAsString();
    EXPECT_TRUE(linesOf(text, newer).contains("key \"guide\"")) << text;
    EXPECT_TRUE(linesOf(text, newer).contains("guide end")) << text;
    EXPECT_FALSE(linesOf(text, older).joinIntoString("\n").contains("key ")) << text;

    // A key named for none: the first instance to look takes it.
    ASSERT_TRUE(keys.replaceWithText("guide"));
    closed->hostLog.tick(*closed);
    EXPECT_FALSE(keys.existsAsFile());
    EXPECT_TRUE(linesOf(log.loadFileAsString(), older).contains("key \"guide\"")) << log.loadFileAsString();

    // A file made but not yet written is left for its writer.
    ASSERT_TRUE(keys.replaceWithText(""));
    live->hostLog.tick(*live);
    EXPECT_TRUE(keys.existsAsFile()) << "an empty key was taken";
    EXPECT_FALSE(log.loadFileAsString().contains("key \"\"")) << log.loadFileAsString();
    keys.deleteFile();

    // Every line says whose it is.
    for (const auto& line : juce::StringArray::fromLines(log.loadFileAsString()))
        if (line.isNotEmpty())
        {
            EXPECT_TRUE(std::regex_search(line.toStdString(), std::regex(R"(^\[lt +[0-9.]+ #\d+\] )"))) << line;
        }
}
