/*
 * Connects the browser panels to the song session, the window and the preset tool jobs. The
 * constructor hangs callbacks on the rails and the song box; from there a built-in voice goes
 * straight to the session as a track source, while another plug-in's preset goes through the jobs,
 * which report back through their hooks. Actions without a track of their own use the session's
 * primary selection. The preview player is made on first use and shared by the jobs' play hook and
 * direct previews. The snapshot methods drive the same panels and mostly print or return what they
 * show. The picker needs addTo to have run, since it opens over that parent.
 */
#include "LibraryDock.h"
#include <song/RunSettings.h>

#include "LibraryRoutes.h"
#include "RailCatalogue.h"

#include <session/SongSession.h>
#include <song/PayloadRoot.h>
#include <song/PrintLine.h>
#include <song/SongPaths.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace veskdaw
{

LibraryDock::LibraryDock (SongSession& s, const juce::File& r, const juce::File& c, Window& w)
    : session (s), root (r), crate (c), window (w)
{
    panels.library = root.getChildFile ("library.json");
    panels.songs = root.getChildFile ("songs");
    // These callbacks capture this without a guard; the panels are a member of the dock, so they
    // go when it does.
    panels.onFiles = [this] { populateBrowser(); };
    panels.onLayout = [this] { window.relayout(); };
    panels.onOpenSong = [this] (const juce::File& file) { window.openSong (file); };

    // The Files rail's reports.
    panels.rail.onSelect = [this] (const BrowserRail::Item& item) {
        // Only an instrument sounds when selected, but the window hears of the new pointed item
        // for every shelf.
        if (item.shelf == "INSTRUMENTS")
            auditionPreset (kFaustAuditionPlugin, item.name);
        window.pointedChanged();
    };
    panels.rail.onActivate = [this] (const juce::String& shelf, const juce::String& name) {
        // Activating a crate loop only auditions it and needs no track; an item of another shelf
        // becomes the source of the pointed track.
        if (shelf == "CRATE")
            return window.auditionLoop (crateLoopFile (crate, name));
        onPointedTrack ([this, shelf, name] (int t) { session.assignSource (t, shelf, name); });
    };
    panels.rail.onAddNew = [this] (const juce::String& shelf, const juce::String& name) {
        if (shelf == "CRATE")
            return window.placeLoop (crateLoopFile (crate, name));
        addTrack (shelf, name, 0.0);
    };
    panels.rail.onToSlots = [this] (const juce::String& name) { window.loopToSlots (crateLoopFile (crate, name)); };

    // The Sounds rail's reports.
    panels.presets.onAudition = [this] (const PresetBrowser::Entry& e) { auditionPreset (e.plugin, e.name); };
    panels.presets.onApply = [this] (const PresetBrowser::Entry& e) {
        onPointedTrack ([this, e] (int t) { applyPresetToTrack (t, e.plugin, e.name); });
    };
    panels.presets.onNewTrack = [this] (const PresetBrowser::Entry& e) { addPresetAsNewTrack (e.plugin, e.name); };

    panels.songBox.onPopup = [this] { openSongPicker(); };

    // The tool jobs.
    PresetJobs::Hooks j;
    j.later = [this] (int ms, std::function<void()> fn) { window.later (ms, std::move (fn)); };
    j.status = [this] (const juce::String& line) { session.status (line); };
    j.error = [this] (const juce::String& line) { window.error (line); };
    j.apply = [this] (int track, const juce::String& plugin, const juce::String& name, const PresetAnswer& a) {
        return session.applyPreset (track, plugin, name, a);
    };
    // The hook goes through playPreview rather than holding the player, so it works although no
    // player exists yet when the jobs are made.
    j.play = [this] (const juce::File& f) { return playPreview (f); };
    j.root = [this] { return root; };
    j.python = [] { return pythonExe(); };
    jobs = std::make_unique<PresetJobs> (j);
}

LibraryDock::~LibraryDock()
{
    // The jobs go first because their play hook reaches the player; the reverse order could leave
    // a job calling into a player already gone.
    jobs.reset();
    player.reset();
}

void LibraryDock::addTo (juce::Component& p)
{
    parent = &p;
    for (auto* c : std::initializer_list<juce::Component*> { &panels.filesBtn, &panels.soundsBtn, &panels.songBox })
        p.addAndMakeVisible (c);
    // Both rails join hidden; populateBrowser then shows the Files rail if its toggle is on, while
    // the Sounds rail waits for a layout or a toggle.
    p.addChildComponent (panels.rail);
    p.addChildComponent (panels.presets);
    populateBrowser();
}

void LibraryDock::populateBrowser()
{
    // The snapshot mode prints the rail's lines.
    std::function<void (const juce::String&)> line;
    // Outside the snapshot mode the function stays empty, so loadLists gets no printer.
    if (veskdaw::runSettings().snapshot())
        line = printLine;
    panels.rail.lists = rail::loadLists (root, window.voices(), window.plugins(), line);
    panels.rail.setVisible (panels.filesOn());
    // The lists were replaced as a whole, so the visible rows must be worked out again with the
    // filter text still in the field.
    panels.rail.refilter();
}

void LibraryDock::onPointedTrack (const std::function<void (int)>& fn)
{
    const int t = session.selection.primary;
    // The selection is checked against the tracks there are now: with three tracks only 0 to 2
    // pass, and -1 or a stale 3 ends in the status line without running fn.
    if (t < 0 || t >= (int) session.store.song.tracks.size())
        return session.status (selectTrackFirst());
    fn (t);
}

//==============================================================================
void LibraryDock::applyPresetToTrack (int track, const juce::String& plugin, const juce::String& name)
{
    // A built-in voice is its own preset: no tool to ask.
    if (plugin == kBuiltInVoicesPlugin)
    {
        session.assignSource (track, "INSTRUMENTS", name);
        return;
    }
    jobs->applyPresetToTrack (track, (int) session.store.song.tracks.size(), plugin, name);
}

void LibraryDock::addPresetAsNewTrack (const juce::String& plugin, const juce::String& name)
{
    if (plugin == kBuiltInVoicesPlugin)
        return addTrack ("INSTRUMENTS", name, 0.0);
    // A negative index means no track was made, so neither a preset nor a selection follows.
    // Built-in voices have left above, so the preset asked for below goes through the jobs.
    const int index = session.addPluginTrack (plugin, name);
    if (index < 0)
        return;
    applyPresetToTrack (index, plugin, name);
    window.selectTrack (index);
}

void LibraryDock::addTrack (const juce::String& shelf, const juce::String& name, double beat)
{
    // The last track is taken to be the new one, so this relies on the session appending it. When
    // the session refuses, the selection stays as it was.
    if (session.addTrackWithSource (shelf, name, beat))
        window.selectTrack ((int) session.store.song.tracks.size() - 1);
}

void LibraryDock::ensurePlayer()
{
    // Without a device no player is made and the pointer stays null, so the next preview asks the
    // window again.
    if (player == nullptr)
        if (auto* devices = window.previewDevices())
            player = std::make_unique<PreviewPlayer> (devices);
}

void LibraryDock::auditionPreset (const juce::String& plugin, const juce::String& name)
{
    ensurePlayer();
    // The running preview stops before the job is asked, so the old sound doesn't play on while
    // the next one is prepared.
    if (player != nullptr)
        player->stop();
    jobs->auditionPreset (plugin == kBuiltInVoicesPlugin ? kFaustAuditionPlugin : plugin, name);
}

bool LibraryDock::playPreview (const juce::File& file)
{
    ensurePlayer();
    return player != nullptr && player->play (file);
}

void LibraryDock::dropOnTrack (int track, const juce::String& shelf, const juce::String& id, double beat)
{
    // The route decides what the item is; the track comes from the drop itself, so the pointed
    // track plays no part here.
    const auto route = routeLibraryItem (crate, shelf, id);
    using Kind = LibraryRoute::Kind;
    switch (route.kind)
    {
        case Kind::preset:
            applyPresetToTrack (track, route.plugin, route.name);
            break;
        case Kind::crateLoop:
        {
            const auto& song = session.store.song;
            // Rounds down to the start of a bar: in steady 4/4 counted from beat 0, a drop at beat
            // 6.5 lands at beat 4. The song does the conversion, so its own bar lengths count.
            window.placeLoopIntoTrack (track, route.loop, song.barStartBeat (std::floor (song.barAtBeat (beat))));
            break;
        }
        case Kind::groove:
            // A groove changes nothing in the song; the drop is answered with the route's text
            // alone.
            session.status (route.text);
            break;
        case Kind::source:
            session.assignSource (track, shelf, route.name);
            break;
    }
}

//==============================================================================
void LibraryDock::openSongPicker()
{
    // The second argument asks for keyboard focus, which JUCE expects only of a component that is
    // on screen. The call also closes a picker that is already open.
    if (parent != nullptr)
        panels.openPicker (*parent, parent->isShowing());
}

void LibraryDock::snapView (const juce::String& view)
{
    auto& b = panels;
    if (view == "sounds")
    {
        closeSongPicker();
        // The rail must be switched on first, because that loads the entries the search below
        // filters. The search text is set silently, so refilter has to be called by hand.
        b.showSounds (true);
        b.presets.getSearch().setText ("bass", juce::dontSendNotification);
        b.presets.refilter();
        std::printf ("[browser] sounds entries=%d shown=%d count=\"%s\" rail=%d\n", (int) b.presets.entries().size(),
                     (int) b.presets.result().shown.size(), b.presets.countText().toRawUTF8(),
                     (int) b.rail.rows.size());
        std::fflush (stdout);
        return;
    }
    // Coming back from Sounds clears the typed search and resets both toggles. setRails sends no
    // layout report, so populateBrowser is what makes the Files rail visible again.
    if (b.soundsOn() || ! b.filesOn())
    {
        b.presets.getSearch().setText ({}, juce::dontSendNotification);
        b.setRails (true, false);
        populateBrowser();
    }
    if (view == "songpick")
    {
        // Opening works as a toggle, so the check keeps an open picker from being closed here. A
        // parent must have been set through addTo, as the print below reads the picker.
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

int LibraryDock::snapRailFilter (const juce::String& text)
{
    panels.rail.getFilter().setText (text, juce::dontSendNotification);
    panels.rail.refilter();
    return (int) panels.rail.rows.size();
}

juce::String LibraryDock::snapSongPickReopen()
{
    auto& box = panels.songBox;
    // Calls the popup handler directly, as a click on the box would lead to it. The handler
    // toggles the picker, so it must be closed on entry and again between the two openings, or the
    // second call would close it.
    auto openOnce = [&box] {
        box.hidePopup();
        if (box.onPopup)
            box.onPopup();
    };
    auto flag = [] (bool v) { return juce::String (v ? "1" : "0"); };
    openOnce();
    // Both flags are read before the picker closes, so they describe the state right after the
    // opening.
    const bool first = panels.picker() != nullptr, latch1 = box.isPopupActive();
    closeSongPicker();
    openOnce();
    const bool second = panels.picker() != nullptr, latch2 = box.isPopupActive();
    closeSongPicker();
    return "SONGPICK first=" + flag (first) + " latch1=" + flag (latch1) + " second=" + flag (second)
           + " latch2=" + flag (latch2);
}

void LibraryDock::snapFilterPicker (const juce::String& filter)
{
    // With no picker open the filter is dropped silently.
    if (auto* picker = panels.picker())
    {
        picker->getFilter().setText (filter, juce::dontSendNotification);
        picker->refilter();
    }
}

} // namespace veskdaw
