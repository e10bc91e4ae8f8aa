// MainComponent: the piano roll's wiring. The roll dock owns the roll, its
// back button and the take copy, and runs the roll's edits, saves and engine
// steps through the song session; the hub gives it the loop, the transport's
// stop and the lanes; the layout (MainComponentLayout.cpp) places it where
// the lanes are.

#include "MainComponent.h"

void MainComponent::wireRoll()
{
    rollDock.addWidgets();
    auto& h = rollDock.host;
    h.activity = [this] (const juce::String& line) { appendActivity (line); };
    h.loop = [this] { return std::make_pair (loopRange.start, loopRange.end); };
    h.shown = [this] (bool shown) {
        if (shown)
            mainView.pick (veskdaw::MainView::arrange);
        resized();
        repaint();
    };
    h.stopPlayback = [this] { stopPlayback(); };
    h.rebuildLanes = [this] { rebuildLanes(); };
}
