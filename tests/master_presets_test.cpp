// Whole-master presets, the folders and the recent-mixes list, all in a
// temporary folder.

#include "state/Folders.h"
#include "support/StateKit.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using namespace lt::test;

float raw(LumentraceProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue(id)->load();
}

juce::File makeFile(const juce::File& dir, const char* name)
{
    auto f = dir.getChildFile(name);
    f.replaceWithText("x");
    return f;
}

// Sets an environment variable for one scope.
struct ScopedEnv
{
    ScopedEnv(const char* n, const char* value) : name(n)
    {
        if (const char* old = std::getenv(n))
        {
            had = true;
            before = old;
        }
        if (value != nullptr)
            ::setenv(n, value, 1);
        else
            ::unsetenv(n);
    }
    ~ScopedEnv()
    {
        if (had)
            ::setenv(name, before.toRawUTF8(), 1);
        else
            ::unsetenv(name);
    }
    const char* name;
    bool had = false;
    juce::String before;
};
} // namespace

TEST(MasterPresets, SavingCleansTheFileNameAndKeepsTheTypedName)
{
    TempPresetFolder temp;
    auto p = makeProcessor();
    EXPECT_EQ(lt::Assistant::presetFolder(), temp.folder);
    EXPECT_EQ(lt::Assistant::settingsFolder(), temp.folder.getChildFile("_settings"));

    const int gen = p->assistant.changeGen.load();
    setParam(*p, "sa_drive", 3.0f);
    EXPECT_TRUE(p->assistant.savePreset("  My: Master?  "));
    const auto file = temp.folder.getChildFile("My Master.lumentrace");
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_EQ(p->assistant.presetName, "My Master");
    EXPECT_EQ(p->assistant.changeGen.load(), gen + 1);

    const auto text = file.loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text.substring(0, 60);
    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "LUMENTRACE_PRESET");
    EXPECT_EQ(xml->getIntAttribute("version"), 3);
    EXPECT_EQ(xml->getStringAttribute("name"), "My: Master?");
    ASSERT_NE(xml->getChildByName("SNAP"), nullptr);
    EXPECT_EQ(xml->getChildByName("SNAP")->getChildByName("P")->getDoubleAttribute("sa_drive"), 3.0);

    // Nothing is left to name a file, or nothing was typed.
    for (const char* name : { "???", "", "   ", " /\\:*?\"<>| " })
    {
        EXPECT_FALSE(p->assistant.savePreset(name)) << name;
        EXPECT_EQ(p->assistant.presetName, "My Master");
    }
    EXPECT_EQ(temp.folder.findChildFiles(juce::File::findFiles, false).size(), 1);

    // The same cleaned name replaces the earlier file.
    setParam(*p, "sa_drive", 6.0f);
    EXPECT_TRUE(p->assistant.savePreset("My Master"));
    EXPECT_EQ(temp.folder.findChildFiles(juce::File::findFiles, false).size(), 1);
    EXPECT_EQ(juce::parseXML(file)->getChildByName("SNAP")->getChildByName("P")->getDoubleAttribute("sa_drive"), 6.0);
}

TEST(MasterPresets, LoadingAppliesTheSnapshotOnlyFromOurOwnFiles)
{
    TempPresetFolder temp;
    auto p = makeProcessor();
    setParam(*p, "sa_drive", 4.5f);
    ASSERT_TRUE(p->assistant.savePreset("Warm"));
    // The same file with its root in other letters.
    temp.folder.getChildFile("Lower.lumentrace")
        .replaceWithText(temp.folder.getChildFile("Warm.lumentrace")
                             .loadFileAsString()
                             .replace("LUMENTRACE_PRESET", "lumentrace_preset"));
    temp.folder.getChildFile("Other.lumentrace").replaceWithText("<?xml version=\"1.0\"?><OTHER><SNAP/></OTHER>");
    temp.folder.getChildFile("Empty.lumentrace").replaceWithText("");
    temp.folder.getChildFile("NoSnap.lumentrace").replaceWithText("<LUMENTRACE_PRESET version=\"3\"/>");

    setParam(*p, "sa_drive", 1.0f);
    p->assistant.storeSnap(1);
    const auto before = assistantText(*p);
    for (const char* name : { "Other", "Empty", "NoSnap", "Missing", "../Warm", "" })
    {
        p->assistant.loadPreset(name);
        EXPECT_EQ(raw(*p, "sa_drive"), 1.0f) << name;
        EXPECT_EQ(assistantText(*p), before) << name;
    }

    p->assistant.loadPreset("Lower");
    EXPECT_EQ(raw(*p, "sa_drive"), 4.5f);
    const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
    EXPECT_EQ(p->assistant.presetName, "Lower");
    EXPECT_EQ(p->engine.activeSnap.load(), -1) << "no snapshot is active after a preset";
    EXPECT_EQ(p->assistant.basis.name, "preset 'Lower'");
    EXPECT_FALSE(p->assistant.reqSolve.load()) << "nothing measured: the preset stays as stored";
    EXPECT_EQ(p->engine.jobState.load(), lt::Engine::jobIdle);
    EXPECT_FALSE(p->assistant.fitArmed);
}

TEST(MasterPresets, LoadingAfterAMeasuredMixFitsThePresetToIt)
{
    TempPresetFolder temp;
    auto p = makeProcessor();
    stopWorker(*p); // the request stays raised for the test to see
    setParam(*p, "sa_drive", 4.5f);
    setParam(*p, "mb_on", 0.0f);
    ASSERT_TRUE(p->assistant.savePreset("Warm"));
    setParam(*p, "sa_drive", 1.0f);
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        p->assistant.analysis = lt::Analysis {};
        p->assistant.analysis.valid = true;
        p->assistant.analysis.integrated = -12.0f;
        p->assistant.analysis.duration = 120.0f;
        p->assistant.analysisValid = true;
    }

    p->assistant.loadPreset("Warm");
    EXPECT_EQ(raw(*p, "sa_drive"), 4.5f) << "the preset is applied first";
    EXPECT_TRUE(p->assistant.reqSolve.load()) << "then solved for the measured mix";
    EXPECT_EQ(p->engine.jobState.load(), lt::Engine::jobSolving);
    const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
    EXPECT_TRUE(p->assistant.fitArmed);
    EXPECT_TRUE(p->assistant.fitSettings.fitted);
    EXPECT_EQ(p->assistant.fitSettings.basisName, "preset 'Warm'") << "the fit starts from the preset, by name";
    EXPECT_EQ(p->assistant.fitSettings.params.sa.drive, 4.5f);
    EXPECT_TRUE(p->assistant.solveSettings.fitted) << "the solve asked for is the fit";
    EXPECT_EQ(p->assistant.solveSettings.basisName, "preset 'Warm'");
}

TEST(MasterPresets, DefaultFoldersFollowTheXdgRules)
{
    ScopedEnv home("HOME", "/home/tester");
    {
        ScopedEnv data("XDG_DATA_HOME", "/data");
        ScopedEnv config("XDG_CONFIG_HOME", "/conf");
        EXPECT_EQ(lt::Assistant::presetFolder().getFullPathName(), "/data/Vantomere/Lumentrace/Presets");
        EXPECT_EQ(lt::Assistant::settingsFolder().getFullPathName(), "/conf/Vantomere/Lumentrace");
    }
    {
        ScopedEnv data("XDG_DATA_HOME", "relative/data");
        ScopedEnv config("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(lt::Assistant::presetFolder().getFullPathName(),
                  "/home/tester/.local/share/Vantomere/Lumentrace/Presets");
        EXPECT_EQ(lt::Assistant::settingsFolder().getFullPathName(), "/home/tester/.config/Vantomere/Lumentrace");
    }
}

TEST(RecentMixes, NewestFirstOnceEachAtMostTwelve)
{
    TempPresetFolder temp;
    const auto mixes = temp.folder.getChildFile("mixes");
    mixes.createDirectory();
    const auto recent = lt::Assistant::settingsFolder().getChildFile("recent-mixes.txt");

    juce::Array<juce::File> files;
    for (int i = 0; i < 13; ++i)
        files.add(makeFile(mixes, ("mix " + juce::String(i) + ".wav").toRawUTF8()));

    lt::Assistant::addRecentMix(files[0]);
    lt::Assistant::addRecentMix(files[1]);
    lt::Assistant::addRecentMix(files[0]);
    auto list = lt::Assistant::recentMixes();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0], files[0].getFullPathName());
    EXPECT_EQ(list[1], files[1].getFullPathName());

    for (int i = 1; i < 13; ++i)
        lt::Assistant::addRecentMix(files[i]);
    list = lt::Assistant::recentMixes();
    ASSERT_EQ(list.size(), 12);
    EXPECT_EQ(list[0], files[12].getFullPathName());
    EXPECT_FALSE(list.contains(files[0].getFullPathName())) << "the oldest is dropped";

    // A folder or a missing file is not added.
    lt::Assistant::addRecentMix(mixes);
    lt::Assistant::addRecentMix(mixes.getChildFile("missing.wav"));
    EXPECT_EQ(lt::Assistant::recentMixes()[0], files[12].getFullPathName());

    // Clearing, then one mix: exactly that path (no byte-order mark, no line end).
    lt::Assistant::clearRecentMixes();
    EXPECT_FALSE(recent.exists());
    EXPECT_TRUE(lt::Assistant::recentMixes().isEmpty());
    lt::Assistant::addRecentMix(files[5]);
    juce::MemoryBlock bytes;
    ASSERT_TRUE(recent.loadFileAsData(bytes));
    EXPECT_EQ(bytes.toString(), files[5].getFullPathName());
    lt::Assistant::addRecentMix(files[6]);
    bytes.reset();
    ASSERT_TRUE(recent.loadFileAsData(bytes));
    EXPECT_EQ(bytes.toString(), files[6].getFullPathName() + "\r\n" + files[5].getFullPathName());
    // No temporary file is left beside it.
    EXPECT_EQ(recent.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories
                                                                 | juce::File::ignoreHiddenFiles),
              1);
    EXPECT_EQ(recent.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

TEST(RecentMixes, ReadingHidesWhatCannotBeOpened)
{
    TempPresetFolder temp;
    const auto mixes = temp.folder.getChildFile("mixes");
    mixes.createDirectory();
    const auto a = makeFile(mixes, "a.wav").getFullPathName();
    const auto b = makeFile(mixes, "b.wav").getFullPathName();
    const auto gone = mixes.getChildFile("gone.wav").getFullPathName();
    const auto folder = lt::Assistant::settingsFolder();
    folder.createDirectory();
    const auto recent = folder.getChildFile("recent-mixes.txt");

    const juce::String lines[] = { a, "   ", "relative/b.wav", gone, "  " + b + "  ", a, "", mixes.getFullPathName() };
    juce::StringArray joined(lines, 8);
    for (const char* eol : { "\r\n", "\n", "\r" })
    {
        recent.replaceWithText(joined.joinIntoString(eol), false, false, nullptr);
        const auto list = lt::Assistant::recentMixes();
        ASSERT_EQ(list.size(), 2) << juce::String(eol).length();
        EXPECT_EQ(list[0], a);
        EXPECT_EQ(list[1], b);
    }

    // The next update keeps the hidden lines unless they fall beyond the twelfth place.
    recent.replaceWithText(joined.joinIntoString("\n"), false, false, nullptr);
    lt::Assistant::addRecentMix(juce::File(b));
    const auto stored = juce::StringArray::fromLines(recent.loadFileAsString());
    EXPECT_EQ(stored[0], b);
    EXPECT_TRUE(stored.contains(gone));
    EXPECT_FALSE(stored.contains("   ")) << "blank lines are dropped";
}
