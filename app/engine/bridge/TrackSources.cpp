/*
 * Turns a song's track sources and effect entries into engine plugins. Each builder picks a branch
 * from the kind, id or type, checks names and files before the plugin is created, then applies
 * preset state and parameter values. A source is inserted at the head of its track and its
 * problems come back as text, whereas an effect is returned uninserted, or as null. Hosted
 * plug-ins share the steps of lookup, quarantine check, folder check and guarded creation. Sampler
 * kits are loaded into a plugin that already exists, and their velocity layers are handed back
 * through the map.
 */
#include "TrackSources.h"
#include <song/RunSettings.h>

#include <engine/hosting/MediaReaders.h>
#include <engine/hosting/PayloadPaths.h>
#include <engine/hosting/PluginGuard.h>

#include <song/AtomicFile.h>
#include <song/PayloadRoot.h>
#include <song/SongJson.h>

#include <engine/processors/BuiltinPlugins.h>
#include <engine/processors/Compressor.h>
#include <engine/processors/Equaliser.h>
#include <engine/processors/Sampler.h>
#include <engine/processors/Vst3Hosting.h>

#include <engine/hosting/ClapHostPlugin.h>
#include <engine/plugins/FaustHost.h>
#include <engine/plugins/NamCapturePlugin.h>
#include <engine/plugins/RetunePlugin.h>
#include <engine/plugins/SpectralVoicePlugin.h>

namespace veskdaw
{
namespace
{
bool envSet (const char* name) { return veskdaw::runSettings().has (name); }

engine::Plugin::Ptr makePlugin (engine::Edit& edit, const char* type, const juce::PluginDescription& d = {})
{
    return edit.getPluginCache().createNewPlugin (type, d);
}

// Reduces a name to lower-case letters and digits, so that spelling differences vanish: "Dry/Wet"
// and "dry wet" both become "drywet".
juce::String normaliseKey (const juce::String& s)
{
    return s.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789");
}

// The hosted instance of an engine plugin that wraps an external plug-in.
juce::AudioProcessor* hostedInstance (engine::Plugin* p)
{
    if (auto* ext = dynamic_cast<engine::ExternalPlugin*> (p))
        return ext->getAudioPluginInstance();
    return nullptr;
}

// Restores saved state into a hosted plug-in. An empty name, a plugin that hosts nothing or a file
// that cannot be read leaves the current state as it is. The size limit of 64 MiB also keeps the
// cast of the size to int in range.
void loadPresetState (engine::Plugin* plugin, const juce::String& preset)
{
    if (preset.isEmpty())
        return;
    // Opened only as a regular file: a FIFO named as a preset would block
    // the song's build for good.
    constexpr juce::int64 maxPresetStateBytes = 64 * 1024 * 1024;
    const auto f = resolveSongPath (preset);
    if (auto* inst = hostedInstance (plugin))
    {
        juce::MemoryBlock mb;
        if (readRegularFile (f, mb, maxPresetStateBytes))
            inst->setStateInformation (mb.getData(), (int) mb.getSize());
    }
}

// Names the plugin's DSP and builds it at once; then the song's values.
void setUpFaust (engine::Plugin& p, const juce::String& name, const ParamMap& params)
{
    if (auto* host = dynamic_cast<FaustHostPlugin*> (&p))
    {
        host->setDspName (name);
        // Zones belong to a built DSP, so the build must come before the values below. It is
        // skipped when a DSP is present or when the host's built name already equals this one.
        if (! host->hasDsp() && host->getBuiltName() != name)
            host->rebuildDsp();
        for (auto& [label, v] : params)
            host->setZone (label, v);
        return;
    }
    // A plugin of another class only gets the name stored in its state; the values are not
    // applied.
    p.state.setProperty ("dsp", name, nullptr);
}

// An id the plugin does not know is ignored, so callers need not check first.
void setParamByID (engine::Plugin& p, const juce::String& id, float v)
{
    if (auto* param = p.getAutomatableParameterByID (id))
        param->setParameter (v, juce::sendNotification);
}
} // namespace

// The host's own error is appended only when there is one: "no DSP 'x': reason", otherwise just
// "no DSP 'x'".
juce::String pluginProblem (engine::Plugin* p)
{
    if (auto* host = dynamic_cast<FaustHostPlugin*> (p))
        if (! host->hasDsp())
        {
            auto why = host->getLastError();
            return "no DSP '" + host->getDspName() + "'" + (why.isNotEmpty() ? ": " + why : juce::String());
        }
    return {};
}

juce::String quarantineMessage (const juce::String& name)
{
    return "QUARANTINED after last-session crash: " + name + " (retry: delete "
           + PluginGuard::configDir().getChildFile ("plugin_quarantine.json").getFullPathName() + ")";
}

// With several matches the order of the known list decides. The description is returned as a copy,
// so it does not depend on the list afterwards.
std::optional<juce::PluginDescription> findKnownPlugin (engine::Engine& e, const juce::String& text)
{
    for (auto& d : e.getPluginManager().knownPluginList.getTypes())
        if (d.name.containsIgnoreCase (text))
            return d;
    return std::nullopt;
}

bool isPluginBinaryAllowed (const juce::PluginDescription& d)
{
    // An identifier that is not an absolute path has no definite place to compare with the
    // folders, so it is refused before a File is made of it.
    if (! juce::File::isAbsolutePath (d.fileOrIdentifier))
        return false;
    auto folders = standardPluginFolders();
    folders.addArray (userMediaFolders());
    return isInsideFolders (juce::File (d.fileOrIdentifier), folders);
}

//==============================================================================
juce::String buildTrackSource (engine::Engine& eng, engine::Edit& edit, engine::AudioTrack& track,
                               const SongTrack& st, KitLayerMap* kitLayers)
{
    const auto& src = st.source;
    auto& list = track.getPluginList();

    // An audio track needs no instrument, so its plugin list stays untouched and this counts as
    // success.
    if (src.kind == "audio")
        return {};

    if (src.kind == "spectral")
    {
        // the capture file ("path" or "path#lane") must lie in the allowed folders
        const auto path = src.id.upToFirstOccurrenceOf ("#", false, false);
        if (path.isNotEmpty() && resolveSongPath (path) == juce::File())
            return "capture outside the payload and media folders: " + path;
        // a capture that cannot be read leaves the voice on its plain sines: said
        juce::String problem;
        if (path.isNotEmpty())
        {
            juce::var capture;
            // The file check runs first, and the JSON is parsed only if it passes. The parsed
            // value is used for nothing else here: the parse only finds out whether there is a
            // problem to report.
            juce::String why = mediaFileProblem (resolveSongPath (path));
            // one that does not read (nested too deep, not JSON) is said as well
            if (why.isEmpty() && ! readJsonFile (resolveSongPath (path), capture, &why))
                why = "dropped, " + why;
            if (why.isNotEmpty())
                problem = "capture " + path + ": " + why;
        }
        // The voice is made even when the capture has a problem, so a non-empty result from this
        // branch does not mean that the track lacks a source. The whole id, with any "#lane", goes
        // to the voice, although only the path part was checked.
        if (auto p = makePlugin (edit, plugintypes::spectralVoice))
        {
            if (auto* sv = dynamic_cast<SpectralVoicePlugin*> (p.get()))
                sv->capture = src.id;
            list.insertPlugin (p, 0);
        }
        return problem;
    }

    if (src.kind == "faust")
    {
        auto p = makePlugin (edit, plugintypes::faustInstrument);
        if (p == nullptr)
            return {};
        // A DSP that fails to build is not reported from here; pluginProblem gives the reason once
        // the plugin exists.
        setUpFaust (*p, src.id, src.params);
        list.insertPlugin (p, 0);
        return {};
    }

    if (src.kind == "sample")
    {
        auto p = makePlugin (edit, plugintypes::sampler);
        if (dynamic_cast<engine::SamplerPlugin*> (p.get()) == nullptr)
            return "sampler unavailable";
        // Inserted before the kit is loaded, so a kit that fails leaves the track with a sampler
        // holding whatever was added up to then.
        list.insertPlugin (p, 0);
        return loadKitInto (*p, src.id, kitLayers);
    }

    if (src.kind == "vst3")
    {
        // All three refusals come before any of the plug-in's code is run: unknown, quarantined,
        // then outside the folders. Keep new checks above the creation.
        auto desc = findKnownPlugin (eng, src.id);
        if (! desc)
            return "vst3 not found in scan cache: " + src.id + " (run: tq scan-plugins)";
        if (PluginGuard::isQuarantined (desc->name))
            return quarantineMessage (desc->name);
        if (! isPluginBinaryAllowed (*desc))
            return "vst3 outside the plug-in folders: " + desc->fileOrIdentifier;

        // Lives until the end of this block, so it covers creation, preset loading and parameter
        // setting alike. It must be declared before the plugin is made.
        PluginFlight flight (desc->name, "source-instantiate");
        auto p = makePlugin (edit, plugintypes::hosted, *desc);
        if (p == nullptr)
            return "could not instantiate " + desc->name;
        list.insertPlugin (p, 0);
        // The preset comes first because it replaces the whole state; the song's own parameter
        // values then override single settings in it.
        loadPresetState (p.get(), src.preset);
        applyVst3Params (hostedInstance (p.get()), src.params);
        return {};
    }

    return "unknown source kind: " + src.kind;
}

//==============================================================================
engine::Plugin::Ptr makeFaustFxInner (engine::Edit& edit, const SongFx& fx, juce::String* why)
{
    // The id is tested before the type, so an id starting with "nam:" makes an amp capture plugin
    // even if the entry's type is "eq". Whatever matches no branch falls through to the Faust
    // effect at the end.
    const auto& id = fx.id;
    // Answers whether the name is quarantined and, if so, fills in the caller's message. Other
    // reasons for returning null leave the message untouched.
    auto quarantined = [why] (const juce::String& name) {
        if (! PluginGuard::isQuarantined (name))
            return false;
        if (why != nullptr)
            *why = quarantineMessage (name);
        return true;
    };

    if (id.startsWith ("vst3:"))
    {
        auto desc = findKnownPlugin (edit.engine, id.substring (5).trim());
        // The order matters: the description is read only once it is known to exist, and the
        // quarantine test precedes the folder test so that its message is still given when both
        // would refuse.
        if (! desc || quarantined (desc->name) || ! isPluginBinaryAllowed (*desc))
            return nullptr;
        PluginFlight flight (desc->name, "fx-instantiate");
        auto p = makePlugin (edit, plugintypes::hosted, *desc);
        if (p != nullptr)
        {
            loadPresetState (p.get(), fx.preset);
            applyVst3Params (hostedInstance (p.get()), fx.params);
        }
        return p;
    }

    if (id.startsWith ("nam:"))
    {
        auto file = resolveSongPath (id.substring (4).trim());
        if (file == juce::File())
            return nullptr; // outside the allowed folders: never loaded
        auto p = makePlugin (edit, plugintypes::namCapture);
        // The resolved absolute path is stored, not the text from the song, so the plugin opens
        // the same file that was checked.
        if (p != nullptr)
            p->state.setProperty ("file", file.getFullPathName(), nullptr);
        if (auto* np = dynamic_cast<NamPlugin*> (p.get()))
            np->setParams (fx.params);
        return p;
    }

    if (id.startsWith ("clap:"))
    {
        // a bare name is looked up in the CLAP folders before the payload root
        auto file = ClapPlugin::resolveClapFile (id.substring (5));
        // The check is made on the resolved file, since a bare name only gets its real location
        // from the lookup.
        if (file == juce::File() || ! isInsideFolders (file, ClapPlugin::allowedClapFolders()))
            return nullptr; // outside the allowed folders: never loaded
        // CLAP files are quarantined under their full path, whereas VST3 plug-ins are looked up
        // under their plug-in name.
        if (quarantined (file.getFullPathName()))
            return nullptr;
        auto p = makePlugin (edit, plugintypes::clapHost);
        if (p != nullptr)
            p->state.setProperty ("file", file.getFullPathName(), nullptr);
        if (auto* cp = dynamic_cast<ClapPlugin*> (p.get()))
            cp->setParams (fx.params);
        return p;
    }

    if (id == "fx_retune")
    {
        auto p = makePlugin (edit, plugintypes::retune);
        if (auto* rp = dynamic_cast<RetunePlugin*> (p.get()))
            rp->setParams (fx.params);
        return p;
    }

    if (fx.type == "eq")
    {
        auto p = makePlugin (edit, plugintypes::equaliser);
        if (auto* eq = dynamic_cast<engine::EqualiserPlugin*> (p.get()))
        {
            struct Entry { const char* name; engine::AutomatableParameter* param; float lo, hi; };
            // Ties each song name to an engine parameter and its permitted range. A value outside
            // is clamped, so a midQ of 10 becomes 4.0, and a name not in the table is ignored.
            const Entry entries[] = {
                { "loFreq", eq->lowFreq, 20.0f, 20000.0f },   { "loGain", eq->lowGain, -20.0f, 20.0f },
                { "hiFreq", eq->highFreq, 20.0f, 20000.0f },  { "hiGain", eq->highGain, -20.0f, 20.0f },
                { "midFreq", eq->midFreq1, 20.0f, 20000.0f }, { "midGain", eq->midGain1, -20.0f, 20.0f },
                { "midQ", eq->midQ1, 0.1f, 4.0f },            { "midFreq2", eq->midFreq2, 20.0f, 20000.0f },
                { "midGain2", eq->midGain2, -20.0f, 20.0f },  { "midQ2", eq->midQ2, 0.1f, 4.0f } };
            for (auto& [name, v] : fx.params)
                for (auto& e : entries)
                    if (name == e.name && e.param != nullptr)
                        e.param->setParameter (juce::jlimit (e.lo, e.hi, v), juce::sendNotification);
        }
        return p;
    }

    if (fx.type == "comp")
    {
        auto p = makePlugin (edit, plugintypes::compressor);
        if (dynamic_cast<engine::CompressorPlugin*> (p.get()) != nullptr)
            for (auto& [name, v] : fx.params)
            {
                // The song gives the threshold in decibels and the engine takes a linear gain: -20
                // dB becomes 10^(0.05 * -20) = 0.1. Values of -100 dB and below become 0.
                if (name == "threshold")
                    setParamByID (*p, "threshold", v > -100.0f ? std::pow (10.0f, 0.05f * v) : 0.0f);
                else if (name == "ratio")
                    setParamByID (*p, "ratio", v > 0.01f ? 1.0f / v : 1.0f);
                else if (name == "attack" || name == "release")
                    setParamByID (*p, name, v);
                else if (name == "outputDb")
                    setParamByID (*p, "output gain", v);
            }
        return p;
    }

    // The id is taken as the name of a Faust DSP. An unknown name still yields a plugin, so
    // callers learn of the failure from pluginProblem, not from a null result.
    auto p = makePlugin (edit, plugintypes::faustFx);
    if (p == nullptr)
        return nullptr;
    setUpFaust (*p, id, fx.params);
    return p;
}

//==============================================================================
void applyVst3Params (engine::Plugin* hostedPlugin, const ParamMap& params)
{
    applyVst3Params (hostedInstance (hostedPlugin), params);
}

void applyVst3Params (juce::AudioProcessor* instance, const ParamMap& params)
{
    if (instance == nullptr)
        return;
    const auto& all = instance->getParameters();
    for (auto& [key, v] : params)
    {
        const auto k = normaliseKey (key);
        juce::AudioProcessorParameter* match = nullptr;
        for (auto* prm : all)
        {
            // The plug-in's own order decides: with "Input Gain" listed before "Gain", the key
            // "gain" sets "Input Gain", because the search stops at the first partial match.
            const auto n = normaliseKey (prm->getName (64));
            if (n == k || n.contains (k))
            {
                match = prm;
                break;
            }
        }
        if (match == nullptr)
            continue;
        // The value is passed as text so that the plug-in can convert its own units into the 0..1
        // range that setValueNotifyingHost expects.
        float norm = match->getValueForText (juce::String (v, 6, false));
        // A zero for a non-zero value is taken as text the plug-in could not convert. The value
        // then counts as already normalised: 0.5 stays 0.5 and 3 is clamped to 1.
        if (norm == 0.0f && v != 0.0f)
            norm = juce::jlimit (0.0f, 1.0f, v);
        if (envSet ("VESKDAW_FX_DEBUG"))
            std::fprintf (stderr, "[fxdbg] param '%s' -> '%s' raw=%f norm=%f\n", key.toRawUTF8(),
                          match->getName (64).toRawUTF8(), (double) v, (double) norm);
        match->setValueNotifyingHost (norm);
    }
}

//==============================================================================
juce::String loadKitInto (engine::Plugin& plugin, const juce::String& kitName, KitLayerMap* kitLayers)
{
    const auto kits = veskdawRoot().getChildFile ("kits");
    const auto folder = kits.getChildFile (kitName);
    const auto file = folder.getChildFile ("kit.json");
    juce::var kitValue;
    KitFile kit;
    // The folder test keeps a kit name containing ".." from leading out of the kits folder.
    if (! isInsideFolders (file, { kits }) || ! file.existsAsFile())
        return "kit not found or empty: " + kitName;
    juce::String why;
    if (! readJsonFile (file, kitValue, &why))
        return "kit " + kitName + " cannot be read: " + why;
    if (! parseKitVar (kitValue, kit))
        return "kit not found or empty: " + kitName;

    auto* sampler = dynamic_cast<engine::SamplerPlugin*> (&plugin);
    if (sampler == nullptr)
        return "sampler unavailable";

    // sound files: relative to the kit folder, and only inside the allowed
    // folders; each sound left out is named
    juce::StringArray leftOut;
    // Resolves one sound name, or returns an empty File when it must be skipped. An empty name is
    // skipped without a note, while a refused or unusable file is added to the list of sounds left
    // out.
    auto soundFile = [&folder, &leftOut] (const juce::String& text) -> juce::File
    {
        if (text.isEmpty())
            return {};
        const auto check = checkSongPath (text, folder);
        if (check.status == SongPathCheck::refused)
        {
            leftOut.add (text + " (outside the payload and media folders)");
            return {};
        }
        if (auto problem = mediaFileProblem (check.file); problem.isNotEmpty())
        {
            leftOut.add (text + " (" + problem + ")");
            return {};
        }
        return check.file;
    };
    // Used at both normal exits. A non-empty text can therefore mean a kit that loaded and plays,
    // only without the sounds named.
    auto result = [&leftOut, &kitName]() -> juce::String
    {
        return leftOut.isEmpty() ? juce::String() : "kit " + kitName + ": sounds left out: " + leftOut.joinIntoString (", ");
    };

    // Index of the next sound in the sampler. The set calls address sounds by index, so it
    // advances only after a successful add, and counting from 0 requires a sampler that holds no
    // sounds yet.
    int c = 0;
    for (auto& sample : kit.samples)
    {
        auto f = soundFile (sample.file);
        if (f == juce::File())
            continue;
        auto problem = sampler->addSound (f.getFullPathName(), f.getFileNameWithoutExtension(), 0.0, 0.0, sample.gainDb);
        // A failed add here ends the whole load, though sounds already added stay. In the velocity
        // layers below, a failed file is only left out.
        if (problem.isNotEmpty())
            return problem;
        sampler->setSoundParams (c, sample.keyNote, sample.minNote, sample.maxNote);
        sampler->setSoundOpenEnded (c, kit.openEnded);
        ++c;
    }

    // Without a map the caller could not find the notes of the layers, so their files are not
    // loaded at all.
    if (kitLayers == nullptr)
        return result();

    // Each layer file gets a sampler note of its own, counted from 100 across all groups up to
    // 127, the highest MIDI note: 28 files at most. Two layers of two files each take 100, 101 and
    // 102, 103.
    int v = 100;
    for (auto& group : kit.velLayers)
    {
        std::vector<KitLayer> kept;
        for (auto& layer : group.layers)
        {
            KitLayer kl;
            kl.velHi = layer.velHi;
            for (auto& name : layer.files)
            {
                auto f = soundFile (name);
                if (f == juce::File() || v > 127)
                    continue;
                if (auto problem = sampler->addSound (f.getFullPathName(), f.getFileNameWithoutExtension(), 0.0, 0.0,
                                                      layer.gainDb);
                    problem.isNotEmpty())
                {
                    leftOut.add (name + " (" + problem + ")");
                    continue;
                }
                // Root, lowest and highest note are the same, so the sound answers to this one
                // note and plays at its original pitch.
                sampler->setSoundParams (c, v, v, v);
                sampler->setSoundOpenEnded (c, kit.openEnded);
                kl.notes.push_back (v);
                ++c;
                ++v;
            }
            // A layer that lost all its files is dropped, so a layer in the map has at least one
            // note to choose from.
            if (! kl.notes.empty())
                kept.push_back (kl);
        }
        // Kits may list layers in any order: bounds of 1.01 and 0.5 end up as 0.5, 1.01. Layers
        // with equal bounds keep their file order.
        std::stable_sort (kept.begin(), kept.end(), [] (auto& a, auto& b) { return a.velHi < b.velHi; });
        // Keyed by the note the song plays, not by the sampler notes above. A later group for the
        // same note replaces the earlier one.
        if (! kept.empty())
            (*kitLayers)[group.note] = kept;
    }
    return result();
}

} // namespace veskdaw
