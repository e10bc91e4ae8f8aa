#pragma once
// What the arrangement view and the lane edit dock (app/arrange) need of the
// window: the lanes' callbacks, the layout, the mixer's side of a lane, the
// kept view, the transport's loop region, the racks and the library's rail
// drops (the snap, the history and the renames are the hub's own calls).

#include "shell/MainComponent.h"

struct MainComponent::ArrangeWindow final : ArrangementView::Window, LaneEditDock::Window
{
    explicit ArrangeWindow (MainComponent& w) : hub (w) {}
    void wireLane (TrackLane&, const LaneSpec&) override;
    void layOut() override { hub.resized(); }
    void viewMoved (double start, double visible) override;
    bool lanesInFront() override;
    void groupFlag (int first, int count, bool on, bool solo) override { hub.setGroupFlag (first, count, on, solo); }
    void mixFlag (int track, int bus, bool on, bool solo) override;
    int mixFlags (int track, int bus) override;
    void mixGain (int track, int bus, double db) override;
    void mixPan (int track, double pan) override;
    ArrangementView::KeptView loadView (const juce::String& song) override;
    void keepView (const juce::String& song, const ArrangementView::KeptView&) override;
    void later (int ms, std::function<void()> fn) override { hub.later (ms, std::move (fn)); }
    void panesLaid (const std::vector<juce::Rectangle<int>>&) override;
    double snapBeats() override { return hub.laneSnapBeats(); }
    std::pair<double, double> loopRegion() override;
    void setLoop (double start, double end) override;
    void openTrackRack (int track) override;
    void openBusRack (int bus) override;
    void showHistory (const juce::String& track) override { hub.openHistoryForLane (track); }
    bool renameTrack (int track, const juce::String& name) override { return hub.renameTrack (track, name); }
    void railDrop (int track, const juce::String& shelf, const juce::String& id, double beat) override;
    void rebuildLanes() override { hub.rebuildLanes(); }
    MainComponent& hub;
};
