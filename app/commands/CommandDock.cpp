/*
 * Fills the command table, derives the keymap from it, and sends menu picks and dialect changes
 * back through both. Until buildKeymap has run the table is empty and run refuses every id. Later
 * calls rebuild only the keymap, so the bindings made on the first call stay in place.
 */
#include "CommandDock.h"

#include "KeymapLayers.h"

namespace veskdaw
{

CommandDock::CommandDock (Window& w, CommandState k) : window (w), conditions (std::move (k)) {}

CommandDock::~CommandDock() = default;

void CommandDock::buildKeymap()
{
    // The palette's hits point into the table about to go.
    window.keymapChanging();
    keymap.clear();
    if (table.all().empty()) // filled once
    {
        // Descriptions come first because bindArg refuses an id the table does not hold.
        addBuiltInCommands (table, conditions);
        table.bindArg ("settings.dialect", [this] (const juce::var& name) { setDialect (name.toString()); });
        window.bindCommands (table);
    }
    fillKeymap (keymap, table);
    for (const auto& line : KeymapLayers::standard().apply (keymap))
        window.activity (line);
}

juce::String CommandDock::currentDialect() const { return KeymapLayers::standard().dialect(); }

void CommandDock::setDialect (const juce::String& name)
{
    KeymapLayers::standard().storeDialect (name);
    buildKeymap();
    window.status ("keymap dialect -> " + name + " (your own rebinds still win; '?' re-inked)");
    window.repaint();
}

bool CommandDock::run (const juce::String& id, const juce::var& arg)
{
    if (table.run (id, arg))
        return true;
    window.status (table.reason (id));
    return false;
}

bool CommandDock::GlobalKeys::keyPressed (const juce::KeyPress& press, juce::Component*)
{
    owner.window.stirred();
    return owner.keymap.handleGlobal (press);
}

MenuState CommandDock::menuState() const
{
    MenuState st;
    st.commands = &table;
    st.dialect = currentDialect();
    window.menuState (st);
    return st;
}

juce::StringArray CommandDock::getMenuBarNames()
{
    return menuBarNames();
}

juce::PopupMenu CommandDock::getMenuForIndex (int index, const juce::String&)
{
    // The callback leaves with the returned menu, which may outlive the dock; the weak reference
    // turns a late pick into a no-op.
    juce::WeakReference<CommandDock> self (this);
    return toPopupMenu (buildMenu (index, menuState()).items, [self] (const MenuEntry& e) {
        if (self != nullptr)
            self->runMenuAction (e);
    });
}

} // namespace veskdaw
