#include "support/AllocCounter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <fftw3.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define LT_SANITIZED 1
#endif
#endif
#ifndef LT_SANITIZED
#define LT_SANITIZED 0
#endif

namespace
{
// Initial-exec: reachable from inside malloc before anything else is set up.
__attribute__((tls_model("initial-exec"))) thread_local std::size_t allocations = 0;
__attribute__((tls_model("initial-exec"))) thread_local std::size_t locks = 0;
__attribute__((tls_model("initial-exec"))) thread_local std::size_t largest = 0;

inline void noteSize(std::size_t n) noexcept
{
    if (n > largest)
        largest = n;
}

void* allocate(std::size_t size)
{
    if (LT_SANITIZED)
        ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t align)
{
    if (LT_SANITIZED)
        ++allocations;
    const auto a = static_cast<std::size_t>(align);
    const std::size_t rounded = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, rounded == 0 ? a : rounded))
        return p;
    throw std::bad_alloc();
}

// The next definition of a function after this binary's own (the C library's).
template <typename F>
F real(std::atomic<void*>& slot, const char* name) noexcept
{
    void* p = slot.load(std::memory_order_acquire);
    if (p == nullptr)
    {
        p = dlsym(RTLD_NEXT, name);
        slot.store(p, std::memory_order_release);
    }
    return reinterpret_cast<F>(p);
}
} // namespace

namespace lt::test
{
std::size_t allocationsOnThisThread() noexcept { return allocations; }
std::size_t locksOnThisThread() noexcept { return locks; }
std::size_t largestMallocOnThisThread() noexcept { return largest; }
void resetLargestMalloc() noexcept { largest = 0; }
bool countsMallocFamily() noexcept { return !LT_SANITIZED; }

std::string countersMissed()
{
    std::string missed;
    auto heap = [&missed](const char* what, auto&& f)
    {
        const std::size_t before = allocationsOnThisThread();
        f();
        if (allocationsOnThisThread() == before)
            missed += std::string(missed.empty() ? "" : ", ") + what;
    };
    auto lock = [&missed](const char* what, auto&& f)
    {
        const std::size_t before = locksOnThisThread();
        f();
        if (locksOnThisThread() == before)
            missed += std::string(missed.empty() ? "" : ", ") + what;
    };
    // Volatile stores keep the compiler from dropping allocations it can see through.
    static void* volatile sink = nullptr;

    heap("operator new", [] { auto p = std::make_unique<int>(3); sink = p.get(); });
    heap("HeapBlock", [] { juce::HeapBlock<float> b(4096); sink = b.get(); });
    heap("a growing AudioBuffer", [] {
        juce::AudioBuffer<float> b(2, 16);
        b.setSize(2, 8192, true, false, false);
        sink = b.getWritePointer(0);
    });
    heap("fftwf_malloc", [] { void* p = fftwf_malloc(4096); sink = p; fftwf_free(p); });
    if (countsMallocFamily())
    {
        heap("malloc", [] { void* p = std::malloc(24); sink = p; std::free(p); });
        heap("calloc", [] { void* p = std::calloc(4, 8); sink = p; std::free(p); });
        heap("realloc", [] { void* p = std::realloc(nullptr, 40); sink = p; std::free(p); });
        heap("posix_memalign", [] { void* p = nullptr; if (posix_memalign(&p, 64, 256) == 0) { sink = p; std::free(p); } });
        // free alone: the allocation before it is not measured.
        void* q = std::malloc(8);
        sink = q;
        const std::size_t before = allocationsOnThisThread();
        std::free(q);
        sink = nullptr;
        if (allocationsOnThisThread() == before)
            missed += std::string(missed.empty() ? "" : ", ") + "free";
    }

    lock("std::mutex", [] { std::mutex m; m.lock(); m.unlock(); });
    lock("CriticalSection", [] { juce::CriticalSection c; const juce::ScopedLock l(c); });
    lock("WaitableEvent wait", [] { juce::WaitableEvent e; e.wait(1); });
    lock("condition variable wait", [] {
        std::mutex m;
        std::condition_variable cv;
        std::unique_lock<std::mutex> l(m);
        cv.wait_for(l, std::chrono::microseconds(100));
    });
    return missed;
}
} // namespace lt::test

//==============================================================================
// operator new and delete: through malloc, counted there (or here in
// sanitizer builds).
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (LT_SANITIZED)
        ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    if (LT_SANITIZED)
        ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

//==============================================================================
// The malloc family, counted and passed to the C library's own allocator.
#if !LT_SANITIZED
extern "C"
{
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n)
{
    ++allocations;
    noteSize(n);
    return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t n)
{
    ++allocations;
    noteSize(count * n);
    return __libc_calloc(count, n);
}
void* realloc(void* p, std::size_t n)
{
    ++allocations;
    noteSize(n);
    return __libc_realloc(p, n);
}
void free(void* p)
{
    if (p != nullptr)
        ++allocations;
    __libc_free(p);
}
void* memalign(std::size_t align, std::size_t n)
{
    ++allocations;
    return __libc_memalign(align, n);
}
void* aligned_alloc(std::size_t align, std::size_t n)
{
    ++allocations;
    return __libc_memalign(align, n);
}
void* valloc(std::size_t n)
{
    ++allocations;
    return __libc_memalign(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), n);
}
int posix_memalign(void** out, std::size_t align, std::size_t n)
{
    ++allocations;
    if (align < sizeof(void*) || (align & (align - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign(align, n);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}
} // extern "C"
#endif

//==============================================================================
// Blocking lock and wait calls, counted and passed on.
extern "C"
{
namespace
{
std::atomic<void*> realMutexLock { nullptr }, realMutexTimedLock { nullptr }, realMutexClockLock { nullptr },
    realCondWait { nullptr }, realCondTimedWait { nullptr }, realCondClockWait { nullptr }, realRdLock { nullptr },
    realWrLock { nullptr };
}

int pthread_mutex_lock(pthread_mutex_t* m)
{
    ++locks;
    return real<int (*)(pthread_mutex_t*)>(realMutexLock, "pthread_mutex_lock")(m);
}
int pthread_mutex_timedlock(pthread_mutex_t* m, const struct timespec* t)
{
    ++locks;
    return real<int (*)(pthread_mutex_t*, const struct timespec*)>(realMutexTimedLock, "pthread_mutex_timedlock")(m, t);
}
int pthread_mutex_clocklock(pthread_mutex_t* m, clockid_t c, const struct timespec* t)
{
    ++locks;
    return real<int (*)(pthread_mutex_t*, clockid_t, const struct timespec*)>(realMutexClockLock,
                                                                             "pthread_mutex_clocklock")(m, c, t);
}
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m)
{
    ++locks;
    return real<int (*)(pthread_cond_t*, pthread_mutex_t*)>(realCondWait, "pthread_cond_wait")(c, m);
}
int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
{
    ++locks;
    return real<int (*)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*)>(realCondTimedWait,
                                                                                  "pthread_cond_timedwait")(c, m, t);
}
int pthread_cond_clockwait(pthread_cond_t* c, pthread_mutex_t* m, clockid_t k, const struct timespec* t)
{
    ++locks;
    return real<int (*)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*)>(
        realCondClockWait, "pthread_cond_clockwait")(c, m, k, t);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l)
{
    ++locks;
    return real<int (*)(pthread_rwlock_t*)>(realRdLock, "pthread_rwlock_rdlock")(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l)
{
    ++locks;
    return real<int (*)(pthread_rwlock_t*)>(realWrLock, "pthread_rwlock_wrlock")(l);
}
} // extern "C"
