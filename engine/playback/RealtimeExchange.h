#pragma once
// Handing immutable objects from the message thread to one audio thread.
//
// RealtimeExchange<T>: the message thread publishes an object (the exchange
// owns it); the audio thread acquires the newest one and holds it until it
// releases it or acquires again; the message thread frees replaced objects
// once the audio thread no longer holds them (collect). The audio thread
// never allocates, frees, locks or waits: acquire is two loads and a store.
// One reader at a time (one audio thread, or the worker rendering its track).
//
// SeqValue<T>: a small trivially copyable value (a range, a request) written
// by one thread at a time and read whole by others, so a reader never pairs
// a new field with an old one. Writers are serialised by a spin flag and
// write into one of two buffers while readers read the other, so a read
// never waits for a writer (it retries a bounded number of times at most).
// Every word is an atomic, so the sanitizers see no race.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

namespace engine
{
template <typename T>
class RealtimeExchange
{
public:
    RealtimeExchange() = default;
    ~RealtimeExchange() { clear(); }
    RealtimeExchange (const RealtimeExchange&) = delete;
    RealtimeExchange& operator= (const RealtimeExchange&) = delete;

    // Message thread -----------------------------------------------------------
    /** Makes `object` the one the audio thread takes at its next acquire; the
        previous one is retired (freed by collect once the audio thread has let
        go of it). Returns the published object (null when `object` was). */
    T* publish (std::unique_ptr<T> object)
    {
        T* raw = object.get();
        published.store (raw, std::memory_order_seq_cst);
        if (latestOwner != nullptr)
            retired.push_back (std::move (latestOwner));
        latestOwner = std::move (object);
        collect();
        return raw;
    }

    /** The object published last (whether or not the audio thread took it). */
    T* latest() const noexcept { return latestOwner.get(); }

    /** Frees the retired objects the audio thread does not hold. */
    void collect()
    {
        const T* held = inUse.load (std::memory_order_seq_cst);
        for (size_t i = 0; i < retired.size();)
        {
            if (retired[i].get() != held)
            {
                retired[i] = std::move (retired.back());
                retired.pop_back();
            }
            else
                ++i;
        }
    }

    /** Objects still alive apart from the latest one (held by the audio thread). */
    const std::vector<std::unique_ptr<T>>& getRetired() const noexcept { return retired; }

    /** True when the audio thread holds the latest object and nothing waits to be freed. */
    bool settled() const noexcept
    {
        return retired.empty() && inUse.load (std::memory_order_seq_cst) == latestOwner.get();
    }

    /** Frees everything, the latest object too. Only while no audio thread can
        reach the exchange (playback detached, plugin deinitialised). */
    void clear()
    {
        published.store (nullptr);
        inUse.store (nullptr);
        retired.clear();
        latestOwner.reset();
    }

    /** Forgets the audio thread's hold (only while no audio thread can reach
        the exchange), so collect frees everything replaced. */
    void forgetHold() noexcept { inUse.store (nullptr); }

    // Audio thread -------------------------------------------------------------
    /** Takes the newest published object and holds it; null when none. */
    T* acquire() noexcept
    {
        T* p;
        do
        {
            p = published.load (std::memory_order_seq_cst);
            inUse.store (p, std::memory_order_seq_cst);
        } while (p != published.load (std::memory_order_seq_cst));
        return p;
    }

    /** True when the next acquire would take another object than `held`. */
    bool hasNewer (const T* held) const noexcept { return published.load (std::memory_order_acquire) != held; }

    /** Lets go of the held object. */
    void release() noexcept { inUse.store (nullptr, std::memory_order_seq_cst); }

private:
    std::atomic<T*> published { nullptr };
    std::atomic<T*> inUse { nullptr };
    std::unique_ptr<T> latestOwner;               // message thread
    std::vector<std::unique_ptr<T>> retired;      // message thread
};

//==============================================================================
template <typename T>
class SeqValue
{
    static_assert (std::is_trivially_copyable_v<T>, "SeqValue holds plain values");

public:
    explicit SeqValue (T initial = {}) noexcept
    {
        write (initial);
        std::uint64_t tmp[numWords] {};
        std::memcpy (tmp, &initial, sizeof (T));
        for (size_t i = 0; i < numWords; ++i)
            last[i].store (tmp[i], std::memory_order_relaxed);
    }

    /** Any thread; writers wait for each other (a few stores). */
    void write (const T& v) noexcept
    {
        beginWrite (v, numWords);
        endWrite();
    }

    /** Any thread, real-time safe: the last value written, whole, in a
        bounded number of steps. Values alternate between two buffers, so a
        writer stopped half-way (preempted) never holds a reader up: the
        buffer it is not writing holds the value before. Only when writers
        replace both buffers under one read, several times running, does the
        read give up and return the last value this object handed out. */
    T read() const noexcept
    {
        for (int attempt = 0; attempt < maxAttempts; ++attempt)
        {
            const auto s0 = sequence.load (std::memory_order_acquire);
            const size_t buffer = (size_t) ((s0 >> 1) & 1);
            std::uint64_t tmp[numWords];
            for (size_t i = 0; i < numWords; ++i)
                tmp[i] = words[buffer][i].load (std::memory_order_relaxed);
            std::atomic_thread_fence (std::memory_order_acquire);
            // That buffer is written again only from sequence 2 * (s0 / 2) + 3 on.
            if (sequence.load (std::memory_order_relaxed) < ((s0 >> 1) << 1) + 3)
            {
                for (size_t i = 0; i < numWords; ++i)
                    last[i].store (tmp[i], std::memory_order_relaxed);
                T v;
                std::memcpy (&v, tmp, sizeof (T));
                return v;
            }
        }
        std::uint64_t tmp[numWords];
        for (size_t i = 0; i < numWords; ++i)
            tmp[i] = last[i].load (std::memory_order_relaxed);
        T v;
        std::memcpy (&v, tmp, sizeof (T));
        return v;
    }

    /** Tests: a writer stopped after `wordsWritten` words of `v` (endWrite
        finishes it). */
    void beginWriteForTesting (const T& v, size_t wordsWritten) noexcept { beginWrite (v, wordsWritten); pausedValue = v; }
    void endWriteForTesting() noexcept
    {
        std::uint64_t tmp[numWords] {};
        std::memcpy (tmp, &pausedValue, sizeof (T));
        const size_t buffer = (size_t) ((sequence.load (std::memory_order_relaxed) >> 1) & 1) ^ 1;
        for (size_t i = 0; i < numWords; ++i)
            words[buffer][i].store (tmp[i], std::memory_order_relaxed);
        endWrite();
    }

    static constexpr int maxAttempts = 8;

private:
    static constexpr size_t numWords = (sizeof (T) + 7) / 8;

    void beginWrite (const T& v, size_t wordsToWrite) noexcept
    {
        while (writing.test_and_set (std::memory_order_acquire))
            std::this_thread::yield();
        const auto s = sequence.load (std::memory_order_relaxed);
        // odd: a write is under way, into the buffer the readers do not use
        sequence.store (s + 1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        std::uint64_t tmp[numWords] {};
        std::memcpy (tmp, &v, sizeof (T));
        const size_t buffer = (size_t) (((s >> 1) & 1) ^ 1);
        for (size_t i = 0; i < wordsToWrite && i < numWords; ++i)
            words[buffer][i].store (tmp[i], std::memory_order_relaxed);
    }

    void endWrite() noexcept
    {
        sequence.store (sequence.load (std::memory_order_relaxed) + 1, std::memory_order_release);
        writing.clear (std::memory_order_release);
    }

    std::atomic<std::uint64_t> words[2][numWords] {};
    mutable std::atomic<std::uint64_t> last[numWords] {}; // the last value handed out
    std::atomic<std::uint64_t> sequence { 0 };
    std::atomic_flag writing = ATOMIC_FLAG_INIT;
    T pausedValue {};
};

} // namespace engine
