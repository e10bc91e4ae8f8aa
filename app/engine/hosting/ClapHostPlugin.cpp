#include "ClapHostPlugin.h"
#include <song/RunSettings.h>

#include "PayloadPaths.h"

#include <song/PayloadRoot.h>

#include <engine/processors/Vst3Hosting.h>

#include <algorithm>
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
    mixParam->setParameter (mix.get(), juce::dontSendNotification);
}

ClapPlugin::~ClapPlugin()
{
    handle.reset();
}

void ClapPlugin::setParams (const std::map<juce::String, float>& params)
{
    if (auto it = params.find ("index"); it != params.end())
    {
        const int v = (int) it->second;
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
        }
}

namespace
{
juce::Array<juce::File> clapPathFolders()
{
    juce::Array<juce::File> folders;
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
    }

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
    float* ch1 = channels > 1 ? buf->getWritePointer (1, c.bufferStartSample) : ch0;
    const float m = juce::jlimit (0.0f, 1.0f, mixParam->getCurrentValue());
    engine::ScopedHostedPlugin inside (guardName.toRawUTF8(), "render");

    const int cap = (int) wetL.size();
    for (int done = 0; done < n;)
    {
        const int k = std::min (cap, n - done);
        clap_process_audio (handle.get(), ch0 + done, ch1 + done, wetL.data(), wetR.data(), k);
        for (int i = 0; i < k; ++i)
        {
            ch0[done + i] = ch0[done + i] * (1.0f - m) + wetL[(size_t) i] * m;
            if (channels > 1)
                ch1[done + i] = ch1[done + i] * (1.0f - m) + wetR[(size_t) i] * m;
        }
        done += k;
    }
}

} // namespace veskdaw
