// Plug-in faces: the lane's face requests (app/faces/FaceDock owns the
// windows and writes their knobs into the song; what it needs of the window
// is windows/FaceWindow.cpp's), and the agent-mode stage veil's fade
// (faces/StageDock places, dresses and feeds the veil).

#include "MainComponent.h"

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
