#include "PointerPoll.h"

namespace veskdaw
{
static_assert (FrameTick::watchEvery * FrameTick::frameMs < 100,
               "the watch beat must come before the desktop's 100 ms pointer poll");

PointerPoll::PointerPoll()
{
    FrameTick::Client c;
    c.watches = true;
    c.frame = [this] (int) {
        if (FrameTick::shared()->isMinimised())
            pause();
        else
            restart();
    };
    beat = FrameTick::join (std::move (c));
}

void PointerPoll::restart()
{
    // Taking out a listener that was never added only restarts the desktop's
    // timer at its slow interval, from the pointer where it is now.
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

namespace
{
// The desktop's poll is its own timer, a private base of juce::Desktop; the
// C-style cast reaches that base (a static_cast that ignores access).
juce::Timer& desktopTimer()
{
    return *(juce::Timer*) &juce::Desktop::getInstance();
}
} // namespace

void PointerPoll::pause()
{
    desktopTimer().stopTimer();
}

bool PointerPoll::desktopPolls()
{
    return desktopTimer().isTimerRunning();
}
} // namespace veskdaw
