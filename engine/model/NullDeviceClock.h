#pragma once
// What the null device paces its blocks by: the time, the wait before the
// next block is due, and the rest that ends on a wake. The real clock is the
// default; tests put in one of their own (process-wide, for the null devices
// started after it is set).

#include <juce_core/juce_core.h>

#include <memory>

namespace engine
{
struct NullDeviceClock
{
    virtual ~NullDeviceClock() = default;
    virtual double nowMs() = 0;
    virtual void sleepMs (int ms) = 0;
    /** Until the event is signalled or backstopMs pass. */
    virtual void waitForWake (juce::WaitableEvent& wake, int backstopMs) = 0;
};

/** The clock of the null devices started from now on; null: the real one. */
void setNullDeviceClock (std::shared_ptr<NullDeviceClock>);
} // namespace engine
