#pragma once
// Background work for time-stretched wave clips, off the audio thread.
//
// Stretching in real time is expensive (Rubber Band's finer engine runs at a
// few times real time per stereo track), and a stretcher has to be primed
// before its first output lines up with the beats. So:
//  - every stretched clip is rendered once, in the background, at full
//    quality into a cache file (one per clip setting and tempo map, named by
//    a hash of them) that playback then reads as a plain file;
//  - until a clip's file is ready, playback stretches live with the short
//    window, from stretchers that a primer thread prepares for the places the
//    transport will start from (the clip's start, a seek, the loop start), so
//    the audio thread never primes one itself.
//
// The cache folder is kept within bounds (CacheLimits): after each render and
// when the service starts, files unused for longer than the age limit go, then
// the least recently used until the folder fits its size limit; a file that a
// live playback is using or waiting for is never removed.
//
// The audio thread only ever calls wakePrimer() (an atomic and a futex wake:
// no lock, no allocation).

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine
{
/** Where an edit's transport may start from next, shared by the edit and its
    stretched clip playbacks (seconds; a loop start below 0: none). */
struct StretchTargets
{
    std::atomic<double> position { 0.0 };
    std::atomic<double> loopStart { -1.0 };
};

/** Something the primer thread keeps ready (a live stretched clip playback). */
class PrimedPlayback
{
public:
    virtual ~PrimedPlayback() = default;
    /** Primer thread: prepare stretchers for the places playback may start from. */
    virtual void maintainStretchers() noexcept = 0;
};

/** Something waiting for a cache render (a clip playback). */
class StretchCacheReceiver
{
public:
    virtual ~StretchCacheReceiver() = default;
    /** Render thread: the cache file is written and complete. */
    virtual void stretchCacheReady (const juce::File&) = 0;
};

/** Counters read by tests and benchmarks (process-wide, relaxed). */
struct StretchStats
{
    std::atomic<juce::int64> primesOnAudioThread { 0 };   // primes made while playing live
    std::atomic<juce::int64> primesInBackground { 0 };    // primes made by the primer thread
    std::atomic<juce::int64> primesOffline { 0 };         // primes inside offline renders and cache renders
    std::atomic<juce::int64> missedStarts { 0 };          // live blocks that found no primed stretcher
    std::atomic<juce::int64> plainBlocks { 0 };           // of those, blocks that played the plain source
    std::atomic<juce::int64> cacheRendersWritten { 0 };
    std::atomic<juce::int64> cacheSwitches { 0 };         // live playbacks that moved onto their cache file
    static StretchStats& get() noexcept;
};

/** Bounds of the cache folder. */
struct StretchCacheLimits
{
    juce::int64 maxBytes = (juce::int64) 2 << 30;             // the folder's total size
    juce::RelativeTime maxAge = juce::RelativeTime::days (30); // since a file was last used
};

class StretchService
{
public:
    /** folder: where cache files live; an empty File keeps no cache (clips then
        always stretch live). */
    explicit StretchService (juce::File cacheFolder);
    ~StretchService();

    const juce::File& getCacheFolder() const noexcept { return folder; }
    bool isCaching() const noexcept { return folder != juce::File(); }
    /** The cache file for a key (a hash of everything the render depends on). */
    juce::File fileForKey (const juce::String& key) const;

    /** Queues a render for `key` unless one is queued or running; `receiver` is
        told when it is done. `render` writes the file it is given and returns
        false on failure. Renders nobody waits for any more are skipped. */
    void requestRender (const juce::String& key, std::function<bool (const juce::File&)> render,
                        std::weak_ptr<StretchCacheReceiver> receiver);
    /** The cache folder's bounds (applied from the next trim on). */
    void setCacheLimits (StretchCacheLimits);
    StretchCacheLimits getCacheLimits();
    /** Removes cache files past the limits, oldest use first, keeping every file
        a live playback uses or waits for; returns how many went. Runs on the
        render thread after each render and once at its start. */
    int trimCache();

    /** Message thread: a playback plays `key`'s file (read at compile): the
        file counts as used now and is kept while the playback lives. */
    void noteCacheUse (const juce::String& key, std::weak_ptr<StretchCacheReceiver> user);

    /** Holds queued renders back (true) or lets them run (tests, benchmarks). */
    void holdRenders (bool);
    /** Waits until no render is queued or running (tests, benchmarks). */
    bool waitForRenders (int timeoutMs);

    /** Message thread: the primer keeps this playback's stretchers ready. */
    void addPrimed (std::weak_ptr<PrimedPlayback>);
    /** Any thread, the audio thread included: the primer looks again. */
    void wakePrimer() noexcept;
    /** Not the audio thread: wakes the primer and waits (bounded) until it has
        gone over every playback once since this call. */
    bool primeNow (int timeoutMs = 250);
    /** primeNow when a playback was added since the last call (plan compiles). */
    void primeNewcomers (int timeoutMs = 250);
    /** True while any live playback is kept ready by the primer. */
    bool hasPrimed();

private:
    juce::File folder;

    // renders
    struct Job
    {
        juce::String key;
        std::function<bool (const juce::File&)> render;
        std::vector<std::weak_ptr<StretchCacheReceiver>> receivers;
    };
    std::mutex renderLock;
    std::condition_variable renderWake, renderIdle;
    std::deque<std::shared_ptr<Job>> queue;
    std::shared_ptr<Job> running;
    bool stopping = false, held = false;
    StretchCacheLimits limits;
    // keys asked for, with who asked: a key with a live receiver is in use
    std::map<juce::String, std::vector<std::weak_ptr<StretchCacheReceiver>>> users;
    std::thread renderThread;
    void renderLoop();

    // primer
    std::mutex primerLock;
    std::condition_variable primerDone;
    std::vector<std::weak_ptr<PrimedPlayback>> primed;
    std::atomic<juce::uint32> primerRequests { 0 };
    juce::uint32 primerPassDone = 0;   // under primerLock
    std::atomic<bool> primerStopping { false }, newcomers { false };
    std::thread primerThread;
    void primerLoop();
    void startThreads();
    std::once_flag started;
};

/** The default folder for cache files: $XDG_CACHE_HOME (or ~/.cache) / name / "stretch". */
juce::File defaultStretchCacheFolder (const juce::String& engineName);

} // namespace engine
