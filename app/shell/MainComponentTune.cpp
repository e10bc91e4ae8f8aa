// MainComponent: the tune lab's wiring. The tune dock (app/tune) owns the
// panel docked under the lanes, the pass and the live retune switch, and
// reads the song and the playhead from the song session; this file gives it
// the window's timer and error cards, the loop region and the layout.

#include "MainComponent.h"

void MainComponent::wireTune()
{
    veskdaw::tune::TuneDock::Host h;
    h.later = [this] (int ms, std::function<void()> fn) { later (ms, std::move (fn)); };
    h.narrate = [this] (int level, const juce::String& s) { narrate (level, s); };
    h.loop = [this] { return std::pair<double, double> (loopRange.start, loopRange.end); };
    h.seeked = [this] { lcd.repaint(); };
    h.relayout = [this] {
        resized();
        repaint();
    };
    tuneDock = std::make_unique<veskdaw::tune::TuneDock> (songSession, std::move (h));
    addChildComponent (tuneDock->panel);
}
