#include "WorkerPool.h"

namespace engine
{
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

void Engine::WorkerPool::drain() noexcept
{
    auto fn = jobFn.load (std::memory_order_acquire);
    auto* ctx = jobCtx.load (std::memory_order_acquire);
    const int n = jobSize.load (std::memory_order_acquire);
    for (;;)
    {
        const int i = nextIndex.fetch_add (1, std::memory_order_acq_rel);
        if (i >= n)
            break;
        fn (ctx, i);
    }
}

void Engine::WorkerPool::workerLoop()
{
    // The generation the pool was made with: a worker that starts late must
    // still take the first job, which may have been posted before it ran.
    juce::uint32 seen = 0;
    for (;;)
    {
        generation.wait (seen);
        const auto g = generation.load (std::memory_order_acquire);
        if (g == seen)
            continue;
        seen = g;
        if (quit.load())
            return;
        {
            const RealtimeWatchScope watching;
            drain();
        }
        finishedWorkers.fetch_add (1, std::memory_order_acq_rel);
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
    // every worker finished the previous job before this point, so they are all parked
    jobFn.store (fn, std::memory_order_release);
    jobCtx.store (ctx, std::memory_order_release);
    jobSize.store (n, std::memory_order_release);
    nextIndex.store (0, std::memory_order_release);
    finishedWorkers.store (0, std::memory_order_release);
    generation.fetch_add (1, std::memory_order_acq_rel);
    generation.notify_all();

    drain();

    const int numWorkers = (int) threads.size();
    while (finishedWorkers.load (std::memory_order_acquire) < numWorkers)
        std::this_thread::yield();
}
} // namespace engine
