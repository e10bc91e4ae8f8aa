#pragma once
// What the pitch-correction effect may correct toward, computed from the song
// when the edit is built: a grid of allowed pitch classes per half beat, and
// the song's key.

#include <song/Song.h>

namespace veskdaw
{

// The grid text of one track: one 12-bit pitch-class mask per half beat
// (cell i covers quarter-note beats i/2 .. (i+1)/2 from the song's start),
// written as decimal integers joined by "," without spaces; 0 means that the
// half beat carries no chord information. A cell takes the song's declared
// chord when one covers it, else the pitch classes that the other pitched
// tracks play there with at least a quarter of the strongest class's weight.
// The track named `trackName` and drum-like tracks never contribute. The grid
// has ceil(2 x song beats) + 8 cells.
juce::String computeRetuneGrid (const Song& song, const juce::String& trackName);

// The grid as the effect reads it: one cell per half engine beat (the
// beat of the meter's denominator, SongTime.h), each the quarter-beat cell
// under its middle. Unchanged when every meter counts quarters.
juce::String retuneGridInEngineBeats (const Song&, const juce::String& quarterGrid);

// Reads a key text ("Am", "C#m", "Bb", "A minor", "Ab min") into the root's
// pitch class (C = 0) and a minor flag. False, with neither output touched,
// when the text does not name a key.
bool retuneKeyPcs (const juce::String& key, int& root, bool& minor);

} // namespace veskdaw
