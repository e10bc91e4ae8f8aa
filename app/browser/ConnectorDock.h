#pragma once
// The connectors as one group: the "Connect" button that opens the connector
// bay over the window, the bay itself, the "Export" button of the master
// export, and the jobs the tiles start. An import asks for a file (and, for
// stems, how to pick instruments), then a tool writes a fresh song that
// opens or joins the current one; a bridge export writes a file in songs;
// both run one at a time. The master export runs beside them as a job of its
// own and renders what is heard. The group owns the widgets and the jobs and
// works on the song session (the store, the save, a joined import, the
// status and activity lines); what it needs of the window and of the group
// it sits in goes through its window.

#include <browser/ConnectorBay.h>
#include <media/ConnectorJob.h>
#include <media/ConnectorPlan.h>

#include <functional>
#include <memory>

namespace veskdaw
{

class SongSession;
class SongStore;

class ConnectorDock
{
public:
    class Window
    {
    public:
        virtual ~Window() = default;
        // An error report (level 2).
        virtual void error (const juce::String&) = 0;
        // An imported session's tracks joined the song: the view goes back to its start.
        virtual void merged() = 0;
        // An import opened or joined: the library lists the songs again.
        virtual void imported() = 0;
        // The master export wrote `wav`: the listening strip plays it.
        virtual void exported (const juce::File& wav, const juce::String& title) = 0;
    };

    ConnectorDock (SongSession&, Window&);
    ~ConnectorDock();   // the jobs kill their tools

    juce::TextButton connectBtn { "Connect" }, exportBtn { "Export" };
    ConnectorBay bay;

    // The button and the export button shown on `parent`, the bay hidden;
    // the chooser's follow-up menu opens over `parent`.
    void addTo (juce::Component& parent);
    void openBay();
    void layout (juce::Rectangle<int> connect, juce::Rectangle<int> exportArea, juce::Rectangle<int> parentArea);

    // A tile's id: an import through a file chooser, a bridge export, the
    // master export or a status line.
    void pick (const juce::String& id);
    // A project or score file dropped on the window, imported by `tool`.
    void importDroppedProject (const juce::File& file, const juce::String& tool);
    // The song exported by `tool` to songs/<song><extension>.
    void exportVia (const juce::String& tool, const juce::String& extension, const juce::String& mode);
    // The song as a standard MIDI file in songs.
    void exportMidiFile() { exportVia ("midi_bridge.py", ".mid", "export"); }
    // A file chooser, then the tool's import (the bay's tiles and the Connectors menu).
    void chooseAndImport (const juce::String& title, const juce::String& patterns, const juce::String& tool);
    // The master export of what is heard; nothing while one runs or with no song.
    void startExport();

    bool exportRunning() const noexcept { return masterJob.running(); }
    bool connectorRunning() const noexcept { return job.running(); }
    // On every UI tick: the running job's progress (which its tool writes
    // to `progressFile`) and the ends of both jobs.
    void tick (const juce::File& progressFile);
    // The snapshot mode's picture of the bay: open with a tile hovered (its
    // line printed), or closed.
    void snapBay (bool open);
    // The snapshot mode's import in progress: the running job's line for a
    // stems import of `file` at `stage`, `progress` and `elapsedSeconds` (no
    // tool runs, so no tick replaces it).
    void snapImportProgress (const juce::String& file, const juce::String& stage, float progress, int elapsedSeconds);

    // Where the tools, the songs and the companion renderer are.
    static ConnectorPaths paths();

    // Asks for the file an import reads: (title, patterns, then) calls then
    // with the chosen file. Unset: the system's file chooser. Tests set a
    // stand-in that answers at once.
    using FileAsk = std::function<void (const juce::String& title, const juce::String& patterns,
                                         std::function<void (const juce::File&)> then)>;
    static FileAsk& askForFile();

private:
    bool runBridge (const ConnectorRequest&);
    void launchImport (const juce::File& file, const juce::String& tool, bool earInstruments, bool merge);
    void askInstruments (const juce::File& file);
    void mergeImportedSession (const juce::File& songFile);
    void showExportRunning (bool running) { exportBtn.setEnabled (! running); }

    SongSession& session;
    SongStore& store;
    Window& window;
    juce::Component* parent = nullptr;
    ConnectorJob job;         // imports and bridge exports, one at a time
    ConnectorJob masterJob;   // the master export, beside them
    juce::File exportCopy;    // the baked copy to delete after the master export
    std::unique_ptr<juce::FileChooser> chooser;
    int ticks = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ConnectorDock)
};

} // namespace veskdaw
