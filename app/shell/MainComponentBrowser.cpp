// MainComponent: the library's wiring. The library dock (browser/LibraryDock)
// owns the Files and Sounds rails, the song box and its picker, the preset
// and preview tool jobs and the preview player; the window gives it the
// song, the pointed track, the edits (through the song session), the loop
// lab's crate actions, the audio device and the plug-in list.

#include "MainComponent.h"

#include <browser/LibraryRoutes.h>
#include <dsp/FaustDsp.h>
#include <producer/AskContext.h>
#include <song/PayloadRoot.h>

#include <engine/model/Engine.h>

void MainComponent::wireBrowser()
{
    veskdaw::LibraryDock::Host h;
    h.status = [this] (const juce::String& s) { setStatus (s); };
    h.error = [this] (const juce::String& s) { narrate (2, s); };
    h.later = [this] (int ms, std::function<void()> fn) { later (ms, std::move (fn)); };
    h.song = [this]() -> const veskdaw::Song& { return store.song; };
    h.primaryTrack = [this] { return primaryTrackHook ? primaryTrackHook() : -1; };
    h.assignSource = [this] (int t, const juce::String& shelf, const juce::String& name) {
        return assignSourceToTrack (t, shelf, name);
    };
    h.addTrack = [this] (const juce::String& shelf, const juce::String& name, double beat) {
        addTrackWithSource (shelf, name, beat);
    };
    h.applyPreset = [this] (int t, const juce::String& plugin, const juce::String& name,
                            const veskdaw::PresetAnswer& a) { return songSession.applyPreset (t, plugin, name, a); };
    h.addPluginTrack = [this] (const juce::String& plugin, const juce::String& name) {
        return songSession.addPluginTrack (plugin, name);
    };
    h.selectTrack = [this] (int t) { selectTrack (t, false); };
    h.pointedChanged = [this] { refreshContextChips(); };
    h.auditionLoop = [this] (const juce::File& f) { loopLab->session.auditionCrateFile (f); };
    h.placeLoop = [this] (const juce::File& f) { loopLab->session.placeLoopFromFile (f); };
    h.loopToSlots = [this] (const juce::File& f) { loopLab->session.loopToSlots (f); };
    h.placeLoopIntoTrack = [this] (int t, const juce::File& f, double beat) {
        return loopLab->session.placeLoopIntoTrack (t, f, beat);
    };
    h.devices = [this] { return engine != nullptr ? &engine->getDeviceManager().deviceManager : nullptr; };
    h.voices = [] { return veskdaw::faustDspNames(); };
    h.plugins = [this] {
        juce::StringArray names;
        if (engine != nullptr)
            for (const auto& d : engine->getPluginManager().knownPluginList.getTypes())
                names.add (d.name);
        return names;
    };
    h.openSong = [this] (const juce::File& file) { loadSong (file); };
    h.relayout = [this] {
        resized();
        repaint();
    };
    library = std::make_unique<veskdaw::LibraryDock> (veskdaw::veskdawRoot(),
                                                      veskdaw::loops::crateFolder (veskdaw::veskdawRoot()), h);
    library->panels.current = [this] { return store.songName; };
    library->addTo (*this);
}

void MainComponent::layoutBrowser()
{
    if (library == nullptr)
        return;
    const auto& r = layout;
    library->panels.layout (r.filesBtn, r.soundsBtn, r.songBox, r.browser, r.browserVisible, r.presets,
                            r.presetsVisible, getLocalBounds());
}

// The producer's view of the pointed library item.
void MainComponent::addBrowserContext (veskdaw::AskContext& ctx) const
{
    if (const auto* item = library != nullptr ? library->panels.pointedItem() : nullptr)
    {
        ctx.browserSection = item->shelf;
        ctx.browserId = item->name;
    }
}

void MainComponent::addBrowserChip (juce::StringArray& chips) const
{
    if (const auto* item = library != nullptr ? library->panels.pointedItem() : nullptr)
        chips.add (veskdaw::libraryChip (item->shelf, item->name));
}

// The snapshot run's song picker step: the picker open, filtered when asked.
void MainComponent::snapOpenSongPicker (const std::optional<juce::String>& filter)
{
    snapSetView ("songpick");
    if (filter)
        library->snapFilterPicker (*filter);
}
