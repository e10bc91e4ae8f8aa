// MainComponent: the arrangement's hand edits. The lane edit dock turns the
// lanes' gestures, menus and keys into one song-session call each (the
// session owns the selection and the block clipboard, runs the edit and says
// what changed); the dock reads the status line, the playhead and the
// selection from the session and the rest of the window through arrangeWindow
// (windows/ArrangeWindow.cpp), and the hub takes the session's change signal
// into the panels.

#include "MainComponent.h"

#include <engine/model/Edit.h>

//==============================================================================
void MainComponent::wireEditRunner()
{
    // The song session runs every edit and says its lines through
    // sessionWindow; the window repaints.
    songSession.onChanged = [this] (int changes) { songChanged (changes); };

    laneEdits.wireRuler();
}

void MainComponent::songChanged (int changes)
{
    stirred();
    idlePrep.restart();
    using S = veskdaw::SongSession;
    if ((changes & S::lanesRebuilt) != 0)
        rebuildLanes();
    arrangement.songChanged (changes);
    laneEdits.songChanged (changes);
    if ((changes & S::transportChanged) != 0)
        refreshTransportLabels();
    if ((changes & S::mixChanged) != 0)
        mixerView.repaint();
}
