/*
 * Translates a knob's engine value into the key and unit the song stores, and puts it into the
 * right parameter map. songParamFor picks the key by plugin type; paramsAt then resolves a
 * FaceSpot to one map in the song, or to null. Both songParamChanges and writeSongParam go through
 * paramsAt, so they agree on which spots and values are acceptable.
 */
#include "FaceParams.h"

#include <engine/plugins/FaustHost.h>
#include <engine/processors/Compressor.h>
#include <engine/processors/Equaliser.h>
#include <engine/processors/Vst3Hosting.h>

#include <cmath>
#include <type_traits>

namespace faces
{
SongParam songParamFor (engine::Plugin& plugin, engine::AutomatableParameter& param, float value)
{
    if (auto* faust = dynamic_cast<veskdaw::FaustHostPlugin*> (&plugin))
    {
        for (auto& [p, label] : faust->getBoundParams())
            if (p == &param)
                return { juce::String (label), value };
        return {};
    }
    if (auto* eq = dynamic_cast<engine::EqualiserPlugin*> (&plugin))
    {
        const std::pair<const char*, engine::AutomatableParameter*> keys[] = {
            { "loFreq", eq->lowFreq },   { "loGain", eq->lowGain },     { "hiFreq", eq->highFreq },
            { "hiGain", eq->highGain },  { "midFreq", eq->midFreq1 },   { "midGain", eq->midGain1 },
            { "midQ", eq->midQ1 },       { "midFreq2", eq->midFreq2 }, { "midGain2", eq->midGain2 },
            { "midQ2", eq->midQ2 } };
        for (auto& [key, p] : keys)
            if (p == &param)
                return { key, value };
        return {};
    }
    if (auto* comp = dynamic_cast<engine::CompressorPlugin*> (&plugin))
    {
        // The engine holds a linear gain: 0.5 becomes about -6.02 dB. The cut at 0.00001 is
        // exactly -100 dB, so the floor joins the curve without a jump and log10 never sees zero.
        if (&param == comp->thresholdGain)
            return { "threshold", value > 0.00001f ? 20.0f * std::log10 (value) : -100.0f };
        // The engine holds the inverse: 0.25 is stored as 4, for 4:1. The test keeps zero out of
        // the division.
        if (&param == comp->ratio)
            return { "ratio", value > 0.0f ? 1.0f / value : 1.0f };
        if (&param == comp->attackMs)
            return { "attack", value };
        if (&param == comp->releaseMs)
            return { "release", value };
        if (&param == comp->outputDb)
            return { "outputDb", value };
        return {};
    }
    if (dynamic_cast<engine::ExternalPlugin*> (&plugin) != nullptr)
        return { param.getParameterName(), param.getValueRange().convertTo0to1 (value) };
    return { param.paramID, value };
}

namespace
{
template <typename SongT>
auto* paramsAt (SongT& song, FaceSpot spot, const SongParam& p)
{
    using Map = std::conditional_t<std::is_const_v<SongT>, const veskdaw::ParamMap, veskdaw::ParamMap>;
    Map* params = nullptr;
    // A NaN must stop here: it compares unequal to everything, so songParamChanges would report a
    // change on each call.
    if (p.key.isEmpty() || ! spot.isSet() || ! std::isfinite (p.value))
        return params;
    auto entryOf = [&] (auto& chain) -> Map* {
        return spot.insert >= 0 && spot.insert < (int) chain.size() ? &chain[(size_t) spot.insert].params : nullptr;
    };
    switch (spot.chain)
    {
        case FaceSpot::Chain::track:
            if (spot.owner < (int) song.tracks.size())
            {
                auto& track = song.tracks[(size_t) spot.owner];
                // Insert -1 means the instrument, which only a track has; for a bus or the master,
                // isSet has already refused a negative insert.
                params = spot.insert < 0 ? &track.source.params : entryOf (track.fx);
            }
            break;
        case FaceSpot::Chain::bus:
            if (spot.owner < (int) song.buses.size())
                params = entryOf (song.buses[(size_t) spot.owner].fx);
            break;
        case FaceSpot::Chain::master:
            params = entryOf (song.master);
            break;
    }
    return params;
}
} // namespace

bool songParamChanges (const veskdaw::Song& song, FaceSpot spot, const SongParam& p)
{
    auto* params = paramsAt (song, spot, p);
    if (params == nullptr)
        return false;
    auto it = params->find (p.key);
    // A key not yet in the map counts as a change even if the value equals the plugin's default.
    // The comparison is exact, without a tolerance.
    return it == params->end() || it->second != p.value;
}

bool writeSongParam (veskdaw::Song& song, FaceSpot spot, const SongParam& p)
{
    if (! songParamChanges (song, spot, p))
        return false;
    (*paramsAt (song, spot, p))[p.key] = p.value;
    return true;
}

} // namespace faces
