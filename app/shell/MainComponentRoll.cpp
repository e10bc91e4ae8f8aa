// MainComponent: the piano roll's wiring. The roll dock owns the roll, its
// back button and the take copy, and runs the roll's edits through the edit
// runner; the hub gives it the edit rule, the guide notes, the save and the
// engine, and places it where the lanes are.

#include "MainComponent.h"

#include <engine/model/Edit.h>
#include <engine/model/Track.h>

void MainComponent::wireRoll()
{
    rollDock.addWidgets();
    auto& h = rollDock.host;
    h.refuseView = [this] { return songSession.refuse (veskdaw::EditKind::view); };
    h.viewRefusal = [this] { return songSession.refusal (veskdaw::EditKind::view); };
    h.activity = [this] (const juce::String& line) { appendActivity (line); };
    h.loop = [this] { return std::make_pair (loopRange.start, loopRange.end); };
    h.guideOn = [this] (int track, int pitch, int velocity) {
        if (auto* e = getEdit())
            if (auto* t = e->getTrack (track))
                t->playGuideNote (pitch, velocity, true);
    };
    h.guidesOff = [this] {
        if (auto* e = getEdit())
            for (auto* t : e->getTracks())
                t->turnOffGuideNotes();
    };
    h.shown = [this] (bool shown) {
        if (shown)
            mainView.pick (veskdaw::MainView::arrange);
        resized();
        repaint();
    };
    h.save = [this] { saveNow(); };
    h.engineStale = [this] { engineStale = true; };
    h.rebuildEngine = [this] {
        stopPlayback();
        rebuildEngine (store.song);
    };
    h.rebuildLanes = [this] { rebuildLanes(); };
}

void MainComponent::wireLaneRoll (TrackLane& lane, const LaneSpec& spec)
{
    if (spec.kind == LaneKind::track)
        lane.onOpenRoll = [this, t = spec.trackIndex] { openRoll (t, false); };
    else if (spec.kind == LaneKind::takeOnly)
        lane.onOpenRoll = [this, t = spec.trackIndex] { openGhostRoll (t); };
}

void MainComponent::layoutRoll()
{
    if (! roll.isVisible())
        return;
    for (auto& lane : lanes)
        lane->setVisible (false);
    lanesView.setVisible (false);
    hScroll.setVisible (false);
    rollDock.place (layout.lanesViewport.isEmpty() ? layout.workArea : layout.lanesViewport);
}
