#pragma once
// The material of a song track on its engine track: the MIDI clip with the
// track's notes (chance dice, kit layers, swing, velocity), the audio clips
// and the clip-launcher slots.

#include "LeftOut.h"
#include "TrackSources.h"

#include <song/Song.h>

#include <engine/model/Edit.h>

namespace veskdaw
{

// The repeatable chance dice: true when note `index` of its list sounds.
bool chanceKeepsNote (const SongNote& note, int index);

// A start in quarter beats after the song's swing (only odd grid steps move).
double swungStart (const Song& song, double start);

// vel (0..1) as a MIDI velocity 1..127.
int noteVelocity (double vel);

// The sampler note that a kit note plays, advancing the note's round-robin
// counter (counters are kept per note number as stored in the song).
int kitNoteFor (const KitLayerMap& layers, std::map<int, int>& roundRobin, int pitch, double vel);

// Writes the track's notes into `clip` (whose start is edit time 0): notes
// that the dice keep, at their swung start through the meter map, mapped
// through the kit layers when given. The clip's notes are replaced.
void writeNotesToClip (engine::MidiClip& clip, const Song& song, const std::vector<SongNote>& notes,
                       const KitLayerMap* kitLayers);

// The MIDI clip step: one clip from 0 to endTime holding the track's notes.
// Returns the clip, or null when the track has no notes or none was made.
engine::MidiClip* addTrackMidiClip (engine::AudioTrack&, const Song&, const SongTrack&,
                                    const KitLayerMap* kitLayers, double endTime);

// The audio clip step. A clip whose file is missing, outside the allowed
// folders (refused), not a regular non-empty file (a folder, FIFO, device) or
// not audio, and a clip past the engine's clips-a-track limit, is left out:
// a line in `errors` and, when given, a record in `leftOut`. Only regular
// files are ever opened.
void addTrackAudioClips (engine::Edit&, engine::AudioTrack&, const Song&, const SongTrack&,
                         engine::Edit::EditRole, juce::String& errors, LeftOutList* leftOut = nullptr);

// The slot step: fills the engine track's launcher slots (none while the
// engine has no clip launcher). A slot whose audio file is simply missing
// stays empty without an error line (a record only); one refused or not
// readable as audio gets a line too.
void addTrackSlots (engine::Edit&, engine::AudioTrack&, const Song&, const SongTrack&,
                    juce::String* errors = nullptr, LeftOutList* leftOut = nullptr);

// Why an audio file named by a song cannot be used, with the reason, or an
// empty text when it can: checks the allowed folders, that it is a regular
// non-empty file, and that its header reads as audio. Opens nothing else.
juce::String audioFileProblem (const juce::String& text, juce::File& file, LeftOut::Reason& reason);

} // namespace veskdaw
