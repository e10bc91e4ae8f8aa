#include "live/SongAnalysis.h"
#include <song/RunSettings.h>

#include <song/Chords.h>
#include <song/PayloadRoot.h>
#include <song/SongStore.h>

#include <cstdlib>

namespace veskdaw
{

SongAnalysis::SongAnalysis (SongStore& s, Hooks h)
    : runTools (! veskdaw::runSettings().snapshot()), store (s), hooks (filled (s, std::move (h))),
      master (hooks.tools, hooks.master), ruler (hooks.tools, hooks.ruler)
{
    store.hooks.startSongAnalysis = [this] { start(); };
}

SongAnalysis::~SongAnalysis() { store.hooks.startSongAnalysis = nullptr; }

SongAnalysis::Hooks SongAnalysis::filled (SongStore& s, Hooks h)
{
    auto& t = h.tools;
    if (! t.songName)
        t.songName = [&s] { return s.songName; };
    if (! t.songFile)
        t.songFile = [&s] { return s.songFile; };
    if (! t.root)
        t.root = [] { return veskdawRoot(); };
    if (! t.python)
        t.python = [] { return pythonExe(); };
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
