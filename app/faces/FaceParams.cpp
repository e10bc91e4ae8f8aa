#include "FaceParams.h"

#include <engine/plugins/FaustHost.h>
#include <engine/processors/Compressor.h>
#include <engine/processors/Equaliser.h>
#include <engine/processors/Vst3Hosting.h>

#include <cmath>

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
        if (&param == comp->thresholdGain)
            return { "threshold", value > 0.00001f ? 20.0f * std::log10 (value) : -100.0f };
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

bool writeSongParam (veskdaw::Song& song, FaceSpot spot, const SongParam& p)
{
    if (p.key.isEmpty() || spot.track < 0 || spot.track >= (int) song.tracks.size() || ! std::isfinite (p.value))
        return false;
    auto& track = song.tracks[(size_t) spot.track];
    veskdaw::ParamMap* params = nullptr;
    if (spot.insert < 0)
        params = &track.source.params;
    else if (spot.insert < (int) track.fx.size())
        params = &track.fx[(size_t) spot.insert].params;
    if (params == nullptr)
        return false;
    auto it = params->find (p.key);
    if (it != params->end() && it->second == p.value)
        return false;
    (*params)[p.key] = p.value;
    return true;
}
} // namespace faces
