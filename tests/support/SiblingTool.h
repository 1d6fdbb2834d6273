#pragma once
// Runs one of the project's programs built beside the test binary and
// collects what it printed and how it ended.

#include <juce_core/juce_core.h>

namespace lt::test
{

struct ToolRun
{
    int status = -1; // -1 when the program could not be started
    juce::String output;
};

// prefix: words put before the program (for example "/usr/bin/env" and a variable).
inline ToolRun runSiblingTool(const juce::String& name, const juce::StringArray& args,
                              const juce::StringArray& prefix = {})
{
    const juce::File tool = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getSiblingFile(name);
    juce::StringArray command(prefix);
    command.add(tool.getFullPathName());
    command.addArray(args);
    juce::ChildProcess child;
    ToolRun r;
    if (!child.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return r;
    r.output = child.readAllProcessOutput();
    child.waitForProcessToFinish(300000);
    r.status = static_cast<int>(child.getExitCode());
    return r;
}

} // namespace lt::test
