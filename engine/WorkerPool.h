#pragma once
// Audio worker threads: the audio thread hands out one job of n items per
// stage (tracks), takes part itself, and waits (spinning, no lock) until every
// worker has finished the job. Workers sleep on an atomic wait between jobs.

#include "Engine.h"

#include <thread>

namespace engine
{
class Engine::WorkerPool
{
public:
    using JobFn = void (*) (void* context, int index);

    /** numThreads counts the calling audio thread: 1 means no extra threads. */
    explicit WorkerPool (int numThreads);
    ~WorkerPool();

    int getNumThreads() const noexcept { return (int) threads.size() + 1; }

    /** Runs fn(ctx, i) for i in 0..n-1 on the workers and the caller; returns
        when all are done. Real-time safe: no locks, no allocation. Must not be
        called from two threads at once. */
    void parallelFor (int n, JobFn fn, void* ctx) noexcept;

private:
    std::vector<std::thread> threads;
    std::atomic<juce::uint32> generation { 0 };
    std::atomic<int> nextIndex { 0 }, finishedWorkers { 0 };
    std::atomic<bool> quit { false };
    std::atomic<JobFn> jobFn { nullptr };
    std::atomic<void*> jobCtx { nullptr };
    std::atomic<int> jobSize { 0 };

    void workerLoop();
    void drain() noexcept;
};
} // namespace engine
