// MainComponent: what each command of the command table does in this window.
// The table (its ids, labels, keys and conditions) is BuiltInCommands'; the
// keys, the palette, the menu bar, the controllers and the global keys all
// run these bindings. The transport dock and the MIDI dock bind their own
// commands into the same table (bindCommands). A command bound nowhere is not
// part of this build and shows disabled with its reason wherever it is offered.

#include "MainComponent.h"

#include <commands/BuiltInCommands.h>
#include <commands/DeviceCommands.h>
#include <producer/ProducerPickers.h>
#include <song/PayloadRoot.h>
#include <song/SongPaths.h>

#include <engine/model/Edit.h>

namespace
{
juce::File payloadFile (const juce::String& relative)
{
    return veskdaw::veskdawRoot().getChildFile (relative);
}
} // namespace

void MainComponent::buildCommands()
{
    if (! commands.all().empty())
        return; // filled once
    veskdaw::CommandState s;
    s.promptFocused = [this] { return promptBox.getEditor().hasKeyboardFocus (true); };
    s.liveShowing = [this] { return currentView() == 2; };
    s.hasNoteSelection = [this] { return ! laneSel.notes.empty(); };
    s.hasClipSelection = [this] { return ! laneSel.clips.empty(); };
    s.clipboardHasBlock = [this] {
        return ! blockClip.empty() || juce::SystemClipboard::getTextFromClipboard().startsWith ("{\"veskdaw_notes\"");
    };
    veskdaw::addBuiltInCommands (commands, s);
    auto& c = commands;

    // The transport (play, stop, loop, the metronome and Link: the transport dock's).
    transportDock.bindCommands (c);
    c.bind ("transport.loopSelection", [this] { loopSelection(); });
    c.bind ("transport.home", [this] {
        if (auto* e = getEdit())
            e->getTransport().setPosition (0.0);
        viewStart = 0.0;
        applyViewport();
    });

    // Views and the timeline.
    c.bind ("view.zoomIn", [this] { zoomTimelineOrRoll (1); });
    c.bind ("view.zoomIn2", [this] { zoomTimelineOrRoll (1); });
    c.bind ("view.zoomOut", [this] { zoomTimelineOrRoll (-1); });
    c.bind ("view.fit", [this] {
        // Zoom 0 fits the whole song to the canvas.
        viewStart = 0.0;
        pxPerBeat = 0.0;
        applyViewport();
    });
    c.bind ("view.uiScaleUp", [this] { setUiScale (uiScale + 0.1); });
    c.bind ("view.uiScaleDown", [this] { setUiScale (uiScale - 0.1); });
    c.bind ("view.uiScaleReset", [this] { setUiScale (1.0); });
    c.bindArg ("view.uiScale", [this] (const juce::var& scale) { setUiScale ((double) scale); });
    c.bind ("view.arrange", [this] { setView (0); });
    c.bind ("view.mix", [this] { setView (1); });
    c.bind ("view.live", [this] { setView (2); });
    c.bind ("view.score", [this] { setView (currentView() == 3 ? 0 : 3); });
    c.bind ("view.flipLive", [this] { setView (currentView() == 2 ? 0 : 2); });
    c.bind ("view.help", [this] {
        helpShown = true;
        repaint();
    });
    c.bind ("view.gestureMap", [this] {
        helpShown = ! helpShown;
        repaint();
    });
    c.bind ("grid.flip", [this] {
        const auto f = flipGridSlip (gridChoice, lastGridChoice);
        lastGridChoice = f.lastGridId;
        topBar.setGridChoice (f.gridId);
        lastGridChoice = f.lastGridId;
        setStatus (f.status);
    });
    // The Edit menu's Snap Grid items: the same choice as the grid box.
    c.bindArg ("edit.snap", [this] (const juce::var& id) { topBar.setGridChoice (id.isVoid() ? 1 : (int) id); });

    // The live grid's scenes (the controllers' scene steps, faders and knobs,
    // the record and jam switches and the MIDI settings: the MIDI dock's).
    for (int n = 1; n <= 8; ++n)
        c.bind ("live.scene" + juce::String (n), [this, n] { liveGrid.launchScene (n - 1); });

    // The song.
    c.bind ("edit.undo", [this] { undo(); });
    c.bind ("edit.redo", [this] { redo(); });
    c.bind ("edit.redo2", [this] { redo(); });
    c.bind ("file.save", [this] {
        saveNow();
        setStatus ("saved " + store.songName);
    });
    c.bind ("file.new", [this] { newSong(); });
    c.bindArg ("file.open", [this] (const juce::var& path) {
        // Only a song of the songs folder, whatever the caller names.
        const juce::File f (path.toString());
        if (veskdaw::isSongFileIn (veskdaw::songsDir(), f))
            loadSong (f);
    });
    c.bind ("file.revealSongs", [this] { opener.open (payloadFile ("songs")); });
    c.bind ("file.revealRoot", [this] { opener.open (veskdaw::veskdawRoot()); });
    c.bind ("file.quit", [] { juce::JUCEApplicationBase::quit(); });
    c.bind ("edit.addTrack", [this] { trackMenus.showAddTrackMenu(); });
    c.bind ("agent.loopLab", [this] { toggleLoopLab(); });
    c.bind ("agent.crate", [this] { showCrate(); });
    c.bind ("edit.timeMachine", [this] { setHistoryOpen (true); });
    c.bind ("edit.tuneLab", [this] { openTuneLab(); });
    c.bindArg ("edit.trackRack", [this] (const juce::var& track) {
        openRack ({ veskdaw::rack::Kind::track, track.isVoid() ? juce::jmax (0, laneSel.primary) : juce::jmax (0, (int) track) });
    });
    c.bind ("edit.masterRack", [this] { openRack ({ veskdaw::rack::Kind::master, 0 }); });

    // Block edits of the lane selection.
    c.bind ("block.delete", [this] { blockDelete(); });
    c.bind ("block.delete2", [this] { blockDelete(); });
    c.bind ("block.nudgeLeft", [this] { commitBlockMove (-veskdaw::nudgeStepBeats (gridChoice), 0, false); });
    c.bind ("block.nudgeRight", [this] { commitBlockMove (veskdaw::nudgeStepBeats (gridChoice), 0, false); });
    c.bind ("block.repeat", [this] { blockRepeatRight(); });
    c.bind ("block.duplicate", [this] { blockRepeatRight(); });
    c.bind ("block.copy", [this] { blockCopy(); });
    c.bind ("block.cut", [this] {
        if (! laneSel.notes.empty() || ! laneSel.clips.empty())
        {
            blockCopy();
            blockDelete();
        }
    });
    c.bind ("block.paste", [this] { blockPaste(); });
    c.bind ("block.transposeUp", [this] { blockTranspose (1); });
    c.bind ("block.transposeDown", [this] { blockTranspose (-1); });
    c.bind ("block.transposeUpOct", [this] { blockTranspose (12); });
    c.bind ("block.transposeDownOct", [this] { blockTranspose (-12); });
    c.bind ("track.selectNotes", [this] { selectNotesOnTrack (laneSel.primary); });

    // A track's sound (the popup menus).
    c.bind ("view.files", [this] { browserToggle (true, false); });
    c.bind ("file.exportWav", [this] { startExport(); });
    c.bind ("view.sounds", [this] { browserToggle (false, false); });
    c.bindArg ("sound.browsePresets", [this] (const juce::var& track) {
        selectTrack ((int) track, false);
        browserToggle (false, true);
    });
    c.bindArg ("sound.assign", [this] (const juce::var& a) { assignSourceToTrack ((int) a[0], a[1].toString(), a[2].toString()); });

    // The producer.
    c.bind ("agent.fable", [this] {
        // As "/fable" alone in the prompt: flips the model selector.
        pickers.takeFable ("/fable");
    });
    c.bind ("agent.voice", [this] { micBtn.triggerClick(); });
    c.bind ("ask.inline", [this] { showInlineAsk(); });
    c.bind ("agent.stop", [this] {
        // Only ever a stop: a run that has already ended gets nothing sent.
        if (runState.busy())
            producerSession.ask ({});
    });
    c.bind ("agent.keep", [this] { decideProposal (true); });
    c.bind ("agent.pass", [this] { review->requestReject(); });
    c.bind ("agent.audition", [this] { review->toggleAudition(); });
    c.bindArg ("agent.persona", [this] (const juce::var& p) {
        if (requestWriter == nullptr)
            return;
        requestWriter->setPersona (p[0].toString());
        appendActivity ("[ui] agent persona -> " + p[1].toString());
    });
    c.bind ("agent.apiKey", [this] { promptForKey(); });
    c.bind ("agent.restart", [this] { sidecar->restart(); });
    c.bind ("agent.mock", [this] { sidecar->toggleMock(); });
    c.bind ("agent.revealCrashLog", [this] { opener.open (payloadFile ("agent/ipc/sidecar_crash.log")); });

    // Settings.
    c.bindArg ("settings.dialect", [this] (const juce::var& name) { setDialect (name.toString()); });
    veskdaw::bindDeviceCommands (
        c, [this]() -> juce::AudioDeviceManager* { return engine != nullptr ? &engine->getDeviceManager().deviceManager : nullptr; },
        [this] (const juce::String& line) { appendActivity (line); });
    c.bind ("settings.rescanPlugins", [this] { rescanPlugins(); });
    c.bind ("settings.rebuildEngine", [this] {
        rebuildEngine (store.song);
        setStatus ("engine rebuilt from the song");
    });
    c.bind ("settings.revealCrashLog", [this] { opener.open (payloadFile ("agent/ipc/app_crash.log")); });
    c.bind ("settings.about", [] {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "VESK DAW",
                                                veskdaw::aboutBoxText ("0.3.0"));
    });
    midiDock.bindCommands (c);
    bindViewCommands();
}

bool MainComponent::runCommand (const juce::String& id, const juce::var& arg)
{
    if (commands.run (id, arg))
        return true;
    setStatus (commands.reason (id));
    return false;
}

void MainComponent::zoomTimelineOrRoll (int direction)
{
    // About the middle of what shows.
    const auto v = clampView (viewStart, pxPerBeat, laneCanvasWidth(), viewTotalBeats (store.song, takeView()));
    handleWheel (v.start + 0.5 * v.visible, direction > 0 ? 1.0 : -1.0, true);
}

