// MainComponent: the mixer's wiring. Each mixer gesture reaches one hub
// function here: fader, pan, mute and solo are mix moves (no undo snapshot,
// the song autosaved, the live Edit patched at once so that the engine song
// follows and an undo restores what is heard); a send drag is one structure
// gesture through the edit runner (one undo step, saved and patched at its
// end); a new return bus is one structure edit. The strip meters and the
// lanes' meters read the live Edit's level meters.

#include "MainComponent.h"

#include <mix/MixEdits.h>

#include <cstdio>

namespace
{
using veskdaw::mix::busCode;
using veskdaw::mix::busOfCode;
using veskdaw::mix::masterCode;
} // namespace

void MainComponent::wireMixer()
{
    auto& m = mixerView;
    m.song = &store.song;
    m.meters = &mixMeters;
    m.flagsOf = [this] (int code) { return mixFlags (code); };
    m.learnTrackOf = [this] { return midiDock.learn().track(); };
    m.learnPanOf = [this] { return midiDock.learn().param() == "pan"; };
    auto& a = m.actions();
    a.trackGain = [this] (int t, double db) { mixTrackGain (t, db); };
    a.trackPan = [this] (int t, double p) { mixTrackPan (t, p); };
    a.busGain = [this] (int b, double db) { mixBusGain (b, db); };
    a.masterGain = [this] (double db) { mixMasterGain (db); };
    a.toggleMute = [this] (int code) { mixSetFlag (code, (mixFlags (code) & 1) == 0, false); };
    a.toggleSolo = [this] (int code) { mixSetFlag (code, (mixFlags (code) & 2) == 0, true); };
    a.sendBegin = [] (int, int) {}; // the first real change takes the undo snapshot
    a.sendLevel = [this] (int t, int b, double db) { mixSendLevel (t, b, db); };
    a.sendEnd = [this] { mixSendEnd(); };
    a.openRack = [this] (int code) { openRackOfStrip (code); };
    a.openFace = [this] (int t) { openFace (t, -1); };
    a.learn = [this] (int t, bool pan) {
        midiDock.armLearn (t, pan ? "pan" : "volume");
        mixerView.repaint();
    };
    m.onRename = [this] (int t) { mixRename (t); };
    m.onDeleteTrack = [this] (int t) { deleteTrack (t); };
    m.onDeleteBus = [this] (int b) { deleteBus (b); };
    m.onColour = [this] (int t, const juce::String& colour) {
        editRunner.run (veskdaw::EditKind::laneMenu,
                        [&] (veskdaw::Song& s, veskdaw::Touch& touch) { return veskdaw::setTrackColour (s, touch, t, colour); });
    };
    m.onAddBus = [this] (const juce::String& kind) { mixAddBus (kind); };
    m.onPointMaster = [this] { refreshContextChips(); };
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

// Fader, pan, mute and solo are mix moves of the song session: no undo step,
// autosaved, the engine's parameter moved directly. A refused move puts the
// controls back as the song holds them.
bool MainComponent::mixMove (veskdaw::MixMove::What what, int engineTrack, double value)
{
    const bool moved = songSession.mix ({ what, engineTrack, -1, value });
    if (! moved)
        songChanged (veskdaw::SongSession::mixChanged);
    mixerView.repaint();
    return moved;
}

void MainComponent::mixTrackGain (int track, double db)
{
    if (track < 0 || track >= (int) store.song.tracks.size())
        return;
    if (mixMove (veskdaw::MixMove::What::gain, track, db))
        if (auto* lane = mixLane (track))
            lane->volumeSlider.setValue (db, juce::dontSendNotification);
}

void MainComponent::mixTrackPan (int track, double pan)
{
    if (track < 0 || track >= (int) store.song.tracks.size())
        return;
    if (mixMove (veskdaw::MixMove::What::pan, track, pan))
        if (auto* lane = mixLane (track))
            lane->panSlider.setValue (pan, juce::dontSendNotification);
}

void MainComponent::mixBusGain (int bus, double db)
{
    if (bus < 0 || bus >= (int) store.song.buses.size())
        return;
    if (mixMove (veskdaw::MixMove::What::gain, (int) store.song.tracks.size() + bus, db))
        if (auto* lane = mixLane (busCode (bus)))
            lane->volumeSlider.setValue (db, juce::dontSendNotification);
}

void MainComponent::mixMasterGain (double db)
{
    songSession.mixMaster (db);
    mixerView.repaint();
}

int MainComponent::mixFlags (int code) const
{
    if (updater == nullptr)
        return 0;
    const int j = code >= 0 ? code : (int) store.song.tracks.size() + busOfCode (code);
    return (updater->mutedTracks.count (j) > 0 ? 1 : 0) | (updater->soloTracks.count (j) > 0 ? 2 : 0);
}

void MainComponent::mixSetFlag (int code, bool on, bool solo)
{
    const int nt = (int) store.song.tracks.size();
    if (updater == nullptr || code == masterCode || code >= nt || busOfCode (code) >= (int) store.song.buses.size())
        return;
    const int j = code >= 0 ? code : nt + busOfCode (code);
    // A track's mute is the song's (saved); solo and a bus's mute are the window's.
    mixMove (solo ? veskdaw::MixMove::What::solo : veskdaw::MixMove::What::mute, j, on ? 1.0 : 0.0);
    if (auto* lane = mixLane (code))
    {
        const int f = mixFlags (code);
        lane->muteButton.setToggleState ((f & 1) != 0, juce::dontSendNotification);
        lane->soloButton.setToggleState ((f & 2) != 0, juce::dontSendNotification);
    }
    syncGroupBars();
}

void MainComponent::mixSendLevel (int track, int bus, double db)
{
    songSession.sendStep (track, bus, db);
    mixerView.repaint();
}

void MainComponent::mixSendEnd()
{
    songSession.sendEnd();
    mixerView.repaint();
}

void MainComponent::mixAddBus (const juce::String& kind)
{
    songSession.addReturnBus (kind);
    mixerView.repaint();
}

void MainComponent::mixRename (int track)
{
    if (track < 0 || track >= (int) store.song.tracks.size())
        return;
    const auto name = store.song.tracks[(size_t) track].name;
    auto* box = new juce::AlertWindow ("Rename channel", "New name for '" + name + "':", juce::MessageBoxIconType::NoIcon);
    box->addTextEditor ("name", name);
    box->addButton ("Rename", 1, juce::KeyPress (juce::KeyPress::returnKey));
    box->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    juce::Component::SafePointer<MainComponent> safe (this);
    box->enterModalState (true, juce::ModalCallbackFunction::create ([safe, box, track, name] (int result) {
        const auto text = box->getTextEditorContents ("name").trim().substring (0, 24);
        delete box;
        if (result != 1 || safe == nullptr || text.isEmpty() || text == name)
            return;
        if (track < (int) safe->store.song.tracks.size() && safe->renameTrack (track, text))
        {
            safe->appendActivity ("[ui] track renamed: " + text);
            safe->mixerView.repaint();
        }
    }),
                          false);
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
    // Lit meters for the picture: levels staged as the playing look stages
    // the lanes', read by no timer.
    const int nt = (int) store.song.tracks.size(), nb = (int) store.song.buses.size();
    mixMeters.prepare (nt, nb);
    for (int i = 0; i < nt; ++i)
        mixMeters.stage (i, -4.0f - 5.0f * (float) (i % 5));
    for (int k = 0; k < nb; ++k)
        mixMeters.stage (busCode (k), -14.0f);
    mixMeters.stage (masterCode, -3.5f);
    mixerView.meterTicks = false;
    mixerView.repaint();
    std::printf ("[mix] %s\n", mixerView.census().toRawUTF8());
    std::fflush (stdout);
}
