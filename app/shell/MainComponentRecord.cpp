// MainComponent: recording. The record dock owns the Rec button, the take
// recorder and "transport.record" (the button, the keys and the controllers
// run it); this file gives it the loop region and the window's rebuilds.

#include "MainComponent.h"

void MainComponent::wireRecord()
{
    auto& h = recording.host;
    h.loopOn = [this] { return loopBtn.getToggleState() && loopRange.valid(); };
    h.loopRange = [this] { return std::pair<double, double> (loopRange.start, loopRange.end); };
    h.rebuildLanes = [this] { rebuildLanes(); };
    h.applyLoop = [this] { applyLoop(); };
    h.narrate = [this] (int level, const juce::String& t) { narrate (level, t); };
    recording.addTo (*this);
}
