// The adapter declared in JamWindow.h.

#include "shell/windows/JamWindow.h"

#include "shell/UiPrefs.h"

#include <engine/model/Engine.h>

// Gives the jam dock its access to the window: reads allow for a missing genre picker or engine,
// and the kept settings go to the user's preferences.
auto MainComponent::makeJamWindow() -> decltype (jamWindow)
{
    return decltype (jamWindow) (std::make_unique<JamWindow> (*this));
}

juce::String MainComponent::JamWindow::producerGenre()
{
    return hub.genrePick != nullptr ? hub.genrePick->currentGenre() : juce::String();
}

juce::AudioDeviceManager* MainComponent::JamWindow::device()
{
    // Null means there is no engine, so the caller must test the pointer.
    return hub.engine != nullptr ? &hub.engine->getDeviceManager().deviceManager : nullptr;
}

void MainComponent::JamWindow::mergeTake (const juce::String& take)
{
    hub.setStatus ("merging " + take + " into " + hub.store.songName + "...");
    // The merge isn't done here: a keep_jam request is written, with the take carried in its args.
    hub.requestWriter->writeRequest ("verb", veskdaw::RequestBody { veskdaw::textMember ("verb", "keep_jam"),
                                                                    { "args", veskdaw::JamSession::mergeArgs (take) } });
}

void MainComponent::JamWindow::saveGenre (const juce::String& g) { veskdaw::UiPrefs::forUser().saveJamGenre (g); }
void MainComponent::JamWindow::saveVibe (const juce::String& v) { veskdaw::UiPrefs::forUser().saveJamVibe (v); }
void MainComponent::JamWindow::saveGain (double g) { veskdaw::UiPrefs::forUser().saveJamGain (g); }
