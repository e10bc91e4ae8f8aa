/*
 * Passes layout and tick calls on to the veil, adding the session's song and playhead beat each
 * time.
 */
#include "faces/StageDock.h"

#include <session/SongSession.h>

#include <limits>

namespace faces
{

StageDock::StageDock (veskdaw::SongSession& s) : session (s) {}

void StageDock::place (juce::Component& parent, juce::Rectangle<int> bounds, float level, juce::Rectangle<int> stage,
                       juce::Rectangle<int> chat, juce::Rectangle<int> liveRail)
{
    if (veil.getParentComponent() == nullptr)
        parent.addChildComponent (veil);
    veil.place (bounds, level, stage, chat, liveRail);
    // The result can be ignored: the veil's place has already asked for a repaint.
    veil.showSong (session.store.song, beat());
}

void StageDock::settle (bool fullyShown)
{
    veil.settle (fullyShown, session.store.song, beat());
}

double StageDock::beat() const
{
    // At this fallback no section has started, so none is highlighted.
    return session.playheadBeat (std::numeric_limits<double>::lowest());
}

} // namespace faces
