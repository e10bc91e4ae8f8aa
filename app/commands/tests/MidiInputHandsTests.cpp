/*
 * Drives MidiInputHands with fake ports and a sink that holds its work until the test asks for it.
 * A message enters through handleFrom, is routed, and is posted as a function; runPosted then
 * plays the part of the message thread, and the sink logs each decision as text. Hotplug checks
 * read the fake port list and leave delayed reopenings for the test to run by hand. Destroying the
 * hands midway shows that work still waiting does nothing afterwards.
 */
#include "commands/midi/MidiInputHands.h"

#include <gtest/gtest.h>

#include <map>

using namespace veskdaw;

namespace
{
// Ports that tests plug in and out; records who is registered on each.
struct FakeBackend : engine::MidiBackend
{
    // Tests edit this list directly to plug and unplug. Registrations in the callbacks map are not
    // touched by that, so one that vanishes was closed by the hands themselves.
    std::vector<engine::MidiPortInfo> ins;
    std::map<juce::String, juce::MidiInputCallback*> callbacks;
    int opens = 0;

    std::vector<engine::MidiPortInfo> getInputs() override { return ins; }
    std::vector<engine::MidiPortInfo> getOutputs() override { return {}; }
    // Opening works only for a port in the list, and only successes are counted. Opening an id
    // again replaces its callback, so the map keeps one entry per port while the count still shows
    // the reopening.
    bool openInput (const juce::String& id, juce::MidiInputCallback* cb) override
    {
        for (auto& p : ins)
            if (p.identifier == id)
            {
                callbacks[id] = cb;
                ++opens;
                return true;
            }
        return false;
    }
    // Closing removes a registration only for the callback that holds it, so closing with another
    // callback has no effect.
    void closeInput (const juce::String& id, juce::MidiInputCallback* cb) override
    {
        if (callbacks.count (id) && callbacks[id] == cb)
            callbacks.erase (id);
    }
    std::unique_ptr<engine::MidiOutputPort> openOutput (const juce::String&) override { return nullptr; }
};

// The hands' sink: the posted and delayed work held for the test to run,
// its clock, and every decision logged.
struct Rig final : MidiInputHands::Sink
{
    FakeBackend backend;
    std::vector<std::function<void()>> posted;
    std::vector<std::pair<int, std::function<void()>>> delayed;
    double now = 1000.0;
    juce::StringArray log;
    // Declared last so that it is destroyed first: its destructor closes ports on the backend,
    // which must still be alive then.
    std::unique_ptr<MidiInputHands> hands = std::make_unique<MidiInputHands> (backend, *this);

    void post (std::function<void()> fn) override { posted.push_back (std::move (fn)); }
    void after (int ms, std::function<void()> fn) override { delayed.emplace_back (ms, std::move (fn)); }
    double nowMs() override { return now; }
    void tempo (double bpm) override { log.add ("tempo " + juce::String (followedSongBpm (bpm), 1)); }
    void startStop (bool s) override { log.add (s ? "start" : "stop"); }
    void hwAction (const juce::String& a, float v) override { log.add ("hw " + a + " " + juce::String (v, 2)); }
    void cc (int n, float v) override { log.add ("cc " + juce::String (n) + " " + juce::String (v, 2)); }
    void note (int n, float v) override { log.add ("note " + juce::String (n) + " " + juce::String (v, 2)); }

    void runPosted()
    {
        // The list is taken out before it runs, so work that posts more work adds to a fresh list
        // instead of growing the one being looped over. Such work waits for the next call.
        auto work = std::move (posted);
        posted.clear();
        for (auto& fn : work)
            fn();
    }
};
} // namespace

TEST (MidiInputHands, StartOpensEveryPortAndRoutesThroughTheProfiles)
{
    Rig r;
    juce::TemporaryFile tmp (".json");
    tmp.getFile().replaceWithText (R"({"profiles": [{"id": "c", "match": "nanoctl",
        "controls": [{"num": 41, "action": "transport.play"}]}]})");
    // An empty result means that the profiles loaded without complaint.
    EXPECT_TRUE (r.hands->loadProfiles (tmp.getFile()).isEmpty());
    r.backend.ins = { { "k1", "Keys" }, { "c1", "NanoCtl 2" } };
    EXPECT_TRUE (r.hands->start().isEmpty());
    EXPECT_EQ (r.backend.callbacks.size(), 2u);
    EXPECT_EQ (r.hands->openPorts(), juce::StringArray ({ "k1", "c1" }));

    r.hands->handleFrom ("NanoCtl 2", juce::MidiMessage::controllerEvent (1, 41, 127));
    r.hands->handleFrom ("NanoCtl 2", juce::MidiMessage::controllerEvent (1, 7, 127)); // consumed
    r.hands->handleFrom ("Keys", juce::MidiMessage::controllerEvent (1, 7, 127));
    r.hands->handleFrom ("Keys", juce::MidiMessage::noteOn (1, 60, 0.5f));
    r.hands->handleFrom ("Keys", juce::MidiMessage::midiStart()); // clock follow is off
    EXPECT_TRUE (r.log.isEmpty()); // nothing runs on the MIDI thread
    r.runPosted();
    // Five messages give four entries, because the start message is dropped while clock follow is
    // off. Controller 7 is swallowed from the claimed port but arrives as a plain controller from
    // "Keys". The order is that of arrival.
    EXPECT_EQ (r.log, juce::StringArray ({ "hw transport.play 1.00", "hw consumed 1.00", "cc 7 1.00", "note 60 0.50" }));
}

TEST (MidiInputHands, FollowsClockAndDropsWorkAfterDestruction)
{
    Rig r;
    r.hands->setClockFollow (true);
    r.hands->start();
    // 73 clocks make 72 intervals, or three quarters of about 500 ms each, so the tempo is decided
    // on the very last one. The sink's clock must move before each message, as the time is read
    // from it.
    for (int i = 0; i <= 72; ++i)
    {
        r.now = 1000.0 + i * 20.8333;
        r.hands->handleFrom ("Keys", juce::MidiMessage::midiClock());
    }
    r.hands->handleFrom ("Keys", juce::MidiMessage::midiStop());
    r.runPosted();
    EXPECT_EQ (r.log, juce::StringArray ({ "tempo 120.0", "stop" }));

    // Posted while the hands are alive but run after they are gone. The posted function has to
    // notice this, and the log stays at its two entries.
    r.hands->handleFrom ("Keys", juce::MidiMessage::noteOn (1, 60, 1.0f));
    r.hands.reset();
    r.runPosted(); // the hub is gone: nothing runs, nothing crashes
    EXPECT_EQ (r.log.size(), 2);
}

TEST (MidiInputHands, HotplugOpensNewPortsAndClosesGoneOnes)
{
    Rig r;
    r.backend.ins = { { "a", "Keys" } };
    // Ports present at the start become the known set, so the first check below reports nothing
    // new.
    r.hands->start();
    EXPECT_TRUE (r.hands->checkHotplug().added.empty()); // nothing changed

    r.backend.ins.push_back ({ "pad", "Launchpad X" });
    auto h = r.hands->checkHotplug();
    ASSERT_EQ (h.added.size(), 1u);
    EXPECT_EQ (h.added[0].name, "Launchpad X");
    EXPECT_TRUE (r.backend.callbacks.count ("pad"));
    // A new port is opened at once and two reopenings are scheduled, at 250 and 900 ms.
    ASSERT_EQ (r.delayed.size(), 2u);
    EXPECT_EQ (r.delayed[0].first, 250);
    EXPECT_EQ (r.delayed[1].first, 900);
    const int opensBefore = r.backend.opens;
    r.delayed[0].second(); // re-registered after the delay
    EXPECT_EQ (r.backend.opens, opensBefore + 1);
    EXPECT_TRUE (r.backend.callbacks.count ("pad"));

    // Unplugged while the 900 ms reopening is still waiting, which lets the test run it too late
    // on purpose.
    r.backend.ins.pop_back();
    h = r.hands->checkHotplug();
    ASSERT_EQ (h.removed.size(), 1u);
    EXPECT_EQ (h.removed[0].identifier, "pad");
    EXPECT_FALSE (r.backend.callbacks.count ("pad"));
    r.delayed[1].second(); // a late re-registration of an unplugged port does nothing
    EXPECT_FALSE (r.backend.callbacks.count ("pad"));

    r.backend.ins.push_back ({ "pad", "Launchpad X" }); // back again: new again
    EXPECT_EQ (r.hands->checkHotplug().added.size(), 1u);

    r.hands.reset(); // closes what it opened; pending delays do nothing
    EXPECT_TRUE (r.backend.callbacks.empty());
    // The pad is still in the port list here, so a reopening that still ran would succeed and show
    // up in the map. Only the check for destroyed hands keeps it empty.
    for (auto& [ms, fn] : r.delayed)
        fn();
    EXPECT_TRUE (r.backend.callbacks.empty());
}

TEST (MidiInputHands, ProbeFiresOnTheNextNoteOnOnly)
{
    Rig r;
    int probes = 0;
    r.hands->onProbeNote = [&] { ++probes; };
    r.hands->hotplugProbe = true;
    // A controller message neither fires the probe nor uses it up. The first note-on does both, so
    // the second note finds it off. Nothing posted is run in this test, so the callback is called
    // straight from handleFrom.
    r.hands->handleFrom ("Keys", juce::MidiMessage::controllerEvent (1, 1, 5));
    EXPECT_EQ (probes, 0);
    r.hands->handleFrom ("Keys", juce::MidiMessage::noteOn (1, 60, 1.0f));
    r.hands->handleFrom ("Keys", juce::MidiMessage::noteOn (1, 61, 1.0f));
    EXPECT_EQ (probes, 1);
}
