// MainComponent: the effect rack's wiring. The panel group
// (app/rack/RackDock) carries the chain edits and knob gestures through the
// song session's edit runner; a module's face, the master jobs, the prompt
// and the selection a strip's rack makes are the window's, through
// rackWindow (windows/RackWindow.cpp).

#include "MainComponent.h"

void MainComponent::wireRack()
{
    addChildComponent (rackPanel);
    onMasterJobsChanged = [this] { rack.refreshJobs(); };
}
