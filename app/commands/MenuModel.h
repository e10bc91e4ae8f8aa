#pragma once
// The menu bar's six menus as data. The hub takes a snapshot of the state the
// menus read (MenuState), asks for a menu (buildMenu), and turns it into a
// juce::PopupMenu whose items call back into the hub with the chosen entry.
// Nothing is cached: every opening builds the menu again from a new snapshot.
//
// Every item that does something runs one command of the command table
// (MenuEntry::action is its id, MenuEntry::arg its argument where it takes
// one: a song file's path, a track index, a snap id, a scale, a persona
// [id, label], an import's [title, patterns, tool script, extra argument], an
// export's [tool script, extension, sub-command], a dialect name, a binding's
// index, a MIDI port's name or identifier, a buffer size). An item whose
// command is missing from this build shows disabled with the table's reason.
// MenuEntry::recheck names what the command tests again when it runs:
// "noTakePending" (piano-roll items), "laneExists" (loop-region items).

#include "CommandTable.h"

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
    juce::String action;      // the command's id, e.g. "file.save"; empty for inert items
    juce::var arg;            // the command's argument (index, name, path, ...)
    bool available = true;    // the menu's own enabled condition
    bool wired = true;        // the command is part of this build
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
    // The commands the items run; null: every command counts as available.
    const CommandTable* commands = nullptr;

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
    int presetCount = -1; // the Sounds rail's presets (see presetCountOf); -1 unknown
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

// Whether an entry of a library.json's "vst_presets" list is a preset (an
// object with a text name): the preset library's rule for what it lists.
bool isPresetEntry (const juce::var& entry);
// The presets a library.json lists by that rule, read again only when the
// file changes; 0 for a missing file or one without the list, -1 (unknown)
// for a text that does not read as JSON.
int presetCountOf (const juce::File& libraryJson);
// 4366 -> "4,366".
juce::String presetCountText (int n);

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

// Every command id any menu item can run.
juce::StringArray allMenuCommands();

// The plug-in rescan's command line: the companion tool and its sub-command.
juce::StringArray pluginScanArgv (const juce::File& payloadRoot);
// What the window says when the rescan ends: on exit 0 the activity line
// "[connector] plugin scan done - <last line>", else the failure "plugin scan
// failed (exit N): <last line>" (the last non-empty output line, trimmed to
// 140 characters, left out when there is none).
struct PluginScanReport
{
    bool ok = false;
    juce::String text;
};
PluginScanReport pluginScanReport (const juce::String& output, int exitCode);

// Texts the hub writes after menu actions.
juce::String aboutBoxText (const juce::String& version);
juce::String linkActivityText (bool nowOn);
juce::String clockOutActivityText (const juce::String& deviceName, bool wasOn);
juce::String bufferActivityText (int samples);

} // namespace veskdaw
