#pragma once
// What a face knob writes into the song: the song key and value of an engine
// parameter of a track's instrument or insert, the same key the engine
// build reads back, so a tweak survives the next rebuild and the producer
// sees it in the song. Window-free; message thread.

#include <song/Song.h>

#include <engine/model/Plugin.h>

namespace faces
{
// Where a face's plugin sits: a song track and its instrument (insert -1) or
// the insert'th entry of the track's effect chain.
struct FaceSpot
{
    int track = -1;
    int insert = -1;
    bool operator== (const FaceSpot& o) const noexcept { return track == o.track && insert == o.insert; }
};

struct SongParam
{
    juce::String key;   // empty: the plugin keeps no song value for it
    float value = 0.0f;
};

// The song key and value for `param` of `plugin` at engine value `value`:
// a Faust control's label; the equaliser's and compressor's own keys (the
// compressor's threshold in dB and ratio as N of N:1); a hosted plug-in's
// parameter name with the normalised value; otherwise the parameter id.
SongParam songParamFor (engine::Plugin& plugin, engine::AutomatableParameter& param, float value);

// Writes `p` into the params of the plugin at `spot`. False (nothing
// written) when the spot is not in the song, the key is empty, or the value
// is already there.
bool writeSongParam (veskdaw::Song& song, FaceSpot spot, const SongParam& p);
// Whether writeSongParam would change the song.
bool songParamChanges (const veskdaw::Song& song, FaceSpot spot, const SongParam& p);
} // namespace faces
