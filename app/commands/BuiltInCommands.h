#pragma once
// The program's built-in commands as descriptions (ids, labels, groups,
// default keys and key conditions), the names other inputs use for them
// (the controllers' hardware actions), and
// the keyboard map made from the table. What each command does is bound by
// the window; see CommandTable.

#include "CommandTable.h"
#include "Keymap.h"

namespace veskdaw
{

// What the key conditions read. An empty hook reads false.
struct CommandState
{
    std::function<bool()> promptFocused, rollShowing, liveShowing, hasNoteSelection, hasClipSelection,
        clipboardHasBlock, learnArmed;
};

// Fills an empty table: the 52 keyboard actions first, in their fixed order
// (the help card's and the palette's order; the escape, help and select-all
// keys last, off the card), then the commands of the menus and the
// controllers, with the aliases stored files may hold. Undo, redo and save
// are global keys (Keymap::handleGlobal).
void addBuiltInCommands (CommandTable&, const CommandState&);

// The keyboard map of the table's keyboard actions: each runs its command,
// is enabled while its command is available and its condition holds, and
// is left without a run (and so out of the palette) while the command is
// missing. The table's aliases rebind through the map as well.
void fillKeymap (Keymap&, const CommandTable&);

// A controller profile's action name with the control's value 0..1, as a
// command and its argument. Transport, scene and jam actions act only for a
// value of 0.5 or more (a pressed button, a knob in its upper half); faders
// and knobs act on every value and carry it. Empty id: nothing to do.
struct CommandCall
{
    juce::String id;
    juce::var arg;
};
CommandCall hardwareCommand (const juce::String& action, double value);

} // namespace veskdaw
