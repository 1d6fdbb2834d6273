#pragma once
// Counts, per thread, the calls real-time code must never make, so tests can
// prove the audio path makes none: heap calls (operator new and the malloc
// family: malloc, calloc, realloc, free, aligned_alloc, posix_memalign,
// memalign, valloc) and blocking lock and wait calls (pthread mutex and
// read-write locks, condition waits). The functions are interposed for the
// whole test binary, so calls from the framework and from shared libraries
// such as FFTW count too. Try-locks never block and are not counted.

#include <cstddef>
#include <string>

namespace lt::test
{

// Heap calls made by this thread since it started.
std::size_t allocationsOnThisThread() noexcept;
// Blocking lock and wait calls made by this thread since it started.
std::size_t locksOnThisThread() noexcept;

// The largest single malloc, calloc or realloc request of this thread since
// the last reset (0 in sanitizer builds).
std::size_t largestMallocOnThisThread() noexcept;
void resetLargestMalloc() noexcept;

// False in sanitizer builds, whose runtimes own the malloc family: there only
// operator new is counted.
bool countsMallocFamily() noexcept;

// Counts the heap calls and locks of this thread between construction and count().
class AllocationScope
{
public:
    AllocationScope() noexcept : start(allocationsOnThisThread()), lockStart(locksOnThisThread()) {}
    std::size_t count() const noexcept { return allocationsOnThisThread() - start; }
    std::size_t locks() const noexcept { return locksOnThisThread() - lockStart; }

private:
    std::size_t start;
    std::size_t lockStart;
};

// Makes deliberate heap calls (malloc, calloc, realloc, posix_memalign,
// operator new, a HeapBlock, a growing AudioBuffer, fftwf_malloc) and
// deliberate locks (std::mutex, CriticalSection, a timed WaitableEvent and
// condition-variable wait) on this thread, and names those the counters did
// not see; empty when they saw every one. Every test that relies on the
// counters calls this first.
std::string countersMissed();

} // namespace lt::test
