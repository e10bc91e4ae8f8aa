// MainComponent: jam mode's wiring. The jam dock (app/jam) owns the controls,
// the strip, the jam session, the phrase player and the band's processes,
// and reads the song session; this file answers its few questions (the
// window's JamWindow; the layout, MainComponentLayout.cpp, places it in the
// live view).

#include "MainComponent.h"

#include "shell/UiPrefs.h"

#include <song/PayloadRoot.h>

#include <engine/model/Engine.h>

juce::String MainComponent::JamWindow::producerGenre()
{
    return hub.genrePick != nullptr ? hub.genrePick->currentGenre() : juce::String();
}

juce::AudioDeviceManager* MainComponent::JamWindow::device()
{
    return hub.engine != nullptr ? &hub.engine->getDeviceManager().deviceManager : nullptr;
}

void MainComponent::JamWindow::mergeTake (const juce::String& take)
{
    hub.setStatus ("merging " + take + " into " + hub.store.songName + "...");
    hub.requestWriter->writeRequest ("verb", veskdaw::RequestBody { veskdaw::textMember ("verb", "keep_jam"),
                                                                    { "args", veskdaw::JamSession::mergeArgs (take) } });
}

void MainComponent::JamWindow::saveGenre (const juce::String& g) { veskdaw::UiPrefs::forUser().saveJamGenre (g); }
void MainComponent::JamWindow::saveVibe (const juce::String& v) { veskdaw::UiPrefs::forUser().saveJamVibe (v); }
void MainComponent::JamWindow::saveGain (double g) { veskdaw::UiPrefs::forUser().saveJamGain (g); }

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
