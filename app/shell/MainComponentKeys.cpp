// MainComponent: the keyboard map (made from the command table) and the key
// handling chain.

#include "MainComponent.h"

#include <commands/BuiltInCommands.h>
#include <commands/KeymapLayers.h>

void MainComponent::buildKeymap()
{
    // The palette's hits point into the table about to go.
    palette.reset();
    keymap.clear();
    buildCommands();
    veskdaw::fillKeymap (keymap, commands);
    for (const auto& line : KeymapLayers::standard().apply (keymap))
        appendActivity (line);
}

juce::String MainComponent::currentDialect() const { return KeymapLayers::standard().dialect(); }

void MainComponent::setDialect (const juce::String& name)
{
    KeymapLayers::standard().storeDialect (name);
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
    if (press == juce::KeyPress (juce::KeyPress::escapeKey) && midiDock.cancelLearn())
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
    if (laneEdits.keyPressed (press))
        return true;
    return keymap.handle (press);
}

bool MainComponent::GlobalKeys::keyPressed (const juce::KeyPress& press, juce::Component*)
{
    owner.stirred();
    const auto id = veskdaw::globalKeyCommand (press);
    return id.isNotEmpty() && owner.commands.run (id);
}
