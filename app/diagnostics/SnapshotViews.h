#pragma once
// What the snapshot mode's views plant so that they have something to show.

#include "song/Song.h"

namespace veskdaw
{

// The agent view's demonstration take: a copy of the song in which the first
// two tracks with notes each get their first six notes (fewer when they have
// fewer) again a sixteenth later (kept inside the song's end), and the first
// track with notes gets a cutoff automation lane.
Song demonstrationTake (const Song& current);

} // namespace veskdaw
