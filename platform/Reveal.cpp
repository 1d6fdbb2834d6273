#include "platform/Reveal.h"

#include <mutex>
#include <string>
#include <vector>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace lt::platform
{

namespace
{
std::mutex launcherMutex;
Launcher currentLauncher; // empty: launchDetached

Launcher launcher()
{
    const std::lock_guard<std::mutex> lock(launcherMutex);
    return currentLauncher;
}
} // namespace

ScopedLauncher::ScopedLauncher(Launcher replacement)
{
    const std::lock_guard<std::mutex> lock(launcherMutex);
    previous = std::move(currentLauncher);
    currentLauncher = std::move(replacement);
}

ScopedLauncher::~ScopedLauncher()
{
    const std::lock_guard<std::mutex> lock(launcherMutex);
    currentLauncher = std::move(previous);
}

juce::StringArray revealCommand(const juce::File& fileOrFolder)
{
    if (fileOrFolder == juce::File() || !fileOrFolder.exists())
        return {};
#if JUCE_MAC
    return { "open", "-R", fileOrFolder.getFullPathName() };
#elif JUCE_WINDOWS
    return { "explorer", "/select," + fileOrFolder.getFullPathName() };
#else
    const auto folder = fileOrFolder.isDirectory() ? fileOrFolder : fileOrFolder.getParentDirectory();
    return { "xdg-open", folder.getFullPathName() };
#endif
}

bool reveal(const juce::File& fileOrFolder)
{
    const auto argv = revealCommand(fileOrFolder);
    if (argv.isEmpty())
        return false;
    if (const auto replaced = launcher())
        return replaced(argv);
    return launchDetached(argv);
}

#if JUCE_WINDOWS

bool launchDetached(const juce::StringArray& argv)
{
    juce::ChildProcess process;
    return !argv.isEmpty() && process.start(argv, 0);
}

#else

namespace
{
// The program's full path: a name with a slash as it is, otherwise the first
// executable file of that name in a folder of PATH. Empty when there is none.
std::string programPath(const juce::String& name)
{
    if (name.isEmpty())
        return {};
    if (name.containsChar('/'))
        return ::access(name.toRawUTF8(), X_OK) == 0 ? name.toStdString() : std::string();
    const char* path = std::getenv("PATH");
    juce::StringArray folders;
    folders.addTokens(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin", ":", "");
    for (const auto& folder : folders)
    {
        if (!juce::File::isAbsolutePath(folder))
            continue; // never a program from the working folder
        const auto candidate = juce::File(folder).getChildFile(name);
        if (candidate.existsAsFile() && ::access(candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate.getFullPathName().toStdString();
    }
    return {};
}

void writeErrno(int fd)
{
    const int e = errno;
    [[maybe_unused]] const auto written = ::write(fd, &e, sizeof e);
}
} // namespace

bool launchDetached(const juce::StringArray& argv)
{
    if (argv.isEmpty())
        return false;
    const std::string program = programPath(argv[0]);
    if (program.empty())
        return false;

    // Everything the child needs is prepared here: after fork it only calls
    // functions that are safe in a copy of a threaded process.
    std::vector<std::string> args;
    for (const auto& a : argv)
        args.push_back(a.toStdString());
    std::vector<char*> ptrs;
    for (auto& a : args)
        ptrs.push_back(a.data());
    ptrs.push_back(nullptr);
    const long openMax = ::sysconf(_SC_OPEN_MAX);
    const int lastFd = static_cast<int>(openMax > 0 && openMax < 65536 ? openMax : 65536);

    // The program reports a failed exec through this pipe; a successful exec
    // closes it unwritten.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;

    const pid_t middle = ::fork();
    if (middle < 0)
    {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (middle == 0)
    {
        // The middle process starts the program and leaves at once, so the
        // program is adopted by init and never lingers as our zombie.
        ::close(report[0]);
        const pid_t program_pid = ::fork();
        if (program_pid == 0)
        {
            ::setsid();
            const int nul = ::open("/dev/null", O_RDWR);
            if (nul >= 0)
            {
                ::dup2(nul, 0);
                ::dup2(nul, 1);
                ::dup2(nul, 2);
                if (nul > 2)
                    ::close(nul);
            }
            // None of the host's open files go to the program.
            for (int fd = 3; fd < lastFd; ++fd)
                if (fd != report[1])
                    ::close(fd);
            ::execv(program.c_str(), ptrs.data());
            writeErrno(report[1]);
            ::_exit(127);
        }
        if (program_pid < 0)
            writeErrno(report[1]);
        ::_exit(0);
    }

    ::close(report[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR)
    {
    }
    int err = 0;
    ssize_t n = 0;
    do
        n = ::read(report[0], &err, sizeof err);
    while (n < 0 && errno == EINTR);
    ::close(report[0]);
    return n == 0;
}

#endif

} // namespace lt::platform
