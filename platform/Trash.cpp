#include "platform/Trash.h"
#include "platform/Folders.h"

#include <string>

#if ! JUCE_MAC && ! JUCE_WINDOWS
 #include <cerrno>
 #include <cstdio>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace lt::platform
{

namespace
{
// Percent-encodes a path's UTF-8 bytes, keeping the unreserved characters and "/".
juce::String percentEncodedPath(const juce::String& path)
{
    static const char* hex = "0123456789ABCDEF";
    juce::String out;
    for (const char* s = path.toRawUTF8(); *s != 0; ++s)
    {
        const auto c = static_cast<unsigned char>(*s);
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
                          || c == '_' || c == '.' || c == '~' || c == '/';
        if (keep)
            out << static_cast<char>(c);
        else
            out << '%' << hex[c >> 4] << hex[c & 15];
    }
    return out;
}
} // namespace

juce::String trashInfoText(const juce::File& original, const juce::Time& deletedAt)
{
    return "[Trash Info]\nPath=" + percentEncodedPath(original.getFullPathName()) + "\nDeletionDate="
           + deletedAt.formatted("%Y-%m-%dT%H:%M:%S") + "\n";
}

#if JUCE_MAC || JUCE_WINDOWS

juce::File trashFolder()
{
    return juce::File::getSpecialLocation(juce::File::trashDirectory);
}

bool moveToTrash(const juce::File& file)
{
    return file.existsAsFile() && file.moveToTrash();
}

#else

juce::File trashFolder()
{
    return dataHome().getChildFile("Trash");
}

namespace
{
// Makes a folder with mode 0700 when it is missing; true when it is a folder afterwards.
bool ensurePrivateFolder(const juce::File& folder)
{
    if (folder.isDirectory())
        return true;
    if (!ensurePrivateFolder(folder.getParentDirectory()))
        return false;
    if (::mkdir(folder.getFullPathName().toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return false;
    return folder.isDirectory();
}

// Writes all of text to a file descriptor.
bool writeAll(int fd, const juce::String& text)
{
    const char* p = text.toRawUTF8();
    size_t left = text.getNumBytesAsUTF8();
    while (left > 0)
    {
        const auto n = ::write(fd, p, left);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}
} // namespace

bool moveToTrash(const juce::File& file)
{
    if (!file.existsAsFile())
        return false;
    const auto trash = trashFolder();
    const auto files = trash.getChildFile("files");
    const auto info = trash.getChildFile("info");
    if (!ensurePrivateFolder(files) || !ensurePrivateFolder(info))
        return false;

    const auto text = trashInfoText(file, juce::Time::getCurrentTime());
    // The name's parts are cut from the path's bytes: the framework's text
    // functions misread a name that is not valid UTF-8, and the name in the
    // Trash must be the file's own.
    const std::string path = file.getFullPathName().toStdString();
    const std::string whole = path.substr(path.rfind('/') + 1);
    const auto dot = whole.rfind('.');
    const bool hasExt = dot != std::string::npos && dot > 0;
    const std::string stem = hasExt ? whole.substr(0, dot) : whole, ext = hasExt ? whole.substr(dot) : std::string();
    const auto text8 = [](const std::string& bytes) { return juce::String(juce::CharPointer_UTF8(bytes.c_str())); };

    for (int n = 1; n < 10000; ++n)
    {
        const auto name = text8(n == 1 ? whole : stem + " (" + std::to_string(n) + ")" + ext);
        // Names such as "~x.lumentrace" stay names in these folders.
        const auto target = fileIn(files, name);
        const auto infoFile = fileIn(info, name + ".trashinfo");
        if (target == juce::File() || infoFile == juce::File())
            return false;
        if (target.exists())
            continue;
        // The info file is made first and exclusively: it reserves the name.
        const int fd = ::open(infoFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const bool written = writeAll(fd, text);
        const bool closed = ::close(fd) == 0;
        if (!written || !closed)
        {
            infoFile.deleteFile();
            return false;
        }
        if (::rename(file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
            return true;
        // On another file system: copy it in, then remove the original.
        if (errno == EXDEV && file.copyFileTo(target))
        {
            if (file.deleteFile())
                return true;
            target.deleteFile();
        }
        infoFile.deleteFile();
        return false;
    }
    return false;
}

#endif

} // namespace lt::platform
