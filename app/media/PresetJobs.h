#pragma once
// The preset and preview tool jobs: loading a plug-in preset onto a track and
// rendering a short preview of a preset or a built-in voice, each an outside
// tool of the payload's tools folder, followed by polls that carry a
// generation number so that a newer job makes older polls do nothing. What
// the jobs do to the song and the sound goes through the host's hooks. No
// window; the host schedules the polls on its message thread.

#include <song/Song.h>
#include <song/Subprocess.h>

#include <juce_core/juce_core.h>

#include <functional>

namespace veskdaw
{

// The plug-in name of the built-in voices in the preset library and in an
// audition: its presets are the voices themselves.
inline const juce::String kBuiltInVoicesPlugin { "VESK Voices" };
inline const juce::String kFaustAuditionPlugin { "__faust__" };

// The preset tool script of a plug-in ("tal_presets.py", "odin_presets.py",
// "surgefx_presets.py" or "surge_presets.py").
juce::String presetToolScript (const juce::String& plugin);
juce::StringArray presetToolArgv (const juce::File& root, const juce::String& python, const juce::String& plugin,
                                  const juce::String& preset);
juce::StringArray probeToolArgv (const juce::File& root, const juce::String& python, const juce::String& plugin,
                                 const juce::String& preset);

// The preset tool's answer: its JSON object from the first "{" on.
struct PresetAnswer
{
    bool ok = false;
    juce::String preset;
    ParamMap params;
    bool hasFx = false;
    juce::String fxPreset; // "use_as_fx" "preset"
};
PresetAnswer parsePresetAnswer (const juce::String& output);

// Puts a loaded preset on a track: a plug-in whose name holds "Effects" adds
// one insert effect (the track's instrument stays); any other becomes the
// track's source (kind "vst3", the plug-in, the preset, its parameters,
// replacing the old ones). False, changing nothing, for a track out of range.
bool applyPresetAnswer (Song&, int track, const juce::String& plugin, const PresetAnswer&);

// The rendered file the preview tool names: the trimmed output's last line,
// else the whole trimmed output; an empty File when neither is a file.
juce::File probeResultFile (const juce::String& output);

class PresetJobs
{
public:
    struct Hooks
    {
        std::function<void (int ms, std::function<void()>)> later; // on the message thread, when the host lives
        std::function<void (const juce::String&)> status;
        std::function<void (const juce::String&)> error;           // an error report (level 2)
        // Applies a loaded preset to the track (undo, save, engine, lanes,
        // lines); false when the track is gone.
        std::function<bool (int track, const juce::String& plugin, const juce::String& name, const PresetAnswer&)> apply;
        std::function<bool (const juce::File&)> play;              // false when no player
        std::function<juce::File()> root;
        std::function<juce::String()> python;
    };

    static constexpr int kPresetPollMs = 120, kProbePollMs = 250, kMaxPresetAttempts = 251;
    static constexpr int kMaxOutputBytes = 1 << 20;

    explicit PresetJobs (Hooks);
    ~PresetJobs();

    // Starts the preset tool for a track; refused while one runs ("still
    // loading the previous preset...").
    bool applyPresetToTrack (int track, int numTracks, const juce::String& plugin, const juce::String& name);
    // Starts the preview tool, killing a running one (its poll goes stale).
    void auditionPreset (const juce::String& plugin, const juce::String& name);

    void pollPreset (int generation, int attempt);
    void pollProbe (int generation);

    bool presetRunning() { return presetProc.isRunning(); }
    bool probeRunning() { return probeProc.isRunning(); }
    int presetGeneration() const noexcept { return presetGen; }
    int probeGeneration() const noexcept { return probeGen; }
    const juce::String& probeKey() const noexcept { return probeLabel; }

private:
    static void drain (Subprocess&, juce::MemoryBlock&);

    Hooks hooks;
    Subprocess presetProc, probeProc;
    juce::MemoryBlock presetOut, probeOut;
    int presetGen = 0, probeGen = 0;
    int presetTrack = -1;
    juce::String presetPlugin, presetName, probeLabel;
};

} // namespace veskdaw
