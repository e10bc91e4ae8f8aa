#pragma once
// Note names and the texts of the roll's property chips: pitch names and
// parsing, bar.beat.sixteenth positions, note-value lengths, the song key as
// a pitch-class mask, and snapping a pitch to the key or to the chord in
// force. Pure functions over the song records; no window.

#include "song/Song.h"

#include <array>

namespace veskdaw::notes
{

using PitchMask = std::array<bool, 12>;

// Pitch class of a note letter A..G (either case), -1 for anything else.
int letterValue (juce::juce_wchar letter);

// "C", "C#", ... "B" followed by the octave: 60 is C4, 0 is C-1, 127 is G9.
juce::String pitchName (int pitch);

// A MIDI pitch from "60", "C4", "F#3", "Bb-1"; -1 when the text is not a
// pitch. Numbers and results are clamped to 0..127; the octave is that of
// the letter (B#4 is 60, Cb4 is 71).
int parsePitch (const juce::String& text);

// The song's key text ("Am", "F# minor", "C major") as a scale mask and
// root. False, leaving both untouched, when the text names no key.
bool parseKeyMask (const juce::String& key, PitchMask& mask, int& root);

// The 1-based bar.beat.sixteenth of a beat through the song's meter map
// (4 beats a bar without a song or a map); beats are quarter beats.
juce::String barBeat16 (const Song* song, double beat);

// A length as a note value ("1/16", "3/8", "1/1", "2/1"), or as beats with
// two decimals and "b" when it is not a whole number of sixteenths.
juce::String lenName (double len);

// The song chord in force at a beat: the latest chord starting at or before
// beat + 1e-6 (a chord starts at its 1-based bar through the meter map),
// the first of equal starts; null when none.
const SongChord* chordInForce (const Song& song, double beat);

// What placing a note snaps its pitch to.
struct PitchSnap
{
    const Song* song = nullptr;
    bool scaleLock = false;  // LOCKED: to the key's scale
    bool chordLock = false;  // CHORD-LOCK: to the chord in force, else the scale
    bool keyValid = false;
    PitchMask keyMask {};
};

// The pitch a placed note takes: p itself when it fits, else the nearest
// fitting pitch within 6 semitones (the lower first), else p.
int snapPitchScale (const PitchSnap& snap, int pitch, double beat);

// True when a sound or track name reads as a drum voice (kick, snare, 808...).
bool isDrumVoice (const juce::String& name);

} // namespace veskdaw::notes
