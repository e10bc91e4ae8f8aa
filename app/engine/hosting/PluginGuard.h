#pragma once
// The plug-in crash guard. Around every VST3 instantiation it writes an
// in-flight marker naming the plug-in and deletes it when the instantiation
// returns; a marker found at start-up means the previous run died inside that
// plug-in, which is then quarantined: the builders skip it until the user
// releases it. The state is two files in the folder "veskdaw" of the user's
// application data folder; nothing is kept in memory. Message thread only.

#include <juce_core/juce_core.h>

namespace veskdaw
{

class PluginGuard
{
public:
    // The guard folder, created when missing.
    static juce::File configDir();
    static juce::File flightFile();      // plugin_flight.json
    static juce::File quarantineFile();  // plugin_quarantine.json

    // The quarantine list (an empty list when missing, unreadable or no list).
    static juce::var readList();
    // True when some entry equals the name ignoring case.
    static bool isQuarantined (const juce::String& name);

    // Writes the in-flight marker (plugin, phase, local time, and the process
    // id under "pid"), replacing any.
    static void begin (const juce::String& name, const juce::String& phase);
    // Deletes the in-flight marker, unless another process wrote it since.
    static void end();

    // Start-up: turns a marker left behind into a quarantine entry. Returns
    // the plug-in's name (also when it was listed already), or "" when there
    // was no marker or it named nobody. A marker whose process still runs
    // (another render or the program, instantiating right now) is left alone.
    static juce::String promoteStaleFlight();
    // Removes every entry equal to the name ignoring case; always rewrites the list.
    static void unquarantine (const juce::String& name);
    // "plugin (phase)" of the open marker, or "".
    static juce::String currentFlight();

    // Installs handlers for the fatal signals (segmentation fault, bus error,
    // illegal instruction, arithmetic fault, abort): when the crashing thread
    // is inside a hosted plug-in (engine::ScopedHostedPlugin: loading,
    // preparing or rendering it), the handler writes the in-flight marker
    // naming it, so the next start quarantines it; then the signal goes on to
    // the handler that was there before. The marker's path is fixed here (the
    // guard folder then). Message thread, once per process; later calls only
    // refresh the path.
    static void installCrashMarker();

    PluginGuard() = delete;
};

// Runs begin() on construction and end() on destruction, so every path out of
// an instantiation closes the marker.
struct PluginFlight
{
    PluginFlight (const juce::String& name, const juce::String& phase) { PluginGuard::begin (name, phase); }
    ~PluginFlight() { PluginGuard::end(); }
    PluginFlight (const PluginFlight&) = delete;
    PluginFlight& operator= (const PluginFlight&) = delete;
};

} // namespace veskdaw
