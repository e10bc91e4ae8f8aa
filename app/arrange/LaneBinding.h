#pragma once
// Binds a new lane to the main window's records through getters, so that a
// lane always reads the current track, take difference and settle wave and
// never keeps a pointer across a change of the song.

#include "LaneModel.h"
#include "TrackLane.h"

#include <functional>
#include <memory>

struct LaneSources
{
    std::function<const veskdaw::Song*()> live;          // the live song
    std::function<const veskdaw::Song*()> take;          // the take's song, null when none
    std::function<const SongDiff*()> takeDiff;            // null unless a take is pending or streaming
    std::function<bool()> auditioning;                    // the lanes show the take's song
    std::function<const SettleWave*()> settle;            // the window's settle wave
    std::function<const std::vector<veskdaw::SongTrack>*()> takeOnlyTracks; // copies of take-only tracks
    std::function<const std::vector<veskdaw::SongTrack>*()> busTracks;      // bus pseudo-tracks
};

// Makes a lane for one entry of planLanes and wires its getters, bar
// conversions, track, take difference, section marks and tempo. Editing
// callbacks are left to the caller. `takeOnlyIndex` is the entry's position
// in takeOnlyTracks (take-only lanes only).
std::unique_ptr<TrackLane> makeLane (const LaneSpec& spec, const LaneSources& src, int takeOnlyIndex = -1);
// Binds an existing lane (new or kept across a change) to an entry of
// planLanes: the same getters and readings as makeLane gives a new lane.
void bindLane (TrackLane& lane, const LaneSpec& spec, const LaneSources& src, int takeOnlyIndex = -1);
