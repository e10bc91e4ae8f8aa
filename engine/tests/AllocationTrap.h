#pragma once
// The allocation trap for real-time tests: global operator new/delete and
// malloc/free count calls made while the calling thread is armed, and so do
// blocking mutex and read-write lock calls (trappedLocks). The engine
// arms its audio threads through setRealtimeWatch (watch below). Include it
// in exactly one source file of a test program: it defines the global
// allocation functions. Sanitized builds keep their own allocator (the trap
// is left out and ENGINE_TEST_SANITIZED is defined).

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
 #define ENGINE_TEST_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
  #define ENGINE_TEST_SANITIZED 1
 #endif
#endif

#if ! defined(ENGINE_TEST_SANITIZED)
 #include <dlfcn.h>
 #include <execinfo.h>
 #include <pthread.h>
 #include <unistd.h>
#endif

namespace
{
thread_local bool trapArmed = false;
std::atomic<int> trappedAllocations { 0 };
std::atomic<int> trappedLocks { 0 };

std::atomic<int> watchedBlocks { 0 };
void watch (bool entering) noexcept
{
    trapArmed = entering;
    if (entering)
        watchedBlocks.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

#if ! defined(ENGINE_TEST_SANITIZED)
namespace
{
// The call stack of the first trapped allocation, for the failure message.
void* trapFrames[40];
std::atomic<int> trapFrameCount { 0 };
std::atomic<bool> trapRecording { false };
// backtrace loads its unwinder on first use, which allocates: do that now
const int trapUnwinderReady = [] { void* f[2]; return backtrace (f, 2); }();

void countTrapped() noexcept
{
    trappedAllocations.fetch_add (1);
    if (trapFrameCount.load() == 0 && ! trapRecording.exchange (true))
    {
        const bool armed = trapArmed;
        trapArmed = false;
        trapFrameCount.store (backtrace (trapFrames, 40));
        trapArmed = armed;
    }
}
} // namespace

/** Where the first trapped allocation came from (raw frames; resolve them with
    addr2line -f -C -e <test program>), then forgets it. */
inline std::string trappedAllocationSite()
{
    std::string s;
    const int n = trapFrameCount.exchange (0);
    if (n > 0)
    {
        char** names = backtrace_symbols (trapFrames, n);
        for (int i = 0; i < n; ++i)
            s += "\n  " + std::string (names != nullptr ? names[i] : "?");
        std::free (names);
    }
    trapRecording.store (false);
    return s;
}
#else
inline std::string trappedAllocationSite() { return {}; }
#endif

#if ! defined(ENGINE_TEST_SANITIZED)
// malloc and friends too (JUCE's heap blocks use them)
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);

void* operator new (std::size_t n)
{
    if (trapArmed)
        countTrapped();
    if (auto* p = __libc_malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t n) { return operator new (n); }
void* operator new (std::size_t n, const std::nothrow_t&) noexcept
{
    if (trapArmed)
        countTrapped();
    return __libc_malloc (n == 0 ? 1 : n);
}
void* operator new[] (std::size_t n, const std::nothrow_t& t) noexcept { return operator new (n, t); }
void operator delete (void* p) noexcept
{
    if (trapArmed && p != nullptr)
        countTrapped();
    __libc_free (p);
}
void operator delete[] (void* p) noexcept { operator delete (p); }
void operator delete (void* p, std::size_t) noexcept { operator delete (p); }
void operator delete[] (void* p, std::size_t) noexcept { operator delete (p); }

extern "C" void* malloc (size_t n)
{
    if (trapArmed) countTrapped();
    return __libc_malloc (n);
}
extern "C" void* calloc (size_t a, size_t b)
{
    if (trapArmed) countTrapped();
    return __libc_calloc (a, b);
}
extern "C" void* realloc (void* p, size_t n)
{
    if (trapArmed) countTrapped();
    return __libc_realloc (p, n);
}
extern "C" void free (void* p)
{
    if (trapArmed && p != nullptr) countTrapped();
    __libc_free (p);
}
#endif

#if ! defined(ENGINE_TEST_SANITIZED)
// Blocking locks: the program's own calls reach these first (the real ones
// are looked up once, before any test runs).
namespace
{
template <typename Fn>
Fn realLockFunction (const char* name) noexcept
{
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}
using MutexFn = int (*) (pthread_mutex_t*);
using RwFn = int (*) (pthread_rwlock_t*);
MutexFn realMutexLock = realLockFunction<MutexFn> ("pthread_mutex_lock");
RwFn realRdLock = realLockFunction<RwFn> ("pthread_rwlock_rdlock");
RwFn realWrLock = realLockFunction<RwFn> ("pthread_rwlock_wrlock");
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    if (trapArmed)
        trappedLocks.fetch_add (1);
    if (realMutexLock == nullptr)
        realMutexLock = realLockFunction<MutexFn> ("pthread_mutex_lock");
    return realMutexLock (m);
}
extern "C" int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    if (trapArmed)
        trappedLocks.fetch_add (1);
    if (realRdLock == nullptr)
        realRdLock = realLockFunction<RwFn> ("pthread_rwlock_rdlock");
    return realRdLock (l);
}
extern "C" int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    if (trapArmed)
        trappedLocks.fetch_add (1);
    if (realWrLock == nullptr)
        realWrLock = realLockFunction<RwFn> ("pthread_rwlock_wrlock");
    return realWrLock (l);
}
#endif
