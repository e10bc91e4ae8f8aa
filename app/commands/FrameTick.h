#pragma once
// One clock for everything on screen that moves. Each animating part
// subscribes with two hooks: "do I need frames now?" and "draw a frame". While
// any subscriber moves (the transport plays, a meter falls, a fade runs, a
// ghost streams) the tick beats at the frame rate and calls the moving ones;
// when nothing moves the frames stop. Subscribers that watch the outside (the
// hub's exchange folder and heartbeat, knobs that follow automation) are
// called on a slow watch beat instead, every watchEvery frames; with no
// watcher the tick stops altogether until wake(). While the window is
// minimised the watchers are called once a second (minimisedWatchEvery
// frames): nothing on screen needs them, only the outside duties do, and
// they are counted in frames; restoring the window beats at once.
//
// Message thread only. The process shares one tick (SharedResourcePointer):
// it lives while anything holds a subscription.

#include <juce_events/juce_events.h>

#include <deque>
#include <functional>
#include <memory>

namespace veskdaw
{

class FrameTick : public std::enable_shared_from_this<FrameTick>
{
public:
    static constexpr int framesPerSecond = 30;
    static constexpr int frameMs = 1000 / framesPerSecond;   // 33
    static constexpr int watchEvery = 3;                     // frames per watch beat (10 Hz)
    static constexpr int minimisedWatchEvery = framesPerSecond;   // while minimised (1 Hz)

    struct Client
    {
        // Whether this part needs frames now; none means it never does.
        std::function<bool()> moving;
        // One frame; frames counts the frames since this client's last call
        // (1 while it moves, watchEvery or more on watch beats).
        std::function<void (int frames)> frame;
        // Also called on every watch beat while it does not move.
        bool watches = false;
    };

    // A part whose motion is counted in steps of its own rate (a meter that
    // falls so much a step) turns frames into steps; the remainder carries.
    struct Steps
    {
        int perSecond = framesPerSecond;
        int phase = 0;
        int take (int frames)
        {
            phase += frames * perSecond;
            const int steps = phase / framesPerSecond;
            phase %= framesPerSecond;
            return steps;
        }
    };

    // Unsubscribes when destroyed. Holds the tick alive while it exists.
    class Subscription
    {
    public:
        Subscription() = default;
        ~Subscription() { reset(); }
        Subscription (Subscription&&) noexcept;
        Subscription& operator= (Subscription&&) noexcept;
        Subscription (const Subscription&) = delete;
        Subscription& operator= (const Subscription&) = delete;
        void reset();
        // Frames from the next frame on (the tick's wake()).
        void wake() const
        {
            if (tick != nullptr)
                tick->wake();
        }
        explicit operator bool() const noexcept { return tick != nullptr; }

    private:
        friend class FrameTick;
        Subscription (FrameTick&, int id, std::shared_ptr<FrameTick> keep);
        FrameTick* tick = nullptr;
        int id = 0;
        std::shared_ptr<FrameTick> keepAlive;
    };

    FrameTick();
    ~FrameTick();
    FrameTick (const FrameTick&) = delete;
    FrameTick& operator= (const FrameTick&) = delete;

    // The tick the program's components share.
    static std::shared_ptr<FrameTick> shared();
    // Subscribes to the shared tick (keeping it alive).
    static Subscription join (Client c) { return shared()->subscribe (std::move (c)); }

    Subscription subscribe (Client);

    // Something started to move: frames from the next frame on, without
    // waiting for the watch beat to notice.
    void wake();
    static void wakeShared();

    // The window was minimised (true) or restored (false): watchers are
    // called every minimisedWatchEvery frames (and the timer slows to that),
    // or again on every watch beat, from a beat on the next frame. Moving
    // parts keep the frame rate either way.
    void setMinimised (bool minimised);
    bool isMinimised() const noexcept { return minimised; }

    // One beat now: what the timer does (tests and captures call it too).
    void beat();
    // Every subscriber's frame once, moving or not, then the beat's usual
    // reschedule: a capture wants the animated state as of now.
    void frameAll();

    // What the timer is set to: frameMs, the watch interval (slower while
    // minimised), or 0 (stopped).
    int intervalMs() const noexcept { return interval; }
    bool atFrameRate() const noexcept { return interval == frameMs; }
    // The timer's callbacks since construction (beats called directly are
    // not counted).
    juce::uint64 timerCallbacks() const noexcept { return callbacks; }
    int subscribers() const noexcept { return (int) clients.size(); }

private:
    struct Entry
    {
        int id = 0;
        Client client;
        juce::int64 lastFrame = 0;   // frame index of this client's last call
    };
    struct Driver : juce::Timer
    {
        explicit Driver (FrameTick& t) : owner (t) {}
        void timerCallback() override;
        FrameTick& owner;
    };

    void unsubscribe (int id);
    void schedule (int ms);
    void run (bool everyone);

    std::deque<Entry> clients;   // stable while a frame subscribes
    Driver driver { *this };
    juce::int64 frameIndex = 0;
    juce::uint64 callbacks = 0;
    int nextId = 1, interval = 0;
    bool inBeat = false, wokeInBeat = false, minimised = false, watchNext = false;
};

} // namespace veskdaw
