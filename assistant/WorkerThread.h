#pragma once
// The assistant's worker thread: a thread that runs one function (the
// worker's loop) until it is asked to exit. The loop asks threadShouldExit()
// of this object between its stages.

#include <juce_core/juce_core.h>

#include <functional>
#include <utility>

namespace lt
{

class WorkerThread : public juce::Thread
{
public:
    WorkerThread(const juce::String& name, std::function<void()> loop) : juce::Thread(name), body(std::move(loop)) {}
    ~WorkerThread() override { stopThread(30000); }

    void run() override
    {
        if (body)
            body();
    }

private:
    std::function<void()> body;

    JUCE_DECLARE_NON_COPYABLE(WorkerThread)
};

} // namespace lt
