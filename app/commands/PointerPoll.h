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

private:
    FrameTick::Subscription beat;
};
} // namespace veskdaw
