// MainComponent: the live view's wiring. The live dock (app/arrange) owns
// the clip grid and the scene pads; every grid edit takes its undo snapshot
// before the change, is saved at once and rebuilds the engine (the grid
// starts again what was playing); edits that KEEP would discard are refused
// while a take waits (the song session decides). The dock reads the song,
// the live Edit and the playhead from the session and asks the window
// (liveWindow, windows/LiveWindow.cpp) for the Play button, the layout and
// the crate folder. The MIDI dock's scene pads launch the grid's scenes.

#include "MainComponent.h"

#include <song/PayloadRoot.h>

#include <engine/model/Edit.h>

void MainComponent::wireLive()
{
    midiParts.numScenes = [this] { return liveGrid.numScenes(); };
    midiParts.currentScene = [this] { return liveGrid.lastScene; };
    midiParts.launchScene = [this] (int n) { liveGrid.launchScene (n); };
    midiParts.scenePlaying = [this] (int scene) { return liveDock.scenePlaying (scene); };
    midiParts.stopAllClips = [this] { liveGrid.stopAll(); };
}
