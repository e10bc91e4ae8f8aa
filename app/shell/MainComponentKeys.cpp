// MainComponent: the keyboard map (made from the command table) and the key
// handling chain.

#include "MainComponent.h"

#include <commands/BuiltInCommands.h>
#include <song/PayloadRoot.h>
#include <song/SongPaths.h>

namespace
{
juce::File overlayFile()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/veskdaw/keymap.json");
}
} // namespace

void MainComponent::buildKeymap()
{
    // The palette's hits point into the table about to go.
    palette.reset();
    keymap.clear();
    buildCommands();
    veskdaw::fillKeymap (keymap, commands);

    const auto dialect = currentDialect();
    if (dialect.isNotEmpty() && dialect != "fresh")
    {
        const auto file = veskdaw::veskdawRoot().getChildFile ("app/keymaps").getChildFile (veskdaw::safeFileStem (dialect) + ".json");
        const int n = keymap.loadDialect (file);
        if (n > 0)
            appendActivity ("[ui] keymap dialect '" + dialect + "': " + juce::String (n) + " bindings");
    }
    const int mine = keymap.loadUserOverlay (overlayFile());
    if (mine > 0)
        appendActivity ("[ui] keymap: " + juce::String (mine) + " user bindings loaded");
}

juce::String MainComponent::currentDialect() const
{
    return Keymap::dialectOf (overlayFile());
}

void MainComponent::setDialect (const juce::String& name)
{
    Keymap::storeDialect (overlayFile(), name);
    buildKeymap();
    setStatus ("keymap dialect -> " + name + " (your own rebinds still win; '?' re-inked)");
    repaint();
}

bool MainComponent::keyPressed (const juce::KeyPress& press)
{
    stirred();
    if (helpShown)
    {
        helpShown = false;
        repaint();
        return true;
    }
    if (press == juce::KeyPress (juce::KeyPress::escapeKey) && cancelMidiLearn())
        return true;
    // Escape leaves the roll (the roll itself used it to clear a selection).
    if (press == juce::KeyPress (juce::KeyPress::escapeKey) && isRollShown())
    {
        closeRoll();
        return true;
    }
    if (press.getTextCharacter() == '?' || press == juce::KeyPress (juce::KeyPress::F1Key))
    {
        helpShown = true;
        repaint();
        return true;
    }
    if (editKeyPressed (press))
        return true;
    return keymap.handle (press);
}

bool MainComponent::GlobalKeys::keyPressed (const juce::KeyPress& press, juce::Component*)
{
    owner.stirred();
    const auto id = veskdaw::globalKeyCommand (press);
    return id.isNotEmpty() && owner.commands.run (id);
}
