#pragma once
// What placing a loop song does to the song's records, without the window:
// tiling a loop track's notes across the song, putting the loop into
// launcher slots of a new scene, and merging one loop track into a lane.
// The callers read the loop file, run these inside one edit of the edit
// runner (one undo step) and narrate.

#include <song/Song.h>

#include <juce_core/juce_core.h>

namespace veskdaw::loops
{

// A loop song: the file read into a fresh song. False when it does not parse
// or holds no track (`out` is then a fresh song).
bool readLoopSong (const juce::File& file, Song& out);

// The name a placed loop track takes: its own name followed by "_loop", cut
// to 20 characters.
juce::String placedName (const juce::String& loopTrackName);

// A loop of no length cannot be tiled (the repeats would never end) nor
// looped in a slot or an audition.
bool hasLength (const Song& loop);

// The notes of a loop of length `loopLen` repeated from beat 0 while a repeat
// starts before `songLen`; a note is taken whole when it starts before the
// song's end. Chance is set to 1. Empty when the song is 0.001 beats or
// shorter, or when the loop has no length.
std::vector<SongNote> tileNotes (const std::vector<SongNote>& notes, double loopLen, double songLen);

// Appends every loop track, whole and renamed, with its notes tiled across
// the song. False (the song untouched) when the loop has no length.
bool appendTiled (Song& song, const Song& loop);

// The scene name made from a loop file: its name without extension, cut to 14.
juce::String sceneNameFor (const juce::File& loopFile);

// Appends a scene and fills slot k (k = the number of scenes before) of one
// track per loop track: the first song track with the placed name and the
// same source kind and id, else a new copy of the loop track under that
// name without timeline notes. False (untouched) when the loop has no length.
bool addScene (Song& song, const Song& loop, const juce::String& sceneName);

// The loop track that goes into a lane: the first with notes whose name is
// contained in the lane's name or contains it (ignoring case); else the one
// with the most notes (the first of equals). -1 when the loop has no track
// or the chosen track has no notes.
int sourceTrackFor (const Song& loop, const juce::String& laneName);

// Where a one-lane placement starts: 0 for a negative beat, else the beat
// held to at most max(0, songLen - 0.25).
double laneStart (double beat, double songLen);

// Appends the source's notes moved by `start` that begin before `songLen`
// (chance 1), then sorts the lane's notes by start. Returns how many came.
int mergeInto (SongTrack& lane, const SongTrack& source, double start, double songLen);

} // namespace veskdaw::loops
