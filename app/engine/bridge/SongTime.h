#pragma once
// Song time <-> engine time, in one place.
//
// The song counts quarter-note beats (note starts, clip starts, automation
// points, the playhead of every view) and bars through its meter map. The
// engine counts beats of the meter's denominator (an eighth in 6/8: the
// "engine beat") and seconds through the Edit's tempo sequence, which the
// builder fills from the song's tempo and meter maps in engine beats. Every
// conversion between the two goes through the functions here.

#include <song/Song.h>

namespace engine
{
class Edit;
class TempoSequence;
}   // namespace engine

namespace veskdaw
{

// The engine beat of a quarter-note beat (through the meter map).
double engineBeatOf (const Song&, double quarterBeat);
// The engine beat at which a (fractional, 0-based) bar starts.
double engineBeatOfBar (const Song&, double bar);
// The quarter-note beat of an engine beat: the inverse of engineBeatOf.
double quarterOfEngineBeat (const Song&, double engineBeat);
// Length in engine beats of len quarter beats starting at quarter beat start.
double engineBeatSpan (const Song&, double start, double len);
// The engine beat of a time local to a launcher slot (quarter beats from the
// slot's own start). A slot keeps no place in the song, so it plays under the
// meter in force at bar 0: in 6/8 each quarter beat is two engine beats.
double slotEngineBeat (const Song&, double localQuarter);

// Seconds of a quarter-note beat on a tempo sequence.
double timeOfQuarter (const Song&, const engine::TempoSequence&, double quarterBeat);
// Seconds at which the song ends (the start of bar lengthBars).
double songEndSeconds (const Song&, const engine::TempoSequence&);
// Seconds at which an Edit built from the song ends: 4 engine beats past the
// song's last bar line (a release rings out before the MIDI clips end).
double editEndSeconds (const Song&, const engine::TempoSequence&);

// Seconds of quarter beat q (clamped to 0 and up) on the Edit's tempo
// sequence through the song's meter map; 0 without an Edit.
double timeAtQuarter (const Song&, const engine::Edit*, double q);
// The quarter beat at a transport time: the inverse of timeAtQuarter
// (negative times are not clamped); 0 without an Edit.
double quarterAtTime (const Song&, const engine::Edit*, double seconds);

}   // namespace veskdaw
