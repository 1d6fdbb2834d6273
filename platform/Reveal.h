#pragma once
// Showing a file or a folder to the user in the desktop's file manager.

#include <juce_core/juce_core.h>

#include <functional>

namespace lt::platform
{

// Starts a program, given as a program name and its arguments (never a shell
// command line); true when it was started.
using Launcher = std::function<bool(const juce::StringArray& argv)>;

// The program and arguments that show this file or folder: a folder is
// opened itself, a file through the folder that holds it. On Linux this is
// xdg-open with the folder's full path as its one argument. Empty when the
// file or folder does not exist.
juce::StringArray revealCommand(const juce::File& fileOrFolder);

// Opens the folder (or the folder holding the file) in the file manager.
// False when nothing exists there or the program could not be started;
// without xdg-open nothing happens. Returns at once: the file manager runs
// on its own.
bool reveal(const juce::File& fileOrFolder);

// The launcher that runs programs for reveal(): it finds the program on the
// PATH and starts it detached, with no shell and its output discarded.
bool launchDetached(const juce::StringArray& argv);

// Replaces the launcher for the life of the object (tests record the calls
// instead of opening a file manager). Not thread-safe: set it up on the
// thread that reveals.
class ScopedLauncher
{
public:
    explicit ScopedLauncher(Launcher replacement);
    ~ScopedLauncher();
    ScopedLauncher(const ScopedLauncher&) = delete;
    ScopedLauncher& operator=(const ScopedLauncher&) = delete;

private:
    Launcher previous;
};

} // namespace lt::platform
