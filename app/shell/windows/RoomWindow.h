#pragma once
// What the engine room and the song navigator need of the window. The panel
// group (app/engineroom/EngineRoomDock) owns the widgets and feeds them; each
// of its gestures becomes here what the rest of the window does for the same
// wish: transport commands, the mixer's mix moves, the lane selection, the
// loop region, the viewport.

#include "shell/MainComponent.h"

struct MainComponent::RoomWindow final : veskdaw::EngineRoomDock::Window
{
    explicit RoomWindow (MainComponent& w) : hub (w) {}
    void leaveAgentMode() override;
    void runCommand (const juce::String& id) override { hub.runCommand (id); }
    void selectionChanged() override;
    int mixFlags (int track) override { return hub.mixDock.flags (track); }
    void setMixFlag (int track, bool on, bool solo) override { hub.mixDock.setFlag (track, on, solo); }
    void trackGain (int track, double db) override { hub.mixDock.trackGain (track, db); }
    std::pair<double, double> loop() override;
    void setLoop (double start, double end) override;
    void viewFrom (double start) override;
    void zoomTo (double start, double pxPerBeat) override;
    int laneBodyWidth() override;
    void wheel (double beat, double direction) override { hub.handleWheel (beat, direction, true); }
    double extentBeats() override;
    std::vector<veskdaw::SongSection> rulerSections() override { return hub.ruler.sections; }
    float masterLevel (bool takeMeters) override;
    MainComponent& hub;
};
