#pragma once
// The one way the analysis, the solver and the preset fits run independent
// pieces of work side by side.

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace lt
{

// Runs task(0) .. task(count - 1) at the same time, one thread each (the
// first on the calling thread), and returns when all have finished. When no
// further thread can be started, the remaining tasks run on the calling
// thread instead, so the work is always done and no thread is left running.
template <typename Task>
void runConcurrently(int count, const Task& task)
{
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(std::max(count - 1, 0)));
    int started = 1;
    for (; started < count; ++started)
    {
        try
        {
            threads.emplace_back([&task, i = started] { task(i); });
        }
        catch (...)
        {
            break;
        }
    }
    for (int i = started; i < count; ++i)
        task(i);
    if (count > 0)
        task(0);
    for (auto& t : threads)
        t.join();
}

// Runs task(0) .. task(count - 1) on at most `workers` threads at once (the
// first on the calling thread), each taking the next task not yet taken, and
// returns when all have finished. What a task computes must not depend on
// which thread runs it or when.
template <typename Task>
void runOnWorkers(int workers, int count, const Task& task)
{
    if (workers >= count)
    {
        runConcurrently(count, task);
        return;
    }
    std::atomic<int> next { 0 };
    runConcurrently(std::max(workers, 1), [&](int) {
        for (int k = next.fetch_add(1, std::memory_order_relaxed); k < count;
             k = next.fetch_add(1, std::memory_order_relaxed))
            task(k);
    });
}

// As runConcurrently, or with threads 1 every task one after another on the
// calling thread, in order (the one-thread path results are compared with).
template <typename Task>
void runOnThreads(int threads, int count, const Task& task)
{
    if (threads == 1)
    {
        for (int i = 0; i < count; ++i)
            task(i);
        return;
    }
    runConcurrently(count, task);
}

} // namespace lt
