// MainComponent: the mixer's host. The panel group (app/mix/MixerDock)
// turns each gesture into one move of the song session; here the moves
// reach the session, the lanes' controls follow them, and the strip meters
// and the lanes' meters are attached to the live Edit's level meters.

#include "MainComponent.h"

#include <mix/MixEdits.h>

veskdaw::mix::MixerDock::Host MainComponent::mixerHost()
{
    veskdaw::mix::MixerDock::Host h;
    h.move = [this] (const veskdaw::MixMove& m) { return songSession.mix (m); };
    h.restore = [this] { songChanged (veskdaw::SongSession::mixChanged); };
    h.engineFlags = [this] (int j) {
        if (updater == nullptr)
            return -1;
        return (updater->mutedTracks.count (j) > 0 ? 1 : 0) | (updater->soloTracks.count (j) > 0 ? 2 : 0);
    };
    h.sendStep = [this] (int track, int bus, double db) { songSession.sendStep (track, bus, db); };
    h.sendEnd = [this] { songSession.sendEnd(); };
    h.addBus = [this] (const juce::String& kind) { songSession.addReturnBus (kind); };
    h.laneValue = [this] (int code, double value, bool pan) {
        if (auto* lane = arrangement.stripLane (code, (int) store.song.buses.size()))
            (pan ? lane->panSlider : lane->volumeSlider).setValue (value, juce::dontSendNotification);
    };
    h.laneFlags = [this] (int code, int f) {
        if (auto* lane = arrangement.stripLane (code, (int) store.song.buses.size()))
        {
            lane->muteButton.setToggleState ((f & 1) != 0, juce::dontSendNotification);
            lane->soloButton.setToggleState ((f & 2) != 0, juce::dontSendNotification);
        }
        syncGroupBars();
    };
    h.learnTrack = [this] { return midiDock.learn().track(); };
    h.learnPan = [this] { return midiDock.learn().param() == "pan"; };
    h.learn = [this] (int t, bool pan) { midiDock.armLearn (t, pan ? "pan" : "volume"); };
    h.openRack = [this] (int code) { rack.openOfStrip (code); };
    h.openFace = [this] (int t) { openFace (t, -1); };
    h.deleteTrack = [this] (int t) { deleteTrack (t); };
    h.deleteBus = [this] (int b) { deleteBus (b); };
    h.colour = [this] (int t, const juce::String& colour) { songSession.setTrackColour (t, colour); };
    h.rename = [this] (int t, const juce::String& name) { return renameTrack (t, name); };
    h.activity = [this] (const juce::String& text) { appendActivity (text); };
    h.pointMaster = [this] { refreshContextChips(); };
    return h;
}

void MainComponent::detachMeters()
{
    arrangement.detachLaneMeters();
    masterReader = nullptr;
    mixMeters.detachAll();
}

void MainComponent::attachMeters()
{
    detachMeters();
    auto* e = getEdit();
    if (e == nullptr || updater == nullptr)
        return;
    const int engineTracks = (int) updater->getEngineSong().tracks.size();
    mixMeters.attach (*e, engineTracks);
    masterReader = mixMeters.masterChannelsReader();
    arrangement.attachLaneMeters (engineTracks, (int) store.song.buses.size(), [this] (int j) { return mixMeters.readerFor (j); });
}
