#pragma once
// The built-in command table with every command (or those a test chooses)
// bound to a recorder: each run adds "id" or "id <argument as JSON>" to ran.
// The key conditions read the fields below; the keymap is the table's.

#include "commands/BuiltInCommands.h"

struct RecordedCommands
{
    veskdaw::CommandTable table;
    Keymap km;
    juce::StringArray ran;
    bool typing = false, roll = false, live = false, notes = false, clips = false, clipboard = false, learning = false;

    explicit RecordedCommands (std::function<bool (const veskdaw::Command&)> bindIf = {})
    {
        veskdaw::CommandState s;
        s.promptFocused = [this] { return typing; };
        s.rollShowing = [this] { return roll; };
        s.liveShowing = [this] { return live; };
        s.hasNoteSelection = [this] { return notes; };
        s.hasClipSelection = [this] { return clips; };
        s.clipboardHasBlock = [this] { return clipboard; };
        s.learnArmed = [this] { return learning; };
        veskdaw::addBuiltInCommands (table, s);
        for (const auto& c : table.all())
            if (! bindIf || bindIf (c))
                table.bindArg (c.id, [this, id = c.id] (const juce::var& a) {
                    ran.add (a.isVoid() ? id : id + " " + juce::JSON::toString (a, true));
                });
        veskdaw::fillKeymap (km, table);
    }
    RecordedCommands (const RecordedCommands&) = delete;

    bool press (int code, int mods = 0, juce::juce_wchar c = 0)
    {
        return km.handle (juce::KeyPress (code, juce::ModifierKeys (mods), c));
    }
};
