// The window's MIDI hands on fake ports: hot-plug reports, clock start and
// stop, controller profiles, hardware actions, MIDI learn and its bindings
// through a rename, the scene pads and their lights.

#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <engine/model/Edit.h>
#include <engine/live/MidiDevices.h>
#include <engine/model/Plugin.h>
#include <engine/live/Recording.h>
#include <engine/model/Track.h>

#include <gtest/gtest.h>

#include <map>

namespace
{
// Records what is sent in a vector that belongs to the test, so it can still be read although the
// engine owns the port. The vector has to outlive the port.
struct FakeOut : engine::MidiOutputPort
{
    explicit FakeOut (std::vector<juce::MidiMessage>& s) : sent (s) {}
    void send (const juce::MidiMessage& m) override { sent.push_back (m); }
    std::vector<juce::MidiMessage>& sent;
};

// Ports a test plugs in and out; shared with the test through a pointer
// because the engine owns the backend.
struct Ports
{
    // A test plugs a device in or out by editing these lists and then calling checkHotplug.
    std::vector<engine::MidiPortInfo> ins, outs;
    std::map<juce::String, int> callbacks; // identifier -> callbacks registered
    // Shared by every output port, whichever identifier was opened, so a count means something
    // only after clearing it.
    std::vector<juce::MidiMessage> padSent;
};

// Answers from the lists in Ports as they stand at each call. It holds only a reference, so Ports
// has to outlive the engine that owns this backend.
struct FakeBackend : engine::MidiBackend
{
    explicit FakeBackend (Ports& p) : ports (p) {}
    std::vector<engine::MidiPortInfo> getInputs() override { return ports.ins; }
    std::vector<engine::MidiPortInfo> getOutputs() override { return ports.outs; }
    bool openInput (const juce::String& id, juce::MidiInputCallback*) override
    {
        // Only a port that is listed at this moment opens. Each success adds one to its count, so
        // a port opened twice stands at two.
        for (auto& p : ports.ins)
            if (p.identifier == id)
            {
                ++ports.callbacks[id];
                return true;
            }
        return false;
    }
    void closeInput (const juce::String& id, juce::MidiInputCallback*) override
    {
        // Stops at zero, so a close without an open cannot make the count negative and hide a
        // later open.
        if (ports.callbacks[id] > 0)
            --ports.callbacks[id];
    }
    std::unique_ptr<engine::MidiOutputPort> openOutput (const juce::String&) override
    {
        return std::make_unique<FakeOut> (ports.padSent);
    }
    Ports& ports;
};

// Runs the message loop for a short while. Tests that feed messages through handleFrom call it
// before they look at the result.
void pump (int ms = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// The order of the members matters: hub comes last and is also reset in TearDown, so the window
// and its engine are gone before ports, the environment and JUCE itself.
struct MidiHub : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    Ports ports;
    std::unique_ptr<MainComponent> hub;

    void SetUp() override
    {
        // Written before the window exists, so it is there whenever the profiles are read. The
        // first profile covers notes 36 to 43 and CC 7 and names no channel; the second has a
        // pattern that is not a valid regular expression, which the hot-plug test expects to be
        // reported.
        env.root.getChildFile ("agent/controller_profiles.json")
            .replaceWithText (R"({"profiles": [
                {"id": "pads", "match": "pad ctl", "controls": [
                    {"type": "note", "num": 36, "num_hi": 43, "action": "transport.play"},
                    {"type": "cc", "num": 7, "action": "fader.master"}]},
                {"id": "broken", "match": "([", "controls": []}
            ]})");
        ::setenv ("VESKDAW_CLOCK_FOLLOW", "1", 1);
        ports.ins = { { "kbd-1", "Keys 49" } };
        ports.outs = { { "pad-out", "Launchpad Mini" } };
        hub = std::make_unique<MainComponent>();
        // The order is stop, swap the backend, start, so that ports opened on the former backend
        // are finished with before the fake one takes over. Clearing the chat leaves only messages
        // that come after this point.
        hub->getMidiDock().stop();
        hub->getChat().clear();
        engine::getMidiDevices (hub->getEngine()).setBackend (std::make_unique<FakeBackend> (ports));
        hub->getMidiDock().start (false);
        ::unsetenv ("VESKDAW_CLOCK_FOLLOW");
    }
    void TearDown() override { hub.reset(); }

    veskdaw::Song& song() { return hub->getStore().song; }
    // Taking back() needs at least one message; after SetUp the report about the bad pattern is
    // already there.
    juce::String lastChat() { return hub->getChat().messages().back().text; }
};
} // namespace

TEST_F (MidiHub, PortsOpenAtStartAndHotplugIsReportedBothWays)
{
    // The profile whose pattern does not compile is reported once, however
    // many port names meet the profiles afterwards.
    auto reported = [this] {
        int n = 0;
        for (auto& m : hub->getChat().messages())
            n += m.text.contains ("\"broken\": bad pattern") ? 1 : 0;
        return n;
    };
    EXPECT_EQ (reported(), 1);

    // A reference to the dock's live list, so the checks further down see ports come and go
    // without asking again.
    const auto& open = hub->getMidiDock().hands()->openPorts();
    EXPECT_EQ (open, juce::StringArray { "kbd-1" });
    hub->getMidiDock().checkHotplug(); // nothing changed
    EXPECT_EQ (open, juce::StringArray { "kbd-1" });

    ports.ins.push_back ({ "ctl-2", "Pad Ctl MK2" });
    hub->getMidiDock().checkHotplug();
    EXPECT_TRUE (open.contains ("ctl-2"));
    EXPECT_GE (ports.callbacks["ctl-2"], 1);
    EXPECT_EQ (hub->getStatusText(), "MIDI in: Pad Ctl MK2 (hot)");
    EXPECT_TRUE (lastChat().startsWith ("Pad Ctl MK2 plugged in - live")) << lastChat();
    // The new port's live input plays into a track of the song.
    ASSERT_FALSE (song().tracks.empty());
    EXPECT_TRUE (lastChat().endsWith (" on " + song().tracks.front().name)) << lastChat();

    // Removes the first entry, which is kbd-1; ctl-2 stays plugged in.
    ports.ins.erase (ports.ins.begin());
    hub->getMidiDock().checkHotplug();
    EXPECT_FALSE (open.contains ("kbd-1"));
    EXPECT_EQ (hub->getStatusText(), "midi device unplugged");

    // A port plugged in while the second track is selected plays into it.
    ASSERT_GE (song().tracks.size(), 2u);
    // The hook supplies a track index counted from zero, so 1 is the second track.
    hub->primaryTrackHook = [] { return 1; };
    ports.ins.push_back ({ "kbd-3", "Keys 61" });
    hub->getMidiDock().checkHotplug();
    EXPECT_TRUE (lastChat().endsWith (" on " + song().tracks[1].name)) << lastChat();
    const int target = engine::getAudioTracks (*hub->getEdit())[1]->itemID;
    int routed = 0;
    for (auto* instance : hub->getEdit()->getAllInputDevices())
        if (instance->getInputDevice().getDeviceType() == engine::InputDeviceType::physicalMidiDevice)
        {
            // The inputs are all moved, not just the new one: ctl-2 was routed to the first track
            // when it was plugged in and now has to target the second track alone.
            EXPECT_EQ (instance->getTargets(), std::vector<int> { target });
            EXPECT_EQ (instance->getInputDevice().getMonitorMode(), engine::MonitorMode::on);
            ++routed;
        }
    // At least two, for ctl-2 and kbd-3, which are both plugged in at this point.
    EXPECT_GE (routed, 2);

    // Plugged back in, it is new again.
    ports.ins.push_back ({ "kbd-1", "Keys 49" });
    hub->getMidiDock().checkHotplug();
    EXPECT_EQ (hub->getStatusText(), "MIDI in: Keys 49 (hot)");
    EXPECT_EQ (reported(), 1);
}

TEST_F (MidiHub, AFollowedClockTempoReachesTheSongAndTheEdit)
{
    ASSERT_NE (hub->getEdit(), nullptr);
    // The measured tempo is rounded before it is stored: 127.96 has to arrive in the song and in
    // the Edit as 128.0.
    hub->getMidiDock().followClockTempo (127.96);
    EXPECT_DOUBLE_EQ (song().bpm, 128.0);
    EXPECT_NEAR (hub->getEdit()->getTempoSequence().getTempo (0).bpm, 128.0, 1e-9);
    EXPECT_EQ (hub->getStatusText(), "CLOCK IN -> 128.0 (external gear is the conductor)");
    // A countdown above zero shows that a save is pending for the new tempo.
    EXPECT_GT (hub->getStore().autosaveCountdown, 0);
}

TEST_F (MidiHub, ClockStartAndStopDriveTheTransport)
{
    ASSERT_NE (hub->getEdit(), nullptr);
    // The message comes in under a port name. Its effect on the transport is checked only after
    // the message loop has run.
    hub->getMidiDock().hands()->handleFrom ("Keys 49", juce::MidiMessage::midiStart());
    pump();
    EXPECT_TRUE (hub->isPlaying());
    EXPECT_EQ (hub->getStatusText(), "CLOCK IN: START");
    hub->getMidiDock().hands()->handleFrom ("Keys 49", juce::MidiMessage::midiStop());
    pump();
    EXPECT_FALSE (hub->isPlaying());
    EXPECT_EQ (hub->getStatusText(), "CLOCK IN: STOP");
}

TEST_F (MidiHub, AProfiledDeviceReachesItsActionsAndNothingElse)
{
    // "master" is accepted here in place of a track name; it is also a name that renameTrack
    // refuses.
    auto* master = hub->getMidiDock().findParamOnTrack ("master", "volume");
    ASSERT_NE (master, nullptr);
    // Note 40 lies within the profile's range of 36 to 43, and channel 3 does not matter because
    // the profile names none.
    EXPECT_EQ (hub->getMidiDock().hands()->profiles().resolve ("Pad Ctl MK2", true, 3, 40), "transport.play");

    // A pad of the profile's note range plays; the controller moves the master fader.
    hub->getMidiDock().hands()->handleFrom ("Pad Ctl MK2", juce::MidiMessage::noteOn (3, 40, (juce::uint8) 100));
    // A controller value of 127 is the top of the range, 127 / 127 = 1.0, so the fader has to end
    // at its normalised maximum.
    hub->getMidiDock().hands()->handleFrom ("Pad Ctl MK2", juce::MidiMessage::controllerEvent (1, 7, 127));
    pump();
    EXPECT_TRUE (hub->isPlaying());
    EXPECT_NEAR (master->getValueRange().convertTo0to1 (master->getBaseValue()), 1.0f, 1e-4);

    // A control the profile lacks is swallowed: it completes no learn.
    hub->getMidiDock().armLearn (0, "volume");
    hub->getMidiDock().hands()->handleFrom ("Pad Ctl MK2", juce::MidiMessage::controllerEvent (1, 9, 64));
    pump();
    EXPECT_TRUE (song().midiMap.empty());
    // The learn is still armed on track 0, so the swallowed controller neither completed nor
    // cancelled it.
    EXPECT_EQ (hub->getMidiDock().learn().track(), 0);
}

TEST_F (MidiHub, HardwareActionsActOnTheTransportAndFaders)
{
    hub->getMidiDock().applyHwAction ("transport.play", 1.0f);
    hub->getMidiDock().applyHwAction ("transport.play", 1.0f); // a repeated play never stops
    EXPECT_TRUE (hub->isPlaying());
    hub->getMidiDock().applyHwAction ("transport.stop", 0.3f); // a knob in its lower half
    EXPECT_TRUE (hub->isPlaying());
    // The same action at full value stops playback, while 0.3 was ignored. Further down,
    // scene.next goes through at 0.6.
    hub->getMidiDock().applyHwAction ("transport.stop", 1.0f);
    EXPECT_FALSE (hub->isPlaying());

    ASSERT_GE (song().tracks.size(), 2u);
    auto* second = hub->getMidiDock().findParamOnTrack (song().tracks[1].name, "volume");
    ASSERT_NE (second, nullptr);
    // Track numbers in actions count from one, so fader.track.2 moves tracks[1]. Number 99 is past
    // the end and has to leave this fader at 0.25.
    hub->getMidiDock().applyHwAction ("fader.track.2", 0.25f);
    EXPECT_NEAR (second->getCurrentNormalisedValue(), 0.25f, 1e-4);
    hub->getMidiDock().applyHwAction ("fader.track.99", 0.9f);
    EXPECT_NEAR (second->getCurrentNormalisedValue(), 0.25f, 1e-4);

    // Scene steps need the live grid's hooks: without them, said, not
    // silently dropped.
    hub->getMidiDock().parts = {};
    hub->getMidiDock().applyHwAction ("scene.next", 1.0f);
    EXPECT_TRUE (hub->getStatusText().contains ("not part of this build")) << hub->getStatusText();
    int launched = -1;
    hub->getMidiDock().parts.launchScene = [&] (int s) { launched = s; };
    hub->getMidiDock().parts.currentScene = [] { return 1; };
    // The next scene is worked out from the currentScene hook: 1 + 1 = 2 goes to launchScene.
    hub->getMidiDock().applyHwAction ("scene.next", 0.6f);
    EXPECT_EQ (launched, 2);
}

TEST_F (MidiHub, LearnTwiceThenRenameKeepsBothBindingsDriving)
{
    ASSERT_FALSE (song().tracks.empty());
    const auto first = song().tracks.front().name;
    // Learning the same controller for the same fader again adds a second binding and does not
    // replace the first, so the list holds two.
    for (int i = 0; i < 2; ++i)
    {
        hub->getMidiDock().armLearn (0, "volume");
        hub->getMidiDock().applyCcMessage (7, 0.5f);
    }
    ASSERT_EQ (song().midiMap.size(), 2u);
    EXPECT_EQ (song().midiMap[0].track, first);
    EXPECT_EQ (hub->getStatusText(), "learned: CC7 -> " + first + ".volume");
    EXPECT_EQ (hub->getMidiDock().numCcBindings(), 2);
    EXPECT_TRUE (hub->getStore().songFile.loadFileAsString().contains ("\"midiMap\""));

    auto* vol = hub->getMidiDock().findParamOnTrack (first, "volume");
    ASSERT_NE (vol, nullptr);
    // With no learn armed the message only drives. Both bindings aim at the same fader, so it
    // lands on 0.125 whichever is applied last.
    hub->getMidiDock().applyCcMessage (7, 0.125f);
    EXPECT_NEAR (vol->getCurrentNormalisedValue(), 0.125f, 1e-4);

    // Refused names change nothing and leave no undo step.
    const auto undoDepth = hub->getStore().history.undoStack.size();
    // Bindings find their track by name, so a name that already means the master or another track
    // would make them ambiguous.
    EXPECT_FALSE (hub->renameTrack (0, "master"));
    if (song().tracks.size() > 1)
    {
        EXPECT_FALSE (hub->renameTrack (0, song().tracks[1].name));
    }
    EXPECT_EQ (hub->getStore().history.undoStack.size(), undoDepth);
    EXPECT_EQ (song().tracks.front().name, first);

    // Spaces around the name are trimmed. Each binding stores the track's name, so the rename has
    // to rewrite them all or they would point at a track that no longer exists.
    ASSERT_TRUE (hub->renameTrack (0, "  lead line  "));
    EXPECT_EQ (song().tracks.front().name, "lead line");
    for (auto& m : song().midiMap)
        EXPECT_EQ (m.track, "lead line");
    EXPECT_EQ (hub->getMidiDock().numCcBindings(), 2);
    hub->getMidiDock().applyCcMessage (7, 0.75f);
    // The parameter is looked up again under the new name; vol was fetched before the rename and
    // is not used here.
    EXPECT_NEAR (hub->getMidiDock().findParamOnTrack ("lead line", "volume")->getCurrentNormalisedValue(), 0.75f, 1e-4);

    // Escape disarms a learn: the next controller only drives.
    hub->getMidiDock().armLearn (0, "pan");
    EXPECT_TRUE (hub->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (hub->getStatusText(), "MIDI learn cancelled");
    // Returns false because Escape has already cleared the learn.
    EXPECT_FALSE (hub->getMidiDock().cancelLearn());
    hub->getMidiDock().applyCcMessage (10, 0.5f);
    // CC 10 has no binding and no learn is waiting, so the list stays at two.
    EXPECT_EQ (song().midiMap.size(), 2u);
}

TEST_F (MidiHub, PadsLaunchScenesAndLightTheirLeds)
{
    song().scenes = { "A", "B", "C" };
    song().tracks.front().slots.resize (2);
    song().tracks.front().slots[1].present = true;

    int launched = -1;
    hub->getMidiDock().parts.launchScene = [&] (int s) { launched = s; };
    hub->getMidiDock().parts.scenePlaying = [&] (int s) { return s == launched; };
    // Drops anything sent to the output before, so the count below comes from one pad press.
    ports.padSent.clear();
    // Pads start at note 36, so 39 - 36 gives scene 3, one past the three named scenes.
    hub->getMidiDock().applyPadNote (39);
    EXPECT_EQ (launched, 3);
    EXPECT_EQ (hub->getStatusText(), "midi pad -> scene C"); // beyond the names: the last one

    // One LED per scene (4 at least): playing 19, holding a clip 13, else 0.
    ASSERT_EQ (ports.padSent.size(), 4u);
    // Scene 1 holds the only clip set up here and shows 13. Scene 3 was just launched and shows 19
    // although no clip was put there.
    const int expected[] = { 0, 13, 0, 19 };
    for (int j = 0; j < 4; ++j)
    {
        // Passing true counts a note-on with velocity 0 as a note-on. JUCE would otherwise treat
        // it as a note-off, and the two dark pads would fail here.
        EXPECT_TRUE (ports.padSent[(size_t) j].isNoteOn (true));
        EXPECT_EQ (ports.padSent[(size_t) j].getChannel(), 1);
        EXPECT_EQ (ports.padSent[(size_t) j].getNoteNumber(), 36 + j);
        EXPECT_EQ (ports.padSent[(size_t) j].getVelocity(), expected[j]) << j;
    }

    launched = -1;
    // 35 is just below the first pad. 40 would be scene 40 - 36 = 4, and the grid has only scenes
    // 0 to 3.
    hub->getMidiDock().applyPadNote (35);
    hub->getMidiDock().applyPadNote (40); // past the grid's scenes
    EXPECT_EQ (launched, -1);
    bool stopped = false;
    hub->getMidiDock().parts.stopAllClips = [&] { stopped = true; };
    // Note 51 is the stop pad: it calls stopAllClips and is not counted as scene 51 - 36 = 15.
    hub->getMidiDock().applyPadNote (51);
    EXPECT_TRUE (stopped);
}
