#pragma once
// The window's commands as one group: the command table, the keyboard map
// made from it (the table's keyboard actions, the dialect, the user's
// overlay), the global keys (undo, redo and save from anywhere, ahead of the
// text editors) and the menu bar's model (six menus built afresh from the
// window's state each time they open; items whose part is not built show
// disabled with the reason). The window binds what each command does
// through a small interface it implements, hands the model to its
// MenuBarComponent and the global keys to its key listeners.

#include "BuiltInCommands.h"
#include "CommandTable.h"
#include "Keymap.h"
#include "MenuModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace veskdaw
{

class CommandDock : public juce::MenuBarModel
{
public:
    // What the dock needs of the window.
    class Window
    {
    public:
        virtual ~Window() = default;
        // Binds what every command does; called once, when the table is filled.
        virtual void bindCommands (CommandTable&) = 0;
        // The window's state the menus read (the table and the dialect are
        // this group's).
        virtual void menuState (MenuState&) = 0;
        // The keyboard map is about to be rebuilt: whatever points into it lets go.
        virtual void keymapChanging() = 0;
        virtual void status (const juce::String&) = 0;
        virtual void activity (const juce::String&) = 0; // a narration line
        virtual void stirred() = 0;                       // an input: frames for what it starts
        virtual void repaint() = 0;
    };

    // `keys`: the keyboard actions' conditions.
    CommandDock (Window&, CommandState keys);
    ~CommandDock() override;

    CommandTable table; // before the keymap, whose actions run its commands
    Keymap keymap;

    // Fills the table once (its descriptions, the dialect's command, then the
    // window's bindings) and makes the keyboard map from it with the dialect
    // and the user's overlay.
    void buildKeymap();
    juce::String currentDialect() const;
    // The dialect stored and the map rebuilt (the user's own rebinds still win).
    void setDialect (const juce::String& name);

    // Runs a command; when it cannot run, its reason goes on the status line.
    bool run (const juce::String& id, const juce::var& arg = {});

    // Undo, redo and save from anywhere: a key listener for the window and
    // the text editors that would take those keys first.
    juce::KeyListener& globalKeys() noexcept { return keys; }

    // The menu bar.
    MenuState menuState() const;
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int index, const juce::String& name) override;
    void menuItemSelected (int, int) override {}
    // A chosen item: its command with its argument.
    void runMenuAction (const MenuEntry& e) { run (e.action, e.arg); }

private:
    struct GlobalKeys : juce::KeyListener
    {
        explicit GlobalKeys (CommandDock& o) : owner (o) {}
        bool keyPressed (const juce::KeyPress&, juce::Component*) override;
        CommandDock& owner;
    };

    Window& window;
    CommandState conditions;
    GlobalKeys keys { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (CommandDock)
};

} // namespace veskdaw
