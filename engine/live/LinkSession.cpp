/*
 * Connects an edit to a Link session in both directions. Link's callbacks arrive on its own
 * threads and are reposted to the message thread, where listeners hear of peer, tempo and
 * start/stop changes. The edit's requests go the other way, by capturing the session state,
 * changing it and committing it. While Link is enabled, a timer compares the edit's beat phase
 * with the session's and asks listeners for a position change when they drift apart. The Link
 * object is made on the first enable and kept through later disables.
 */
#include "LinkSession.h"
#include "engine/model/Edit.h"
#include "EditLive.h"

#include <ableton/Link.hpp>

#include <cmath>

namespace engine
{
struct AbletonLink::Impl : public juce::Timer, public std::enable_shared_from_this<Impl>
{
    Impl (Edit& e, AbletonLink& o) : edit (e), owner (o) {}
    ~Impl() override
    {
        stopTimer();
        link.reset();   // joins Link's threads; their late calls find no Impl
    }

    Edit& edit;
    AbletonLink& owner;
    std::unique_ptr<ableton::Link> link;
    juce::ListenerList<Listener> listeners;
    // Written on a Link thread and read by the timer, hence atomic.
    std::atomic<int> peers { 0 };
    bool enabled = false, startStopSync = false;
    double lastPositionRequestMs = 0.0;

    /** Runs fn on the message thread if this object still exists then. */
    template <typename Fn>
    void post (Fn&& fn)
    {
        // The lambda holds only a weak reference, so a queued call does not keep the session
        // alive. The lock taken when it runs keeps the Impl in place until fn returns.
        std::weak_ptr<Impl> weak = shared_from_this();
        juce::MessageManager::callAsync ([weak, f = std::forward<Fn> (fn)]() mutable
        {
            if (auto self = weak.lock())
                f (*self);
        });
    }

    // Does nothing once the Link object exists, so the callbacks are installed a single time. It
    // relies on shared_from_this, so the Impl must already be owned by a shared_ptr; it cannot be
    // called from the Impl constructor.
    void makeLink()
    {
        if (link != nullptr)
            return;
        link = std::make_unique<ableton::Link> (edit.tempoSequence.getTempo (0).bpm);
        std::weak_ptr<Impl> weak = shared_from_this();
        // Link's threads: only post to the message thread
        link->setNumPeersCallback ([weak] (std::size_t n)
        {
            if (auto self = weak.lock())
            {
                self->peers.store ((int) n);
                self->post ([] (Impl& s) { s.listeners.call ([] (Listener& l) { l.linkConnectionChanged(); }); });
            }
        });
        link->setTempoCallback ([weak] (double bpm)
        {
            if (auto self = weak.lock())
                self->post ([bpm] (Impl& s) { s.listeners.call ([bpm] (Listener& l) { l.linkRequestedTempoChange (bpm); }); });
        });
        link->setStartStopCallback ([weak] (bool isPlaying)
        {
            if (auto self = weak.lock())
                self->post ([isPlaying] (Impl& s)
                {
                    // Tested when the message runs, so a change still queued when sync is switched
                    // off is dropped.
                    if (s.startStopSync)
                        s.listeners.call ([isPlaying] (Listener& l) { l.linkRequestedStartStopChange (isPlaying); });
                });
        });
        // Applies a setting that may have been chosen before the Link object existed.
        link->enableStartStopSync (startStopSync);
    }

    void timerCallback() override
    {
        // keeps a playing edit in phase with the session
        if (link == nullptr || ! enabled || peers.load() == 0 || ! edit.getTransport().isPlaying())
            return;
        const auto now = juce::Time::getMillisecondCounterHiRes();
        // Leaves at least half a second between position requests, so listeners can act on one
        // before the next is worked out.
        if (now - lastPositionRequestMs < 500.0)
            return;
        const double quantum = 4.0;
        const auto state = link->captureAppSessionState();
        const double sessionPhase = state.phaseAtTime (link->clock().micros(), quantum);
        const double editBeat = edit.tempoSequence.toBeats (edit.getTransport().getPosition());
        // Floor keeps the phase within 0 to 4 for negative beats too: beat -1 gives phase 3.
        const double editPhase = editBeat - quantum * std::floor (editBeat / quantum);
        double delta = sessionPhase - editPhase;
        // Takes the shorter way round the four-beat cycle. With the session at 0.1 and the edit at
        // 3.9, the raw delta of -3.8 becomes 0.2, a small step forward.
        if (delta > quantum / 2) delta -= quantum;
        if (delta <= -quantum / 2) delta += quantum;
        if (std::abs (delta) > owner.positionTolerance)
        {
            lastPositionRequestMs = now;
            listeners.call ([delta] (Listener& l) { l.linkRequestedPositionChange (delta); });
        }
    }
};

AbletonLink::AbletonLink (Edit& e) : edit (e)
{
    // Cannot move into the Impl constructor's work: the weak references handed to Link need the
    // shared_ptr made here.
    impl = std::make_shared<Impl> (e, *this);
}

AbletonLink::~AbletonLink()
{
    // Link's threads end here, so no callback holds the last reference
    impl->stopTimer();
    impl->link.reset();
    impl->listeners.clear();
    impl.reset();
}

void AbletonLink::addListener (Listener* l) { impl->listeners.add (l); }
void AbletonLink::removeListener (Listener* l) { impl->listeners.remove (l); }

void AbletonLink::setEnabled (bool e)
{
    if (e == impl->enabled)
        return;
    impl->enabled = e;
    if (e)
    {
        impl->makeLink();
        impl->link->enable (true);
        if (impl->link->numPeers() == 0)
        {
            // alone in the session: it takes the edit's tempo
            auto state = impl->link->captureAppSessionState();
            state.setTempo (edit.tempoSequence.getTempo (0).bpm, impl->link->clock().micros());
            impl->link->commitAppSessionState (state);
        }
        impl->startTimer (100);
    }
    else if (impl->link != nullptr)
    {
        impl->stopTimer();
        impl->link->enable (false);
        // Clears the count the timer tests, so an earlier session's peers are not carried over.
        impl->peers.store (0);
    }
}

bool AbletonLink::isEnabled() const noexcept { return impl->enabled; }

void AbletonLink::enableStartStopSync (bool e)
{
    // Remembered even without a Link object; makeLink passes it on later.
    impl->startStopSync = e;
    if (impl->link != nullptr)
        impl->link->enableStartStopSync (e);
}

bool AbletonLink::isStartStopSyncEnabled() const noexcept { return impl->startStopSync; }

int AbletonLink::getNumPeers() const noexcept
{
    return impl->link != nullptr && impl->enabled ? (int) impl->link->numPeers() : 0;
}

double AbletonLink::getSessionTempo() const
{
    if (impl->link == nullptr || ! impl->enabled)
        return edit.tempoSequence.getTempo (0).bpm;
    return impl->link->captureAppSessionState().tempo();
}

void AbletonLink::requestTempoChange (double bpm)
{
    if (impl->link == nullptr || ! impl->enabled)
        return;
    auto state = impl->link->captureAppSessionState();
    // Limits the request to 20 to 999 bpm, so 10 is sent as 20. Other session state is committed
    // as captured.
    state.setTempo (juce::jlimit (20.0, 999.0, bpm), impl->link->clock().micros());
    impl->link->commitAppSessionState (state);
}

void AbletonLink::requestStartStopChange (bool isPlaying)
{
    if (impl->link == nullptr || ! impl->enabled || ! impl->startStopSync)
        return;
    auto state = impl->link->captureAppSessionState();
    state.setIsPlaying (isPlaying, impl->link->clock().micros());
    impl->link->commitAppSessionState (state);
}

//==============================================================================
AbletonLink& Edit::getAbletonLink() { return getLive().link; }

} // namespace engine
