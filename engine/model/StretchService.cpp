#include "StretchService.h"

#include <algorithm>

namespace engine
{
StretchStats& StretchStats::get() noexcept
{
    static StretchStats stats;
    return stats;
}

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
        std::lock_guard<std::mutex> l (renderLock);
        stopping = true;
        queue.clear();
    }
    renderWake.notify_all();
    primerStopping.store (true);
    wakePrimer();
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
    renderWake.notify_one();
}

void StretchService::holdRenders (bool h)
{
    {
        std::lock_guard<std::mutex> l (renderLock);
        held = h;
    }
    renderWake.notify_all();
}

bool StretchService::waitForRenders (int timeoutMs)
{
    std::unique_lock<std::mutex> l (renderLock);
    return renderIdle.wait_for (l, std::chrono::milliseconds (timeoutMs),
                                [this] { return queue.empty() && running == nullptr; });
}

void StretchService::renderLoop()
{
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
                if (queue.empty())
                    renderIdle.notify_all();
                continue;
            }
            running = job;
        }

        const auto target = fileForKey (job->key);
        bool ok = target.existsAsFile();
        if (! ok)
        {
            folder.createDirectory();
            ok = job->render (target);
            if (ok)
                StretchStats::get().cacheRendersWritten.fetch_add (1);
        }

        std::vector<std::weak_ptr<StretchCacheReceiver>> receivers;
        {
            std::lock_guard<std::mutex> l (renderLock);
            receivers.swap (job->receivers);
        }
        if (ok)
            for (auto& w : receivers)
                if (auto r = w.lock())
                    r->stretchCacheReady (target);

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
    newcomers.store (true);
}

void StretchService::primeNewcomers (int timeoutMs)
{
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
    primerRequests.fetch_add (1, std::memory_order_release);
    primerRequests.notify_one();
}

bool StretchService::primeNow (int timeoutMs)
{
    startThreads();
    const auto target = primerRequests.fetch_add (1, std::memory_order_release) + 1;
    primerRequests.notify_one();
    std::unique_lock<std::mutex> l (primerLock);
    return primerDone.wait_for (l, std::chrono::milliseconds (timeoutMs),
                                [&] { return (juce::int32) (primerPassDone - target) >= 0; });
}

void StretchService::primerLoop()
{
    std::vector<std::shared_ptr<PrimedPlayback>> pass;
    while (! primerStopping.load())
    {
        const auto seen = primerRequests.load (std::memory_order_acquire);
        {
            std::lock_guard<std::mutex> l (primerLock);
            for (auto& w : primed)
                if (auto p = w.lock())
                    pass.push_back (std::move (p));
        }
        for (auto& p : pass)
            p->maintainStretchers();
        pass.clear();   // (a playback whose plan let go of it meanwhile ends here, off the audio thread)
        {
            std::lock_guard<std::mutex> l (primerLock);
            primerPassDone = seen;
        }
        primerDone.notify_all();
        primerRequests.wait (seen, std::memory_order_acquire);
    }
}

} // namespace engine
