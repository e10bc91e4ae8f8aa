// MainComponent: the key handling chain ahead of the keyboard map (the
// command dock's).

#include "MainComponent.h"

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
