// MainComponent: recording. The record dock owns the Rec button, the take
// recorder and "transport.record" (the button, the keys and the controllers
// run it; the loop is the transport dock's); this file gives it the
// window's rebuilds and error lines.

#include "MainComponent.h"

void MainComponent::TopBarWindow::rebuildLanes() { hub.rebuildLanes(); }
void MainComponent::TopBarWindow::narrate (int level, const juce::String& t) { hub.narrate (level, t); }

void MainComponent::wireRecord()
{
    recording.addTo (*this);
}
