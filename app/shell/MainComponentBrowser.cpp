// MainComponent: the browser's wiring. The Files rail (built-in voices,
// kits, grooves, plug-ins, crate loops), the Sounds rail (the preset
// library), the preview player and the preset and preview tool jobs, the
// song box and its picker. The panels list and report; the song changes
// through the edit runner, one small function per action.

#include "MainComponent.h"

#include <browser/BrowserRail.h>
#include <browser/LibraryPanels.h>
#include <browser/LibraryRoutes.h>
#include <browser/PresetBrowser.h>
#include <browser/PresetJobs.h>
#include <browser/PreviewPlayer.h>
#include <browser/SongPicker.h>
#include <dsp/FaustDsp.h>
#include <loops/LoopCrate.h>
#include <producer/AskContext.h>
#include <song/PayloadRoot.h>
#include <song/SongPaths.h>

#include <engine/model/Engine.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

struct MainComponent::BrowserParts : veskdaw::LibraryPanels
{
    // The player before the jobs that feed it; both go before the engine.
    std::unique_ptr<veskdaw::PreviewPlayer> player;
    std::unique_ptr<veskdaw::PresetJobs> jobs;
};

void MainComponent::BrowserPartsDeleter::operator() (BrowserParts* p) const
{
    delete p;
}

namespace
{
bool snapshotRun()
{
    return std::getenv ("VESKDAW_SNAPSHOT") != nullptr;
}

juce::File crateLoopNamed (const juce::String& name)
{
    return veskdaw::crateLoopFile (veskdaw::loops::crateFolder (veskdaw::veskdawRoot()), name);
}
} // namespace

//==============================================================================
void MainComponent::wireBrowser()
{
    browserParts.reset (new BrowserParts());
    auto& b = *browserParts;

    b.library = veskdaw::veskdawRoot().getChildFile ("library.json");
    b.songs = veskdaw::songsDir();
    b.current = [this] { return store.songName; };
    b.onFiles = [this] { populateBrowser(); };
    b.onLayout = [this] {
        resized();
        repaint();
    };
    b.onOpenSong = [this] (const juce::File& file) { loadSong (file); };

    // The Files rail's reports.
    b.rail.onSelect = [this] (const veskdaw::BrowserRail::Item& item) {
        if (item.shelf == "INSTRUMENTS")
            auditionPreset (veskdaw::kFaustAuditionPlugin, item.name);
        refreshContextChips();
    };
    b.rail.onActivate = [this] (const juce::String& shelf, const juce::String& name) {
        if (shelf == "CRATE")
            return auditionCrateFile (crateLoopNamed (name));
        const int t = primaryTrackHook ? primaryTrackHook() : -1;
        if (t < 0 || t >= (int) store.song.tracks.size())
            return setStatus (veskdaw::selectTrackFirst());
        assignSourceToTrack (t, shelf, name);
    };
    b.rail.onAddNew = [this] (const juce::String& shelf, const juce::String& name) {
        if (shelf == "CRATE")
            return placeLoopFromFile (crateLoopNamed (name));
        addTrackWithSource (shelf, name, 0.0);
    };
    b.rail.onToSlots = [this] (const juce::String& name) { loopToSlots (crateLoopNamed (name)); };

    // The Sounds rail's reports.
    b.presets.onAudition = [this] (const veskdaw::PresetBrowser::Entry& e) { auditionPreset (e.plugin, e.name); };
    b.presets.onApply = [this] (const veskdaw::PresetBrowser::Entry& e) {
        const int t = primaryTrackHook ? primaryTrackHook() : -1;
        if (t < 0 || t >= (int) store.song.tracks.size())
            return setStatus (veskdaw::selectTrackFirst());
        applyPresetToTrack (t, e.plugin, e.name);
    };
    b.presets.onNewTrack = [this] (const veskdaw::PresetBrowser::Entry& e) { addPresetAsNewTrack (e.plugin, e.name); };

    b.songBox.onPopup = [this] { openSongPicker(); };

    // The tool jobs.
    veskdaw::PresetJobs::Hooks h;
    h.later = [this] (int ms, std::function<void()> fn) { later (ms, std::move (fn)); };
    h.status = [this] (const juce::String& s) { setStatus (s); };
    h.error = [this] (const juce::String& s) { narrate (2, s); };
    h.apply = [this] (int track, const juce::String& plugin, const juce::String& name, const veskdaw::PresetAnswer& a) {
        return songSession.applyPreset (track, plugin, name, a);
    };
    h.play = [this] (const juce::File& f) { return playPreview (f); };
    h.root = [] { return veskdaw::veskdawRoot(); };
    h.python = [] { return veskdaw::pythonExe(); };
    b.jobs = std::make_unique<veskdaw::PresetJobs> (h);

    for (auto* c : std::initializer_list<juce::Component*> { &b.filesBtn, &b.soundsBtn, &b.songBox })
        addAndMakeVisible (c);
    addChildComponent (b.rail);
    addChildComponent (b.presets);
    populateBrowser();
}

void MainComponent::dropBrowser()
{
    // The player leaves the device before the engine goes.
    browserParts.reset();
}

bool MainComponent::filesRailOn() const
{
    return browserParts != nullptr && browserParts->filesOn();
}

bool MainComponent::soundsRailOn() const
{
    return browserParts != nullptr && browserParts->soundsOn();
}

bool MainComponent::songPickerOpen() const
{
    return browserParts != nullptr && browserParts->picker() != nullptr;
}

void MainComponent::populateBrowser()
{
    if (browserParts == nullptr)
        return;
    auto& b = *browserParts;
    juce::StringArray plugins;
    if (engine != nullptr)
        for (const auto& d : engine->getPluginManager().knownPluginList.getTypes())
            plugins.add (d.name);
    std::function<void (const juce::String&)> line;
    if (snapshotRun())
        line = [] (const juce::String& l) {
            std::printf ("%s\n", l.toRawUTF8());
            std::fflush (stdout);
        };
    b.rail.lists = veskdaw::rail::loadLists (veskdaw::veskdawRoot(), veskdaw::faustDspNames(), plugins, line);
    b.rail.setVisible (b.filesBtn.getToggleState());
    b.rail.refilter();
}

void MainComponent::layoutBrowser()
{
    if (browserParts == nullptr)
        return;
    const auto& r = layout;
    browserParts->layout (r.filesBtn, r.soundsBtn, r.songBox, r.browser, r.browserVisible, r.presets, r.presetsVisible,
                          getLocalBounds());
}

//==============================================================================
// Presets and previews.

void MainComponent::applyPresetToTrack (int track, const juce::String& plugin, const juce::String& name)
{
    if (browserParts == nullptr)
        return;
    // A built-in voice is its own preset: no tool to ask.
    if (plugin == veskdaw::kBuiltInVoicesPlugin)
    {
        assignSourceToTrack (track, "INSTRUMENTS", name);
        return;
    }
    browserParts->jobs->applyPresetToTrack (track, (int) store.song.tracks.size(), plugin, name);
}

void MainComponent::addPresetAsNewTrack (const juce::String& plugin, const juce::String& name)
{
    if (plugin == veskdaw::kBuiltInVoicesPlugin)
        return addTrackWithSource ("INSTRUMENTS", name, 0.0);
    const int index = songSession.addPluginTrack (plugin, name);
    if (index < 0)
        return;
    applyPresetToTrack (index, plugin, name);
    selectTrack (index, false);
}

void MainComponent::auditionPreset (const juce::String& plugin, const juce::String& name)
{
    if (browserParts == nullptr)
        return;
    auto& b = *browserParts;
    if (b.player == nullptr && engine != nullptr)
        b.player = std::make_unique<veskdaw::PreviewPlayer> (&engine->getDeviceManager().deviceManager);
    if (b.player != nullptr)
        b.player->stop();
    b.jobs->auditionPreset (plugin == veskdaw::kBuiltInVoicesPlugin ? veskdaw::kFaustAuditionPlugin : plugin, name);
}

bool MainComponent::playPreview (const juce::File& file)
{
    if (browserParts == nullptr || engine == nullptr)
        return false;
    auto& b = *browserParts;
    if (b.player == nullptr)
        b.player = std::make_unique<veskdaw::PreviewPlayer> (&engine->getDeviceManager().deviceManager);
    return b.player->play (file);
}

void MainComponent::railDropOnTrack (int track, const juce::String& shelf, const juce::String& id, double beat)
{
    const auto route = veskdaw::routeLibraryItem (veskdaw::loops::crateFolder (veskdaw::veskdawRoot()), shelf, id);
    using Kind = veskdaw::LibraryRoute::Kind;
    switch (route.kind)
    {
        case Kind::preset: applyPresetToTrack (track, route.plugin, route.name); break;
        case Kind::crateLoop:
            placeLoopIntoTrack (track, route.loop, store.song.barStartBeat (std::floor (store.song.barAtBeat (beat))));
            break;
        case Kind::groove: setStatus (route.text); break;
        case Kind::source: assignSourceToTrack (track, shelf, route.name); break;
    }
}

//==============================================================================
// The song picker.

void MainComponent::openSongPicker()
{
    if (browserParts != nullptr)
        browserParts->openPicker (*this, isShowing());
}

void MainComponent::closeSongPicker()
{
    if (browserParts != nullptr)
        browserParts->closePicker();
}

//==============================================================================
// The producer's view of the pointed library item.

void MainComponent::addBrowserContext (veskdaw::AskContext& ctx) const
{
    if (browserParts == nullptr)
        return;
    if (const auto* item = browserParts->pointedItem())
    {
        ctx.browserSection = item->shelf;
        ctx.browserId = item->name;
    }
}

void MainComponent::addBrowserChip (juce::StringArray& chips) const
{
    if (browserParts == nullptr)
        return;
    if (const auto* item = browserParts->pointedItem())
        chips.add (veskdaw::libraryChip (item->shelf, item->name));
}

//==============================================================================
// The snapshot mode's browser views: "sounds" (the Sounds rail with its
// library, a search typed) and "songpick" (the picker open); any other view
// closes the picker and shows the Files rail again.

void MainComponent::snapBrowserView (const juce::String& view)
{
    if (browserParts == nullptr)
        return;
    auto& b = *browserParts;
    if (view == "sounds")
    {
        closeSongPicker();
        b.soundsBtn.setToggleState (true, juce::dontSendNotification);
        b.soundsBtn.onClick();
        b.presets.getSearch().setText ("bass", juce::dontSendNotification);
        b.presets.refilter();
        std::printf ("[browser] sounds entries=%d shown=%d count=\"%s\" rail=%d\n", (int) b.presets.entries().size(),
                     (int) b.presets.result().shown.size(), b.presets.countText().toRawUTF8(),
                     (int) b.rail.rows.size());
        std::fflush (stdout);
        return;
    }
    if (b.soundsBtn.getToggleState() || ! b.filesBtn.getToggleState())
    {
        b.presets.getSearch().setText ({}, juce::dontSendNotification);
        b.soundsBtn.setToggleState (false, juce::dontSendNotification);
        b.filesBtn.setToggleState (true, juce::dontSendNotification);
        populateBrowser();
    }
    if (view == "songpick")
    {
        if (b.picker() == nullptr)
            openSongPicker();
        std::printf ("[browser] songpick rows=%d shown=%d selected=%d card=%s\n", (int) b.picker()->getRows().size(),
                     (int) b.picker()->getShown().size(), b.picker()->getList().getSelectedRow(),
                     b.picker()->getCard().toString().toRawUTF8());
        std::fflush (stdout);
    }
    else
        closeSongPicker();
}

// The snapshot run's song picker step: the picker open, filtered when asked.
void MainComponent::snapOpenSongPicker (const std::optional<juce::String>& filter)
{
    snapSetView ("songpick");
    if (! filter || browserParts == nullptr || browserParts->picker() == nullptr)
        return;
    auto& picker = *browserParts->picker();
    picker.getFilter().setText (*filter, juce::dontSendNotification);
    picker.refilter();
}

void MainComponent::browserToggle (bool files, bool onlyOn)
{
    if (browserParts != nullptr)
        browserParts->toggle (files, onlyOn);
}
