#include "WorkerPool.h"

#include <pthread.h>
#include <sched.h>
#if defined(__x86_64__) || defined(__i386__)
 #include <immintrin.h>
#endif

#include <cstdio>

namespace engine
{
namespace
{
// Asks for FIFO scheduling a little below the usual audio device threads;
// says once per process when the system refuses (no rtprio limit, no
// capability): the workers then run at normal priority.
bool askForRealtimePriority() noexcept
{
    const int lo = sched_get_priority_min (SCHED_FIFO), hi = sched_get_priority_max (SCHED_FIFO);
    sched_param param {};
    param.sched_priority = juce::jlimit (lo, hi, 70);
    if (pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) == 0)
        return true;
    static std::atomic<bool> said { false };
    if (! said.exchange (true))
        std::fprintf (stderr, "audio workers: the system refused real-time priority; they run at normal priority\n");
    return false;
}
inline void cpuPause() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}
} // namespace

Engine::WorkerPool::WorkerPool (int numThreads)
{
    for (int i = 1; i < numThreads; ++i)
        threads.emplace_back ([this] { workerLoop(); });
}

Engine::WorkerPool::~WorkerPool()
{
    quit.store (true);
    generation.fetch_add (1);
    generation.notify_all();
    for (auto& t : threads)
        t.join();
}

int Engine::WorkerPool::drain() noexcept
{
    auto fn = jobFn.load (std::memory_order_acquire);
    auto* ctx = jobCtx.load (std::memory_order_acquire);
    const int n = jobSize.load (std::memory_order_acquire);
    int ran = 0;
    for (;;)
    {
        const int i = nextIndex.fetch_add (1, std::memory_order_acq_rel);
        if (i >= n)
            break;
        fn (ctx, i);
        ++ran;
    }
    return ran;
}

void Engine::WorkerPool::workerLoop()
{
    if (askForRealtimePriority())
        realtimeWorkers.fetch_add (1);

    // The generation the pool was made with: a worker that starts late must
    // still look at the first job, which may have been posted before it ran.
    juce::uint32 seen = 0;
    for (;;)
    {
        // Jobs come back to back (one per wave and block, and an offline
        // render's blocks follow each other at once): spin a little before
        // sleeping, so the next job finds the worker awake.
        for (int spin = 0; spin < spinsBeforeSleep && generation.load (std::memory_order_acquire) == seen; ++spin)
            cpuPause();
        if (generation.load (std::memory_order_acquire) == seen)
        {
            sleepers.fetch_add (1);
            generation.wait (seen);
            sleepers.fetch_sub (1);
        }
        const auto g = generation.load (std::memory_order_acquire);
        if (g == seen)
            continue;
        seen = g;
        if (quit.load())
            return;

        // join the job only while it is open and still the one we were woken for
        auto s = job.load (std::memory_order_acquire);
        bool joined = false;
        while ((s & openFlag) != 0 && (juce::uint32) (s >> 32) == g)
            if (job.compare_exchange_weak (s, s + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            {
                joined = true;
                break;
            }
        if (! joined)
            continue;
        {
            const RealtimeWatchScope watching;
            const int ran = drain();
            if (ran > 0)
                itemsByWorkers.fetch_add ((juce::uint64) ran, std::memory_order_relaxed);
        }
        job.fetch_sub (1, std::memory_order_acq_rel);
    }
}

void Engine::WorkerPool::parallelFor (int n, JobFn fn, void* ctx) noexcept
{
    if (threads.empty() || n <= 1)
    {
        for (int i = 0; i < n; ++i)
            fn (ctx, i);
        return;
    }
    // the previous job is closed and empty: no worker touches these now
    jobFn.store (fn, std::memory_order_release);
    jobCtx.store (ctx, std::memory_order_release);
    jobSize.store (n, std::memory_order_release);
    nextIndex.store (0, std::memory_order_release);
    const auto g = generation.load (std::memory_order_relaxed) + 1;
    job.store (((juce::uint64) g << 32) | openFlag, std::memory_order_release);
    generation.store (g);
    if (sleepers.load() > 0)
        generation.notify_all();

    drain();

    // close the job, then wait for the workers that joined it
    job.fetch_and (~openFlag, std::memory_order_acq_rel);
    while ((job.load (std::memory_order_acquire) & insideMask) != 0)
        std::this_thread::yield();
}
} // namespace engine
