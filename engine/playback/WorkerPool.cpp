#include "WorkerPool.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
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

static_assert (sizeof (std::atomic<juce::uint32>) == sizeof (juce::uint32) && std::atomic<juce::uint32>::is_always_lock_free,
               "futex words must be plain 32-bit atomics");

// Sleeps while the word still holds `expected` (returns at once when it does
// not, or on a wake or a signal: callers check again).
inline void futexWait (std::atomic<juce::uint32>& word, juce::uint32 expected) noexcept
{
    syscall (SYS_futex, reinterpret_cast<juce::uint32*> (&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}
inline void futexWake (std::atomic<juce::uint32>& word, int count) noexcept
{
    syscall (SYS_futex, reinterpret_cast<juce::uint32*> (&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}
} // namespace

juce::int64 Engine::WorkerPool::nowNanos() noexcept
{
    timespec ts {};
    clock_gettime (CLOCK_MONOTONIC, &ts);
    return (juce::int64) ts.tv_sec * 1000000000 + ts.tv_nsec;
}

void Engine::WorkerPool::waitUntilAtLeast (const std::atomic<int>& counter, int target) noexcept
{
    if (counter.load (std::memory_order_acquire) >= target)
        return;
    constexpr juce::int64 spinFor = 5000, yieldFor = 300000, nap = 20000;
    const auto start = nowNanos();
    for (int k = 1; counter.load (std::memory_order_acquire) < target; ++k)
    {
        if ((k & 15) != 0)
        {
            cpuPause();
            continue;
        }
        const auto waited = nowNanos() - start;
        if (waited < spinFor)
            continue;
        if (waited < yieldFor)
            sched_yield();
        else
        {
            const timespec ts { 0, nap };
            nanosleep (&ts, nullptr);
        }
    }
}

Engine::WorkerPool::WorkerPool (int numThreads)
{
    for (int i = 1; i < numThreads; ++i)
        threads.emplace_back ([this] { workerLoop(); });
    seatLimit = juce::jmax (1, (int) threads.size());
}

Engine::WorkerPool::~WorkerPool()
{
    quit.store (true);
    generation.fetch_add (1);
    futexWake (generation, INT_MAX);
    for (auto& t : threads)
        t.join();
}

int Engine::WorkerPool::helpersWorthFor (juce::int64 workNanos, int n) const noexcept
{
    const int most = juce::jmin ((int) threads.size(), n - 1);
    if (most <= 0 || workNanos <= 0)
        return 0;
    // every thread taking part should get at least twice the hand-over time
    // of work (and never less than a few microseconds)
    const juce::int64 share = juce::jmax ((juce::int64) 4000, 2 * handOverNanos.load (std::memory_order_relaxed));
    const juce::int64 participants = workNanos / share;
    return (int) juce::jlimit ((juce::int64) 0, (juce::int64) most, participants - 1);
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
    // How long to spin after a job: the gap before the last job this worker
    // took part in, when it was short (jobs back to back, as in an offline
    // render); nothing when jobs come far apart (live playback at a block
    // per few milliseconds) or pass this worker by (a loaded machine, or
    // waves too cheap to share), so an idle or loaded machine is not spun on.
    juce::int64 spinNanos = 0, lastLeft = 0;
    for (;;)
    {
        bool arrived = generation.load (std::memory_order_acquire) != seen;
        if (! arrived && spinNanos > 0)
        {
            const auto start = nowNanos();
            for (int k = 1; ! arrived; ++k)
            {
                cpuPause();
                arrived = generation.load (std::memory_order_acquire) != seen;
                if ((k & 31) == 0 && nowNanos() - start > spinNanos)
                    break;
            }
        }
        if (! arrived)
        {
            sleepers.fetch_add (1);
            while (generation.load() == seen)
            {
                sleeps.fetch_add (1, std::memory_order_relaxed);
                futexWait (generation, seen);
            }
            sleepers.fetch_sub (1);
        }
        const auto g = generation.load (std::memory_order_acquire);
        if (g == seen)
            continue;
        seen = g;
        if (quit.load())
            return;

        // join the job only while it is open, still the one we were woken
        // for, and has a seat left
        auto s = job.load (std::memory_order_acquire);
        bool joined = false;
        while ((s & openFlag) != 0 && (juce::uint32) (s >> 32) == g
               && (int) (s & insideMask) < seats.load (std::memory_order_acquire))
            if (job.compare_exchange_weak (s, s + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            {
                joined = true;
                break;
            }
        if (! joined)
        {
            spinNanos = 0;   // not needed: sleep until woken
            continue;
        }
        const auto joinedAt = nowNanos();
        const auto posted = postedAt.load (std::memory_order_acquire);
        if (lastLeft > 0)
        {
            const auto gap = posted - lastLeft;
            spinNanos = gap > 0 && gap < maxSpinNanos ? juce::jmin (maxSpinNanos, gap + gap / 2 + 2000) : 0;
        }
        else
            spinNanos = maxSpinNanos / 4;
        {
            // hand-over time: a moving average over the joins (a lost update
            // between two workers only drops one sample)
            const auto old = handOverNanos.load (std::memory_order_relaxed);
            const auto sample = juce::jlimit ((juce::int64) 0, (juce::int64) 10000000, joinedAt - posted);
            handOverNanos.store (old + (sample - old) / 8, std::memory_order_relaxed);
        }
        {
            const RealtimeWatchScope watching;
            const int ran = drain();
            if (ran > 0)
                itemsByWorkers.fetch_add ((juce::uint64) ran, std::memory_order_relaxed);
        }
        lastLeft = nowNanos();
        const auto before = job.fetch_sub (1, std::memory_order_acq_rel);
        if ((before & openFlag) == 0 && (before & insideMask) == 1)
        {
            // the last one out of a closed job: the caller may be asleep on it
            leftClosedJobs.fetch_add (1);
            if (callerWaiting.load() != 0)
                futexWake (leftClosedJobs, 1);
        }
    }
}

void Engine::WorkerPool::beginJob (int n, JobFn fn, void* ctx, int maxHelpers, juce::int64 itemNanos) noexcept
{
    const int helpers = juce::jmin (juce::jmin (maxHelpers, seatLimit), (int) threads.size(), n - 1);
    localItemNanos = itemNanos;
    localFn = fn;
    localCtx = ctx;
    localSize = n;
    handedOver = helpers > 0;
    if (! handedOver)
        return;
    // the previous job is closed and empty: no worker touches these now
    jobFn.store (fn, std::memory_order_release);
    jobCtx.store (ctx, std::memory_order_release);
    jobSize.store (n, std::memory_order_release);
    nextIndex.store (0, std::memory_order_release);
    seats.store (helpers, std::memory_order_release);
    postedAt.store (nowNanos(), std::memory_order_release);
    jobsHandedOver.fetch_add (1, std::memory_order_relaxed);
    const auto g = generation.load (std::memory_order_relaxed) + 1;
    job.store (((juce::uint64) g << 32) | openFlag, std::memory_order_release);
    generation.store (g);
    // wake as many sleepers as there are seats (spinning workers may take
    // some first; a woken worker that finds no seat goes back to sleep)
    if (const int asleep = sleepers.load(); asleep > 0)
        futexWake (generation, juce::jmin (asleep, helpers));
}

void Engine::WorkerPool::noteWait (juce::int64 waited) noexcept
{
    if (localItemNanos <= 0)
        return;
    if (waited > 2 * localItemNanos)
    {
        seatLimit = juce::jmax (1, seatLimit - 1);
        jobsOnTime = 0;
    }
    else if (++jobsOnTime >= 8)
    {
        seatLimit = juce::jmin ((int) threads.size(), seatLimit + 1);
        jobsOnTime = 0;
    }
}

void Engine::WorkerPool::finishJob() noexcept
{
    if (! handedOver)
    {
        for (int i = 0; i < localSize; ++i)
            localFn (localCtx, i);
        localSize = 0;
        return;
    }
    handedOver = false;
    drain();

    // close the job, then wait for the workers that joined it: spin a little
    // (they are usually on their last item), then sleep until the last leaves
    auto inside = [this] { return (job.load (std::memory_order_acquire) & insideMask) != 0; };
    if ((job.fetch_and (~openFlag, std::memory_order_acq_rel) & insideMask) == 0)
    {
        noteWait (0);
        return;
    }
    const auto start = nowNanos();
    struct WaitNote
    {
        WorkerPool& pool;
        juce::int64 start;
        ~WaitNote() { pool.noteWait (nowNanos() - start); }
    } note { *this, start };
    for (int k = 1; inside(); ++k)
    {
        cpuPause();
        if ((k & 31) == 0 && nowNanos() - start > callerSpinNanos)
            break;
    }
    if (! inside())
        return;
    callerWaiting.store (1);
    for (;;)
    {
        const auto left = leftClosedJobs.load();
        if (! inside())
            break;
        sleeps.fetch_add (1, std::memory_order_relaxed);
        futexWait (leftClosedJobs, left);
    }
    callerWaiting.store (0);
}
} // namespace engine
