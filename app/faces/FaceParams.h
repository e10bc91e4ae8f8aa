#pragma once
// What a face knob writes into the song: the song key and value of an engine
// parameter of a track's instrument or insert, the same key the engine
// build reads back, so a tweak survives the next rebuild and the producer
// sees it in the song. Window-free; message thread.

#include <song/Song.h>

#include <engine/model/Plugin.h>

namespace faces
{
// Where a face's plugin sits: a song track's instrument (insert -1) or the
// insert'th entry of its effect chain, or the insert'th effect of a return
// bus (owner: the bus index) or of the master chain.
struct FaceSpot
{
    enum class Chain { track, bus, master };
    int owner = -1;
    int insert = -1;
    Chain chain = Chain::track;

    static FaceSpot onTrack (int track, int insert) { return { track, insert, Chain::track }; }
    static FaceSpot onBus (int bus, int insert) { return { bus, insert, Chain::bus }; }
    static FaceSpot onMaster (int insert) { return { 0, insert, Chain::master }; }

    // Whether the spot names a place at all (a face opened elsewhere has none).
    bool isSet() const noexcept { return owner >= 0 && (chain == Chain::track || insert >= 0); }
    bool operator== (const FaceSpot& o) const noexcept
    {
        return owner == o.owner && insert == o.insert && chain == o.chain;
    }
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
