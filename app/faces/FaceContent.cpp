// Which plugin a face shows and what it shows: the program's Faust voices
// and effects get the generated face with their DSP's name, a hosted plug-in
// with an editor its own editor, everything else the generated face.

#include "FaceShelf.h"

#include "FaustFace.h"

#include <engine/plugins/FaustEffectPlugin.h>
#include <engine/plugins/FaustInstrumentPlugin.h>
#include <engine/processors/BuiltinPlugins.h>

namespace faces
{
// A negative n asks for the instrument, others index the remaining plugins without volume and
// meter. For synth, EQ, volume, compressor: -1 is the synth, 0 the EQ, 1 the compressor, and 2
// gives null.
engine::Plugin* nthFacePlugin (engine::Edit* edit, const veskdaw::Song& song, int track, int n)
{
    // The track must exist in both the song and the edit, whose counts may differ.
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
        // Only the first synth becomes the instrument; a second one counts as an insert.
        if (instrument == nullptr && (p->isSynth() || dynamic_cast<veskdaw::FaustInstrumentPlugin*> (p) != nullptr))
            instrument = p;
        else
            inserts.push_back (p);
    }
    if (n < 0)
        return instrument;
    return n < (int) inserts.size() ? inserts[(size_t) n] : nullptr;
}

FaceLabels labelsFor (engine::Plugin& plugin, bool native)
{
    if (auto* voice = dynamic_cast<veskdaw::FaustInstrumentPlugin*> (&plugin))
    {
        // The DSP is built on demand because its name is read right after.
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
    // Reached only by plugins of neither Faust type, so those keep their DSP's name even with the
    // flag set.
    if (native)
        return { plugin.getName(), "vst3 native", {} };
    return { plugin.getName(), "engine plugin", "ENGINE PLUGIN" };
}

std::unique_ptr<juce::Component> makeFaceContent (engine::Plugin& plugin, const juce::String& owner, FaceLabels& labels)
{
    // The plugin's own editor wins. Labels are filled on both paths, and before the generated
    // face, which takes its title and badge from them.
    if (auto editor = nativeEditor (plugin))
    {
        labels = labelsFor (plugin, true);
        return editor;
    }
    labels = labelsFor (plugin, false);
    return std::make_unique<FaustFace> (plugin, labels.title, owner, labels.badge);
}
} // namespace faces
