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
    const auto& r = layout;
    if (stageVeil.getParentComponent() == nullptr)
        addChildComponent (stageVeil);
    stageVeil.setBounds (r.stageVeil);
    stageVeil.level = r.veilAmount;
    stageVeil.stageArea = r.stageRect;
    stageVeil.chatArea = r.veilChatRect;
    feedStageVeil();
    stageVeil.setVisible (r.veilAmount > 0.001f);
    // every agent-mode panel stays above the veil
    stageVeil.toBack();
    stageVeil.repaint();
}

bool MainComponent::feedStageVeil()
{
    auto* e = getEdit();
    return stageVeil.showSong (store.song, e != nullptr ? quarterAtTime (e->getTransport().getPosition())
                                                        : std::numeric_limits<double>::lowest());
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
    // Fully shown, it hides everything beneath: nothing there needs painting.
    stageVeil.setOpaque (agentMode && veilLevel >= 0.999f && stageVeil.isVisible());
    // The song's facts and the section under the playhead, every tick; the
    // live rail is repainted when they change.
    if (stageVeil.isVisible() && feedStageVeil())
        stageVeil.repaint (stageVeil.liveRailBounds().getSmallestIntegerContainer().expanded (2));
}
