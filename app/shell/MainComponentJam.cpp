// MainComponent: jam mode's wiring. The jam dock (app/jam) owns the controls,
// the strip, the jam session, the phrase player and the band's processes,
// and reads the song session; windows/JamWindow.cpp answers its few
// questions (the layout, MainComponentLayout.cpp, places it in the live
// view).

#include "MainComponent.h"

#include "shell/UiPrefs.h"

#include <song/PayloadRoot.h>

void MainComponent::wireJam()
{
    const auto prefs = veskdaw::UiPrefs::forUser();
    jamDock = std::make_unique<veskdaw::JamDock> (songSession, jamWindow, prefs.jamGenre(), prefs.jamVibe(),
                                                  prefs.jamGain(), veskdaw::veskdawRoot(), veskdaw::pythonExe());
    jamDock->addTo (*this);

    midiParts.toggleJam = [this] { toggleJam(); };
    midiParts.nextVibe = [this] { jamDock->nextVibe(); };
    midiParts.jamNote = [this] (int note, float velocity) { jamDock->getSession().appendHumanNote (note, velocity); };
}
