#include "FaceShelf.h"

#include "FaustFace.h"

#include <engine/plugins/FaustEffectPlugin.h>
#include <engine/plugins/FaustInstrumentPlugin.h>
#include <engine/processors/BuiltinPlugins.h>
#include <engine/processors/Vst3Hosting.h>

namespace faces
{
engine::Plugin* nthFacePlugin (engine::Edit* edit, const veskdaw::Song& song, int track, int n)
{
    if (track < 0 || edit == nullptr || track >= (int) song.tracks.size() || track >= edit->getNumTracks())
        return nullptr;
    auto* t = edit->getTrack (track);
    if (t == nullptr)
        return nullptr;
    engine::Plugin* instrument = nullptr;
    std::vector<engine::Plugin*> inserts;
    for (auto* p : t->getPluginList())
    {
        if (p == nullptr || dynamic_cast<engine::VolumeAndPanPlugin*> (p) != nullptr
            || dynamic_cast<engine::LevelMeterPlugin*> (p) != nullptr)
            continue;
        if (instrument == nullptr && (p->isSynth() || dynamic_cast<veskdaw::FaustInstrumentPlugin*> (p) != nullptr))
            instrument = p;
        else
            inserts.push_back (p);
    }
    if (n < 0)
        return instrument;
    return n < (int) inserts.size() ? inserts[(size_t) n] : nullptr;
}

FaceLabels labelsFor (engine::Plugin& plugin, bool nativeEditor)
{
    if (auto* voice = dynamic_cast<veskdaw::FaustInstrumentPlugin*> (&plugin))
    {
        if (! voice->hasDsp())
            voice->rebuildDsp();
        return { voice->getDspName(), "faust voice", "FAUST DSP" };
    }
    if (auto* fx = dynamic_cast<veskdaw::FaustFxPlugin*> (&plugin))
    {
        if (! fx->hasDsp())
            fx->rebuildDsp();
        return { fx->getDspName(), "faust fx", "FAUST DSP" };
    }
    if (nativeEditor)
        return { plugin.getName(), "vst3 native", {} };
    return { plugin.getName(), "engine plugin", "ENGINE PLUGIN" };
}

std::unique_ptr<juce::Component> makeFaceContent (engine::Plugin& plugin, const juce::String& owner, FaceLabels& labels)
{
    if (auto* ext = dynamic_cast<engine::ExternalPlugin*> (&plugin))
        if (auto* inst = ext->getAudioPluginInstance(); inst != nullptr && inst->hasEditor())
            if (auto* editor = ext->createEditor())
            {
                labels = labelsFor (plugin, true);
                return std::unique_ptr<juce::Component> (editor);
            }
    labels = labelsFor (plugin, false);
    return std::make_unique<FaustFace> (plugin, labels.title, owner, labels.badge);
}

FaceWindow* FaceShelf::add (std::unique_ptr<FaceWindow> window, engine::Plugin* plugin, FaceSpot spot,
                            const juce::String& title)
{
    entries.push_back ({ std::move (window), plugin, spot, title });
    return entries.back().window.get();
}

FaceWindow* FaceShelf::find (const engine::Plugin* plugin) const
{
    for (auto& e : entries)
        if (plugin != nullptr && e.plugin == plugin)
            return e.window.get();
    return nullptr;
}

std::vector<FaceShelf::Reopen> FaceShelf::closeAll()
{
    std::vector<Reopen> shown;
    auto gone = std::move (entries);
    entries.clear();
    for (auto& e : gone)
        if (e.window != nullptr && e.window->isVisible() && e.spot.track >= 0)
            shown.push_back ({ e.spot, e.title, e.window->getPosition() });
    // each window takes its frame and the face or editor in it along
    gone.clear();
    return shown;
}
} // namespace faces
