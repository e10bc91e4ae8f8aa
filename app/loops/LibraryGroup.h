#pragma once
// The library, the drops, the loop lab and the connectors as one group on
// the sessions: the library dock (the Files and Sounds rails, the song box
// and its picker, the preset and preview jobs with the preview player), the
// drop dock (files from the desktop, the canvas's drops, drags out), the
// loop lab (the loop session with its buttons, chips and cards) and the
// connector dock (the Connect and Export buttons, the bay, the jobs). The
// group is the library's, the loop lab's and the connectors' window: what
// changes the song goes to the song session, the pointed track is the
// session's selection, the parts' actions on each other (a crate loop
// auditioned or placed from the rail or a drop, the rail's crate shelf after
// a keep or an import, a preset or a project dropped) stay inside the group. What only the window knows comes through
// its window (the play button, the layout) and the drops' window (where the
// pointer is, the roll, the views that give way to a drop).

#include "LoopLab.h"

#include <browser/ConnectorDock.h>
#include <browser/DropDock.h>
#include <browser/LibraryDock.h>
#include <commands/CommandTable.h>

#include <functional>

namespace engine { class Engine; }

namespace veskdaw
{

class LibraryGroup : private LoopLab::Window, private LibraryDock::Window, private DropDock::Group,
                     private ConnectorDock::Window
{
public:
    // What the group needs of the window.
    class Window
    {
    public:
        virtual ~Window() = default;
        // An error report (level 2).
        virtual void error (const juce::String&) = 0;
        // Runs fn on the message thread after ms milliseconds.
        virtual void later (int ms, std::function<void()> fn) = 0;
        // A rail, the cards or the Lab toggle came or went: lay out and repaint.
        virtual void relayout() = 0;
        // A track picked (a new track from a rail or a preset).
        virtual void selectTrack (int track) = 0;
        // The rails' pointed item changed: the producer's context chips follow.
        virtual void pointedChanged() = 0;
        // A song picked in the song box or the picker; false when it could not open.
        virtual bool openSong (const juce::File&) = 0;
        // An import joined the song: the view goes back to its start.
        virtual void merged() = 0;
        // Loops: the common stop (which ends an audition through the lab's
        // afterStop), the play button reading "Stop", the clip grid shown.
        virtual void stopPlayback() = 0;
        virtual void loopPlaying() = 0;
        virtual void showLiveGrid() = 0;
        // The loop lab's Lab toggle flipped.
        virtual void labChanged (bool on) = 0;
        // The master export wrote `wav`: the listening strip plays it.
        virtual void exported (const juce::File& wav, const juce::String& title) = 0;
    };

    // `root`: the payload root (the library, the tools; the crate under it);
    // `songs`: the songs folder. `engine` (may be null) plays the loops'
    // auditions and the previews and lists the known plug-ins. What the
    // drops need of the window comes through `dropWindow`.
    LibraryGroup (SongSession&, ProducerSession&, engine::Engine*, const juce::File& root, const juce::File& songs,
                  Window&, DropDock::Window& dropWindow);
    ~LibraryGroup() override;   // the jobs kill their tools, the preview player leaves the device

private:
    // Before the parts, which reach them until the parts are gone.
    SongSession& song;
    engine::Engine* engine;
    Window& window;

public:
    // Declared in this order so that the connectors' and the drops' jobs go
    // first, the preview player last.
    LibraryDock library;
    LoopLab lab;
    DropDock drops;
    ConnectorDock connect;

    // The library's and the lab's widgets join `parent`, the drops' veil
    // shows over it. The connectors join on their own (`connect.addTo`), above
    // what the window adds in between.
    void addTo (juce::Component& parent);

    // The Files and Sounds toggles, a track's presets in the Sounds rail, a
    // rail item as a track's sound, the WAV export, the Lab toggle and the crate.
    void bindCommands (CommandTable&);

    // The producer's view of the pointed library item, and its chip.
    void addContext (AskContext&) const;
    void addChip (juce::StringArray& chips) const;
    // A new track with a shelf's item at `beat`, picked once it is made.
    void addTrack (const juce::String& shelf, const juce::String& name, double beat) override;

private:
    // The loop lab's window: the group's layout, deferred calls and the Lab
    // toggle's report, the window's stop, play button and clip grid, the
    // rail's crate shelf and the local time.
    void relayout() override { window.relayout(); }
    void labChanged (bool on) override { window.labChanged (on); }
    void later (std::function<void()> fn) override { window.later (0, std::move (fn)); }
    void stopPlayback() override { window.stopPlayback(); }
    void playing() override { window.loopPlaying(); }
    void crateChanged() override { library.populateBrowser(); }
    void showLiveGrid() override { window.showLiveGrid(); }
    juce::Time now() override { return juce::Time::getCurrentTime(); }
    // The library's window: the same layout, and the group's lines, deferred
    // calls, picks, the lab's crate loops and the engine's devices and plug-ins.
    void error (const juce::String& line) override { window.error (line); }
    void later (int ms, std::function<void()> fn) override { window.later (ms, std::move (fn)); }
    void selectTrack (int track) override { window.selectTrack (track); }
    void pointedChanged() override { window.pointedChanged(); }
    void auditionLoop (const juce::File&) override;
    void placeLoop (const juce::File&) override;
    void loopToSlots (const juce::File&) override;
    bool placeLoopIntoTrack (int track, const juce::File&, double beat) override;
    juce::AudioDeviceManager* previewDevices() override;
    std::vector<std::string> voices() override;
    juce::StringArray plugins() override;
    void openSong (const juce::File& file) override { window.openSong (file); }
    // The drops' group: the library's preset tracks and the connectors'
    // imports; the lab's loops and addTrack serve the library and the drops alike.
    void importProject (const juce::File& f, const juce::String& tool) override { connect.importDroppedProject (f, tool); }
    void addPresetTrack (const juce::String& plugin, const juce::String& name) override
    {
        library.addPresetAsNewTrack (plugin, name);
    }
    // The connectors' window: the same error lines, a joined import and an
    // exported master for the window, the rail's songs after an import.
    void merged() override { window.merged(); }
    void imported() override { library.populateBrowser(); }
    void exported (const juce::File& wav, const juce::String& title) override { window.exported (wav, title); }
};

} // namespace veskdaw
