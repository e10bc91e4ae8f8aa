// The analysis jobs' wiring (live/SongAnalysis): the master check and
// auto-master driven by the effect rack's actions, the ruler's energy curve
// and chord vote started by the song store. What the jobs tell the window
// comes through analysisWindow (windows/AnalysisWindow.cpp).

#include "MainComponent.h"

void MainComponent::wireAnalysis()
{
    veskdaw::SongAnalysis::Hooks h;
    h.master.saveNow = [this] { return saveNow(); };
    h.master.rebuildHeard = [this] { rebuildEngine (shownSong()); };
    h.master.rebuildLanes = [this] { rebuildLanes(); };
    h.master.rackChanged = [this] {
        if (onMasterJobsChanged)
            onMasterJobsChanged();
    };

    h.ruler.setEnergy = [this] (std::vector<float> e) { ruler.energy = std::move (e); };
    h.ruler.hasChordRuns = [this] { return ! ruler.chordRuns.empty(); };
    h.ruler.setChordRuns = [this] (std::vector<ChordRun> runs) {
        ruler.chordRuns.clear();
        for (auto& c : runs)
            ruler.chordRuns.emplace_back (c.beat, c.symbol);
    };
    h.ruler.repaintRuler = [this] { ruler.repaint(); };
    h.songShown = [this] { hearStripShowSong(); };
    analysis = std::make_unique<veskdaw::SongAnalysis> (store, analysisWindow, std::move (h));
}
