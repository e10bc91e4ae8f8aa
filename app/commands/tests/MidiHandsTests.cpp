/*
 * Checks the decisions that turn incoming MIDI into app behaviour, without opening a device.
 * Messages are first sorted into routes by port, type and clock-follow setting; names from a
 * controller profile then become command ids with arguments, and plain notes become scene launches
 * or a stop. The learn tests follow a controller binding from arming, through storage in the
 * song's midiMap, to driving a parameter, and also when its track is renamed. Port tracking and
 * its texts come last. State between calls lives in the clock follower, the learn object, the port
 * tracker and the song, so the order of calls within a test matters.
 */
#include "commands/BuiltInCommands.h"
#include "commands/midi/MidiHands.h"

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
// Only controller 41 is mapped. The match text is a lower-case fragment, and the tests below
// expect it to claim the port "my nanoCTL", so matching looks inside the port name and ignores
// case.
const char* const profileJson = R"({ "profiles": [
  { "id": "ctl", "match": "nanoctl", "controls": [ { "num": 41, "action": "transport.play" } ] } ] })";

// Keeps one clock follower and one set of profiles across sends, as measuring a tempo needs many
// clocks to reach the same follower. A test that wants untouched clock state makes a second
// Router.
struct Router
{
    ControllerProfiles profiles;
    MidiClockFollower clock;
    Router() { profiles.loadFromText (profileJson); }
    // The default time is the same for every send, so a test that wants a tempo measured has to
    // pass a rising t itself.
    MidiRoute send (const juce::MidiMessage& m, bool follow = true, const juce::String& port = "Keys", double t = 1000.0)
    {
        return routeMidiInput (m, port, follow, clock, profiles, t);
    }
};

// Names count from 1 while indices count from 0, so track index 1 is "t2" in the expectations
// below.
Song songWith (int tracks, juce::StringArray scenes = {})
{
    Song s;
    for (int i = 0; i < tracks; ++i)
    {
        SongTrack t;
        t.name = "t" + juce::String (i + 1);
        s.tracks.push_back (t);
    }
    s.scenes = scenes;
    return s;
}

struct FakeParam
{
    juce::String name;
    // Starts outside the 0 to 1 range of controller values, so a parameter that was never driven
    // can't pass for one set to 0.
    float value = -1.0f;
};
} // namespace

TEST (MidiRouting, MessagesGoWhereTheyBelong)
{
    using K = MidiRoute::Kind;
    Router r;
    EXPECT_EQ (r.send (juce::MidiMessage::midiStart()).kind, K::start);
    EXPECT_EQ (r.send (juce::MidiMessage::midiStop()).kind, K::stop);
    EXPECT_EQ (r.send (juce::MidiMessage::midiContinue()).kind, K::ignore);
    EXPECT_EQ (r.send (juce::MidiMessage::midiClock()).kind, K::ignore); // measured, nothing to apply yet
    EXPECT_DOUBLE_EQ (r.clock.lastClockMs(), 1000.0);

    // clock follow off: clock, start and stop are ignored entirely
    Router off;
    EXPECT_EQ (off.send (juce::MidiMessage::midiClock(), false).kind, K::ignore);
    EXPECT_EQ (off.send (juce::MidiMessage::midiStart(), false).kind, K::ignore);
    // -1 is the follower's value before its first clock, which shows that the ignored clock never
    // reached it.
    EXPECT_DOUBLE_EQ (off.clock.lastClockMs(), -1.0);

    // Velocity is scaled by 127, so 127 gives exactly 1.0. The note comes in on channel 3 and is
    // still routed, so pads are not tied to channel 1.
    auto note = r.send (juce::MidiMessage::noteOn (3, 40, (juce::uint8) 127));
    EXPECT_EQ (note.kind, K::note);
    EXPECT_EQ (note.number, 40);
    EXPECT_FLOAT_EQ (note.value, 1.0f);
    EXPECT_EQ (r.send (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 0)).kind, K::ignore); // a note-off
    EXPECT_EQ (r.send (juce::MidiMessage::noteOff (1, 40)).kind, K::ignore);
    EXPECT_EQ (r.send (juce::MidiMessage::pitchWheel (1, 100)).kind, K::ignore);
    EXPECT_EQ (r.send (juce::MidiMessage::programChange (1, 3)).kind, K::ignore);

    auto cc = r.send (juce::MidiMessage::controllerEvent (1, 7, 127));
    EXPECT_EQ (cc.kind, K::cc);
    EXPECT_EQ (cc.number, 7);
    EXPECT_FLOAT_EQ (cc.value, 1.0f);

    // a port a profile claims reaches nothing else, not even learn or the pads
    auto hw = r.send (juce::MidiMessage::controllerEvent (1, 41, 64), true, "my nanoCTL");
    EXPECT_EQ (hw.kind, K::hwAction);
    EXPECT_EQ (hw.action, "transport.play");
    EXPECT_NEAR (hw.value, 64.0f / 127.0f, 1e-6);
    // Controller 7 has no entry in the profile, yet the claimed port still yields a hardware
    // action with the consumed name. Without it the same message would go on to learn or a mapped
    // fader, as it does from the port "Keys" above.
    auto swallowed = r.send (juce::MidiMessage::controllerEvent (1, 7, 64), true, "my nanoCTL");
    EXPECT_EQ (swallowed.kind, K::hwAction);
    EXPECT_EQ (swallowed.action, ControllerProfiles::consumedAction);
    auto pad = r.send (juce::MidiMessage::noteOn (1, 36, 0.5f), true, "my nanoCTL");
    EXPECT_EQ (pad.action, ControllerProfiles::consumedAction);
    // The note was sent at half velocity, but a note-on from a claimed port reports 1.0, so a soft
    // hit still passes the press threshold of 0.5.
    EXPECT_FLOAT_EQ (pad.value, 1.0f);
}

TEST (MidiRouting, SteadyClockPostsOneTempo)
{
    Router r;
    int tempos = 0;
    double bpm = 0;
    // Sends 145 clocks, which make 144 intervals or six quarter notes. A quarter lasts 24 * 20.833
    // = 499.992 ms, about 120.002 BPM. The third agreeing quarter posts the tempo, and the three
    // after it differ too little to post again.
    for (int i = 0; i <= 24 * 6; ++i)
        if (auto route = r.send (juce::MidiMessage::midiClock(), true, "Keys", 1000.0 + i * 20.833); route.kind == MidiRoute::Kind::tempo)
        {
            ++tempos;
            bpm = route.bpm;
        }
    EXPECT_EQ (tempos, 1);
    EXPECT_DOUBLE_EQ (followedSongBpm (bpm), 120.0);
}

TEST (HardwareActions, ProfileNamesBecomeCommands)
{
    // The profile's name and value -> the command and its argument ("" nothing).
    struct Row { const char* action; double value; const char* id; const char* arg; };
    // Buttons fire from 0.5 upwards. In steps of a 7-bit controller, 64/127 = 0.504 fires and
    // 63/127 = 0.496 does not, so a button that sends 127 on press and 0 on release runs its
    // command once.
    const Row rows[] = {
        { "transport.play", 1.0, "transport.start", "" },   // a controller's play never stops
        { "transport.play", 0.49, "", "" },
        { "transport.stop", 0.5, "transport.stop", "" },
        { "transport.record", 1.0, "transport.record", "" },
        { "transport.loop", 1.0, "transport.loop", "" },
        { "scene.next", 64.0 / 127.0, "scene.next", "" },
        { "scene.next", 63.0 / 127.0, "", "" },
        { "scene.prev", 1.0, "scene.prev", "" },
        { "jam.toggle", 1.0, "jam.toggle", "" },
        { "jam.vibe.next", 0.2, "", "" },
        { "jam.vibe.next", 0.9, "jam.vibeNext", "" },
        { "fader.track.2", 0.0, "fader.track", "[2, 0.0]" },  // faders act on every value
        { "fader.track.99", 0.5, "fader.track", "[99, 0.5]" }, // the command checks the track count
        { "fader.track.x", 1.0, "", "" },
        { "fader.track.", 1.0, "", "" },
        { "fader.master", 0.1, "fader.master", "0.1" },
        { "knob.djfilter", 0.3, "knob.djfilter", "0.3" },
        { "consumed", 1.0, "", "" },
        { "transport.rewind", 1.0, "", "" },
        { "", 1.0, "", "" },
    };
    for (auto& r : rows)
    {
        const auto c = hardwareCommand (r.action, r.value);
        EXPECT_EQ (c.id, juce::String (r.id)) << r.action << " " << r.value;
        // A void argument is mapped to empty text first, because JSON would write it as the word
        // null and no row without an argument would match.
        EXPECT_EQ (c.arg.isVoid() ? juce::String() : juce::JSON::toString (c.arg, true), juce::String (r.arg)) << r.action;
    }
    // Scene stepping stops at both ends: 3 + 1 stays 3 of four scenes, and 0 - 1 stays 0. With no
    // current scene, -1 counts as scene 0, so a step forward lands on 1.
    EXPECT_EQ (steppedScene (-1, 1, 4), 1);
    EXPECT_EQ (steppedScene (3, 1, 4), 3);
    EXPECT_EQ (steppedScene (0, -1, 4), 0);
    EXPECT_EQ (steppedScene (2, -1, 4), 1);
    // Vibes wrap instead of stopping: after index 2 of 3 comes 0. An unknown current index of -1
    // starts at 0, and an empty list gives -1, which a caller must not use as an index.
    EXPECT_EQ (nextVibeIndex (2, 3), 0);
    EXPECT_EQ (nextVibeIndex (0, 3), 1);
    EXPECT_EQ (nextVibeIndex (-1, 3), 0);
    EXPECT_EQ (nextVibeIndex (0, 0), -1);
}

TEST (ScenePads, NotesLaunchScenesAndStop)
{
    // With neither scene names nor filled slots no pad does anything, and even the stop note 51 is
    // left alone.
    auto noScenes = songWith (2);
    EXPECT_EQ (padForNote (36, noScenes).kind, PadOutcome::Kind::none);
    EXPECT_EQ (padForNote (51, noScenes).kind, PadOutcome::Kind::none);

    auto s = songWith (2, { "intro", "verse", "drop" });
    // Three names still give a grid of four, so one pad can launch a scene that has no name of its
    // own.
    EXPECT_EQ (gridSceneCount (s), 4);
    // The first pad is note 36 and the scene is the note minus 36, so 38 launches scene 2. Note 40
    // would be scene 4, one past the grid of four, and 35 lies below it; both do nothing.
    auto p = padForNote (38, s);
    EXPECT_EQ (p.kind, PadOutcome::Kind::launch);
    EXPECT_EQ (p.scene, 2);
    EXPECT_EQ (padStatusText (s, 2), "midi pad -> scene drop");
    p = padForNote (39, s);
    EXPECT_EQ (p.scene, 3);
    EXPECT_EQ (padStatusText (s, 3), "midi pad -> scene drop"); // beyond the names: the last one
    EXPECT_EQ (padForNote (40, s).kind, PadOutcome::Kind::none);
    EXPECT_EQ (padForNote (35, s).kind, PadOutcome::Kind::none);
    EXPECT_EQ (padForNote (51, s).kind, PadOutcome::Kind::stopAll);

    // a longer slot list widens the grid; 51 still stops all
    s.tracks[1].slots.resize (20);
    EXPECT_EQ (gridSceneCount (s), 20);
    // Note 51 would be scene 15 by the same sum, but stop takes precedence. Scene 15 therefore has
    // no pad, while 50 and 52 still give 14 and 16.
    EXPECT_EQ (padForNote (50, s).scene, 14);
    EXPECT_EQ (padForNote (51, s).kind, PadOutcome::Kind::stopAll);
    EXPECT_EQ (padForNote (52, s).scene, 16);
}

TEST (ScenePads, Lights)
{
    auto s = songWith (2, { "a" });
    s.tracks[0].slots.resize (3);
    s.tracks[0].slots[0].present = true;
    s.tracks[1].slots.resize (3);
    s.tracks[1].slots[2].present = true;
    // Scene 0 satisfies both tests, and the first one wins with 19. Scene 2 is only filled, by the
    // second track, and gets 13. Scenes 1 and 3 are neither and get 0, which is sent too so that
    // old lights go out.
    auto leds = padLedVelocities (gridSceneCount (s), [] (int j) { return j == 0; },
                                  [&] (int j) { return sceneFilled (s, j); });
    EXPECT_EQ (leds, (std::vector<int> { 19, 0, 13, 0 }));
    // A grid of 100 scenes is cut to 64 lights.
    EXPECT_EQ (padLedVelocities (100, [] (int) { return false; }, [] (int) { return false; }).size(), 64u);

    // One entry in the list is an expected miss: "MIDI Mix" with a space is refused, while
    // "MIDIMIX" is accepted.
    for (auto* yes : { "Launchpad Mini MK3", "APC MINI", "Ableton Push 2", "MIDI Mix", "MIDIMIX", "Pad Controller" })
        EXPECT_EQ (isPadOutputName (yes), juce::String (yes) != "MIDI Mix") << yes;
    EXPECT_FALSE (isPadOutputName ("Midi Through Port-0"));
}

TEST (MidiLearn, LearningTwiceKeepsBothBindingsAndBothDrive)
{
    auto s = songWith (2);
    MidiLearn learn;
    EXPECT_FALSE (learn.armedFor (s));
    learn.arm (1, "volume");
    ASSERT_TRUE (learn.armedFor (s));
    // Learning appends to the song's map and names the track by its name, not its index. That is
    // why a rename has to update the map as well.
    EXPECT_EQ (learn.learn (s, 7), "learned: CC7 -> t2.volume");
    EXPECT_FALSE (learn.armedFor (s)); // one controller completes a learn
    // Learning the same pair again adds a second entry instead of replacing the first; the drive
    // count of 2 further down depends on this.
    learn.arm (1, "volume");
    learn.learn (s, 7);
    ASSERT_EQ (s.midiMap.size(), 2u);
    EXPECT_EQ (s.midiMap[1].track, "t2");
    EXPECT_EQ (s.midiMap[1].param, "volume");

    // Arming by index does not look at the song. The check is made when armedFor is asked, so a
    // track deleted in the meantime also ends the armed state.
    learn.arm (5, "pan"); // the track no longer exists
    EXPECT_FALSE (learn.armedFor (s));
    learn.arm (0, "pan");
    learn.cancel();
    EXPECT_FALSE (learn.armedFor (s));

    // bindings against the engine's parameters: missing ones are skipped but stay in the song
    s.midiMap.push_back ({ 9, "gone", "volume" });
    s.midiMap.push_back ({ -1, "t1", "volume" });
    FakeParam vol { "t2.volume" };
    CcBindings<FakeParam> b;
    // The lookup knows only t2.volume and returns null for the other tracks. Of the four entries
    // in the map just the two learned ones are resolved into the list.
    b.rebuild (s, [&] (const juce::String& track, const juce::String& param) -> FakeParam* {
        return track + "." + param == vol.name ? &vol : nullptr;
    });
    EXPECT_EQ (b.list.size(), 2u);
    int sets = 0;
    // The return value counts the parameters driven. Both bindings point to the same one, so it is
    // set twice with the same value. Controller 9 has a binding in the song but no parameter,
    // hence 0 below.
    EXPECT_EQ (b.drive (7, 0.25f, [&] (FakeParam& p, float v) { p.value = v; ++sets; }), 2);
    EXPECT_EQ (sets, 2);
    EXPECT_FLOAT_EQ (vol.value, 0.25f);
    EXPECT_EQ (b.drive (9, 1.0f, [] (FakeParam&, float) {}), 0);
    EXPECT_EQ (s.midiMap.size(), 4u);

    EXPECT_TRUE (forgetBinding (s, 1));
    // The first removal left three entries, so index 3 is now one past the end and is refused
    // without touching the map.
    EXPECT_FALSE (forgetBinding (s, 3));
    ASSERT_EQ (s.midiMap.size(), 3u);
    EXPECT_EQ (s.midiMap[1].track, "gone"); // the later ones move up
}

TEST (MidiLearn, ArmingAsksForAFaderOrPanOfATrackThatExists)
{
    const auto s = songWith (2);
    MidiLearn learn;
    struct Case { int track; const char* param; const char* status; };
    // In a song of two tracks, index 2 is one past the end and -1 is before the start. The other
    // two name something that is not volume or pan. An empty status tells the caller that nothing
    // was armed.
    const Case refused[] = { { 2, "volume", "" }, { -1, "pan", "" }, { 0, "cutoff", "" }, { 0, "", "" } };
    for (const auto& c : refused)
    {
        EXPECT_EQ (learn.armFor (s, c.track, c.param), c.status);
        EXPECT_EQ (learn.track(), -1) << c.track << c.param;
    }
    EXPECT_EQ (learn.armFor (s, 1, "pan"), "MIDI learn: move a knob on your controller for t2.pan (Esc cancels)");
    EXPECT_EQ (learn.track(), 1);
    EXPECT_EQ (learn.param(), "pan");
    EXPECT_EQ (learn.armFor (s, 0, "gain"), "");
    EXPECT_EQ (learn.track(), 1) << "a refused arming keeps the armed one";
}

TEST (MidiLearn, RenamingATrackMovesItsBindings)
{
    auto s = songWith (3);
    s.midiMap = { { 7, "t1", "volume" }, { 8, "t2", "pan" }, { 9, "t1", "pan" } };
    // Bindings refer to tracks by name, so the rename has to change every entry that names t1 and
    // leave t2 alone. An empty result means success; otherwise the text says why it was refused.
    EXPECT_EQ (renameTrackWithBindings (s, 0, "bass"), "");
    EXPECT_EQ (s.tracks[0].name, "bass");
    EXPECT_EQ (s.midiMap[0].track, "bass");
    EXPECT_EQ (s.midiMap[1].track, "t2");
    EXPECT_EQ (s.midiMap[2].track, "bass");

    const auto before = s.midiMap;
    // Master is reserved in either case, t2 is taken by another track, and a name of spaces counts
    // as empty. Two tracks of one name would make the bindings ambiguous.
    for (auto* refused : { "master", "Master", "t2", "", "   " })
    {
        EXPECT_NE (renameTrackWithBindings (s, 0, refused), "") << refused;
        EXPECT_EQ (s.tracks[0].name, "bass") << refused;
    }
    EXPECT_EQ (s.midiMap[0].track, "bass");
    // A track index past the end is reported as a refusal too.
    EXPECT_NE (renameTrackWithBindings (s, 7, "x"), "");
    EXPECT_EQ (renameTrackWithBindings (s, 0, "bass"), ""); // its own name again is fine
}

TEST (MidiHotplug, PortsAppearAndDisappear)
{
    // Each update compares the list with the one from the call before, so the steps below build on
    // each other and can't be reordered.
    MidiHotplugTracker t;
    auto c = t.update ({ "a", "b" });
    EXPECT_TRUE (c.first);
    EXPECT_TRUE (c.added.isEmpty()); // ports present at start are enabled silently
    EXPECT_FALSE (t.update ({ "a", "b" }).changed);

    c = t.update ({ "a", "b", "kbd" });
    EXPECT_TRUE (c.changed);
    EXPECT_EQ (c.added, juce::StringArray ({ "kbd" }));
    EXPECT_TRUE (c.removed.isEmpty());

    c = t.update ({ "a", "b" });
    EXPECT_EQ (c.removed, juce::StringArray ({ "kbd" }));
    EXPECT_EQ (t.known(), juce::StringArray ({ "a", "b" }));
    c = t.update ({ "a", "b", "kbd" }); // plugged back in: new again
    EXPECT_EQ (c.added, juce::StringArray ({ "kbd" }));

    c = t.update ({ "b", "a", "kbd" }); // a new order only
    EXPECT_TRUE (c.changed);
    EXPECT_TRUE (c.added.isEmpty() && c.removed.isEmpty());

    // The selected track is clamped to those that exist: -1 becomes 0 and 9 of five tracks becomes
    // 4. With no tracks the answer is -1, so callers have to check for it.
    EXPECT_EQ (hotplugTargetTrack (2, 5), 2);
    EXPECT_EQ (hotplugTargetTrack (-1, 5), 0);
    EXPECT_EQ (hotplugTargetTrack (9, 5), 4);
    EXPECT_EQ (hotplugTargetTrack (0, 0), -1);
    EXPECT_EQ (hotplugPillText ("Keystation", "keys"), "Keystation plugged in - live on keys");
    // Without a track name the text ends at "live" and leaves out the "on" part.
    EXPECT_EQ (hotplugPillText ("Keystation", ""), "Keystation plugged in - live");
    EXPECT_EQ (hotplugStatusText ("Keystation"), "MIDI in: Keystation (hot)");
}
