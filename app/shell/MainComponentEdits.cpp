// MainComponent: the arrangement's hand edits. The lane edit dock turns the
// lanes' gestures, menus and keys into one song-session call each (the
// session owns the selection and the block clipboard, runs the edit and says
// what changed); the hub gives the dock the rest of the window and takes the
// session's change signal into the panels.

#include "MainComponent.h"

#include <engine/model/Edit.h>

//==============================================================================
void MainComponent::wireEditRunner()
{
    // The song session runs every edit; the window narrates and repaints.
    auto& h = songSession.host;
    h.status = [this] (const juce::String& t) { setStatus (t); };
    h.activity = [this] (const juce::String& t) { appendActivity (t); };
    songSession.onChanged = [this] (int changes) { songChanged (changes); };

    auto& d = laneEdits.host;
    d.status = [this] (const juce::String& t) { setStatus (t); };
    d.snapBeats = [this] { return laneSnapBeats(); };
    d.loop = [this] { return std::make_pair (loopRange.start, loopRange.end); };
    d.setLoop = [this] (double start, double end) {
        loopRange = { start, end };
        loopBtn.setToggleState (start < end, juce::dontSendNotification);
        applyLoop();
    };
    d.seek = [this] (double beat) {
        if (auto* e = getEdit())
            e->getTransport().setPosition (timeAtQuarter (beat));
    };
    d.playheadBeat = [this] {
        auto* e = getEdit();
        return e != nullptr ? quarterAtTime (e->getTransport().getPosition()) : -1.0;
    };
    d.openTrackRack = [this] (int t) { openRack ({ veskdaw::rack::Kind::track, t }); };
    d.openBusRack = [this] (int bus) { openRack ({ veskdaw::rack::Kind::bus, bus }); };
    d.showHistory = [this] (const juce::String& track) { openHistoryForLane (track); };
    d.rename = [this] (int t, const juce::String& name) { return renameTrack (t, name); };
    d.railDrop = [this] (int t, const juce::String& shelf, const juce::String& id, double beat) {
        railDropOnTrack (t, shelf, id, beat);
    };
    d.rebuildLanes = [this] { rebuildLanes(); };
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
