/*
 * Turns the id of a picked tile into a running tool and carries what the tool made back into the
 * song. pick() sorts the id; an import first asks for its file, and imports and bridge exports
 * both launch through runBridge(), while the master export has its own path in startExport().
 * Launching does not wait for the tool: results are collected in tick(), so without regular ticks
 * no import would open and the Export button would stay disabled. Both kinds of export save the
 * song before they build their request.
 */
#include "ConnectorDock.h"

#include <session/SongSession.h>
#include <song/PayloadRoot.h>
#include <song/SongFile.h>
#include <song/SongStore.h>

#include <cstdio>

namespace veskdaw
{

// `store` is bound to the session's own store, so both references speak of the same song. Session
// and window are held by reference and must outlive the dock.
ConnectorDock::ConnectorDock (SongSession& s, Window& w) : session (s), store (s.store), window (w)
{
    connectBtn.setTooltip ("connectors: import a world / export this song - Ableton, REAPER, DAWproject, MIDI, stems");
    connectBtn.onClick = [this] { openBay(); };
    exportBtn.setTooltip ("render this song, as you hear it, to a WAV in songs");
    exportBtn.onClick = [this] { startExport(); };
    bay.onClose = [this] { bay.setVisible (false); };
    // The bay is hidden before the id is acted on, so a file chooser or menu opened by the tile
    // does not come up while the bay still covers the window.
    bay.onPick = [this] (const juce::String& id) {
        bay.setVisible (false);
        pick (id);
    };
}

ConnectorDock::~ConnectorDock() = default;

ConnectorPaths ConnectorDock::paths()
{
    const auto root = veskdawRoot();
    return { pythonExe(), root.getChildFile ("tools"), root.getChildFile ("songs"),
             root.getChildFile ("app/build/tq_artefacts/Release/tq") };
}

void ConnectorDock::addTo (juce::Component& p)
{
    // Kept as a plain pointer for the instruments menu, so the component must still exist when
    // that menu opens. The bay is added last and so lies in front of the two buttons once it is
    // shown.
    parent = &p;
    p.addAndMakeVisible (connectBtn);
    p.addAndMakeVisible (exportBtn);
    p.addChildComponent (bay);
}

void ConnectorDock::openBay() { bay.open (store.songName); }

void ConnectorDock::layout (juce::Rectangle<int> connect, juce::Rectangle<int> exportArea,
                            juce::Rectangle<int> parentArea)
{
    connectBtn.setBounds (connect);
    exportBtn.setBounds (exportArea);
    bay.setBounds (parentArea);
}

//==============================================================================
void ConnectorDock::pick (const juce::String& id)
{
    const auto a = connectorAction (id);
    using Kind = ConnectorAction::Kind;
    switch (a.kind)
    {
        case Kind::chooseImport:
            chooseAndImport (a.title, a.patterns, a.tool);
            break;
        case Kind::exportVia:
            exportVia (a.tool, a.extension, a.mode);
            break;
        case Kind::exportMaster:
            startExport();
            break;
        case Kind::status:
            session.status (a.text);
            break;
        case Kind::none:
            break;
    }
}

bool ConnectorDock::runBridge (const ConnectorRequest& r)
{
    // Nothing is retried here: a request made while a job runs is answered with a status line, and
    // the tile has to be picked again later.
    switch (job.launch (r))
    {
        case ConnectorJob::Launch::busy:
            session.status ("a connector job is already running - wait for it");
            return false;
        case ConnectorJob::Launch::failedToStart:
            window.error ("failed to start: " + r.label);
            return false;
        case ConnectorJob::Launch::started:
            break;
    }
    session.activity ("[connector] " + r.label + " ...");
    session.status (r.label + " ...");
    return true;
}

void ConnectorDock::launchImport (const juce::File& file, const juce::String& tool, bool earInstruments, bool merge)
{
    // The rekordbox tool is given an empty File in place of a target song. The others get a fresh
    // name built on the source's stem, so "demo.mid" asks for a free song file based on "demo".
    const auto song = tool == "rekordbox_import.py" ? juce::File()
                                                    : store.freshSongFile (file.getFileNameWithoutExtension());
    runBridge (importRequest (paths(), file, tool, song, earInstruments, merge));
}

void ConnectorDock::importDroppedProject (const juce::File& file, const juce::String& tool)
{
    launchImport (file, tool, false, false);
}

ConnectorDock::FileAsk& ConnectorDock::askForFile()
{
    static FileAsk ask;
    return ask;
}

void ConnectorDock::chooseAndImport (const juce::String& title, const juce::String& patterns, const juce::String& tool)
{
    // The chooser answers later, when the dock may already be gone, so the callback holds a weak
    // reference and tests it first. A cancelled chooser yields an empty File, which ends the
    // import silently.
    juce::WeakReference<ConnectorDock> self (this);
    auto chosen = [self, tool] (const juce::File& file) {
        if (self == nullptr || file == juce::File())
            return;
        if (tool == "stems_import.py")
            self->askInstruments (file);
        else
            self->launchImport (file, tool, false, false);
    };
    if (askForFile())
    {
        askForFile() (title, patterns, chosen);
        return;
    }
    // The chooser is a member because it has to stay alive until its asynchronous callback has
    // run; a local one would be destroyed on return.
    chooser =
        std::make_unique<juce::FileChooser> (title, juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                             patterns);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [chosen] (const juce::FileChooser& fc) { chosen (fc.getResult()); });
}

void ConnectorDock::askInstruments (const juce::File& file)
{
    juce::PopupMenu m;
    m.addSectionHeader ("INSTRUMENTS FOR THIS CONVERSION");
    m.addItem (1, "THE RECORD'S OWN - kits sliced from the song itself");
    m.addItem (2, "PICK BY EAR - the palette twin of every stem, measured");
    juce::WeakReference<ConnectorDock> self (this);
    // A dismissed menu reports 0 and starts nothing. Item 1 imports with earInstruments false,
    // item 2 with true; both pass merge as true, which the other import paths here leave false.
    m.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (parent),
                     [self, file] (int item) {
                         if (self != nullptr && item > 0)
                             self->launchImport (file, "stems_import.py", item == 2, true);
                     });
}

void ConnectorDock::exportVia (const juce::String& tool, const juce::String& extension, const juce::String& mode)
{
    if (store.songName.isEmpty())
    {
        session.status ("no song to export");
        return;
    }
    // The request names the song's file, not the song in memory, so edits not yet saved would be
    // missing from the export.
    session.saveNow();
    runBridge (exportRequest (paths(), store.songName, store.songFile, tool, extension, mode));
}

void ConnectorDock::startExport()
{
    // The running test is needed besides the disabled button, because the bay's master tile also
    // leads here.
    if (masterJob.running() || store.songName.isEmpty())
        return;
    session.saveNow();
    // What is heard goes into a copy under a fresh name, never an existing song's.
    const auto source = masterExportSource (store.song, store.songName, store.songFile, {}, {},
                                            [this] { return store.freshSongFile (store.songName + "_export"); });
    // A baked source is a temporary copy. Its path is remembered so that tick() can delete it when
    // the job ends, not earlier, as the job works from it.
    if (source.baked)
    {
        exportCopy = source.file;
        session.activity ("[ui] export honors your ears: live mutes baked in");
    }

    juce::String activity;
    const auto r = masterExportRequest (paths(), store.songName, source.name, source.file, activity);
    session.activity (activity);

    if (masterJob.launch (r) != ConnectorJob::Launch::started)
    {
        session.activity ("ERROR: export process failed to start");
        return;
    }
    showExportRunning (true);
}

void ConnectorDock::mergeImportedSession (const juce::File& songFile)
{
    // A session with tracks joins the song; anything else opens as a song of its own.
    Song imported;
    if (! parseSong (songFile, imported) || imported.tracks.empty())
    {
        store.loadSong (songFile);
        return;
    }
    // The tracks that joined: none could (it opens as a song of its own), or refused.
    const int joined = session.mergeImport (imported);
    // A negative count means the session refused the merge; neither branch runs and the current
    // song stays open.
    if (joined > 0)
        window.merged();
    else if (joined == 0)
        store.loadSong (songFile);
}

//==============================================================================
void ConnectorDock::snapImportProgress (const juce::String& file, const juce::String& stage, float progress,
                                        int elapsedSeconds)
{
    ConnectorProgress shown;
    shown.stage = stage;
    shown.progress = progress;
    session.status (connectorProgressText (shown, elapsedSeconds, "stems_import: " + file));
}

void ConnectorDock::tick (const juce::File& progressFile)
{
    // The counter advances only while a job runs, and progress is read on every third of those
    // ticks, which spares file reads and status updates.
    if (job.running() && ++ticks % 3 == 0)
    {
        job.pollProgress (progressFile);
        // Whole seconds, rounded down: 7900 ms since the start shows as 7.
        const auto secs = (int) ((juce::Time::getMillisecondCounter() - job.startCounter()) / 1000);
        session.status (connectorProgressText (job.progress(), secs, job.request().label));
    }

    // poll() yields an outcome once the job has ended; until then this block is skipped.
    if (auto o = job.poll())
    {
        session.activity (o->activity);
        if (o->kind == ConnectorOutcome::Kind::imported)
        {
            // Merging needs an open song that already has tracks. Without one, the import opens as
            // a song of its own even if a merge was asked for.
            if (o->merge && store.songName.isNotEmpty() && ! store.song.tracks.empty())
                mergeImportedSession (o->song);
            else
                store.loadSong (o->song);
            window.imported();
        }
        else if (o->kind == ConnectorOutcome::Kind::exported)
        {
            o->output.revealToUser();
        }
        session.status ("connector done");
    }

    if (auto o = masterJob.poll())
    {
        showExportRunning (false);
        // Runs for failed exports too, so a baked copy does not stay among the songs. Clearing the
        // member keeps a later export that bakes nothing from deleting again.
        if (exportCopy != juce::File())
        {
            exportCopy.deleteFile();
            exportCopy = juce::File();
        }
        const bool exported = o->kind == ConnectorOutcome::Kind::exported;
        if (exported && store.songName.isNotEmpty())
        {
            // The strip shows what was exported: the master, else the mix.
            window.exported (exportedWav (paths().songs, store.songName), "EXPORT - " + store.songName);
        }
        session.activity (exported ? "[ui] export done -> songs/" + o->output.getFileName()
                                      + (o->lastLine.isNotEmpty() ? " - " + o->lastLine : juce::String())
                                : o->activity);
    }
}

void ConnectorDock::snapBay (bool open)
{
    if (! open)
    {
        bay.setVisible (false);
        return;
    }
    openBay();
    // The hovered tile is set by hand, since no mouse moves over the bay in a snapshot.
    bay.setHovered ("in_midi");
    std::printf ("[connect] bay open song=\"%s\" tiles=%d\n", store.songName.toRawUTF8(),
                 (int) (ConnectorBay::imports().size() + ConnectorBay::exports().size()));
    std::fflush (stdout);
}

} // namespace veskdaw
