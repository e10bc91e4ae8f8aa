// MainComponent: the tune lab's wiring. The tune dock (app/tune) owns the
// panel docked under the lanes, the pass and the live retune switch, and
// reads the song and the playhead from the song session; this file makes
// it, and windows/TuneWindow.cpp gives it the window's timer and error
// cards, the loop region and the layout.

#include "MainComponent.h"

void MainComponent::wireTune()
{
    tuneDock = std::make_unique<veskdaw::tune::TuneDock> (songSession, tuneWindow);
    addChildComponent (tuneDock->panel);
}
