/*
 * Assembles the engine the program runs on. createVeskdawEngine sets the Faust build lines, makes
 * an engine around the program's behaviour object, registers the plugin types and then reads the
 * known plug-in list, so the caller receives it with all of that in place. The recordings folder
 * and the list file both hang off veskdawRoot(), so they move together with the payload root.
 */
#include "EngineSetup.h"

#include <song/PayloadRoot.h>

#include "EarsTap.h"
#include "FaustCompiler.h"
#include "FaustEffectPlugin.h"
#include "FaustInstrumentPlugin.h"
#include "NamCapturePlugin.h"
#include "RetunePlugin.h"
#include "SpectralVoicePlugin.h"
#include <engine/hosting/ClapHostPlugin.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace veskdaw
{

int VeskdawEngineBehaviour::getNumberOfCPUsToUseForAudio()
{
    // jmax keeps the count passed on at 1 or more, even if the system reported 0.
    return engine::audioThreadsFromEnvironment (juce::jmax (1, juce::SystemStats::getNumCpus()));
}

juce::File VeskdawEngineBehaviour::getDefaultFolderForAudioRecordings()
{
    auto f = veskdawRoot().getChildFile ("songs").getChildFile (".recordings");
    f.createDirectory(); // a failure is ignored; the folder is returned anyway
    return f;
}

engine::EditLimits VeskdawEngineBehaviour::getEditLimits()
{
    engine::EditLimits l;
    l.maxNumTracks = 400;
    l.maxClipsInTrack = 1500;
    l.maxPluginsOnClip = 5;
    l.maxPluginsOnTrack = 16;
    l.maxNumMasterPlugins = 16;
    return l;
}

void registerVeskdawPlugins (engine::Engine& e)
{
    // The engine has no tone generator type; the others in their order.
    auto& pm = e.getPluginManager();
    pm.createBuiltInType<FaustInstrumentPlugin>();
    pm.createBuiltInType<SpectralVoicePlugin>();
    pm.createBuiltInType<FaustFxPlugin>();
    pm.createBuiltInType<RetunePlugin>();
    pm.createBuiltInType<EarsTapPlugin>();
    pm.createBuiltInType<NamPlugin>();
    pm.createBuiltInType<ClapPlugin>();
}

juce::File knownPluginsFile()
{
    return veskdawRoot().getChildFile ("app").getChildFile ("plugins_cache.xml");
}

void loadKnownPlugins (engine::Engine& e)
{
    auto f = knownPluginsFile();
    if (! f.existsAsFile())
        return;
    // a file that is not a known-plug-in list (also a truncated one) changes nothing
    juce::XmlDocument doc (f);
    auto xml = doc.getDocumentElement();
    // Checked before the list is touched, because recreateFromXml replaces the list instead of
    // adding to it: a half-parsed document would otherwise cost the entries already there.
    if (xml != nullptr && doc.getLastParseError().isEmpty() && xml->hasTagName ("KNOWNPLUGINS"))
        e.getPluginManager().knownPluginList.recreateFromXml (*xml);
}

std::unique_ptr<engine::Engine> createVeskdawEngine (const EngineOptions& options)
{
    // The switch is process-wide, not held by the engine: the options of an engine made later
    // replace it for earlier ones too.
    faustjit::setBuildLines (options.fxDebug);
    auto e = std::make_unique<engine::Engine> ("veskdaw", std::make_unique<VeskdawEngineBehaviour>());
    registerVeskdawPlugins (*e);
    loadKnownPlugins (*e);
    return e;
}

} // namespace veskdaw
