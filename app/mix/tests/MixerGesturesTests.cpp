// What presses and drags on the mixer ask for, without a window: each
// gesture's callbacks in order, captured across strips.

#include "mix/MixerGestures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace veskdaw;
using namespace veskdaw::mix;

namespace
{
// Drives the gestures with no window: each callback appends one text line to calls, so a test
// reads both what was asked and in which order. The callbacks and the song pointer hold addresses
// inside this rig, so it has to stay where it was built.
struct Rig
{
    Song song;
    MixerGestures g;
    Layout l;
    std::vector<juce::String> calls;

    Rig (int tracks = 4, int buses = 2)
    {
        for (int i = 0; i < tracks; ++i)
        {
            SongTrack t;
            t.name = "t" + juce::String (i);
            song.tracks.push_back (t);
        }
        // The first bus gets the id "verb" and each later one "delay", so more than two buses
        // would share an id.
        for (int k = 0; k < buses; ++k)
            song.buses.push_back ({ k == 0 ? "verb" : "delay", 0.0, {} });
        g.song = &song;
        // The layout takes the same counts as the song, so a strip found by position has its track
        // or bus in the song.
        l = Layout::make (1000, 600, tracks, buses);
        auto say = [this] (juce::String s) { calls.push_back (s); };
        auto& a = g.actions;
        a.trackGain = [say] (int i, double db) { say ("gain " + juce::String (i) + " " + juce::String (db, 1)); };
        a.trackPan = [say] (int i, double p) { say ("pan " + juce::String (i) + " " + juce::String (p, 2)); };
        a.busGain = [say] (int k, double db) { say ("bus " + juce::String (k) + " " + juce::String (db, 1)); };
        a.masterGain = [say] (double db) { say ("master " + juce::String (db, 1)); };
        a.toggleMute = [say] (int c) { say ("mute " + juce::String (c)); };
        a.toggleSolo = [say] (int c) { say ("solo " + juce::String (c)); };
        a.sendBegin = [say] (int t, int b) { say ("send-begin " + juce::String (t) + " " + juce::String (b)); };
        a.sendLevel = [say] (int t, int b, double db) {
            say ("send " + juce::String (t) + " " + juce::String (b) + " " + juce::String (db, 1));
        };
        a.sendEnd = [say] { say ("send-end"); };
        a.openRack = [say] (int c) { say ("rack " + juce::String (c)); };
        a.openFace = [say] (int t) { say ("face " + juce::String (t)); };
        a.learn = [say] (int t, bool pan) { say ("learn " + juce::String (t) + (pan ? " pan" : " volume")); };
    }
    // Codes from 0 up are tracks, and the rest are the master or a bus. Only the master's strip is
    // cut with a VU zone.
    Zones zones (int code) const
    {
        const auto r = code >= 0 ? l.trackStrip (code) : code == masterCode ? l.masterStrip() : l.busStrip (busOfCode (code));
        return stripZones (r, code == masterCode);
    }
    // Gives an empty string when nothing was called, because back() on an empty vector is
    // undefined.
    juce::String last() const { return calls.empty() ? juce::String() : calls.back(); }
};
} // namespace

TEST (MixerGestures, AFaderDragFollowsTheStripUnderThePointerAndTheCapturedOneOutside)
{
    Rig r;
    const auto z0 = r.zones (0), z1 = r.zones (1);
    // getBottom() is one past the fader's last row, in the 2 px gap above the readout. The press
    // still takes the fader, at the low end of its range.
    EXPECT_TRUE (r.g.press (r.l, { z0.fader.getCentreX(), z0.fader.getBottom() }));
    EXPECT_EQ (r.last(), "gain 0 -24.0");
    EXPECT_EQ (r.g.mode(), MixerGestures::Mode::fader);
    // Over the next strip: that strip's fader moves.
    r.g.drag (r.l, { z1.fader.getCentreX(), z1.fader.getY() });
    EXPECT_EQ (r.last(), "gain 1 6.0");
    // Between strips the one under the pointer is none: the pressed strip follows.
    r.g.drag (r.l, { z0.fader.getCentreX(), r.l.stripH() + 40 });
    EXPECT_EQ (r.last(), "gain 0 -24.0");
    // Over a bus and the master: theirs.
    const auto zb = r.zones (busCode (1)), zm = r.zones (masterCode);
    r.g.drag (r.l, { zb.fader.getCentreX(), zb.fader.getY() });
    EXPECT_EQ (r.last(), "bus 1 6.0");
    // The master's fader ends at -12 dB where a track's ends at -24, so the same bottom edge gives
    // another value.
    r.g.drag (r.l, { zm.fader.getCentreX(), zm.fader.getBottom() });
    EXPECT_EQ (r.last(), "master -12.0");
    // A fader drag releases with false; the send drag further down releases with true.
    EXPECT_FALSE (r.g.release());
    // After the release drags do nothing.
    const auto n = r.calls.size();
    r.g.drag (r.l, { z1.fader.getCentreX(), z1.fader.getY() });
    EXPECT_EQ (r.calls.size(), n);
}

TEST (MixerGestures, InsertChipsOpenTheRackAndTheReadoutChangesNothing)
{
    Rig r;
    for (int code : { 2, masterCode, busCode (0) })
    {
        const auto z = r.zones (code);
        // Emptied for each strip, so the count of one below belongs to this press alone.
        r.calls.clear();
        r.g.press (r.l, z.inserts.getCentre());
        ASSERT_EQ (r.calls.size(), 1u) << code;
        EXPECT_EQ (r.last(), "rack " + juce::String (code));
        r.g.drag (r.l, { z.inserts.getCentreX(), z.inserts.getY() - 30 });
        r.calls.clear();
        r.g.press (r.l, z.readout.getCentre());
        // The press decides the gesture: one that began on the readout stays without effect even
        // when the pointer reaches the fader.
        r.g.drag (r.l, z.fader.getCentre());
        EXPECT_TRUE (r.calls.empty()) << code;
        // The header opens the rack too.
        r.g.press (r.l, z.name.getCentre());
        EXPECT_EQ (r.last(), "rack " + juce::String (code));
    }
}

TEST (MixerGestures, MuteSoloPanAndLearn)
{
    Rig r;
    const auto z = r.zones (1);
    // Two pixels in from either end of the row is enough to tell mute, on the left, from solo, on
    // the right.
    r.g.press (r.l, { z.muteSolo.getX() + 2, z.muteSolo.getCentreY() });
    EXPECT_EQ (r.last(), "mute 1");
    r.g.press (r.l, { z.muteSolo.getRight() - 2, z.muteSolo.getCentreY() });
    EXPECT_EQ (r.last(), "solo 1");
    const auto zb = r.zones (busCode (0));
    r.g.press (r.l, { zb.muteSolo.getX() + 2, zb.muteSolo.getCentreY() });
    EXPECT_EQ (r.last(), "mute -2");

    // A pan drag: left edge full left, on past the strip it stays on the pressed track.
    r.g.press (r.l, { z.pan.getX(), z.pan.getCentreY() });
    EXPECT_EQ (r.last(), "pan 1 -1.00");
    // Only x counts once the pan is held: the row's centre gives 0 although the pointer is 30 px
    // past the strip height.
    r.g.drag (r.l, { z.pan.getCentreX(), r.l.stripH() + 30 });
    EXPECT_EQ (r.last(), "pan 1 0.00");

    // Shift: learn on a track's pan row or fader; on a bus a plain press.
    r.g.press (r.l, z.pan.getCentre(), { true });
    EXPECT_EQ (r.last(), "learn 1 pan");
    r.g.press (r.l, z.fader.getCentre(), { true });
    EXPECT_EQ (r.last(), "learn 1 volume");
    r.g.press (r.l, { zb.fader.getCentreX(), zb.fader.getY() }, { true });
    EXPECT_EQ (r.last(), "bus 0 6.0");
}

TEST (MixerGestures, ASendDragIsOneGestureOnTheTrackItStartedOn)
{
    Rig r;
    const auto z = r.zones (0);
    // The right half of the send row is the second bus.
    r.g.press (r.l, { z.sends.getRight() - 3, z.sends.getBottom() - 1 });
    ASSERT_GE (r.calls.size(), 2u);
    EXPECT_EQ (r.calls[0], "send-begin 0 1");
    EXPECT_TRUE (r.calls[1].startsWith ("send 0 1 "));
    // Up 43 px from 14 px below the row: -60 to 0; over another strip it stays on track 0.
    r.g.drag (r.l, { z.sends.getX(), z.sends.getBottom() + 14 });
    EXPECT_EQ (r.last(), "send 0 1 -60.0");
    // At 1.4 dB a pixel, 43 px make 60.2 dB, just enough to climb from -60 to the 0 dB limit.
    // Strip 2 under the pointer changes nothing.
    r.g.drag (r.l, { r.zones (2).sends.getCentreX(), z.sends.getBottom() + 14 - 43 });
    EXPECT_TRUE (r.last() == "send 0 1 0.0" || r.last() == "send 0 1 -0.2") << r.last();
    r.g.drag (r.l, { z.sends.getX(), 0 });
    EXPECT_EQ (r.last(), "send 0 1 0.0");
    EXPECT_TRUE (r.g.release());
    EXPECT_EQ (r.last(), "send-end");
    int begins = 0, ends = 0;
    // Counts over the whole drag, since a second begin or end would split what the song's history
    // keeps as one undo step.
    for (auto& c : r.calls)
    {
        begins += c.startsWith ("send-begin") ? 1 : 0;
        ends += c == "send-end" ? 1 : 0;
    }
    EXPECT_EQ (begins, 1);
    EXPECT_EQ (ends, 1);

    // With no buses the send row takes no gesture.
    Rig none (3, 0);
    none.g.press (none.l, none.zones (0).sends.getCentre());
    EXPECT_TRUE (none.calls.empty());
}

TEST (MixerGestures, DoubleClicksResetOrOpenTheFace)
{
    Rig r;
    const auto z = r.zones (2);
    // The double click is sent without a press before it, so the reset cannot depend on a gesture
    // already held.
    r.g.doubleClick (r.l, z.pan.getCentre());
    EXPECT_EQ (r.last(), "pan 2 0.00");
    r.g.doubleClick (r.l, z.fader.getCentre());
    EXPECT_EQ (r.last(), "gain 2 0.0");
    r.g.doubleClick (r.l, z.muteSolo.getCentre().translated (0, -20));
    r.g.doubleClick (r.l, { z.readout.getCentreX(), z.readout.getCentreY() });
    EXPECT_EQ (r.last(), "face 2");
    r.calls.clear();
    const auto zb = r.zones (busCode (1));
    r.g.doubleClick (r.l, zb.readout.getCentre());
    // Only a track's readout opens a face; on a bus the same double click asks for nothing.
    EXPECT_TRUE (r.calls.empty());
    r.g.doubleClick (r.l, zb.fader.getCentre());
    EXPECT_EQ (r.last(), "bus 1 0.0");
    r.g.doubleClick (r.l, r.zones (masterCode).fader.getCentre());
    EXPECT_EQ (r.last(), "master 0.0");
}

TEST (MixerGestures, NothingWithoutASongOrOffTheStrips)
{
    Rig r;
    r.g.press (r.l, r.l.plusColumn().getCentre());
    r.g.press (r.l, { 2, 2 });
    // The fader points below are ones that move a track when a song is set, so the missing song
    // alone keeps them silent. The calls are not cleared in between, and the one check at the end
    // covers all four tries.
    r.g.song = nullptr;
    r.g.press (r.l, r.zones (0).fader.getCentre());
    r.g.doubleClick (r.l, r.zones (0).fader.getCentre());
    EXPECT_TRUE (r.calls.empty());
}
