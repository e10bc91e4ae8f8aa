#pragma once
// JUCE's desktop polls the pointer (a round trip to the display server)
// every 100 ms while any global mouse listener exists, and every text editor
// registers one. Once the pointer moves where none of our windows sees it
// (over another program), the poll drops to every 20 ms and stays there
// until one of our windows gets a mouse event: some 50 wake-ups a second in
// a window at rest. All the poll does is make up mouse moves for a pointer
// that moved without events; our components see their own moves and need
// none of those. So the frame tick's watch beat, which comes a little sooner
// than the poll, restarts the poll's countdown each time: it never fires,
// and its one query rides on a wake-up the program has anyway.
// While the window is minimised none of our windows is under the pointer and
// the tick beats once a second: the watch beat stops the poll outright
// instead, and the first beat after the window is restored starts it again.
//
// Message thread only. Quiet while it lives.
#include "FrameTick.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace veskdaw
{
class PointerPoll : private juce::MouseListener
{
public:
    PointerPoll();
    ~PointerPoll() override = default;

    // Restarts the desktop's poll countdown now (the watch beat's work).
    void restart();
    // Stops the desktop's poll until the next restart (minimised).
    static void pause();
    // Whether the desktop's poll is running (tests).
    static bool desktopPolls();

private:
    FrameTick::Subscription beat;
};
} // namespace veskdaw
