// The adapter declared in MixWindow.h.

#include "shell/windows/MixWindow.h"

// Keeps the lanes' controls in step with the mixer and routes its other requests to the MIDI dock,
// the rack and the hub. Values and flags are set without notification, so a mixer move doesn't
// come back through the lanes' listeners.
auto MainComponent::makeMixWindow() -> decltype (mixWindow)
{
    return decltype (mixWindow) (std::make_unique<MixWindow> (*this));
}

void MainComponent::MixWindow::restoreMix() { hub.songChanged (veskdaw::SongSession::mixChanged); }

void MainComponent::MixWindow::laneValue (int code, double value, bool pan)
{
    // The bus count lets a code name a bus strip too; a code with no lane gives null and is
    // skipped.
    if (auto* lane = hub.arrangement.stripLane (code, (int) hub.store.song.buses.size()))
        (pan ? lane->panSlider : lane->volumeSlider).setValue (value, juce::dontSendNotification);
}

void MainComponent::MixWindow::laneFlags (int code, int f)
{
    if (auto* lane = hub.arrangement.stripLane (code, (int) hub.store.song.buses.size()))
    {
        // Bit 1 is mute and bit 2 is solo: 3 lights both, 2 solo alone.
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
