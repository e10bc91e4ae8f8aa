#pragma once
// Song names and the files they become: song files in "songs", take files,
// journal copies in "songs/.journal", and damaged files kept aside.
//
// A name typed by the user keeps only lower-case letters, digits, "_" and "-"
// before it becomes a path, so no name can reach outside "songs". Names that
// come from existing file names (a song's stem) are used as they are, except
// that a name that could still step out of its folder ("..", a separator, a
// control character) is sanitised as well.

#include <juce_core/juce_core.h>

#include <optional>

namespace veskdaw
{

// Lower-cased, then only "abcdefghijklmnopqrstuvwxyz0123456789_-" kept.
// May be empty.
juce::String sanitiseSongName (const juce::String& userText);

// A name that is safe as a file stem inside one folder: the name itself when
// it is not empty, not "." or "..", and holds no "/", "\\" or control
// character; otherwise sanitiseSongName of it, or "song" when that is empty.
juce::String safeFileStem (const juce::String& name);

// The song a new window starts with, or an empty File for none. The candidate
// is songs/demo_track.json; the "lastSong" preference's song when that file
// exists (not in snapshot mode); the song named by VESKDAW_SONG (envSong)
// whether or not it exists. A candidate that does not exist gives way to
// songs/v1_test.json when that exists. Names become file stems through
// safeFileStem, so none reaches outside songs.
juce::File startingSongFile (const juce::File& songs, const std::optional<juce::String>& envSong,
                             const juce::String& lastSong, bool snapshotMode);

// songs/<sanitised name>.json; an empty File when nothing of the name is left.
juce::File songFileForName (const juce::File& songs, const juce::String& userText);

// True when file is a direct child of songs.
bool isSongFileIn (const juce::File& songs, const juce::File& file);

// A song file in songs that does not exist yet, for an import: the sanitised
// name ("imported" when empty) + ".json"; while taken, "_2", "_3" ... are
// tried. Never returns an existing file: past "_98" the numbering goes on,
// and as a last resort a time stamp is appended.
juce::File freshSongFile (const juce::File& songs, const juce::String& proposedName);

// The songs of the folder for the song chooser: the names (without ".json") of
// its non-hidden "*.json" files, not recursive, in listing order, skipping
// names that start with "_prop_" or end with ".report.json" or ".refs.json".
juce::StringArray listSongNames (const juce::File& songs);

// The take file of a song: songs/"_prop_" + name + ext (ext with its dot:
// ".json", ".wav", ".preview").
juce::File takeFileFor (const juce::File& songs, const juce::String& songName, const juce::String& ext);

// The journal copies of one song, oldest first: the files of journal named
// name + "-" + decimal digits + ".json" (so the copies of "demo-2" are never
// those of "demo").
juce::Array<juce::File> journalCopiesOf (const juce::File& journal, const juce::String& songName);

// Writes bytes as journal/name-<epochMs>.json (atomically; the folder is
// created when missing). Returns the copy, or an empty File on failure.
juce::File writeJournalCopy (const juce::File& journal, const juce::String& songName,
                             const void* data, size_t size, juce::int64 epochMs);

// Deletes all but the newest `keep` copies of the song. Returns how many went.
int pruneJournal (const juce::File& journal, const juce::String& songName, int keep = 15);

// Keeps a damaged song file as "<file name>.damaged-<epochMs>" beside it
// (with "-2", "-3" ... when taken), never listed as a song, before the caller
// writes a recovered copy over the original. The original stays in place
// until then. Returns the kept file, or an empty File when it could not be
// kept (then the caller must not overwrite the original).
juce::File keepDamagedAside (const juce::File& file, juce::int64 epochMs);

} // namespace veskdaw
