// MainComponent: the arrangement's hand edits. The lane edit dock turns the
// lanes' gestures, menus and keys into one song-session call each (the
// session owns the selection and the block clipboard, runs the edit and says
// what changed); the dock reads the status line, the playhead and the
// selection from the session and the rest of the window through
// arrangeWindow, and the hub takes the session's change signal into the panels.

#include "MainComponent.h"

#include <engine/model/Edit.h>

//==============================================================================
// What the lane edit dock needs of the window: the transport's loop region,
// the racks, the library's rail drops (the snap, the history and the renames
// are the hub's own calls).

std::pair<double, double> MainComponent::ArrangeWindow::loopRegion() { return { hub.loopRange.start, hub.loopRange.end }; }

void MainComponent::ArrangeWindow::setLoop (double start, double end)
{
    hub.loopRange = { start, end };
    hub.loopBtn.setToggleState (start < end, juce::dontSendNotification);
    hub.applyLoop();
}

void MainComponent::ArrangeWindow::openTrackRack (int track) { hub.openRack ({ veskdaw::rack::Kind::track, track }); }
void MainComponent::ArrangeWindow::openBusRack (int bus) { hub.openRack ({ veskdaw::rack::Kind::bus, bus }); }

void MainComponent::ArrangeWindow::railDrop (int track, const juce::String& shelf, const juce::String& id, double beat)
{
    hub.railDropOnTrack (track, shelf, id, beat);
}

//==============================================================================
void MainComponent::wireEditRunner()
{
    // The song session runs every edit; the window narrates and repaints.
    auto& h = songSession.host;
    h.status = [this] (const juce::String& t) { setStatus (t); };
    h.activity = [this] (const juce::String& t) { appendActivity (t); };
    songSession.onChanged = [this] (int changes) { songChanged (changes); };

    laneEdits.wireRuler();
}

void MainComponent::songChanged (int changes)
{
    stirred();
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
