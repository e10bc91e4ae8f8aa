// MainComponent: the window's side of the ghost run of the snapshot mode
// (run by diagnostics/GhostRun): the presses it makes and the census line of
// everything the take review shows.

#include "MainComponent.h"

#include <diagnostics/GhostCensus.h>
#include <diagnostics/GhostRun.h>
#include <song/PayloadRoot.h>

#include <cstdio>

namespace
{
void say (const juce::String& line)
{
    std::printf ("%s\n", line.toRawUTF8());
    // Each line is flushed at once: stdout is usually buffered when it goes to a pipe or a file,
    // and a process that ends abruptly would lose the last lines.
    std::fflush (stdout);
}
} // namespace

void MainComponent::ghostE2EStage (int stage)
{
    // Either test is enough to turn the cards on. The second also accepts a variable that is set
    // but empty, which the first reads as empty text.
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

// One call takes in the events and then the receipts, so the run can bring the window up to date
// at a point of its own choosing.
void MainComponent::ghostPoll()
{
    pollEvents();
    pollReceipts();
}

void MainComponent::ghostOpenRoll (int track, bool takeTrack) { ghostStageRoll (track, takeTrack); }
void MainComponent::ghostCloseRoll() { ghostStageCloseRoll(); }
void MainComponent::ghostKeep() { decideProposal (true); }
// Passing goes through the review's request, whereas ghostKeep decides the proposal directly. The
// run can read ghostPassArmed afterwards to see whether the deck's reject is armed.
void MainComponent::ghostPass() { review->requestReject(); }
bool MainComponent::ghostPassArmed() const { return deck.isRejectArmed(); }
void MainComponent::ghostPassNote (const juce::String& text) { deck.getNoteBox().setText (text, true); }
void MainComponent::ghostPassPreset (int index) { deck.pressPreset (index); }

void MainComponent::ghostChatPass()
{
    // The chat's pass handler is optional, and calling an empty std::function would throw.
    if (chat.onPass)
        chat.onPass();
}

juce::String MainComponent::ghostCensus (int stage) const { return ghostE2EDump (stage); }

juce::String MainComponent::ghostE2EDump (int stage) const
{
    // Being a child of the deck is not enough, since a child can be placed partly or wholly
    // outside its parent. The button counts as in the deck only when its whole rectangle fits
    // inside.
    const bool keepInDeck = keepBtn.getParentComponent() == &deck && deck.getLocalBounds().contains (keepBtn.getBounds());
    // The parts are filled by position, so this order must follow the declaration. Several
    // neighbours are plain bools, and swapping two of them would still compile while the census
    // reported the wrong state.
    const veskdaw::GhostCensusParts parts { review->take(),
                                            store.song,
                                            arrangement,
                                            chat,
                                            deck,
                                            keepInDeck,
                                            keepBtn.isVisible(),
                                            auditionBtn.isVisible(),
                                            propItems.isVisible(),
                                            agentMode,
                                            ghostRollCensus(),
                                            ghostFlowCensus(),
                                            ghostRailCensus(),
                                            requestWriter->lastId(),
                                            ipcDir };
    return veskdaw::ghostCensusLine (parts, stage);
}

//==============================================================================
// What the run reads of the roll, the chat's note cards and the action rails.

MainComponent::GhostRollCensus MainComponent::ghostRollCensus() const
{
    GhostRollCensus r;
    r.visible = roll.isVisible();
    r.track = roll.track;
    r.readOnly = roll.readOnly;
    // Without a ghost diff the two counts keep the values that the struct starts with.
    if (const auto* d = rollGhostPtr())
    {
        r.added = (int) d->added.size();
        r.removed = (int) d->removed.size();
    }
    return r;
}


// Opens the roll on the take's version of the track or on the song's own, then toggles the first
// hunk there. It is a toggle, so staging the same hunk twice would bring it back to where it
// started.
void MainComponent::ghostStageRoll (int track, bool takeTrack)
{
    if (takeTrack)
        openGhostRoll (track);
    else
        openRoll (track, false);
    // Hold back the roll's first note hunk, as a click on it would.
    juce::String name;
    // The name is read from the song the roll is showing, which need not be the stored one, and
    // index and pointer are checked in case the roll did not open. The name then stays empty.
    if (roll.song != nullptr && roll.track >= 0 && roll.track < (int) roll.song->tracks.size())
        name = roll.song->tracks[(size_t) roll.track].name;
    review->toggleHunkFor (name, rollGhostPtr(), 0);
}

void MainComponent::ghostStageCloseRoll() { closeRoll(); }
