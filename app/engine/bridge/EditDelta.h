#pragma once
// The Edit delta: brings a live Edit, built earlier from one song (the engine
// song), in line with a second song by changing only what differs, so that
// playback and plugin instances survive an accepted take or a hand edit.
//
// Three phases: collect the engine operations needed (the patch list) while
// checking that every change is one the delta can make, verify that nothing
// else differs (the two songs' JSON forms, minus the keys the rules handled,
// must be equal), and only then run the patch list. A delta that declines has
// changed nothing; the caller rebuilds the Edit instead.
//
// What a successful delta did is reported as class words joined by "+", in
// first-recorded order: "trackremove", "name", "mix", "notes", "srcparam",
// "srcswap", "fxparam", "fxshape", "send", "autocurve", "trackadd"; "noop"
// when nothing had to change.
//
// A patched Edit renders the same audio as an Edit built from the new song.
// Where that cannot be promised, the delta declines:
//  - notes of a "sample" track change and the kit layer maps of the build are
//    not given (kit notes are remapped onto velocity layers and round-robin
//    samples; without the kit's map a patched clip would hold other pitches);
//  - the song has modulators and a track is renamed, removed or added (the
//    modulators find their tracks by name when the Edit is built), or a
//    track's source or effect chain is replaced while a modulator targets
//    that track;
//  - two automation targets of one track (or of the song) name the same
//    engine parameter and one of them changed;
//  - an added track sends to a bus id that several buses share.

#include "TrackSources.h"

#include <song/Song.h>

#include <engine/model/Edit.h>

#include <utility>
#include <vector>

namespace veskdaw
{

// Same length and, index by index, equal start, len, pitch, vel and chance
// (exact; a NaN makes two notes unequal).
bool edNotesEqual (const std::vector<SongNote>& a, const std::vector<SongNote>& b);

// False when a name of the old map is missing from the new one. Otherwise
// appends, in the new map's order, every (name, value) of the new map that is
// new or whose value differs (NaN counts as different) and returns true.
bool edParamsDelta (const ParamMap& oldParams, const ParamMap& newParams,
                    std::vector<std::pair<juce::String, float>>& out);

// type "faustfx" and an id that does not start with "vst3:", "nam:", "clap:"
// and is not "fx_retune".
bool edIsPlainFaustFx (const SongFx&);
// A plain Faust effect, an "eq" or "comp", or an id starting "nam:"/"clap:".
bool edIsPatchableFx (const SongFx&);
// The plugin is the kind an entry makes (a Faust effect also by its DSP name).
bool edPluginMatches (engine::Plugin*, const SongFx&);

// Patches `edit` from `engineSong` to `newSong`. True: every patch ran and
// `classes` (when given) holds the class words. False: nothing changed,
// `classes` untouched.
//
// `kitLayers`, when given, holds the kit layer map of each engine-song track
// as the build made it (EditBuildReport::Track::kitLayers), one per song
// track; it lets notes of sample tracks be patched, and on success it is
// updated to the new song's tracks (removed tracks dropped, added ones
// appended). A list of the wrong size counts as not given.
bool applyEditDelta (engine::Edit& edit, const Song& engineSong, const Song& newSong, juce::String* classes,
                     bool allowTrackCountChange, std::vector<KitLayerMap>* kitLayers = nullptr);

} // namespace veskdaw
