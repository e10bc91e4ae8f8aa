#pragma once
// The library, the drops, the loop lab and the connectors as one group on
// the sessions: the library dock (the Files and Sounds rails, the song box
// and its picker, the preset and preview jobs with the preview player), the
// drop dock (files from the desktop, the canvas's drops, drags out), the
// loop lab (the loop session with its buttons, chips and cards) and the
// connector dock (the Connect and Export buttons, the bay, the jobs). The
// group fills the parts' hosts and is the library's and the loop lab's
// window: what changes the song goes to the song session, the pointed track
// is the session's selection, the parts' actions
// on each other (a crate loop auditioned or placed from the rail or a drop,
// the rail's crate shelf after a keep or an import, a preset or a project
// dropped) stay inside the group. What only the window knows comes through
// its host (the play button, the layout) and the drops' window (where the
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

class LibraryGroup : private LoopLab::Window, private LibraryDock::Window, private DropDock::Group
{
public:
    struct Host
    {
        // Lines and reports every part makes.
        std::function<void (const juce::String&)> status;
        std::function<void (const juce::String&)> activity;
        std::function<void (const juce::String&)> error;   // an error report (level 2)
        std::function<void (int ms, std::function<void()>)> later;
        // A rail, the cards or the Lab toggle came or went: lay out and repaint.
        std::function<void()> relayout;
        // A track picked (a new track from a rail or a preset).
        std::function<void (int track)> selectTrack;
        // The rails' pointed item changed: the producer's context chips follow.
        std::function<void()> pointedChanged;
        // A song picked in the song box or the picker; false when it could not open.
        std::function<bool (const juce::File&)> openSong;
        // An import joined the song: the view goes back to its start.
        std::function<void()> merged;

        // The parts' window-side hooks; the group fills in the rest.
        // Loops: the common stop, the play button, the clip grid.
        LoopSession::Host loops;
        // The loop lab's Lab toggle flipped (the lab's layout and its
        // deferred calls come from `relayout` and `later`).
        std::function<void (bool on)> labChanged;
        // Connectors: saving now, an exported master for the listening strip.
        ConnectorDock::Host connect;
    };

    // `root`: the payload root (the library, the tools; the crate under it);
    // `songs`: the songs folder. `engine` (may be null) plays the loops'
    // auditions and the previews and lists the known plug-ins. What the
    // drops need of the window comes through `dropWindow`.
    LibraryGroup (SongSession&, ProducerSession&, engine::Engine*, const juce::File& root, const juce::File& songs,
                  Host, DropDock::Window& dropWindow);
    ~LibraryGroup() override;   // the jobs kill their tools, the preview player leaves the device

private:
    // Before the parts, whose hooks reach them until the parts are gone.
    SongSession& song;
    engine::Engine* engine;
    Host host;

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
    LoopSession::Host loopsHost();
    // The loop lab's window: the group's layout, deferred calls and the Lab toggle's report.
    void relayout() override { host.relayout(); }
    void labChanged (bool on) override { host.labChanged (on); }
    void later (std::function<void()> fn) override { host.later (0, std::move (fn)); }
    // The library's window: the same layout, and the group's lines, deferred
    // calls, picks, the lab's crate loops and the engine's devices and plug-ins.
    void error (const juce::String& line) override { host.error (line); }
    void later (int ms, std::function<void()> fn) override { host.later (ms, std::move (fn)); }
    void selectTrack (int track) override { host.selectTrack (track); }
    void pointedChanged() override { host.pointedChanged(); }
    void auditionLoop (const juce::File&) override;
    void placeLoop (const juce::File&) override;
    void loopToSlots (const juce::File&) override;
    bool placeLoopIntoTrack (int track, const juce::File&, double beat) override;
    juce::AudioDeviceManager* previewDevices() override;
    std::vector<std::string> voices() override;
    juce::StringArray plugins() override;
    void openSong (const juce::File& file) override { host.openSong (file); }
    // The drops' group: the library's preset tracks and the connectors'
    // imports; the lab's loops and addTrack serve the library and the drops alike.
    void importProject (const juce::File& f, const juce::String& tool) override { connect.importDroppedProject (f, tool); }
    void addPresetTrack (const juce::String& plugin, const juce::String& name) override
    {
        library.addPresetAsNewTrack (plugin, name);
    }
    ConnectorDock::Host connectHost();
};

} // namespace veskdaw
