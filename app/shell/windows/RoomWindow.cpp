// The adapter declared in RoomWindow.h.

#include "shell/windows/RoomWindow.h"

#include <arrange/LaneModel.h>
#include <edits/MixEdits.h>

// The adapter keeps only a reference to this window, so it must not outlive it.
auto MainComponent::makeRoomWindow() -> decltype (roomWindow)
{
    return decltype (roomWindow) (std::make_unique<RoomWindow> (*this));
}

void MainComponent::RoomWindow::leaveAgentMode()
{
    if (hub.agentMode)
        hub.setAgentMode (false);
}

// Reads hub.laneSel as it stands, so the selection has to be changed before this call.
void MainComponent::RoomWindow::selectionChanged()
{
    hub.arrangement.showPickedTracks (hub.laneSel);
    hub.followSelection();
}

// Without a valid loop the answer is the pair -1, -1, whatever loopRange holds.
std::pair<double, double> MainComponent::RoomWindow::loop()
{
    const auto& r = hub.loopRange;
    return r.valid() ? std::pair (r.start, r.end) : std::pair (-1.0, -1.0);
}

void MainComponent::RoomWindow::setLoop (double start, double end)
{
    auto& r = hub.loopRange;
    // A negative start or an empty or reversed range clears the loop: 4 to 8 is stored as given, 4
    // to 4 becomes -1, -1.
    r = start < 0.0 || start >= end ? veskdaw::LoopRegion { -1.0, -1.0 } : veskdaw::LoopRegion { start, end };
    const bool valid = r.valid();
    // The button and the ruler hold copies of the loop's state and must change with it. No
    // notification is sent, so the button's listeners don't take this for a click.
    hub.loopBtn.setToggleState (valid, juce::dontSendNotification);
    hub.ruler.loopStart = valid ? r.start : -1.0;
    hub.ruler.loopEnd = valid ? r.end : -1.0;
    hub.ruler.repaint();
    hub.applyLoop();
    hub.refreshContextChips();
}

void MainComponent::RoomWindow::viewFrom (double start)
{
    hub.viewStart = start;
    hub.applyViewport();
}

void MainComponent::RoomWindow::zoomTo (double start, double px)
{
    hub.pxPerBeat = px;
    // Zoom and start are both set before the one applyViewport(), so it never sees a new zoom with
    // the old start.
    hub.viewStart = start;
    hub.applyViewport();
}

int MainComponent::RoomWindow::laneBodyWidth() { return hub.lanes.empty() ? 0 : hub.lanes.front()->getWidth() - 210; }
double MainComponent::RoomWindow::extentBeats() { return viewTotalBeats (hub.store.song, hub.takeView()); }

// The mixer smooths the master level on its own timer while it shows;
// otherwise the room's tick takes the meters.
float MainComponent::RoomWindow::masterLevel (bool takeMeters)
{
    if (takeMeters && ! hub.mixerView.isVisible())
        hub.mixMeters.tick();
    return hub.mixMeters.levelOf (veskdaw::mix::masterCode);
}
