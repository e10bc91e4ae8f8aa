#pragma once
// Waits of the tests that run the null device on its own thread.

#include "engine/model/Engine.h"

#include <chrono>
#include <thread>

namespace engine::testing
{
/** Waits until the device has rendered no block for 400 ms (it sleeps; a
    device a loaded machine merely kept from running rarely misses that
    long); false if it never stops within twenty seconds. */
inline bool deviceFallsAsleep (const DeviceManager& dm)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::seconds (20);
    auto blocks = dm.getNumBlocksRendered();
    auto since = Clock::now();
    while (Clock::now() < end)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        const auto now = dm.getNumBlocksRendered();
        if (now != blocks)
        {
            blocks = now;
            since = Clock::now();
        }
        else if (Clock::now() - since > std::chrono::milliseconds (400))
            return true;
    }
    return false;
}

/** Waits for the condition to hold; false after twenty seconds. */
template <typename Condition>
bool holdsSoon (Condition&& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}
} // namespace engine::testing
