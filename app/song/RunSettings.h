#pragma once
// The run's settings: the program's VESKDAW_* variables (and CLAP_PATH,
// APPDIR and XDG_CACHE_HOME, which it reads for itself) taken from the
// environment into one value. This is the one reader of the environment;
// other code reads the value, and reads the environment itself only to hand
// it to a child process (PATH to find a tool, the child's variables).
//
// The program reads the value once at start and installs it before any
// other thread runs (`install`); from then on every reader sees that value,
// whatever happens to the environment later. Until one is installed (the
// test programs, the companion tools) `runSettings()` reads the environment
// afresh on each call, so a test that sets a variable sees it.

#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <string_view>

namespace veskdaw
{

class RunSettings
{
public:
    RunSettings() = default;
    // The settings the environment holds now.
    static RunSettings fromEnvironment();
    // Settings from given variables (name -> value), for a test.
    static RunSettings fromVariables (const std::map<std::string, std::string>&);

    // Makes `settings` the value every reader sees from now on. Once, at start.
    static void install (const RunSettings& settings);

    // A variable's value as getenv gives it: null when unset.
    const char* get (const char* name) const;
    // Set at all (an empty value counts).
    bool has (const char* name) const { return get (name) != nullptr; }
    // The value as text; `fallback` when unset or empty.
    juce::String text (const char* name, const juce::String& fallback = {}) const;

    // The snapshot harness runs the window (no producer, no tools, no
    // stored preferences touched).
    bool snapshot() const { return has ("VESKDAW_SNAPSHOT"); }
    // The snapshot harness, or one of its ghost and stream rigs: the views
    // that animate draw still frames.
    bool stillFrames() const
    {
        return snapshot() || has ("VESKDAW_SNAP_GHOST") || has ("VESKDAW_SNAP_AUDSTREAM");
    }
    // A scratch session that writes no preferences of the user's.
    bool sandbox() const { return has ("VESKDAW_SANDBOX"); }
    bool noSidecar() const { return has ("VESKDAW_NO_SIDECAR"); }
    // Timing lines on stdout.
    bool perf() const { return has ("VESKDAW_PERF"); }
    // The effect chains' build lines on stderr.
    bool fxDebug() const { return has ("VESKDAW_FX_DEBUG"); }

private:
    friend const RunSettings& runSettings();
    // Takes the other's values, keeping the entries that did not change (a
    // value read before stays valid, as getenv's does).
    void refreshFrom (RunSettings&& other);
    // Looked up without making a string (readers on the audio thread).
    std::map<std::string, std::string, std::less<>> values;
};

// The settings of this run (see above).
const RunSettings& runSettings();

} // namespace veskdaw
