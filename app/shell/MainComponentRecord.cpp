// MainComponent: recording. The record dock owns the Rec button, the take
// recorder and "transport.record" (the button, the keys and the controllers
// run it; the loop is the transport dock's); this file adds its button to
// the window, and windows/TopBarWindow.cpp gives it the window's rebuilds
// and error lines.

#include "MainComponent.h"

void MainComponent::wireRecord()
{
    recording.addTo (*this);
}
