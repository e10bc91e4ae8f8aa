// MainComponent: what the score view needs of the window. The panel group
// (app/score/page/ScoreDock) shows the page, follows the take under review
// and carries the page's edits, auditions and seeks to the song session;
// what it asks of the rest of the window is answered here.

#include "MainComponent.h"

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
    hub.promptBox.setText (text);
    hub.sendPrompt();
}
