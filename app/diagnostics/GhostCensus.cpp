/*
 * Turns the state of the take review into a single line of space-separated key=value fields. The
 * caller gathers references and plain values in GhostCensusParts; ghostCensusLine only reads them,
 * first counting chat cards and held-back hunks, then writing the fixed fields, then one field for
 * each lane. rollCensus prepares the roll's share of those parts, and the request fields come from
 * ghostRequestCensus, which reads a file at the moment of the call. printGlassPanes stands apart
 * from that path and writes straight to standard output.
 */
#include "diagnostics/GhostCensus.h"
#include <song/RunSettings.h>

#include "diagnostics/GhostRun.h"

#include <conversation/ChatPanel.h>
#include <pianoroll/PianoRollEditor.h>
#include <producer/ProposalDeck.h>
#include <producer/TakeReview.h>
#include <song/Song.h>

#include <cstdio>

namespace veskdaw
{

namespace
{
juce::String b (bool v) { return v ? "1" : "0"; }
} // namespace

juce::String ghostCensusLine (const GhostCensusParts& p, int stage)
{
    const auto& t = p.take;
    const auto& song = p.song;
    const auto& lanes = p.arrangement.lanes;
    const auto& deck = p.deck;
    int actionCards = 0, toolPills = 0;
    for (const auto& m : p.chat.messages())
    {
        actionCards += m.kind == ChatPanel::ActionPill ? 1 : 0;
        toolPills += m.kind == ChatPanel::ToolPill ? 1 : 0;
    }
    // The sum runs over the entries of the map: two hunks held back under one name and one under
    // another give hunkDrops=3.
    int hunkDrops = 0;
    for (const auto& [name, keys] : t.heldBackHunks)
        hunkDrops += (int) keys.size();
    // Tracks are taken by position, so bassNotes is whatever track 1 holds and leadNotes whatever
    // track 2 holds. A missing track gives -1, which keeps it apart from a track without notes, 0.
    const auto noteCount = [&song] (int i) {
        return i < (int) song.tracks.size() ? (int) song.tracks[(size_t) i].notes.size() : -1;
    };
    const auto& roll = p.roll;
    const auto& flow = p.flow;
    const auto& rails = p.rails;

    juce::String s;
    // An empty name list is written as "-" so that its field still has a value. The ruler's beats
    // are cut to a whole number, 127.9 giving 127, and the loudness keeps one decimal.
    s << "stage=" << stage << " baseTracks=" << (int) song.tracks.size() << " lanes=" << (int) lanes.size()
      << " actionCards=" << actionCards << " toolPills=" << toolPills
      << " ghostLanes=" << (int) p.arrangement.takeOnlyTracks.size() << " streaming=" << b (t.ghostShown)
      << " pending=" << b (t.takePending) << " rulerBeats=" << (int) p.arrangement.ruler.totalBeats
      << " deck=" << b (deck.isVisible()) << " deckMode=" << deck.getMode() << " deckH=" << deck.getHeight()
      << " audVis=" << b (p.auditionShown) << " acceptVis=" << b (p.keepShown) << " acceptInDeck=" << b (p.keepInDeck)
      << " cherryVis=" << b (p.cherryShown) << " rollVis=" << b (roll.visible) << " rollTrack=" << roll.track
      << " rollAdd=" << roll.added << " rollDel=" << roll.removed << " earsHas=" << b (deck.hasEars())
      << " earsStale=" << b (deck.areEarsStale()) << " earsLufs=" << juce::String (deck.earsLufs(), 1)
      << " earsClip=" << deck.earsClips() << " agentMode=" << b (p.agentMode) << " flowCards=" << flow.cards
      << " flowLive=" << flow.live << " flowFrozen=" << flow.frozen << " flowAdds=" << flow.adds
      << " flowDrops=" << flow.drops << " flowNames=" << (flow.names.isEmpty() ? juce::String ("-") : flow.names)
      << " railFx=" << rails.fx << " railFxLive=" << rails.fxLive << " railMaster=" << rails.master
      << " railMasterLive=" << rails.masterLive << " railsVis=" << b (rails.visible) << " hunkDrops=" << hunkDrops
      << " bassNotes=" << noteCount (1) << " leadNotes=" << noteCount (2) << " rollRO=" << b (roll.readOnly)
      << " deckArmed=" << b (deck.isRejectArmed()) << " reqId=" << p.requestId
      << " inFlight=" << b (t.decisionInFlight) << ghostRequestCensus (p.ipcDir);
    for (int k = 0; k < (int) lanes.size(); ++k)
    {
        // A lane's getTrack and getDiff may be unset or may return null; the name then reads "?"
        // and the difference "-". A lane at index 1 named bass, with six notes added, none removed
        // and a height of 72, gives " lane1=bass:+6/-0:h72".
        const auto& lane = *lanes[(size_t) k];
        const auto* track = lane.getTrack ? lane.getTrack() : nullptr;
        const auto* diff = lane.getDiff ? lane.getDiff() : nullptr;
        s << " lane" << k << "=" << (track != nullptr ? track->name : juce::String ("?")) << ":"
          << (diff != nullptr ? "+" + juce::String ((int) diff->added.size()) + "/-" + juce::String ((int) diff->removed.size())
                              : juce::String ("-"))
          << ":h" << lane.getHeight();
    }
    return s;
}

GhostRollCensus rollCensus (const PianoRollEditor& roll, const TrackDiff* ghost)
{
    GhostRollCensus r;
    r.visible = roll.isVisible();
    r.track = roll.track;
    r.readOnly = roll.readOnly;
    // Without a difference both counts keep their default of -1, so 0 always means a difference
    // that adds or removes nothing.
    if (ghost != nullptr)
    {
        r.added = (int) ghost->added.size();
        r.removed = (int) ghost->removed.size();
    }
    return r;
}

void printGlassPanes (const std::vector<juce::Rectangle<int>>& panes)
{
    if (! veskdaw::runSettings().snapshot())
        return;
    std::printf ("GHOST panes n=%d right=%d firstY=%d h=%d\n", (int) panes.size(), panes.front().getRight(),
                 panes.front().getY(), panes.front().getHeight());
    // Standard output is usually held back in blocks when it goes to a pipe or a file; the flush
    // lets a waiting reader see the line at once.
    std::fflush (stdout);
}

} // namespace veskdaw
