#pragma once
// The program's engine: its behaviour (audio workers, recordings folder, edit
// limits), the registration of the program's own plugin types and the known
// plug-in list. Message thread.

#include <engine/model/Engine.h>

namespace veskdaw
{

class VeskdawEngineBehaviour : public engine::EngineBehaviour
{
public:
    // The machine's CPU count; VESKDAW_AUDIO_THREADS, when set, caps it
    // (0, negative or no number gives 1).
    int getNumberOfCPUsToUseForAudio() override;
    // songs/.recordings of the payload root, created on every call.
    juce::File getDefaultFolderForAudioRecordings() override;
    // 400 tracks, 1,500 clips a track, 5 plugins a clip, 16 a track, 16 master.
    engine::EditLimits getEditLimits() override;
};

// Registers the program's own plugin types with the engine's registry (the
// engine's built-in types are registered by the engine itself).
void registerVeskdawPlugins (engine::Engine&);

// app/plugins_cache.xml of the payload root: the known plug-in list written by
// "tq scan-plugins".
juce::File knownPluginsFile();

// Recreates the engine's known plug-in list from knownPluginsFile(); a missing
// or unreadable file leaves the list as it was.
void loadKnownPlugins (engine::Engine&);

// What the program hands its engine at start, from the run's settings (the
// engine reads no environment of its own).
struct EngineOptions
{
    bool fxDebug = false; // the Faust compiler's and hosts' build lines on stderr
};

// An engine set up the way the program runs it: named "veskdaw", the
// program's behaviour, its plugin types, the known plug-in list and the
// run's options.
std::unique_ptr<engine::Engine> createVeskdawEngine (const EngineOptions& options = {});

} // namespace veskdaw
