#pragma once
// The live grid's song edits and geometry, with no window. Each edit returns
// true when it changed the song and false when it left it as it was, so the
// caller can take its undo snapshot before a change and skip the save,
// snapshot and engine rebuild after a gesture that changed nothing.

#include <song/Song.h>

#include <juce_core/juce_core.h>

namespace veskdaw::livegrid
{

// Scene columns: the larger of the number of scene names and the longest
// slot list of any track, at least 4 (4 without a song).
int sceneCount (const Song* song);

// The title of column n: its stored name when it is set, else "Scene " and
// the 1-based number.
juce::String sceneTitle (const Song& song, int n);

// Appends "Scene " + number names until the song has at least `count`.
bool ensureSceneNames (Song& song, int count);

// Does (track, slot) hold a slot record? (It may still be empty.)
bool slotExists (const Song& song, int track, int slot);
const SongSlot* findSlot (const Song& song, int track, int slot);

// Will seedSlot change the song? (Checks only, for the snapshot.)
bool canSeed (const Song& song, int track, int slot);
// Makes an empty slot a 16-beat loop of the track's notes that start before
// beat 16, named after the track and the column letter (A ... Z, then A
// again), growing the slot list and the scene names as needed. A present
// slot is never overwritten.
bool seedSlot (Song& song, int track, int slot);

// Replaces a present slot with an empty one.
bool clearSlot (Song& song, int track, int slot);
bool columnHasSlots (const Song& song, int column);
// Empties slot `column` of every track that holds one there.
bool clearColumn (Song& song, int column);

// Follow action: "" (loop), "next", "any" or "stop"; anything else is refused.
bool setFollow (Song& song, int track, int slot, const juce::String& follow);
// Chance that the follow action fires, 0 ... 1.
bool setFollowChance (Song& song, int track, int slot, double chance);

// The name a rename would store for column n, or "" when the text changes
// nothing (blank after trimming, or equal to the name stored today).
juce::String renameResult (const Song& song, int n, const juce::String& text);
// Stores the first 18 characters of the trimmed text as scene n's name,
// naming the columns before it when they have no name yet.
bool renameScene (Song& song, int n, const juce::String& text);

// A crate loop dropped on (track, column): the slot becomes present, named
// after the first 14 characters of the id, as long as the loop song (through
// its own meter map) and holding the notes of all its tracks; its other
// fields stay. The slot list and scene names grow as needed. False (nothing
// changed) for a track out of range, a negative column or a loop without tracks.
bool placeCrateLoop (Song& song, int track, int column, const Song& loop, const juce::String& id);

// The crate loop named `id` read from `crate`/<id>.json: only an id that is
// a plain file stem (nothing outside the folder) and a file that reads as a
// song with tracks. False, with `loop` as it was, otherwise.
bool readCrateLoop (const juce::File& crate, const juce::String& id, Song& loop);

// Where a grid slot's loop is after `playedBeats` of a loop of `loopBeats`:
// a fraction 0 <= f < 1, or -1 when either is not a usable length. Both
// lengths must be in the same beat unit.
double loopFraction (double playedBeats, double loopBeats);

} // namespace veskdaw::livegrid
