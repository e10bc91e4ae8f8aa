#pragma once
// Three-way merge of songs, for two windows saving one song file: what this
// window last read or wrote (the base), what it holds now (ours) and what the
// file holds now (theirs). Each top-level member of the song and each track
// (by name) is taken from the side that changed it; a member or a track that
// both sides changed differently is a conflict, and then nothing is merged.

#include "Song.h"

namespace veskdaw
{

// True with `out` filled when the changes do not collide; false with the
// first colliding member or track named in `conflict` ("track 'Bass'",
// "bpm") otherwise.
bool mergeSongs (const Song& base, const Song& ours, const Song& theirs, Song& out, juce::String& conflict);

} // namespace veskdaw
