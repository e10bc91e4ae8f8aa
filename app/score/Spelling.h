#pragma once
// Key signatures from the song's key text, pitch spelling in a key, staff
// positions of spelled notes per clef, and drum roles guessed from a track's
// names with their fixed positions and head shapes. Pure functions.

#include "score/Model.h"
#include "song/SongDiff.h"

namespace score
{

// A MIDI pitch spelled as a letter step with an alteration.
struct Spelling
{
    int step = 0;    // 0 C .. 6 B
    int alter = 0;   // -2..2
    int octave = 0;  // MIDI octave: pitch 60 has octave 5
    int line = 0;    // 7 * octave + step
};

// Drum roles; roleForTrack gives one of these (rolePitched: not a drum).
enum DrumRole
{
    roleKick = 0, roleSnare = 1, roleClap = 2, roleClosedHat = 3, roleOpenHat = 4,
    roleLowPerc = 5, roleRide = 6, roleCrash = 7, roleHighPerc = 8, roleTom = 9,
    roleFloorTom = 10, roleShaker = 11, rolePitched = 12
};

// Pitch class of a natural letter step.
int naturalPc (int step);
// The key signature's alteration of a letter step: +1, -1 or 0.
int keyAlter (const KeySig& key, int step);
KeySig parseKey (const juce::String& text);
Spelling spellPitch (int pitch, const KeySig& key);

// Staff position of a spelled note on a clef (treble and percussion share one).
int staffPosition (const Spelling& spelling, int clef);
// The pitch an entry at a staff position means in a key, held in 0..127.
int pitchAtPosition (int pos, int clef, const KeySig& key);

int roleForTrack (const veskdaw::SongTrack& track);
// Position and head kind of a role on a drum staff (roles above 10: 9, cross).
int drumRolePosition (int role);
int drumRoleHead (int role);

// How a note of a drum track is written: the role, staff position and head
// of its General MIDI drum note (each tom on a line of its own, the open hat
// with its circled head, the pedal hat below the staff); a pitch off the
// General MIDI kit is written as the track's role (a pitched track's as a
// shaker).
struct DrumNote
{
    int role = roleShaker;
    int pos = 9;
    int head = headCross;
};
DrumNote drumNote (int pitch, int trackRole);

// Identity text of a note, the same text as the song model's noteKey.
juce::String ghostNoteKey (const veskdaw::SongNote& note);

// The marks a take's difference puts on the page, by the take's track of each
// entry (the page stands the take): its added notes' keys and its removed
// notes. Entries the review drops and removed tracks mark nothing.
struct GhostMarks
{
    GhostAddedMap added;
    GhostRemovedMap removed;
};
GhostMarks ghostMarks (const SongDiff&);
// What the page's ghosts depend on, so that the window renews them only when
// it changes: the take's track count and length, the difference's entry
// count and whether the take is auditioned.
juce::String ghostSignature (const veskdaw::Song& take, const SongDiff&, bool auditioned);

} // namespace score
