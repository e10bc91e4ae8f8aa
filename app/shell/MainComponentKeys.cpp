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
    // Every key from here is the command table's (escape, the help card and
    // select-all included).
    return keymap.handle (press);
}
