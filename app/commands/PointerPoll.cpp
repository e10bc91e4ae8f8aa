#include "PointerPoll.h"

namespace veskdaw
{
static_assert (FrameTick::watchEvery * FrameTick::frameMs < 100,
               "the watch beat must come before the desktop's 100 ms pointer poll");

PointerPoll::PointerPoll()
{
    FrameTick::Client c;
    c.watches = true;
    c.keepsPace = true;   // minimised too: the poll runs whether or not the window shows
    c.frame = [this] (int) { restart(); };
    beat = FrameTick::join (std::move (c));
}

void PointerPoll::restart()
{
    // Taking out a listener that was never added only restarts the desktop's
    // timer at its slow interval, from the pointer where it is now.
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
}
} // namespace veskdaw
