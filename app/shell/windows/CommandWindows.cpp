// The command groups' window adapters (CommandWindows.h).

#include "shell/windows/CommandWindows.h"

#include <dsp/FaustDsp.h>
#include <engine/plugins/EngineSetup.h>

#include <juce_audio_processors/juce_audio_processors.h>

// Builds the adapters through which the command groups reach the window, and holds the bodies kept
// out of their header. Each maker takes its return type from the member it is named for, so the
// pointer type is stated once, in MainComponent.
auto MainComponent::makeCommandWindow() -> decltype (commandWindow)
{
    return decltype (commandWindow) (std::make_unique<CommandWindow> (*this));
}

auto MainComponent::makeSongWindow() -> decltype (songWindow)
{
    return decltype (songWindow) (std::make_unique<SongWindow> (*this));
}

auto MainComponent::makeViewWindow() -> decltype (viewWindow)
{
    return decltype (viewWindow) (std::make_unique<ViewWindow> (*this));
}

auto MainComponent::makeAgentWindow() -> decltype (agentWindow)
{
    return decltype (agentWindow) (std::make_unique<AgentWindow> (*this));
}

auto MainComponent::makeMenusWindow() -> decltype (menusWindow)
{
    return decltype (menusWindow) (std::make_unique<MenusWindow> (*this));
}

auto MainComponent::makePluginScanWindow() -> decltype (pluginScanWindow)
{
    return decltype (pluginScanWindow) (std::make_unique<PluginScanWindow> (*this));
}

void MainComponent::ViewWindow::fit()
{
    // Zoom 0 fits the whole song to the canvas.
    hub.viewStart = 0.0;
    hub.pxPerBeat = 0.0;
    // Comes last, since it works from the start and zoom stored just above.
    hub.applyViewport();
}

void MainComponent::ViewWindow::setHelp (bool shown)
{
    hub.helpShown = shown;
    hub.repaint();
}

// "/fable" from the command table: the model selector flips.
void MainComponent::AgentWindow::fable() { hub.pickers.takeFable ("/fable"); }

int MainComponent::PluginScanWindow::reloadKnown()
{
    // Loads before counting, so the number returned includes what was just read. The engine must
    // exist by now.
    veskdaw::loadKnownPlugins (*hub.engine);
    return hub.engine->getPluginManager().knownPluginList.getNumTypes();
}

std::vector<std::string> MainComponent::MenusWindow::dspNames() { return veskdaw::faustDspNames(); }

juce::StringArray MainComponent::MenusWindow::pluginNames()
{
    juce::StringArray names;
    // With no engine the array stays empty, so the menu has no plug-ins to list.
    if (hub.engine != nullptr)
        for (auto& d : hub.engine->getPluginManager().knownPluginList.getTypes())
            names.add (d.name);
    return names;
}

int MainComponent::MenusWindow::selectedClips()
{
    // Sums over the tracks: two clips on one and three on another give 5.
    int n = 0;
    for (auto& [track, clips] : hub.laneSel.clips)
        n += (int) clips.size();
    return n;
}
