// MainComponent: the tune lab's wiring. The tune dock (app/tune) owns the
// panel docked under the lanes, the pass and the live retune switch; this
// file gives it the window's services, the loop region and the playhead.

#include "MainComponent.h"

#include <diagnostics/TuneStaging.h>
#include <song/PayloadRoot.h>

#include <cstdio>

void MainComponent::wireTune()
{
    veskdaw::tune::TuneDock::Host h;
    auto& t = h.tools;
    t.later = [this] (int ms, std::function<void()> fn) { later (ms, std::move (fn)); };
    t.setStatus = [this] (const juce::String& s) { setStatus (s); };
    t.appendActivity = [this] (const juce::String& s) { appendActivity (s); };
    t.narrate = [this] (int level, const juce::String& s) { narrate (level, s); };
    t.songName = [this] { return store.songName; };
    t.songFile = [this] { return store.songFile; };
    t.root = [] { return veskdaw::veskdawRoot(); };
    t.python = [] { return veskdaw::pythonExe(); };
    h.loop = [this] { return std::pair<double, double> (loopRange.start, loopRange.end); };
    h.seek = [this] (double beat) {
        if (auto* e = getEdit())
        {
            e->getTransport().setPosition (timeAtQuarter (beat));
            lcd.repaint();
        }
    };
    h.relayout = [this] {
        resized();
        repaint();
    };
    tuneDock = std::make_unique<veskdaw::tune::TuneDock> (songSession, std::move (h));
    addChildComponent (tuneDock->panel);
}

void MainComponent::snapTuneView (bool open)
{
    if (! open)
        return tuneDock->close();
    std::printf ("%s\n", veskdaw::stageTuneLab (*tuneDock, songSession).toRawUTF8());
    std::fflush (stdout);
}
