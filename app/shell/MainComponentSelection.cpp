// MainComponent: what follows the selection. The lanes' and the roll's
// selection reach the ask's context, the context tray's chips, the action
// rails' selection cards, the MIDI input's track and the inline ask; the
// live grid's scenes reach the MIDI pads.

#include "MainComponent.h"

#include <producer/AskContext.h>

void MainComponent::wireSelection()
{
    primaryTrackHook = [this] { return laneSel.primary; };

    midiParts.numScenes = [this] { return liveGrid.numScenes(); };
    midiParts.currentScene = [this] { return liveGrid.lastScene; };
    midiParts.launchScene = [this] (int n) { liveGrid.launchScene (n); };
    midiParts.scenePlaying = [this] (int scene) {
        for (int t = 0; t < (int) store.song.tracks.size(); ++t)
            if (liveGrid.isSlotPlaying (t, scene))
                return true;
        return false;
    };
    midiParts.stopAllClips = [this] { liveGrid.stopAll(); };


    addChildComponent (inlineAsk);
    inlineAsk.status = [this] (const juce::String& t) { setStatus (t); };
    inlineAsk.onAsk = [this] (const juce::String& t) {
        setPromptText (t);
        sendPrompt();
    };
    inlineAsk.onOpenChanged = [this] (bool open) {
        if (! open && isShowing())
            grabKeyboardFocus();
        repaint();
    };
}

int MainComponent::selectedNoteCount() const
{
    return roll.isVisible() ? (int) roll.selection.size() : laneSel.noteCount();
}

juce::Point<int> MainComponent::selectionAnchor() const
{
    if (roll.isVisible())
        return roll.getBounds().getTopLeft().translated (24, 24);
    return laneEdits.selectionAnchor().value_or (ruler.getBounds().getBottomLeft().translated (230, 12));
}

void MainComponent::showInlineAsk()
{
    inlineAsk.open (selectedNoteCount(), selectionAnchor(), getLocalBounds().reduced (4));
}

void MainComponent::addSelectionContext (veskdaw::AskContext& ctx) const
{
    if (roll.isVisible() && roll.track >= 0)
    {
        ctx.rollTrack = roll.track;
        for (auto i : roll.selection)
            ctx.rollSelection.push_back ((int) i);
    }
    for (const auto& [track, notes] : laneSel.notes)
        for (auto i : notes)
            ctx.laneNotes[track].insert ((int) i);
    ctx.trackSelectionOn = laneSel.active;
    ctx.selectedTracks = laneSel.tracks;
    addBrowserContext (ctx);
    ctx.master = mixerView.pointedAtMaster;
    if (rackPanel.isVisible())
        ctx.fxPointedJson = rackPanel.pointedSelectionJson();
}

juce::StringArray MainComponent::selectionChips() const
{
    auto chips = laneSel.chips (store.song, roll.isVisible() ? roll.track : -1, (int) roll.selection.size());
    addBrowserChip (chips);
    return chips;
}

void MainComponent::followSelection()
{
    // The rails' selection cards and the MIDI input follow the picked tracks.
    if (laneSel.tracks == lastSeenTracks && laneSel.primary == lastSeenPrimary)
        return;
    lastSeenTracks = laneSel.tracks;
    lastSeenPrimary = laneSel.primary;
    railSelectionChanged (std::vector<int> (laneSel.tracks.begin(), laneSel.tracks.end()), false);
    midiDock.followTrack (laneSel.primary);
}
