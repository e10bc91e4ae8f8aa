#include "FrameTick.h"

#include <algorithm>

namespace veskdaw
{

FrameTick::Subscription::Subscription (FrameTick& t, int i, std::shared_ptr<FrameTick> keep)
    : tick (&t), id (i), keepAlive (std::move (keep))
{
}

FrameTick::Subscription::Subscription (Subscription&& o) noexcept
    : tick (o.tick), id (o.id), keepAlive (std::move (o.keepAlive))
{
    o.tick = nullptr;
    o.id = 0;
}

FrameTick::Subscription& FrameTick::Subscription::operator= (Subscription&& o) noexcept
{
    if (this != &o)
    {
        reset();
        tick = o.tick;
        id = o.id;
        keepAlive = std::move (o.keepAlive);
        o.tick = nullptr;
        o.id = 0;
    }
    return *this;
}

void FrameTick::Subscription::reset()
{
    if (tick != nullptr)
        tick->unsubscribe (id);
    tick = nullptr;
    id = 0;
    keepAlive.reset();   // may end the shared tick: last
}

//==============================================================================
FrameTick::FrameTick() = default;

FrameTick::~FrameTick()
{
    driver.stopTimer();
}

namespace
{
std::weak_ptr<FrameTick>& sharedSlot()
{
    static std::weak_ptr<FrameTick> slot;
    return slot;
}
} // namespace

std::shared_ptr<FrameTick> FrameTick::shared()
{
    auto& current = sharedSlot();
    auto tick = current.lock();
    if (tick == nullptr)
    {
        tick = std::make_shared<FrameTick>();
        current = tick;
    }
    return tick;
}

void FrameTick::wakeShared()
{
    // Only a tick someone holds is woken; none is made for it.
    if (auto tick = sharedSlot().lock())
        tick->wake();
}

FrameTick::Subscription FrameTick::subscribe (Client c)
{
    Entry e;
    e.id = nextId++;
    e.client = std::move (c);
    e.lastFrame = frameIndex;
    clients.push_back (std::move (e));
    std::shared_ptr<FrameTick> keep;
    if (auto self = weak_from_this().lock())
        keep = std::move (self);
    // A new subscriber is looked at on the next frame; a watcher keeps the
    // watch beat going.
    if (inBeat)
        wokeInBeat = true;
    else if (interval != frameMs)
        schedule (frameMs);
    return Subscription (*this, clients.back().id, std::move (keep));
}

void FrameTick::unsubscribe (int id)
{
    // During a beat the entry is only marked (its frame may be running); the
    // beat removes it when its round ends.
    for (auto& e : clients)
        if (e.id == id)
            e.id = 0;
    if (! inBeat)
        clients.erase (std::remove_if (clients.begin(), clients.end(), [] (const Entry& e) { return e.id == 0; }),
                       clients.end());
    if (clients.empty() && ! inBeat)
        schedule (0);
}

void FrameTick::wake()
{
    if (inBeat)
        wokeInBeat = true;
    else if (interval != frameMs)
        schedule (frameMs);
}

void FrameTick::setMinimised (bool m)
{
    if (m == minimised)
        return;
    minimised = m;
    // Restored: a beat on the next frame brings every watcher up to date
    // before the window is looked at. Minimised: the beat after the next
    // one is already slow.
    if (! m)
    {
        watchNext = true;
        wake();
    }
}

void FrameTick::schedule (int ms)
{
    if (ms == interval && (ms == 0 || driver.isTimerRunning()))
        return;
    interval = ms;
    if (ms <= 0)
        driver.stopTimer();
    else if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        driver.startTimer (ms);
}

void FrameTick::Driver::timerCallback()
{
    ++owner.callbacks;
    owner.beat();
}

void FrameTick::beat()
{
    run (false);
}

void FrameTick::frameAll()
{
    run (true);
}

void FrameTick::run (bool everyone)
{
    if (inBeat)
        return;
    // A frame may drop the last outside hold on the shared tick.
    const auto self = weak_from_this().lock();
    inBeat = true;
    wokeInBeat = false;

    // On the watch beat the frames between are skipped: land on the next
    // multiple of the watch grid (the minimised one while minimised).
    const int every = minimised ? minimisedWatchEvery : watchEvery;
    const bool watching = interval > frameMs;
    frameIndex += watching ? every - (int) (frameIndex % every) : 1;
    const bool watchBeat = frameIndex % every == 0 || watchNext;
    watchNext = false;

    bool anyMoving = false, anyWatcher = false;
    const size_t n = clients.size();
    for (size_t i = 0; i < n; ++i)
    {
        auto& e = clients[i];
        if (e.id == 0)
            continue;
        const bool moving = e.client.moving && e.client.moving();
        anyMoving = anyMoving || moving;
        anyWatcher = anyWatcher || e.client.watches;
        const bool watched = e.client.watches && watchBeat;
        if (! (moving || everyone || watched) || ! e.client.frame)
            continue;
        const int frames = (int) juce::jlimit<juce::int64> (1, framesPerSecond, frameIndex - e.lastFrame);
        e.lastFrame = frameIndex;
        e.client.frame (frames);
    }

    clients.erase (std::remove_if (clients.begin(), clients.end(), [] (const Entry& e) { return e.id == 0; }),
                   clients.end());
    for (size_t i = n; i < clients.size(); ++i)
        anyWatcher = anyWatcher || clients[i].client.watches;
    inBeat = false;
    schedule (anyMoving || wokeInBeat ? frameMs : anyWatcher ? every * frameMs : 0);
}

} // namespace veskdaw
