// MainComponent: what the mixer needs of the window. The panel group
// (app/mix/MixerDock) turns each gesture into one move of the song session;
// here the lanes' controls follow the moves, the learn, racks and faces are
// reached, and the strip meters and the lanes' meters are attached to the
// live Edit's level meters.

#include "MainComponent.h"

#include <edits/MixEdits.h>

void MainComponent::MixWindow::restoreMix() { hub.songChanged (veskdaw::SongSession::mixChanged); }

void MainComponent::MixWindow::laneValue (int code, double value, bool pan)
{
    if (auto* lane = hub.arrangement.stripLane (code, (int) hub.store.song.buses.size()))
        (pan ? lane->panSlider : lane->volumeSlider).setValue (value, juce::dontSendNotification);
}

void MainComponent::MixWindow::laneFlags (int code, int f)
{
    if (auto* lane = hub.arrangement.stripLane (code, (int) hub.store.song.buses.size()))
    {
        lane->muteButton.setToggleState ((f & 1) != 0, juce::dontSendNotification);
        lane->soloButton.setToggleState ((f & 2) != 0, juce::dontSendNotification);
    }
    hub.syncGroupBars();
}

int MainComponent::MixWindow::learnTrack() { return hub.midiDock.learn().track(); }
bool MainComponent::MixWindow::learnPan() { return hub.midiDock.learn().param() == "pan"; }
void MainComponent::MixWindow::learn (int t, bool pan) { hub.midiDock.armLearn (t, pan ? "pan" : "volume"); }
void MainComponent::MixWindow::openRack (int code) { hub.rack.openOfStrip (code); }
void MainComponent::MixWindow::openFace (int t) { hub.openFace (t, -1); }
bool MainComponent::MixWindow::renameTrack (int t, const juce::String& name) { return hub.renameTrack (t, name); }
void MainComponent::MixWindow::pointMaster() { hub.refreshContextChips(); }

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
