/*
 * Finds, loads and runs third-party plug-ins inside the engine. A saved state is resolved to a
 * description, the description to an instance (through the hook if one is set), and the instance's
 * parameters are paired with engine parameters. Afterwards initialise must run before
 * applyToBuffer does any work, since it sizes the working buffers and sets the prepared flag. Each
 * block then pushes changed parameters, copies audio and notes into those buffers, lets the
 * instance process them in place and copies the result back. Preparing and rendering are marked
 * per thread with the plug-in's name.
 */
#include "Vst3Hosting.h"
#include "engine/model/Edit.h"

#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/base/funknown.h>

namespace engine
{
namespace
{
InstantiationHook& hookStorage()
{
    // Built on the first call, so setting a hook does not depend on the order in which static
    // objects are initialised. Access is not locked, which is why setting and using the hook both
    // belong to the message thread.
    static InstantiationHook hook;
    return hook;
}
} // namespace

void setPluginInstantiationHook (InstantiationHook h) { hookStorage() = std::move (h); }

namespace
{
// One pair per thread: a render mark on the audio thread cannot overwrite a mark the message
// thread holds at the same moment.
thread_local HostedPluginInFlight inFlight;
}

HostedPluginInFlight hostedPluginOnThisThread() noexcept { return inFlight; }

// Keeps the outer mark so that scopes can nest: when an inner one ends, the thread is again
// reported as inside the outer plug-in. Only the pointers are stored, not the texts.
ScopedHostedPlugin::ScopedHostedPlugin (const char* name, const char* phase) noexcept : previous (inFlight)
{
    inFlight = { name, phase };
}

ScopedHostedPlugin::~ScopedHostedPlugin() { inFlight = previous; }

void ensurePluginFormats (Engine& e)
{
    auto& fm = e.getPluginManager().pluginFormatManager;
    for (int i = 0; i < fm.getNumFormats(); ++i)
        if (fm.getFormat (i)->getName() == "VST3")
            return;
    // The format manager takes ownership of the new format. The name check above makes repeated
    // calls harmless.
    fm.addFormat (new juce::VST3PluginFormat());
}

std::unique_ptr<juce::AudioPluginInstance> instantiatePlugin (Engine& e, const juce::PluginDescription& d,
                                                              double rate, int block, juce::String& error)
{
    ensurePluginFormats (e);
    // Captures the arguments by reference, error included, so a hook may call it only before it
    // returns and must not keep it for later.
    auto plain = [&]() -> std::unique_ptr<juce::AudioPluginInstance>
    {
        return e.getPluginManager().pluginFormatManager.createPluginInstance (d, rate, block, error);
    };
    if (auto& hook = hookStorage())
    {
        auto r = hook (d, plain);
        // A hook may return null without ever calling the plain instantiation, which leaves no
        // reason behind. A reason that was already filled in is kept.
        if (r == nullptr && error.isEmpty())
            error = "no instance";
        return r;
    }
    return plain();
}

//==============================================================================
bool loadKnownPluginList (juce::KnownPluginList& list, const juce::File& file)
{
    if (! file.existsAsFile())
        return false;
    auto xml = juce::parseXML (file);
    if (xml == nullptr)
        return false;
    // This replaces the list's content, so it happens only after the file has been parsed; a
    // broken file leaves the old list intact.
    list.recreateFromXml (*xml);
    return true;
}

bool saveKnownPluginList (const juce::KnownPluginList& list, const juce::File& file)
{
    auto xml = list.createXml();
    if (xml == nullptr)
        return false;
    file.getParentDirectory().createDirectory();
    return xml->writeTo (file);
}

int scanForPlugins (Engine& e, juce::KnownPluginList& list, const juce::File& fileOrFolder)
{
    ensurePluginFormats (e);
    auto& fm = e.getPluginManager().pluginFormatManager;
    int added = 0;
    for (int i = 0; i < fm.getNumFormats(); ++i)
    {
        auto* format = fm.getFormat (i);
        juce::StringArray files;
        // A VST3 bundle can itself be a folder, so the format is asked first; otherwise a bundle
        // would be searched like a folder of plug-ins.
        if (format->fileMightContainThisPluginType (fileOrFolder.getFullPathName()))
            files.add (fileOrFolder.getFullPathName());
        else if (fileOrFolder.isDirectory())
            files = format->searchPathsForPlugins (juce::FileSearchPath (fileOrFolder.getFullPathName()), true, false);
        for (auto& f : files)
        {
            juce::OwnedArray<juce::PluginDescription> found;
            const int before = list.getNumTypes();
            list.scanAndAddFile (f, true, found, *format);
            // Counts by growth of the list, so one file may add several: from 5 types to 8 adds 3,
            // while a file whose types are already listed adds 0.
            added += list.getNumTypes() - before;
        }
    }
    return added;
}

//==============================================================================
ExternalPlugin::ExternalPlugin (PluginCreationInfo info) : Plugin (info)
{
    if (! findDescription (state))
    {
        loadError = "plug-in not found: " + state["name"].toString();
        return;
    }
    guardName = description.name;
    guardName.toRawUTF8();   // the UTF-8 form is made here, never on the audio thread
    auto& behaviour = edit.engine.getEngineBehaviour();
    // Rate and block size are only the engine's defaults here; initialise passes the real ones
    // before any audio runs.
    instance = instantiatePlugin (edit.engine, description, behaviour.getDefaultSampleRate(),
                                  behaviour.getDefaultBlockSize(), loadError);
    if (instance == nullptr)
        return;

    // Writes the resolved description back, so a plug-in that was matched by file or name can be
    // found by its identifier next time.
    state.setProperty ("name", description.name, nullptr);
    state.setProperty ("uid", description.createIdentifierString(), nullptr);
    state.setProperty ("filename", description.fileOrIdentifier, nullptr);

    const auto& params = instance->getParameters();
    for (int i = 0; i < params.size(); ++i)
    {
        auto* hp = params[i];
        // Fallback identifier from the position, such as "p0" for the first parameter; the
        // plug-in's own identifier replaces it where there is one.
        auto id = juce::String ("p") + juce::String (i);
        if (auto* withID = dynamic_cast<juce::HostedAudioProcessorParameter*> (hp))
            id = withID->getParameterID();
        auto* ap = addParam (id, hp->getName (64), { 0.0f, 1.0f }, hp->getDefaultValue());
        ap->setParameter (hp->getValue(), juce::dontSendNotification);
        // The hosted pointer belongs to the instance, so the pair is usable only while the
        // instance lives.
        mirrored.push_back ({ ap, hp });
    }
    // the base values are what the instance holds: nothing is pushed until they change
    lastPushed.resize (mirrored.size());
    for (size_t i = 0; i < mirrored.size(); ++i)
        lastPushed[i] = mirrored[i].first->getBaseValue();

    // Must come last: restoring walks the mirrored pairs and writes lastPushed, so both have to be
    // filled.
    if (! info.isNewPlugin)
        restorePluginStateFromValueTree (state);
}

ExternalPlugin::~ExternalPlugin()
{
    if (instance == nullptr)
        return;
    // stop processing and deactivate before the instance goes, on every path
    instance->releaseResources();

    // The framework lets go of a VST3 component before the interfaces it took
    // from it (the audio processor, the connection point), so the plug-in sees
    // its component deleted while they are still held. One reference of our
    // own keeps the component until the instance has let go of everything.
    Steinberg::FUnknown* component = nullptr;
    if (description.pluginFormatName == "VST3")   // its platform data is the IComponent, an FUnknown at offset 0
        component = static_cast<Steinberg::FUnknown*> (instance->getPlatformSpecificData());
    if (component != nullptr)
        component->addRef();
    instance.reset();
    if (component != nullptr)
        component->release();
}

Plugin::Ptr ExternalPlugin::create (PluginCreationInfo info)
{
    // Counted from the start, so an object without an instance is deleted when this returns null.
    auto p = juce::ReferenceCountedObjectPtr<ExternalPlugin> (new ExternalPlugin (info));
    if (p->getAudioPluginInstance() == nullptr)
        return nullptr;
    return p.get();
}

void registerExternalPluginType (PluginTypeRegistry& r)
{
    r.registerType (ExternalPlugin::xmlTypeName, [] (PluginCreationInfo info) { return ExternalPlugin::create (info); });
}

// Tries the identifier, then file and name in the known list, then a scan of the file. An
// identifier without a match falls through to the later steps.
bool ExternalPlugin::findDescription (const juce::ValueTree& v)
{
    auto& known = edit.engine.getPluginManager().knownPluginList;
    const auto uid = v["uid"].toString();
    const auto file = v["filename"].toString();
    const auto name = v["name"].toString();
    if (uid.isNotEmpty())
        if (auto d = known.getTypeForIdentifierString (uid))
        {
            description = *d;
            return true;
        }
    // With a file given, the file must match, and the name too unless it is empty. The name alone
    // decides only when no file is given; with both empty nothing matches.
    for (auto& d : known.getTypes())
        if ((file.isNotEmpty() && d.fileOrIdentifier == file && (name.isEmpty() || d.name == name))
            || (file.isEmpty() && name.isNotEmpty() && d.name == name))
        {
            description = d;
            return true;
        }
    if (file.isNotEmpty() && juce::File::isAbsolutePath (file) && juce::File (file).exists())
    {
        // not scanned yet: scan the file itself
        juce::KnownPluginList scratchList;
        // Scans into a temporary list, so the engine's known list stays unchanged.
        scanForPlugins (edit.engine, scratchList, juce::File (file));
        for (auto& d : scratchList.getTypes())
            if (name.isEmpty() || d.name == name)
            {
                description = d;
                return true;
            }
    }
    return false;
}

void ExternalPlugin::initialise (const PluginInitialisationInfo& info)
{
    if (instance == nullptr)
        return;
    ScopedHostedPlugin inside (guardName.toRawUTF8(), "prepare");
    if (prepared)
        instance->releaseResources();
    // stereo in and out where the plug-in takes them; instruments get no input
    auto layout = instance->getBusesLayout();
    if (layout.outputBuses.size() > 0)
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    if (layout.inputBuses.size() > 0)
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    // A refused layout leaves the plug-in on its own one; applyToBuffer therefore asks for the
    // actual channel counts.
    if (instance->checkBusesLayoutSupported (layout))
        instance->setBusesLayout (layout);
    instance->setRateAndBufferSizeDetails (info.sampleRate, info.blockSizeSamples);
    instance->prepareToPlay (info.sampleRate, info.blockSizeSamples);
    prepared = true;
    preparedRate = info.sampleRate;
    // Inputs and outputs share one buffer, so it needs the larger count: a stereo input plus a
    // stereo side-chain with stereo output gives 4 channels.
    const int chans = juce::jmax (2, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    scratch.setSize (chans, info.blockSizeSamples);
    midi.ensureSize (8192);
}

void ExternalPlugin::deinitialise()
{
    if (instance != nullptr)
        instance->releaseResources();
    prepared = false;
}

void ExternalPlugin::reset()
{
    if (instance != nullptr && prepared)
        instance->reset();
}

void ExternalPlugin::applyToBuffer (const PluginRenderContext& c)
{
    // Returning here leaves the destination untouched, so the track's audio passes through
    // unprocessed.
    if (instance == nullptr || ! prepared || instance->isSuspended())
        return;
    const int n = juce::jmin (c.bufferNumSamples, scratch.getNumSamples());
    if (n <= 0)
        return;
    ScopedHostedPlugin inside (guardName.toRawUTF8(), "render");

    for (size_t i = 0; i < mirrored.size(); ++i)
    {
        const float v = mirrored[i].first->getCurrentValue();
        // Pushes only on change: a value resting at 0.5 is sent once, and a hosted parameter moved
        // directly in the meantime is not overwritten.
        if (v != lastPushed[i])
        {
            lastPushed[i] = v;
            mirrored[i].second->setValue (v);
        }
    }

    // the track's stereo into the main input bus (a mono bus gets the mono
    // sum, so both sides are heard); other buses, a side-chain, get silence
    const int mainIns = isSynth() ? 0 : instance->getMainBusNumInputChannels();
    for (int ch = 0; ch < scratch.getNumChannels(); ++ch)
        scratch.clear (ch, 0, n);
    const int srcChans = c.destBuffer->getNumChannels();
    if (mainIns == 1 && srcChans > 1)
    {
        // Half of each side keeps the level: 0.6 on both sides gives 0.6, while 0.8 on the left
        // alone gives 0.4.
        scratch.copyFrom (0, 0, c.destBuffer->getReadPointer (0, c.bufferStartSample), n, 0.5f);
        scratch.addFrom (0, 0, c.destBuffer->getReadPointer (1, c.bufferStartSample), n, 0.5f);
    }
    else
        for (int ch = 0; ch < juce::jmin (mainIns, 2, scratch.getNumChannels()); ++ch)
            scratch.copyFrom (ch, 0, *c.destBuffer, juce::jmin (ch, srcChans - 1), c.bufferStartSample, n);

    midi.clear();
    // Offsets are clamped into the block rather than dropped: with n = 512, an event at 600 lands
    // on 511, so a late note-off still arrives.
    for (auto& e : c.bufferForMidiMessages)
        midi.addEvent (e.message, juce::jlimit (0, n - 1, e.sampleOffset));

    juce::AudioBuffer<float> view (scratch.getArrayOfWritePointers(), scratch.getNumChannels(), n);
    instance->processBlock (view, midi);

    // A mono output goes to both sides, as min(1, 0) picks channel 0 for the right. The lower
    // limit of 1 keeps the index from becoming -1 without a main output.
    const int outs = juce::jmax (1, instance->getMainBusNumOutputChannels());
    for (int ch = 0; ch < 2; ++ch)
        c.destBuffer->copyFrom (ch, c.bufferStartSample, view, juce::jmin (ch, outs - 1), 0, n);
}

void ExternalPlugin::flushPluginStateToValueTree()
{
    if (instance == nullptr)
        return;
    juce::MemoryBlock mb;
    instance->getStateInformation (mb);
    state.setProperty ("state", mb.toBase64Encoding(), nullptr);
}

void ExternalPlugin::restorePluginStateFromValueTree (const juce::ValueTree& v)
{
    if (instance == nullptr)
        return;
    const auto text = v["state"].toString();
    if (text.isEmpty())
        return;
    juce::MemoryBlock mb;
    if (mb.fromBase64Encoding (text) && mb.getSize() > 0)
        instance->setStateInformation (mb.getData(), (int) mb.getSize());
    // Runs even if the text could not be decoded. It takes over the instance's values as the new
    // base, and setting lastPushed alongside keeps them from being sent straight back.
    for (size_t i = 0; i < mirrored.size(); ++i)
    {
        mirrored[i].first->setParameter (mirrored[i].second->getValue(), juce::dontSendNotification);
        lastPushed[i] = mirrored[i].first->getBaseValue();
    }
}

juce::AudioProcessorParameter* ExternalPlugin::findParameter (const juce::String& name) const
{
    if (instance == nullptr)
        return nullptr;
    // Two passes, so a full match wins over an earlier partial one: "gain" finds "Gain" even when
    // "Input Gain" comes first.
    for (auto* p : instance->getParameters())
        if (p->getName (256).equalsIgnoreCase (name))
            return p;
    for (auto* p : instance->getParameters())
        if (p->getName (256).containsIgnoreCase (name))
            return p;
    return nullptr;
}

void ExternalPlugin::setParameterFromText (juce::AudioProcessorParameter& p, const juce::String& text)
{
    // The plug-in's text conversion may leave the normalised range, hence the limit. The mirrored
    // parameter is not touched, so the next block sees no change to push.
    p.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, p.getValueForText (text)));
}

juce::AudioProcessorEditor* ExternalPlugin::createEditor()
{
    return instance != nullptr ? instance->createEditorIfNeeded() : nullptr;
}

} // namespace engine
