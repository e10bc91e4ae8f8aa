#pragma once
// The plug-in rescan: the companion tool as a child job, one at a time; when
// it ends its report reaches the chat and the host reloads the known list.

#include "CommandTable.h"

#include <song/PipeDrain.h>
#include <song/Subprocess.h>

#include <functional>

namespace veskdaw
{

class PluginScanJob
{
public:
    struct Host
    {
        // Runs fn on the message thread after ms milliseconds while the
        // window still exists.
        std::function<void (int ms, std::function<void()>)> later;
        std::function<void (int level, const juce::String&)> narrate; // 2: an error card
        std::function<void (const juce::String&)> status, activity;
        // The known plug-in list read again; how many it holds.
        std::function<int()> reloadKnown;
    };

    explicit PluginScanJob (Host);

    // False (with a status line or an error card) while a scan runs or when
    // the tool cannot start.
    bool start();
    bool isRunning() { return process.isRunning(); }
    // Settings' Rescan Plugins: start().
    void bindCommands (CommandTable&);

private:
    Host host;
    Subprocess process;
    PipeDrain drain; // after the process it reads, so it stops first
    void collect();
};

} // namespace veskdaw
