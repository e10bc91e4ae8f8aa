/*
 * Turns a song's source and effect descriptions into engine plug-ins. buildTrackSource puts the
 * instrument at the head of the track's list and returns a problem text, empty when there is
 * nothing to report; makeFaustFxInner only creates an effect and leaves inserting it to the
 * caller. An external plug-in must be found in the scan list, be free of quarantine and lie in an
 * allowed folder before it is created under a PluginFlight. Presets and parameter values follow
 * creation, and for external plug-ins both depend on hostedInstance giving an instance.
 */
#include "TrackSources.h"

#include "PayloadPaths.h"
#include "PluginGuard.h"

#include <song/PayloadRoot.h>

#include <engine/BuiltinPlugins.h>

#include "FaustHost.h"

namespace veskdaw
{
namespace
{
// Being set is what counts: a variable with an empty value is still true.
bool envSet (const char* name) { return std::getenv (name) != nullptr; }

engine::Plugin::Ptr makePlugin (engine::Edit& edit, const char* type, const juce::PluginDescription& d = {})
{
    return edit.getPluginCache().createNewPlugin (type, d);
}

// Lets song keys match display names despite case, spaces and punctuation: "Filter Cutoff (Hz)"
// becomes "filtercutoffhz".
juce::String normaliseKey (const juce::String& s)
{
    return s.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789");
}

// The hosted instance of an engine plugin that wraps an external plug-in.
juce::AudioProcessor* hostedInstance (engine::Plugin*)
{
    return nullptr; // the engine hosts no external plug-ins yet
}

// An empty, unresolved or missing preset is passed over without a message, leaving the plug-in at
// its own defaults.
void loadPresetState (engine::Plugin* plugin, const juce::String& preset)
{
    if (preset.isEmpty())
        return;
    auto f = resolveSongPath (preset);
    if (! f.existsAsFile())
        return;
    if (auto* inst = hostedInstance (plugin))
    {
        juce::MemoryBlock mb;
        if (f.loadFileAsData (mb))
            inst->setStateInformation (mb.getData(), (int) mb.getSize());
    }
}

// Names the plugin's DSP and builds it at once; then the song's values.
void setUpFaust (engine::Plugin& p, const juce::String& name, const ParamMap& params)
{
    if (auto* host = dynamic_cast<FaustHostPlugin*> (&p))
    {
        host->setDspName (name);
        // Rebuilds only when there is no DSP and the last name built was a different one, so a
        // name that has already failed is not tried a second time here.
        if (! host->hasDsp() && host->getBuiltName() != name)
            host->rebuildDsp();
        for (auto& [label, v] : params)
            host->setZone (label, v);
        return;
    }
    // A plug-in of any other class receives just the name, as a state property; params are not
    // applied to it.
    p.state.setProperty ("dsp", name, nullptr);
}

// An id the plug-in doesn't know is ignored, so callers may pass song parameters straight through.
void setParamByID (engine::Plugin& p, const juce::String& id, float v)
{
    if (auto* param = p.getAutomatableParameterByID (id))
        param->setParameter (v, juce::sendNotification);
}
} // namespace

// Only Faust hosts are examined. A null pointer or another kind of plug-in fails the cast and
// yields an empty string, meaning no known problem.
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

// Deleting the named file releases every quarantined plug-in, not just this one.
juce::String quarantineMessage (const juce::String& name)
{
    return "QUARANTINED after last-session crash: " + name + " (retry: delete "
           + PluginGuard::configDir().getChildFile ("plugin_quarantine.json").getFullPathName() + ")";
}

// Returns the first scanned entry whose name contains the text, so "verb" can find "Big Reverb".
// Callers must therefore run their later checks on the returned description, not on the song's
// text.
std::optional<juce::PluginDescription> findKnownPlugin (engine::Engine& e, const juce::String& text)
{
    for (auto& d : e.getPluginManager().knownPluginList.getTypes())
        if (d.name.containsIgnoreCase (text))
            return d;
    return std::nullopt;
}

bool isPluginBinaryAllowed (const juce::PluginDescription& d)
{
    // juce::File expects an absolute path, so identifiers that aren't one are turned away before a
    // File is made from them.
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

    if (src.kind == "audio")
        return {};

    if (src.kind == "spectral")
    {
        if (auto p = makePlugin (edit, plugintypes::spectralVoice))
        {
            p->state.setProperty ("capture", src.id, nullptr);
            list.insertPlugin (p, 0);
        }
        return {};
    }

    if (src.kind == "faust")
    {
        auto p = makePlugin (edit, plugintypes::faustInstrument);
        if (p == nullptr)
            return {};
        // Done before insertion, so the DSP has been built and given its values by the time the
        // track receives the plug-in.
        setUpFaust (*p, src.id, src.params);
        list.insertPlugin (p, 0);
        return {};
    }

    if (src.kind == "sample")
    {
        auto p = makePlugin (edit, plugintypes::sampler);
        if (p == nullptr)
            return "sampler unavailable";
        list.insertPlugin (p, 0);
        return loadKitInto (*p, src.id, kitLayers);
    }

    if (src.kind == "vst3")
    {
        auto desc = findKnownPlugin (eng, src.id);
        if (! desc)
            return "vst3 not found in scan cache: " + src.id + " (run: tq scan-plugins)";
        // Quarantine and folder are both checked before makePlugin, the first step that could load
        // the binary.
        if (PluginGuard::isQuarantined (desc->name))
            return quarantineMessage (desc->name);
        if (! isPluginBinaryAllowed (*desc))
            return "vst3 outside the plug-in folders: " + desc->fileOrIdentifier;

        // Lives until this branch returns, so the preset and the parameter values are covered as
        // well as the creation. Creating it after makePlugin would leave the riskiest step
        // unrecorded.
        PluginFlight flight (desc->name, "source-instantiate");
        auto p = makePlugin (edit, plugintypes::hosted, *desc);
        if (p == nullptr)
            return "could not instantiate " + desc->name;
        list.insertPlugin (p, 0);
        // The preset goes first so that values written in the song override those it brings.
        loadPresetState (p.get(), src.preset);
        applyVst3Params (hostedInstance (p.get()), src.params);
        return {};
    }

    return "unknown source kind: " + src.kind;
}

//==============================================================================
engine::Plugin::Ptr makeFaustFxInner (engine::Edit& edit, const SongFx& fx)
{
    // The id prefix is tested first, then the one fixed id, then fx.type; whatever remains is
    // taken as the name of a Faust DSP. Null means no effect was made, and unlike buildTrackSource
    // no reason is given.
    const auto& id = fx.id;

    if (id.startsWith ("vst3:"))
    {
        auto desc = findKnownPlugin (edit.engine, id.substring (5).trim());
        // The three refusals share one null result. The order matters, as the later tests read the
        // description that the first one proves present.
        if (! desc || PluginGuard::isQuarantined (desc->name) || ! isPluginBinaryAllowed (*desc))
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

    if (id.startsWith ("nam:") || id.startsWith ("clap:"))
    {
        // The prefixes differ in length, 4 characters for "nam:" and 5 for "clap:", and the rest
        // is trimmed so a space after the colon does no harm.
        const bool nam = id.startsWith ("nam:");
        auto file = resolveSongPath (id.substring (nam ? 4 : 5).trim());
        if (file == juce::File())
            return nullptr; // outside the allowed folders: never loaded
        auto p = makePlugin (edit, nam ? plugintypes::namCapture : plugintypes::clapHost);
        if (p != nullptr)
        {
            p->state.setProperty ("file", file.getFullPathName(), nullptr);
            for (auto& [name, v] : fx.params)
                setParamByID (*p, name, v);
        }
        return p;
    }

    if (id == "fx_retune")
    {
        auto p = makePlugin (edit, plugintypes::retune);
        if (p != nullptr)
            for (auto& [name, v] : fx.params)
                setParamByID (*p, name, v);
        return p;
    }

    if (fx.type == "eq")
    {
        auto p = makePlugin (edit, plugintypes::equaliser);
        if (p != nullptr)
        {
            // The table serves both as the list of accepted names and as their ranges: a midQ of
            // 10 is set to 4, and a name not listed is dropped.
            static const std::pair<const char*, std::pair<float, float>> limits[] = {
                { "loFreq", { 20.0f, 20000.0f } }, { "loGain", { -20.0f, 20.0f } },
                { "hiFreq", { 20.0f, 20000.0f } }, { "hiGain", { -20.0f, 20.0f } },
                { "midFreq", { 20.0f, 20000.0f } }, { "midGain", { -20.0f, 20.0f } },
                { "midQ", { 0.1f, 4.0f } }, { "midFreq2", { 20.0f, 20000.0f } },
                { "midGain2", { -20.0f, 20.0f } }, { "midQ2", { 0.1f, 4.0f } } };
            for (auto& [name, v] : fx.params)
                for (auto& [key, range] : limits)
                    if (name == key)
                        setParamByID (*p, name, juce::jlimit (range.first, range.second, v));
        }
        return p;
    }

    if (fx.type == "comp")
    {
        auto p = makePlugin (edit, plugintypes::compressor);
        if (p != nullptr)
            for (auto& [name, v] : fx.params)
            {
                // The song gives decibels and a ratio, while the compressor takes a linear level
                // and an inverse ratio. A threshold of -20 becomes 10^-1 = 0.1, and -100 or lower
                // becomes 0. A ratio of 4 becomes 0.25; 0.01 or less becomes 1, which also avoids
                // dividing by zero. Attack, release and output gain pass unchanged.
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

    // An unknown DSP name can still yield a plug-in here, so the caller needs pluginProblem to
    // learn whether the DSP exists.
    auto p = makePlugin (edit, plugintypes::faustFx);
    if (p == nullptr)
        return nullptr;
    setUpFaust (*p, id, fx.params);
    return p;
}

//==============================================================================
void applyVst3Params (juce::AudioProcessor* instance, const ParamMap& params)
{
    if (instance == nullptr)
        return;
    const auto& all = instance->getParameters();
    for (auto& [key, v] : params)
    {
        const auto k = normaliseKey (key);
        juce::AudioProcessorParameter* match = nullptr;
        // The search ends at the first name that equals or contains the key, so the plug-in's own
        // order decides between several: "mix" takes whichever of "Dry Mix" and "Mix" comes first.
        for (auto* prm : all)
        {
            const auto n = normaliseKey (prm->getName (64));
            if (n == k || n.contains (k))
            {
                match = prm;
                break;
            }
        }
        if (match == nullptr)
            continue;
        // The value goes through the plug-in's own text parser, so a song can use real units. A
        // result of 0 for a non-zero value is taken as text the parser didn't understand, and the
        // value is then used as a normalised one: 0.3 stays 0.3 and 5 becomes 1.
        float norm = match->getValueForText (juce::String (v, 6, false));
        if (norm == 0.0f && v != 0.0f)
            norm = juce::jlimit (0.0f, 1.0f, v);
        if (envSet ("VESKDAW_FX_DEBUG"))
            std::fprintf (stderr, "[fxdbg] param '%s' -> '%s' raw=%f norm=%f\n", key.toRawUTF8(),
                          match->getName (64).toRawUTF8(), (double) v, (double) norm);
        match->setValueNotifyingHost (norm);
    }
}

//==============================================================================
juce::String loadKitInto (engine::Plugin& sampler, const juce::String& kitName, KitLayerMap* kitLayers)
{
    const auto kits = veskdawRoot().getChildFile ("kits");
    const auto folder = kits.getChildFile (kitName);
    const auto file = folder.getChildFile ("kit.json");
    juce::var kit;
    // kitName comes from the song and may contain "..", so the resolved path is checked against
    // the kits folder before the file is touched. A missing file, bad JSON and a "samples" entry
    // that isn't an array all give the same message.
    if (! isInsideFolders (file, { kits }) || ! file.existsAsFile()
        || juce::JSON::parse (file.loadFileAsString(), kit).failed()
        || ! kit.getProperty ("samples", {}).isArray())
        return "kit not found or empty: " + kitName;

    // The engine has no sampler type yet, so no sampler plugin reaches here;
    // the kit is read for its problems only.
    juce::ignoreUnused (sampler, kitLayers);
    return {};
}

} // namespace veskdaw
