// The X11 part reaches JUCE's window system through the headers JUCE offers
// for it (the window system object, the Xlib entry points it loaded): they
// must come in with the first include of the GUI module.
#if defined(__linux__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif
#include "RestFrames.h"

#include <cstring>
#include <optional>
#include <typeinfo>
#include <vector>

#if JUCE_LINUX
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace veskdaw
{

#if JUCE_LINUX

namespace
{
// The window's peer as JUCE's X11 window system takes it. The class is
// JUCE's own (no header declares more than its name): the peer is used as one
// only when its dynamic type is that class and the peer base sits at its
// start, which is what a plain conversion would give.
juce::LinuxComponentPeer* asLinuxPeer (juce::ComponentPeer* p)
{
    if (p == nullptr)
        return nullptr;
    const char* name = typeid (*p).name();
    if (*name == '*')
        ++name;
    if (std::strcmp (name, "N4juce18LinuxComponentPeerE") != 0)
        return nullptr;
    if (dynamic_cast<void*> (p) != static_cast<void*> (p))
        return nullptr;
    return reinterpret_cast<juce::LinuxComponentPeer*> (p);
}
} // namespace

struct RestFrames::Impl : private juce::ComponentPeer::VBlankListener,
                          private juce::ComponentListener,
                          private juce::AsyncUpdater
{
    // Every repaint in the window passes a top-level component's cached
    // image first; the peer paints the window itself, never through it.
    struct Hook : juce::CachedComponentImage
    {
        explicit Hook (Impl& o) : owner (o) {}
        void paint (juce::Graphics& g) override { owner.window.paintEntireComponent (g, false); }
        bool invalidateAll() override
        {
            owner.demand();
            return true;
        }
        bool invalidate (const juce::Rectangle<int>&) override
        {
            owner.demand();
            return true;
        }
        void releaseResources() override {}
        Impl& owner;
    };

    explicit Impl (juce::Component& w) : window (w)
    {
        window.addComponentListener (this);
        window.setCachedComponentImage (new Hook (*this));
        attach();
    }

    ~Impl() override
    {
        cancelPendingUpdate();
        if (resting && peerAlive())
            nudge (false);
        detach();
        window.removeComponentListener (this);
        window.setCachedComponentImage (nullptr);
    }

    bool peerAlive() const { return peer != nullptr && juce::ComponentPeer::isValidPeer (peer); }

    void attach()
    {
        auto* now = window.getPeer();
        if (now == peer && peerAlive())
            return;
        detach();
        peer = now;
        if (peer == nullptr)
            return;
        linuxPeer = asLinuxPeer (peer);
        auto* xws = juce::XWindowSystem::getInstanceWithoutCreating();
        if (linuxPeer == nullptr || xws == nullptr || xws->getDisplay() == nullptr)
            return;
        peer->addVBlankListener (this);
        lastDemandMs = juce::Time::getMillisecondCounter();
        // The display's events, seen after JUCE's own reader has handled them
        // (the loop calls its readers in the order of their descriptors).
        const int fd = juce::X11Symbols::getInstance()->xConnectionNumber (xws->getDisplay());
        watchFd = fcntl (fd, F_DUPFD_CLOEXEC, fd + 1);
        if (watchFd >= 0)
            juce::LinuxEventLoop::registerFdCallback (watchFd, [this] (int) { displayEvents(); });
    }

    void detach()
    {
        if (watchFd >= 0)
        {
            juce::LinuxEventLoop::unregisterFdCallback (watchFd);
            ::close (watchFd);
            watchFd = -1;
        }
        if (peerAlive())
            peer->removeVBlankListener (this);
        peer = nullptr;
        linuxPeer = nullptr;
        resting = false;
        minimised = false;
    }

    ::Window windowHandle() const { return (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(); }

    // The window re-reads its bounds, as after the display moved it: JUCE sets
    // its frame timer from the displays' rates then. stop: with a rate that
    // stops it (the real rates are put back at once).
    void nudge (bool stop)
    {
        auto* xws = juce::XWindowSystem::getInstanceWithoutCreating();
        if (xws == nullptr || linuxPeer == nullptr)
            return;
        auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
        std::vector<std::optional<double>> kept;
        if (stop)
            for (auto& d : displays.displays)
            {
                kept.push_back (d.verticalFrequencyHz);
                // a negative rate is read as "no timer" (a zero would fall
                // back to 100 a second)
                d.verticalFrequencyHz = -1.0;
            }
        XEvent ev;
        std::memset (&ev, 0, sizeof (ev));
        ev.xgravity.type = GravityNotify;
        ev.xgravity.display = xws->getDisplay();
        ev.xgravity.event = ev.xgravity.window = windowHandle();
        xws->handleWindowMessage (linuxPeer, ev);
        for (size_t i = 0; i < kept.size() && (int) i < displays.displays.size(); ++i)
            displays.displays.getReference ((int) i).verticalFrequencyHz = kept[i];
        if (peerAlive())
            pokeQueuedEvents();
    }

    // Re-reading the bounds asks the display server and may read events
    // along with the answers; they would wait in Xlib's queue for the next
    // byte on the connection. A message to ourselves is that byte.
    void pokeQueuedEvents()
    {
        auto* xws = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* x = juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        if (x->xEventsQueued (xws->getDisplay(), QueuedAlready) <= 0)
            return;
        XEvent ev;
        std::memset (&ev, 0, sizeof (ev));
        ev.xclient.type = ClientMessage;
        ev.xclient.display = xws->getDisplay();
        ev.xclient.window = windowHandle();
        ev.xclient.format = 32;
        x->xSendEvent (xws->getDisplay(), windowHandle(), False, NoEventMask, &ev);
        x->xFlush (xws->getDisplay());
    }

    // Paints what is pending in the window now; false when an earlier paint
    // is still on its way to the display (the frames then finish the job).
    bool paintPendingNow()
    {
        auto* xws = juce::XWindowSystem::getInstanceWithoutCreating();
        const auto w = windowHandle();
        xws->processPendingPaintsForWindow (w);
        if (xws->getNumPaintsPendingForWindow (w) > 0)
            return false;
        peer->performAnyPendingRepaintsNow();
        ++counts.restPaints;
        return true;
    }

    void rest()
    {
        resting = true;
        demanded = false;
        restPaintedMs = 0;
        ++counts.rests;
        restStartedMs = juce::Time::getMillisecondCounter();
        minimised = peer->isMinimised();
        nudge (true);
        // a repaint asked for while the bounds were re-read
        if (peerAlive() && demanded)
            triggerAsyncUpdate();
    }

    void wake()
    {
        if (! resting || ! peerAlive())
            return;
        resting = false;
        ++counts.wakes;
        lastDemandMs = juce::Time::getMillisecondCounter();
        nudge (false);
    }

    void demand()
    {
        demanded = true;
        lastDemandMs = juce::Time::getMillisecondCounter();
        if (resting && ! minimised)
            triggerAsyncUpdate();
    }

    // A repaint while resting: a lone one is painted now; another within
    // idleMs of the last means something moves, and the frames start.
    void handleAsyncUpdate() override
    {
        if (! resting || minimised || ! peerAlive())
            return;
        const auto now = juce::Time::getMillisecondCounter();
        if (restPaintedMs != 0 && now - restPaintedMs < (juce::uint32) idleMs)
        {
            wake();
            return;
        }
        restPaintedMs = now;
        if (! paintPendingNow())
            wake();
    }

    void displayEvents()
    {
        if (! resting || ! peerAlive())
            return;
        const bool nowMinimised = peer->isMinimised();
        if (nowMinimised != minimised)
        {
            minimised = nowMinimised;
            if (! minimised)
            {
                wake();   // restored: the whole window comes back
                return;
            }
            // JUCE hears of the minimising as it re-reads the bounds (the
            // window's minimisationStateChanged); the timer stays stopped.
            nudge (true);
            return;
        }
        if (! minimised && ! paintPendingNow())
            wake();
    }

    void onVBlank() override
    {
        ++counts.frames;
        const auto now = juce::Time::getMillisecondCounter();
        if (resting)
        {
            // JUCE started the timer again (the window was moved or resized).
            // Right after a stop it means the stop did not take: after a few
            // of those the window is left to run as JUCE runs it.
            resting = false;
            if (now - restStartedMs < 50 && ++failedRests >= 5)
                active = false;
            lastDemandMs = now;
            return;
        }
        demanded = false;
        if (active && now - lastDemandMs >= (juce::uint32) idleMs)
            rest();
    }

    void componentParentHierarchyChanged (juce::Component&) override { attach(); }
    void componentVisibilityChanged (juce::Component&) override { attach(); }
    void componentBroughtToFront (juce::Component&) override
    {
        // mapped again (restored from the task bar): the frames take over
        attach();
        if (resting)
        {
            minimised = false;
            wake();
        }
    }

    juce::Component& window;
    juce::ComponentPeer* peer = nullptr;
    juce::LinuxComponentPeer* linuxPeer = nullptr;
    int watchFd = -1, failedRests = 0;
    bool resting = false, minimised = false, demanded = false, active = true;
    juce::uint32 lastDemandMs = 0, restStartedMs = 0, restPaintedMs = 0;
    Counts counts;
};

#else

struct RestFrames::Impl
{
    explicit Impl (juce::Component&) {}
    bool resting = false, minimised = false, active = false;
    Counts counts;
    juce::ComponentPeer* linuxPeer = nullptr;
};

#endif

RestFrames::RestFrames (juce::Component& w) : impl (std::make_unique<Impl> (w)) {}
RestFrames::~RestFrames() = default;

bool RestFrames::isResting() const noexcept { return impl->resting; }
bool RestFrames::isActive() const noexcept { return impl->active && impl->linuxPeer != nullptr; }
bool RestFrames::isMinimised() const noexcept { return impl->minimised; }
RestFrames::Counts RestFrames::counts() const noexcept { return impl->counts; }

} // namespace veskdaw
