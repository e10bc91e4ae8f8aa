// MainComponent: the live view. The clip grid plays the song's launcher slots
// on the live Edit and edits the slot records; the scene pads launch its
// scenes. Every grid edit takes its undo snapshot before the change, is
// saved at once and rebuilds the engine (the grid starts again what was
// playing); edits that KEEP would discard are refused while a take waits.

#include "MainComponent.h"

#include <arrange/LiveGridEdits.h>
#include <diagnostics/CheckLog.h>
#include <producer/AskContext.h>
#include <song/PayloadRoot.h>
#include <song/SongFile.h>
#include <song/SongPaths.h>

#include <engine/model/Edit.h>

#include <cstdio>
#include <cstdlib>

void MainComponent::wireLive()
{
    auto& g = liveGrid;
    g.setTitle ("Live clip grid");
    padGrid.setTitle ("Scene pads");
    g.song = &store.song;
    g.onGetEdit = [this] { return getEdit(); };
    g.onIsPlaying = [this] {
        auto* e = getEdit();
        return e != nullptr && e->getTransport().isPlaying();
    };
    g.onNowBeat = [this] {
        auto* e = getEdit();
        return e != nullptr ? quarterAtTime (e->getTransport().getPosition()) : 0.0;
    };
    // Bar lines of the song the transport plays.
    g.onBarOfBeat = [this] (double beat) { return shownSong().barAtBeat (beat); };
    g.onBeatOfBar = [this] (double bar) { return shownSong().barStartBeat (bar); };
    // A launch starts a stopped transport. The Edit is not rebuilt here: the
    // grid is holding a launch handle of the Edit there is.
    g.onBeforeLaunch = [this] {
        auto* e = getEdit();
        if (e == nullptr || e->getTransport().isPlaying())
            return;
        e->getTransport().play (false);
        playBtn.setButtonText ("Stop");
    };
    g.onEditAllowed = [this] { return songSession.gridEditAllowed(); };
    g.onBeforeSlotsEdit = [this] { songSession.beforeGridEdit(); };
    g.onSlotsEdited = [this] {
        songSession.gridEdited(); // saved, the engine rebuilt, the lanes rebuilt (a capture lands notes and clips)
        liveGrid.repaint();
        padGrid.repaint();
        resized(); // the scene count sizes the pads
    };
    g.onSlotDrop = [this] (int track, int scene, const juce::String& section, const juce::String& id) {
        gridDrop (track, scene, section, id);
    };

    padGrid.onPadCount = [this] { return liveGrid.numScenes(); };
    padGrid.onPadLabel = [this] (int i) { return veskdaw::livegrid::sceneTitle (store.song, i); };
    padGrid.onActivePad = [this] { return liveGrid.lastScene; };
    padGrid.onPad = [this] (int i) { liveGrid.launchScene (i); };
}

void MainComponent::gridDrop (int track, int scene, const juce::String& section, const juce::String& id)
{
    if (track < 0 || track >= (int) store.song.tracks.size() || scene < 0)
        return;
    if (section != "CRATE")
    {
        setStatus ("assigning " + id + " from the live grid is not part of this build yet - drop it on the lane");
        return;
    }
    // The id names a file in the crate folder and nothing outside it.
    const auto crate = veskdaw::veskdawRoot().getChildFile ("songs/crate");
    const auto stem = veskdaw::safeFileStem (id);
    const auto file = crate.getChildFile (stem + ".json");
    if (stem != id || file.getParentDirectory() != crate)
        return;
    veskdaw::Song loop;
    if (! veskdaw::parseSong (file, loop) || loop.tracks.empty())
        return;
    bool placed = false;
    liveGrid.editSong ([&] { return placed = veskdaw::livegrid::placeCrateLoop (store.song, track, scene, loop, id); });
    if (placed)
        appendActivity ("[ui] crate loop -> slot [" + store.song.tracks[(size_t) track].name + " x "
                        + veskdaw::livegrid::sceneTitle (store.song, scene) + "]");
}

void MainComponent::addLiveContext (veskdaw::AskContext& ctx) const
{
    const int t = liveGrid.pointTrack, k = liveGrid.pointSlot;
    if (t < 0 || t >= (int) store.song.tracks.size() || k < 0)
        return;
    ctx.slotTrack = t;
    ctx.slotScene = k;
    const auto* slot = veskdaw::livegrid::findSlot (store.song, t, k);
    ctx.slotName = slot != nullptr ? slot->name : juce::String();
}

void MainComponent::snapLiveView()
{
    liveGrid.forcedTrack = 0;
    liveGrid.forcedSlot = 0;
    liveGrid.forcedProgress = 0.62;
    // Demonstration follow actions, in memory only.
    auto& tracks = store.song.tracks;
    if (! tracks.empty() && ! tracks[0].slots.empty())
    {
        tracks[0].slots[0].follow = "next";
        if (tracks[0].slots.size() >= 2)
        {
            tracks[0].slots[1].follow = "any";
            tracks[0].slots[1].followChance = 0.5;
        }
    }
    if (tracks.size() >= 3 && ! tracks[2].slots.empty())
        tracks[2].slots[0].follow = "stop";
    liveGrid.repaint();
}

bool MainComponent::runCaptureTestIfAsked()
{
    if (std::getenv ("VESKDAW_TEST_CAPTURE") == nullptr)
        return false;
    liveGrid.capturing = true;
    liveGrid.capStartBeat = 16.0;
    liveGrid.capEvents = { { 16.0, 0, 0, true }, { 48.0, 0, 0, false }, { 24.0, 1, 0, true }, { 40.0, 1, 0, false } };
    liveGrid.capturing = false;
    liveGrid.materialize (48.0);
    std::printf ("[capture-test] lengthBars=%s\n", juce::String (store.song.lengthBars).toRawUTF8());
    std::fflush (stdout);
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
    return true;
}
