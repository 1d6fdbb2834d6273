#pragma once
// Counts heap allocations made by the calling thread, for tests that prove
// real-time code allocates nothing.

#include <cstddef>

namespace lt::test
{

// Allocations made by this thread since it started.
std::size_t allocationsOnThisThread() noexcept;

// Counts the allocations of this thread between construction and count().
class AllocationScope
{
public:
    AllocationScope() noexcept : start(allocationsOnThisThread()) {}
    std::size_t count() const noexcept { return allocationsOnThisThread() - start; }

private:
    std::size_t start;
};

} // namespace lt::test
