#pragma once
// The plug-in rescan: the companion tool as a child job, one at a time; when
// it ends its report reaches the chat and the window reloads the known list.

#include "CommandTable.h"

#include <song/PipeDrain.h>
#include <song/Subprocess.h>

#include <functional>

namespace veskdaw
{

class PluginScanJob
{
public:
    // What the scan needs of the window.
    class Window
    {
    public:
        virtual ~Window() = default;
        // Runs fn on the message thread after ms milliseconds while the
        // window still exists.
        virtual void later (int ms, std::function<void()> fn) = 0;
        virtual void narrate (int level, const juce::String&) = 0; // 2: an error card
        virtual void status (const juce::String&) = 0;
        virtual void activity (const juce::String&) = 0;
        // The known plug-in list read again; how many it holds.
        virtual int reloadKnown() = 0;
    };

    explicit PluginScanJob (Window&);

    // False (with a status line or an error card) while a scan runs or when
    // the tool cannot start.
    bool start();
    bool isRunning() { return process.isRunning(); }
    // Settings' Rescan Plugins: start().
    void bindCommands (CommandTable&);

private:
    Window& window;
    Subprocess process;
    PipeDrain drain; // after the process it reads, so it stops first
    void collect();
};

} // namespace veskdaw
