#pragma once
// Small song fixtures the self-tests build their scratch songs from.

#include "song/Song.h"

#include <cstddef>

namespace veskdaw::checks
{

// A note of one beat, at velocity 0.8, always played.
inline SongNote testNote (double start, int pitch)
{
    SongNote n;
    n.start = start;
    n.pitch = pitch;
    n.len = 1.0;
    n.vel = 0.8;
    n.chance = 1.0;
    return n;
}

// Exactly count tracks: new ones empty, the ones beyond dropped.
inline void keepTracks (Song& s, std::size_t count)
{
    while (s.tracks.size() < count)
        s.tracks.emplace_back();
    s.tracks.resize (count);
}

} // namespace veskdaw::checks
