// MainComponent: recording. The record dock owns the Rec button (and the
// controllers' record action toggles it) and the take recorder; this file
// gives it the loop region and the window's rebuilds.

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
    midiParts.toggleRecord = [this] { recBtn.setToggleState (! recBtn.getToggleState(), juce::sendNotificationSync); };
}
