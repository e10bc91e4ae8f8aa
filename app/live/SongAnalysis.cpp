/*
 * Connects the analysis jobs to the song store: the constructor installs start() as the store's
 * hook, and the destructor clears it because the hook holds this object's pointer. start() puts
 * the song's own chords on the ruler before refreshChords asks whether there are any, so that
 * order must stay.
 */
#include "live/SongAnalysis.h"
#include <song/RunSettings.h>

#include <song/Chords.h>
#include <song/SongStore.h>

#include <cstdlib>

namespace veskdaw
{

juce::String SongAnalysis::Tools::currentName() { return store.songName; }
juce::File SongAnalysis::Tools::currentFile() { return store.songFile; }

SongAnalysis::SongAnalysis (SongStore& s, ToolWindow& w, Hooks h)
    : runTools (! veskdaw::runSettings().snapshot()), store (s), tools (s, w), hooks (filled (s, std::move (h))),
      master (tools, hooks.master), ruler (tools, hooks.ruler)
{
    store.hooks.startSongAnalysis = [this] { start(); };
}

SongAnalysis::~SongAnalysis() { store.hooks.startSongAnalysis = nullptr; }

SongAnalysis::Hooks SongAnalysis::filled (SongStore& s, Hooks h)
{
    // These lambdas refer to the store itself, so it must outlive the jobs.
    h.master.song = [&s] { return &s.song; };
    h.master.snapshot = [&s] { s.snapshot(); };
    h.ruler.song = [&s] { return &s.song; };
    return h;
}

void SongAnalysis::start()
{
    // The ruler shows the song's own chords; the vote runs only without them.
    if (hooks.ruler.setChordRuns)
        hooks.ruler.setChordRuns (chordRuns (store.song));
    if (hooks.ruler.repaintRuler)
        hooks.ruler.repaintRuler();
    if (hooks.songShown)
        hooks.songShown();
    if (! runTools)
        return;
    ruler.refreshEnergy ({});
    ruler.refreshChords();
}

} // namespace veskdaw
