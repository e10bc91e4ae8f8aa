// MainComponent: the piano roll's wiring. The roll dock owns the roll, its
// back button and the take copy, and runs the roll's edits, saves and engine
// steps through the song session; the hub gives it the loop, the transport's
// stop and the lanes through rollWindow (windows/RollWindow.cpp); the layout
// (MainComponentLayout.cpp) places it where the lanes are.

#include "MainComponent.h"

void MainComponent::wireRoll() { rollDock.addWidgets(); }
