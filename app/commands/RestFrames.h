#pragma once
// JUCE's X11 window hands its repaints to the display from a frame timer of
// its own (the peer's vertical-blank timer), and that timer beats at the
// display's refresh rate for as long as the window lives: at rest, covered or
// minimised, and at 100 a second where the display reports no rate (a
// virtual server). Each beat wakes JUCE's timer thread and the message
// thread, most of what a window at rest costs.
//
// RestFrames stops that timer once nothing in the window has asked for a
// repaint for idleMs, and gets the window's repaints to the screen without it
// while it rests:
//  - every repaint anywhere in the window passes a hook on the window (its
//    cached-image slot, which the window itself never paints through); a
//    lone repaint at rest is painted at once, from the message queue; a
//    second one within idleMs starts the frame timer again (something moves);
//  - every event from the display (an expose, input, a map) is followed by
//    painting what it left pending; the window's minimised state is read
//    then, so a minimised window paints nothing until it is restored;
//  - the timer's own beats are watched: one that comes while the window
//    rests (the window was moved or resized and JUCE restarted it) just ends
//    the rest.
// The timer is stopped and started through JUCE's own path: its rate is read
// from the displays whenever the window's bounds are re-read, so the window
// is made to re-read them with a rate that stops it (and the real rates put
// back at once), or with the real rates to start it. Where that is not
// possible (not X11) or does not stop the timer, RestFrames stays out of the
// way and the window runs as JUCE runs it.
//
// Message thread only. One per top-level window; it must not outlive it.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace veskdaw
{

class RestFrames
{
public:
    // How long the window goes without a repaint before the frames stop; two
    // frame-tick frames and a little, so an animation at the tick's rate
    // keeps them going.
    static constexpr int idleMs = 100;

    explicit RestFrames (juce::Component& topLevelWindow);
    ~RestFrames();
    RestFrames (const RestFrames&) = delete;
    RestFrames& operator= (const RestFrames&) = delete;

    // The frame timer is stopped now.
    bool isResting() const noexcept;
    // The platform's frame timer can be stopped here (an X11 window on screen
    // and the stop took); false once a stop failed to take.
    bool isActive() const noexcept;
    // The window was minimised when last looked at (while resting).
    bool isMinimised() const noexcept;

    struct Counts
    {
        int rests = 0;          // times the frames stopped
        int wakes = 0;          // times they were started again by a repaint
        int restPaints = 0;     // repaints painted while resting, without frames
        juce::int64 frames = 0; // frame timer beats seen
    };
    Counts counts() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace veskdaw
