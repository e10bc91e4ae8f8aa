#include "PluginScanJob.h"

#include "MenuModel.h"

#include <song/PayloadRoot.h>

namespace veskdaw
{

PluginScanJob::PluginScanJob (Host h) : host (std::move (h)) {}

void PluginScanJob::bindCommands (CommandTable& c)
{
    c.bind ("settings.rescanPlugins", [this] { start(); });
}

bool PluginScanJob::start()
{
    if (process.isRunning())
    {
        host.status ("a plug-in scan is already running - wait for it");
        return false;
    }
    const auto argv = pluginScanArgv (veskdawRoot());
    if (! juce::File (argv[0]).existsAsFile() || ! process.start (argv))
    {
        host.narrate (2, "plugin scan: cannot start " + argv[0]
                             + (process.errorText().isNotEmpty() ? " (" + process.errorText() + ")" : juce::String (" (not built)")));
        return false;
    }
    drain.attach (process);
    host.status ("plugin scan running...");
    host.activity ("[connector] plugin scan started");
    host.later (250, [this] { collect(); });
    return true;
}

void PluginScanJob::collect()
{
    if (process.isRunning())
    {
        host.later (250, [this] { collect(); });
        return;
    }
    const auto report = pluginScanReport (drain.detach(), process.exitCode());
    if (! report.ok)
    {
        host.narrate (2, report.text);
        return;
    }
    host.activity (report.text);
    host.status (juce::String (host.reloadKnown()) + " plug-ins known");
}

} // namespace veskdaw
