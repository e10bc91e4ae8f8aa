// MainComponent: the track rename that moves the MIDI dock's learned
// bindings with it (what the dock needs of the window is
// windows/MidiWindow.cpp's).

#include "MainComponent.h"

bool MainComponent::renameTrack (int index, const juce::String& name)
{
    // Through the edit runner: refused while a take waits, one undo step, no
    // step at all for a refused name; the learned bindings move with it.
    const bool renamed = editRunner.run (veskdaw::EditKind::laneMenu, [&] (veskdaw::Song& s, veskdaw::Touch& touch) {
        return veskdaw::renameTrack (s, touch, index, name);
    });
    if (renamed)
        midiDock.rebuildCcMap();
    return renamed;
}
