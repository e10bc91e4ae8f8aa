/*
 * Finds live parameters and plugins from song names and indices, and handles the song's side of
 * pitch correction. findLiveParam and busFxPlugin search the edit's plugin lists and change
 * nothing in them. tuneTargetOf and setLiveTuneEntry work on the song alone and both pick their
 * track through tuneTargetIndex, so the panel describes the same track that the switch changes. A
 * changed entry is not heard until the caller rebuilds the engine.
 */
#include "LiveParams.h"
#include <engine/plugins/RetunePlugin.h>

#include <engine/processors/BuiltinPlugins.h>

namespace veskdaw
{
namespace
{
// The first partial match in the plugin's own parameter order wins, so "gain" can find "Input
// Gain" ahead of a later "Gain".
engine::AutomatableParameter* firstParamContaining (engine::Plugin* p, const juce::String& part)
{
    if (p != nullptr)
        for (auto* prm : p->getAutomatableParameters())
            if (prm->getParameterName().containsIgnoreCase (part))
                return prm;
    return nullptr;
}
} // namespace

engine::AutomatableParameter* findLiveParam (engine::Edit* edit, const Song& song, const juce::String& trackName,
                                             const juce::String& paramName)
{
    if (edit == nullptr)
        return nullptr;

    // Tested before the tracks, so a song track that is itself named "master" is not reached from
    // here.
    if (trackName == "master")
    {
        for (auto* p : edit->getMasterPluginList())
            if (auto* prm = firstParamContaining (p, paramName))
                return prm;
        // This engine keeps the master volume apart from the master list;
        // "master" "volume" (the master fader control) still reaches it.
        return firstParamContaining (edit->getMasterVolumePlugin(), paramName);
    }

    // Song tracks past the engine's track count have no plugins to search, and engine tracks past
    // the song's count are buses.
    const int n = juce::jmin ((int) song.tracks.size(), edit->getNumTracks());
    for (int i = 0; i < n; ++i)
    {
        if (song.tracks[(size_t) i].name != trackName)
            continue;
        for (auto* p : edit->getTrack (i)->getPluginList())
            if (auto* prm = firstParamContaining (p, paramName))
                return prm;
    }
    return nullptr;
}

engine::Plugin* busFxPlugin (engine::Edit* edit, const Song& song, int bus, int slot)
{
    if (bus < 0 || slot < 0 || edit == nullptr)
        return nullptr;
    const int index = (int) song.tracks.size() + bus;
    if (index >= edit->getNumTracks())
        return nullptr;
    int counted = 0;
    for (auto* p : edit->getTrack (index)->getPluginList())
    {
        // Mixer plugins are passed over without being counted. Slots count the plugins present, so
        // an entry that made none leaves no gap here, unlike in FxPluginMap::at.
        if (dynamic_cast<engine::AuxReturnPlugin*> (p) != nullptr || dynamic_cast<engine::VolumeAndPanPlugin*> (p) != nullptr
            || dynamic_cast<engine::LevelMeterPlugin*> (p) != nullptr)
            continue;
        if (counted++ == slot)
            return p;
    }
    return nullptr;
}

int tuneTargetIndex (const Song& song, int selTrack)
{
    if (song.tracks.empty())
        return -1;
    // With four tracks, -1 becomes 0 and 9 becomes 3. The empty test above keeps the upper limit
    // from falling below 0.
    return juce::jlimit (0, (int) song.tracks.size() - 1, selTrack);
}

juce::String beatText (double beats)
{
    auto t = juce::String (beats);
    if (t.endsWith (".0"))
        t = t.dropLastCharacters (2);
    return t;
}

TuneTarget tuneTargetOf (const Song& song, int selTrack, double loopStartBeats, double loopEndBeats, int selectedGuide)
{
    TuneTarget r;
    const int i = tuneTargetIndex (song, selTrack);
    if (i < 0)
        return r;
    const auto& t = song.tracks[(size_t) i];
    r.trackName = t.name;
    for (auto& other : song.tracks)
        if (&other != &t && ! other.notes.empty() && other.name != t.name)
            r.guideCandidates.add (other.name);
    // A negative start or an empty loop leaves the text blank; a loop from 4 to 8.5 gives
    // "b4-8.5".
    if (loopStartBeats >= 0.0 && loopStartBeats < loopEndBeats)
        r.regionText = "b" + beatText (loopStartBeats) + "-" + beatText (loopEndBeats);
    for (auto& fx : t.fx)
        r.liveRetuneOn = r.liveRetuneOn || fx.id == "fx_retune";
    r.hasAudioClips = ! t.audioClips.empty();
    for (auto& c : t.audioClips)
        r.hasTunedClips = r.hasTunedClips || ! c.tuning.isVoid();
    // With no candidates, even index 0 falls back to -1.
    r.selectedGuide = selectedGuide < r.guideCandidates.size() ? selectedGuide : -1;
    return r;
}

juce::String setLiveTuneEntry (Song& song, int selTrack, bool on, float amount, float retuneMs,
                               double sampleRate, int blockSize)
{
    const int i = tuneTargetIndex (song, selTrack);
    if (i < 0)
        return {};
    auto& t = song.tracks[(size_t) i];
    // Removing old entries first means that switching on twice leaves one entry, holding the
    // newest values, at the end of the chain.
    t.fx.erase (std::remove_if (t.fx.begin(), t.fx.end(), [] (const SongFx& fx) { return fx.id == "fx_retune"; }),
                t.fx.end());
    if (! on)
        return "fx_retune off " + t.name;
    SongFx fx;
    fx.id = "fx_retune";
    fx.type = "faustfx";
    fx.params = { { "amount", amount }, { "retuneMs", retuneMs } };
    t.fx.push_back (fx);
    // The delay quoted is the pitch shifter's measured latency at the engine's rate.
    return "fx_retune LIVE on " + t.name + " - chord grid follows the arrangement ("
           + RetunePlugin::latencyText (sampleRate, blockSize) + ", PDC'd)";
}

} // namespace veskdaw
