// MainComponent: the connectors' wiring. The "Connect" button opens the
// connector bay; its tiles start an import (a chooser, then a tool job that
// writes a fresh song) or an export (a tool job that writes a file in songs).
// The jobs run one at a time through veskdaw::ConnectorJob; their end step
// opens or merges the imported song through the song store. The master
// export runs beside them as a job of its own.

#include "MainComponent.h"

#include <browser/ConnectorBay.h>
#include <browser/ConnectorDock.h>
#include <browser/ConnectorJob.h>
#include <browser/ConnectorPlan.h>
#include <song/PayloadRoot.h>
#include <song/SongFile.h>

#include <cstdlib>

struct MainComponent::ConnectParts : veskdaw::ConnectorDock
{
    veskdaw::ConnectorJob job;       // imports and bridge exports, one at a time
    veskdaw::ConnectorJob masterJob; // the master export, beside them
    juce::File exportCopy;           // the baked copy to delete after the master export
    std::unique_ptr<juce::FileChooser> chooser;
    int ticks = 0;
};

void MainComponent::ConnectPartsDeleter::operator() (ConnectParts* p) const
{
    delete p; // the jobs' destructors kill their tools
}

namespace
{
veskdaw::ConnectorPaths connectorPaths()
{
    const auto root = veskdaw::veskdawRoot();
    return { veskdaw::pythonExe(), root.getChildFile ("tools"), root.getChildFile ("songs"),
             root.getChildFile ("app/build/tq_artefacts/Release/tq") };
}
} // namespace

void MainComponent::wireConnect()
{
    connectParts.reset (new ConnectParts());
    auto& c = *connectParts;
    c.current = [this] { return store.songName; };
    c.onPick = [this] (const juce::String& id) { connectorPick (id); };
    c.onExport = [this] { startExport(); };
    c.addTo (*this);
}

void MainComponent::dropConnect()
{
    connectParts.reset();
}

void MainComponent::layoutConnect()
{
    if (connectParts == nullptr)
        return;
    connectParts->layout (layout.connectBtn, layout.exportBtn, getLocalBounds());
}

void MainComponent::openConnectorBay()
{
    if (connectParts != nullptr)
        connectParts->openBay();
}

void MainComponent::connectorPick (const juce::String& id)
{
    const auto a = veskdaw::connectorAction (id);
    using Kind = veskdaw::ConnectorAction::Kind;
    switch (a.kind)
    {
        case Kind::chooseImport: chooseAndImport (a.title, a.patterns, a.tool, {}); break;
        case Kind::exportVia: exportVia (a.tool, a.extension, a.mode); break;
        case Kind::exportMaster: startExport(); break;
        case Kind::status: setStatus (a.text); break;
        case Kind::none: break;
    }
}

bool MainComponent::runBridge (const juce::StringArray& argv, const juce::String& label, const juce::File& expectedSong,
                               const juce::File& expectedOutput, bool reloadPlugins, bool merge)
{
    if (connectParts == nullptr)
        return false;
    veskdaw::ConnectorRequest r;
    r.argv = argv;
    r.label = label;
    r.expectedSong = expectedSong;
    r.expectedOutput = expectedOutput;
    r.reloadPlugins = reloadPlugins;
    r.merge = merge;
    switch (connectParts->job.launch (r))
    {
        case veskdaw::ConnectorJob::Launch::busy:
            setStatus ("a connector job is already running - wait for it");
            return false;
        case veskdaw::ConnectorJob::Launch::failedToStart:
            narrate (2, "failed to start: " + label);
            return false;
        case veskdaw::ConnectorJob::Launch::started:
            break;
    }
    appendActivity ("[connector] " + label + " ...");
    setStatus (label + " ...");
    return true;
}

void MainComponent::launchImport (const juce::File& file, const juce::String& tool, bool earInstruments, bool merge)
{
    const auto song = store.freshSongFile (file.getFileNameWithoutExtension());
    const auto r = veskdaw::importRequest (connectorPaths(), file, tool, song, earInstruments, merge);
    runBridge (r.argv, r.label, r.expectedSong, r.expectedOutput, r.reloadPlugins, r.merge);
}

void MainComponent::chooseAndImport (const juce::String& title, const juce::String& patterns, const juce::String& tool,
                                     const juce::String&)
{
    if (connectParts == nullptr)
        return;
    connectParts->chooser = std::make_unique<juce::FileChooser> (
        title, juce::File::getSpecialLocation (juce::File::userHomeDirectory), patterns);
    juce::Component::SafePointer<MainComponent> safe (this);
    connectParts->chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                        [safe, tool] (const juce::FileChooser& fc) {
                                            auto* self = safe.getComponent();
                                            const auto file = fc.getResult();
                                            if (self == nullptr || file == juce::File())
                                                return;
                                            if (tool != "stems_import.py")
                                            {
                                                self->launchImport (file, tool, false, false);
                                                return;
                                            }
                                            juce::PopupMenu m;
                                            m.addSectionHeader ("INSTRUMENTS FOR THIS CONVERSION");
                                            m.addItem (1, "THE RECORD'S OWN - kits sliced from the song itself");
                                            m.addItem (2, "PICK BY EAR - the palette twin of every stem, measured");
                                            m.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (self),
                                                             [safe, file] (int item) {
                                                                 if (auto* s = safe.getComponent(); s != nullptr && item > 0)
                                                                     s->launchImport (file, "stems_import.py", item == 2, true);
                                                             });
                                        });
}

void MainComponent::importDroppedProject (const juce::File& file, const juce::String& tool)
{
    launchImport (file, tool, false, false);
}

void MainComponent::importMidiViaChooser()
{
    connectorPick ("in_midi");
}

void MainComponent::exportVia (const juce::String& tool, const juce::String& extension, const juce::String& mode)
{
    if (store.songName.isEmpty())
    {
        setStatus ("no song to export");
        return;
    }
    saveNow();
    const auto r = veskdaw::exportRequest (connectorPaths(), store.songName, store.songFile, tool, extension, mode);
    runBridge (r.argv, r.label, r.expectedSong, r.expectedOutput, r.reloadPlugins, r.merge);
}

void MainComponent::exportMidiFile()
{
    connectorPick ("out_midi");
}

void MainComponent::startExport()
{
    if (connectParts == nullptr || connectParts->masterJob.running() || store.songName.isEmpty())
        return;
    auto& c = *connectParts;
    saveNow();
    // What is heard goes into a copy under a fresh name, never an existing song's.
    const auto source = veskdaw::masterExportSource (store.song, store.songName, store.songFile, {}, {},
                                                     [this] { return store.freshSongFile (store.songName + "_export"); });
    if (source.baked)
    {
        c.exportCopy = source.file;
        appendActivity ("[ui] export honors your ears: live mutes baked in");
    }

    juce::String activity;
    const auto r = veskdaw::masterExportRequest (connectorPaths(), store.songName, source.name, source.file, activity);
    appendActivity (activity);

    if (c.masterJob.launch (r) != veskdaw::ConnectorJob::Launch::started)
    {
        appendActivity ("ERROR: export process failed to start");
        return;
    }
    c.exportRunning (true);
}

void MainComponent::mergeImportedSession (const juce::File& songFile)
{
    // A session with tracks joins the song; anything else opens as a song of its own.
    veskdaw::Song imported;
    if (! veskdaw::parseSong (songFile, imported) || imported.tracks.empty())
    {
        store.loadSong (songFile);
        return;
    }
    const int joined = songSession.mergeImport (imported);
    if (joined == 0)
        store.loadSong (songFile);
    else if (joined > 0)
    {
        viewStart = 0.0;
        applyViewport();
    }
}

bool MainComponent::isExportRunning() const
{
    return connectParts != nullptr && connectParts->masterJob.running();
}

bool MainComponent::isConnectorRunning() const
{
    return connectParts != nullptr && connectParts->job.running();
}

void MainComponent::tickConnect()
{
    if (connectParts == nullptr)
        return;
    auto& c = *connectParts;

    if (c.job.running() && ++c.ticks % 3 == 0)
    {
        c.job.pollProgress (ipcDir.getChildFile ("import_progress.json"));
        const auto secs = (int) ((juce::Time::getMillisecondCounter() - c.job.startCounter()) / 1000);
        setStatus (veskdaw::connectorProgressText (c.job.progress(), secs, c.job.request().label));
    }

    if (auto o = c.job.poll())
    {
        appendActivity (o->activity);
        if (o->kind == veskdaw::ConnectorOutcome::Kind::imported)
        {
            if (o->merge && store.songName.isNotEmpty() && ! store.song.tracks.empty())
                mergeImportedSession (o->song);
            else
                store.loadSong (o->song);
            populateBrowser();
        }
        else if (o->kind == veskdaw::ConnectorOutcome::Kind::exported)
        {
            o->output.revealToUser();
        }
        setStatus ("connector done");
    }

    if (auto o = c.masterJob.poll())
    {
        c.exportRunning (false);
        if (c.exportCopy != juce::File())
        {
            c.exportCopy.deleteFile();
            c.exportCopy = juce::File();
        }
        if (o->kind == veskdaw::ConnectorOutcome::Kind::exported && store.songName.isNotEmpty())
        {
            // The strip shows what was exported: the master, else the mix.
            hearStrip.loadWav (veskdaw::exportedWav (connectorPaths().songs, store.songName), store.song.bpm,
                               "EXPORT - " + store.songName, veskdaw::veskdawRoot());
        }
        appendActivity (o->kind == veskdaw::ConnectorOutcome::Kind::exported
                            ? "[ui] export done -> songs/" + o->output.getFileName()
                                  + (o->lastLine.isNotEmpty() ? " - " + o->lastLine : juce::String())
                            : o->activity);
    }
}

void MainComponent::snapConnectorBay (bool open)
{
    if (connectParts == nullptr)
        return;
    auto& bay = connectParts->bay;
    if (! open)
    {
        bay.setVisible (false);
        return;
    }
    openConnectorBay();
    bay.setHovered ("in_midi");
    std::printf ("[connect] bay open song=\"%s\" tiles=%d\n", store.songName.toRawUTF8(),
                 (int) (veskdaw::ConnectorBay::imports().size() + veskdaw::ConnectorBay::exports().size()));
    std::fflush (stdout);
}
