#pragma once
// Chord symbols (Am7, F#, Bbmaj7) and chord runs.

#include "Song.h"

#include <functional>

namespace veskdaw
{

// Root pitch class (C = 0) and 12-bit pitch-class set of a chord symbol.
// True when the text names a chord; otherwise the outputs are not touched.
bool parseChordSymbol (const juce::String& text, int& root, int& pcMask);

} // namespace veskdaw

// One run of a chord: the beat at which it starts and its text.
struct ChordRun
{
    double beat = 0.0;
    juce::String symbol;
};

// Runs of a JSON chords array [{"bar", "chord"}]. `beatOfBar` takes a 0-based
// bar. A chord repeated on the following items does not start a new run.
std::vector<ChordRun> chordRunsFromVar (const juce::var& chords,
                                        const std::function<double (double)>& beatOfBar);

// Runs of the song's "chords" as the file holds them (in `extras`), placed
// through the song's meter map.
std::vector<ChordRun> chordRuns (const veskdaw::Song& song);
