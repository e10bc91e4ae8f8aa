/*
 * Runs two worker threads for stretched clips: one turns queued requests into cache files and
 * trims the folder, the other goes over the registered playbacks in passes. A request joins the
 * running or a queued job with the same key, or becomes a new job; the render thread takes jobs in
 * order and tells their receivers once the file exists. The job queue, the running job, the users
 * map and the limits are shared under renderLock, while the list of playbacks and the finished
 * pass number sit under primerLock. Receivers and playbacks are held weakly, so a dead one drops
 * out without unregistering.
 */
#include "StretchService.h"

#include <algorithm>
#include <set>

namespace engine
{
StretchStats& StretchStats::get() noexcept
{
    static StretchStats stats;
    return stats;
}

// A relative XDG_CACHE_HOME is ignored and ~/.cache is used instead. An empty engine name becomes
// "engine", so the "stretch" folder still gets a parent of its own.
juce::File defaultStretchCacheFolder (const juce::String& engineName)
{
    juce::File base;
    if (auto* x = std::getenv ("XDG_CACHE_HOME"); x != nullptr && juce::File::isAbsolutePath (x))
        base = juce::File (x);
    else
        base = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");
    const auto name = engineName.isEmpty() ? juce::String ("engine") : juce::File::createLegalFileName (engineName);
    return base.getChildFile (name).getChildFile ("stretch");
}

StretchService::StretchService (juce::File f) : folder (std::move (f)) {}

StretchService::~StretchService()
{
    {
        // Set under renderLock so that the render thread cannot test its wait condition, miss the
        // flag and then sleep through the notify. Jobs still queued are dropped, but a render
        // already running is finished before the join returns.
        std::lock_guard<std::mutex> l (renderLock);
        stopping = true;
        queue.clear();
    }
    renderWake.notify_all();
    primerStopping.store (true);
    wakePrimer();
    // The threads start on first use, so a service that was never asked for anything has none to
    // join.
    if (renderThread.joinable())
        renderThread.join();
    if (primerThread.joinable())
        primerThread.join();
}

void StretchService::startThreads()
{
    std::call_once (started, [this]
    {
        renderThread = std::thread ([this] { renderLoop(); });
        primerThread = std::thread ([this] { primerLoop(); });
    });
}

// The key goes into the file name unchanged; trimCache() gets it back by taking off the extension,
// so the two must stay in step.
juce::File StretchService::fileForKey (const juce::String& key) const
{
    return folder.getChildFile (key + ".wav");
}

//==============================================================================
void StretchService::requestRender (const juce::String& key, std::function<bool (const juce::File&)> render,
                                    std::weak_ptr<StretchCacheReceiver> receiver)
{
    if (! isCaching())
        return;
    startThreads();
    {
        std::lock_guard<std::mutex> l (renderLock);
        // The receiver is recorded here as well as in the job, because this entry outlives the job
        // and keeps the file from being trimmed for as long as the receiver lives.
        auto& u = users[key];
        u.erase (std::remove_if (u.begin(), u.end(), [] (auto& w) { return w.expired(); }), u.end());
        u.push_back (receiver);
        // For a key already running or queued the new render function is discarded and the
        // receiver just shares that job's result.
        if (running != nullptr && running->key == key)
        {
            running->receivers.push_back (std::move (receiver));
            return;
        }
        for (auto& j : queue)
            if (j->key == key)
            {
                j->receivers.push_back (std::move (receiver));
                return;
            }
        auto job = std::make_shared<Job>();
        job->key = key;
        job->render = std::move (render);
        job->receivers.push_back (std::move (receiver));
        queue.push_back (std::move (job));
    }
    // One notify is enough, since the render thread is the sole waiter on renderWake.
    renderWake.notify_one();
}

void StretchService::noteCacheUse (const juce::String& key, std::weak_ptr<StretchCacheReceiver> user)
{
    if (! isCaching())
        return;
    {
        std::lock_guard<std::mutex> l (renderLock);
        auto& u = users[key];
        u.erase (std::remove_if (u.begin(), u.end(), [] (auto& w) { return w.expired(); }), u.end());
        u.push_back (std::move (user));
    }
    fileForKey (key).setLastAccessTime (juce::Time::getCurrentTime());
}

// Holding does not interrupt a render that has already started; it just keeps the next job from
// being taken.
void StretchService::holdRenders (bool h)
{
    {
        std::lock_guard<std::mutex> l (renderLock);
        held = h;
    }
    renderWake.notify_all();
}

// Returns false on timeout, which is also the outcome when jobs are queued while renders are held.
bool StretchService::waitForRenders (int timeoutMs)
{
    std::unique_lock<std::mutex> l (renderLock);
    return renderIdle.wait_for (l, std::chrono::milliseconds (timeoutMs),
                                [this] { return queue.empty() && running == nullptr; });
}

void StretchService::setCacheLimits (StretchCacheLimits l)
{
    std::lock_guard<std::mutex> g (renderLock);
    limits = l;
}

StretchCacheLimits StretchService::getCacheLimits()
{
    std::lock_guard<std::mutex> g (renderLock);
    return limits;
}

int StretchService::trimCache()
{
    if (! isCaching() || ! folder.isDirectory())
        return 0;
    StretchCacheLimits bounds;
    std::set<juce::String> inUse;
    {
        // The lock covers just this snapshot of limits and keys in use, so requests are not
        // blocked during the folder scan and the deletions. Keys whose users have all expired are
        // dropped from the map on the way.
        std::lock_guard<std::mutex> l (renderLock);
        bounds = limits;
        for (auto it = users.begin(); it != users.end();)
        {
            bool live = false;
            for (auto& w : it->second)
                live = live || ! w.expired();
            if (live)
            {
                inUse.insert (it->first);
                ++it;
            }
            else
                it = users.erase (it);
        }
        // The running job's file is kept even when its receivers have all gone meanwhile.
        if (running != nullptr)
            inUse.insert (running->key);
    }

    struct Entry
    {
        juce::File file;
        juce::int64 bytes = 0, lastUse = 0;
    };
    std::vector<Entry> entries;
    juce::int64 total = 0;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.wav"))
    {
        Entry e { f, f.getSize(),
                  juce::jmax (f.getLastModificationTime().toMilliseconds(), f.getLastAccessTime().toMilliseconds()) };
        // Files in use count towards the total but are never candidates, so the folder can stay
        // above its limit when they alone exceed it.
        total += e.bytes;
        if (inUse.count (f.getFileNameWithoutExtension()) == 0)
            entries.push_back (std::move (e));
    }
    // The file name breaks ties, which makes the order of removal repeatable.
    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b)
               { return a.lastUse != b.lastUse ? a.lastUse < b.lastUse : a.file.getFileName() < b.file.getFileName(); });

    const auto oldest = (juce::Time::getCurrentTime() - bounds.maxAge).toMilliseconds();
    int removed = 0;
    // With a limit of 2 GB and unused files of 1.0, 0.8 and 0.6 GB, all recent, the total of 2.4
    // removes the oldest; 1.4 then fits and the loop ends. A file that cannot be deleted leaves
    // the total as it was, so the next one is tried.
    for (auto& e : entries)
    {
        if (e.lastUse >= oldest && total <= bounds.maxBytes)
            break;   // (sorted by use: the rest are newer and the folder fits)
        if (e.file.deleteFile())
        {
            total -= e.bytes;
            ++removed;
        }
    }
    return removed;
}

void StretchService::renderLoop()
{
    trimCache();
    for (;;)
    {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> l (renderLock);
            renderWake.wait (l, [this] { return stopping || (! held && ! queue.empty()); });
            if (stopping)
                return;
            job = queue.front();
            queue.pop_front();
            // nobody waits for it any more (the clip or the tempo changed again): skip it
            bool wanted = false;
            for (auto& r : job->receivers)
                wanted = wanted || ! r.expired();
            if (! wanted)
            {
                // A skipped job never becomes the running one, so waiters must be told here if it
                // was the last.
                if (queue.empty())
                    renderIdle.notify_all();
                continue;
            }
            // Set under the same lock as the pop, so waitForRenders() cannot see an empty queue
            // and no running job while this one is in hand.
            running = job;
        }

        const auto target = fileForKey (job->key);
        // A file that already exists, perhaps from an earlier session, is handed out without
        // rendering.
        bool ok = target.existsAsFile();
        bool wrote = false;
        if (ok)
            target.setLastAccessTime (juce::Time::getCurrentTime());   // (used now: the trim keeps it longest)
        else
        {
            folder.createDirectory();
            ok = wrote = job->render (target);
            if (ok)
                StretchStats::get().cacheRendersWritten.fetch_add (1);
        }
        // The job is still marked as running, so this trim cannot remove the file just written.
        if (wrote)
            trimCache();

        std::vector<std::weak_ptr<StretchCacheReceiver>> receivers;
        {
            std::lock_guard<std::mutex> l (renderLock);
            // Taking the list out lets the receivers be called without the lock. After a failed
            // render nobody is told, and a later request for the key queues a new job.
            receivers.swap (job->receivers);
        }
        if (ok)
            for (auto& w : receivers)
                if (auto r = w.lock())
                    r->stretchCacheReady (target);

        // The lock is held until the running job is cleared, so no receiver can join after the
        // last one was told. stretchCacheReady() must therefore not call back into methods that
        // take renderLock, which is not recursive.
        std::lock_guard<std::mutex> l (renderLock);
        // receivers that joined while it was told go through the same file
        if (ok)
            for (auto& w : job->receivers)
                if (auto r = w.lock())
                    r->stretchCacheReady (target);
        running = nullptr;
        if (queue.empty())
            renderIdle.notify_all();
    }
}

//==============================================================================
void StretchService::addPrimed (std::weak_ptr<PrimedPlayback> p)
{
    startThreads();
    std::lock_guard<std::mutex> l (primerLock);
    primed.erase (std::remove_if (primed.begin(), primed.end(), [] (auto& w) { return w.expired(); }), primed.end());
    primed.push_back (std::move (p));
    // Adding does not wake the primer by itself; the flag makes the next primeNewcomers() ask for
    // a pass.
    newcomers.store (true);
}

void StretchService::primeNewcomers (int timeoutMs)
{
    // The flag is cleared before priming, so a playback added during the wait is picked up by the
    // next call.
    if (newcomers.exchange (false))
        primeNow (timeoutMs);
}

bool StretchService::hasPrimed()
{
    std::lock_guard<std::mutex> l (primerLock);
    for (auto& w : primed)
        if (! w.expired())
            return true;
    return false;
}

void StretchService::wakePrimer() noexcept
{
    // The release pairs with the primer's acquire load, so whatever the caller wrote before waking
    // is visible to the pass that sees this count. Several wakes during one pass lead to a single
    // further pass.
    primerRequests.fetch_add (1, std::memory_order_release);
    primerRequests.notify_one();
}

bool StretchService::primeNow (int timeoutMs)
{
    startThreads();
    const auto target = primerRequests.fetch_add (1, std::memory_order_release) + 1;
    primerRequests.notify_one();
    std::unique_lock<std::mutex> l (primerLock);
    // With the counter at 7 the target is 8: a pass that started at 7 leaves a difference of -1
    // and the wait goes on, while one that saw 8 or more ends it. The signed difference also holds
    // when the counter wraps past zero.
    return primerDone.wait_for (l, std::chrono::milliseconds (timeoutMs),
                                [&] { return (juce::int32) (primerPassDone - target) >= 0; });
}

void StretchService::primerLoop()
{
    std::vector<std::shared_ptr<PrimedPlayback>> pass;
    while (! primerStopping.load())
    {
        // Read before the list is copied, so a playback added before a request is part of the pass
        // that answers it.
        const auto seen = primerRequests.load (std::memory_order_acquire);
        {
            std::lock_guard<std::mutex> l (primerLock);
            for (auto& w : primed)
                if (auto p = w.lock())
                    pass.push_back (std::move (p));
        }
        // Runs without primerLock, so adding playbacks does not wait for the priming; the shared
        // pointers keep them alive meanwhile.
        for (auto& p : pass)
            p->maintainStretchers();
        pass.clear();   // (a playback whose plan let go of it meanwhile ends here, off the audio thread)
        {
            std::lock_guard<std::mutex> l (primerLock);
            primerPassDone = seen;
        }
        primerDone.notify_all();
        // Returns at once if the counter has moved since it was read, so a request made during the
        // pass is not lost.
        primerRequests.wait (seen, std::memory_order_acquire);
    }
}

} // namespace engine
