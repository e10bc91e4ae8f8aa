#pragma once
// The agent-mode stage as a panel group: the veil behind the panels, placed
// and dressed by every layout, and settled and fed the song's facts (with the
// section under the live Edit's playhead) on every UI tick, both from the
// song session. How far the veil has faded in is the window's.

#include "faces/StageVeil.h"

namespace veskdaw
{
class SongSession;
}

namespace faces
{

class StageDock
{
public:
    explicit StageDock (veskdaw::SongSession&);

    StageVeil veil;

    // The veil at its rectangles and fade level (a hidden child of `parent`
    // from the first call on), behind every other child, with the song's facts.
    void place (juce::Component& parent, juce::Rectangle<int> bounds, float level, juce::Rectangle<int> stage,
                juce::Rectangle<int> chat, juce::Rectangle<int> liveRail);
    // One UI tick: opaque only while fully shown; the song's facts taken.
    void settle (bool fullyShown);

private:
    veskdaw::SongSession& session;

    // The playhead's quarter beat for the veil's section (lowest with no Edit).
    double beat() const;
};

} // namespace faces
