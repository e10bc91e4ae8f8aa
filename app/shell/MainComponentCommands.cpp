// MainComponent: what each command of the command table does in this window.
// The table (its ids, labels, keys and conditions) is BuiltInCommands'; the
// keys, the palette, the menu bar, the controllers and the global keys all
// run these bindings. Each group binds its own commands into the same table
// (its bindCommands): the transport, top bar, live, lane edit, rack, time
// machine, tune, library, plug-in scan and MIDI docks, the track menus and
// the song, view and producer commands; what is left here is the window's.
// A command bound nowhere is not part of this build and shows disabled with
// its reason wherever it is offered.

#include "MainComponent.h"

#include <commands/BuiltInCommands.h>
#include <commands/DeviceCommands.h>
#include <producer/ProducerPickers.h>

#include <engine/model/Edit.h>

veskdaw::CommandState MainComponent::commandKeys()
{
    veskdaw::CommandState k;
    k.promptFocused = [this] { return promptBox.getEditor().hasKeyboardFocus (true); };
    k.liveShowing = [this] { return currentView() == 2; };
    // The block keys edit the lanes' selection, which the roll hides.
    k.rollShowing = [this] { return isRollShown(); };
    k.hasNoteSelection = [this] { return ! laneSel.notes.empty(); };
    k.hasClipSelection = [this] { return ! laneSel.clips.empty(); };
    k.clipboardHasBlock = [this] { return ! blockClip.empty(); };
    k.learnArmed = [this] { return midiDock.learn().track() >= 0; };
    return k;
}

void MainComponent::bindCommands (veskdaw::CommandTable& c)
{
    // The transport (play, stop, loop, the metronome and Link: the transport
    // dock's; recording: the record dock's).
    transportDock.bindCommands (c);
    recording.bindCommands (c);
    c.bind ("transport.home", [this] {
        if (auto* e = getEdit())
            e->getTransport().setPosition (0.0);
        viewStart = 0.0;
        applyViewport();
    });

    // Views and the timeline; the grid snap (the top bar's).
    viewCommands.bindCommands (c);
    c.bind ("view.closeRoll", [this] { closeRoll(); });
    topBar.bindCommands (c);

    // The live grid's scenes (the controllers' scene steps, faders and knobs,
    // the jam switch and the MIDI settings: the MIDI dock's).
    liveDock.bindCommands (c);

    // The song, and the panels the Edit menu opens.
    songCommands.bindCommands (c);
    trackMenus.bindCommands (c);
    timeMachine.bindCommands (c);
    tuneDock->bindCommands (c);
    rack.bindCommands (c);

    // Block edits of the lane selection, its notes and its loop.
    laneEdits.bindCommands (c);

    // A track's sound, the rails, the export and the loop lab (the library group's).
    libraryGroup->bindCommands (c);

    // The producer.
    agentCommands.bindCommands (c);

    // Settings (the dialect: the command dock's own).
    veskdaw::bindDeviceCommands (
        c, [this]() -> juce::AudioDeviceManager* { return engine != nullptr ? &engine->getDeviceManager().deviceManager : nullptr; },
        [this] (const juce::String& line) { appendActivity (line); });
    pluginScan.bindCommands (c);
    c.bind ("settings.rebuildEngine", [this] {
        rebuildEngine (store.song);
        setStatus ("engine rebuilt from the song");
    });
    midiDock.bindCommands (c);
}

void MainComponent::zoomTimelineOrRoll (int direction)
{
    // About the middle of what shows.
    const auto v = clampView (viewStart, pxPerBeat, laneCanvasWidth(), viewTotalBeats (store.song, takeView()));
    handleWheel (v.start + 0.5 * v.visible, direction > 0 ? 1.0 : -1.0, true);
}

