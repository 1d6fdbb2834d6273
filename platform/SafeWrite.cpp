/*
 * Replaces a file as a whole: the bytes go to a temporary file beside the target, which takes the
 * target's name only after everything was written, so a failed write leaves the old file as it
 * was. Outside Windows, the helpers report failure through errno, and writeFileSafely() keeps the
 * first error and turns it into a sentence for the user with reasonFor(). The text and XML forms
 * end in the same byte writer. A pair of atomics shared by the whole process lets ScopedWriteFault
 * make these steps fail on purpose.
 */
#include "platform/SafeWrite.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#if !JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lt::platform
{

namespace
{
// Test fault: bytes allowed before the disk "fails" (-1: no fault).
std::atomic<std::int64_t> faultAfter { -1 };
std::atomic<int> faultError { 0 };

// Permission and read-only errors name the folder, not the file, because the temporary file is
// created there and the rename changes that folder.
juce::String reasonFor(int error, const juce::File& target)
{
    switch (error)
    {
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return "Not enough space on the disk for " + target.getFileName() + ".";
        case EROFS: return "The disk holding " + target.getParentDirectory().getFullPathName() + " is read-only.";
        case EACCES:
        case EPERM: return "No permission to write in " + target.getParentDirectory().getFullPathName() + ".";
        case ENOENT:
        case ENOTDIR: return "The folder " + target.getParentDirectory().getFullPathName() + " does not exist.";
        case ENAMETOOLONG: return "The name is too long for a file name (at most 255 bytes).";
        case EISDIR:
            return "There is a folder named " + target.getFileName() + " in "
                   + target.getParentDirectory().getFullPathName() + " where the file would go.";
        default: break;
    }
    return "Could not write " + target.getFileName() + ": " + juce::String::fromUTF8(std::strerror(error)) + ".";
}

#if !JUCE_WINDOWS
// Makes a new, empty temporary file beside target; -1 with errno set on failure.
int makeTemporary(const juce::File& target, juce::File& temp)
{
    // With no bytes allowed, these three errors strike when the file is created, as they would on
    // a real read-only or forbidden folder. Other errors, such as ENOSPC, wait for the first
    // write.
    if (faultAfter.load() == 0)
    {
        const int e = faultError.load();
        if (e == EROFS || e == EACCES || e == EPERM)
        {
            errno = e;
            return -1;
        }
    }
    const auto folder = target.getParentDirectory();
    // The temporary name holds the target's name, cut where the whole would
    // not fit in a file name; a target whose own name is too long then fails
    // at the rename, with its reason.
    long limit = ::pathconf(folder.getFullPathName().toRawUTF8(), _PC_NAME_MAX);
    // pathconf gives -1 both on failure and when there is no fixed limit.
    if (limit <= 0)
        limit = 255;
    constexpr int kAround = 1 + 1 + 8 + 4; // ".", ".", eight hex digits, ".tmp"
    // With a limit of 255 the stem gets 255 - 14 = 241 bytes, so even a 250-byte target name gives
    // a temporary name that fits.
    const juce::String stem = cutToUtf8Bytes(target.getFileName(), static_cast<int>(limit) - kAround);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temp = folder.getChildFile("." + stem + "."
                                   + juce::String::toHexString(juce::Random::getSystemRandom().nextInt()).paddedLeft('0', 8)
                                   + ".tmp");
        // O_EXCL refuses a name that is already taken, links included, so no existing file is ever
        // opened here. Only that refusal leads to another random name; other errors end the search
        // at once.
        const int fd = ::open(temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Writes all bytes, through short writes and interruptions; false with errno set.
bool writeAll(int fd, const char* p, std::size_t size)
{
    std::size_t done = 0;
    while (done < size)
    {
        std::size_t chunk = size - done;
        const auto limit = faultAfter.load();
        if (limit >= 0)
        {
            if (static_cast<std::int64_t>(done) >= limit)
            {
                errno = faultError.load();
                return false;
            }
            // Stops a write exactly at the fault: with 25 bytes to write and a limit of 10, the
            // first chunk is 10 bytes, and the next pass finds done at the limit and fails.
            chunk = std::min(chunk, static_cast<std::size_t>(limit - static_cast<std::int64_t>(done)));
        }
        const auto n = ::write(fd, p + done, chunk);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        // The chunk is never empty here, so a write of nothing means no progress; without this the
        // loop could run for ever. It is reported as a full disk.
        if (n == 0)
        {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Flushes the folder entry of a rename to the disk (best effort: not every
// file system allows it).
void syncFolder(const juce::File& folder)
{
    const int fd = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync(fd);
        ::close(fd);
    }
}
#endif
} // namespace

juce::String cutToUtf8Bytes(const juce::String& text, int maxBytes)
{
    if (maxBytes <= 0)
        return {};
    if (text.getNumBytesAsUTF8() <= static_cast<size_t>(maxBytes))
        return text;
    // Counts whole characters, so none is split. For "aéé" (5 bytes) and a maximum of 4, "a" and
    // "é" make 3, the next "é" would make 5, and the result is "aé".
    int bytes = 0, chars = 0;
    for (auto c = text.getCharPointer(); !c.isEmpty(); ++chars)
    {
        const int b = static_cast<int>(juce::CharPointer_UTF8::getBytesRequiredFor(c.getAndAdvance()));
        if (bytes + b > maxBytes)
            break;
        bytes += b;
    }
    return text.substring(0, chars);
}

WriteOutcome writeFileSafely(const juce::File& target, const void* data, std::size_t size)
{
    WriteOutcome out;
    if (target.getFullPathName().isEmpty())
    {
        out.reason = "Could not write: no file name.";
        return out;
    }
    // A rename onto a folder would fail as well, but only after all the data had been written.
    if (target.isDirectory())
    {
        out.reason = reasonFor(EISDIR, target);
        return out;
    }
#if JUCE_WINDOWS
    juce::TemporaryFile temp(target, juce::TemporaryFile::useHiddenFile);
    if (!temp.getFile().replaceWithData(data, size) || temp.getFile().getSize() != static_cast<juce::int64>(size)
        || !temp.overwriteTargetFileWithTemporary())
        out.reason = "Could not write " + target.getFullPathName() + ".";
    else
        out.ok = true;
    return out;
#else
    juce::File temp;
    const int fd = makeTemporary(target, temp);
    if (fd < 0)
    {
        out.reason = reasonFor(errno, target);
        return out;
    }
    // Holds the first failure, because the later close and unlink may overwrite errno.
    int error = 0;
    if (!writeAll(fd, static_cast<const char*>(data), size))
        error = errno;
    else if (::fsync(fd) != 0)
        error = errno;
    else
    {
        struct stat info {};
        if (::fstat(fd, &info) != 0)
            error = errno;
        else if (info.st_size != static_cast<off_t>(size))
            error = ENOSPC;
    }
    // The descriptor is closed on every path. Some file systems report a failed write only here,
    // so a close error also prevents the rename.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // The rename swaps the name in one step: another process opening the target finds either the
    // old content or the complete new one.
    if (error == 0 && ::rename(temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        error = errno;
    if (error != 0)
    {
        ::unlink(temp.getFullPathName().toRawUTF8());
        out.reason = reasonFor(error, target);
        return out;
    }
    // The target already has its new content, so a failure to flush the folder does not change the
    // outcome.
    syncFolder(target.getParentDirectory());
    out.ok = true;
    return out;
#endif
}

// Returns an empty string on success, otherwise a sentence for the user. The walk upwards looks
// for a file in the way: for "/a/b/c" where "/a/b" is a file, the message names both paths. It
// ends at the root, which is its own parent.
juce::String makeFolder(const juce::File& folder)
{
    if (folder.isDirectory())
        return {};
    // A file where the folder or one of its parents should be.
    for (auto f = folder; f.getFullPathName().isNotEmpty() && f != f.getParentDirectory(); f = f.getParentDirectory())
        if (f.existsAsFile())
            return f == folder ? folder.getFullPathName() + " is a file, not a folder."
                               : f.getFullPathName() + " is a file, not a folder, so " + folder.getFullPathName()
                                     + " cannot be made.";
    const auto made = folder.createDirectory();
    if (made.wasOk() && folder.isDirectory())
        return {};
    const juce::String why = made.getErrorMessage().trim();
    return "Could not make the folder " + folder.getFullPathName() + (why.isNotEmpty() ? ": " + why : juce::String()) + ".";
}

WriteOutcome writeFileSafely(const juce::File& target, const juce::String& text)
{
    // The byte count leaves out the terminating NUL, so none lands in the file.
    return writeFileSafely(target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

WriteOutcome writeXmlSafely(const juce::File& target, const juce::XmlElement& xml)
{
    return writeFileSafely(target, xml.toString());
}

ScopedWriteFault::ScopedWriteFault(std::int64_t afterBytes, int errorNumber)
{
    // The error goes in first, since storing the limit is what arms the fault. A negative count
    // becomes 0, because a negative limit means no fault.
    faultError.store(errorNumber);
    faultAfter.store(std::max<std::int64_t>(0, afterBytes));
}

ScopedWriteFault::~ScopedWriteFault()
{
    faultAfter.store(-1);
}

} // namespace lt::platform
