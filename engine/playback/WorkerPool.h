#pragma once
// Audio worker threads: the audio thread hands out one job of n items per
// stage (tracks) and takes part itself. A worker joins a job only while it is
// open; when the audio thread has run out of items it closes the job and waits
// (spinning, no lock) only for the workers that joined, never for a worker the
// system has not woken yet. Between jobs workers spin briefly, then sleep on
// an atomic wait (woken only when someone sleeps); they ask for real-time
// scheduling where the system allows it.

#include "engine/model/Engine.h"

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

    /** Items run by workers (not the caller) since the pool was made (tests, benchmarks). */
    juce::uint64 getNumItemsRunByWorkers() const noexcept { return itemsByWorkers.load (std::memory_order_relaxed); }

    /** True when the system gave the workers real-time scheduling (after they started). */
    bool hasRealtimePriority() const noexcept { return realtimeWorkers.load() == (int) threads.size(); }

private:
    std::vector<std::thread> threads;
    std::atomic<juce::uint32> generation { 0 };
    // the open job: generation (high 32 bits), open flag, workers inside (low bits)
    std::atomic<juce::uint64> job { 0 };
    static constexpr juce::uint64 openFlag = 1ull << 31, insideMask = openFlag - 1;
    std::atomic<int> nextIndex { 0 };
    std::atomic<bool> quit { false };
    std::atomic<JobFn> jobFn { nullptr };
    std::atomic<void*> jobCtx { nullptr };
    std::atomic<int> jobSize { 0 };
    std::atomic<juce::uint64> itemsByWorkers { 0 };
    std::atomic<int> realtimeWorkers { 0 };
    std::atomic<int> sleepers { 0 };        // workers in (or about to enter) the futex wait
    static constexpr int spinsBeforeSleep = 4000;   // about 50 to 150 microseconds

    void workerLoop();
    int drain() noexcept;
};
} // namespace engine
