// MainComponent: the diagnostic host's side (diagnostics/WindowChecks) made
// over the window's panels, with the few operations only the window runs
// (the adapter declared in windows/ChecksWindow.h).

#include "shell/windows/ChecksWindow.h"

#include <diagnostics/HistoryStaging.h>
#include <diagnostics/TuneStaging.h>
#include <song/PrintLine.h>

auto MainComponent::makeChecksWindow() -> decltype (checksWindow)
{
    return decltype (checksWindow) (std::make_unique<ChecksWindow> (*this));
}

void MainComponent::ChecksWindow::history()
{
    // The "history" view: the pane open with its rows and statistics in.
    // The captures run synchronously on the message thread, so the pane is
    // filled here directly: the log, then the statistics (up to 60 s).
    hub.setView (0);
    hub.timeMachine.loadNow (60000);
    hub.resized();
    veskdaw::printLine (veskdaw::historyLine (hub.historyPanel, hub.store.songName));
}

void MainComponent::ChecksWindow::closeHistory()
{
    if (hub.timeMachine.isOpen() && hub.historyPanel.onClose)
        hub.historyPanel.onClose();
}

void MainComponent::ChecksWindow::live() { veskdaw::stageLiveView (hub.liveGrid, hub.store.song); }
void MainComponent::ChecksWindow::mix() { veskdaw::printLine (hub.mixDock.snapView()); }

void MainComponent::ChecksWindow::rack (bool master)
{
    // the rack alone under the lanes
    hub.setHistoryOpen (false);
    veskdaw::printLine (hub.rack.snapView (master));
}

void MainComponent::ChecksWindow::tune (bool open, bool census)
{
    veskdaw::stageTuneView (*hub.tuneDock, hub.songSession, open, census);
}

// The room and the navigator rendered once, each with its census line.
void MainComponent::ChecksWindow::engineRoom()
{
    hub.layoutEngineRoom();
    veskdaw::printLine (hub.engineRoom.snapRoom());
}

void MainComponent::ChecksWindow::navigator() { veskdaw::printLine (hub.engineRoom.snapNavigator()); }

void MainComponent::ChecksWindow::showHelp (bool shown)
{
    hub.helpShown = shown;
    hub.repaint();
}

juce::Rectangle<int> MainComponent::ChecksWindow::viewRegion (const juce::String& view)
{
    return veskdaw::ShellLayout::viewRegion (hub.layout, view, hub.roll.getBounds(), hub.historyPanel.getBounds());
}

veskdaw::WindowChecks& MainComponent::windowChecks()
{
    if (checks != nullptr)
        return *checks;
    checks = std::make_unique<veskdaw::WindowChecks> (
        veskdaw::WindowChecks::Parts { *this, *this, globalKeys, songSession, arrangement, roll, promptBox, chat, deck, keymap, modelBox,
                                       stageVeil, askDock.seedBtn, viewSwitch, mixerView, liveGrid, padGrid, historyPanel, playBtn, ipcDir, receiptsFile,
                                       producerSession, rails, takeCards.flow, voice, laneEdits, palette, pickers, inlineAsk,
                                       engine.get(), transportDock, gridChoice, focusRing, midiDock, *jamDock, faceDock, *libraryGroup,
                                       scoreDock.page, recBtn, recorder, timeMachine },
        checksWindow);
    return *checks;
}
