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
// a new field with an old one. Writers are serialised by a spin flag; readers
// retry while a write is under way. Every word is an atomic, so the
// sanitizers see no race.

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
    explicit SeqValue (T initial = {}) noexcept { write (initial); }

    /** Any thread; writers wait for each other (a few stores). */
    void write (const T& v) noexcept
    {
        while (writing.test_and_set (std::memory_order_acquire))
            std::this_thread::yield();
        const auto s = sequence.load (std::memory_order_relaxed);
        sequence.store (s + 1, std::memory_order_relaxed);   // odd: a write is under way
        std::atomic_thread_fence (std::memory_order_release);
        std::uint64_t tmp[numWords] {};
        std::memcpy (tmp, &v, sizeof (T));
        for (size_t i = 0; i < numWords; ++i)
            words[i].store (tmp[i], std::memory_order_relaxed);
        sequence.store (s + 2, std::memory_order_release);
        writing.clear (std::memory_order_release);
    }

    /** Any thread, real-time safe: the last value written, whole. */
    T read() const noexcept
    {
        for (;;)
        {
            const auto s0 = sequence.load (std::memory_order_acquire);
            if ((s0 & 1) != 0)
                continue;
            std::uint64_t tmp[numWords];
            for (size_t i = 0; i < numWords; ++i)
                tmp[i] = words[i].load (std::memory_order_relaxed);
            std::atomic_thread_fence (std::memory_order_acquire);
            if (sequence.load (std::memory_order_relaxed) == s0)
            {
                T v;
                std::memcpy (&v, tmp, sizeof (T));
                return v;
            }
        }
    }

private:
    static constexpr size_t numWords = (sizeof (T) + 7) / 8;
    std::atomic<std::uint64_t> words[numWords] {};
    std::atomic<std::uint64_t> sequence { 0 };
    std::atomic_flag writing = ATOMIC_FLAG_INIT;
};

} // namespace engine
