// The adapter declared in RoadWindow.h.

#include "shell/windows/RoadWindow.h"

#include <arrange/LaneGeometry.h>

// Serves the producer road, the conversation, voice mode, the time machine and the take's cards
// from one adapter. Actions such as play, relayout and takeShown work on the hub and its panels,
// while addContext and cordEnds fill a structure the caller passes in. Showing a take refreshes
// the displays; replacing the song rebuilds the engine as well.
auto MainComponent::makeRoadWindow() -> decltype (roadWindow)
{
    return decltype (roadWindow) (std::make_unique<RoadWindow> (*this));
}

void MainComponent::RoadWindow::status (const juce::String& t) { hub.setStatus (t); }
juce::String MainComponent::RoadWindow::statusText() { return hub.statusText; }
void MainComponent::RoadWindow::stirred() { hub.stirred(); }
void MainComponent::RoadWindow::later (int ms, std::function<void()> fn) { hub.later (ms, std::move (fn)); }
void MainComponent::RoadWindow::relayout() { hub.resized(); }
void MainComponent::RoadWindow::repaint() { hub.repaint(); }
void MainComponent::RoadWindow::launchSidecar() { hub.sidecar->ensureLaunched(); }
void MainComponent::RoadWindow::relaunchProducer() { hub.sidecar->relaunch(); }
bool MainComponent::RoadWindow::loopLabOn() { return hub.loopLabOn(); }

// A prompt sent while the loop lab is on.
void MainComponent::RoadWindow::loopAsk (const veskdaw::PromptAsk& ask)
{
    // The range travels with its validity flag, so the receiver has to look at the flag before
    // using start and end.
    hub.getLoopLab().ask (ask, hub.shownSong(), hub.loopRange.valid(), hub.loopRange.start, hub.loopRange.end);
}

void MainComponent::RoadWindow::play()
{
    // togglePlay flips the transport, so without this test a play request during playback would
    // stop it.
    if (! hub.isPlaying())
        hub.togglePlay();
}

void MainComponent::RoadWindow::stopPlayback() { hub.stopPlayback(); }

void MainComponent::RoadWindow::songReplaced()
{
    // Reads the song from the store, so the store must already hold the new one when this is
    // called.
    hub.rebuildEngine (hub.store.song);
    hub.rebuildLanes();
}

void MainComponent::RoadWindow::refreshTitle() { hub.refreshTitle(); }

void MainComponent::RoadWindow::takeShown()
{
    // The engine isn't rebuilt here, unlike in songReplaced(): the lanes, labels, banner and roll
    // dock follow the take.
    hub.rebuildLanes();
    hub.refreshTransportLabels();
    hub.updateGhostBanner();
    hub.refoldGate();
    hub.rollDock.followTake();
}

void MainComponent::RoadWindow::flashGlass (bool kept) { hub.ghostGlass.flash (kept); }
juce::Rectangle<int> MainComponent::RoadWindow::portArea() { return hub.layout.factoryPort; }

void MainComponent::RoadWindow::cordEnds (veskdaw::CordEnds& ends)
{
    // Two sources add to the same structure in turn, first the engine room with the patch field,
    // then the mixer.
    hub.engineRoom.cordEnds (ends, hub.patchField);
    hub.mixerCordEnds (ends);
}

juce::Colour MainComponent::RoadWindow::trackColour (int i)
{
    const auto& tracks = hub.store.song.tracks;
    // An index outside the list sends null along with the index: with 4 tracks, 3 gives the last
    // track, while 4 gives null and 4. Laying the test before the subscript keeps the access in
    // range.
    return laneColour (i >= 0 && i < (int) tracks.size() ? &tracks[(size_t) i] : nullptr, i);
}

juce::StringArray MainComponent::RoadWindow::automaticChips() { return hub.automaticContextChips(); }
bool MainComponent::RoadWindow::openFile (const juce::File& f) { return hub.opener.open (f); }
bool MainComponent::RoadWindow::playPreview (const juce::File& f) { return hub.playPreview (f); }
// Limits the repaint to the prompt strip, so a change of text doesn't redraw the whole window.
void MainComponent::RoadWindow::promptChanged() { hub.repaint (hub.layout.promptStrip); }
void MainComponent::RoadWindow::openTrack (int track) { hub.openRoll (track, false); }
void MainComponent::RoadWindow::openTakeTrack (int track) { hub.openGhostRoll (track); }
int MainComponent::RoadWindow::primaryTrack() { return hub.primaryTrackHook ? hub.primaryTrackHook() : -1; }
void MainComponent::RoadWindow::connectorPick (const juce::String& id) { hub.connectorPick (id); }

// The time machine's pane opened or closed.
void MainComponent::RoadWindow::paneToggled()
{
    hub.resized();
    hub.repaint();
}

// The take's note cards live in the chat.
juce::Component* MainComponent::RoadWindow::addCard (std::unique_ptr<juce::Component> card, int height)
{
    // Ownership moves to the chat, so the pointer returned is a handle and not the caller's to
    // delete.
    return hub.chat.addLive (std::move (card), height);
}

void MainComponent::RoadWindow::setCardHeight (juce::Component* card, int height) { hub.chat.setLiveHeight (card, height); }

// What an ask's context reads of the window's panels: the loop, the view
// span the lanes show (as applyViewport clamps it) and the selections.
void MainComponent::RoadWindow::addContext (veskdaw::AskContext& ctx)
{
    ctx.loopToggle = hub.loopBtn.getToggleState();
    // The button and the range are independent: with the toggle on but no valid range, the
    // context's loop beats keep the values they came with.
    if (hub.loopRange.valid())
    {
        ctx.loopStartBeat = hub.loopRange.start;
        ctx.loopEndBeat = hub.loopRange.end;
    }
    ctx.totalBeats = viewTotalBeats (hub.store.song, hub.takeView());
    ctx.canvasWidth = hub.laneCanvasWidth();
    // The stored zoom can be 0, meaning fit (ViewWindow::fit()), so the raw members won't do for
    // the context. The clamp needs the canvas width and total beats, which is why those are filled
    // in first.
    const auto shown = clampView (hub.viewStart, hub.pxPerBeat, ctx.canvasWidth, ctx.totalBeats);
    ctx.viewStartBeat = shown.start;
    ctx.zoom = shown.zoom;
    hub.addSelectionContext (ctx);
    hub.addLiveContext (ctx);
}
