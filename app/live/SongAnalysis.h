#pragma once
// The analysis jobs of the current song: the master check and auto-master
// (behind the effect rack's actions) and the ruler's energy curve and chord
// vote. The song store starts the ruler's part whenever a song is loaded or
// an accepted take is reloaded: the ruler shows the song's own chords at
// once, and the tools run after (the vote only for a song without chords).
// It reads the song, its name and file from the store itself; the window
// gives its timer, lines and error cards (and where the tools are) as the
// jobs' ToolWindow, and the rest through the jobs' hooks.

#include "live/MasterJobs.h"
#include "live/RulerJobs.h"

namespace veskdaw
{

class SongStore;

class SongAnalysis
{
public:
    struct Hooks
    {
        // What the master jobs need beyond the song and its undo point.
        MasterJobs::Hooks master;
        // The ruler's energy curve and chord runs (the song is filled in here).
        RulerJobs::Hooks ruler;
        // A song was loaded: the listening strip shows it.
        std::function<void()> songShown;
    };

    // Installs itself as the store's start of the song analysis. `window`
    // outlives it.
    SongAnalysis (SongStore&, ToolWindow& window, Hooks);
    ~SongAnalysis();

    // The song store's start: the song's own chords on the ruler, the song
    // shown, then the energy curve and the chord vote when tools run.
    void start();

    MasterJobs& masterJobs() noexcept { return master; }
    const MasterJobs& masterJobs() const noexcept { return master; }
    RulerJobs& rulerJobs() noexcept { return ruler; }

    // Snapshot runs start no tool processes: their captures stay the same
    // from run to run.
    bool runTools;

private:
    static Hooks filled (SongStore&, Hooks);

    SongStore& store;
    // The jobs' tools: the window's, on the store's current song.
    struct Tools final : ToolHost
    {
        Tools (SongStore& s, ToolWindow& w) : store (s), window (w) {}
        void later (int ms, std::function<void()> fn) override { window.later (ms, std::move (fn)); }
        void status (const juce::String& t) override { window.status (t); }
        void activity (const juce::String& t) override { window.activity (t); }
        void report (int level, const juce::String& t) override { window.report (level, t); }
        juce::File root() override { return window.root(); }
        juce::String python() override { return window.python(); }
        juce::String currentName() override;
        juce::File currentFile() override;
        SongStore& store;
        ToolWindow& window;
    } tools;
    Hooks hooks;
    MasterJobs master;
    RulerJobs ruler;
};

} // namespace veskdaw
