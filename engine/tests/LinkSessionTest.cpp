// Ableton Link tests. Link sends multicast, so these tests run only inside a
// private network namespace with nothing but loopback: main re-runs the
// program under `unshare -rn` with lo up, and skips every test when that is
// not possible here. Nothing reaches the host's network.

#include "LiveTestUtil.h"

#include "engine/live/EditLive.h"
#include "engine/live/LinkSession.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using namespace engine;
using namespace engine::livetest;

namespace
{
bool insidePrivateNetwork()
{
    auto* v = std::getenv ("VESK_LINK_NETNS");
    return v != nullptr && juce::String (v) == "1";
}

struct Recorder : public AbletonLink::Listener
{
    void linkRequestedTempoChange (double bpm) override { tempos.push_back (bpm); onMessageThread = onMessageThread && isMessageThread(); }
    void linkRequestedStartStopChange (bool p) override { startStops.push_back (p); onMessageThread = onMessageThread && isMessageThread(); }
    void linkConnectionChanged() override { ++connections; onMessageThread = onMessageThread && isMessageThread(); }
    void linkRequestedPositionChange (double d) override { positions.push_back (d); }
    static bool isMessageThread() { return juce::MessageManager::existsAndIsCurrentThread(); }

    std::vector<double> tempos, positions;
    std::vector<bool> startStops;
    int connections = 0;
    bool onMessageThread = true;
};

/** Runs the message loop until the condition holds or the time is up. */
template <typename Fn>
bool waitFor (Fn&& condition, int timeoutMs = 6000)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > until)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    return true;
}

struct LinkTest : public ::testing::Test, public LiveFixture
{
    void SetUp() override
    {
        if (! insidePrivateNetwork())
            GTEST_SKIP() << "no private network namespace here: Link tests skipped";
    }
    juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace

TEST_F (LinkTest, TwoEditsFindEachOtherAndPassTempoAndStartStopThroughTheMessageThread)
{
    auto a = newEdit (1, 120.0);
    auto b = newEdit (1, 100.0);
    Recorder ra, rb;
    auto& la = a->getAbletonLink();
    auto& lb = b->getAbletonLink();
    EXPECT_EQ (&la, &a->getAbletonLink());
    la.addListener (&ra);
    lb.addListener (&rb);
    EXPECT_EQ (la.getNumPeers(), 0);
    EXPECT_DOUBLE_EQ (la.getSessionTempo(), 120.0);   // off: the edit's tempo

    la.setEnabled (true);
    la.enableStartStopSync (true);
    lb.setEnabled (true);
    lb.enableStartStopSync (true);
    ASSERT_TRUE (waitFor ([&] { return la.getNumPeers() == 1 && lb.getNumPeers() == 1 && rb.connections > 0; }));
    EXPECT_TRUE (la.isConnected());

    la.requestTempoChange (133.0);
    // Link keeps a tempo as whole microseconds per beat
    ASSERT_TRUE (waitFor ([&] { return ! rb.tempos.empty() && std::abs (rb.tempos.back() - 133.0) < 1.0e-3; }));
    EXPECT_NEAR (lb.getSessionTempo(), 133.0, 1.0e-3);

    la.requestStartStopChange (true);
    ASSERT_TRUE (waitFor ([&] { return ! rb.startStops.empty() && rb.startStops.back(); }));

    // without start/stop sync the request is not passed on
    lb.enableStartStopSync (false);
    const auto seen = rb.startStops.size();
    la.requestStartStopChange (false);
    waitFor ([] { return false; }, 600);
    EXPECT_EQ (rb.startStops.size(), seen);

    EXPECT_TRUE (ra.onMessageThread);
    EXPECT_TRUE (rb.onMessageThread);

    // the other side leaves: the peer count drops
    lb.setEnabled (false);
    ASSERT_TRUE (waitFor ([&] { return la.getNumPeers() == 0; }, 10000));
    la.removeListener (&ra);
    lb.removeListener (&rb);
}

TEST_F (LinkTest, APlayingEditOutOfPhaseWithTheSessionIsAskedToMove)
{
    auto a = newEdit (1, 120.0);
    auto b = newEdit (1, 120.0);
    Recorder rb;
    a->getAbletonLink().setEnabled (true);
    b->getAbletonLink().setEnabled (true);
    b->getAbletonLink().setPositionTolerance (0.05);
    b->getAbletonLink().addListener (&rb);
    ASSERT_TRUE (waitFor ([&] { return b->getAbletonLink().getNumPeers() == 1; }));

    b->getTransport().play();
    ASSERT_TRUE (waitFor ([&] { return ! rb.positions.empty(); }));
    for (auto d : rb.positions)
        EXPECT_LE (std::abs (d), 2.0);
    b->getTransport().stop();
    b->getAbletonLink().removeListener (&rb);
}

//==============================================================================
int main (int argc, char** argv)
{
    if (! insidePrivateNetwork() && std::getenv ("VESK_LINK_NETNS") == nullptr)
    {
        // a probe first: can this user make a network namespace at all?
        if (std::system ("unshare -rn true > /dev/null 2>&1") == 0)
        {
            // lo up (with multicast and a route for it) marks the run as private;
            // without it the tests skip
            setenv ("VESK_LINK_NETNS", "0", 1);
            static std::string script =
                "VESK_LINK_NETNS=0; "
                "if ip link set lo up 2>/dev/null; then "
                "ip link set lo multicast on 2>/dev/null; ip route add 224.0.0.0/4 dev lo 2>/dev/null; "
                "VESK_LINK_NETNS=1; fi; export VESK_LINK_NETNS; exec \"$0\" \"$@\"";
            static std::string unshare = "unshare", flags = "-rn", sh = "sh", c = "-c";
            std::vector<char*> args { unshare.data(), flags.data(), sh.data(), c.data(), script.data() };
            for (int i = 0; i < argc; ++i)
                args.push_back (argv[i]);
            args.push_back (nullptr);
            execvp ("unshare", args.data());
        }
        setenv ("VESK_LINK_NETNS", "0", 1);   // tests skip
    }
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
