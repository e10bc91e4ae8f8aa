/*
 * Wraps a hosted CLAP plug-in as an effect of the engine: it finds and loads the binary, mirrors
 * its parameters as automatable ones and blends its output with the dry signal. initialise loads
 * when the file or index has changed, activates and sizes the wet buffers, and has to run before
 * applyToBuffer has anything to render. Values from setParams stay in hostedParams, so each later
 * load can apply them again. The list bound runs parallel to the handle's paramList and remembers
 * what was last sent.
 */
#include "ClapHostPlugin.h"
#include <song/RunSettings.h>

#include "PayloadPaths.h"

#include <song/PayloadRoot.h>

#include <engine/processors/Vst3Hosting.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace veskdaw
{

ClapPlugin::ClapPlugin (engine::PluginCreationInfo info) : Plugin (info)
{
    auto* um = getUndoManager();
    file.referTo (state, "file", um, juce::String());
    index.referTo (state, "index", um, 0);
    mix.referTo (state, "mix", um, 1.0f);
    mixParam = addParam ("mix", "mix", { 0.0f, 1.0f }, 1.0f);
    // Starts the parameter at the mix stored in the state, which can differ from the default of 1
    // given to addParam.
    mixParam->setParameter (mix.get(), juce::dontSendNotification);
}

ClapPlugin::~ClapPlugin()
{
    handle.reset();
}

juce::String ClapPlugin::getName() const
{
    if (handle != nullptr && ! handle->name.empty() && handle->name[0] != 0)
        return getHostedName();
    const auto f = file.get().trim();
    return f.isNotEmpty() ? juce::File::createFileWithoutCheckingPath (f).getFileNameWithoutExtension() : juce::String ("CLAP effect");
}

// Builds bound anew with one entry per paramList place, skipped ones left null, so an index in one
// fits the other. A reload finds parameters made earlier by their ID and uses them again.
void ClapPlugin::bindHostedParams()
{
    bound.assign (handle != nullptr ? handle->paramList.size() : 0, {});
    for (size_t i = 0; i < bound.size(); ++i)
    {
        const auto& info = handle->paramList[i];
        const auto name = juce::String::fromUTF8 (info.name.c_str()).trim();
        const float lo = (float) std::min (info.minValue, info.maxValue), hi = (float) std::max (info.minValue, info.maxValue);
        // "mix" and "index" are the effect's own names in setParams, so hosted parameters called
        // that are not offered.
        if (name.isEmpty() || name == "mix" || name == "index" || ! std::isfinite (lo) || ! std::isfinite (hi) || ! (hi > lo))
            continue;
        double v = lo;
        clap_get_param_at (handle.get(), i, &v);
        auto* p = getAutomatableParameterByID (name);
        if (p == nullptr)
            p = addParam (name, name, { lo, hi }, (float) v);
        if (std::any_of (bound.begin(), bound.begin() + (long) i, [p] (const Bound& b) { return b.param == p; }))
            continue;   // a second parameter of the same name: the first one answers to it
        p->setParameter ((float) v, juce::dontSendNotification);
        // Noting the value as sent keeps the first render from handing the plug-in its own value
        // back.
        bound[i] = { p, p->getCurrentValue() };
    }
}

void ClapPlugin::setParams (const std::map<juce::String, float>& params)
{
    if (auto it = params.find ("index"); it != params.end())
    {
        const int v = (int) it->second;
        // Written when missing as well, so that the state holds the index even if it equals the
        // default. The new plug-in is loaded at the next initialise.
        if (index.get() != v || ! state.hasProperty ("index"))
            index = v;
    }
    if (auto it = params.find ("mix"); it != params.end())
    {
        if (mix.get() != it->second || ! state.hasProperty ("mix"))
            mix = it->second;
        mixParam->setParameter (it->second, juce::dontSendNotification);
    }
    for (auto& [name, value] : params)
        if (name != "index" && name != "mix")
        {
            hostedParams[name] = value;
            if (handle != nullptr)
                clap_set_param (handle.get(), name.toRawUTF8(), value);
            for (auto& b : bound)
                if (b.param != nullptr && b.param->paramID == name)
                {
                    b.param->setParameter (value, juce::dontSendNotification);
                    // The value has already gone to the plug-in above; without this, applyToBuffer
                    // would send it again.
                    b.sent = b.param->getCurrentValue();
                }
        }
}

namespace
{
juce::Array<juce::File> clapPathFolders()
{
    juce::Array<juce::File> folders;
    // Empty and relative entries are skipped: "/a:b::/c" gives /a and /c.
    if (const char* clapPath = veskdaw::runSettings().get ("CLAP_PATH"))
        for (auto& entry : juce::StringArray::fromTokens (juce::String::fromUTF8 (clapPath), ":", ""))
            if (entry.isNotEmpty() && juce::File::isAbsolutePath (entry))
                folders.add (juce::File (entry));
    return folders;
}

juce::Array<juce::File> standardClapFolders()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return { home.getChildFile (".clap"), juce::File ("/usr/lib/clap"), juce::File ("/usr/local/lib/clap") };
}
} // namespace

// Existence is tested only for candidates in the CLAP folders; an absolute path or the payload
// root's child is returned even if no such file exists.
juce::File ClapPlugin::resolveClapFile (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return {};
    if (juce::File::isAbsolutePath (t))
        return juce::File (t);
    auto order = clapPathFolders();
    order.addArray (standardClapFolders());
    for (auto& folder : order)
        if (auto candidate = folder.getChildFile (t); candidate.existsAsFile())
            return candidate;
    return veskdawRoot().getChildFile (t);
}

juce::Array<juce::File> ClapPlugin::allowedClapFolders()
{
    auto folders = standardClapFolders();
    folders.addArray (clapPathFolders());
    folders.add (veskdawRoot());
    return folders;
}

void ClapPlugin::initialise (const engine::PluginInitialisationInfo& info)
{
    const auto wanted = file.get();
    const int wantedIndex = index.get();
    // A missing handle counts as a change, so a failed load is tried again at each initialise.
    // With the same file and index the loaded plug-in is kept and only activated again.
    if (wanted.isNotEmpty() && (handle == nullptr || wanted != loadedFile || wantedIndex != loadedIndex))
    {
        guardName = wanted;
        guardName.toRawUTF8();
        engine::ScopedHostedPlugin loading (guardName.toRawUTF8(), "fx-instantiate");
        char err[256] = {};
        handle.reset();
        if (! juce::File::isAbsolutePath (wanted) || ! isInsideFolders (juce::File (wanted), allowedClapFolders()))
            std::snprintf (err, sizeof (err),
                           "not in a CLAP folder (~/.clap, /usr/lib/clap, /usr/local/lib/clap, CLAP_PATH) or the payload root");
        else
            handle.reset (clap_load (wanted.toRawUTF8(), wantedIndex, err, sizeof (err)));
        loadedFile = wanted;
        loadedIndex = wantedIndex;
        loadError = handle == nullptr ? juce::String::fromUTF8 (err) : juce::String();
        if (handle == nullptr)
            std::fprintf (stderr, "[clap] LOAD FAILED %s: %s\n", wanted.toRawUTF8(), err);
        else
            for (auto& [name, value] : hostedParams)   // flushed at once: the plug-in is inactive
                clap_set_param (handle.get(), name.toRawUTF8(), value);
        // Runs after the stored values were applied, so the automatable parameters start from what
        // the plug-in now reports. After a failed load it empties bound.
        bindHostedParams();
    }

    // Activation and both wet buffers use this same size, so a slice in applyToBuffer fits both:
    // 32 gives 64, 512 stays 512.
    const int block = std::max (info.blockSizeSamples, 64);
    if (handle != nullptr)
    {
        // sample rate first, then the largest block
        engine::ScopedHostedPlugin activating (guardName.toRawUTF8(), "prepare");
        if (! clap_activate (handle.get(), info.sampleRate, block))
            std::fprintf (stderr, "[clap] activate failed for %s\n", wanted.toRawUTF8());
        else if (veskdaw::runSettings().fxDebug())
            std::fprintf (stderr, "[clap] %s up (%.0f Hz, block %d)\n", clap_name (handle.get()), info.sampleRate, block);
    }
    wetL.assign ((size_t) block, 0.0f);
    wetR.assign ((size_t) block, 0.0f);
}

// The binary stays loaded and hostedParams is kept, so the next initialise can activate without
// loading.
void ClapPlugin::deinitialise()
{
    clap_deactivate (handle.get());
}

void ClapPlugin::applyToBuffer (const engine::PluginRenderContext& c)
{
    auto* buf = c.destBuffer;
    const int n = c.bufferNumSamples;
    if (buf == nullptr || n <= 0 || handle == nullptr || buf->getNumChannels() <= 0)
        return;

    const int channels = buf->getNumChannels();
    float* ch0 = buf->getWritePointer (0, c.bufferStartSample);
    // A mono buffer serves as both sides, so a mono main input gets 0.5 * (x + x) = x.
    float* ch1 = channels > 1 ? buf->getWritePointer (1, c.bufferStartSample) : ch0;
    const float m = juce::jlimit (0.0f, 1.0f, mixParam->getCurrentValue());
    engine::ScopedHostedPlugin inside (guardName.toRawUTF8(), "render");

    // Knob moves and automation of the hosted parameters go with this block.
    if (handle->active)
        for (size_t i = 0; i < bound.size(); ++i)
            if (auto* p = bound[i].param)
                if (const float v = p->getCurrentValue(); v != bound[i].sent)
                {
                    // Only changed values are sent. The test for active above matters, as
                    // clap_set_param_at would call flush at once on an inactive plug-in.
                    bound[i].sent = v;
                    clap_set_param_at (handle.get(), i, v);
                }

    const int cap = (int) wetL.size();
    for (int done = 0; done < n;)
    {
        const int k = std::min (cap, n - done);
        clap_process_audio (handle.get(), ch0 + done, ch1 + done, wetL.data(), wetR.data(), k);
        for (int i = 0; i < k; ++i)
        {
            // Dry 0.8 and wet 0.4 at m = 0.25 give 0.7. In mono ch1 is ch0, so the second write is
            // skipped or the sample would be blended twice.
            ch0[done + i] = ch0[done + i] * (1.0f - m) + wetL[(size_t) i] * m;
            if (channels > 1)
                ch1[done + i] = ch1[done + i] * (1.0f - m) + wetR[(size_t) i] * m;
        }
        done += k;
    }
}

} // namespace veskdaw
