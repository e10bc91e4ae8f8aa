// The shared frame tick: who is called on which beat, what the timer is set
// to, and subscriptions that come and go during a frame.

#include <gtest/gtest.h>

#include "DisplayTest.h"

#include "commands/FrameTick.h"
#include "commands/PointerPoll.h"

#include <vector>

using veskdaw::FrameTick;

namespace
{
struct Probe
{
    bool moving = false;
    std::vector<int> frames;   // the frames argument of every call

    FrameTick::Client client (bool watches)
    {
        FrameTick::Client c;
        c.moving = [this] { return moving; };
        c.frame = [this] (int n) { frames.push_back (n); };
        c.watches = watches;
        return c;
    }
};

using displaytest::pumpUntil;
} // namespace

TEST (FrameTick, MovingPartsGetEveryFrameWatchersTheWatchBeat)
{
    auto tick = std::make_shared<FrameTick>();
    Probe mover, watcher, still;
    auto a = tick->subscribe (mover.client (false));
    auto b = tick->subscribe (watcher.client (true));
    auto c = tick->subscribe (still.client (false));

    // Something moves: frames at the frame rate; the watcher only every
    // watchEvery frames, told how many passed.
    constexpr int w = FrameTick::watchEvery;
    static_assert (w > 1);
    mover.moving = true;
    for (int i = 0; i < 2 * w; ++i)
        tick->beat();
    EXPECT_EQ (tick->intervalMs(), FrameTick::frameMs);
    EXPECT_EQ (mover.frames, std::vector<int> (2 * w, 1));
    EXPECT_EQ (watcher.frames, (std::vector<int> { w, w }));
    EXPECT_TRUE (still.frames.empty());

    // It comes to rest: the next beat sets the watch interval, and each
    // watch beat calls only the watcher.
    mover.moving = false;
    tick->beat();
    EXPECT_EQ (tick->intervalMs(), FrameTick::watchEvery * FrameTick::frameMs);
    watcher.frames.clear();
    for (int i = 0; i < 3; ++i)
        tick->beat();
    EXPECT_EQ (mover.frames.size(), (size_t) (2 * w));
    EXPECT_TRUE (still.frames.empty());
    // The first watch beat lands on the watch grid (w - 1 frames after the
    // resting beat), a full watch after the last call.
    EXPECT_EQ (watcher.frames, (std::vector<int> { w, w, w }));

    // A part that starts moving by itself is seen on the watch beat; wake()
    // brings the frame rate back at once.
    still.moving = true;
    tick->beat();
    EXPECT_EQ (still.frames.size(), 1u);
    EXPECT_EQ (tick->intervalMs(), FrameTick::frameMs);
    still.moving = false;
    tick->beat();
    EXPECT_GT (tick->intervalMs(), FrameTick::frameMs);
    tick->wake();
    EXPECT_EQ (tick->intervalMs(), FrameTick::frameMs);

    // A capture draws every part once, moving or not.
    const auto before = still.frames.size();
    tick->frameAll();
    EXPECT_EQ (still.frames.size(), before + 1);
}

TEST (FrameTick, StopsWithNothingToWatchUntilWoken)
{
    auto tick = std::make_shared<FrameTick>();
    Probe p;
    auto s = tick->subscribe (p.client (false));
    tick->beat();
    EXPECT_EQ (tick->intervalMs(), 0);
    EXPECT_TRUE (p.frames.empty());
    s.wake();
    EXPECT_EQ (tick->intervalMs(), FrameTick::frameMs);
    s.reset();
    EXPECT_EQ (tick->subscribers(), 0);
    EXPECT_EQ (tick->intervalMs(), 0);
}

TEST (FrameTick, SubscriptionsMayComeAndGoDuringAFrame)
{
    auto tick = std::make_shared<FrameTick>();
    Probe later;
    FrameTick::Subscription self, added;
    int selfCalls = 0;
    FrameTick::Client c;
    c.moving = [] { return true; };
    c.frame = [&] (int) {
        ++selfCalls;
        self.reset();                                   // leaves in its own frame
        added = tick->subscribe (later.client (true));  // and brings another
    };
    self = tick->subscribe (std::move (c));
    tick->beat();
    EXPECT_EQ (selfCalls, 1);
    EXPECT_TRUE (later.frames.empty());   // joined after this beat's round
    EXPECT_EQ (tick->subscribers(), 1);
    // Nobody moves now, but a newcomer is looked at on the next frame.
    EXPECT_EQ (tick->intervalMs(), FrameTick::frameMs);
    for (int i = 0; i < 4; ++i)
        tick->beat();
    EXPECT_EQ (selfCalls, 1);
    EXPECT_FALSE (later.frames.empty());
}

TEST (FrameTick, StepsCarryTheRemainder)
{
    // Watch beats of 4 frames for two seconds give each rate its steps.
    for (int perSecond : { 8, 12, 20, 24, 30 })
    {
        FrameTick::Steps steps { perSecond };
        int total = 0;
        for (int beat = 0; beat < 15; ++beat)
            total += steps.take (4);
        EXPECT_EQ (total, 2 * perSecond) << perSecond;
    }
    FrameTick::Steps meter { 20 };
    EXPECT_EQ (meter.take (1), 0);
    EXPECT_EQ (meter.take (1), 1);
    EXPECT_EQ (meter.take (1), 1);
}

TEST (FrameTick, SharedTickLivesWhileHeld)
{
    Probe p;
    auto s = FrameTick::join (p.client (false));
    auto* first = FrameTick::shared().get();
    EXPECT_EQ (FrameTick::shared().get(), first);
    EXPECT_EQ (first->subscribers(), 1);
    s.reset();
    // Released: a later join makes a fresh tick with no one on it.
    auto t = FrameTick::join (p.client (false));
    EXPECT_EQ (FrameTick::shared()->subscribers(), 1);
}

TEST (FrameTick, TheTimerDropsToTheWatchBeatWhenMotionEnds)
{
    auto tick = std::make_shared<FrameTick>();
    Probe mover, watcher;
    auto a = tick->subscribe (mover.client (false));
    auto b = tick->subscribe (watcher.client (true));
    mover.moving = true;
    tick->wake();
    ASSERT_TRUE (pumpUntil ([&] { return mover.frames.size() >= 6; }, 5000));
    EXPECT_EQ (tick->intervalMs(), FrameTick::frameMs);
    mover.moving = false;
    const auto moved = mover.frames.size(), watched = watcher.frames.size();
    const auto callbacks = tick->timerCallbacks();
    ASSERT_TRUE (pumpUntil ([&] { return watcher.frames.size() >= watched + 3; }, 5000));
    EXPECT_EQ (mover.frames.size(), moved);
    EXPECT_EQ (tick->intervalMs(), FrameTick::watchEvery * FrameTick::frameMs);
    // Every callback after motion ended was a watch beat, bar the one that noticed it.
    EXPECT_LE (tick->timerCallbacks() - callbacks, (juce::uint64) (watcher.frames.size() - watched) + 1);
}

TEST (FrameTick, MinimisedTheWatchBeatComesOnceASecondAndRestoringBeatsAtOnce)
{
    auto tick = std::make_shared<FrameTick>();
    Probe mover, watcher;
    auto a = tick->subscribe (mover.client (false));
    auto b = tick->subscribe (watcher.client (true));
    tick->beat();
    ASSERT_EQ (tick->intervalMs(), FrameTick::watchEvery * FrameTick::frameMs);

    // Minimised at rest: the timer is set to a second, and each beat
    // tells the watcher a second's frames passed.
    tick->setMinimised (true);
    tick->beat();
    EXPECT_EQ (tick->intervalMs(), FrameTick::minimisedWatchEvery * FrameTick::frameMs);
    watcher.frames.clear();
    for (int i = 0; i < 3; ++i)
        tick->beat();
    EXPECT_EQ (watcher.frames, std::vector<int> (3, FrameTick::minimisedWatchEvery));
    EXPECT_TRUE (mover.frames.empty());

    // Something moves while minimised (a song plays on): frames at the frame rate.
    mover.moving = true;
    tick->wake();
    EXPECT_EQ (tick->intervalMs(), FrameTick::frameMs);
    tick->beat();
    EXPECT_EQ (mover.frames.size(), 1u);
    mover.moving = false;
    tick->beat();
    EXPECT_EQ (tick->intervalMs(), FrameTick::minimisedWatchEvery * FrameTick::frameMs);

    // Restored: the next frame is a watch beat, then the usual watch interval.
    watcher.frames.clear();
    tick->setMinimised (false);
    EXPECT_EQ (tick->intervalMs(), FrameTick::frameMs);
    tick->beat();
    EXPECT_EQ (watcher.frames.size(), 1u);
    EXPECT_EQ (tick->intervalMs(), FrameTick::watchEvery * FrameTick::frameMs);
}

TEST (PointerPoll, MinimisedTheDesktopsPollStopsAndTheTickSlowsRestoredBothComeBack)
{
    // a global mouse listener, as every text editor has: the desktop polls the pointer
    struct Listener : juce::MouseListener {} listener;
    juce::Desktop::getInstance().addGlobalMouseListener (&listener);
    auto tick = FrameTick::shared();
    {
        veskdaw::PointerPoll poll;
        ASSERT_TRUE (veskdaw::PointerPoll::desktopPolls());

        tick->setMinimised (true);
        tick->beat();
        tick->beat();
        EXPECT_FALSE (veskdaw::PointerPoll::desktopPolls());
        EXPECT_EQ (tick->intervalMs(), FrameTick::minimisedWatchEvery * FrameTick::frameMs);

        tick->setMinimised (false);
        tick->beat();
        EXPECT_TRUE (veskdaw::PointerPoll::desktopPolls());
        EXPECT_EQ (tick->intervalMs(), FrameTick::watchEvery * FrameTick::frameMs);
    }
    juce::Desktop::getInstance().removeGlobalMouseListener (&listener);
}
