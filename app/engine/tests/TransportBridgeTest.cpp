// Playhead conversions, the Link listener's work and the watchdog's choice of
// output devices.
#include "BridgeTestUtil.h"

#include <engine/bridge/TransportBridges.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <thread>

using namespace bridgetest;

namespace
{
// Checks that quarter notes and seconds convert both ways, that Link requests reach a host and its
// Edit, and in what order output devices are tried. The fake host keeps its own Song, borrows an
// Edit that the test owns, and records tempo, status, button and stop calls, so a test can compare
// what LinkBridge asked for with where the Edit ended up. Until a test lends it an Edit, liveEdit
// returns null. Position requests take effect only when the message loop runs, so their test has
// to pump it.
struct FakeHost : veskdaw::LinkHost
{
    engine::Edit* edit = nullptr;
    veskdaw::Song song;
    juce::StringArray statuses;
    juce::String playText;
    int tempoChanges = 0, stops = 0, peers = 3;
    // applyingDuringStop keeps linkApplying as it was inside stopPlayback; by the time the bridge
    // call returns, the flag is down again.
    bool applyingDuringStop = false, refuse = false;

    engine::Edit* liveEdit() override { return edit; }
    // As the song session does: the song and the Edit's first tempo, unless refused.
    bool followTempo (double bpm) override
    {
        // Refusing comes before either tempo is written, so Song and Edit stay in step and the
        // caller learns of it only from the false.
        if (refuse)
            return false;
        song.bpm = bpm;
        edit->getTempoSequence().setBpm (0, bpm);
        ++tempoChanges;
        return true;
    }
    void showStatus (const juce::String& s) override { statuses.add (s); }
    void setPlayButtonText (const juce::String& t) override { playText = t; }
    void stopPlayback() override
    {
        ++stops;
        applyingDuringStop = linkApplying;
        edit->getTransport().stop();
    }
    int linkPeerCount() override { return peers; }
};
} // namespace

TEST (TransportBridge, QuartersAndTimeThroughMeterAndTempo)
{
    auto s = song (8.0, 120.0);
    // Two 6/8 bars last 3 quarters each, so 4/4 begins at quarter 6, which is Edit beat 12 because
    // the 6/8 beats are eighths.
    s.meterMap = { { 0.0, 6, 8 }, { 2.0, 4, 4 } };
    s.tempoMap = { { 4.0, 90.0, 0.0 } };
    s.tracks = { track ("t") };
    auto eng = makeTestEngine();
    auto edit = veskdaw::buildEdit (*eng, s);
    auto& tempo = edit->getTempoSequence();

    // Without an Edit there is no tempo sequence to ask, and both directions answer 0.
    EXPECT_DOUBLE_EQ (veskdaw::timeAtQuarter (s, nullptr, 3.0), 0.0);
    EXPECT_DOUBLE_EQ (veskdaw::quarterAtTime (s, nullptr, 3.0), 0.0);
    // A quarter before the start is held at the time of quarter 0.
    EXPECT_DOUBLE_EQ (veskdaw::timeAtQuarter (s, edit.get(), -3.0), veskdaw::timeAtQuarter (s, edit.get(), 0.0));
    EXPECT_DOUBLE_EQ (veskdaw::timeAtQuarter (s, edit.get(), 3.0), tempo.toTime (6.0)); // 6/8: quarter 3 = eighth 6

    // round trips on both sides of the meter change and through the ramp
    for (double q : { 0.0, 1.5, 5.999, 6.0, 6.5, 13.0, 20.25, 31.0 })
        EXPECT_NEAR (veskdaw::quarterAtTime (s, edit.get(), veskdaw::timeAtQuarter (s, edit.get(), q)), q, 1e-9) << q;
    EXPECT_LT (veskdaw::quarterAtTime (s, edit.get(), -1.0), 0.0); // negative times are not clamped
}

TEST (TransportBridge, LinkTempoStartStopAndPeers)
{
    FakeHost host;
    veskdaw::LinkBridge bridge (host);
    // followTempo in the fake host uses its Edit unchecked, so the bridge has to stop before
    // calling it.
    bridge.linkRequestedTempoChange (130.0); // no Edit: nothing
    EXPECT_EQ (host.tempoChanges, 0);

    auto eng = makeTestEngine();
    host.song = song (4.0, 120.0);
    host.song.tracks = { track ("t") };
    auto edit = veskdaw::buildEdit (*eng, host.song);
    host.edit = edit.get();

    // Both ends of the range count: 40 and 220 are taken, while 39.9 and 220.5 leave song and Edit
    // alone.
    const std::pair<double, bool> tempos[] = { { 220.0, true }, { 220.5, false }, { 39.9, false }, { 40.0, true } };
    for (auto [bpm, taken] : tempos)
    {
        // Read anew each round, since a taken tempo becomes the next one's starting point: 220.5
        // and 39.9 must both leave 220.
        const double before = host.song.bpm;
        bridge.linkRequestedTempoChange (bpm);
        EXPECT_DOUBLE_EQ (host.song.bpm, taken ? bpm : before) << bpm;
        EXPECT_DOUBLE_EQ (edit->getTempoSequence().getTempo (0).bpm, taken ? bpm : before) << bpm;
    }
    EXPECT_EQ (host.tempoChanges, 2);
    EXPECT_EQ (host.statuses.joinIntoString ("|"), "LINK tempo -> 220.0|LINK tempo -> 40.0");
    // A song that may not change now (a take under review) keeps its tempo,
    // and the status claims nothing.
    host.refuse = true;
    bridge.linkRequestedTempoChange (100.0);
    EXPECT_DOUBLE_EQ (host.song.bpm, 40.0);
    EXPECT_EQ (host.statuses.size(), 2);

    // start from time 0 even with a loop region and a position elsewhere
    edit->getTransport().setLoopRange ({ 2.0, 4.0 });
    edit->getTransport().setLooping (true);
    // Position 3 lies inside the loop, so only an explicit jump to 0 can satisfy the check after
    // the start.
    edit->getTransport().setPosition (3.0);
    bridge.linkRequestedStartStopChange (true);
    EXPECT_TRUE (edit->getTransport().isPlaying());
    EXPECT_DOUBLE_EQ (edit->getTransport().getPosition(), 0.0);
    EXPECT_EQ (host.playText, "Stop");
    EXPECT_FALSE (host.linkApplying);

    bridge.linkRequestedStartStopChange (false);
    EXPECT_EQ (host.stops, 1);
    EXPECT_TRUE (host.applyingDuringStop); // so the window sends no stop back to Link
    EXPECT_FALSE (host.linkApplying);
    bridge.linkRequestedStartStopChange (false); // already stopped: nothing
    EXPECT_EQ (host.stops, 1);

    bridge.linkConnectionChanged();
    EXPECT_EQ (host.statuses[host.statuses.size() - 1], "LINK: 3 peer(s) in the session");
}

TEST (TransportBridge, LinkPositionRequestsRunOnTheMessageThreadAndStopAtZero)
{
    // Makes this thread the message thread. Declared first, it is destroyed last, after the bridge
    // and the Edit.
    juce::ScopedJuceInitialiser_GUI messageLoop;
    FakeHost host;
    auto eng = makeTestEngine();
    host.song = song (4.0, 120.0);
    host.song.tracks = { track ("t") };
    auto edit = veskdaw::buildEdit (*eng, host.song);
    host.edit = edit.get();
    edit->getTransport().setPosition (1.0); // beat 2

    {
        veskdaw::LinkBridge bridge (host);
        // Requests are in beats relative to the playhead: beat 2 - 8 = -6, which is held at 0.
        bridge.applyPositionChange (-8.0);
        EXPECT_DOUBLE_EQ (edit->getTransport().getPosition(), 0.0);
        edit->getTransport().setPosition (1.0);
        // Beat 2 + 2 = 4, and at 120 bpm that is 2 seconds.
        bridge.applyPositionChange (2.0);
        EXPECT_DOUBLE_EQ (edit->getTransport().getPosition(), 2.0);

        // posted from another thread, carried out by the message loop
        std::thread other ([&bridge] { bridge.linkRequestedPositionChange (-2.0); });
        // Joining only proves that the request was posted; the playhead moves once the loop below
        // dispatches it, from beat 4 back to 2, or 1 second.
        other.join();
        // Waits in 10 ms slices for at most about 10 seconds, and leaves early once the position
        // arrives.
        for (int i = 0; i < 1000 && edit->getTransport().getPosition() != 1.0; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        EXPECT_DOUBLE_EQ (edit->getTransport().getPosition(), 1.0);

        bridge.linkRequestedPositionChange (4.0); // the bridge goes before the message runs
    }
    // Gives the pending message its chance to run. Had it still acted, the playhead would stand at
    // beat 6, or 3 seconds.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_DOUBLE_EQ (edit->getTransport().getPosition(), 1.0);
}

TEST (TransportBridge, WatchdogCandidateOrder)
{
    const juce::StringArray available { "hw:0", "Default Output", "PipeWire Sound Server", "USB pipewire sink" };
    // The wanted device leads even when it is not available, then names containing PipeWire in any
    // letter case, then the default output, then the rest.
    EXPECT_EQ (veskdaw::audioOutputCandidates ("gone", available).joinIntoString ("|"),
               "gone|PipeWire Sound Server|USB pipewire sink|Default Output|hw:0");
    // A wanted device that is also available is listed once, so hw:0 does not return at the end.
    EXPECT_EQ (veskdaw::audioOutputCandidates ("hw:0", available).joinIntoString ("|"),
               "hw:0|PipeWire Sound Server|USB pipewire sink|Default Output");
    EXPECT_EQ (veskdaw::audioOutputCandidates ("", { "a", "b" }).joinIntoString ("|"), "a|b");
    EXPECT_EQ (veskdaw::healedOutputMessage ("x"),
               "audio output was dead (device unplugged / save-time storm) - healed to 'x'");
}
