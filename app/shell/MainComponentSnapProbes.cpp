// MainComponent: the staging steps and probes of the snapshot mode's default
// capture run, on the arrangement (diagnostics/ArrangeProbes) and the chrome.

#include "MainComponent.h"

#include <diagnostics/ArrangeProbes.h>

void MainComponent::snapZoom (double startBeat, double pixelsPerBeat) { veskdaw::stageZoom (arrangement, startBeat, pixelsPerBeat); }

void MainComponent::snapShowHelp (bool shown)
{
    helpShown = shown;
    repaint();
}

bool MainComponent::snapTrackColour (int track, const juce::String& colour)
{
    if (track < 0 || track >= (int) store.song.tracks.size())
        return false;
    store.song.tracks[(size_t) track].color = colour;
    rebuildLanes();
    return true;
}

void MainComponent::snapRowDensity (float density)
{
    rowScale = density;
    resized();
}

void MainComponent::snapScrollLanes (double fraction) { veskdaw::stageLaneScroll (arrangement, fraction); }

juce::String MainComponent::snapOverflowCensus()
{
    return veskdaw::overflowCensus (arrangement, layout.lanesViewport, historyPanel.isVisible());
}

juce::String MainComponent::snapLaneCensus() { return veskdaw::laneCensus (arrangement, review->take()); }

void MainComponent::snapAuditionOn()
{
    // The roll the ghost stage opened closes first, as the user would.
    closeRoll();
    if (! review->take().auditionTake)
        review->toggleAudition();
}

juce::String MainComponent::snapDeckLayout() { return deck.layoutTruth(); }

void MainComponent::snapDeckEars (double peakDb, int clipCount, double lufs)
{
    deck.setEars (peakDb, clipCount, lufs);
    deck.repaint();
}

juce::String MainComponent::snapManyDump() const { return veskdaw::groupCensus (arrangement); }

void MainComponent::snapFoldAllGroups (bool folded)
{
    // The run saves nothing: the song's kept fold state stays as it was.
    veskdaw::stageFoldAll (arrangement, folded);
    resized();
    refreshGhostGlass();
}

bool MainComponent::snapEditAutomation (int track, int autoLane, int point, double beat, double value)
{
    return veskdaw::stageAutomationPoint (store.song, arrangement, track, autoLane, point, beat, value);
}

void MainComponent::snapAlive()
{
    veskdaw::stagePlayingLanes (arrangement, store.song.totalBeats());
    playBtn.setButtonText ("Stop");
    playBtn.beatPhase = [] { return 0.22f; };
    repaint();
}

void MainComponent::snapPromptText (const juce::String& text)
{
    setPromptText (text);
    // The editor reports its change later; the row grows now, as the
    // capture that follows must show it.
    if (auto& editor = promptBox.getEditor(); editor.onTextChange)
        editor.onTextChange();
}
