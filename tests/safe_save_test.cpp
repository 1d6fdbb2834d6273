// Saves that fail part-way: a full disk, a nearly full disk, a read-only disk
// and short writes. Every file the product keeps (whole-master presets, user
// module presets, the recent-mixes list) must keep its old bytes and the save
// must say it failed. Run on a small tmpfs when this process may mount one;
// otherwise (and always, as a second pass) with the injected disk fault.

#include "platform/SafeWrite.h"
#include "presets/ModulePresets.h"
#include "state/Folders.h"
#include "support/StateKit.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace
{
using namespace lt::test;

// A tmpfs of a few hundred kB mounted for the life of the object (root only).
class SmallDisk
{
public:
    explicit SmallDisk(const juce::File& where) : point(where)
    {
        point.createDirectory();
        if (::geteuid() == 0
            && ::mount("tmpfs", point.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=512k,mode=0755") == 0)
            mounted = true;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(point.getFullPathName().toRawUTF8(), MNT_DETACH);
        point.deleteRecursively();
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isMounted() const { return mounted; }

    // Fills the disk with 4 KiB files until nothing more fits, then frees
    // `leave` bytes (whole 4 KiB pieces).
    void fill(std::int64_t leave)
    {
        std::vector<char> page(4096, 'f');
        for (int i = 0;; ++i)
        {
            const auto f = point.getChildFile("filler-" + juce::String(i));
            const int fd = ::open(f.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0)
                break;
            const auto n = ::write(fd, page.data(), page.size());
            ::close(fd);
            if (n != static_cast<ssize_t>(page.size()))
            {
                f.deleteFile();
                break;
            }
            fillers.add(f);
        }
        for (std::int64_t freed = 0; freed < leave && !fillers.isEmpty(); freed += 4096)
        {
            fillers.getLast().deleteFile();
            fillers.removeLast();
        }
    }

    std::int64_t freeBytes() const
    {
        struct statvfs s {};
        ::statvfs(point.getFullPathName().toRawUTF8(), &s);
        return static_cast<std::int64_t>(s.f_bavail) * static_cast<std::int64_t>(s.f_frsize);
    }

    const juce::File& root() const { return point; }

    bool makeWritable()
    {
        for (const auto& f : fillers)
            f.deleteFile();
        fillers.clear();
        return !mounted
               || ::mount("tmpfs", point.getFullPathName().toRawUTF8(), "tmpfs", MS_REMOUNT, nullptr) == 0;
    }

    bool makeReadOnly()
    {
        return ::mount("tmpfs", point.getFullPathName().toRawUTF8(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    juce::File point;
    bool mounted = false;
    juce::Array<juce::File> fillers;
};

// One kind of file the product writes: where it lives, how to write a first
// version and how to try a second, different one.
struct Kind
{
    const char* name;
    std::function<juce::File()> file;
    // Writes version n; the result when the writer reports one (the recent
    // list reports none, so its check is the file alone).
    std::function<bool(int n, juce::String& why)> save;
};

std::vector<Kind> kinds(LumentraceProcessor& p, const juce::File& mixes)
{
    return {
        { "whole-master preset",
          [] { return lt::Assistant::presetFolder().getChildFile("Keep.lumentrace"); },
          [&p](int n, juce::String& why) {
              setParam(p, "tgt_lufs", -14.0f + static_cast<float>(n));
              return p.assistant.savePreset("Keep", &why);
          } },
        { "module preset",
          [] { return lt::userPresetFolder(1).getChildFile("Keep.xml"); },
          [](int n, juce::String& why) {
              lt::AllP v;
              v.eq.bg[0] = static_cast<float>(n);
              return lt::saveUserPreset(v, 1, "Keep", &why);
          } },
        { "recent-mixes list",
          [] { return lt::Assistant::settingsFolder().getChildFile("recent-mixes.txt"); },
          [mixes](int n, juce::String& why) {
              const auto mix = mixes.getChildFile("mix " + juce::String(n) + ".wav");
              mix.replaceWithText("x");
              const auto list = lt::Assistant::settingsFolder().getChildFile("recent-mixes.txt");
              const auto before = list.loadFileAsString();
              lt::Assistant::addRecentMix(mix);
              why = "(no reason given by this call)";
              return list.loadFileAsString() != before;
          } },
    };
}

// Every file in the folder other than the one kept (a temporary file left behind).
juce::StringArray strays(const juce::File& kept)
{
    juce::StringArray out;
    for (const auto& f : kept.getParentDirectory().findChildFiles(juce::File::findFiles, false, "*"))
        if (f != kept)
            out.add(f.getFileName());
    return out;
}

enum class Fault
{
    full,
    nearlyFull,
    readOnly
};

const char* faultName(Fault f)
{
    return f == Fault::full ? "full" : f == Fault::nearlyFull ? "nearly full" : "read-only";
}
} // namespace

// The writer itself: a new file, a replaced file, and a short write that
// leaves the old one as it was, with a reason.
TEST(SafeSave, WriterReplacesWholeFilesOnly)
{
    TempHome home;
    const auto target = home.folder().getChildFile("file.txt");
    EXPECT_TRUE(lt::platform::writeFileSafely(target, juce::String("old text")).ok);
    EXPECT_EQ(target.loadFileAsString(), "old text");
    for (const std::int64_t after : { 0, 1, 3, 20 })
    {
        lt::platform::ScopedWriteFault fault(after, ENOSPC);
        const auto r = lt::platform::writeFileSafely(target, juce::String("a new and longer text"));
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.reason.contains("space")) << r.reason;
    }
    {
        lt::platform::ScopedWriteFault fault(0, EROFS);
        const auto r = lt::platform::writeFileSafely(target, juce::String("a new and longer text"));
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.reason.contains("read-only")) << r.reason;
    }
    EXPECT_EQ(target.loadFileAsString(), "old text");
    EXPECT_EQ(strays(target), juce::StringArray());
    EXPECT_TRUE(lt::platform::writeFileSafely(target, juce::String("a new and longer text")).ok);
    EXPECT_EQ(target.loadFileAsString(), "a new and longer text");
    // A folder in the target's place is never replaced.
    const auto folder = home.folder().getChildFile("folder.txt");
    folder.createDirectory();
    EXPECT_FALSE(lt::platform::writeFileSafely(folder, juce::String("x")).ok);
    EXPECT_TRUE(folder.isDirectory());
}

// Full, nearly full and read-only disks, for each file the product writes:
// the save reports failure (with a reason where the call gives one), the
// old bytes stay, no temporary file stays, and once the disk is writable
// again the same save works. On a mounted tmpfs when this process may mount
// one, and always with the injected fault.
TEST(SafeSave, FailingDisksKeepTheOldFile)
{
    TempHome home;
    auto p = makeProcessor();
    fillFullState(*p); // a whole-master preset of about 12 kB
    const auto mixes = home.folder().getChildFile("mixes");
    mixes.createDirectory();

    int mountedCases = 0;
    for (const bool useMount : { true, false })
    {
        for (const auto fault : { Fault::full, Fault::nearlyFull, Fault::readOnly })
        {
            const auto all = kinds(*p, mixes);
            for (const auto& kind : all)
            {
                SmallDisk disk(home.folder().getChildFile("disk-" + juce::Uuid().toString()));
                if (useMount && !disk.isMounted())
                    continue;
                SCOPED_TRACE(juce::String(kind.name) + ", " + faultName(fault)
                             + (useMount ? ", small tmpfs" : ", injected fault"));
                TempHome::set("XDG_DATA_HOME", disk.root().getChildFile("data").getFullPathName());
                TempHome::set("XDG_CONFIG_HOME", disk.root().getChildFile("config").getFullPathName());

                juce::String why;
                ASSERT_TRUE(kind.save(1, why)) << why;
                const auto file = kind.file();
                juce::MemoryBlock old;
                ASSERT_TRUE(file.loadFileAsData(old));

                std::unique_ptr<lt::platform::ScopedWriteFault> injected;
                const auto size = static_cast<std::int64_t>(old.getSize());
                if (useMount)
                {
                    if (fault == Fault::readOnly)
                    {
                        ASSERT_TRUE(disk.makeReadOnly());
                    }
                    else if (fault == Fault::full)
                    {
                        disk.fill(0);
                    }
                    else
                    {
                        // Room for whole pages only: a file under one page cannot be
                        // left without room; the injected pass covers it.
                        if (size <= 4096)
                            continue;
                        disk.fill(((size - 1) / 4096) * 4096);
                        EXPECT_GT(disk.freeBytes(), 0);
                        EXPECT_LT(disk.freeBytes(), size);
                    }
                    ++mountedCases;
                }
                else
                {
                    injected = std::make_unique<lt::platform::ScopedWriteFault>(
                        fault == Fault::nearlyFull ? size / 2 : 0, fault == Fault::readOnly ? EROFS : ENOSPC);
                }

                juce::String whyNot;
                EXPECT_FALSE(kind.save(2, whyNot));
                EXPECT_FALSE(whyNot.isEmpty());
                juce::MemoryBlock after;
                file.loadFileAsData(after);
                EXPECT_TRUE(after == old) << "the old file changed: " << after.getSize() << " bytes, was "
                                          << old.getSize();
                EXPECT_EQ(strays(file), juce::StringArray());

                injected.reset();
                if (useMount)
                {
                    ASSERT_TRUE(disk.makeWritable());
                }
                EXPECT_TRUE(kind.save(2, whyNot)) << whyNot;
                juce::MemoryBlock saved;
                file.loadFileAsData(saved);
                EXPECT_FALSE(saved == old);
                EXPECT_EQ(strays(file), juce::StringArray());
            }
        }
    }
    std::printf("small-disk cases on a mounted tmpfs: %d%s\n", mountedCases,
                mountedCases == 0 ? " (no mount allowed here: injected faults only)" : "");
}

// The harness-visible figure of the issue: a whole-master preset saved over a
// larger one with a few bytes of room fails and the old preset still loads.
TEST(SafeSave, FailedPresetSaveStillLoadsTheOldPreset)
{
    TempHome home;
    TempHome::set("XDG_DATA_HOME", home.folder().getChildFile("data").getFullPathName());
    auto p = makeProcessor();
    fillFullState(*p);
    setParam(*p, "tgt_lufs", -13.0f);
    ASSERT_TRUE(p->assistant.savePreset("Keep"));
    const auto size = lt::Assistant::presetFolder().getChildFile("Keep.lumentrace").getSize();
    ASSERT_GT(size, 4096) << "a preset larger than the room left";
    setParam(*p, "tgt_lufs", -9.0f);
    juce::String why;
    {
        lt::platform::ScopedWriteFault fault(4096, ENOSPC);
        EXPECT_FALSE(p->assistant.savePreset("Keep", &why));
    }
    EXPECT_TRUE(why.contains("space")) << why;
    p->assistant.loadPreset("Keep");
    EXPECT_NEAR(p->apvts.getRawParameterValue("tgt_lufs")->load(), -13.0f, 1e-4f);
}
