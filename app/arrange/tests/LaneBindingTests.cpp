/*
 * Checks that a lane built from a plan finds its track, difference and timing through callbacks
 * into the window's records, and looks them up again at each tick. The lane keeps raw pointers
 * between ticks, so a change to the song or the take shows only after the next tick.
 */
#include "arrange/LaneBinding.h"

#include <gtest/gtest.h>

namespace
{
// Owns the records the lanes point into. The callbacks capture this, so a Window must stay in
// place and outlive its lanes; the tests declare it before them.
struct Window
{
    veskdaw::Song live, take;
    SongDiff diff;
    bool pending = false, auditioning = false;
    SettleWave wave;
    std::vector<veskdaw::SongTrack> takeOnly, buses;

    LaneSources sources()
    {
        LaneSources s;
        s.live = [this] { return &live; };
        // Take and difference are both null unless pending, so clearing that one flag withdraws
        // them together.
        s.take = [this] { return pending ? &take : nullptr; };
        s.takeDiff = [this] { return pending ? &diff : nullptr; };
        s.auditioning = [this] { return auditioning; };
        s.settle = [this] { return &wave; };
        s.takeOnlyTracks = [this] { return &takeOnly; };
        s.busTracks = [this] { return &buses; };
        return s;
    }
};

veskdaw::SongTrack named (const char* n)
{
    veskdaw::SongTrack t;
    t.name = n;
    return t;
}
} // namespace

TEST (LaneBinding, LanesReadTheCurrentRecordsAtCallTime)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Window w;
    w.live.tracks = { named ("Bass"), named ("Keys") };
    w.live.meterMap = { { 0.0, 3, 4 } };
    w.live.sections = { { "a", 0.0 }, { "b", 2.0 } };
    w.live.bpm = 97;
    w.take = w.live;
    w.take.tracks.push_back (named ("Pad"));
    // Gives Keys a difference, at index 1 in both songs; Pad exists only in the take.
    w.take.tracks[1].notes.resize (1);
    w.take.lengthBars = 8;
    w.diff = diffSongs (w.live, w.take);
    w.pending = true;

    const auto plan = planLanes (w.live, { &w.take, &w.diff, true, false, false });
    ASSERT_EQ (plan.size(), 3u);
    auto keys = makeLane (plan[1], w.sources());
    EXPECT_EQ (keys->track, &w.live.tracks[1]);
    EXPECT_EQ (keys->diff, &w.diff.tracks[1]);
    EXPECT_DOUBLE_EQ (keys->totalBeats, 12.0); // four 3/4 bars
    // Section b starts at bar 2, and 2 bars of 3 beats make beat 6. Section a, at the song's
    // start, gets no entry.
    EXPECT_EQ (keys->sectionBeats, (std::vector<double> { 6.0 }));
    EXPECT_DOUBLE_EQ (keys->bpm, 97.0);
    EXPECT_DOUBLE_EQ (keys->beatOfBar (2), 6.0);

    w.takeOnly = { w.take.tracks[2] };
    // The last argument picks the slot in takeOnly, not in the take's own track list, where Pad is
    // at 2.
    auto pad = makeLane (plan[2], w.sources(), 0);
    EXPECT_EQ (pad->track, &w.takeOnly[0]);
    // 8 bars of 3 beats.
    EXPECT_DOUBLE_EQ (pad->totalBeats, 24.0); // the longer take
    EXPECT_EQ (pad->getSettle, nullptr);      // take-only lanes take no settle wave

    // the song's track list grows and moves: the lane follows at its next tick
    w.live.tracks.reserve (64);
    w.live.tracks.push_back (named ("Lead"));
    // Reserving moved the tracks to new storage, so the lane's old pointer must not be read until
    // this tick looks up index 1 again.
    keys->tick();
    EXPECT_EQ (keys->track, &w.live.tracks[1]);
    // the take is decided: the lane loses its difference
    w.pending = false;
    keys->tick();
    EXPECT_EQ (keys->diff, nullptr);
    // the track is deleted: no track
    w.live.tracks.resize (1);
    // Index 1 is now past the end of a one-track list, which must give null rather than a stale
    // pointer.
    keys->tick();
    EXPECT_EQ (keys->track, nullptr);
}

TEST (LaneBinding, BusLanesBindThePseudoTrack)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Window w;
    w.live.tracks = { named ("Bass") };
    veskdaw::SongBus bus;
    bus.id = "verb";
    w.live.buses = { bus };
    w.buses = { busTrack (bus) };
    const auto plan = planLanes (w.live, {});
    // With one track in the song, plan[1] is the bus lane, bound to the entry in buses.
    auto lane = makeLane (plan[1], w.sources());
    EXPECT_EQ (lane->track, &w.buses[0]);
    EXPECT_EQ (lane->trackIndex, -1);
    // Sizing the lane runs its layout, so the visibility check below sees the laid-out state.
    lane->setSize (1000, 60);
    EXPECT_FALSE (lane->panSlider.isVisible());
}
