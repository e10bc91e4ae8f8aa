#include <commands/IdlePrep.h>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

using veskdaw::IdlePrep;

namespace
{
// The message queue as the pass sees it: what was scheduled and after how
// long, run one at a time by the test.
struct FakeHost final : IdlePrep::Host
{
    bool isBusy = false;
    std::deque<std::pair<int, std::function<void()>>> queue;
    bool busy() override { return isBusy; }
    void after (int ms, std::function<void()> fn) override { queue.emplace_back (ms, std::move (fn)); }
    // Runs the oldest scheduled slice; the delay it was scheduled with.
    int runOne()
    {
        auto [ms, fn] = std::move (queue.front());
        queue.pop_front();
        fn();
        return ms;
    }
};

const IdlePrep::Timing timing { 500, 30, 200 };
} // namespace

TEST (IdlePrep, RunsOneStepPerSliceInOrderAndThenSchedulesNothing)
{
    FakeHost host;
    IdlePrep prep (host, timing);
    std::vector<int> order;
    for (int i = 0; i < 3; ++i)
        prep.add ("step" + juce::String (i), [&order, i] { order.push_back (i); });
    EXPECT_TRUE (prep.finished());   // nothing runs before start
    EXPECT_TRUE (host.queue.empty());

    prep.start();
    ASSERT_EQ (host.queue.size(), 1u);
    std::vector<int> delays;
    while (! host.queue.empty())
    {
        delays.push_back (host.runOne());
        EXPECT_LE (host.queue.size(), 1u);   // one slice pending at a time
    }
    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ (delays, (std::vector<int> { 500, 30, 30 }));
    EXPECT_TRUE (prep.finished());
    EXPECT_EQ (prep.stepsRun(), 3);
}

TEST (IdlePrep, BusySlicesTakeNoStepAndTryAgainLater)
{
    FakeHost host;
    IdlePrep prep (host, timing);
    int runs = 0;
    prep.add ("a", [&runs] { ++runs; });
    prep.add ("b", [&runs] { ++runs; });
    prep.start();
    host.isBusy = true;
    host.runOne();
    host.runOne();
    EXPECT_EQ (runs, 0);
    EXPECT_EQ (prep.busySlices(), 2);
    ASSERT_EQ (host.queue.size(), 1u);
    EXPECT_EQ (host.queue.front().first, 200);

    host.isBusy = false;
    host.runOne();
    EXPECT_EQ (runs, 1);
    host.isBusy = true;   // busy again between the two steps
    host.runOne();
    EXPECT_EQ (runs, 1);
    host.isBusy = false;
    while (! host.queue.empty())
        host.runOne();
    EXPECT_EQ (runs, 2);
    EXPECT_TRUE (prep.finished());
}

TEST (IdlePrep, RestartDropsThePendingStepsAndStartsTheSongOver)
{
    FakeHost host;
    IdlePrep prep (host, timing);
    std::vector<juce::String> made;
    juce::String song = "old";
    prep.add ("mixer", [&] { made.push_back ("mixer:" + song); });
    prep.add ("score", [&] { made.push_back ("score:" + song); });
    prep.add ("live", [&] { made.push_back ("live:" + song); });
    prep.start();
    host.runOne();   // mixer of the old song

    song = "new";
    prep.restart();
    // the old pass's pending slice and the new pass's first are queued; the
    // old one runs first and does nothing
    ASSERT_EQ (host.queue.size(), 2u);
    host.runOne();
    EXPECT_EQ (made.size(), 1u);
    while (! host.queue.empty())
        host.runOne();
    EXPECT_EQ (made, (std::vector<juce::String> { "mixer:old", "mixer:new", "score:new", "live:new" }));
    EXPECT_EQ (prep.stepsRun(), 4);
}

TEST (IdlePrep, ARestartFromInsideAStepAndASliceAfterDestructionAreHarmless)
{
    FakeHost host;
    int runs = 0;
    {
        IdlePrep prep (host, timing);
        prep.add ("a", [&] {
            if (++runs == 1)
                prep.restart();   // a step that changes the song
        });
        prep.add ("b", [&] { ++runs; });
        prep.start();
        host.runOne();
        ASSERT_EQ (host.queue.size(), 1u);   // only the new pass's first slice
        host.runOne();
        EXPECT_EQ (runs, 2);
    }
    // the pass is gone: its pending slice runs nothing
    ASSERT_EQ (host.queue.size(), 1u);
    host.runOne();
    EXPECT_EQ (runs, 2);
}
