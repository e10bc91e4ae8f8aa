// Plug-in faces: the panel group's host (app/faces/FaceDock owns the
// windows and writes their knobs into the song), the lane's face requests,
// the snapshot mode's face pictures, and the agent-mode stage veil.

#include "MainComponent.h"

#include <limits>

faces::FaceDock::Host MainComponent::faceHost()
{
    faces::FaceDock::Host h;
    h.later = [this] (int ms, std::function<void()> fn) { later (ms, std::move (fn)); };
    h.screenPosition = [this] { return getScreenPosition(); };
    h.status = [this] (const juce::String& text) { setStatus (text); };
    h.activity = [this] (const juce::String& text) { appendActivity (text); };
    return h;
}

void MainComponent::wireLaneFace (TrackLane& lane, const LaneSpec& spec)
{
    if (spec.kind == LaneKind::track && ! spec.readOnly)
        lane.onOpenFace = [this, t = spec.trackIndex] (int n) { openFace (t, n); };
}

void MainComponent::snapshotFaces (const juce::File& folder)
{
    if (const auto* items = std::getenv ("VESKDAW_SNAP_FACES"))
        faceDock.snapshot (juce::String (items), folder);
}

void MainComponent::layoutStageVeil()
{
    if (stageVeil.getParentComponent() == nullptr)
        addChildComponent (stageVeil);
    stageVeil.place (layout.stageVeil, layout.veilAmount, layout.stageRect, layout.veilChatRect);
    stageVeil.showSong (store.song, veilBeat());
}

double MainComponent::veilBeat() const
{
    auto* e = getEdit();
    return e != nullptr ? quarterAtTime (e->getTransport().getPosition()) : std::numeric_limits<double>::lowest();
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
    stageVeil.settle (agentMode && veilLevel >= 0.999f, store.song, veilBeat());
}
