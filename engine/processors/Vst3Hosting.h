#pragma once
// Hosting VST3 plug-ins through JUCE: the known plug-in list to and from XML,
// scanning, instantiation through a hook that a crash guard can wrap, and the
// ExternalPlugin engine plugin (type "vst") around a juce::AudioPluginInstance.
//
// Instantiation runs on the message thread. The hosted instance's audio runs
// on the engine's audio thread inside ExternalPlugin::applyToBuffer.

#include "engine/model/Engine.h"
#include "engine/model/Plugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace engine
{
//==============================================================================
/** Makes a hosted instance from a description (message thread). Fills `error`
    and returns null on failure. */
using PluginInstantiator = std::function<std::unique_ptr<juce::AudioPluginInstance> (
    const juce::PluginDescription&, double sampleRate, int blockSize, juce::String& error)>;

/** The plain instantiation: the engine's plug-in format manager (the VST3
    format is added when it has none). */
std::unique_ptr<juce::AudioPluginInstance> instantiatePlugin (Engine&, const juce::PluginDescription&,
                                                              double sampleRate, int blockSize, juce::String& error);

/** Wraps every instantiation of the engine's hosted plug-ins: the hook gets the
    description and the plain instantiation to call (or not). An empty hook
    restores the plain one. Process-wide, message thread. */
using InstantiationHook = std::function<std::unique_ptr<juce::AudioPluginInstance> (
    const juce::PluginDescription&, const std::function<std::unique_ptr<juce::AudioPluginInstance>()>& instantiate)>;
void setPluginInstantiationHook (InstantiationHook);

/** Adds the VST3 format to the engine's format manager when it has none. */
void ensurePluginFormats (Engine&);

//==============================================================================
/** The hosted plug-in this thread is inside right now (loading, preparing or
    rendering it), so that a crash handler can name the plug-in that took the
    process down: its name as the crash guard knows it and the phase, or nulls.
    Setting and reading it neither locks nor allocates (audio thread safe). */
struct HostedPluginInFlight
{
    const char* name = nullptr;
    const char* phase = nullptr;
};
HostedPluginInFlight hostedPluginOnThisThread() noexcept;

/** Marks this thread as inside a hosted plug-in for its lifetime. The texts
    must outlive it. */
class ScopedHostedPlugin
{
public:
    ScopedHostedPlugin (const char* name, const char* phase) noexcept;
    ~ScopedHostedPlugin();
    ScopedHostedPlugin (const ScopedHostedPlugin&) = delete;
    ScopedHostedPlugin& operator= (const ScopedHostedPlugin&) = delete;

private:
    HostedPluginInFlight previous;
};

//==============================================================================
/** Known plug-in list as XML (juce::KnownPluginList::createXml). Loading a
    missing or unreadable file changes nothing and returns false. */
bool loadKnownPluginList (juce::KnownPluginList&, const juce::File&);
bool saveKnownPluginList (const juce::KnownPluginList&, const juce::File&);

/** Scans one plug-in file or bundle (or every VST3 under a folder) into the
    list; returns the number of descriptions added. */
int scanForPlugins (Engine&, juce::KnownPluginList&, const juce::File& fileOrFolder);

//==============================================================================
/** An engine plugin hosting a juce::AudioPluginInstance. Its parameters are
    mirrored as automatable parameters (normalised 0..1) that write through to
    the hosted ones when their value changes (automation, modifiers,
    setParameter); setting a hosted parameter directly is kept as it is. */
class ExternalPlugin : public Plugin
{
public:
    static inline const char* xmlTypeName = "vst";

    /** Reads the description from the state ("uid", "filename", "name") through
        the engine's known plug-in list, instantiates it through the hook, and
        restores a saved "state" (base 64 of the instance's state). */
    explicit ExternalPlugin (PluginCreationInfo);
    ~ExternalPlugin() override;

    /** The registry's factory: null when nothing could be instantiated. */
    static Plugin::Ptr create (PluginCreationInfo);

    juce::String getName() const override { return description.name; }
    juce::String getPluginType() override { return xmlTypeName; }
    const juce::PluginDescription& getPluginDescription() const noexcept { return description; }
    juce::String getLoadError() const { return loadError; }

    juce::AudioPluginInstance* getAudioPluginInstance() const noexcept { return instance.get(); }

    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override;
    void applyToBuffer (const PluginRenderContext&) override;
    /** Resets a prepared instance (does nothing to one that is not prepared:
        a reset would switch an idle instance on behind the host's back). */
    void reset() override;

    int getLatencySamples() override { return instance != nullptr ? instance->getLatencySamples() : 0; }
    double getTailLength() const override { return instance != nullptr ? instance->getTailLengthSeconds() : 0.0; }
    bool takesMidiInput() override { return instance != nullptr && instance->acceptsMidi(); }
    bool isSynth() override { return description.isInstrument; }

    void flushPluginStateToValueTree() override;
    void restorePluginStateFromValueTree (const juce::ValueTree&) override;

    // Parameters of the hosted instance ------------------------------------------
    /** The first hosted parameter whose name equals `name` ignoring case, else
        the first whose name contains it ignoring case; null when none. */
    juce::AudioProcessorParameter* findParameter (const juce::String& name) const;
    /** Sets a hosted parameter from its own text form (getValueForText). */
    static void setParameterFromText (juce::AudioProcessorParameter&, const juce::String& text);

    /** The instance's editor (made once, owned by the caller's window). */
    juce::AudioProcessorEditor* createEditor();

private:
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String loadError;
    juce::String guardName;   // the description's name, for ScopedHostedPlugin
    std::vector<std::pair<AutomatableParameter*, juce::AudioProcessorParameter*>> mirrored;
    std::vector<float> lastPushed;   // audio thread
    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer midi;
    bool prepared = false;
    double preparedRate = 0.0;

    bool findDescription (const juce::ValueTree&);
};

/** Registers ExternalPlugin under "vst" with a registry. */
void registerExternalPluginType (PluginTypeRegistry&);

} // namespace engine
