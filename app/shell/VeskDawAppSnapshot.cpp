// The snapshot mode's start: the one diagnostic mode the environment picks,
// run on the window-less component.

#include "StartupPlan.h"
#include "VeskDawApp.h"

#include <diagnostics/SnapshotModes.h>

void VeskDawApp::startSnapshotMode (const veskdaw::StartupPlan& plan)
{
    veskdaw::startSnapshotMode (
        [this]() -> veskdaw::SnapshotHost* { return snapshotComponent != nullptr ? &snapshotComponent->windowChecks() : nullptr; },
        plan.snapshotFolder);
}
