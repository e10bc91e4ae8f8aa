// Plug-in faces: what the panel group needs of the window (app/faces/FaceDock
// owns the windows and writes their knobs into the song), the lane's face
// requests, and the agent-mode stage veil's fade (faces/StageDock places, dresses and
// feeds the veil).

#include "MainComponent.h"

void MainComponent::FaceWindow::later (int ms, std::function<void()> fn) { hub.later (ms, std::move (fn)); }

void MainComponent::wireLaneFace (TrackLane& lane, const LaneSpec& spec)
{
    if (spec.kind == LaneKind::track && ! spec.readOnly)
        lane.onOpenFace = [this, t = spec.trackIndex] (int n) { openFace (t, n); };
}

void MainComponent::tickStageVeil (bool fadeStep)
{
    // On even ticks the level moves towards agent mode; every step repaints
    // what the veil covers, so the veil is not opaque while it fades.
    if (const auto next = veskdaw::veilFadeStep (veilLevel, agentMode, fadeStep))
    {
        veilLevel = *next;
        stageVeil.setOpaque (false);
        resized();   // the layout copies the level into the veil and shows or hides it
        repaint();
    }
    stageDock.settle (agentMode && veilLevel >= 0.999f);
}
