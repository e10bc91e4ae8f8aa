// The adapter declared in ScoreWindow.h.

#include "shell/windows/ScoreWindow.h"

auto MainComponent::makeScoreWindow() -> decltype (scoreWindow)
{
    return decltype (scoreWindow) (std::make_unique<ScoreWindow> (*this));
}

// Closes the roll first, then turns to the arrangement. The status and the layout are redone here
// only when pick() returns true.
void MainComponent::ScoreWindow::closeOtherViews()
{
    if (hub.isRollShown())
        hub.closeRoll();
    if (hub.mainView.pick (veskdaw::MainView::arrange))
    {
        hub.statusFollowsView();
        hub.resized();
    }
}

void MainComponent::ScoreWindow::relayout()
{
    hub.statusFollowsView();
    hub.resized();
    hub.repaint();
}

void MainComponent::ScoreWindow::exportMusicXml() { hub.exportVia ("musicxml_export.py", ".musicxml", {}); }

void MainComponent::ScoreWindow::lanesDirty()
{
    for (auto& lane : hub.lanes)
        lane->markDirty();
}

void MainComponent::ScoreWindow::selectionChanged (std::map<int, std::set<size_t>> sel)
{
    hub.arrangement.showSelectedNotes (sel);
    hub.refreshContextChips();
}

void MainComponent::ScoreWindow::sendPrompt (const juce::String& text)
{
    // sendPrompt() takes no text of its own, so the words go through the prompt box and replace
    // what was typed there.
    hub.promptBox.setText (text);
    hub.sendPrompt();
}
