// MainComponent: the mixer's host. The panel group (app/mix/MixerDock)
// turns each gesture into one move of the song session; here the moves
// reach the session, the lanes' controls follow them, and the strip meters
// and the lanes' meters are attached to the live Edit's level meters.

#include "MainComponent.h"

#include <mix/MixEdits.h>

#include <cstdio>

namespace
{
using veskdaw::mix::busOfCode;
} // namespace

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
        if (auto* lane = mixLane (code))
            (pan ? lane->panSlider : lane->volumeSlider).setValue (value, juce::dontSendNotification);
    };
    h.laneFlags = [this] (int code, int f) {
        if (auto* lane = mixLane (code))
        {
            lane->muteButton.setToggleState ((f & 1) != 0, juce::dontSendNotification);
            lane->soloButton.setToggleState ((f & 2) != 0, juce::dontSendNotification);
        }
        syncGroupBars();
    };
    h.learnTrack = [this] { return midiLearn.track(); };
    h.learnPan = [this] { return midiLearn.param() == "pan"; };
    h.learn = [this] (int t, bool pan) { armMidiLearn (t, pan ? "pan" : "volume"); };
    h.openRack = [this] (int code) { rack.openOfStrip (code); };
    h.openFace = [this] (int t) { openFace (t, -1); };
    h.deleteTrack = [this] (int t) { deleteTrack (t); };
    h.deleteBus = [this] (int b) { deleteBus (b); };
    h.colour = [this] (int t, const juce::String& colour) {
        editRunner.run (veskdaw::EditKind::laneMenu,
                        [&] (veskdaw::Song& s, veskdaw::Touch& touch) { return veskdaw::setTrackColour (s, touch, t, colour); });
    };
    h.rename = [this] (int t, const juce::String& name) { return renameTrack (t, name); };
    h.activity = [this] (const juce::String& text) { appendActivity (text); };
    h.pointMaster = [this] { refreshContextChips(); };
    return h;
}

TrackLane* MainComponent::mixLane (int code) const
{
    if (code >= 0)
    {
        auto* lane = getLane (code);
        return lane != nullptr && lane->trackIndex == code ? lane : nullptr;
    }
    const int nb = (int) store.song.buses.size();
    const int k = busOfCode (code);
    if (k < 0 || k >= nb)
        return nullptr;
    return getLane ((int) lanes.size() - nb + k);
}

void MainComponent::detachMeters()
{
    for (auto& lane : lanes)
    {
        lane->takePeakDb = nullptr;
        lane->meterLevels.meterDb = -100.0f;
    }
    masterReader = nullptr;
    mixMeters.detachAll();
}

void MainComponent::attachMeters()
{
    detachMeters();
    auto* e = getEdit();
    if (e == nullptr || updater == nullptr)
        return;
    const auto& playing = updater->getEngineSong();
    const int engineTracks = (int) playing.tracks.size();
    mixMeters.attach (*e, engineTracks);
    masterReader = mixMeters.masterChannelsReader();
    // Lanes: the shown song's tracks map to the engine track of the same
    // index while the engine plays them (take-only lanes map to nothing),
    // bus lanes to the engine's bus tracks.
    const int nb = (int) store.song.buses.size();
    const int busLanes = juce::jmin (nb, (int) lanes.size());
    const int firstBusLane = (int) lanes.size() - busLanes;
    for (int i = 0; i < (int) lanes.size(); ++i)
    {
        int j = -1;
        if (i >= firstBusLane)
            j = engineTracks + (i - firstBusLane);
        else if (i < engineTracks && lanes[(size_t) i]->trackIndex == i)
            j = i;
        if (j >= 0)
            lanes[(size_t) i]->takePeakDb = mixMeters.readerFor (j);
    }
}

void MainComponent::snapMixView()
{
    std::printf ("%s\n", mixDock.snapView().toRawUTF8());
    std::fflush (stdout);
}
