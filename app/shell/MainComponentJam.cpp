// MainComponent: jam mode's wiring. The jam dock (app/jam) owns the controls,
// the strip, the jam session, the phrase player and the band's processes,
// and reads the song session; this file answers its few questions (the
// layout, MainComponentLayout.cpp, places it in the live view).

#include "MainComponent.h"

#include "shell/UiPrefs.h"

#include <song/PayloadRoot.h>

#include <engine/model/Engine.h>

void MainComponent::wireJam()
{
    veskdaw::JamDock::Host h;
    h.producerGenre = [this] { return genrePick != nullptr ? genrePick->currentGenre() : juce::String(); };
    h.device = [this] { return engine != nullptr ? &engine->getDeviceManager().deviceManager : nullptr; };
    h.pill = [this] (const juce::String& text, const juce::StringArray& items) { chat.add (3, text, items); };
    h.relayout = [this] { resized(); };
    h.mergeTake = [this] (const juce::String& take) {
        setStatus ("merging " + take + " into " + store.songName + "...");
        requestWriter->writeRequest ("verb", veskdaw::RequestBody { veskdaw::textMember ("verb", "keep_jam"),
                                                                    { "args", veskdaw::JamSession::mergeArgs (take) } });
    };
    h.saveGenre = [] (const juce::String& g) { veskdaw::UiPrefs::forUser().saveJamGenre (g); };
    h.saveVibe = [] (const juce::String& v) { veskdaw::UiPrefs::forUser().saveJamVibe (v); };
    h.saveGain = [] (double g) { veskdaw::UiPrefs::forUser().saveJamGain (g); };
    const auto prefs = veskdaw::UiPrefs::forUser();
    jamDock = std::make_unique<veskdaw::JamDock> (songSession, std::move (h), prefs.jamGenre(), prefs.jamVibe(),
                                                  prefs.jamGain(), veskdaw::veskdawRoot(), veskdaw::pythonExe());
    jamDock->addTo (*this);

    midiParts.toggleJam = [this] { toggleJam(); };
    midiParts.nextVibe = [this] { jamDock->nextVibe(); };
    midiParts.jamNote = [this] (int note, float velocity) { jamDock->getSession().appendHumanNote (note, velocity); };
}
