#pragma once
// The program's commands: one table of every command, each with one id, its
// label, group, default key, key condition and what it does. The keyboard
// map and its dialects, the palette, the menu bar, the controllers' hardware
// actions, the global undo/redo/save keys and the window's buttons all read
// this one table, so a command behaves the same whichever way it is reached.
//
// The table is filled once: the descriptions first (BuiltInCommands), then
// the window binds what each command does. A command nobody bound is not part
// of this build; it stays disabled everywhere with its reason. Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <functional>
#include <map>

namespace veskdaw
{

struct Command
{
    juce::String id;            // dotted: area, a point, a verb ("transport.play")
    juce::String label;         // help card and palette text; empty for hidden keys
    juce::String group;         // help card group: "TRANSPORT + VIEW", "AGENT", "ARRANGE"; "" off the card
    int helpColumn = 0;
    bool onKeyboard = false;    // one of the keyboard map's actions (in table order)
    juce::KeyPress key;         // default key; none when its key code is 0
    juce::KeyPress shiftedKey;  // the same key as X11 reports it with shift held
    juce::juce_wchar keyChar = 0;   // a typed default binding, lower-case; 0 none
    juce::String keyText;
    bool hidden = false;        // left out of the help card and the palette
    bool global = false;        // its key runs from anywhere, ahead of the text editors
    std::function<bool()> when; // the key's condition; empty: always
    juce::String part;          // what carries it out, named in the reason while it is missing
    std::function<void (const juce::var&)> run; // empty: not part of this build

    bool available() const noexcept { return (bool) run; }
};

class CommandTable
{
public:
    // Appends a command; an id that is already there is replaced in place.
    Command& add (Command);
    // Another name for a command, as a stored file (a dialect, the user's
    // overlay, a controller profile) may hold it.
    void alias (const juce::String& otherName, const juce::String& id);

    // Binds what a command does (with or without the caller's argument);
    // false for a name that is no command.
    bool bind (const juce::String& idOrAlias, std::function<void()> run);
    bool bindArg (const juce::String& idOrAlias, std::function<void (const juce::var&)> run);

    // The command's id for an id or an alias; empty when it names none.
    juce::String resolve (const juce::String& idOrAlias) const;
    const Command* find (const juce::String& idOrAlias) const;
    bool isAvailable (const juce::String& idOrAlias) const;
    // Why it cannot run: empty when it can; "<part> is not part of this build
    // yet" when nothing carries it out; "no command <name>" for an unknown name.
    juce::String reason (const juce::String& idOrAlias) const;
    // Runs it with the argument; false (and nothing run) when it is unknown
    // or not available. The key condition is the keyboard's, not checked here.
    bool run (const juce::String& idOrAlias, const juce::var& arg = {}) const;

    const std::deque<Command>& all() const noexcept { return commands; }
    const std::map<juce::String, juce::String>& aliases() const noexcept { return aliasToId; }

private:
    Command* findMutable (const juce::String& idOrAlias);
    std::deque<Command> commands; // stable references
    std::map<juce::String, juce::String> aliasToId;
};

} // namespace veskdaw
