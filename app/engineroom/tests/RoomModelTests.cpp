// The engine room's window-free rules: the fingerprint, the level
// ballistics, the geometry and zones, the timeline and the back's cables.

#include "engineroom/RoomModel.h"

#include <gtest/gtest.h>

using namespace veskdaw;
using namespace veskdaw::room;

namespace
{
// Two tracks, a section, a return bus: every kind of value the fingerprint folds.
Song fixtureSong()
{
    // The fingerprint cases below rely on this layout: a send, effects, automation and two notes
    // on track 0, a clip on track 1, and a bus that the send names. The last note ends at beat 6.0
    // + 1.5 = 7.5 and the volume lane ends at 0.25. Editing a value that the hash folds also
    // changes the golden number.
    Song s;
    s.bpm = 120.0;
    s.lengthBars = 8.0;
    s.key = "Am";
    s.sections.push_back ({ "intro", 0.0 });
    s.buses.push_back ({ "verb", -3.0, {} });
    SongTrack bass;
    bass.name = "bass";
    bass.gainDb = -3.5;
    bass.color = "#40c0ff";
    bass.sends.push_back ({ "verb", -6.0 });
    bass.fx.push_back ({ "fx_eq", "faustfx", {}, false, {} });
    bass.fx.push_back ({ "fx_comp", "faustfx", {}, false, {} });
    SongAuto lane;
    lane.target = "volume";
    lane.points = { { 0.0, 1.0, 0.0 }, { 12.0, 0.25, 0.0 } };
    bass.automation.push_back (lane);
    bass.notes.push_back ({ 0.5, 1.0, 40, 0.8, 1.0 });
    bass.notes.push_back ({ 6.0, 1.5, 43, 0.8, 1.0 });
    SongTrack loop;
    loop.name = "loop";
    loop.muted = true;
    SongAudioClip clip;
    clip.file = "songs/media/loop.wav";
    clip.startBeat = 4.0;
    clip.lengthBeats = 8.0;
    loop.audioClips.push_back (clip);
    s.tracks = { bass, loop };
    return s;
}

// The input keeps a pointer to the song, not a copy, so the song must outlive it, and an edit made
// to the song afterwards is seen by the next fingerprint call.
FingerprintInput fixtureInput (const Song& s)
{
    FingerprintInput in;
    in.songName = "fixture";
    in.keyText = "Am";
    in.bpm = 120.0;
    in.song = &s;
    in.primaryTrack = 0;
    in.selectedTracks = { 0 };
    return in;
}
} // namespace

// Pins the hash to one exact number. The other fingerprint tests compare two results of the same
// build, so they would not notice a change in the folding that shifts both alike.
TEST (RoomFingerprint, GoldenValueOfTheFixtureSong)
{
    const auto song = fixtureSong();
    EXPECT_EQ (fingerprint (fixtureInput (song)), 0x55002e509bfb5b3bull);
}

// Each case applies one change to a fresh copy of the fixture and compares the hash with that of
// the untouched song, so cases cannot influence each other.
TEST (RoomFingerprint, ChangesWithWhatThePictureDrawsOnly)
{
    const auto base = fixtureSong();
    const auto h0 = fingerprint (fixtureInput (base));
    struct Case
    {
        const char* what;
        std::function<void (Song&, FingerprintInput&)> change;
        bool changes;
    };
    // The two gain cases bracket the resolution: from -3.5 to -3.375 dB must give another hash,
    // from -3.5 to -3.49 must not. The first case lengthens the last note from 1.5 to 2 beats,
    // which moves the end of the notes from 7.5 to 8.
    const std::vector<Case> cases {
        { "a note moved to the end", [] (Song& s, FingerprintInput&) { s.tracks[0].notes.back().len = 2.0; }, true },
        { "gain by an eighth dB", [] (Song& s, FingerprintInput&) { s.tracks[0].gainDb += 0.125; }, true },
        { "mute", [] (Song& s, FingerprintInput&) { s.tracks[0].muted = true; }, true },
        { "send level", [] (Song& s, FingerprintInput&) { s.tracks[0].sends[0].gainDb = -7.0; }, true },
        { "bus renamed", [] (Song& s, FingerprintInput&) { s.buses[0].id = "verb2"; }, true },
        { "automation end value", [] (Song& s, FingerprintInput&) { s.tracks[0].automation[0].points.back().v = 0.5; }, true },
        { "section name", [] (Song& s, FingerprintInput&) { s.sections[0].name = "verse"; }, true },
        { "solo", [] (Song&, FingerprintInput& in) { in.soloTracks = { 1 }; }, true },
        { "side", [] (Song&, FingerprintInput& in) { in.back = true; }, true },
        { "mode", [] (Song&, FingerprintInput& in) { in.mode = 2; }, true },
        // Not drawn in the static picture: a note in the middle, pan, a note's pitch.
        { "a middle note's pitch", [] (Song& s, FingerprintInput&) { s.tracks[0].notes[0].pitch = 47; }, false },
        { "pan", [] (Song& s, FingerprintInput&) { s.tracks[0].pan = 0.5; }, false },
        { "gain below the resolution", [] (Song& s, FingerprintInput&) { s.tracks[0].gainDb += 0.01; }, false },
    };
    for (const auto& c : cases)
    {
        auto song = base;
        auto in = fixtureInput (song);
        c.change (song, in);
        in.song = &song;
        // Comparing with the flag tests both directions: a drawn change that leaves the hash alone
        // fails, and so does an undrawn change that alters it.
        EXPECT_EQ (fingerprint (in) != h0, c.changes) << c.what;
    }

    // Without a song, and with a take's difference.
    FingerprintInput none;
    FingerprintInput none2 = none;
    none2.songName = "other";
    // The song name counts even when there is no song to fold.
    EXPECT_NE (fingerprint (none), fingerprint (none2));
    SongDiff diff;
    // One entry for each of the fixture's two tracks, all without notes. Merely attaching such a
    // difference must already change the hash.
    diff.tracks.resize (2);
    auto in = fixtureInput (base);
    in.diff = &diff;
    const auto withEmptyDiff = fingerprint (in);
    EXPECT_NE (withEmptyDiff, h0);
    diff.tracks[1].added.push_back ({ 2.0, 1.0, 60, 0.8, 1.0 });
    // The input points at the difference, so the note just added to track 1 is folded without
    // setting up the input again.
    EXPECT_NE (fingerprint (in), withEmptyDiff);
}

// Rounding to even would turn 0.5 into 0, hence the checks on both signs. 1e308 * 32 overflows a
// double while 1e300 * 32 does not, yet both must end at the same limit; NaN has no order to clamp
// by and gives 0.
TEST (RoomFingerprint, RoundsHalvesAwayFromZeroAndSurvivesHugeValues)
{
    EXPECT_EQ (scaled (0.5, 1), 1);
    EXPECT_EQ (scaled (-0.5, 1), -1);
    EXPECT_EQ (scaled (2.4999, 1), 2);
    EXPECT_EQ (scaled (1e308, 32), scaled (1e300, 32)); // clamped, no overflow
    EXPECT_EQ (scaled (std::numeric_limits<double>::quiet_NaN(), 8), 0);
}

// One call to feedLevel is one tick. The first quiet tick after the hold is the 37th, and from
// there the peak drops 0.45 dB a tick: -6.45, then -6.9. The test makes 440 calls in all, so the
// 96-entry ring has wrapped four times and its position ends at 56.
TEST (RoomLevel, PeakHoldsThirtySixTicksThenFalls)
{
    LevelState s;
    feedLevel (s, -6.0f);
    for (int i = 0; i < 36; ++i)
        feedLevel (s, -30.0f);
    EXPECT_FLOAT_EQ (s.peakDb, -6.0f) << "held for 36 ticks after the last rise";
    feedLevel (s, -30.0f);
    EXPECT_FLOAT_EQ (s.peakDb, -6.45f);
    feedLevel (s, -30.0f);
    EXPECT_FLOAT_EQ (s.peakDb, -6.9f);
    // A new rise holds again; a level at the peak resets the hold too.
    feedLevel (s, -3.0f);
    EXPECT_FLOAT_EQ (s.peakDb, -3.0f);
    EXPECT_EQ (s.peakHold, 0);
    // The fall stops at -100 in silence.
    for (int i = 0; i < 400; ++i)
        feedLevel (s, -100.0f);
    // From -3 dB the peak is held for 36 ticks and then needs 97 / 0.45, so 216 ticks, to reach
    // the bottom. 400 ticks are well past that 252, so this checks the stop and not the fall.
    EXPECT_FLOAT_EQ (s.peakDb, -100.0f);
    // The ring holds the last 96 values, oldest at ringPos.
    EXPECT_EQ (s.ringPos, (1 + 36 + 2 + 1 + 400) % 96);
}

TEST (RoomLevel, ClipLatchesAboveTheThresholdAndStays)
{
    LevelState s;
    feedLevel (s, -0.15f);
    EXPECT_FALSE (s.clipLatched) << "-0.15 dB itself is not a clip";
    feedLevel (s, -0.1f);
    EXPECT_TRUE (s.clipLatched);
    // The peak is held for 36 of these ticks and falls during the other 64, by 28.8 dB to about
    // -28.9. The latch must not follow it down.
    for (int i = 0; i < 100; ++i)
        feedLevel (s, -40.0f);
    EXPECT_TRUE (s.clipLatched) << "only a click clears the latch";
}

// The 180 px height loses 2 px outside the room and the 13 px padding twice, which leaves 152 for
// the content. A cap of at least 36 is what lets the buttons appear; the next test shows the other
// side of that limit.
TEST (RoomGeometry, WideRoomHasButtonsASideColumnAndZones)
{
    const auto g = geometry ({ 0, 0, 1200, 180 }, false);
    EXPECT_FLOAT_EQ (g.pad, 13.0f);
    EXPECT_FLOAT_EQ (g.content.getHeight(), 178.0f - 26.0f);
    EXPECT_GE (g.cap, 36.0f);
    ASSERT_TRUE (g.hasSide());
    EXPECT_FLOAT_EQ (g.side.getWidth(), 148.0f);
    EXPECT_FLOAT_EQ (g.floor.getRight() + 14.0f, g.side.getX()) << "a 14 px gap before the column";
    EXPECT_FALSE (g.play.isEmpty());
    EXPECT_FALSE (g.flip.isEmpty());
    // Hit testing is checked through the rectangles that geometry returns, so moving a button
    // keeps these lines valid as long as zoneAt reads the same rectangles.
    EXPECT_EQ (zoneAt (g, g.play.getCentre()), zonePlay);
    EXPECT_EQ (zoneAt (g, g.stop.getCentre()), zoneStop);
    EXPECT_EQ (zoneAt (g, g.dive.getCentre()), zoneDive);
    EXPECT_EQ (zoneAt (g, g.flip.getCentre()), zoneFlip);
    EXPECT_EQ (zoneAt (g, g.badge.getCentre()), zoneBadge);
    EXPECT_EQ (zoneAt (g, g.floor.getCentre()), zoneNone);
    // Half-open: the right edge is outside.
    EXPECT_EQ (zoneAt (g, { g.play.getRight(), g.play.getCentreY() }), zoneNone);
    // The clip indicator exists only while latched.
    const auto latched = geometry ({ 0, 0, 1200, 180 }, true);
    EXPECT_EQ (zoneAt (latched, latched.clip.getCentre()), zoneClip);
    EXPECT_TRUE (g.clip.isEmpty());
}

TEST (RoomGeometry, ShortRoomHasNoButtonsButTheBadge)
{
    // content height below about 116 px: cap < 36
    const auto g = geometry ({ 0, 0, 900, 130 }, false);
    EXPECT_LT (g.cap, 36.0f);
    // The four buttons vanish together and as empty rectangles, so a caller tests isEmpty before
    // drawing one. The badge does not depend on the cap and stays clickable.
    EXPECT_TRUE (g.play.isEmpty() && g.stop.isEmpty() && g.dive.isEmpty() && g.flip.isEmpty());
    EXPECT_EQ (zoneAt (g, g.badge.getCentre()), zoneBadge);
    // Narrow: no side column.
    EXPECT_FALSE (geometry ({ 0, 0, 600, 180 }, false).hasSide());
}

TEST (RoomTimeline, WheelFaderAndBarReadout)
{
    Song eight;
    eight.lengthBars = 2.0;
    eight.meterMap.push_back ({ 0.0, 2, 4 }); // 2/4: bars of 2 beats
    // The meter map decides the length in beats: two bars of 2/4 are 4 beats, where the song below
    // without a map has 8.
    ASSERT_DOUBLE_EQ (eight.totalBeats(), 4.0);
    Song s;
    s.lengthBars = 2.0; // 8 beats in 4/4
    EXPECT_DOUBLE_EQ (wheelBeat (6.0, -1.0f, false, s), 8.0) << "clamped to the song end, not 10";
    // A wheel step is 4 beats and a positive delta goes back: 6 - 4 = 2. Without a playhead, given
    // as -1, one step forward is 0 + 4 = 4.
    EXPECT_DOUBLE_EQ (wheelBeat (6.0, 1.0f, false, s), 2.0);
    EXPECT_DOUBLE_EQ (wheelBeat (2.0, 1.0f, true, s), 0.0);
    EXPECT_DOUBLE_EQ (wheelBeat (-1.0, -1.0f, false, s), 4.0) << "no playhead counts from 0";

    // The arguments are the gain at the press, the y of the press and the current y. Each pixel
    // upward adds 0.22 dB: 10 px give 2.2. The full 100 px would give 22 and stop at 6; 100 px
    // down from -50 would give -72 and stop at -60.
    EXPECT_DOUBLE_EQ (faderGain (0.0, 100.0f, 90.0f), 2.2);
    EXPECT_DOUBLE_EQ (faderGain (0.0, 100.0f, 0.0f), 6.0);
    EXPECT_DOUBLE_EQ (faderGain (-50.0, 100.0f, 200.0f), -60.0);

    // Without a song the readout counts in 4/4: beat 5.5 is 1.5 beats into bar 2, so 2.2. In 6/8
    // bar 2 starts at beat 3 and its beats are half as long, so 3.5 is also 2.2. Beat 40 lies past
    // the 8-beat song and is still counted on, to bar 11.
    struct Case { const Song* song; double beat; const char* text; };
    Song six8;
    six8.meterMap.push_back ({ 0.0, 6, 8 }); // bars of 3 beats, beats of half a beat
    for (const auto& c : { Case { nullptr, 0.0, "BAR 1.1" }, Case { nullptr, 5.5, "BAR 2.2" }, Case { &s, 7.99, "BAR 2.4" },
                           Case { &s, 40.0, "BAR 11.1" }, Case { &six8, 3.5, "BAR 2.2" }, Case { &eight, 2.0, "BAR 2.1" } })
        EXPECT_EQ (barReadout (c.song, c.beat), c.text) << c.beat;
}

TEST (RoomBack, CablesForSendsAndBuses)
{
    Song s;
    s.lengthBars = 4.0;
    for (auto id : { "verb", "delay", "chorus", "plate", "fifth", "sixth" })
        s.buses.push_back ({ id, 0.0, {} });
    // The send levels cover the whole opacity curve: below its lower end (-40), at its upper end
    // (0), above it (3) and halfway (-15).
    for (int i = 0; i < 4; ++i)
    {
        SongTrack t;
        t.name = "t" + juce::String (i);
        t.sends.push_back ({ "verb", i == 0 ? -40.0 : i == 1 ? 0.0 : i == 2 ? 3.0 : -15.0 });
        s.tracks.push_back (t);
    }
    s.tracks[0].muted = true;
    s.tracks[1].sends.push_back ({ "fifth", 0.0 });   // not shown: no cable
    s.tracks[2].sends.push_back ({ "nowhere", 0.0 }); // unknown: no cable
    s.tracks[3].sends.push_back ({ "delay", -30.0 });

    const auto g = geometry ({ 0, 0, 1200, 180 }, false);
    const auto back = backLayout (g, s);
    ASSERT_EQ (back.busRows.size(), 4u) << "six buses show four rows";
    // Per track: its trunk, then its sends to shown rows.
    std::vector<std::pair<int, int>> order;
    for (const auto& r : back.runs)
        order.push_back ({ r.track, r.bus });
    // A bus of -1 marks a trunk to the master box; other values index the rows shown, not the
    // names in the sends. Track 3 ends with bus 1 because "delay" is the second row.
    const std::vector<std::pair<int, int>> want { { 0, -1 }, { 0, 0 }, { 1, -1 }, { 1, 0 }, { 2, -1 }, { 2, 0 }, { 3, -1 }, { 3, 0 }, { 3, 1 } };
    EXPECT_EQ (order, want);

    const float socketY = back.busRows[0].getCentreY();
    // The plugs at one socket are spread 3 px apart and the pattern repeats after three, so the
    // fourth cable lands where the first did.
    const float offsets[] = { -3.0f, 0.0f, 3.0f, -3.0f };
    // Opacity runs linearly from 0.3 at -30 dB to 0.85 at 0 dB and is clamped outside that: -15 dB
    // gives 0.3 + 0.55 / 2 = 0.575.
    const float alphas[] = { 0.3f, 0.85f, 0.85f, 0.575f };
    int k = 0;
    for (const auto& r : back.runs)
        if (r.bus == 0)
        {
            EXPECT_FLOAT_EQ (r.to.y - socketY, offsets[k]) << "send " << k;
            EXPECT_FLOAT_EQ (r.to.x, back.busRows[0].getX() + 4.5f);
            EXPECT_NEAR (r.alpha, alphas[k], 1e-6f) << "send " << k;
            EXPECT_EQ (r.toDir, Pt (-1.0f, 0.0f));
            ++k;
        }
    // The checks inside the loop would pass silently if no run reached the first bus, so the count
    // is needed too.
    EXPECT_EQ (k, 4);
    // Indices follow the order checked above: run 0 is the trunk of muted track 0, run 2 the trunk
    // of track 1, and the last run is track 3's send to "delay".
    EXPECT_FLOAT_EQ (back.runs[0].alpha, 0.26f) << "a muted track's trunk";
    EXPECT_FLOAT_EQ (back.runs[2].alpha, 0.5f);
    EXPECT_FLOAT_EQ (back.runs.back().alpha, 0.3f) << "a send at -30 dB";
    // Trunks fan out along the master box's top edge in track order.
    EXPECT_LT (back.runs[0].to.x, back.runs[2].to.x);
    EXPECT_FLOAT_EQ (back.runs[0].to.y, back.masterBox.getY() + 2.0f);
    for (const auto& r : back.runs)
        EXPECT_GE (cableSlack (r, g), 3.0f);

    // Without a side column the buses sit in a 60 px column at the floor's right end.
    const auto narrow = geometry ({ 0, 0, 700, 180 }, false);
    const auto b2 = backLayout (narrow, s);
    EXPECT_FLOAT_EQ (b2.busArea.getWidth(), 60.0f);
    EXPECT_FLOAT_EQ (b2.busArea.getRight(), narrow.floor.getRight() - 6.0f);

    // No buses: trunks only.
    s.buses.clear();
    // The tracks still have their sends, but with no rows to plug into only the four trunks
    // remain.
    EXPECT_EQ (backLayout (g, s).runs.size(), 4u);
}

// Covers each rule once: the "fx_" prefix goes, if there is one, names are cut to nine characters,
// and effects after the third are only counted.
TEST (RoomBack, EffectChainText)
{
    SongTrack t;
    EXPECT_EQ (chainText (t), "");
    for (auto id : { "fx_reverb", "fx_dubdelay_long", "eq", "fx_comp", "fx_gate" })
        t.fx.push_back ({ id, "faustfx", {}, false, {} });
    EXPECT_EQ (chainText (t), "REVERB > DUBDELAY_ > EQ +2");
}

TEST (RoomLanes, FrontLanesCapAtTwelveAndFifteenPixels)
{
    const auto g = geometry ({ 0, 0, 1200, 180 }, false);
    Song s;
    s.tracks.resize (20);
    auto block = frontLanes (g, s);
    EXPECT_EQ (block.count, 12);
    EXPECT_FLOAT_EQ (block.top, g.floor.getY() + 7.0f) << "no sections: 7 px below the floor top";
    // The fader columns have their own limit of ten, separate from the twelve lanes.
    EXPECT_EQ (faderColumns (g, s).size(), 10u);
    s.tracks.resize (2);
    s.sections.push_back ({ "a", 0.0 });
    block = frontLanes (g, s);
    EXPECT_FLOAT_EQ (block.height, 15.0f);
    // Sections take a strip that pushes the lanes' start from 7 to 14 px below the floor top. Two
    // lanes at the 15 px limit fill 30 px, and the rest is split evenly above and below.
    const float avail = g.floor.getBottom() - (g.floor.getY() + 14.0f);
    EXPECT_FLOAT_EQ (block.top, g.floor.getY() + 14.0f + (avail - 30.0f) / 2.0f) << "a capped block is centred";
}

TEST (RoomReports, LaneClicksSelectionAndLoopTexts)
{
    Song s;
    for (auto n : { "kick", "bass", "pad", "lead" })
    {
        SongTrack t;
        t.name = n;
        s.tracks.push_back (t);
    }
    std::set<int> sel;
    int primary = -1;
    // A plain click replaces the selection; the true flag toggles one track. The calls build on
    // each other: {2}, still {2}, then {2, 3}, {0, 2, 3}, {2, 3} and finally {2}.
    laneClick (sel, primary, 2, false);
    EXPECT_EQ (sel, std::set<int> ({ 2 }));
    EXPECT_EQ (selectionStatus (s, sel, 2), "selected pad");
    laneClick (sel, primary, 2, true);
    EXPECT_EQ (sel, std::set<int> ({ 2 })) << "the only selected track stays";
    laneClick (sel, primary, 3, true);
    laneClick (sel, primary, 0, true);
    EXPECT_EQ (primary, 0);
    EXPECT_EQ (selectionStatus (s, sel, 0), "selected 3 tracks (kick last)");
    laneClick (sel, primary, 0, true);
    EXPECT_EQ (sel, std::set<int> ({ 2, 3 }));
    EXPECT_EQ (primary, 2) << "the lowest selected index becomes primary";
    laneClick (sel, primary, 3, true);
    EXPECT_EQ (primary, 2) << "removing another track keeps the primary";

    EXPECT_EQ (loopStatus (s, -1.0, -1.0), "loop cleared");
    EXPECT_EQ (loopStatus (s, 8.0, 4.0), "loop cleared");
    // The loop end is exclusive: 16 is the first beat of bar 5, so the loop stops with bar 4,
    // while 17 reaches into bar 5. An end before the start counts as no loop.
    EXPECT_EQ (loopStatus (s, 8.0, 16.0), "loop bars 3-4");
    EXPECT_EQ (loopStatus (s, 9.0, 17.0), "loop bars 3-5");

    // The first flag picks solo or mute, the second is the new state.
    EXPECT_EQ (flagStatus ("bass", false, true), "bass muted");
    EXPECT_EQ (flagStatus ("bass", false, false), "bass unmuted");
    EXPECT_EQ (flagStatus ("bass", true, true), "bass solo");
    EXPECT_EQ (flagStatus ("bass", true, false), "bass solo off");
}

TEST (RoomModes, FromTheTakeUnderReview)
{
    struct Case { bool auditioned, liveListen, pending, ghost; int mode; };
    // Listening, by either of the first two flags, gives 3 even over a pending take. Pending gives
    // 2 with or without a ghost, and a ghost alone gives 1.
    const Case cases[] = {
        { false, false, false, false, 0 }, { false, false, false, true, 1 }, { false, false, true, true, 2 },
        { true, false, true, true, 3 },    { false, true, false, false, 3 }, { false, false, true, false, 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (takeMode (c.auditioned, c.liveListen, c.pending, c.ghost), c.mode)
            << c.auditioned << c.liveListen << c.pending << c.ghost;
}
