#pragma once
// The recursive lock of the assistant's shared results. It behaves like
// juce::CriticalSection and also knows which thread holds it, so that code
// (and tests) can check that host parameters are never written while it is
// held: a host may take its own lock inside the parameter callback while
// another of its threads waits here in getStateInformation.
//
// Lock it with its scoped type:
//     const lt::ResultsLock::ScopedLockType lock(resultsLock);
// (juce::ScopedLock does not accept it, so no section can bypass the owner record.)

#include <juce_core/juce_core.h>

#include <atomic>

namespace lt
{

class ResultsLock
{
public:
    using ScopedLockType = juce::GenericScopedLock<ResultsLock>;
    using ScopedUnlockType = juce::GenericScopedUnlock<ResultsLock>;
    using ScopedTryLockType = juce::GenericScopedTryLock<ResultsLock>;

    ResultsLock() = default;

    void enter() const noexcept
    {
        lock.enter();
        took();
    }

    bool tryEnter() const noexcept
    {
        if (!lock.tryEnter())
            return false;
        took();
        return true;
    }

    void exit() const noexcept
    {
        // Only the holder changes the depth, and only while it holds the lock.
        if (--depth == 0)
            owner.store(nullptr, std::memory_order_release);
        lock.exit();
    }

    // True when the calling thread holds the lock (at any depth).
    bool isHeldByCurrentThread() const noexcept
    {
        return owner.load(std::memory_order_acquire) == juce::Thread::getCurrentThreadId();
    }

private:
    void took() const noexcept
    {
        if (depth++ == 0)
            owner.store(juce::Thread::getCurrentThreadId(), std::memory_order_release);
    }

    juce::CriticalSection lock;
    mutable int depth = 0;
    mutable std::atomic<juce::Thread::ThreadID> owner { nullptr };

    JUCE_DECLARE_NON_COPYABLE(ResultsLock)
};

} // namespace lt
