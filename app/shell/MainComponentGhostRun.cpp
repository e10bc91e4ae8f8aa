// MainComponent: the window's side of the ghost run of the snapshot mode
// (run by diagnostics/GhostRun): the presses it makes and the census line of
// everything the take review shows.

#include "MainComponent.h"

#include <diagnostics/GhostRun.h>
#include <song/PayloadRoot.h>

#include <cstdio>

namespace
{
void say (const juce::String& line)
{
    std::printf ("%s\n", line.toRawUTF8());
    std::fflush (stdout);
}

juce::String b (bool v) { return v ? "1" : "0"; }
} // namespace

void MainComponent::ghostE2EStage (int stage)
{
    const bool cards = juce::SystemStats::getEnvironmentVariable ("VESKDAW_SNAP_CARDS", {}).isNotEmpty()
                       || std::getenv ("VESKDAW_SNAP_CARDS") != nullptr;
    veskdaw::runGhostStage (*this, stage, cards, say);
}

//==============================================================================
// What the ghost run reads and presses (diagnostics/GhostRun).

juce::File MainComponent::ghostSongsDir() const { return veskdaw::songsDir(); }
juce::File MainComponent::ghostIpcDir() const { return ipcDir; }
juce::String MainComponent::ghostSongName() const { return store.songName; }
juce::File MainComponent::ghostSongFile() const { return store.songFile; }

juce::String MainComponent::ghostFirstTrack() const
{
    return store.song.tracks.empty() ? juce::String() : store.song.tracks.front().name;
}

void MainComponent::ghostPoll()
{
    pollEvents();
    pollReceipts();
}

void MainComponent::ghostOpenRoll (int track, bool takeTrack) { ghostStageRoll (track, takeTrack); }
void MainComponent::ghostCloseRoll() { ghostStageCloseRoll(); }
void MainComponent::ghostKeep() { decideProposal (true); }
void MainComponent::ghostPass() { review->requestReject(); }
bool MainComponent::ghostPassArmed() const { return deck.isRejectArmed(); }
void MainComponent::ghostPassNote (const juce::String& text) { deck.getNoteBox().setText (text, true); }
void MainComponent::ghostPassPreset (int index) { deck.pressPreset (index); }

void MainComponent::ghostChatPass()
{
    if (chat.onPass)
        chat.onPass();
}

juce::String MainComponent::ghostCensus (int stage) const { return ghostE2EDump (stage); }

juce::String MainComponent::ghostE2EDump (int stage) const
{
    const auto& t = review->take();
    int actionCards = 0, toolPills = 0;
    for (const auto& m : const_cast<veskdaw::ChatPanel&> (chat).messages())
    {
        actionCards += m.kind == veskdaw::ChatPanel::ActionPill ? 1 : 0;
        toolPills += m.kind == veskdaw::ChatPanel::ToolPill ? 1 : 0;
    }
    const auto keepInDeck = keepBtn.getParentComponent() == &deck && deck.getLocalBounds().contains (keepBtn.getBounds());
    int hunkDrops = 0;
    for (const auto& [name, keys] : t.heldBackHunks)
        hunkDrops += (int) keys.size();
    const auto noteCount = [this] (int i) {
        return i < (int) store.song.tracks.size() ? (int) store.song.tracks[(size_t) i].notes.size() : -1;
    };

    const auto roll = ghostRollCensus();
    const auto flow = ghostFlowCensus();
    const auto rails = ghostRailCensus();

    juce::String s;
    s << "stage=" << stage << " baseTracks=" << (int) store.song.tracks.size() << " lanes=" << (int) lanes.size()
      << " actionCards=" << actionCards << " toolPills=" << toolPills << " ghostLanes=" << (int) takeOnlyTracks.size()
      << " streaming=" << b (t.ghostShown) << " pending=" << b (t.takePending)
      << " rulerBeats=" << (int) ruler.totalBeats << " deck=" << b (deck.isVisible()) << " deckMode=" << deck.getMode()
      << " deckH=" << deck.getHeight() << " audVis=" << b (auditionBtn.isVisible())
      << " acceptVis=" << b (keepBtn.isVisible()) << " acceptInDeck=" << b (keepInDeck)
      << " cherryVis=" << b (propItems.isVisible()) << " rollVis=" << b (roll.visible) << " rollTrack=" << roll.track
      << " rollAdd=" << roll.added << " rollDel=" << roll.removed << " earsHas=" << b (deck.hasEars())
      << " earsStale=" << b (deck.areEarsStale()) << " earsLufs=" << juce::String (deck.earsLufs(), 1)
      << " earsClip=" << deck.earsClips() << " agentMode=" << b (agentMode) << " flowCards=" << flow.cards
      << " flowLive=" << flow.live << " flowFrozen=" << flow.frozen << " flowAdds=" << flow.adds
      << " flowDrops=" << flow.drops << " flowNames=" << (flow.names.isEmpty() ? juce::String ("-") : flow.names)
      << " railFx=" << rails.fx << " railFxLive=" << rails.fxLive << " railMaster=" << rails.master
      << " railMasterLive=" << rails.masterLive << " railsVis=" << b (rails.visible) << " hunkDrops=" << hunkDrops
      << " bassNotes=" << noteCount (1) << " leadNotes=" << noteCount (2) << " rollRO=" << b (roll.readOnly)
      << " deckArmed=" << b (deck.isRejectArmed()) << " reqId=" << requestWriter->lastId()
      << " inFlight=" << b (t.decisionInFlight) << veskdaw::ghostRequestCensus (ipcDir);
    for (int k = 0; k < (int) lanes.size(); ++k)
    {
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

//==============================================================================
// What the run reads of the roll, the chat's note cards and the action rails.

MainComponent::GhostRollCensus MainComponent::ghostRollCensus() const
{
    GhostRollCensus r;
    r.visible = roll.isVisible();
    r.track = roll.track;
    r.readOnly = roll.readOnly;
    if (const auto* d = rollGhostPtr())
    {
        r.added = (int) d->added.size();
        r.removed = (int) d->removed.size();
    }
    return r;
}


void MainComponent::ghostStageRoll (int track, bool takeTrack)
{
    if (takeTrack)
        openGhostRoll (track);
    else
        openRoll (track, false);
    // Hold back the roll's first note hunk, as a click on it would.
    juce::String name;
    if (roll.song != nullptr && roll.track >= 0 && roll.track < (int) roll.song->tracks.size())
        name = roll.song->tracks[(size_t) roll.track].name;
    review->toggleHunkFor (name, rollGhostPtr(), 0);
}

void MainComponent::ghostStageCloseRoll() { closeRoll(); }
