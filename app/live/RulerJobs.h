#pragma once
// The ruler's two analysis jobs, started whenever a song is loaded (and when
// an accepted take is reloaded): the energy curve (tools/energy_curve.py,
// one value per bar) and, for a song that declares no chords, the chord
// vote (tools/chordvote.py, chords guessed from the notes). Each is polled
// every 150 ms with a generation number, so a newer start silences the
// polls of the older one; a tool still running at the poll whose attempt
// passes 80 (about 12 s) is killed and shows nothing.

#include "live/ToolAnswer.h"
#include "live/ToolRun.h"

namespace veskdaw
{

class RulerJobs
{
public:
    static constexpr int kPollMs = 150;
    static constexpr int kLastAttempt = 80;

    struct Hooks
    {
        std::function<void (std::vector<float>)> setEnergy;
        // The ruler already shows chord runs (the song's own).
        std::function<bool()> hasChordRuns;
        std::function<void (std::vector<ChordRun>)> setChordRuns;
        // The current song, for its meter map (null: 4 beats a bar).
        std::function<const Song*()> song;
        std::function<void()> repaintRuler;
    };

    // `host` outlives the jobs.
    RulerJobs (ToolHost& host, Hooks hooks);

    // songName: the song to measure; empty for the current one.
    void refreshEnergy (const juce::String& songName);
    void pollEnergy (int generation, int attempt);
    void refreshChords();
    void pollChords (int generation, int attempt);

    int energyGen() const noexcept { return energyGeneration; }
    int chordGen() const noexcept { return chordGeneration; }
    bool energyRunning() const noexcept { return energyRun.isRunning(); }
    bool chordsRunning() const noexcept { return chordRun.isRunning(); }

private:
    void repaint();

    ToolHost& host;
    Hooks hooks;
    ToolRun energyRun, chordRun;
    int energyGeneration = 0, chordGeneration = 0;
    juce::String chordOutput;
    juce::File energySong, chordSong;
};

} // namespace veskdaw
