#pragma once
// What every snapshot mode carries from step to step: how to reach the
// window-less main component, the folder the pictures go to, how to print a
// probe line and how to end the program. Modes copy it into their delayed
// calls; nothing in it refers to a mode's own state.

#include "diagnostics/SnapshotHost.h"

#include <functional>
#include <map>
#include <optional>

namespace veskdaw
{

struct SnapshotContext
{
    // The main component, or null once it is gone.
    std::function<SnapshotHost*()> host;
    // Where the pictures go.
    juce::File folder;
    // The application's quit request; every mode ends with it.
    std::function<void()> quit;
    // One probe line (without its line end) to standard output, flushed.
    std::function<void (const juce::String&)> print;
    // One problem report (without its line end) to standard error.
    std::function<void (const juce::String&)> warn;

    SnapshotHost* currentHost() const { return host ? host() : nullptr; }
    void say (const juce::String& line) const;
    void complain (const juce::String& line) const;
    void requestQuit() const;
    // Runs step on the message thread after ms milliseconds.
    static void after (int ms, std::function<void()> step);
    // Runs step every ms milliseconds on the message thread for as long as it
    // returns true. The step is kept alive by the pending timer, never by
    // itself, so a step may end the loop and still use its own captures.
    static void every (int ms, std::function<bool()> step);
};

// A context whose print, warn and quit go to standard output, standard error
// and the running application's systemRequestedQuit.
SnapshotContext makeSnapshotContext (std::function<SnapshotHost*()> host, const juce::File& folder);

// Reads one environment variable: nullopt when it is not set at all, the
// (possibly empty) value when it is.
using Environment = std::function<std::optional<juce::String> (const juce::String& name)>;
Environment processEnvironment();
Environment environmentOf (std::map<juce::String, juce::String> variables);

} // namespace veskdaw
