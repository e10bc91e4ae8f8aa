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

#include <engine/model/Edit.h>

veskdaw::CommandDock::Host MainComponent::commandHost()
{
    veskdaw::CommandDock::Host h;
    h.keys.promptFocused = [this] { return promptBox.getEditor().hasKeyboardFocus (true); };
    h.keys.liveShowing = [this] { return currentView() == 2; };
    h.keys.hasNoteSelection = [this] { return ! laneSel.notes.empty(); };
    h.keys.hasClipSelection = [this] { return ! laneSel.clips.empty(); };
    h.keys.clipboardHasBlock = [this] {
        return ! blockClip.empty() || juce::SystemClipboard::getTextFromClipboard().startsWith ("{\"veskdaw_notes\"");
    };
    h.bindCommands = [this] (veskdaw::CommandTable& c) { bindCommands (c); };
    h.menuState = [this] (veskdaw::MenuState& st) { fillMenuState (st); };
    h.keymapChanging = [this] { palette.reset(); };
    h.status = [this] (const juce::String& t) { setStatus (t); };
    h.activity = [this] (const juce::String& line) { appendActivity (line); };
    h.stirred = [this] { stirred(); };
    h.repaint = [this] { repaint(); };
    return h;
}

void MainComponent::bindCommands (veskdaw::CommandTable& c)
{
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
    viewCommands.bindCommands (c);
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
    songCommands.bindCommands (c);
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
    agentCommands.bindCommands (c);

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
    midiDock.bindCommands (c);
}

veskdaw::ViewCommands::Host MainComponent::viewCommandsHost()
{
    veskdaw::ViewCommands::Host h;
    h.zoom = [this] (int direction) { zoomTimelineOrRoll (direction); };
    h.fit = [this] {
        // Zoom 0 fits the whole song to the canvas.
        viewStart = 0.0;
        pxPerBeat = 0.0;
        applyViewport();
    };
    h.uiScale = [this] { return uiScale; };
    h.setUiScale = [this] (double scale) { setUiScale (scale); };
    h.currentView = [this] { return currentView(); };
    h.setView = [this] (int view) { setView (view); };
    h.helpShown = [this] { return helpShown; };
    h.setHelp = [this] (bool shown) {
        helpShown = shown;
        repaint();
    };
    h.agentMode = [this] { return agentMode; };
    h.setAgentMode = [this] (bool on) { setAgentMode (on); };
    h.foldAll = [this] (bool fold) { arrangement.foldAll (fold); };
    h.rowDensity = [this] (int step) { stepRowDensity (step); };
    h.primaryTrack = [this] { return primaryTrackHook ? primaryTrackHook() : -1; };
    h.openRoll = [this] (int track) { openRoll (track, false); };
    h.deleteTrack = [this] (int track) { deleteTrack (track); };
    h.status = [this] (const juce::String& t) { setStatus (t); };
    return h;
}

veskdaw::AgentCommands::Host MainComponent::agentCommandsHost()
{
    veskdaw::AgentCommands::Host h;
    h.fable = [this] { pickers.takeFable ("/fable"); };
    h.voice = [this] { micBtn.triggerClick(); };
    h.inlineAsk = [this] { showInlineAsk(); };
    h.apiKey = [this] { promptForKey(); };
    h.keep = [this] { decideProposal (true); };
    h.restart = [this] { sidecar->restart(); };
    h.toggleMock = [this] { sidecar->toggleMock(); };
    h.activity = [this] (const juce::String& line) { appendActivity (line); };
    return h;
}

veskdaw::SongCommands::Host MainComponent::songCommandsHost()
{
    veskdaw::SongCommands::Host h;
    h.saveNow = [this] { return saveNow(); };
    h.loadSong = [this] (const juce::File& f) { return loadSong (f); };
    h.reveal = [this] (const juce::File& f) { opener.open (f); };
    h.narrate = [this] (int level, const juce::String& text) { narrate (level, text); };
    h.status = [this] (const juce::String& t) { setStatus (t); };
    h.activity = [this] (const juce::String& line) { appendActivity (line); };
    return h;
}

void MainComponent::zoomTimelineOrRoll (int direction)
{
    // About the middle of what shows.
    const auto v = clampView (viewStart, pxPerBeat, laneCanvasWidth(), viewTotalBeats (store.song, takeView()));
    handleWheel (v.start + 0.5 * v.visible, direction > 0 ? 1.0 : -1.0, true);
}

