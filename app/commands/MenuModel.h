#pragma once
// The menu bar's six menus as data. The hub takes a snapshot of the state the
// menus read (MenuState), asks for a menu (buildMenu), and turns it into a
// juce::PopupMenu whose items call back into the hub with the chosen entry.
// Nothing is cached: every opening builds the menu again from a new snapshot.
//
// Every entry that does something names the hub operation it needs
// (`needs`). The hub lists the operations it has wired in
// MenuState::wiredOps; an entry whose operation is not wired is shown
// disabled with a reason instead of doing nothing when chosen.
//
// Actions and their arguments (MenuEntry::action -> arg):
//   file.new, file.save, file.exportWav, file.exportMidi, file.quit      -
//   file.open                    the song file's full path
//   file.revealSongs/revealRoot, agent.revealCrashLog,
//   settings.revealCrashLog      a path relative to the payload root
//   edit.undo, edit.redo, edit.addTrack, edit.masterRack, edit.tuneLab,
//   edit.timeMachine, edit.flipGridSlip, edit.loop                       -
//   edit.deleteTrack, edit.openRoll, edit.trackRack, view.roll,
//   edit.duplicateLoopRegion, edit.clearLoopRegion   a track index
//   edit.snap                    the snap id 1..6
//   view.arrange/mixer/live      the view number for setView (0, 1, 2)
//   view.agentMode               the new agent-mode flag
//   view.zoomIn/zoomOut          +1 / -1
//   view.foldAll/unfoldAll       true / false (fold or unfold every family)
//   view.uiScale                 the scale (0.8 .. 1.5)
//   view.score, view.files, view.sounds, view.agentDock, view.jam, view.help,
//   view.fit, view.resetDensity, view.gestureMap                         -
//   agent.stop, agent.keep, agent.pass, agent.audition, agent.loopLab,
//   agent.crate, agent.apiKey, agent.restart, agent.mock                 -
//   agent.persona                [id, label]
//   connectors.import            [title, patterns, tool script, extra argument]
//   connectors.export            [tool script, extension, sub-command]
//   connectors.importMidi, connectors.importRekordbox, connectors.exportMidi -
//   settings.dialect             the dialect name
//   settings.forgetBinding       the binding's index (test it again: the song may have changed)
//   settings.clockOut            the output device's name
//   settings.bufferSize          the size in samples
//   settings.midiInput           the input's identifier
//   settings.audio, settings.forgetAllBindings, settings.link,
//   settings.rescanPlugins, settings.rebuildEngine, settings.about        -
// MenuEntry::recheck names what the hub tests again when the item runs:
// "noTakePending" (piano-roll items), "laneExists" (loop-region items).

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace veskdaw
{

struct MenuEntry
{
    enum class Kind { item, separator, header, submenu };
    Kind kind = Kind::item;
    juce::String text;
    juce::String action;      // what the hub runs, e.g. "file.save"; empty for inert items
    juce::var arg;            // the action's argument (index, name, path, ...)
    juce::String needs;       // the hub operation the action calls; empty for inert items
    bool available = true;    // the menu's own enabled condition
    bool wired = true;        // the hub has the operation
    bool ticked = false;
    juce::String shortcut;    // shown at the right; the keymap handles the keys
    juce::String recheck;     // a condition the hub tests again when the item runs
    juce::String reason;      // why the entry is disabled, when it is
    std::vector<MenuEntry> sub;

    bool enabled() const noexcept { return available && wired; }
};

struct MenuPersona
{
    juce::String id, label, desc;
};

struct MenuBinding
{
    int cc = -1;
    juce::String track, param;
};

struct MenuMidiPort
{
    juce::String identifier, name;
    bool on = false; // inputs: enabled; outputs: enabled and sending clock
};

struct MenuState
{
    // hub operations this window has wired; the others show disabled
    juce::StringArray wiredOps;

    // File
    juce::String currentSongName;
    juce::Array<juce::File> songFiles; // see listSongFiles
    bool exportRunning = false;

    // Edit
    bool canUndo = false, canRedo = false;
    int selectedTrack = -1, numTracks = 0;
    juce::String selectedTrackName;
    bool takePending = false;
    double loopStart = -1.0, loopEnd = -1.0;
    int snapId = 5;
    bool loopOn = false;

    // View
    bool mixerShowing = false, liveShowing = false, rollShowing = false, scoreShowing = false;
    bool filesOn = false, soundsOn = false, agentDockOn = false, agentMode = false;
    bool jamRunning = false, helpShown = false;
    int numFamilies = 0, numFolded = 0;
    double rowDensity = 1.0, uiScale = 1.0;

    // Agent
    bool agentBusy = false, auditionTake = false, mockMode = false, labOn = false;
    std::vector<MenuPersona> personas; // see loadPersonas
    juce::String persona { "default" };
    bool agentCrashLogExists = false;

    // Settings
    juce::String dialect;
    std::vector<MenuBinding> bindings;
    std::vector<MenuMidiPort> midiOutputs, midiInputs;
    bool linkOn = false, editExists = false;
    int linkPeers = 0, bufferSize = 0;
    bool appCrashLogExists = false;

    bool validSelection() const noexcept { return selectedTrack >= 0 && selectedTrack < numTracks; }
    bool validLoopRegion() const noexcept { return loopStart >= 0.0 && loopStart < loopEnd; }
};

struct MenuData
{
    juce::String name;
    std::vector<MenuEntry> items;
};

// "File", "Edit", "View", "Agent", "Connectors", "Settings".
juce::StringArray menuBarNames();

// The menu at index 0..5; any other index gives an empty menu.
MenuData buildMenu (int index, const MenuState&);

// The song files the "Open Song" submenu lists: "*.json" directly in the
// folder, sorted by path, without names beginning with "_" or ending in
// ".report.json" / ".refs.json".
juce::Array<juce::File> listSongFiles (const juce::File& songsFolder);

// The personas of a personas.json file, in the object's order; none when the
// file is missing, unreadable, malformed or not an object.
std::vector<MenuPersona> loadPersonas (const juce::File& personasJson);

// The persona item's text: the label, then "  -  " and the first 46
// characters of the description when there is one.
juce::String personaItemText (const MenuPersona&);

// A framework menu of the entries; choosing an item calls run with it.
// Disabled items never call run.
using MenuRunner = std::function<void (const MenuEntry&)>;
juce::PopupMenu toPopupMenu (const std::vector<MenuEntry>&, MenuRunner run);

// Items of a menu as the framework counts them (separators left out).
int menuItemCount (const MenuData&);

// "[menus] File=n Edit=n ... " (each name=count followed by one blank).
juce::String menuCensusLine (const MenuState&);

// Every hub operation any menu entry can need (for the hub's wiring list).
juce::StringArray allMenuOps();

// The plug-in rescan's command line: the companion tool and its sub-command.
juce::StringArray pluginScanArgv (const juce::File& payloadRoot);

// Texts the hub writes after menu actions.
juce::String aboutBoxText (const juce::String& version);
juce::String linkActivityText (bool nowOn);
juce::String clockOutActivityText (const juce::String& deviceName, bool wasOn);
juce::String bufferActivityText (int samples);

} // namespace veskdaw
