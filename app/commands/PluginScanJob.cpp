/*
 * Starts the scan tool as a child process and waits for it without blocking: start() launches it
 * and books collect(), which books itself again every 250 ms until the process has ended, then
 * reports.
 */
#include "PluginScanJob.h"

#include "MenuModel.h"

#include <song/PayloadRoot.h>

namespace veskdaw
{

PluginScanJob::PluginScanJob (Window& w) : window (w) {}

void PluginScanJob::bindCommands (CommandTable& c)
{
    c.bind ("settings.rescanPlugins", [this] { start(); });
}

bool PluginScanJob::start()
{
    if (process.isRunning())
    {
        window.status ("a plug-in scan is already running - wait for it");
        return false;
    }
    const auto argv = pluginScanArgv (veskdawRoot());
    if (! juce::File (argv[0]).existsAsFile() || ! process.start (argv))
    {
        // An empty error text, as when the file check fails before any launch, is worded as "not
        // built".
        window.narrate (2, "plugin scan: cannot start " + argv[0]
                             + (process.errorText().isNotEmpty() ? " (" + process.errorText() + ")" : juce::String (" (not built)")));
        return false;
    }
    drain.attach (process);
    window.status ("plugin scan running...");
    window.activity ("[connector] plugin scan started");
    window.later (250, [this] { collect(); });
    return true;
}

void PluginScanJob::collect()
{
    if (process.isRunning())
    {
        window.later (250, [this] { collect(); });
        return;
    }
    const auto report = pluginScanReport (drain.detach(), process.exitCode());
    // A failed scan stops here, so the known plug-in list is reloaded only after a successful one.
    if (! report.ok)
    {
        window.narrate (2, report.text);
        return;
    }
    window.activity (report.text);
    window.status (juce::String (window.reloadKnown()) + " plug-ins known");
}

} // namespace veskdaw
