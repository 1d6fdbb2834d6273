// The host log's scripted keys (LT_HOST_KEYS) as a script drives a real host
// with them: a host may keep a closed project's instance alive beside the
// one it plays through, and a key meant for one must not be taken by the
// other.

#include "plugin/PluginProcessor.h"
#include "solver/VerifiedMaster.h"

#include "support/AudioFiles.h"
#include "support/Ebur128Oracle.h"
#include "support/KeptMasters.h"
#include "support/TempHome.h"
#include "support/TimedRig.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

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

// The host log and its key file in a folder of their own, set for the
// instances made while it lives.
struct LogAndKeys
{
    lt::test::TempFolder tmp;
    juce::File log = tmp.file("plugin.log"), keys = tmp.file("keys");

    template <typename Make>
    auto make(Make&& makeInstance)
    {
        ::setenv("LT_HOST_LOG", log.getFullPathName().toRawUTF8(), 1);
        ::setenv("LT_HOST_KEYS", keys.getFullPathName().toRawUTF8(), 1);
        auto made = makeInstance();
        ::unsetenv("LT_HOST_LOG");
        ::unsetenv("LT_HOST_KEYS");
        return made;
    }
    // The log's last line about a key.
    juce::String lastKeyLine() const
    {
        const auto lines = juce::StringArray::fromLines(log.loadFileAsString());
        for (int i = lines.size(); --i >= 0;)
            if (lines[i].contains("] key "))
                return lines[i].fromFirstOccurrenceOf("] ", false, false);
        return {};
    }
};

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

// A script opens a mix file in the plug-in as a user drops one on the face
// ("open" and the path on the key's second line), lets the assistant master
// and verify it, then asks for the verified master ("master" and a path):
// the file holds the verification's own render, bit for bit, as a 32-bit
// float stereo WAV of the mix's length at its rate, as loud as the check
// said. Once the chain moves away from what was verified, the key writes
// nothing.
TEST(HostLog, OpenAndMasterKeysHandOutTheVerifiedMaster)
{
    lt::test::TempHome home; // the opened mix enters the recent-mixes list
    lt::test::KeptVerifiedMasters keeping; // off again after the test
    LogAndKeys io;
    auto rig = io.make([] { return std::make_unique<lt::test::TimedRig>(); });
    const juce::File mix = lt::test::writeMix(io.tmp, "night drive mix.wav", 20.0);
    ASSERT_TRUE(mix.existsAsFile());

    ASSERT_TRUE(io.keys.replaceWithText("open\n" + mix.getFullPathName() + "\n"));
    rig->tick();
    EXPECT_FALSE(io.keys.existsAsFile());
    EXPECT_EQ(io.lastKeyLine(), "key \"open\"");
    ASSERT_TRUE(rig->tickUntil([&] { return lt::test::settled(*rig); })) << io.log.loadFileAsString();
    {
        const lt::ResultsLock::ScopedLockType lock(rig->a().resultsLock);
        EXPECT_EQ(rig->a().mixFile, mix.getFullPathName());
    }

    const juce::File out = io.tmp.file("verified master.wav");
    ASSERT_TRUE(io.keys.replaceWithText("master\n" + out.getFullPathName()));
    rig->tick();
    EXPECT_EQ(io.lastKeyLine(), "key \"master\"") << io.log.loadFileAsString();
    EXPECT_TRUE(io.log.loadFileAsString().contains("master written: " + out.getFullPathName() + ", 882000 samples at 44100 Hz"))
        << io.log.loadFileAsString();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(out.createInputStream().release(), true));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_EQ(reader->bitsPerSample, 32u);
    EXPECT_TRUE(reader->usesFloatingPointData);
    EXPECT_EQ(reader->sampleRate, 44100.0);
    ASSERT_EQ(reader->lengthInSamples, 20 * 44100) << "the mix's length";
    juce::AudioBuffer<float> written(2, 20 * 44100);
    ASSERT_TRUE(reader->read(&written, 0, written.getNumSamples(), 0, true, true));
    const auto kept = lt::lastVerifiedMaster().audio;
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->left.size(), static_cast<size_t>(written.getNumSamples()));
    EXPECT_TRUE(std::equal(kept->left.begin(), kept->left.end(), written.getReadPointer(0)));
    EXPECT_TRUE(std::equal(kept->right.begin(), kept->right.end(), written.getReadPointer(1)));
    lt::VerifyResult v;
    ASSERT_TRUE(rig->a().verified(v));
    EXPECT_NEAR(lt::test::ebuIntegrated(written.getReadPointer(0), written.getReadPointer(1),
                                        static_cast<size_t>(written.getNumSamples()), 44100),
                v.analysis.integrated, 0.1)
        << "the file is as loud as the verified master";

    // The Limiter's ceiling moved: the chain playing is no longer the one verified.
    rig->set("li_ceil", -2.0f);
    const juce::File after = io.tmp.file("after the change.wav");
    ASSERT_TRUE(io.keys.replaceWithText("master\n" + after.getFullPathName()));
    rig->tick();
    EXPECT_EQ(io.lastKeyLine(), "key \"master\" ignored: no verified master of the chain playing");
    EXPECT_FALSE(after.exists());
}

// A key's path is used only when it is whole and fit for the key: anything
// else is logged with why, opens nothing and writes nothing.
TEST(HostLog, KeysNamingAPathRefuseWhatTheyCannotUse)
{
    lt::test::TempHome home;
    LogAndKeys io;
    auto proc = io.make([] { return std::make_unique<LumentraceProcessor>(); });
    const juce::File folder = io.tmp.file("a folder.wav");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File mix = lt::test::writeMix(io.tmp, "mix.wav", 8.0);
    const juce::String dir = io.tmp.dir.getFullPathName();
    struct Case
    {
        juce::String key, why, target; // target: a file that must not appear
    };
    const Case cases[] = {
        { "open", "no path on the key's second line", {} },
        { "open\nmix.wav", "the path is not absolute", {} },
        { "open\n~/mix.wav", "the path is not absolute", {} },
        { "open\n" + dir + "/missing.wav", "no such file", {} },
        { "open\n" + folder.getFullPathName(), "no such file", {} },
        { "open\n" + dir + "/mix\t.wav", "the path holds a control character", {} },
        { "master\nmaster.wav", "the path is not absolute", {} },
        { "master\n" + dir + "/master.aiff", "the file's name does not end in .wav", dir + "/master.aiff" },
        { "master\n" + dir + "/gone/master.wav", "no folder " + dir + "/gone", dir + "/gone/master.wav" },
        { "master\n" + folder.getFullPathName(), "a folder has that name", {} },
        { "master\n" + dir + "/master.wav", "no verified master of the chain playing", dir + "/master.wav" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key.toStdString());
        ASSERT_TRUE(io.keys.replaceWithText(c.key));
        proc->hostLog.tick(*proc);
        EXPECT_FALSE(io.keys.existsAsFile()) << "the key was not taken";
        EXPECT_EQ(io.lastKeyLine(), "key \"" + c.key.upToFirstOccurrenceOf("\n", false, false) + "\" ignored: " + c.why);
        EXPECT_EQ(proc->engine.jobState.load(), lt::Engine::jobIdle) << "a mix is being read";
        if (c.target.isNotEmpty())
        {
            EXPECT_FALSE(juce::File(c.target).exists());
        }
    }
    EXPECT_TRUE(mix.existsAsFile());
    EXPECT_TRUE(folder.isDirectory());
}
