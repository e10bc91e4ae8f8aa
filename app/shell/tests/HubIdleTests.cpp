// The window at rest: with the transport stopped and nothing moving the
// message thread wakes rarely and the frame tick only keeps its watch beat;
// playing runs one frame rate. Counts over a stretch of message loop run as
// the program runs it (asleep until something arrives), never times.

#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <commands/FrameTick.h>
#include <engine/model/Edit.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace juce
{
// The message loop's own step (juce_MessageManager.cpp): sleeps until an
// event arrives, dispatches it, returns.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using veskdaw::FrameTick;

struct Counts
{
    long wakeups = 0;
    juce::uint64 tickCallbacks = 0;
};

// How often the message thread woke, and the frame tick's timer fired, in
// ms milliseconds of the program's own message loop. A poke, when given, is
// posted every pokeMs from outside; its own posts are not counted.
Counts countOver (int ms, std::function<void()> poke = {}, int pokeMs = 250)
{
    auto tick = FrameTick::shared();
    const auto before = tick->timerCallbacks();
    std::atomic<bool> done { false };
    long pokes = 0;
    std::thread stopper ([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
        while (poke && std::chrono::steady_clock::now() + std::chrono::milliseconds (pokeMs) < end)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (pokeMs));
            juce::MessageManager::callAsync (poke);
            ++pokes;
        }
        std::this_thread::sleep_until (end);
        juce::MessageManager::callAsync ([&] { done = true; });
    });
    Counts c;
    while (! done.load())
    {
        juce::dispatchNextMessageOnSystemQueue (false);
        ++c.wakeups;
    }
    stopper.join();
    c.wakeups -= 1 + pokes;   // the stopper's own messages
    c.tickCallbacks = tick->timerCallbacks() - before;
    return c;
}

constexpr int seconds = 3;
} // namespace

TEST (HubIdle, AtRestTheWindowSleeps)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    ASSERT_NE (hub.getEdit(), nullptr);
    auto tick = FrameTick::shared();
    // Start-up stirs the frames; they end on their own.
    ASSERT_TRUE (pumpUntil ([&] { return ! hub.hubMoving() && ! tick->atFrameRate(); }, 10000));

    // The pointer standing still, and the pointer moving over other
    // programs (no window of ours hears it): the framework's pointer poll
    // must not come back at its fast rate.
    int step = 0;
    const std::function<void()> elsewhere = [&step] {
        ++step;
        juce::Desktop::setMousePosition ({ 40 + (step % 7) * 13, 30 + step % 5 });
    };
    for (const auto& [name, poke] : { std::pair<const char*, std::function<void()>> { "still", {} },
                                      { "moving elsewhere", elsewhere } })
    {
        SCOPED_TRACE (name);
        const int ticksBefore = hub.getUiTickCount();
        const auto c = countOver (seconds * 1000, poke);
        EXPECT_FALSE (hub.isPlaying());
        // Every timer, post and wake-up of the message thread together.
        EXPECT_LE (c.wakeups, 35L * seconds);
        // The tick only keeps its watch beat ...
        EXPECT_LE (c.tickCallbacks, (juce::uint64) (FrameTick::framesPerSecond / FrameTick::watchEvery + 1) * seconds);
        EXPECT_GE (c.tickCallbacks, 1u);
        // ... while the hub's duties still count every frame that passed.
        EXPECT_GE (hub.getUiTickCount() - ticksBefore, (int) c.tickCallbacks * FrameTick::watchEvery - FrameTick::watchEvery);
    }

    // An input stirs the frames at once.
    hub.stirred();
    EXPECT_TRUE (hub.hubMoving());
    EXPECT_TRUE (tick->atFrameRate());
}

TEST (HubIdle, PlayingRunsOneFrameRate)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    ASSERT_NE (hub.getEdit(), nullptr);
    auto tick = FrameTick::shared();
    hub.togglePlay();
    ASSERT_TRUE (hub.isPlaying());
    EXPECT_TRUE (tick->atFrameRate());

    const int ticksBefore = hub.getUiTickCount();
    const auto c = countOver (seconds * 1000);
    ASSERT_TRUE (hub.isPlaying());
    EXPECT_TRUE (tick->atFrameRate());
    // One timer at the frame rate: never more callbacks than frames, and the
    // hub is called on each of them.
    EXPECT_LE (c.tickCallbacks, (juce::uint64) (FrameTick::framesPerSecond + 1) * seconds);
    EXPECT_GT (c.tickCallbacks, (juce::uint64) (FrameTick::framesPerSecond / FrameTick::watchEvery + 1) * seconds);
    EXPECT_EQ (hub.getUiTickCount() - ticksBefore, (int) c.tickCallbacks);
    EXPECT_LE (c.wakeups, 2L * (FrameTick::framesPerSecond + 5) * seconds);

    hub.togglePlay();
    EXPECT_FALSE (hub.isPlaying());
    ASSERT_TRUE (pumpUntil ([&] { return ! tick->atFrameRate(); }, 10000));
}
