// Revealing a file or folder: the command built for it, that the command is
// never given to a shell, and that the started program leaves no zombie.

#include "platform/Reveal.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{

// A fresh temporary folder, removed afterwards.
struct TempFolder
{
    juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("lt-reveal-" + juce::Uuid().toString());
    TempFolder() { root.createDirectory(); }
    ~TempFolder() { root.deleteRecursively(); }
};

// Names a shell would act on: a command substitution, back-quotes, quotes and
// a semicolon, none of which may ever run.
const char* const kHostileNames[] = {
    "Presets $(touch pwned)",
    "a `touch pwned` b",
    "say \"hi\"; touch pwned",
    "it's here",
    "plain",
};

// Sets PATH until the object goes.
struct ScopedPath
{
    std::string old;
    bool had = false;
    explicit ScopedPath(const juce::String& value)
    {
        if (const char* v = std::getenv("PATH"))
        {
            had = true;
            old = v;
        }
        ::setenv("PATH", value.toRawUTF8(), 1);
    }
    ~ScopedPath()
    {
        if (had)
            ::setenv("PATH", old.c_str(), 1);
        else
            ::unsetenv("PATH");
    }
};

TEST(Reveal, OpensTheFolderOrTheFolderHoldingAFileAsOneArgument)
{
    TempFolder t;
    for (const char* name : kHostileNames)
    {
        SCOPED_TRACE(name);
        const auto folder = t.root.getChildFile(name);
        ASSERT_TRUE(folder.createDirectory());
        const auto file = folder.getChildFile("My \"set\" $(id).lumentrace");
        ASSERT_TRUE(file.replaceWithText("x"));

        std::vector<juce::StringArray> calls;
        const lt::platform::ScopedLauncher fake([&](const juce::StringArray& argv) {
            calls.push_back(argv);
            return true;
        });
        EXPECT_TRUE(lt::platform::reveal(folder));
        EXPECT_TRUE(lt::platform::reveal(file));
        ASSERT_EQ(calls.size(), 2u);
        for (const auto& argv : calls)
        {
            ASSERT_EQ(argv.size(), 2);
            EXPECT_EQ(argv[0], "xdg-open");
            EXPECT_EQ(argv[1], folder.getFullPathName());
        }
    }
}

TEST(Reveal, NothingThatIsMissingIsRevealed)
{
    TempFolder t;
    int calls = 0;
    const lt::platform::ScopedLauncher fake([&](const juce::StringArray&) {
        ++calls;
        return true;
    });
    EXPECT_FALSE(lt::platform::reveal(t.root.getChildFile("gone")));
    EXPECT_FALSE(lt::platform::reveal(juce::File()));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(lt::platform::revealCommand(t.root.getChildFile("gone/deeper")).isEmpty());
}

TEST(Reveal, ALauncherThatFailsIsReported)
{
    TempFolder t;
    const lt::platform::ScopedLauncher fake([](const juce::StringArray&) { return false; });
    EXPECT_FALSE(lt::platform::reveal(t.root));
}

// The real launcher runs a stand-in xdg-open found on PATH. It records its
// arguments; a shell between us and it would have run the touch commands in
// the working folder, or split the name.
TEST(Reveal, TheRealLauncherPassesThePathUntouchedAndLeavesNoZombie)
{
    TempFolder t;
    const auto bin = t.root.getChildFile("bin");
    ASSERT_TRUE(bin.createDirectory());
    const auto record = t.root.getChildFile("record.txt");
    const auto script = bin.getChildFile("xdg-open");
    // Builtins only: the PATH below holds no other program.
    ASSERT_TRUE(script.replaceWithText("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" end > '"
                                       + record.getFullPathName() + "'\n",
                                       false, false, "\n"));
    ASSERT_TRUE(script.setExecutePermission(true));

    const auto work = t.root.getChildFile("work");
    ASSERT_TRUE(work.createDirectory());
    const auto previousWork = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE(work.setAsCurrentWorkingDirectory());

    for (const char* name : kHostileNames)
    {
        SCOPED_TRACE(name);
        record.deleteFile();
        const auto target = t.root.getChildFile(name);
        ASSERT_TRUE(target.createDirectory());
        {
            const ScopedPath path(bin.getFullPathName());
            ASSERT_TRUE(lt::platform::reveal(target));
        }
        // The program runs on its own; wait for its record (not a speed check).
        juce::StringArray lines;
        for (int i = 0; i < 1000; ++i)
        {
            lines.clear();
            lines.addLines(record.loadFileAsString());
            if (lines.contains("end"))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines[0], "1");
        EXPECT_EQ(lines[1], target.getFullPathName());
        EXPECT_FALSE(work.getChildFile("pwned").exists());
        EXPECT_FALSE(t.root.getChildFile("pwned").exists());
    }
    previousWork.setAsCurrentWorkingDirectory();

    // Every process we started has been reaped: no child is left to wait for.
    int status = 0;
    errno = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(Reveal, WithoutXdgOpenNothingStarts)
{
    TempFolder t;
    const auto empty = t.root.getChildFile("empty-bin");
    ASSERT_TRUE(empty.createDirectory());
    // A program of that name under a relative PATH entry is never taken from
    // the working folder.
    const auto relative = t.root.getChildFile("relative-bin");
    ASSERT_TRUE(relative.createDirectory());
    const auto marker = t.root.getChildFile("ran");
    const auto script = relative.getChildFile("xdg-open");
    ASSERT_TRUE(script.replaceWithText("#!/bin/sh\n: > '" + marker.getFullPathName() + "'\n", false, false, "\n"));
    ASSERT_TRUE(script.setExecutePermission(true));
    const auto previousWork = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE(t.root.setAsCurrentWorkingDirectory());
    {
        const ScopedPath path(empty.getFullPathName() + ":relative-bin");
        EXPECT_FALSE(lt::platform::reveal(t.root));
        EXPECT_FALSE(lt::platform::launchDetached({}));
    }
    previousWork.setAsCurrentWorkingDirectory();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(marker.exists());
}

} // namespace
