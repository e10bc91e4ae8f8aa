// MainComponent: recording. The record dock owns the Rec button (and the
// controllers' record action toggles it) and the take recorder; this file
// gives it the loop region and the window's rebuilds.

#include "MainComponent.h"

void MainComponent::wireRecord()
{
    auto& h = recording.host;
    h.loopOn = [this] { return loopBtn.getToggleState() && loopRange.valid(); };
    h.loopRange = [this] { return std::pair<double, double> (loopRange.start, loopRange.end); };
    h.rebuild = [this] {
        rebuildEngine (shownSong());
        rebuildLanes();
    };
    h.applyLoop = [this] { applyLoop(); };
    h.status = [this] (const juce::String& t) { setStatus (t); };
    h.activity = [this] (const juce::String& line) { appendActivity (line); };
    h.narrate = [this] (int level, const juce::String& t) { narrate (level, t); };
    recording.addTo (*this);
    midiParts.toggleRecord = [this] { recBtn.setToggleState (! recBtn.getToggleState(), juce::sendNotificationSync); };
}
