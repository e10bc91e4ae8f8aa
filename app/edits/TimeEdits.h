#pragma once
// Edits of the song's time line as a whole: insert empty bars, duplicate a
// section after itself, delete a span of time, remove a section marker.
// Everything that lives on the time line moves with the music: the notes,
// clips and automation of every track, the song-level automation, the
// sections, the tempo and meter points and the chords.

#include "EditRunner.h"

namespace veskdaw
{

// Start beat and length of section i ((0, 0) outside the list).
std::pair<double, double> sectionSpan (const Song&, int index);

// Inserts len beats at `at`; with source >= 0 the material of
// [source, source + len) is copied into the new time; a non-empty name adds
// a section at `at`.
EditOutcome insertBars (Song&, Touch&, double at, double len, double source, const juce::String& newSectionName);
// Removes [at, at + len) and closes the gap.
EditOutcome deleteBars (Song&, Touch&, double at, double len);
// "duplicate", "insert_before", "delete_time" or "remove_marker" on section
// `index`; anything else does nothing.
EditOutcome sectionCommand (Song&, Touch&, const juce::String& command, int index);

// A number in general notation, up to six significant digits (4, 2.5, 1.33333).
juce::String generalNumber (double v);

} // namespace veskdaw
