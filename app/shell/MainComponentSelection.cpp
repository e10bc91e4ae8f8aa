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
    inlineAsk.setComponentID ("inlineAsk");
    inlineAsk.setTitle ("Ask about the selected notes");
    inlineAsk.setTextToShowWhenEmpty ("ask about these notes...", theme::textMute);
    inlineAsk.onReturnKey = [this] {
        const auto t = inlineAsk.getText().trim();
        closeInlineAsk();
        if (t.isNotEmpty())
        {
            setPromptText (t);
            sendPrompt();
        }
    };
    inlineAsk.onEscapeKey = [this] { closeInlineAsk(); };
    inlineAsk.onFocusLost = [this] { closeInlineAsk(); };
}

int MainComponent::selectedNoteCount() const
{
    return roll.isVisible() ? (int) roll.selection.size() : laneSel.noteCount();
}

juce::Point<int> MainComponent::selectionAnchor() const
{
    if (roll.isVisible())
        return roll.getBounds().getTopLeft().translated (24, 24);
    for (const auto& [track, notes] : laneSel.notes)
    {
        if (track < 0 || track >= (int) lanes.size() || track >= (int) store.song.tracks.size() || notes.empty())
            continue;
        const auto& lane = *lanes[(size_t) track];
        double first = -1.0;
        for (auto i : notes)
            if (i < store.song.tracks[(size_t) track].notes.size())
            {
                const double s = store.song.tracks[(size_t) track].notes[i].start;
                first = first < 0.0 ? s : juce::jmin (first, s);
            }
        const int x = first >= 0.0 ? (int) lane.geometry().xOfBeat (first) : lane.geometry().contentX();
        return lane.getBounds().getTopLeft().translated (x, lane.getHeight() / 2);
    }
    return ruler.getBounds().getBottomLeft().translated (230, 12);
}

void MainComponent::showInlineAsk()
{
    const int n = selectedNoteCount();
    if (n == 0)
    {
        setStatus ("select notes first - then Cmd+Enter asks about them");
        return;
    }
    inlineAsk.setText ({}, false);
    const auto at = selectionAnchor();
    inlineAsk.setBounds (juce::Rectangle<int> (at.x, at.y, 320, 26).constrainedWithin (getLocalBounds().reduced (4)));
    inlineAsk.setVisible (true);
    inlineAsk.toFront (true);
    inlineAsk.grabKeyboardFocus();
    inlineAskOpen = true;
    setStatus ("ask about " + juce::String (n) + (n == 1 ? " note" : " notes") + " - enter sends, esc cancels");
    repaint();
}

void MainComponent::closeInlineAsk()
{
    if (! inlineAskOpen)
        return;
    inlineAskOpen = false;
    inlineAsk.setVisible (false);
    if (isShowing())
        grabKeyboardFocus();
    repaint();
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
