/*
 * Builds a changed copy of a song for the agent view to show as a proposed take.
 */
#include "diagnostics/SnapshotViews.h"

#include <algorithm>

namespace veskdaw
{

Song demonstrationTake (const Song& current)
{
    Song take = current;
    const double end = take.totalBeats();
    int grown = 0;
    bool automated = false;
    for (auto& track : take.tracks)
    {
        if (track.notes.empty())
            continue;
        if (! automated)
        {
            SongAuto lane;
            lane.target = "fx[0].cutoff";
            lane.points = { { 0.0, 400.0, 0.0 }, { 8.0, 2600.0, 0.6 }, { 16.0, 900.0, -0.4 }, { 24.0, 4200.0, 0.0 } };
            track.automation.push_back (lane);
            automated = true;
        }
        if (grown < 2)
        {
            // The count is fixed before the loop, because the appended notes would otherwise be
            // copied in turn.
            const size_t n = std::min<size_t> (6, track.notes.size());
            for (size_t i = 0; i < n; ++i)
            {
                SongNote copy = track.notes[i];
                // In a song of 16 beats, a half-beat note at 15.5 would move to 15.75 and is held
                // at 15.5.
                copy.start = std::min (copy.start + 0.25, end - copy.len);
                track.notes.push_back (copy);
            }
            ++grown;
        }
        if (grown >= 2 && automated)
            break;
    }
    return take;
}

} // namespace veskdaw
