#pragma once
// Reading and writing the song file (one JSON object per song).
// The reader is lenient: every key has a default and unknown keys are kept
// in `extras`; the writer leaves most defaults out but writes back
// everything it did not understand.

#include "Song.h"

namespace veskdaw
{

// Reads the whole file and fills `song`. When the text does not parse (also
// for a missing or empty file, one that is not a regular file or one larger
// than maxJsonFileBytes) the song is left untouched and false is returned.
// Otherwise every field is set from the text (lists emptied first), and the
// result is true only when at least one track was read.
bool parseSong (const juce::File& file, Song& song);

// The same reader over text already in memory (UTF-8, not NUL-terminated).
bool parseSongText (const char* utf8, size_t numBytes, Song& song);
bool parseSongText (const juce::String& text, Song& song);

// Why a song file does not read as a song, for the message that says so:
// the JSON error with the member it is in ("a \u0000 character in
// "tracks[0].name" at byte 61"), "no tracks", "not a regular file", ...
// Empty when the file reads.
juce::String songFileProblem (const juce::File& file);

// The song as the top-level JSON object of the song file. Turn it into text
// with songToJsonText / toJsonText (SongJson.h).
juce::var songToVar (const Song& song);

// Effect lists of buses and tracks. A value that is not an array adds nothing.
void parseFxList (const juce::var& list, std::vector<SongFx>& out);
juce::var fxListToVar (const std::vector<SongFx>& fx);

// Automation lanes. A value that is not an array adds nothing.
void parseAutomation (const juce::var& list, std::vector<SongAuto>& out);
juce::var automationToVar (const std::vector<SongAuto>& lanes);

// An object's properties as name -> float; anything else gives an empty map.
ParamMap parseParams (const juce::var& object);

} // namespace veskdaw
