// The adapter declared in TopBarWindow.h.

#include "shell/windows/TopBarWindow.h"

#include "shell/UiPrefs.h"

auto MainComponent::makeTopBarWindow() -> decltype (topBarWindow)
{
    return decltype (topBarWindow) (std::make_unique<TopBarWindow> (*this));
}

void MainComponent::TopBarWindow::rebuildLanes() { hub.rebuildLanes(); }
void MainComponent::TopBarWindow::narrate (int level, const juce::String& t) { hub.narrate (level, t); }

void MainComponent::TopBarWindow::agentToggled()
{
    // Off leaves agent mode too.
    if (! hub.agentBtn.getToggleState() && hub.agentMode)
        hub.setAgentMode (false);
    hub.resized();
    hub.repaint();
}

void MainComponent::TopBarWindow::gridChanged()
{
    // Lanes keep a positive step in SLIP (their clip drags, paste and nudges
    // work on quarter beats then); the roll snaps as chosen.
    for (auto& lane : hub.lanes)
        lane->gridBeats = juce::jmax (0.25, hub.laneSnapBeats());
    hub.roll.gridBeats = hub.laneSnapBeats();
}

bool MainComponent::TopBarWindow::runCommand (const juce::String& id, const juce::var& arg) { return hub.runCommand (id, arg); }
bool MainComponent::TopBarWindow::syncBusy() { return hub.syncBusy(); }
void MainComponent::TopBarWindow::stirred() { hub.stirred(); }
void MainComponent::TopBarWindow::refreshTransportLabels() { hub.refreshTransportLabels(); }
void MainComponent::TopBarWindow::transportStopped() { hub.loopsAfterStop(); }

void MainComponent::TopBarWindow::savePref (const juce::String& key, const juce::var& value)
{
    auto prefs = veskdaw::UiPrefs::forUser();
    if (value.isBool())
        prefs.saveBool (key, (bool) value);
    else
        prefs.saveDouble (key, (double) value);
}
