#pragma once
// Audio worker threads: the audio thread hands out one job of n items per
// stage (tracks) and takes part itself. A job offers a number of seats: only
// that many workers are woken and may join, so a cheap wave is not spread
// over threads that cost more to wake than they save (helpersWorthFor). A
// worker joins a job only while it is open; when the audio thread has run out
// of items it closes the job and waits only for the workers that joined,
// never for a worker the system has not woken yet: it spins briefly, then
// sleeps on a futex until the last of them leaves. Between jobs workers spin
// for an adaptive while (longer while jobs come back to back, as in an
// offline render; not at all once jobs stop coming or pass them by), then
// sleep on a futex. They ask for real-time scheduling where the system allows
// it.

#include "engine/model/Engine.h"

#include <climits>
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

    /** Runs fn(ctx, i) for i in 0..n-1 on the caller and at most maxHelpers
        workers; returns when all are done. Real-time safe: no locks, no
        allocation. Must not be called from two threads at once. */
    void parallelFor (int n, JobFn fn, void* ctx, int maxHelpers = INT_MAX) noexcept
    {
        beginJob (n, fn, ctx, maxHelpers);
        finishJob();
    }

    /** parallelFor in two halves: beginJob hands the items to the workers and
        returns at once, so the caller can do other work; finishJob has the
        caller take what is left and waits for the workers. Every beginJob is
        followed by one finishJob before the next beginJob. With no helpers
        the items all run in finishJob. */
    void beginJob (int n, JobFn fn, void* ctx, int maxHelpers = INT_MAX, juce::int64 itemNanos = 0) noexcept;
    void finishJob() noexcept;

    /** itemNanos, when given, is what an item costs on average: when the
        caller, done with its own items, keeps waiting for the workers longer
        than two items' worth, a worker was held up (a loaded machine takes
        the core away mid-item), and the pool offers one seat less per job
        from then on; after a run of jobs that ended on time it offers one
        more again, up to every worker. */
    int getSeatLimit() const noexcept { return seatLimit; }

    /** How many workers are worth waking for n items that cost about workNanos
        in all on one thread: each thread that takes part should get at least
        twice the measured hand-over time (a wake and a join) of work. 0 means
        run it on the calling thread. Real-time safe. */
    int helpersWorthFor (juce::int64 workNanos, int n) const noexcept;

    /** The measured time from opening a job to a worker joining it (moving
        average, nanoseconds). */
    juce::int64 getHandOverNanos() const noexcept { return handOverNanos.load (std::memory_order_relaxed); }

    /** Items run by workers (not the caller) since the pool was made (tests, benchmarks). */
    juce::uint64 getNumItemsRunByWorkers() const noexcept { return itemsByWorkers.load (std::memory_order_relaxed); }
    /** Jobs handed to workers, and futex waits of workers and of the caller (tests, benchmarks). */
    juce::uint64 getNumJobsHandedOver() const noexcept { return jobsHandedOver.load (std::memory_order_relaxed); }
    juce::uint64 getNumSleeps() const noexcept { return sleeps.load (std::memory_order_relaxed); }

    /** True when the system gave the workers real-time scheduling (after they started). */
    bool hasRealtimePriority() const noexcept { return realtimeWorkers.load() == (int) threads.size(); }

    /** For items of one offline job that wait for an earlier item (taken, so
        running on some thread): returns once `counter` has reached `target`.
        Spins a few microseconds, then yields the core, then naps in short
        sleeps, so a loaded machine is not spun on. Not for the real-time path. */
    static void waitUntilAtLeast (const std::atomic<int>& counter, int target) noexcept;

    /** A monotonic clock in nanoseconds (no lock, no system call on Linux). */
    static juce::int64 nowNanos() noexcept;

private:
    std::vector<std::thread> threads;
    // futex words: the job generation (workers wait on it) and the count of
    // closed jobs whose last worker has left (the caller waits on it)
    std::atomic<juce::uint32> generation { 0 }, leftClosedJobs { 0 };
    // the open job: generation (high 32 bits), open flag, workers inside (low bits)
    std::atomic<juce::uint64> job { 0 };
    static constexpr juce::uint64 openFlag = 1ull << 31, insideMask = openFlag - 1;
    std::atomic<int> seats { 0 };
    std::atomic<int> nextIndex { 0 };
    std::atomic<bool> quit { false };
    std::atomic<JobFn> jobFn { nullptr };
    std::atomic<void*> jobCtx { nullptr };
    std::atomic<int> jobSize { 0 };
    std::atomic<juce::int64> postedAt { 0 };
    std::atomic<juce::int64> handOverNanos { 20000 };
    std::atomic<juce::uint64> itemsByWorkers { 0 }, jobsHandedOver { 0 }, sleeps { 0 };
    std::atomic<int> realtimeWorkers { 0 };
    std::atomic<int> sleepers { 0 };        // workers in (or about to enter) the futex wait
    std::atomic<int> callerWaiting { 0 };   // the caller sleeps until the job's last worker leaves
    // the caller's own view of the job between beginJob and finishJob
    JobFn localFn = nullptr;
    void* localCtx = nullptr;
    int localSize = 0;
    bool handedOver = false;
    juce::int64 localItemNanos = 0;
    int seatLimit = INT_MAX, jobsOnTime = 0;

    // the longest a worker spins between jobs, and the caller's spin before it sleeps
    static constexpr juce::int64 maxSpinNanos = 30000, callerSpinNanos = 30000;

    void workerLoop();
    int drain() noexcept;
    void noteWait (juce::int64 waitedNanos) noexcept;
};
} // namespace engine
