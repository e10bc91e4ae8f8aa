// MainComponent: the live view's wiring. The live dock (app/arrange) owns
// the clip grid and the scene pads; every grid edit takes its undo snapshot
// before the change, is saved at once and rebuilds the engine (the grid
// starts again what was playing); edits that KEEP would discard are refused
// while a take waits (the song session decides). The MIDI dock's scene pads
// launch the grid's scenes.

#include "MainComponent.h"

#include <song/PayloadRoot.h>

#include <engine/model/Edit.h>

void MainComponent::wireLive()
{
    auto& h = liveDock.host;
    h.edit = [this] { return getEdit(); };
    h.nowBeat = [this] { return quarterAtTime (getEdit()->getTransport().getPosition()); };
    h.shownSong = [this]() -> const veskdaw::Song& { return shownSong(); };
    h.started = [this] { playBtn.setButtonText ("Stop"); };
    h.relayout = [this] { resized(); };
    h.status = [this] (const juce::String& t) { setStatus (t); };
    h.activity = [this] (const juce::String& line) { appendActivity (line); };
    h.crate = [] { return veskdaw::veskdawRoot().getChildFile ("songs/crate"); };

    midiParts.numScenes = [this] { return liveGrid.numScenes(); };
    midiParts.currentScene = [this] { return liveGrid.lastScene; };
    midiParts.launchScene = [this] (int n) { liveGrid.launchScene (n); };
    midiParts.scenePlaying = [this] (int scene) { return liveDock.scenePlaying (scene); };
    midiParts.stopAllClips = [this] { liveGrid.stopAll(); };
}
