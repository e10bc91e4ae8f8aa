/*
 * Builds the library, the loop lab, the drops and the connectors on one song session and passes
 * calls from one part to another. Loops picked in the library or dropped on the song end in the
 * lab's session, while bindCommands gives the command table its way into the parts. The engine may
 * be null; what is asked of it then comes back as a null device manager or an empty list.
 */
#include "LibraryGroup.h"

#include <browser/LibraryRoutes.h>
#include <dsp/FaustDsp.h>

#include <engine/model/Engine.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace veskdaw
{

// The parts get *this as their window while the group is still being built. That works because
// song, engine and window are declared, and so set, before them.
LibraryGroup::LibraryGroup (SongSession& s, ProducerSession& producer, engine::Engine* e, const juce::File& root,
                            const juce::File& songs, Window& w, DropDock::Window& dropWindow)
    : song (s), engine (e), window (w),
      library (s, root, loops::crateFolder (root), *this),
      lab (s, producer, *this),
      drops (s, root, songs, loops::crateFolder (root), dropWindow, *this),
      connect (s, *this)
{
    // Read at each call, so the panels get the name of the song open then, not the one open at
    // construction.
    library.panels.current = [this] { return song.store.songName; };
    auto& l = lab.session;
    l.songs = songs;
    // The same folder the library and the drops were given, so all three work on one crate.
    l.crate = loops::crateFolder (root);
    l.engine = engine;
}

LibraryGroup::~LibraryGroup() = default;

void LibraryGroup::auditionLoop (const juce::File& f) { lab.session.auditionCrateFile (f); }
void LibraryGroup::placeLoop (const juce::File& f) { lab.session.placeLoopFromFile (f); }
void LibraryGroup::loopToSlots (const juce::File& f) { lab.session.loopToSlots (f); }

bool LibraryGroup::placeLoopIntoTrack (int t, const juce::File& f, double beat)
{
    return lab.session.placeLoopIntoTrack (t, f, beat);
}

juce::AudioDeviceManager* LibraryGroup::previewDevices()
{
    return engine != nullptr ? &engine->getDeviceManager().deviceManager : nullptr;
}

std::vector<std::string> LibraryGroup::voices() { return faustDspNames(); }

juce::StringArray LibraryGroup::plugins()
{
    juce::StringArray names;
    if (engine != nullptr)
        for (const auto& d : engine->getPluginManager().knownPluginList.getTypes())
            names.add (d.name);
    return names;
}

void LibraryGroup::bindCommands (CommandTable& c)
{
    library.panels.bindCommands (c);
    // The track is selected first, so it is already the selection when the panels toggle.
    c.bindArg ("sound.browsePresets", [this] (const juce::var& track) {
        window.selectTrack ((int) track);
        library.panels.toggle (false, true);
    });
    // The argument is an array: the track's index, then two strings handed on in that order.
    c.bindArg ("sound.assign", [this] (const juce::var& a) { song.assignSource ((int) a[0], a[1].toString(), a[2].toString()); });
    c.bind ("file.exportWav", [this] { connect.startExport(); });
    c.bind ("file.exportMidi", [this] { connect.exportMidiFile(); });
    c.bindArg ("connectors.import", [this] (const juce::var& a) {
        connect.chooseAndImport (a[0].toString(), a[1].toString(), a[2].toString());
    });
    c.bindArg ("connectors.export", [this] (const juce::var& a) {
        connect.exportVia (a[0].toString(), a[1].toString(), a[2].toString());
    });
    c.bind ("connectors.importMidi", [this] { connect.pick ("in_midi"); });
    c.bind ("connectors.importRekordbox", [this] { connect.pick ("in_rekordbox"); });
    c.bind ("agent.loopLab", [this] { lab.toggleLab(); });
    c.bind ("agent.crate", [this] { lab.showCrate(); });
}

void LibraryGroup::addTrack (const juce::String& shelf, const juce::String& name, double beat)
{
    // The new track is looked for at the end of the list: with 5 tracks after the add, index 4 is
    // selected. A refused add leaves the selection alone.
    if (song.addTrackWithSource (shelf, name, beat))
        window.selectTrack ((int) song.store.song.tracks.size() - 1);
}

void LibraryGroup::addTo (juce::Component& parent)
{
    library.addTo (parent);
    drops.addTo (parent);
    lab.addTo (parent);
}

void LibraryGroup::addContext (AskContext& ctx) const
{
    // With nothing pointed at, the context keeps what it already held.
    if (const auto* item = library.panels.pointedItem())
    {
        ctx.browserSection = item->shelf;
        ctx.browserId = item->name;
    }
}

void LibraryGroup::addChip (juce::StringArray& chips) const
{
    if (const auto* item = library.panels.pointedItem())
        chips.add (libraryChip (item->shelf, item->name));
}

} // namespace veskdaw
