#pragma once
// The CLAP effect ("clapHost", the effect id "clap:" + binary): runs one
// plug-in of a CLAP binary as a stereo effect blended with the dry signal by
// "mix". The binary is loaded in initialise, and only from a CLAP folder
// (~/.clap, /usr/lib/clap, /usr/local/lib/clap, every CLAP_PATH entry) or the
// payload root: a song file can come from anywhere, and loading a binary runs
// its code. Without a loaded and active plug-in the audio passes unchanged
// (an inactive one: dry x (1 - mix)). Parameters other than "index" and "mix"
// are the hosted plug-in's own, set by name (ClapHostLayer.h). Once loaded,
// the effect is named after the hosted plug-in and offers each of its
// parameters as an automatable parameter, its id and name the plug-in's
// parameter name, in the plug-in's range.
//
// Threads: initialise, deinitialise and the destructor (message thread, not
// rendering) load, activate, deactivate and unload; applyToBuffer runs the
// plug-in without locks or allocation. While it loads or renders the plug-in
// is marked as the thread's hosted plug-in in flight (the binary's full path),
// so that a crash inside it can be pinned on it.

#include "ClapHostLayer.h"

#include <engine/model/Plugin.h>

#include <map>
#include <memory>
#include <vector>

namespace veskdaw
{

class ClapPlugin : public engine::Plugin
{
public:
    static inline const char* xmlTypeName = "clapHost";
    static engine::Plugin::Ptr create (engine::PluginCreationInfo info) { return new ClapPlugin (info); }

    explicit ClapPlugin (engine::PluginCreationInfo);
    ~ClapPlugin() override;

    juce::String getSelectableDescription() override { return getName(); }
    /** The hosted plug-in's name; before a load, the binary's name. */
    juce::String getName() const override;
    juce::String getPluginType() override { return xmlTypeName; }

    void initialise (const engine::PluginInitialisationInfo&) override;
    /** Stops processing and deactivates the hosted plug-in. */
    void deinitialise() override;
    void applyToBuffer (const engine::PluginRenderContext&) override;
    int getLatencySamples() override { return handle != nullptr && handle->active ? (int) handle->latency : 0; }
    /** A state handed in is ignored: the hosted plug-in's own state is not kept. */
    void restorePluginStateFromValueTree (const juce::ValueTree&) override {}

    /** "index" (which plug-in of the binary) and "mix" (0..1); any other name
        sets the hosted plug-in's parameter of that name (kept, and applied
        again whenever the plug-in is loaded). */
    void setParams (const std::map<juce::String, float>& params);

    /** The binary an effect id's text names: an absolute path as it is; a
        bare name the first existing one in the CLAP folders, in the order
        CLAP_PATH entries, ~/.clap, /usr/lib/clap, /usr/local/lib/clap; else
        the payload root's child. An empty File for an empty text. */
    static juce::File resolveClapFile (const juce::String& text);

    /** The folders a CLAP binary may be loaded from: the standard CLAP
        folders, the CLAP_PATH entries and the payload root. */
    static juce::Array<juce::File> allowedClapFolders();

    bool isLoaded() const noexcept { return handle != nullptr; }
    bool isActive() const noexcept { return handle != nullptr && handle->active; }
    juce::String getHostedName() const { return juce::String::fromUTF8 (clap_name (handle.get())); }
    /** The message of the last failed load ("" after a good one). */
    juce::String getLoadError() const { return loadError; }

    juce::CachedValue<juce::String> file;
    juce::CachedValue<int> index;
    juce::CachedValue<float> mix;
    engine::AutomatableParameter* mixParam = nullptr;

private:
    struct FreeClap
    {
        void operator() (ClapHandle* h) const { clap_unload (h); }
    };
    std::unique_ptr<ClapHandle, FreeClap> handle;
    juce::String loadedFile, loadError;
    int loadedIndex = -1;
    std::vector<float> wetL, wetR;
    std::map<juce::String, float> hostedParams;
    // The automatable parameter of each entry of the handle's paramList
    // (null where none is offered) and the value it last handed over.
    struct Bound
    {
        engine::AutomatableParameter* param = nullptr;
        float sent = 0.0f;
    };
    std::vector<Bound> bound;
    void bindHostedParams();
    juce::String guardName;   // the loaded binary's full path, in UTF-8 before any render
};

} // namespace veskdaw
