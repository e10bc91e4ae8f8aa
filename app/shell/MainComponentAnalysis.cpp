// The analysis jobs' wiring: the master check and auto-master (driven by the
// effect rack's actions), the ruler's energy curve and chord vote (started
// by the song store whenever a song is loaded or an accepted take is
// reloaded). The jobs themselves live in app/live.

#include "MainComponent.h"

#include <song/Chords.h>
#include <song/PayloadRoot.h>

#include <cstdlib>

void MainComponent::wireAnalysis()
{
    veskdaw::ToolHost host;
    host.later = [this] (int ms, std::function<void()> fn) { later (ms, std::move (fn)); };
    host.setStatus = [this] (const juce::String& t) { setStatus (t); };
    host.appendActivity = [this] (const juce::String& t) { appendActivity (t); };
    host.narrate = [this] (int level, const juce::String& t) { narrate (level, t); };
    host.songName = [this] { return store.songName; };
    host.songFile = [this] { return store.songFile; };
    host.root = [] { return veskdaw::veskdawRoot(); };
    host.python = [] { return veskdaw::pythonExe(); };

    veskdaw::MasterJobs::Hooks m;
    m.saveNow = [this] { return saveNow(); };
    m.song = [this] { return &store.song; };
    m.snapshot = [this] { snapshot(); };
    m.rebuildHeard = [this] { rebuildEngine (shownSong()); };
    m.rebuildLanes = [this] { rebuildLanes(); };
    m.rackChanged = [this] {
        if (onMasterJobsChanged)
            onMasterJobsChanged();
    };
    masterJobs = std::make_unique<veskdaw::MasterJobs> (host, std::move (m));

    veskdaw::RulerJobs::Hooks r;
    r.setEnergy = [this] (std::vector<float> e) { ruler.energy = std::move (e); };
    r.hasChordRuns = [this] { return ! ruler.chordRuns.empty(); };
    r.setChordRuns = [this] (std::vector<ChordRun> runs) {
        ruler.chordRuns.clear();
        for (auto& c : runs)
            ruler.chordRuns.emplace_back (c.beat, c.symbol);
    };
    r.song = [this] { return &store.song; };
    r.repaintRuler = [this] { ruler.repaint(); };
    rulerJobs = std::make_unique<veskdaw::RulerJobs> (host, std::move (r));

    store.hooks.startSongAnalysis = [this] { startSongAnalysis(); };
}

void MainComponent::runMasterCheck() { masterJobs->runMasterCheck(); }
void MainComponent::runAutoMaster() { masterJobs->runAutoMaster(); }
void MainComponent::refreshEnergy (const juce::String& song) { rulerJobs->refreshEnergy (song); }
void MainComponent::refreshChords() { rulerJobs->refreshChords(); }

void MainComponent::startSongAnalysis()
{
    // The ruler shows the song's own chords; the vote runs only without them.
    ruler.chordRuns.clear();
    for (auto& c : chordRuns (store.song))
        ruler.chordRuns.emplace_back (c.beat, c.symbol);
    ruler.repaint();
    hearStripShowSong();
    // Snapshot runs start no tool processes: their captures stay the same
    // from run to run.
    if (std::getenv ("VESKDAW_SNAPSHOT") != nullptr)
        return;
    refreshEnergy ({});
    refreshChords();
}
