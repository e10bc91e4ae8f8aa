// MainComponent: jam mode's wiring. The jam dock (app/jam) owns the controls,
// the strip, the jam session, the phrase player and the band's processes,
// and reads the song session; this file answers its few questions (the
// layout, MainComponentLayout.cpp, places it in the live view).

#include "MainComponent.h"

#include "shell/UiPrefs.h"

#include <song/PayloadRoot.h>

#include <diagnostics/JamStaging.h>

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

//==============================================================================
// The jam rigs.

void MainComponent::rigJamStrip()
{
    veskdaw::stageJamStrip (jamDock->strip);
    resized();
}

juce::String MainComponent::rigJamStripDump() const
{
    int lanesVisible = 0;
    for (const auto& lane : lanes)
        lanesVisible += lane->isVisible() ? 1 : 0;
    return jamDock->strip.dump() + " liveVis=" + juce::String (liveGrid.isVisible() ? 1 : 0) + " padVis="
           + juce::String (padGrid.isVisible() ? 1 : 0) + " stripVis=" + juce::String (jamDock->strip.isVisible() ? 1 : 0)
           + " lanesVisible=" + juce::String (lanesVisible) + " liveBtn=" + juce::String (currentView() == 2 ? 1 : 0)
           + " vibeIdx=" + juce::String (jamDock->vibeBox.getSelectedItemIndex());
}

void MainComponent::rigJamLiveBegin()
{
    snapSetView ("live");
    veskdaw::startOfflineJam (*jamDock);
}

void MainComponent::rigJamLivePump()
{
    veskdaw::pumpOfflineJam (*jamDock);
}
