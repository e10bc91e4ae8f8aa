// The adapter declared in ArrangeWindow.h.

#include "shell/windows/ArrangeWindow.h"

#include "shell/ViewState.h"

// Mute and solo are the mixer's: one state for lane and strip.
namespace
{
// A track index of 0 or more is used as it is, and a negative one means that the bus counts. Lane
// and strip must use the same code, or they would address different mute and solo states.
int stripCode (int track, int bus) { return track >= 0 ? track : veskdaw::mix::busCode (bus); }
} // namespace

auto MainComponent::makeArrangeWindow() -> decltype (arrangeWindow)
{
    return decltype (arrangeWindow) (std::make_unique<ArrangeWindow> (*this));
}

void MainComponent::ArrangeWindow::wireLane (TrackLane& lane, const LaneSpec& spec)
{
    // Only a track lane that can be edited hands its index to the menus; a bus lane or a read-only
    // track gets -1 instead.
    hub.wireLaneMenus (lane, spec.kind == LaneKind::track && ! spec.readOnly ? spec.trackIndex : -1);
    hub.rollDock.wireLane (lane, spec);
    hub.wireLaneFace (lane, spec);
    hub.laneEdits.wireLane (lane, spec);
}

void MainComponent::ArrangeWindow::viewMoved (double start, double visible) { hub.engineRoom.followViewport (start, visible); }
// The roll can be showing while the view number is still 0, so both are asked.
bool MainComponent::ArrangeWindow::lanesInFront() { return hub.currentView() == 0 && ! hub.roll.isVisible(); }
void MainComponent::ArrangeWindow::mixFlag (int track, int bus, bool on, bool solo) { hub.mixDock.setFlag (stripCode (track, bus), on, solo); }
int MainComponent::ArrangeWindow::mixFlags (int track, int bus) { return hub.mixDock.flags (stripCode (track, bus)); }
void MainComponent::ArrangeWindow::mixPan (int track, double pan) { hub.mixDock.trackPan (track, pan); }

void MainComponent::ArrangeWindow::mixGain (int track, int bus, double db)
{
    // The mixer has separate gain calls for tracks and buses, so the choice is made here and not
    // through stripCode.
    if (track >= 0)
        hub.mixDock.trackGain (track, db);
    else
        hub.mixDock.busGain (bus, db);
}

// Folds and row density are kept per song in the user's view state.
ArrangementView::KeptView MainComponent::ArrangeWindow::loadView (const juce::String& song)
{
    const auto entry = veskdaw::ViewState::forUser().load (song);
    // The fields are filled by position. The stored rowDensity is the view's rowScale, and
    // keepView passes it back the same way.
    return ArrangementView::KeptView { entry.folded, entry.rowDensity };
}

void MainComponent::ArrangeWindow::keepView (const juce::String& song, const ArrangementView::KeptView& kept)
{
    veskdaw::ViewState::forUser().save (song, { kept.folded, kept.rowScale });
}

void MainComponent::ArrangeWindow::panesLaid (const std::vector<juce::Rectangle<int>>& panes) { veskdaw::printGlassPanes (panes); }
std::pair<double, double> MainComponent::ArrangeWindow::loopRegion() { return { hub.loopRange.start, hub.loopRange.end }; }

void MainComponent::ArrangeWindow::setLoop (double start, double end)
{
    // applyLoop takes no arguments, so the range and the button are set before it is called.
    hub.loopRange = { start, end };
    // An empty or reversed range, such as 4 to 4, switches the loop off. No notification is sent,
    // so setting the button doesn't act like a click by the user.
    hub.loopBtn.setToggleState (start < end, juce::dontSendNotification);
    hub.applyLoop();
}

// Track and bus numbers can be equal, so the kind goes along with the index to tell the racks
// apart.
void MainComponent::ArrangeWindow::openTrackRack (int track) { hub.openRack ({ veskdaw::rack::Kind::track, track }); }
void MainComponent::ArrangeWindow::openBusRack (int bus) { hub.openRack ({ veskdaw::rack::Kind::bus, bus }); }

void MainComponent::ArrangeWindow::railDrop (int track, const juce::String& shelf, const juce::String& id, double beat)
{
    hub.railDropOnTrack (track, shelf, id, beat);
}
